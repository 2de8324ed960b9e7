#pragma once

#include "arka/binary/frame.h"
#include "arka/box/change_notifier.h"
#include "arka/box/indexable_skip_list.h"

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

namespace vexaro::arka {

// The writes of one batch that are applied in memory but not yet confirmed by the file.
struct KeyTransaction {
    uint64_t id = 0;
    std::vector<Key> added;
    std::map<Key, FramePtr, KeyLess> replaced;  // a null frame: the key was new
};

// All entries of an open box: the newest frame per key, the garbage count that drives
// compaction, and the pending batches. Not thread-safe; the box guards it.
class Keystore {
public:
    size_t length() const { return entries_.length(); }
    FramePtr get(const Key& key) const { return entries_.get(key); }
    std::vector<FramePtr> frames() const;
    template <typename F>
    void forEach(F&& visit) const { entries_.forEach(std::forward<F>(visit)); }

    // Where changes are announced; none by default.
    void setNotifier(ChangeNotifier* notifier) { notifier_ = notifier; }

    // A deletion frame removes its key; any other frame replaces the key's frame. Returns the
    // frame taken out; each one taken out counts as garbage. With `notify`, the change is
    // announced (a deletion that removed nothing is no change).
    FramePtr insert(FramePtr frame, bool notify = true);

    // Loads an empty store with a file's frames, in file order: the same result as inserting
    // them one by one, garbage count included, but sorted in bulk.
    void load(std::vector<FramePtr> frames) { loadFrames(frames); }

    // Applies a batch and queues it; returns its id, or 0 when it changed nothing.
    uint64_t beginTransaction(const std::vector<FramePtr>& frames);
    // The batch's file write succeeded.
    void commitTransaction(uint64_t id);
    // The batch's file write failed: undo its effect, handing its replaced frames on to younger
    // batches that replaced them in turn.
    void cancelTransaction(uint64_t id);
    size_t pendingTransactions() const { return pending_.size(); }

    // The frame, now written, gives way to a stub without its value wherever the store holds
    // it; those who hold the frame itself keep it as it is.
    void keepInFile(const FramePtr& frame);

    // The frames the box file holds as the newest of their key, sorted by offset: the live
    // frames already written, and for a key whose newer frame still waits to be written, the
    // frame that write will replace. A compaction keeps exactly these, so a crash before the
    // queued write leaves the key its old value rather than none, and a cancel that puts such a
    // frame back finds it where the compaction moved it.
    std::vector<FramePtr> framesInFile() const;

    // Removes every entry and forgets pending batches (their results no longer matter).
    size_t clear();
    uint64_t deletedEntries() const { return deletedEntries_; }
    void resetDeletedEntries() { deletedEntries_ = 0; }

private:
    friend class KeystoreLoader;

    // load(), taking the frames out of `frames`.
    void loadFrames(std::span<FramePtr> frames);

    void announce(const FramePtr& frame) {
        if (notifier_)
            notifier_->changed(frame);
    }
    void announceRemoval(const Key& key) {
        if (notifier_)
            notifier_->removed(key);
    }

    IndexableSkipList entries_;
    ChangeNotifier* notifier_ = nullptr;
    std::deque<KeyTransaction> pending_;
    uint64_t deletedEntries_ = 0;
    uint64_t nextId_ = 1;
};

// Fills an empty key store from a box file's frames in file order, keeping only the newest frame
// of each key as it goes, so that an open never holds the frames a file has superseded.
class KeystoreLoader {
public:
    // `expectedKeys` sizes the index up front; it grows as needed.
    explicit KeystoreLoader(size_t expectedKeys = 0);
    void add(FramePtr frame);
    void finish(Keystore& keystore);

private:
    void grow();

    // The newest frame per key, in the order the keys first came; a deletion frame stands in
    // for a removed key until it comes back (its own frame takes nothing out of the store).
    std::vector<FramePtr, util::PageAllocator<FramePtr>> newest_;
    std::vector<uint32_t, util::PageAllocator<uint32_t>> hashes_;  // of newest_[i]'s key
    // Open addressing over positions in newest_ (plus one; 0 is an empty slot).
    std::vector<uint32_t, util::PageAllocator<uint32_t>> slots_;
    uint64_t deleted_ = 0;
};

}  // namespace vexaro::arka
