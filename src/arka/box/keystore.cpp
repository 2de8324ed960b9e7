#include "arka/box/keystore.h"

#include <algorithm>
#include <set>

namespace vexaro::arka {

std::vector<FramePtr> Keystore::frames() const {
    std::vector<FramePtr> out;
    out.reserve(entries_.length());
    entries_.forEach([&](const FramePtr& f) { out.push_back(f); });
    return out;
}

FramePtr Keystore::insert(FramePtr frame) {
    FramePtr taken = frame->deleted ? entries_.remove(frame->key) : entries_.insert(frame->key, frame);
    if (taken)
        ++deletedEntries_;
    return taken;
}

uint64_t Keystore::beginTransaction(const std::vector<FramePtr>& frames) {
    KeyTransaction tx;
    // A key set twice in one batch: only the frame from before the batch may come back on a
    // cancel, never the batch's own earlier frame.
    std::set<Key, KeyLess> seen;
    for (const auto& frame : frames) {
        const bool repeated = frames.size() > 1 && !seen.insert(frame->key).second;
        if (!frame->deleted)
            tx.added.push_back(frame->key);
        FramePtr taken = insert(frame);
        if (taken && !repeated)
            tx.replaced.emplace(frame->key, std::move(taken));
    }
    if (tx.added.empty() && tx.replaced.empty())
        return 0;
    tx.id = nextId_++;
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
        if (!handedOn)
            entries_.insert(key, frame);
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
        if (!seen && !overridden)
            entries_.remove(key);
    }
}

size_t Keystore::clear() {
    const size_t n = entries_.length();
    entries_.clear();
    pending_.clear();
    deletedEntries_ = 0;
    return n;
}

}  // namespace vexaro::arka
