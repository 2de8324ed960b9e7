#pragma once

#include "arka/binary/frame.h"
#include "arka/box/change_notifier.h"
#include "arka/box/indexable_skip_list.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <vector>

namespace vexaro::arka {

// The writes of one batch that are applied in memory but not yet confirmed by the file.
struct KeyTransaction {
    uint64_t id = 0;
    std::vector<FramePtr> added;  // the frames that set a key (their keys; no copies)
    // The frames the batch took the place of, by key; a key the batch made new is not here.
    std::map<Key, FramePtr, KeyLess> replaced;
};

// All entries of an open box: the newest frame per key, the garbage count that drives
// compaction, and the pending batches. Not thread-safe; the box guards it.
class Keystore {
public:
    size_t length() const { return entries_.length(); }
    FramePtr get(const Key& key) const { return entries_.get(key); }
    std::vector<FramePtr> frames() const;
    template <typename F>
    void forEach(F&& visit) const {
        entries_.forEach(std::forward<F>(visit));
    }
    // The keys in key order, without making frames of records.
    template <typename F>
    void forEachKey(F&& visit) const {
        entries_.forEachKey(std::forward<F>(visit));
    }

    // Where changes are announced; none by default.
    void setNotifier(ChangeNotifier* notifier) { notifier_ = notifier; }

    // A deletion frame removes its key; any other frame replaces the key's frame. Returns the
    // frame taken out; each one taken out counts as garbage. With `notify`, the change is
    // announced (a deletion that removed nothing is no change).
    FramePtr insert(FramePtr frame, bool notify = true);

    // Loads an empty store with a file's frames, in file order: the same result as inserting
    // them one by one, garbage count included, but sorted in bulk.
    void load(std::vector<FramePtr> frames);

    // Applies a batch and queues it; returns its id, or 0 when it changed nothing. The result,
    // events included, is that of inserting the frames one by one; a batch of several is sorted
    // once and merged into the index in one pass.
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

    // Visits the place in the box file, `visit(offset, length)`, of every frame the box file
    // holds as the newest of its key, and, for a key whose newer frame still waits to be written,
    // of the frame that write will replace; in no order, a place possibly twice. A compaction
    // keeps exactly these, so a crash before the queued write leaves the key its old value rather
    // than none, and a cancel that puts such a frame back finds it where the compaction moved it.
    // While a compaction runs (it holds up every write of the file) this set only loses places,
    // to a clear: new frames have none until they are written.
    template <typename F>
    void forEachFileFrame(F&& visit) const {
        entries_.forEachEntry([&](const FramePtr& f, int64_t offset, uint32_t length) {
            if (!f)
                visit(offset, length);
            else if (f->offset >= 0)
                visit(f->offset, f->length);
        });
        for (const auto& tx : pending_) {
            for (const auto& [key, frame] : tx.replaced) {
                if (frame && frame->offset >= 0)
                    visit(frame->offset, frame->length);
            }
        }
    }
    // A compaction moved the frames forEachFileFrame visits: each one at `from` is now at
    // `to(from)`, the records and the frames the pending batches will replace as well. A frame
    // whose value stays in the file gives way to a copy at its new place, so that a reader who
    // took the frame with the old file reads the old file at the old place.
    void moveFileFrames(const std::function<int64_t(int64_t)>& to);

    // Removes every entry and forgets pending batches (their results no longer matter).
    size_t clear();
    uint64_t deletedEntries() const { return deletedEntries_; }
    void resetDeletedEntries() { deletedEntries_ = 0; }

private:
    friend class KeystoreLoader;

    void announce(const FramePtr& frame) {
        if (notifier_)
            notifier_->changed(frame);
    }
    void announceRemoval(const Key& key) {
        if (notifier_)
            notifier_->removed(key);
    }
    // The frames of a batch of several into the index, their replaced frames into `tx`.
    void merge(const std::vector<FramePtr>& frames, KeyTransaction& tx);

    IndexableSkipList entries_;
    ChangeNotifier* notifier_ = nullptr;
    std::deque<KeyTransaction> pending_;
    uint64_t deletedEntries_ = 0;
    uint64_t nextId_ = 1;
};

// Fills an empty key store from a box file's frames in file order: the same result as inserting
// them one by one (the newest frame of each key, the garbage count), but sorted in bulk. A frame
// comes as a Frame or as a record, which the loader copies into blocks of its own; a record is
// far smaller than a Frame, and most of an open's frames are never read before they are
// replaced. Blocks left with no record that counts are given back at finish. A long history is
// folded as it comes: once the frames added since the last fold outweigh both a fixed budget and
// what the fold kept, the entries are sorted down to the newest of each key and the records that
// count are copied into fresh blocks, so an open holds about the budget beyond its live keys.
class KeystoreLoader {
public:
    static constexpr size_t kFoldBudget = size_t{8} << 20;
    // `expectedFrames` sizes the list up front; it grows as needed. `foldBudget` is the bytes of
    // entries and records added between two folds, at least.
    explicit KeystoreLoader(size_t expectedFrames = 0, size_t foldBudget = kFoldBudget);
    void add(FramePtr frame);
    // A frame at `offset`, `length` bytes long, by its key and value bytes as the file holds them
    // (no value for a deletion). The value must have been checked.
    void addRecord(std::span<const uint8_t> key, std::span<const uint8_t> value, uint32_t length,
                   int64_t offset, bool deleted);
    void finish(Keystore& keystore);

private:
    struct LoadEntry {
        uint64_t prefix;   // integer keys: the key; text keys: bytes 0..7, big-endian
        uint64_t prefix2;  // text keys: bytes 8..15
        uint64_t ref;      // the record's address, or the frame's place in held_
        int64_t offset;    // the record's
        uint32_t seq;      // file order
        uint32_t blockAndFlags;
    };
    static constexpr uint32_t kText = 1, kExact = 2, kDeleted = 4, kHeld = 8, kFlagBits = 4;
    void push(KeyRef key, uint64_t ref, int64_t offset, uint32_t flags);
    KeyRef keyOf(const LoadEntry& e) const;
    // Room for a record of `bytes` at the end of the last block, which it may start.
    uint8_t* reserveRecord(size_t bytes);
    // Sorts the entries and keeps the newest of each key that is present, counting the rest.
    void keepNewest();
    // Sorts the entries by their prefixes alone, in place.
    void sortByPrefix();
    void foldIfDue();
    void fold();

    std::vector<LoadEntry, util::PageAllocator<LoadEntry>> entries_;
    std::vector<FramePtr> held_;
    std::vector<RecordBlockPtr> blocks_;
    size_t blockBytes_ = 16 << 10;
    size_t foldBudget_;
    uint32_t nextSeq_ = 0;
    // Whether every entry's prefix decides its order where prefixes differ, and the kinds of key
    // seen (1 numbers, 2 texts): with both, the sort compares prefixes alone.
    bool allExact_ = true;
    uint32_t kinds_ = 0;
    uint64_t garbage_ = 0;
    size_t keptBytes_ = 0;   // what the last fold kept
    size_t addedBytes_ = 0;  // entries and records added since
};

}  // namespace vexaro::arka
