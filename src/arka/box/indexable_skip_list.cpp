#include "arka/box/indexable_skip_list.h"

#include <new>

namespace vexaro::arka {

IndexableSkipList::IndexableSkipList() : head_(newNode(nullptr, kMaxHeight)), random_(std::random_device{}()) {}

IndexableSkipList::~IndexableSkipList() {
    clear();
    freeNode(head_);
}

IndexableSkipList::Node* IndexableSkipList::newNode(FramePtr value, int levels, void* memory) {
    const bool pooled = memory != nullptr;
    if (!pooled)
        memory = ::operator new(nodeBytes(levels));
    Node* node = new (memory) Node{std::move(value), levels, pooled, {nullptr}};
    for (int i = 0; i < levels; ++i)
        node->next[i] = nullptr;
    return node;
}

void IndexableSkipList::freeNode(Node* node) {
    const bool pooled = node->pooled;
    node->~Node();
    if (!pooled)
        ::operator delete(node);
}

int IndexableSkipList::randomLevel() {
    int level = 0;
    while ((random_() & 1) == 0 && level < kMaxHeight - 1)
        ++level;
    return level;
}

IndexableSkipList::Node* IndexableSkipList::findNode(const Key& key) const {
    Node* x = head_;
    for (int level = height_ - 1; level >= 0; --level) {
        while (x->next[level] && compareKeys(key, x->next[level]->key()) > 0)
            x = x->next[level];
    }
    Node* candidate = x->next[0];
    return candidate && compareKeys(key, candidate->key()) == 0 ? candidate : nullptr;
}

FramePtr IndexableSkipList::get(const Key& key) const {
    Node* node = findNode(key);
    return node ? node->value : nullptr;
}

FramePtr IndexableSkipList::insert(const Key& key, FramePtr value) {
    Node* prev[kMaxHeight];
    Node* x = head_;
    for (int level = height_ - 1; level >= 0; --level) {
        while (x->next[level] && compareKeys(key, x->next[level]->key()) > 0)
            x = x->next[level];
        prev[level] = x;
    }
    Node* existing = x->next[0];
    if (existing && compareKeys(key, existing->key()) == 0) {
        FramePtr old = std::move(existing->value);
        existing->value = std::move(value);
        return old;
    }
    int top = randomLevel();
    if (top >= height_) {
        top = height_;
        prev[height_] = head_;
        ++height_;
    }
    Node* node = newNode(std::move(value), top + 1);
    for (int level = 0; level <= top; ++level) {
        node->next[level] = prev[level]->next[level];
        prev[level]->next[level] = node;
    }
    ++length_;
    return nullptr;
}

FramePtr IndexableSkipList::remove(const Key& key) {
    Node* prev[kMaxHeight];
    Node* x = head_;
    for (int level = height_ - 1; level >= 0; --level) {
        while (x->next[level] && compareKeys(key, x->next[level]->key()) > 0)
            x = x->next[level];
        prev[level] = x;
    }
    Node* node = x->next[0];
    if (!node || compareKeys(key, node->key()) != 0)
        return nullptr;
    for (int level = 0; level < node->levels; ++level)
        prev[level]->next[level] = node->next[level];
    if (node->levels == height_ && height_ > 1 && head_->next[height_ - 1] == nullptr)
        --height_;
    FramePtr value = std::move(node->value);
    freeNode(node);
    --length_;
    return value;
}

void IndexableSkipList::buildSorted(std::span<FramePtr> entries) {
    Node* last[kMaxHeight];
    for (int i = 0; i < kMaxHeight; ++i)
        last[i] = head_;
    // The levels first, so that all nodes fit one allocation.
    std::vector<uint8_t, util::PageAllocator<uint8_t>> tops(entries.size());
    size_t bytes = 0;
    for (auto& top : tops) {
        int t = randomLevel();
        if (t >= height_) {
            t = height_;
            ++height_;
        }
        top = static_cast<uint8_t>(t);
        bytes += nodeBytes(t + 1);
    }
    std::byte* pool = nullptr;
    if (bytes > 0) {
        pools_.emplace_back(bytes);
        pool = pools_.back().data();
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const int top = tops[i];
        Node* node = newNode(std::move(entries[i]), top + 1, pool);
        pool += nodeBytes(top + 1);
        for (int level = 0; level <= top; ++level) {
            last[level]->next[level] = node;
            last[level] = node;
        }
        ++length_;
    }
}

void IndexableSkipList::clear() {
    Node* n = head_->next[0];
    while (n) {
        Node* next = n->next[0];
        freeNode(n);
        n = next;
    }
    for (int i = 0; i < kMaxHeight; ++i)
        head_->next[i] = nullptr;
    pools_.clear();
    height_ = 1;
    length_ = 0;
}

}  // namespace vexaro::arka
