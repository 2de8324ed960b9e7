#include "arka/box/indexable_skip_list.h"

#include <new>

namespace vexaro::arka {

IndexableSkipList::IndexableSkipList()
    : head_(newNode(Key(0u), nullptr, kMaxHeight)), random_(std::random_device{}()) {}

IndexableSkipList::~IndexableSkipList() {
    clear();
    freeNode(head_);
}

IndexableSkipList::Node* IndexableSkipList::newNode(const Key& key, FramePtr value, int levels) {
    void* memory = ::operator new(sizeof(Node) + sizeof(Node*) * (levels - 1));
    Node* node = new (memory) Node{key, std::move(value), levels, {nullptr}};
    for (int i = 0; i < levels; ++i)
        node->next[i] = nullptr;
    return node;
}

void IndexableSkipList::freeNode(Node* node) {
    node->~Node();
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
        while (x->next[level] && compareKeys(key, x->next[level]->key) > 0)
            x = x->next[level];
    }
    Node* candidate = x->next[0];
    return candidate && compareKeys(key, candidate->key) == 0 ? candidate : nullptr;
}

FramePtr IndexableSkipList::get(const Key& key) const {
    Node* node = findNode(key);
    return node ? node->value : nullptr;
}

FramePtr IndexableSkipList::insert(const Key& key, FramePtr value) {
    Node* prev[kMaxHeight];
    Node* x = head_;
    for (int level = height_ - 1; level >= 0; --level) {
        while (x->next[level] && compareKeys(key, x->next[level]->key) > 0)
            x = x->next[level];
        prev[level] = x;
    }
    Node* existing = x->next[0];
    if (existing && compareKeys(key, existing->key) == 0) {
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
    Node* node = newNode(key, std::move(value), top + 1);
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
        while (x->next[level] && compareKeys(key, x->next[level]->key) > 0)
            x = x->next[level];
        prev[level] = x;
    }
    Node* node = x->next[0];
    if (!node || compareKeys(key, node->key) != 0)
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

void IndexableSkipList::buildSorted(std::vector<std::pair<const Key*, FramePtr>>& entries) {
    Node* last[kMaxHeight];
    for (int i = 0; i < kMaxHeight; ++i)
        last[i] = head_;
    for (auto& [key, value] : entries) {
        int top = randomLevel();
        if (top >= height_) {
            top = height_;
            ++height_;
        }
        Node* node = newNode(*key, std::move(value), top + 1);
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
    height_ = 1;
    length_ = 0;
}

}  // namespace vexaro::arka
