#pragma once

#include "arka/binary/frame.h"
#include "arka/util/pages.h"

#include <cstddef>
#include <memory>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace vexaro::arka {

// Sorted map from key to frame. At most kMaxHeight levels; the height grows by at most one per
// insert and shrinks by at most one per delete.
class IndexableSkipList {
public:
    static constexpr int kMaxHeight = 12;

    IndexableSkipList();
    ~IndexableSkipList();
    IndexableSkipList(const IndexableSkipList&) = delete;
    IndexableSkipList& operator=(const IndexableSkipList&) = delete;

    // Returns the replaced value, or null when the key is new.
    FramePtr insert(const Key& key, FramePtr value);
    // Returns the removed value, or null when the key was absent.
    FramePtr remove(const Key& key);
    FramePtr get(const Key& key) const;
    void clear();

    // Fills an empty list from entries already in key order, without searching: the fast way
    // to load a box. Keys must be strictly ascending.
    void buildSorted(std::span<FramePtr> entries);

    size_t length() const { return length_; }
    int height() const { return height_; }

    // Visits the values in key order.
    template <typename F>
    void forEach(F&& visit) const {
        for (Node* n = head_->next[0]; n; n = n->next[0])
            visit(n->value);
    }

private:
    // The key is the frame's own. Nodes of a bulk load share one allocation (`pooled`), given
    // back when the list is cleared or destroyed.
    struct Node {
        FramePtr value;
        int levels;
        bool pooled;
        Node* next[1];  // `levels` links; the node is allocated with room for them
        const Key& key() const { return value->key; }
    };

    static size_t nodeBytes(int levels) { return sizeof(Node) + sizeof(Node*) * (levels - 1); }
    static Node* newNode(FramePtr value, int levels, void* memory = nullptr);
    static void freeNode(Node* node);
    Node* findNode(const Key& key) const;
    int randomLevel();

    Node* head_;
    std::vector<util::PageBlock> pools_;
    std::minstd_rand random_;
    int height_ = 1;
    size_t length_ = 0;
};

}  // namespace vexaro::arka
