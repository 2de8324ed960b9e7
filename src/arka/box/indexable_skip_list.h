#pragma once

#include "arka/binary/frame.h"
#include "arka/util/pages.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace vexaro::arka {

// A frame that an open keeps in its file form, in a block of such records: its frame length and
// value size, then its key and its encoded value as the file holds them. Much smaller than a
// Frame; the Frame is made from it when the entry is read, replaced or removed.
struct FrameRecord {
    static constexpr size_t kHead = 8;

    static size_t size(size_t keyBytes, size_t valueBytes) { return kHead + keyBytes + valueBytes; }
    static uint32_t frameLength(const uint8_t* r) { return load(r); }
    static uint32_t valueSize(const uint8_t* r) { return load(r + 4); }
    static KeyRef key(const uint8_t* r) {
        const uint8_t* k = r + kHead;
        if (k[0] == 0)
            return KeyRef{true, load(k + 1), {}};
        return KeyRef{false, 0, std::string_view(reinterpret_cast<const char*>(k + 2), k[1])};
    }
    static const uint8_t* value(const uint8_t* r) {
        return r + kHead + (r[kHead] == 0 ? 5 : 2 + r[kHead + 1]);
    }

private:
    static uint32_t load(const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
};

struct RecordBlock {
    explicit RecordBlock(size_t bytes) : memory(bytes) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(memory.data()); }
    util::PageBlock memory;
    size_t used = 0;
};
using RecordBlockPtr = std::shared_ptr<RecordBlock>;

// Sorted map from key to frame. At most kMaxHeight levels; the height grows by at most one per
// insert and shrinks by at most one per delete. An entry holds a frame or, as a bulk load left
// it, a record; a record's block is given back when the last record in it goes.
class IndexableSkipList {
    struct Node;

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
    // For a record, a frame made from it (a new one on each call).
    FramePtr get(const Key& key) const;
    void clear();

    // One entry of a bulk load: a frame, or (frame null) a record in the block of that index.
    struct Loaded {
        FramePtr frame;
        const uint8_t* record = nullptr;
        int64_t offset = -1;
        uint32_t block = 0;
    };
    // Fills an empty list with `count` entries already in key order, without searching:
    // `next()` gives them one after the other. Keys must be strictly ascending. The records
    // point into `blocks`.
    template <typename Next>
    void buildSorted(size_t count, std::vector<RecordBlockPtr> blocks, Next&& next) {
        std::byte* pool = startBulk(count, std::move(blocks));
        for (size_t i = 0; i < count; ++i)
            pool = appendBulk(pool, next());
        finishBulk();
    }

    // Changes in ascending key order, each key found from where the one before it was: a sorted
    // batch is merged in one pass along the list rather than searched from the top key by key.
    // The list must not change otherwise while a merge is in use.
    class Merge {
    public:
        explicit Merge(IndexableSkipList& list);
        // Moves to `key`, which must come after every key moved to before; true when the list
        // holds it.
        bool seek(KeyRef key);
        // Sets the frame of the key moved to, adding the key when it is absent; returns the frame
        // replaced, or null. At most one set or remove per seek.
        FramePtr set(FramePtr value);
        // Removes the key moved to, which the list must hold; returns its frame.
        FramePtr remove();

    private:
        IndexableSkipList& list_;
        // At each level, the last node before the key moved to; the head above the height.
        Node* prev_[kMaxHeight];
        bool found_ = false;
    };

    size_t length() const { return length_; }
    int height() const { return height_; }

    // Visits the values in key order (records made into frames).
    template <typename F>
    void forEach(F&& visit) const {
        for (Node* n = head_->next[0]; n; n = n->next[0])
            visit(n->value ? n->value : frameOf(n));
    }
    // Visits the keys in key order.
    template <typename F>
    void forEachKey(F&& visit) const {
        for (Node* n = head_->next[0]; n; n = n->next[0])
            visit(n->key());
    }
    // Visits every entry in key order: `visit(frame, offset, length)` with its frame, or with
    // null and the record's place in the file.
    template <typename F>
    void forEachEntry(F&& visit) const {
        for (Node* n = head_->next[0]; n; n = n->next[0])
            visit(static_cast<const FramePtr&>(n->value), n->offset,
                  n->value ? n->value->length : FrameRecord::frameLength(n->record));
    }
    // The same, with the frame and the record's place for the visitor to change: a frame may be
    // replaced by another of the same key, never by null.
    template <typename F>
    void forEachEntryToMove(F&& visit) {
        for (Node* n = head_->next[0]; n; n = n->next[0])
            visit(n->value, n->offset);
    }

private:
    // The key is the frame's own, or the record's. Nodes of a bulk load share one allocation
    // (`pooled`), given back when the list is cleared or destroyed.
    struct Node {
        FramePtr value;  // null while the entry is a record
        const uint8_t* record;
        int64_t offset;  // the record's
        uint32_t block;  // the record's
        uint8_t levels;
        bool pooled;
        Node* next[1];  // `levels` links; the node is allocated with room for them
        KeyRef key() const { return value ? KeyRef::of(value->key) : FrameRecord::key(record); }
    };
    struct BlockUse {
        RecordBlockPtr block;
        size_t records = 0;
    };

    static size_t nodeBytes(int levels) { return sizeof(Node) + sizeof(Node*) * (levels - 1); }
    static Node* newNode(FramePtr value, int levels, void* memory = nullptr);
    static void freeNode(Node* node);
    Node* findNode(KeyRef key) const;
    int randomLevel();
    // The frame of a record entry, sharing the record's block.
    FramePtr frameOf(const Node* node) const;
    // The entry's frame, made from its record if it holds one, which it then no longer does.
    FramePtr takeValue(Node* node);
    std::byte* startBulk(size_t count, std::vector<RecordBlockPtr> blocks);
    std::byte* appendBulk(std::byte* pool, Loaded&& entry);
    void finishBulk();

    Node* head_;
    std::vector<util::PageBlock> pools_;
    std::vector<BlockUse> blocks_;
    // While a bulk load runs.
    std::vector<uint8_t, util::PageAllocator<uint8_t>> tops_;
    Node* last_[kMaxHeight];
    size_t bulkIndex_ = 0;
    uint32_t bulkBlocks_ = 0;  // where the load's blocks begin in blocks_
    std::minstd_rand random_;
    int height_ = 1;
    size_t length_ = 0;
};

}  // namespace vexaro::arka
