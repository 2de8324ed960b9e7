#include "arka/box/keystore.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace vexaro::arka {

std::vector<FramePtr> Keystore::frames() const {
    std::vector<FramePtr> out;
    out.reserve(entries_.length());
    entries_.forEach([&](const FramePtr& f) { out.push_back(f); });
    return out;
}

void Keystore::moveFileFrames(const std::function<int64_t(int64_t)>& to) {
    // Each frame object sits in one place only (the index or one pending batch), so none moves
    // twice.
    auto move = [&](FramePtr& f) {
        if (!f || f->offset < 0)
            return;
        if (f->inFile) {
            auto moved = std::make_shared<Frame>(Frame::stub(*f));
            moved->offset = to(f->offset);
            f = std::move(moved);
        } else {
            f->offset = to(f->offset);
        }
    };
    entries_.forEachEntryToMove([&](FramePtr& f, int64_t& offset) {
        if (f)
            move(f);
        else
            offset = to(offset);
    });
    for (auto& tx : pending_) {
        for (auto& [key, frame] : tx.replaced)
            move(frame);
    }
}

FramePtr Keystore::insert(FramePtr frame, bool notify) {
    FramePtr taken =
        frame->deleted ? entries_.remove(frame->key) : entries_.insert(frame->key, frame);
    if (taken)
        ++deletedEntries_;
    if (notify) {
        if (!frame->deleted)
            announce(frame);
        else if (taken)
            announceRemoval(frame->key);
    }
    return taken;
}

void Keystore::load(std::vector<FramePtr> frames) {
    if (entries_.length() != 0) {
        for (auto& f : frames)
            insert(std::move(f), false);
        return;
    }
    KeystoreLoader loader(frames.size());
    for (auto& f : frames)
        loader.add(std::move(f));
    loader.finish(*this);
}

namespace {

// Sorting by a copied 16-byte prefix keeps most comparisons away from the keys themselves; only
// ties, and prefixes where UTF-16 order differs from byte order, look at the keys. Copies a text
// key's first 16 bytes, big-endian and zero-padded; returns false when a byte of them could start
// a character whose UTF-16 order is not its byte order, so that the prefix cannot decide.
bool copyPrefix(std::string_view text, uint64_t* first, uint64_t* second) {
    bool exact = true;
    uint64_t p[2] = {0, 0};
    for (size_t b = 0; b < 16; ++b) {
        const auto c = b < text.size() ? static_cast<uint8_t>(text[b]) : uint8_t{0};
        if (c >= 0xEE)
            exact = false;
        p[b / 8] = (p[b / 8] << 8) | c;
    }
    *first = p[0];
    *second = p[1];
    return exact;
}

}  // namespace

KeystoreLoader::KeystoreLoader(size_t expectedFrames, size_t foldBudget) : foldBudget_(foldBudget) {
    entries_.reserve(expectedFrames);
}

void KeystoreLoader::push(KeyRef key, uint64_t ref, int64_t offset, uint32_t flags) {
    LoadEntry e{0, 0, ref, offset, nextSeq_++, 0};
    if (key.isInt) {
        e.prefix = key.number;
        flags |= kExact;
    } else {
        flags |= kText;
        if (copyPrefix(key.text, &e.prefix, &e.prefix2))
            flags |= kExact;
    }
    e.blockAndFlags = flags;
    allExact_ = allExact_ && (flags & kExact);
    kinds_ |= key.isInt ? 1u : 2u;
    entries_.push_back(e);
    addedBytes_ += sizeof(LoadEntry);
}

KeyRef KeystoreLoader::keyOf(const LoadEntry& e) const {
    if (e.blockAndFlags & kHeld)
        return KeyRef::of(held_[e.ref]->key);
    return FrameRecord::key(reinterpret_cast<const uint8_t*>(e.ref));
}

void KeystoreLoader::add(FramePtr frame) {
    foldIfDue();
    const uint64_t at = held_.size();
    held_.push_back(std::move(frame));
    const Frame& f = *held_.back();
    push(KeyRef::of(f.key), at, f.offset, kHeld | (f.deleted ? kDeleted : 0));
}

uint8_t* KeystoreLoader::reserveRecord(size_t bytes) {
    if (blocks_.empty() || blocks_.back()->memory.size() - blocks_.back()->used < bytes) {
        if (!blocks_.empty())
            blockBytes_ = std::min<size_t>(blockBytes_ * 2, util::kHugePage);
        while (blockBytes_ < bytes)
            blockBytes_ *= 2;
        blocks_.push_back(std::make_shared<RecordBlock>(blockBytes_));
    }
    RecordBlock& block = *blocks_.back();
    uint8_t* r = block.data() + block.used;
    block.used += bytes;
    return r;
}

void KeystoreLoader::addRecord(std::span<const uint8_t> key, std::span<const uint8_t> value,
                               uint32_t length, int64_t offset, bool deleted) {
    foldIfDue();
    const size_t bytes = FrameRecord::size(key.size(), value.size());
    uint8_t* r = reserveRecord(bytes);
    const auto valueSize = static_cast<uint32_t>(value.size());
    std::memcpy(r, &length, 4);
    std::memcpy(r + 4, &valueSize, 4);
    std::memcpy(r + FrameRecord::kHead, key.data(), key.size());
    if (!value.empty())
        std::memcpy(r + FrameRecord::kHead + key.size(), value.data(), value.size());
    const auto blockIndex = static_cast<uint32_t>(blocks_.size() - 1);
    push(FrameRecord::key(r), reinterpret_cast<uint64_t>(r), offset,
         (blockIndex << kFlagBits) | (deleted ? kDeleted : 0));
    addedBytes_ += bytes;
}

namespace {

// Most significant byte first, in place (no second list: an open's memory is bounded), each
// bucket sorted on by the next byte; bytes that no two entries differ in take no pass, and small
// buckets go to a comparison sort. Not stable: entries that share the whole prefix come out in
// any order.
template <typename Entry>
void sortBucket(Entry* first, size_t n, int digit, uint64_t vary, uint64_t vary2) {
    auto byteOf = [](const Entry& e, int d) {
        return static_cast<uint8_t>(d < 8 ? e.prefix >> (56 - 8 * d)
                                          : e.prefix2 >> (56 - 8 * (d - 8)));
    };
    auto varies = [&](int d) {
        return ((d < 8 ? vary >> (56 - 8 * d) : vary2 >> (56 - 8 * (d - 8))) & 0xFF) != 0;
    };
    while (true) {
        if (n < 64) {
            std::sort(first, first + n, [](const Entry& a, const Entry& b) {
                return a.prefix != b.prefix ? a.prefix < b.prefix : a.prefix2 < b.prefix2;
            });
            return;
        }
        while (digit < 16 && !varies(digit))
            ++digit;
        if (digit == 16)
            return;
        size_t count[256] = {};
        for (size_t i = 0; i < n; ++i)
            ++count[byteOf(first[i], digit)];
        if (count[byteOf(first[0], digit)] == n) {
            ++digit;
            continue;
        }
        size_t head[256], tail[256];
        size_t at = 0;
        for (int b = 0; b < 256; ++b) {
            head[b] = at;
            at += count[b];
            tail[b] = at;
        }
        for (int b = 0; b < 256; ++b) {
            while (head[b] < tail[b]) {
                Entry v = first[head[b]];
                uint8_t t = byteOf(v, digit);
                while (t != b) {
                    std::swap(v, first[head[t]++]);
                    t = byteOf(v, digit);
                }
                first[head[b]++] = v;
            }
        }
        size_t from = 0;
        for (int b = 0; b < 256; ++b) {
            if (count[b] > 1)
                sortBucket(first + from, count[b], digit + 1, vary, vary2);
            from += count[b];
        }
        return;
    }
}

}  // namespace

void KeystoreLoader::sortByPrefix() {
    if (entries_.empty())
        return;
    uint64_t vary = 0, vary2 = 0;
    for (const LoadEntry& e : entries_) {
        vary |= e.prefix ^ entries_[0].prefix;
        vary2 |= e.prefix2 ^ entries_[0].prefix2;
    }
    sortBucket(entries_.data(), entries_.size(), 0, vary, vary2);
}

void KeystoreLoader::keepNewest() {
    auto isText = [](const LoadEntry& e) { return (e.blockAndFlags & kText) != 0; };
    auto prefixDiffers = [](const LoadEntry& a, const LoadEntry& b) {
        return (a.prefix != b.prefix || a.prefix2 != b.prefix2) &&
               (a.blockAndFlags & b.blockAndFlags & kExact);
    };
    if (allExact_ && kinds_ != 3) {
        // One kind of key, every prefix exact (as with numbers and most texts): the prefixes
        // order all but the keys that share one, so they are sorted by their bytes, and only the
        // runs that share a prefix by the keys themselves.
        const bool text = kinds_ == 2;
        auto tie = [&](const LoadEntry& a, const LoadEntry& b) {
            const int c = text ? compareKeys(keyOf(a), keyOf(b)) : 0;
            return c != 0 ? c < 0 : a.seq < b.seq;
        };
        sortByPrefix();
        for (size_t i = 0; i < entries_.size();) {
            size_t end = i + 1;
            while (end < entries_.size() && entries_[end].prefix == entries_[i].prefix &&
                   entries_[end].prefix2 == entries_[i].prefix2)
                ++end;
            if (end - i > 1)
                std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(i),
                          entries_.begin() + static_cast<std::ptrdiff_t>(end), tie);
            i = end;
        }
    } else {
        std::sort(entries_.begin(), entries_.end(), [&](const LoadEntry& a, const LoadEntry& b) {
            if (isText(a) != isText(b))
                return !isText(a);
            if (prefixDiffers(a, b))
                return a.prefix != b.prefix ? a.prefix < b.prefix : a.prefix2 < b.prefix2;
            const int c = isText(a) ? compareKeys(keyOf(a), keyOf(b)) : 0;
            if (c != 0)
                return c < 0;
            return a.seq < b.seq;  // the frames of one key stay in file order
        });
    }
    auto sameKey = [&](const LoadEntry& a, const LoadEntry& b) {
        if (isText(a) != isText(b) || prefixDiffers(a, b))
            return false;
        if (!isText(a))
            return a.prefix == b.prefix;
        return compareKeys(keyOf(a), keyOf(b)) == 0;
    };
    // The newest frame of each key that is present, moved to the front. A key whose newest frame
    // removed it goes: the frames after it replay as they would with no history.
    size_t live = 0;
    for (size_t i = 0; i < entries_.size();) {
        size_t end = i + 1;
        while (end < entries_.size() && sameKey(entries_[i], entries_[end]))
            ++end;
        // Replay the key's frames: each one that takes a frame out is garbage.
        bool present = false;
        for (size_t j = i; j < end; ++j) {
            if (present)
                ++garbage_;
            present = !(entries_[j].blockAndFlags & kDeleted);
        }
        if (present)
            entries_[live++] = entries_[end - 1];
        i = end;
    }
    entries_.resize(live);
}

void KeystoreLoader::foldIfDue() {
    // Also before the entries would move to twice the room, where what came since the last fold
    // may well be history: the move alone would hold both lists at once.
    const bool full = !entries_.empty() && entries_.size() == entries_.capacity();
    if (addedBytes_ >= std::max(foldBudget_, keptBytes_) || (full && addedBytes_ >= keptBytes_))
        fold();
}

void KeystoreLoader::fold() {
    const size_t before = entries_.size();
    keepNewest();
    std::vector<FramePtr> oldHeld = std::move(held_);
    held_.clear();
    // With little dropped, copying the records would cost more than the blocks it gives back.
    const bool copyRecords = entries_.size() * 2 <= before;
    std::vector<RecordBlockPtr> oldBlocks;
    if (copyRecords) {
        oldBlocks = std::move(blocks_);
        blocks_.clear();
        blockBytes_ = 16 << 10;
    }
    size_t kept = entries_.size() * sizeof(LoadEntry);
    for (LoadEntry& e : entries_) {
        if (e.blockAndFlags & kHeld) {
            held_.push_back(std::move(oldHeld[e.ref]));
            e.ref = held_.size() - 1;
        } else if (copyRecords) {
            const auto* from = reinterpret_cast<const uint8_t*>(e.ref);
            const size_t bytes =
                static_cast<size_t>(FrameRecord::value(from) - from) + FrameRecord::valueSize(from);
            uint8_t* to = reserveRecord(bytes);
            std::memcpy(to, from, bytes);
            e.ref = reinterpret_cast<uint64_t>(to);
            const auto blockIndex = static_cast<uint32_t>(blocks_.size() - 1);
            e.blockAndFlags =
                (blockIndex << kFlagBits) | (e.blockAndFlags & ((1u << kFlagBits) - 1));
        }
    }
    for (const auto& b : blocks_)
        kept += b->used;
    keptBytes_ = kept;
    addedBytes_ = 0;
}

void KeystoreLoader::finish(Keystore& keystore) {
    keepNewest();
    keystore.deletedEntries_ += garbage_;
    size_t next = 0;
    keystore.entries_.buildSorted(entries_.size(), std::move(blocks_), [&] {
        const LoadEntry& e = entries_[next++];
        if (e.blockAndFlags & kHeld)
            return IndexableSkipList::Loaded{std::move(held_[e.ref])};
        return IndexableSkipList::Loaded{nullptr, reinterpret_cast<const uint8_t*>(e.ref), e.offset,
                                         e.blockAndFlags >> kFlagBits};
    });
    decltype(entries_)().swap(entries_);
    std::vector<FramePtr>().swap(held_);
    blocks_.clear();
}

namespace {

bool addsKey(const KeyTransaction& tx, const Key& key) {
    return std::any_of(tx.added.begin(), tx.added.end(),
                       [&](const FramePtr& f) { return f->key == key; });
}

}  // namespace

void Keystore::merge(const std::vector<FramePtr>& frames, KeyTransaction& tx) {
    struct BatchEntry {
        uint64_t prefix;   // integer keys: the key; text keys: bytes 0..7, big-endian
        uint64_t prefix2;  // text keys: bytes 8..15
        uint32_t seq;      // place in the batch
        bool text;
        bool exact;
    };
    const size_t n = frames.size();
    std::vector<BatchEntry, util::PageAllocator<BatchEntry>> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Key& key = frames[i]->key;
        BatchEntry e{0, 0, static_cast<uint32_t>(i), key.isString(), true};
        if (e.text)
            e.exact = copyPrefix(key.asString(), &e.prefix, &e.prefix2);
        else
            e.prefix = key.asInt();
        order.push_back(e);
    }
    auto prefixDecides = [](const BatchEntry& a, const BatchEntry& b) {
        return (a.prefix != b.prefix || a.prefix2 != b.prefix2) && a.exact && b.exact;
    };
    auto compare = [&](const BatchEntry& a, const BatchEntry& b) {
        if (a.text != b.text)
            return a.text ? 1 : -1;
        if (prefixDecides(a, b))
            return a.prefix != b.prefix ? (a.prefix < b.prefix ? -1 : 1)
                                        : (a.prefix2 < b.prefix2 ? -1 : 1);
        return a.text ? compareKeys(frames[a.seq]->key, frames[b.seq]->key) : 0;
    };
    std::sort(order.begin(), order.end(), [&](const BatchEntry& a, const BatchEntry& b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : a.seq < b.seq;  // the frames of one key stay in batch order
    });

    const bool notify = notifier_ && notifier_->listening();
    std::vector<bool> removedKey(notify ? n : 0);  // a deletion that took a frame out
    IndexableSkipList::Merge list(entries_);
    for (size_t i = 0; i < n;) {
        size_t end = i + 1;
        while (end < n && compare(order[i], order[end]) == 0)
            ++end;
        const FramePtr& last = frames[order[end - 1].seq];
        const bool had = list.seek(KeyRef::of(last->key));
        // The key's frames in batch order, as inserting them one by one would: each one that
        // meets a frame takes it out, which counts as garbage.
        bool present = had;
        for (size_t j = i; j < end; ++j) {
            const Frame& f = *frames[order[j].seq];
            if (present) {
                ++deletedEntries_;
                if (notify && f.deleted)
                    removedKey[order[j].seq] = true;
            }
            present = !f.deleted;
        }
        // Only the frame from before the batch may come back on a cancel, never the batch's own
        // earlier frame of a key it sets twice.
        FramePtr taken = !last->deleted ? list.set(last) : had ? list.remove() : nullptr;
        if (taken)
            tx.replaced.emplace_hint(tx.replaced.end(), last->key, std::move(taken));
        i = end;
    }
    if (notify) {
        for (size_t i = 0; i < n; ++i) {
            if (!frames[i]->deleted)
                announce(frames[i]);
            else if (removedKey[i])
                announceRemoval(frames[i]->key);
        }
    }
}

uint64_t Keystore::beginTransaction(const std::vector<FramePtr>& frames) {
    KeyTransaction tx;
    const uint64_t id = nextId_;
    tx.added.reserve(frames.size());
    for (const auto& frame : frames) {
        frame->batch = id;
        if (!frame->deleted)
            tx.added.push_back(frame);
    }
    if (frames.size() == 1) {
        if (FramePtr taken = insert(frames[0]))
            tx.replaced.emplace(frames[0]->key, std::move(taken));
    } else if (!frames.empty()) {
        merge(frames, tx);
    }
    if (tx.added.empty() && tx.replaced.empty())
        return 0;
    tx.id = nextId_++;  // == id
    pending_.push_back(std::move(tx));
    return pending_.back().id;
}

void Keystore::commitTransaction(uint64_t id) {
    auto it =
        std::find_if(pending_.begin(), pending_.end(), [&](const auto& t) { return t.id == id; });
    if (it != pending_.end())
        pending_.erase(it);
}

void Keystore::cancelTransaction(uint64_t id) {
    auto it =
        std::find_if(pending_.begin(), pending_.end(), [&](const auto& t) { return t.id == id; });
    if (it == pending_.end())
        return;  // a clear made it moot
    KeyTransaction tx = std::move(*it);
    it = pending_.erase(it);
    const auto younger = it;

    for (auto& [key, frame] : tx.replaced) {
        bool handedOn = false;
        for (auto y = younger; y != pending_.end(); ++y) {
            if (y->replaced.count(key) || addsKey(*y, key)) {
                y->replaced[key] = frame;
                handedOn = true;
                break;
            }
        }
        if (!handedOn) {
            entries_.insert(key, frame);
            announce(frame);
        }
    }
    for (const auto& added : tx.added) {
        const Key& key = added->key;
        const bool overridden = tx.replaced.count(key) != 0;
        bool seen = false;
        for (auto y = younger; y != pending_.end(); ++y) {
            auto r = y->replaced.find(key);
            if (r != y->replaced.end()) {
                if (!overridden)
                    y->replaced.erase(r);
                seen = true;
                break;
            }
            if (addsKey(*y, key)) {
                seen = true;
                break;
            }
        }
        if (!seen && !overridden && entries_.remove(key))
            announceRemoval(key);
    }
}

void Keystore::keepInFile(const FramePtr& frame) {
    auto stub = std::make_shared<Frame>(Frame::stub(*frame));
    if (entries_.get(frame->key) == frame)
        entries_.insert(frame->key, stub);
    for (auto& tx : pending_) {
        auto it = tx.replaced.find(frame->key);
        if (it != tx.replaced.end() && it->second == frame)
            it->second = stub;
    }
}

size_t Keystore::clear() {
    const size_t n = entries_.length();
    if (notifier_ && notifier_->listening())
        entries_.forEachKey([&](KeyRef key) { notifier_->removed(key.toKey()); });
    entries_.clear();
    pending_.clear();
    deletedEntries_ = 0;
    return n;
}

}  // namespace vexaro::arka
