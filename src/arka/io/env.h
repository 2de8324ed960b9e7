#pragma once

#include "arka/arka.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vexaro::arka::io {

// A file opened for writing with its content kept. Writes go to the current position, which
// starts at the end of the file; it is never in append mode, so recovery and a failed append can
// move it back.
class WritableFile {
public:
    virtual ~WritableFile() = default;
    // Writes all of `data` or fails; a failure may leave part of it in the file.
    virtual Status write(std::string_view data) = 0;
    // The pieces one after the other, in as few calls as the platform allows; by default one
    // write each. A failure may leave part of them in the file.
    virtual Status writev(std::span<const std::string_view> pieces);
    virtual Status seek(uint64_t position) = 0;
    virtual Status truncate(uint64_t size) = 0;
    virtual Status sync() = 0;
    virtual Status close() = 0;
    virtual uint64_t position() const = 0;
};

class SequentialFile {
public:
    virtual ~SequentialFile() = default;
    // Reads up to `n` bytes into `scratch`; fewer only at the end of the file.
    virtual Result<size_t> read(size_t n, uint8_t* scratch) = 0;
    // Moves `n` bytes on without reading them (possibly past the end).
    virtual Status skip(uint64_t n) = 0;
};

// Reads at any offset; shared by every reader of one box file. It keeps reading the file it was
// opened on after that file is renamed over or removed, so a reader that took an offset from
// the box reads the bytes that offset meant.
class RandomAccessFile {
public:
    virtual ~RandomAccessFile() = default;
    // Exactly `n` bytes from `offset`, or an error (also when the file ends first). Safe to call
    // from several threads at once.
    virtual Status read(uint64_t offset, size_t n, char* out) const = 0;
};

// A whole file in memory, read-only.
class FileBlock {
public:
    virtual ~FileBlock() = default;
    virtual std::span<const uint8_t> bytes() const = 0;
};

// An exclusive lock on a whole file, released by closing it or by the process ending.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// Everything the store engine asks of the operating system. Tests wrap it to inject faults.
class Env {
public:
    virtual ~Env() = default;

    // The real file system; lives for the whole process.
    static Env* Default();

    virtual bool fileExists(const std::string& path) = 0;
    // Creates the folder and its missing parents, each one 0700.
    virtual Status createDirs(const std::string& path) = 0;
    virtual Status readFile(const std::string& path, std::string* out) = 0;
    // The whole file at once, for loading a box; by default a copy made with readFile. The
    // file must not shrink while the block lives.
    virtual Result<std::unique_ptr<FileBlock>> readWholeFile(const std::string& path);
    virtual Result<uint64_t> fileSize(const std::string& path) = 0;
    // Opens for writing at the end, creating the file 0600; `truncate` empties it first.
    virtual Result<std::unique_ptr<WritableFile>> openWritable(const std::string& path,
                                                               bool truncate) = 0;
    virtual Result<std::unique_ptr<SequentialFile>> openSequential(const std::string& path) = 0;
    virtual Result<std::shared_ptr<RandomAccessFile>> openRandomAccess(const std::string& path) = 0;
    // Replaces `to`.
    virtual Status renameFile(const std::string& from, const std::string& to) = 0;
    virtual Status removeFile(const std::string& path) = 0;
    virtual Status syncDir(const std::string& path) = 0;
    // Exclusive and non-blocking: fails at once when another holder has it. Creates the file.
    virtual Result<std::unique_ptr<FileLock>> lockFile(const std::string& path) = 0;
    // Releases the lock; with `remove` the file is deleted first, while the lock is still held,
    // so no other process's lock file is ever deleted.
    virtual Status unlockFile(std::unique_ptr<FileLock> lock, bool remove) = 0;
    // One console line.
    virtual void console(std::string_view line) = 0;
};

// Forwards every call; override the ones to change.
class EnvWrapper : public Env {
public:
    explicit EnvWrapper(Env* target) : target_(target) {}
    Env* target() const { return target_; }

    bool fileExists(const std::string& p) override { return target_->fileExists(p); }
    Status createDirs(const std::string& p) override { return target_->createDirs(p); }
    Status readFile(const std::string& p, std::string* out) override {
        return target_->readFile(p, out);
    }
    Result<std::unique_ptr<FileBlock>> readWholeFile(const std::string& p) override {
        return target_->readWholeFile(p);
    }
    Result<uint64_t> fileSize(const std::string& p) override { return target_->fileSize(p); }
    Result<std::unique_ptr<WritableFile>> openWritable(const std::string& p, bool t) override {
        return target_->openWritable(p, t);
    }
    Result<std::unique_ptr<SequentialFile>> openSequential(const std::string& p) override {
        return target_->openSequential(p);
    }
    Result<std::shared_ptr<RandomAccessFile>> openRandomAccess(const std::string& p) override {
        return target_->openRandomAccess(p);
    }
    Status renameFile(const std::string& f, const std::string& t) override {
        return target_->renameFile(f, t);
    }
    Status removeFile(const std::string& p) override { return target_->removeFile(p); }
    Status syncDir(const std::string& p) override { return target_->syncDir(p); }
    Result<std::unique_ptr<FileLock>> lockFile(const std::string& p) override {
        return target_->lockFile(p);
    }
    Status unlockFile(std::unique_ptr<FileLock> l, bool r) override {
        return target_->unlockFile(std::move(l), r);
    }
    void console(std::string_view line) override { target_->console(line); }

private:
    Env* target_;
};

// A file system in memory, for tests and fuzzing. Thread-safe.
std::unique_ptr<Env> newMemEnv();

}  // namespace vexaro::arka::io
