/*
 * Implements the file-system environment on POSIX calls. PosixEnv opens files and returns reader,
 * writer, lock and mapped-block objects, each owning one descriptor that it closes when destroyed.
 * Writers keep their own position and write at it with pwrite or pwritev, so the descriptor's
 * offset never matters to them. Readers loop over short reads and EINTR. Failures become IOError
 * statuses that carry the path and the system's message. Env::Default hands out one shared
 * PosixEnv, and the base-class versions at the end build writev from repeated writes and
 * readWholeFile from readFile.
 */
#include "arka/io/env.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <vector>

namespace vexaro::arka::io {

namespace {

// The text is the context (usually the path), a colon, then strerror's message. Callers that close
// a descriptor first save errno, because close may overwrite it.
Status posixError(const std::string& context, int error) {
    return Status::IOError(context + ": " + std::strerror(error));
}

class PosixWritableFile final : public WritableFile {
public:
    // `position` is where the next write lands. openWritable passes the file's end, so a new
    // writer appends.
    PosixWritableFile(std::string path, int fd, uint64_t position)
        : path_(std::move(path)), fd_(fd), position_(position) {}
    ~PosixWritableFile() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

    Status write(std::string_view data) override {
        const char* p = data.data();
        size_t left = data.size();
        while (left > 0) {
            // pwrite may write fewer bytes than asked, so each pass moves the pointer, the
            // remaining count and the file position on by what went out. On EINTR the same write
            // is retried.
            ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(position_));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return posixError(path_, errno);
            }
            p += n;
            left -= static_cast<size_t>(n);
            position_ += static_cast<uint64_t>(n);
        }
        return Status::OK();
    }

    Status writev(std::span<const std::string_view> pieces) override {
        // Empty pieces are dropped here, so they take no iovec slot and do not count toward
        // IOV_MAX.
        std::vector<iovec> iov;
        iov.reserve(pieces.size());
        for (auto piece : pieces) {
            if (!piece.empty())
                iov.push_back({const_cast<char*>(piece.data()), piece.size()});
        }
        size_t first = 0;
        while (first < iov.size()) {
            // pwritev takes at most IOV_MAX entries per call, so a longer list goes out over
            // several calls.
            const int count = static_cast<int>(std::min<size_t>(iov.size() - first, IOV_MAX));
            ssize_t n = ::pwritev(fd_, iov.data() + first, count, static_cast<off_t>(position_));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return posixError(path_, errno);
            }
            position_ += static_cast<uint64_t>(n);
            // Step over what went out; a piece written in part goes again from where it stopped.
            auto left = static_cast<size_t>(n);
            // Example: pieces of 3, 5 and 4 bytes and n = 6. The 3-byte entry is passed over,
            // leaving 3. That is less than the 5-byte entry, so its start moves 3 bytes on and its
            // length drops to 2.
            while (first < iov.size() && left >= iov[first].iov_len)
                left -= iov[first++].iov_len;
            if (left > 0) {
                iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
                iov[first].iov_len -= left;
            }
        }
        return Status::OK();
    }

    // Only the logical position used by the next write changes. Writing after seeking past the end
    // leaves a hole in the file.
    Status seek(uint64_t position) override {
        position_ = position;
        return Status::OK();
    }

    // position_ is left as it is. After shrinking the file below it, the next write lands past the
    // new end.
    Status truncate(uint64_t size) override {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
            return posixError(path_, errno);
        return Status::OK();
    }

    // fdatasync flushes the data and the metadata needed to read it back, but not timestamps.
    Status sync() override {
        if (::fdatasync(fd_) != 0)
            return posixError(path_, errno);
        return Status::OK();
    }

    Status close() override {
        if (fd_ < 0)
            return Status::OK();
        int rc = ::close(fd_);
        // fd_ is cleared even when close fails. The destructor then never closes the number again,
        // and a second close returns OK.
        fd_ = -1;
        return rc == 0 ? Status::OK() : posixError(path_, errno);
    }

    uint64_t position() const override { return position_; }

private:
    std::string path_;
    int fd_;
    uint64_t position_;
};

class PosixSequentialFile final : public SequentialFile {
public:
    PosixSequentialFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~PosixSequentialFile() override { ::close(fd_); }

    // Fills scratch until n bytes arrive or the file ends. The result is short only at end of file
    // and is 0 once the file is exhausted.
    Result<size_t> read(size_t n, uint8_t* scratch) override {
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::read(fd_, scratch + got, n - got);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return posixError(path_, errno);
            }
            if (r == 0)
                break;
            got += static_cast<size_t>(r);
        }
        return got;
    }

    Status skip(uint64_t n) override {
        // lseek allows moving beyond the end, after which read returns 0.
        if (::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) < 0)
            return posixError(path_, errno);
        return Status::OK();
    }

private:
    std::string path_;
    int fd_;
};

class PosixRandomAccessFile final : public RandomAccessFile {
public:
    PosixRandomAccessFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~PosixRandomAccessFile() override { ::close(fd_); }

    // Unlike the sequential reader, a file shorter than offset + n is an error here, not a short
    // count. pread takes the offset on each call and leaves the descriptor's offset alone, which
    // lets this method be const.
    Status read(uint64_t offset, size_t n, char* out) const override {
        while (n > 0) {
            ssize_t r = ::pread(fd_, out, n, static_cast<off_t>(offset));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return posixError(path_, errno);
            }
            if (r == 0)
                return Status::IOError(path_ + ": the file ends before the bytes asked for");
            out += r;
            n -= static_cast<size_t>(r);
            offset += static_cast<uint64_t>(r);
        }
        return Status::OK();
    }

private:
    std::string path_;
    int fd_;
};

// The page cache mapped in place: no copy, no zero-filled buffer.
class MappedBlock final : public FileBlock {
public:
    MappedBlock(void* data, size_t size) : data_(data), size_(size) {}
    ~MappedBlock() override {
        // A size of 0 means nothing was mapped: an empty file gets a null pointer, so there is
        // nothing to unmap.
        if (size_)
            ::munmap(data_, size_);
    }
    std::span<const uint8_t> bytes() const override {
        return {static_cast<const uint8_t*>(data_), size_};
    }

private:
    void* data_;
    size_t size_;
};

class PosixFileLock final : public FileLock {
public:
    PosixFileLock(std::string path, int fd) : path(std::move(path)), fd(fd) {}
    // The flock is held for as long as fd stays open. unlockFile sets fd to -1 so this destructor
    // does not close it twice.
    ~PosixFileLock() override {
        if (fd >= 0)
            ::close(fd);
    }
    std::string path;
    int fd;
};

class PosixEnv final : public Env {
public:
    // access with F_OK is true for anything the path resolves to, directories included. It is
    // false on any error, such as denied search permission.
    bool fileExists(const std::string& path) override { return ::access(path.c_str(), F_OK) == 0; }

    // Parents are made first, by recursion. Example for "a/b/c" with only "a" present: stat fails
    // for "a/b/c" and "a/b", finds the directory "a", then "a/b" and "a/b/c" are made in that
    // order. A path that exists as a non-directory gives ENOTDIR.
    Status createDirs(const std::string& path) override {
        if (path.empty())
            return Status::OK();
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return Status::OK();
            return posixError(path, ENOTDIR);
        }
        const size_t slash = path.find_last_of('/');
        // slash > 0 stops the recursion at the root, so "/x" does not recurse on an empty prefix.
        if (slash != std::string::npos && slash > 0) {
            Status s = createDirs(path.substr(0, slash));
            if (!s.ok())
                return s;
        }
        // EEXIST is accepted because the folder can appear between the stat above and this mkdir.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return posixError(path, errno);
        // Whatever the umask: the folder holds the user's data.
        ::chmod(path.c_str(), 0700);
        return Status::OK();
    }

    Status readFile(const std::string& path, std::string* out) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return posixError(path, errno);
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            int e = errno;
            ::close(fd);
            return posixError(path, e);
        }
        // The buffer starts at the size fstat reports, but the loop reads until read returns 0
        // rather than trusting that size.
        out->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (true) {
            // Example: a file reported as 0 bytes gets a 65536-byte buffer before the first read.
            // The resize after the loop trims the buffer to the bytes actually read.
            if (got == out->size())
                out->resize(out->size() + 65536);  // the file grew meanwhile
            ssize_t r = ::read(fd, out->data() + got, out->size() - got);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                int e = errno;
                ::close(fd);
                return posixError(path, e);
            }
            if (r == 0)
                break;
            got += static_cast<size_t>(r);
        }
        out->resize(got);
        ::close(fd);
        return Status::OK();
    }

    // Maps the file read-only and private. MAP_POPULATE faults the pages in up front, and
    // MADV_SEQUENTIAL hints read-ahead. The descriptor is closed once mapped, since the mapping
    // keeps its own reference to the file. An empty file gets an empty block with no mapping,
    // because mmap refuses a length of 0.
    Result<std::unique_ptr<FileBlock>> readWholeFile(const std::string& path) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return posixError(path, errno);
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            int e = errno;
            ::close(fd);
            return posixError(path, e);
        }
        const auto size = static_cast<size_t>(st.st_size);
        void* data = nullptr;
        if (size > 0) {
            data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (data == MAP_FAILED) {
                ::close(fd);
                // The base version copies the file into a string through readFile.
                return Env::readWholeFile(path);  // a file system without mmap
            }
            ::madvise(data, size, MADV_SEQUENTIAL);
        }
        ::close(fd);
        return std::unique_ptr<FileBlock>(new MappedBlock(data, size));
    }

    Result<uint64_t> fileSize(const std::string& path) override {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            return posixError(path, errno);
        return static_cast<uint64_t>(st.st_size);
    }

    Result<std::unique_ptr<WritableFile>> openWritable(const std::string& path,
                                                       bool truncate) override {
        // Mode 0600 in open applies only to a newly created file. The fchmod below sets 0600 on an
        // existing file too, whatever the umask.
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
        int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0)
            return posixError(path, errno);
        ::fchmod(fd, 0600);
        // The writer starts at the end: 0 after truncation, otherwise the current length, so
        // writes append.
        off_t end = ::lseek(fd, 0, SEEK_END);
        if (end < 0) {
            int e = errno;
            ::close(fd);
            return posixError(path, e);
        }
        return std::unique_ptr<WritableFile>(
            new PosixWritableFile(path, fd, static_cast<uint64_t>(end)));
    }

    Result<std::unique_ptr<SequentialFile>> openSequential(const std::string& path) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return posixError(path, errno);
        return std::unique_ptr<SequentialFile>(new PosixSequentialFile(path, fd));
    }

    Result<std::shared_ptr<RandomAccessFile>> openRandomAccess(const std::string& path) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return posixError(path, errno);
        return std::shared_ptr<RandomAccessFile>(new PosixRandomAccessFile(path, fd));
    }

    // rename replaces `to` if it exists. An error names only `from`.
    Status renameFile(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0)
            return posixError(from, errno);
        return Status::OK();
    }

    Status removeFile(const std::string& path) override {
        if (::unlink(path.c_str()) != 0)
            return posixError(path, errno);
        return Status::OK();
    }

    // fsync on the directory makes earlier creations, renames and removals in it durable.
    Status syncDir(const std::string& path) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return posixError(path, errno);
        int rc = ::fsync(fd);
        // errno is saved before close, which may change it.
        int e = errno;
        ::close(fd);
        return rc == 0 ? Status::OK() : posixError(path, e);
    }

    Result<std::unique_ptr<FileLock>> lockFile(const std::string& path) override {
        // Another process may delete the lock file between our open and our lock; a lock on a
        // file that is no longer at the path protects nothing, so check and try again.
        for (int attempt = 0; attempt < 16; ++attempt) {
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                return posixError(path, errno);
            ::fchmod(fd, 0600);
            // With LOCK_NB, a lock held elsewhere fails at once with EWOULDBLOCK instead of
            // waiting. That error is returned, not retried.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                int e = errno;
                ::close(fd);
                return posixError(path, e);
            }
            struct stat held, current;
            // Same device and inode mean the locked file is still the one at the path. Otherwise
            // the descriptor is closed and the open is tried again, up to 16 times.
            if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &current) == 0 &&
                held.st_dev == current.st_dev && held.st_ino == current.st_ino) {
                return std::unique_ptr<FileLock>(new PosixFileLock(path, fd));
            }
            ::close(fd);
        }
        return Status::IOError(path + ": the lock file keeps being replaced");
    }

    // The lock must have come from lockFile, since it is cast to PosixFileLock without a check.
    // With `remove`, the file is unlinked while still locked. A process that opened it meanwhile
    // then finds the inode gone from the path in lockFile's check, and retries.
    Status unlockFile(std::unique_ptr<FileLock> lock, bool remove) override {
        auto* l = static_cast<PosixFileLock*>(lock.get());
        Status s;
        if (remove && ::unlink(l->path.c_str()) != 0)
            s = posixError(l->path, errno);
        // An unlink error is kept over a close error. Setting fd to -1 keeps the destructor, which
        // runs when `lock` goes out of scope, from closing the descriptor again.
        if (::close(l->fd) != 0 && s.ok())
            s = posixError(l->path, errno);
        l->fd = -1;
        return s;
    }

    void console(std::string_view line) override {
        // Each line is flushed at once, so output appears even when stdout is a pipe or a file.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
};

}  // namespace

namespace {

class StringBlock final : public FileBlock {
public:
    std::string data;
    std::span<const uint8_t> bytes() const override {
        return {reinterpret_cast<const uint8_t*>(data.data()), data.size()};
    }
};

}  // namespace

// Stops at the first failed piece. Pieces before it stay written.
Status WritableFile::writev(std::span<const std::string_view> pieces) {
    for (auto piece : pieces) {
        Status s = write(piece);
        if (!s.ok())
            return s;
    }
    return Status::OK();
}

// Copies the whole file into a string owned by the returned block.
Result<std::unique_ptr<FileBlock>> Env::readWholeFile(const std::string& path) {
    auto block = std::make_unique<StringBlock>();
    Status s = readFile(path, &block->data);
    if (!s.ok())
        return s;
    return std::unique_ptr<FileBlock>(std::move(block));
}

Env* Env::Default() {
    // Never destroyed: serialiser threads may still use it while statics are torn down.
    static Env* env = new PosixEnv;
    return env;
}

}  // namespace vexaro::arka::io
