/*
 * Keeps a whole file system in memory behind the Env interface. One MemState holds each file's
 * bytes by path, the set of created folders and the set of held lock paths, all under one mutex.
 * Each opened file object holds shared pointers to that state and to its MemFile, so it keeps
 * reading and writing the same bytes after a rename or removal drops the path from the map. Reads,
 * writes and size changes take the mutex on each call. Positions are kept per file object and are
 * not locked. Syncing, closing and console output do nothing.
 */
#include "arka/io/env.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace vexaro::arka::io {

namespace {

// The bytes of one file, shared by its map entry and every file object opened on it; a rename
// moves this pointer, not the bytes.
struct MemFile {
    std::string data;
};

// Folders are only names: createDirs records the path it is given, fileExists checks it, and no
// file needs its folder to be recorded.
struct MemState {
    std::mutex mu;
    std::map<std::string, std::shared_ptr<MemFile>> files;
    std::set<std::string> dirs;
    std::set<std::string> locks;
};

Status notFound(const std::string& path) {
    return Status::IOError(path + ": No such file or directory");
}

class MemWritableFile final : public WritableFile {
public:
    // The position starts at the current size, so writes append. After an open with truncate, the
    // data was already cleared and the position starts at 0.
    MemWritableFile(std::shared_ptr<MemState> state, std::shared_ptr<MemFile> file)
        : state_(std::move(state)), file_(std::move(file)), position_(file_->data.size()) {}

    Status write(std::string_view data) override {
        std::lock_guard lock(state_->mu);
        auto& d = file_->data;
        // Writing past the end, after a seek beyond it, grows the file and fills the gap with zero
        // bytes. For example, at size 10 and position 12, writing 3 bytes gives size 15 with bytes
        // 10 and 11 zero. Writing inside the file overwrites bytes without growing it.
        if (d.size() < position_ + data.size())
            d.resize(position_ + data.size());
        std::memcpy(d.data() + position_, data.data(), data.size());
        position_ += data.size();
        return Status::OK();
    }
    Status seek(uint64_t position) override {
        position_ = position;
        return Status::OK();
    }
    // Leaves the position where it was, so a write after shrinking, without a seek, zero-fills up
    // to that position.
    Status truncate(uint64_t size) override {
        std::lock_guard lock(state_->mu);
        file_->data.resize(size);
        return Status::OK();
    }
    Status sync() override { return Status::OK(); }
    Status close() override { return Status::OK(); }
    uint64_t position() const override { return position_; }

private:
    std::shared_ptr<MemState> state_;
    std::shared_ptr<MemFile> file_;
    uint64_t position_;
};

class MemSequentialFile final : public SequentialFile {
public:
    MemSequentialFile(std::shared_ptr<MemState> state, std::shared_ptr<MemFile> file)
        : state_(std::move(state)), file_(std::move(file)) {}
    Result<size_t> read(size_t n, uint8_t* scratch) override {
        std::lock_guard lock(state_->mu);
        const auto& d = file_->data;
        // At or past the end this reads 0 bytes, which is the end-of-file signal; skip may have
        // moved pos_ past the end. For example, at size 100, pos_ 95 and n 10, it reads 5.
        size_t got = pos_ < d.size() ? std::min(n, d.size() - pos_) : 0;
        std::memcpy(scratch, d.data() + pos_, got);
        pos_ += got;
        return got;
    }
    Status skip(uint64_t n) override {
        pos_ += static_cast<size_t>(n);
        return Status::OK();
    }

private:
    std::shared_ptr<MemState> state_;
    std::shared_ptr<MemFile> file_;
    size_t pos_ = 0;
};

class MemRandomAccessFile final : public RandomAccessFile {
public:
    MemRandomAccessFile(std::shared_ptr<MemState> state, std::shared_ptr<MemFile> file)
        : state_(std::move(state)), file_(std::move(file)) {}
    Status read(uint64_t offset, size_t n, char* out) const override {
        std::lock_guard lock(state_->mu);
        const auto& d = file_->data;
        // The offset is tested first so that size minus offset cannot wrap. For example, at size
        // 100, offset 90 and n 20, only 10 bytes remain, so the read fails.
        if (offset > d.size() || d.size() - offset < n)
            return Status::IOError("the file ends before the bytes asked for");
        std::memcpy(out, d.data() + offset, n);
        return Status::OK();
    }

private:
    std::shared_ptr<MemState> state_;
    std::shared_ptr<MemFile> file_;
};

// Keeps the path so unlockFile can find the entry in the lock set.
class MemLock final : public FileLock {
public:
    explicit MemLock(std::string path) : path(std::move(path)) {}
    std::string path;
};

class MemEnv final : public Env {
public:
    bool fileExists(const std::string& path) override {
        std::lock_guard lock(state_->mu);
        return state_->files.count(path) || state_->dirs.count(path);
    }
    Status createDirs(const std::string& path) override {
        std::lock_guard lock(state_->mu);
        state_->dirs.insert(path);
        return Status::OK();
    }
    Status readFile(const std::string& path, std::string* out) override {
        std::lock_guard lock(state_->mu);
        auto it = state_->files.find(path);
        if (it == state_->files.end())
            return notFound(path);
        *out = it->second->data;
        return Status::OK();
    }
    Result<uint64_t> fileSize(const std::string& path) override {
        std::lock_guard lock(state_->mu);
        auto it = state_->files.find(path);
        if (it == state_->files.end())
            return notFound(path);
        return static_cast<uint64_t>(it->second->data.size());
    }
    Result<std::unique_ptr<WritableFile>> openWritable(const std::string& path,
                                                       bool truncate) override {
        std::lock_guard lock(state_->mu);
        // operator[] adds an empty pointer for a new path, which is then filled. Truncating clears
        // the shared MemFile, so file objects already open on it see it empty as well.
        auto& file = state_->files[path];
        if (!file)
            file = std::make_shared<MemFile>();
        if (truncate)
            file->data.clear();
        return std::unique_ptr<WritableFile>(new MemWritableFile(state_, file));
    }
    Result<std::unique_ptr<SequentialFile>> openSequential(const std::string& path) override {
        std::lock_guard lock(state_->mu);
        auto it = state_->files.find(path);
        if (it == state_->files.end())
            return notFound(path);
        return std::unique_ptr<SequentialFile>(new MemSequentialFile(state_, it->second));
    }
    Result<std::shared_ptr<RandomAccessFile>> openRandomAccess(const std::string& path) override {
        std::lock_guard lock(state_->mu);
        auto it = state_->files.find(path);
        if (it == state_->files.end())
            return notFound(path);
        return std::shared_ptr<RandomAccessFile>(new MemRandomAccessFile(state_, it->second));
    }
    Status renameFile(const std::string& from, const std::string& to) override {
        std::lock_guard lock(state_->mu);
        auto it = state_->files.find(from);
        if (it == state_->files.end())
            return notFound(from);
        // The pointer is copied before erase destroys the entry. Assigning to `to` drops any file
        // already there from the map, but objects opened on that file keep its bytes.
        auto file = it->second;
        state_->files.erase(it);
        state_->files[to] = std::move(file);
        return Status::OK();
    }
    Status removeFile(const std::string& path) override {
        std::lock_guard lock(state_->mu);
        if (!state_->files.erase(path))
            return notFound(path);
        return Status::OK();
    }
    Status syncDir(const std::string&) override { return Status::OK(); }
    Result<std::unique_ptr<FileLock>> lockFile(const std::string& path) override {
        std::lock_guard lock(state_->mu);
        // A second lock on a held path fails, even from the same env. Like the real lock, it also
        // creates an empty file.
        if (!state_->locks.insert(path).second)
            return Status::IOError(path + ": Resource temporarily unavailable");
        auto& file = state_->files[path];
        if (!file)
            file = std::make_shared<MemFile>();
        return std::unique_ptr<FileLock>(new MemLock(path));
    }
    Status unlockFile(std::unique_ptr<FileLock> lock, bool remove) override {
        // The cast relies on the lock having come from this env's lockFile. The file is erased and
        // the lock released under one hold of the mutex.
        auto* l = static_cast<MemLock*>(lock.get());
        std::lock_guard g(state_->mu);
        if (remove)
            state_->files.erase(l->path);
        state_->locks.erase(l->path);
        return Status::OK();
    }
    void console(std::string_view) override {}

private:
    std::shared_ptr<MemState> state_ = std::make_shared<MemState>();
};

}  // namespace

std::unique_ptr<Env> newMemEnv() { return std::make_unique<MemEnv>(); }

}  // namespace vexaro::arka::io
