#include "arka/box/keystore.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace vexaro::arka {

std::vector<FramePtr> Keystore::frames() const {
    std::vector<FramePtr> out;
    out.reserve(entries_.length());
    entries_.forEach([&](const FramePtr& f) { out.push_back(f); });
    return out;
}

std::vector<FramePtr> Keystore::framesInFile() const {
    std::vector<FramePtr> out;
    out.reserve(entries_.length());
    entries_.forEach([&](const FramePtr& f) {
        if (f->offset >= 0)
            out.push_back(f);
    });
    for (const auto& tx : pending_) {
        for (const auto& [key, frame] : tx.replaced) {
            if (frame && frame->offset >= 0)
                out.push_back(frame);
        }
    }
    std::sort(out.begin(), out.end(), [](const FramePtr& a, const FramePtr& b) { return a->offset < b->offset; });
    // A frame handed from one pending batch to the next is listed once.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const FramePtr& a, const FramePtr& b) { return a->offset == b->offset; }),
              out.end());
    return out;
}

FramePtr Keystore::insert(FramePtr frame, bool notify) {
    FramePtr taken = frame->deleted ? entries_.remove(frame->key) : entries_.insert(frame->key, frame);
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

void Keystore::loadFrames(std::span<FramePtr> frames) {
    if (entries_.length() != 0) {
        for (auto& f : frames)
            insert(std::move(f), false);
        return;
    }
    // Sorting by a copied 16-byte prefix keeps most comparisons away from the frames themselves;
    // only ties, and prefixes where UTF-16 order differs from byte order, look at the keys.
    struct Entry {
        uint64_t prefix;  // integer keys: the key; text keys: bytes 0..7, big-endian
        uint64_t prefix2;  // text keys: bytes 8..15
        uint32_t index;
        bool isText;
        bool exact;  // the prefix order is the key order wherever the prefixes differ
    };
    std::vector<Entry, util::PageAllocator<Entry>> entries(frames.size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const Key& key = frames[i]->key;
        Entry& e = entries[i];
        e.index = i;
        e.isText = key.isString();
        e.exact = true;
        e.prefix2 = 0;
        if (!e.isText) {
            e.prefix = key.asInt();
            continue;
        }
        const std::string& text = key.asString();
        uint64_t p[2] = {0, 0};
        for (size_t b = 0; b < 16; ++b) {
            const auto c = b < text.size() ? static_cast<uint8_t>(text[b]) : uint8_t{0};
            if (c >= 0xEE)
                e.exact = false;
            p[b / 8] = (p[b / 8] << 8) | c;
        }
        e.prefix = p[0];
        e.prefix2 = p[1];
    }
    auto prefixDiffers = [](const Entry& a, const Entry& b) {
        return (a.prefix != b.prefix || a.prefix2 != b.prefix2) && a.exact && b.exact;
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.isText != b.isText)
            return !a.isText;
        if (prefixDiffers(a, b))
            return a.prefix != b.prefix ? a.prefix < b.prefix : a.prefix2 < b.prefix2;
        const int c = a.isText ? compareKeys(frames[a.index]->key, frames[b.index]->key) : 0;
        if (c != 0)
            return c < 0;
        return a.index < b.index;  // the frames of one key stay in file order
    });
    auto sameKey = [&](const Entry& a, const Entry& b) {
        if (a.isText != b.isText || prefixDiffers(a, b))
            return false;
        if (!a.isText)
            return a.prefix == b.prefix;
        return compareKeys(frames[a.index]->key, frames[b.index]->key) == 0;
    };
    std::vector<FramePtr, util::PageAllocator<FramePtr>> live;
    live.reserve(frames.size());
    for (size_t i = 0; i < entries.size();) {
        size_t end = i + 1;
        while (end < entries.size() && sameKey(entries[i], entries[end]))
            ++end;
        // Replay the key's frames: each one that takes a frame out is garbage.
        bool present = false;
        for (size_t j = i; j < end; ++j) {
            if (present)
                ++deletedEntries_;
            present = !frames[entries[j].index]->deleted;
        }
        if (present)
            live.push_back(std::move(frames[entries[end - 1].index]));  // never looked at again
        i = end;
    }
    entries_.buildSorted(live);
}

namespace {

uint32_t hashKey(const Key& key) {
    const uint64_t h = key.isInt() ? key.asInt() * 0x9E3779B97F4A7C15ull
                                   : std::hash<std::string_view>{}(key.asString());
    return static_cast<uint32_t>(h ^ (h >> 32));
}

bool sameKey(const Key& a, const Key& b) {
    if (a.isInt() != b.isInt())
        return false;
    return a.isInt() ? a.asInt() == b.asInt() : a.asString() == b.asString();
}

}  // namespace

KeystoreLoader::KeystoreLoader(size_t expectedKeys) {
    size_t slots = 64;
    while (slots < expectedKeys * 2)
        slots *= 2;
    slots_.assign(slots, 0);
    newest_.reserve(expectedKeys);
    hashes_.reserve(expectedKeys);
}

void KeystoreLoader::grow() {
    decltype(slots_) slots(slots_.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (uint32_t i = 0; i < newest_.size(); ++i) {
        size_t at = hashes_[i] & mask;
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = i + 1;
    }
    slots_ = std::move(slots);
}

void KeystoreLoader::add(FramePtr frame) {
    const uint32_t hash = hashKey(frame->key);
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        const uint32_t i = slots_[at] - 1;
        if (hashes_[i] != hash || !sameKey(newest_[i]->key, frame->key))
            continue;
        if (!newest_[i]->deleted)
            ++deleted_;  // a frame taken out; the superseded one is freed here
        newest_[i] = std::move(frame);
        return;
    }
    if (frame->deleted)
        return;  // removes a key that is not there: nothing to count
    newest_.push_back(std::move(frame));
    hashes_.push_back(hash);
    slots_[at] = static_cast<uint32_t>(newest_.size());
    if (newest_.size() * 2 > slots_.size())
        grow();
}

void KeystoreLoader::finish(Keystore& keystore) {
    // Given back before the bulk load, which can then reuse the memory.
    decltype(slots_)().swap(slots_);
    decltype(hashes_)().swap(hashes_);
    std::erase_if(newest_, [](const FramePtr& f) { return f->deleted; });
    keystore.loadFrames(newest_);
    keystore.deletedEntries_ += deleted_;
    decltype(newest_)().swap(newest_);
    deleted_ = 0;
}

uint64_t Keystore::beginTransaction(const std::vector<FramePtr>& frames) {
    KeyTransaction tx;
    const uint64_t id = nextId_;
    tx.added.reserve(frames.size());
    for (const auto& frame : frames) {
        frame->batch = id;
        if (!frame->deleted)
            tx.added.push_back(frame->key);
        FramePtr taken = insert(frame);
        // A key set twice in one batch: only the frame from before the batch may come back on
        // a cancel, never the batch's own earlier frame.
        if (taken && taken->batch != id)
            tx.replaced.emplace(frame->key, std::move(taken));
    }
    if (tx.added.empty() && tx.replaced.empty())
        return 0;
    tx.id = nextId_++;  // == id
    pending_.push_back(std::move(tx));
    return pending_.back().id;
}

void Keystore::commitTransaction(uint64_t id) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& t) { return t.id == id; });
    if (it != pending_.end())
        pending_.erase(it);
}

void Keystore::cancelTransaction(uint64_t id) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& t) { return t.id == id; });
    if (it == pending_.end())
        return;  // a clear made it moot
    KeyTransaction tx = std::move(*it);
    it = pending_.erase(it);
    const auto younger = it;

    for (auto& [key, frame] : tx.replaced) {
        bool handedOn = false;
        for (auto y = younger; y != pending_.end(); ++y) {
            if (y->replaced.count(key) ||
                std::find(y->added.begin(), y->added.end(), key) != y->added.end()) {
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
    for (const auto& key : tx.added) {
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
            if (std::find(y->added.begin(), y->added.end(), key) != y->added.end()) {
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
        entries_.forEach([&](const FramePtr& f) { notifier_->removed(f->key); });
    entries_.clear();
    pending_.clear();
    deletedEntries_ = 0;
    return n;
}

}  // namespace vexaro::arka
