#pragma once

#include "arka/arka.h"
#include "arka/binary/frame.h"
#include "arka/box/keystore.h"
#include "arka/io/env.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vexaro::arka {

class Keystore;
class TypeRegistry;

inline constexpr const char* kNoPathMessage =
    "You need to initialize Arka or provide a path to store the box.";
inline constexpr const char* kRecoveringLine = "Recovering corrupted box.";
inline constexpr const char* kRestoringLine = "Restoring compacted file.";
inline constexpr const char* kUnexpectedEofMessage = "Could not compact box: Unexpected EOF.";

struct BoxFiles {
    std::string folder;
    std::string box;         // folder + "/" + name + ".arka"
    std::string compaction;  // ".arkac"
    std::string lock;        // ".lock"

    // One trailing "/" of the folder is dropped.
    static BoxFiles forBox(std::string folder, const std::string& name);
};

// Reads all frames of `block` into `keystore` (without counting them as changes). Returns -1
// when every byte was part of a good frame, else the offset of the first bad frame; an error
// for a frame whose checksum is right but which cannot be decoded. Frames of `residentLimit`
// bytes or more are checked but kept without their values (see kResidentFrameBytes); the others
// are kept as records, their values encoded as in the file and decoded when read, unless
// `decode`. `foldBudget` is the loader's (see KeystoreLoader).
Result<int64_t> framesFromBytes(std::span<const uint8_t> block, Keystore& keystore,
                                const TypeRegistry& registry,
                                uint32_t residentLimit = kResidentFrameBytes, bool decode = false,
                                size_t foldBudget = KeystoreLoader::kFoldBudget);
// The same, reading the box file of `size` bytes in windows from `file`, with its frames of
// `residentLimit` bytes or more checked in `whole()`, the whole file (asked for only then).
Result<int64_t> framesFromFile(const io::RandomAccessFile& file, uint64_t size,
                               const std::function<Result<std::span<const uint8_t>>()>& whole,
                               Keystore& keystore, const TypeRegistry& registry,
                               uint32_t residentLimit = kResidentFrameBytes);

// Owns one box's files: the box file, the compaction file, the lock file. Not thread-safe: the
// box calls it from its serialiser only (and from the opener before the box is shared).
class StorageBackend {
public:
    // Folder (created 0700 with its parents), then the lock, then clean-up or restore of a
    // compaction file, then the write handle. Nothing is cleaned up without the lock.
    static Result<std::unique_ptr<StorageBackend>> open(io::Env* env, const std::string& name,
                                                        const std::string& folder);
    ~StorageBackend();

    // Loads the box file; a damaged tail is cut off at the first bad frame.
    Status initialize(const TypeRegistry& registry, Keystore& keystore);

    // One write at the write offset. On failure the file is cut back to the write offset.
    Status append(std::string_view bytes);
    // The same for a batch held in several pieces, written one after the other.
    Status append(std::span<const std::string_view> pieces);
    int64_t writeOffset() const { return writeOffset_; }
    // The box file for reading frames back; replaced (not changed) by a compaction or a clear,
    // so whoever still holds the old one reads the file its offsets belong to.
    const std::shared_ptr<io::RandomAccessFile>& reader() const { return reader_; }

    struct Piece {
        int64_t offset;
        uint32_t length;
    };
    // Where a compaction moved the frames it kept. Frames that lay back to back in the old file
    // move as one run, so this holds one entry per stretch of garbage removed, not one per frame.
    class Moves {
    public:
        // The frame at `from` went to `to`; called in ascending order of `from`.
        void add(int64_t from, int64_t to);
        // The new offset of a kept frame that was at `from`.
        int64_t operator()(int64_t from) const;
        // The compacted file has taken the old one's place: the frames are where this says.
        bool replaced() const { return replaced_; }

    private:
        friend class StorageBackend;
        std::vector<std::pair<int64_t, int64_t>> runs_;  // where each run began, old and new
        bool replaced_ = false;
    };
    // Rewrites the box file with the frames `nextWindow` hands out, copied without decoding.
    // Each call fills the next window's frames (sorted by offset, all in the file, each window
    // after the one before) and returns false when there is none left, so the compaction never
    // holds the list of every frame. A failure leaves the box on its old file, `moves` not
    // replaced, and stops further compactions of this backend.
    Status compact(const std::function<bool(std::vector<Piece>*)>& nextWindow, Moves* moves);
    bool compactionBlocked() const { return compactionBlocked_; }

    // Empties the box file. A new empty file takes its place, so that a reader of the old one
    // is not cut short; only where that fails is the file truncated in place.
    Status clear();
    // Closes the box file, deletes the lock file (while still holding it) and releases the lock.
    Status close();

    const BoxFiles& files() const { return files_; }

private:
    StorageBackend(io::Env* env, BoxFiles files, std::unique_ptr<io::FileLock> lock,
                   std::unique_ptr<io::WritableFile> writer, int64_t offset);

    io::Env* env_;
    BoxFiles files_;
    std::unique_ptr<io::FileLock> lock_;
    std::unique_ptr<io::WritableFile> writer_;
    std::shared_ptr<io::RandomAccessFile> reader_;
    int64_t writeOffset_;
    bool compactionBlocked_ = false;
    bool closed_ = false;
};

}  // namespace vexaro::arka
