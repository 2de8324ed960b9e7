/*
 * Implements a skip list from key to frame. A node holds either a shared frame or, after a bulk
 * load, a pointer to a compact record in a shared block together with the record's file offset.
 * Reads make a fresh frame from a record on each call. insert, remove and Merge turn a record into
 * a frame through takeValue, which counts down the block's records and drops the block at zero.
 * startBulk, appendBulk and finishBulk link presorted entries into one pooled allocation by
 * tracking the last node at each level.
 */
#include "arka/box/indexable_skip_list.h"

#include <bit>
#include <new>

namespace vexaro::arka {

namespace {

// A frame made from a record, holding the record's block so the encoded value stays.
struct RecordFrame {
    // The frame starts with an empty value; frameOf points its encoded fields into the record,
    // which the held block keeps valid.
    RecordFrame(Key key, RecordBlockPtr block)
        : frame(Frame::put(std::move(key), Value())), block(std::move(block)) {}
    Frame frame;
    RecordBlockPtr block;
};

}  // namespace

// The head has every level, so each prev array and last_ can start from it at any height.
IndexableSkipList::IndexableSkipList()
    : head_(newNode(nullptr, kMaxHeight)), random_(std::random_device{}()) {}

IndexableSkipList::~IndexableSkipList() {
    clear();
    freeNode(head_);
}

// With memory given, the node is built in place in a bulk pool and marked pooled, so freeNode only
// runs its destructor; otherwise it gets an allocation sized for `levels` links.
IndexableSkipList::Node* IndexableSkipList::newNode(FramePtr value, int levels, void* memory) {
    const bool pooled = memory != nullptr;
    if (!pooled)
        memory = ::operator new(nodeBytes(levels));
    Node* node = new (memory)
        Node{std::move(value), nullptr, -1, 0, static_cast<uint8_t>(levels), pooled, {nullptr}};
    // The initialiser sets only next[0]; the links past the declared array are cleared here.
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

// Setting bit kMaxHeight-1 caps the result at kMaxHeight-1: a draw ending in binary 100 gives
// level 2, and one whose low 11 bits are all clear gives 11.
int IndexableSkipList::randomLevel() {
    // Each low bit clear takes one level more, as one coin toss a level would, from one draw.
    return std::countr_zero(static_cast<uint32_t>(random_()) | (1u << (kMaxHeight - 1)));
}

// Built anew on each call, so two reads of one record entry give distinct frame objects; the
// aliasing pointer keeps the RecordFrame, and with it the block, alive.
FramePtr IndexableSkipList::frameOf(const Node* node) const {
    auto made = std::make_shared<RecordFrame>(FrameRecord::key(node->record).toKey(),
                                              blocks_[node->block].block);
    Frame& f = made->frame;
    f.length = FrameRecord::frameLength(node->record);
    f.offset = node->offset;
    f.encoded = FrameRecord::value(node->record);
    f.encodedSize = FrameRecord::valueSize(node->record);
    return FramePtr(std::move(made), &made->frame);
}

// Afterwards the node holds neither record nor frame, so callers either store a new value or free
// the node, because key() would read the null record.
FramePtr IndexableSkipList::takeValue(Node* node) {
    if (node->value)
        return std::move(node->value);
    FramePtr frame = frameOf(node);
    BlockUse& use = blocks_[node->block];
    if (--use.records == 0)
        use.block.reset();  // frames made from its records hold it as long as they live
    node->record = nullptr;
    return frame;
}

IndexableSkipList::Node* IndexableSkipList::findNode(KeyRef key) const {
    Node* x = head_;
    // Moves right while the next key is smaller, then drops a level, so x ends as the last node
    // before the key at level 0.
    for (int level = height_ - 1; level >= 0; --level) {
        while (x->next[level] && compareKeys(key, x->next[level]->key()) > 0)
            x = x->next[level];
    }
    Node* candidate = x->next[0];
    return candidate && compareKeys(key, candidate->key()) == 0 ? candidate : nullptr;
}

FramePtr IndexableSkipList::get(const Key& key) const {
    Node* node = findNode(KeyRef::of(key));
    if (!node)
        return nullptr;
    return node->value ? node->value : frameOf(node);
}

FramePtr IndexableSkipList::insert(const Key& key, FramePtr value) {
    const KeyRef ref = KeyRef::of(key);
    // prev[level] keeps the last node before the key at each level; a new node is linked in right
    // after it.
    Node* prev[kMaxHeight];
    Node* x = head_;
    for (int level = height_ - 1; level >= 0; --level) {
        while (x->next[level] && compareKeys(ref, x->next[level]->key()) > 0)
            x = x->next[level];
        prev[level] = x;
    }
    Node* existing = x->next[0];
    if (existing && compareKeys(ref, existing->key()) == 0) {
        FramePtr old = takeValue(existing);
        existing->value = std::move(value);
        return old;
    }
    int top = randomLevel();
    // A level at or above the height is clamped so the list grows by one level only, with the head
    // as its predecessor there.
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
    const KeyRef ref = KeyRef::of(key);
    Node* prev[kMaxHeight];
    Node* x = head_;
    for (int level = height_ - 1; level >= 0; --level) {
        while (x->next[level] && compareKeys(ref, x->next[level]->key()) > 0)
            x = x->next[level];
        prev[level] = x;
    }
    Node* node = x->next[0];
    if (!node || compareKeys(ref, node->key()) != 0)
        return nullptr;
    for (int level = 0; level < node->levels; ++level)
        prev[level]->next[level] = node->next[level];
    // The top level is empty only when the removed node was its sole member; the height then drops
    // by one.
    if (node->levels == height_ && height_ > 1 && head_->next[height_ - 1] == nullptr)
        --height_;
    FramePtr value = takeValue(node);
    freeNode(node);
    --length_;
    return value;
}

IndexableSkipList::Merge::Merge(IndexableSkipList& list) : list_(list) {
    for (auto& p : prev_)
        p = list_.head_;
}

bool IndexableSkipList::Merge::seek(KeyRef key) {
    // Each prev_[level] lies before the key and, as the keys ascend, every level's next node
    // after it lies at or after the key moved to before. So climb only as long as the next node
    // is still before this key; from the first level where it is not, every level above is
    // already right, and the search goes down from there as usual.
    const int height = list_.height_;
    int level = 0;
    // Example: if the key lies past the next nodes of prev_[0] and prev_[1] but not of prev_[2],
    // level ends at 2 and the descent restarts from prev_[1].
    while (level < height && prev_[level]->next[level] &&
           compareKeys(key, prev_[level]->next[level]->key()) > 0)
        ++level;
    if (level > 0) {
        Node* x = prev_[level - 1];
        for (int l = level - 1; l >= 0; --l) {
            while (x->next[l] && compareKeys(key, x->next[l]->key()) > 0)
                x = x->next[l];
            prev_[l] = x;
        }
    }
    Node* candidate = prev_[0]->next[0];
    found_ = candidate && compareKeys(key, candidate->key()) == 0;
    return found_;
}

FramePtr IndexableSkipList::Merge::set(FramePtr value) {
    if (found_) {
        Node* existing = prev_[0]->next[0];
        FramePtr old = list_.takeValue(existing);
        existing->value = std::move(value);
        return old;
    }
    int top = list_.randomLevel();
    if (top >= list_.height_) {
        top = list_.height_;  // prev_ there is the head
        ++list_.height_;
    }
    Node* node = newNode(std::move(value), top + 1);
    for (int level = 0; level <= top; ++level) {
        node->next[level] = prev_[level]->next[level];
        prev_[level]->next[level] = node;
        prev_[level] = node;  // before every later key
    }
    ++list_.length_;
    found_ = false;
    return nullptr;
}

// Needs a seek that returned true, since the node after prev_[0] is taken to be the key's.
FramePtr IndexableSkipList::Merge::remove() {
    Node* node = prev_[0]->next[0];
    for (int level = 0; level < node->levels; ++level)
        prev_[level]->next[level] = node->next[level];
    int& height = list_.height_;
    if (node->levels == height && height > 1 && list_.head_->next[height - 1] == nullptr)
        --height;  // that level held only this node, so prev_ there is the head
    FramePtr value = list_.takeValue(node);
    freeNode(node);
    --list_.length_;
    found_ = false;
    return value;
}

// bulkBlocks_ records where this load's blocks begin, because Loaded::block indexes the given
// vector. All levels are drawn first, growing height_ as insert does, so the pool size is known
// before the one allocation; zero entries give null.
std::byte* IndexableSkipList::startBulk(size_t count, std::vector<RecordBlockPtr> blocks) {
    bulkBlocks_ = static_cast<uint32_t>(blocks_.size());
    blocks_.reserve(blocks_.size() + blocks.size());
    for (auto& block : blocks)
        blocks_.push_back(BlockUse{std::move(block), 0});
    for (int i = 0; i < kMaxHeight; ++i)
        last_[i] = head_;
    bulkIndex_ = 0;
    // The levels first, so that all nodes fit one allocation.
    tops_.assign(count, 0);
    size_t bytes = 0;
    for (auto& top : tops_) {
        int t = randomLevel();
        if (t >= height_) {
            t = height_;
            ++height_;
        }
        top = static_cast<uint8_t>(t);
        bytes += nodeBytes(t + 1);
    }
    if (bytes == 0)
        return nullptr;
    pools_.emplace_back(bytes);
    return pools_.back().data();
}

// Entries arrive in ascending key order, so each node is linked after last_ at each of its levels
// without searching; the result is where the next node goes in the pool.
std::byte* IndexableSkipList::appendBulk(std::byte* pool, Loaded&& entry) {
    const int top = tops_[bulkIndex_++];
    Node* node = newNode(std::move(entry.frame), top + 1, pool);
    // A frameless entry is a record, and its block's count rises so takeValue can release the
    // block when its last record becomes a frame.
    if (!node->value) {
        node->record = entry.record;
        node->offset = entry.offset;
        node->block = bulkBlocks_ + entry.block;
        ++blocks_[node->block].records;
    }
    for (int level = 0; level <= top; ++level) {
        last_[level]->next[level] = node;
        last_[level] = node;
    }
    ++length_;
    return pool + nodeBytes(top + 1);
}

void IndexableSkipList::finishBulk() {
    // Swapping with an empty vector frees its memory, not just its contents.
    decltype(tops_)().swap(tops_);
    // A block none of whose records was kept (all superseded) goes now.
    for (auto& use : blocks_) {
        if (use.records == 0)
            use.block.reset();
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
    // Pooled nodes were only destroyed above; their memory is released here with the pools.
    pools_.clear();
    blocks_.clear();
    height_ = 1;
    length_ = 0;
}

}  // namespace vexaro::arka
