#include "arka/backend/storage_backend.h"

#include "arka/binary/binary_reader.h"
#include "arka/box/keystore.h"
#include "arka/registry/type_registry.h"
#include "arka/util/pages.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vexaro::arka {

namespace {

constexpr size_t kCompactionBlock = 64000;

// Reads the box file front to back for compaction, skipping the bytes between live frames. The
// buffer never grows: a frame longer than it goes through in pieces.
class BufferedFileReader {
public:
    explicit BufferedFileReader(io::SequentialFile& file)
        : file_(file), buffer_(kCompactionBlock) {}

    uint64_t position() const { return readSoFar_ - (held_ - pos_); }
    size_t unread() const { return held_ - pos_; }

    Status skip(uint64_t k) {
        if (k > unread() + buffer_.size()) {
            // A long run of garbage: seek over it instead of reading it.
            k -= unread();
            pos_ = held_;
            Status s = file_.skip(k);
            if (s.ok())
                readSoFar_ += k;
            return s;
        }
        while (k > 0) {
            auto got = some(k);
            if (!got.ok())
                return got.status();
            k -= got->size();
        }
        return Status::OK();
    }

    // The next bytes, at least one and at most `n`; an error at the end of the file.
    Result<std::string_view> some(uint64_t n) {
        if (unread() == 0) {
            auto got = file_.read(buffer_.size(), buffer_.data());
            if (!got.ok())
                return got.status();
            if (*got == 0)
                return Status::Arka(kUnexpectedEofMessage);
            readSoFar_ += *got;
            held_ = *got;
            pos_ = 0;
        }
        const size_t step = static_cast<size_t>(std::min<uint64_t>(n, unread()));
        std::string_view bytes(reinterpret_cast<const char*>(buffer_.data() + pos_), step);
        pos_ += step;
        return bytes;
    }

private:
    io::SequentialFile& file_;
    std::vector<uint8_t> buffer_;
    size_t held_ = 0;
    size_t pos_ = 0;
    uint64_t readSoFar_ = 0;
};

}  // namespace

BoxFiles BoxFiles::forBox(std::string folder, const std::string& name) {
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    BoxFiles f;
    const std::string base = folder + "/" + name;
    f.box = base + ".arka";
    f.compaction = f.box.substr(0, f.box.size() - 5) + ".arkac";
    f.lock = base + ".lock";
    f.folder = std::move(folder);
    return f;
}

namespace {

// Where an open finds the bytes of the box file: a span that holds [offset, offset + n) or, at
// the end of the file, all that is left from offset, together with the file offset of its first
// byte.
struct View {
    std::span<const uint8_t> bytes;
    uint64_t base = 0;
};

// The scan itself, over any source of views: `bytesAt(offset, n)` for the frames kept in memory,
// `whole()` for those checked where they lie (the large ones).
template <typename BytesAt, typename Whole>
Result<int64_t> scanFrames(uint64_t size, BytesAt&& bytesAt, Whole&& whole, Keystore& keystore,
                           const TypeRegistry& registry, uint32_t residentLimit, bool decode,
                           size_t foldBudget = KeystoreLoader::kFoldBudget) {
    // Sized for frames of about 100 bytes, up to a bound that large values would otherwise
    // inflate; it grows as needed.
    KeystoreLoader frames(std::min<uint64_t>(size / 100, uint64_t{1} << 17), foldBudget);
    int64_t recovery = -1;
    uint64_t pos = 0;
    while (pos < size) {
        auto view = bytesAt(pos, 4);
        if (!view.ok())
            return view.status();
        uint32_t n = 0;
        if (view->bytes.size() - (pos - view->base) >= 4) {
            std::memcpy(&n, view->bytes.data() + (pos - view->base), 4);
            if (n >= residentLimit)
                view = whole();
            else if (n > 4)
                view = bytesAt(pos, n);
            if (!view.ok())
                return view.status();
        }
        BinaryReader reader(view->bytes, registry);
        reader.setPosition(static_cast<size_t>(pos - view->base));
        if (!decode && n < residentLimit) {
            // The common frame: checked and copied as a record, with no Frame made of it.
            BinaryReader::Record record;
            auto good = reader.readRecord(&record);
            if (!good.ok())
                return good.status();
            if (!*good) {
                recovery = static_cast<int64_t>(pos);
                break;
            }
            frames.addRecord(record.key, record.value, record.length, static_cast<int64_t>(pos),
                             record.deleted);
            pos = view->base + reader.position();
            continue;
        }
        auto frame = reader.readFrame(static_cast<int64_t>(pos), residentLimit, !decode);
        if (!frame.ok())
            return frame.status();
        if (!frame->has_value()) {
            recovery = static_cast<int64_t>(pos);
            break;
        }
        Frame& f = **frame;
        const uint8_t* at = view->bytes.data() + (pos - view->base);
        pos = view->base + reader.position();
        if (f.inFile || (!f.deleted && !f.encoded)) {
            frames.add(std::make_shared<Frame>(std::move(f)));
            continue;
        }
        // Kept as a record, copied out of the view: the key, then the encoded value.
        const size_t keyBytes = at[4] == 0 ? 5 : 2 + size_t{at[5]};
        frames.addRecord(std::span(at + 4, keyBytes),
                         std::span(f.encoded, f.encoded ? f.encodedSize : 0), f.length, f.offset,
                         f.deleted);
    }
    frames.finish(keystore);
    return recovery;
}

// Reads the file in windows of this size, into memory reused from window to window.
constexpr size_t kScanWindow = size_t{512} << 10;

}  // namespace

Result<int64_t> framesFromBytes(std::span<const uint8_t> block, Keystore& keystore,
                                const TypeRegistry& registry, uint32_t residentLimit, bool decode,
                                size_t foldBudget) {
    auto all = [&](uint64_t = 0, size_t = 0) -> Result<View> { return View{block, 0}; };
    return scanFrames(block.size(), all, all, keystore, registry, residentLimit, decode,
                      foldBudget);
}

Result<int64_t> framesFromFile(const io::RandomAccessFile& file, uint64_t size,
                               const std::function<Result<std::span<const uint8_t>>()>& whole,
                               Keystore& keystore, const TypeRegistry& registry,
                               uint32_t residentLimit) {
    util::PageBlock window;
    View held;
    auto bytesAt = [&](uint64_t offset, size_t n) -> Result<View> {
        const uint64_t end = std::min<uint64_t>(offset + n, size);
        if (offset >= held.base && end <= held.base + held.bytes.size())
            return held;
        // From `offset` on, as far as a window reaches: the frame that did not fit is read again.
        const size_t length =
            static_cast<size_t>(std::min<uint64_t>(std::max(kScanWindow, n), size - offset));
        if (window.size() < length)
            window = util::PageBlock(
                std::max(length, std::min<size_t>(kScanWindow, static_cast<size_t>(size))));
        Status s = file.read(offset, length, reinterpret_cast<char*>(window.data()));
        if (!s.ok())
            return s;
        held = View{std::span(reinterpret_cast<const uint8_t*>(window.data()), length), offset};
        return held;
    };
    std::span<const uint8_t> mapped;
    bool isMapped = false;
    auto all = [&]() -> Result<View> {
        if (!isMapped) {
            auto got = whole();
            if (!got.ok())
                return got.status();
            mapped = *got;
            isMapped = true;
        }
        return View{mapped, 0};
    };
    return scanFrames(size, bytesAt, all, keystore, registry, residentLimit, false);
}

StorageBackend::StorageBackend(io::Env* env, BoxFiles files, std::unique_ptr<io::FileLock> lock,
                               std::unique_ptr<io::WritableFile> writer, int64_t offset)
    : env_(env),
      files_(std::move(files)),
      lock_(std::move(lock)),
      writer_(std::move(writer)),
      writeOffset_(offset) {}

StorageBackend::~StorageBackend() {
    if (!closed_)
        (void)close();
}

Result<std::unique_ptr<StorageBackend>> StorageBackend::open(io::Env* env, const std::string& name,
                                                             const std::string& folder) {
    if (folder.empty())
        return Status::Arka(kNoPathMessage);
    BoxFiles files = BoxFiles::forBox(folder, name);
    Status s = env->createDirs(files.folder);
    if (!s.ok())
        return s;

    auto lock = env->lockFile(files.lock);
    if (!lock.ok())
        return lock.status();  // another holder: its files, lock file included, stay untouched
    auto fail = [&](Status status) -> Result<std::unique_ptr<StorageBackend>> {
        (void)env->unlockFile(std::move(*lock), true);
        return status;
    };

    if (env->fileExists(files.box)) {
        if (env->fileExists(files.compaction)) {
            s = env->removeFile(files.compaction);
            if (!s.ok())
                return fail(s);
        }
    } else if (env->fileExists(files.compaction)) {
        env->console(kRestoringLine);
        s = env->renameFile(files.compaction, files.box);
        if (!s.ok())
            return fail(s);
    }
    auto writer = env->openWritable(files.box, false);
    if (!writer.ok())
        return fail(writer.status());
    const auto offset = static_cast<int64_t>((*writer)->position());
    return std::unique_ptr<StorageBackend>(
        new StorageBackend(env, std::move(files), std::move(*lock), std::move(*writer), offset));
}

Status StorageBackend::initialize(const TypeRegistry& registry, Keystore& keystore) {
    auto reader = env_->openRandomAccess(files_.box);
    if (!reader.ok())
        return reader.status();
    auto size = env_->fileSize(files_.box);
    if (!size.ok())
        return size.status();
    // Frames kept in memory are read in windows; a large frame is checked where it lies, in the
    // whole file mapped (read only when the box holds one).
    std::unique_ptr<io::FileBlock> block;
    auto whole = [&]() -> Result<std::span<const uint8_t>> {
        auto got = env_->readWholeFile(files_.box);
        if (!got.ok())
            return got.status();
        block = std::move(*got);
        if (block->bytes().size() < *size)
            return Status::IOError(files_.box + ": the file shrank while it was read.");
        return block->bytes().first(static_cast<size_t>(*size));
    };
    auto recovery = framesFromFile(**reader, *size, whole, keystore, registry);
    block.reset();  // before any truncation: the block may map the file
    if (!recovery.ok())
        return recovery.status();  // a frame that checks out but cannot be decoded: leave the file
    reader_ = std::move(*reader);
    if (*recovery < 0) {
        writeOffset_ = static_cast<int64_t>(*size);
        return writer_->seek(*size);
    }
    env_->console(kRecoveringLine);
    Status s = writer_->truncate(static_cast<uint64_t>(*recovery));
    if (s.ok())
        s = writer_->seek(static_cast<uint64_t>(*recovery));
    if (s.ok())
        writeOffset_ = *recovery;
    return s;
}

Status StorageBackend::append(std::string_view bytes) { return append(std::span(&bytes, 1)); }

Status StorageBackend::append(std::span<const std::string_view> pieces) {
    if (closed_)
        return Status::Arka("Box has already been closed.");
    int64_t size = 0;
    for (auto piece : pieces)
        size += static_cast<int64_t>(piece.size());
    Status s = pieces.size() == 1 ? writer_->write(pieces[0]) : writer_->writev(pieces);
    if (s.ok()) {
        writeOffset_ += size;
        return s;
    }
    // Part of the batch may have reached the file; cut it off so that no torn frame is left for
    // the next open to find, and so the next append starts at the same place.
    (void)writer_->truncate(static_cast<uint64_t>(writeOffset_));
    (void)writer_->seek(static_cast<uint64_t>(writeOffset_));
    return s;
}

void StorageBackend::Moves::add(int64_t from, int64_t to) {
    if (!runs_.empty() && from - runs_.back().first == to - runs_.back().second)
        return;  // the run goes on
    runs_.emplace_back(from, to);
}

int64_t StorageBackend::Moves::operator()(int64_t from) const {
    auto run = std::upper_bound(runs_.begin(), runs_.end(), from,
                                [](int64_t offset, const auto& r) { return offset < r.first; });
    if (run == runs_.begin())
        return from;  // not a kept frame; never asked for
    --run;
    return from - run->first + run->second;
}

Status StorageBackend::compact(const std::function<bool(std::vector<Piece>*)>& nextWindow,
                               Moves* moves) {
    *moves = Moves();
    if (compactionBlocked_ || closed_)
        return Status::OK();
    compactionBlocked_ = true;  // stays set when this fails

    auto source = env_->openSequential(files_.box);
    if (!source.ok())
        return source.status();
    auto target = env_->openWritable(files_.compaction, true);
    if (!target.ok())
        return target.status();
    io::WritableFile& out = **target;

    BufferedFileReader reader(**source);
    std::string pending;
    pending.reserve(kCompactionBlock * 2);
    std::vector<Piece> window;
    int64_t written = 0;
    Status s;
    while (s.ok() && nextWindow(&window)) {
        for (const Piece& piece : window) {
            const uint64_t at = reader.position();
            if (static_cast<uint64_t>(piece.offset) < at) {
                s = Status::Arka(kUnexpectedEofMessage);  // overlapping frames: the list is wrong
                break;
            }
            s = reader.skip(static_cast<uint64_t>(piece.offset) - at);
            for (uint64_t left = piece.length; s.ok() && left > 0;) {
                auto bytes = reader.some(left);
                if (!bytes.ok()) {
                    s = bytes.status();
                    break;
                }
                pending.append(*bytes);
                left -= bytes->size();
                if (pending.size() >= kCompactionBlock) {
                    s = out.write(pending);
                    pending.clear();
                }
            }
            if (!s.ok())
                break;
            moves->add(piece.offset, written);
            written += piece.length;
        }
    }
    if (s.ok() && !pending.empty())
        s = out.write(pending);
    // The new file must be on disk before it replaces the old one.
    if (s.ok())
        s = out.sync();
    // Opened before the rename, so that nothing can fail once the new file is in place.
    std::shared_ptr<io::RandomAccessFile> compacted;
    if (s.ok()) {
        auto opened = env_->openRandomAccess(files_.compaction);
        if (opened.ok())
            compacted = std::move(*opened);
        else
            s = opened.status();
    }
    if (!s.ok()) {
        (void)out.close();
        return s;
    }
    s = env_->renameFile(files_.compaction, files_.box);
    if (!s.ok()) {
        // The old file and its handle are untouched; the box goes on with them.
        (void)out.close();
        return s;
    }
    moves->replaced_ = true;
    // The handle now refers to the file at the box path; it becomes the write handle, so no
    // reopen can fail after the rename.
    (void)writer_->close();
    writer_ = std::move(*target);
    reader_ = std::move(compacted);
    writeOffset_ = written;
    s = writer_->seek(static_cast<uint64_t>(written));
    Status dir = env_->syncDir(files_.folder);
    if (!s.ok())
        return s;
    if (!dir.ok())
        return dir;
    compactionBlocked_ = false;
    return Status::OK();
}

Status StorageBackend::clear() {
    if (closed_)
        return Status::Arka("Box has already been closed.");
    auto target = env_->openWritable(files_.compaction, true);
    if (target.ok()) {
        auto reader = env_->openRandomAccess(files_.compaction);
        if (reader.ok() && env_->renameFile(files_.compaction, files_.box).ok()) {
            (void)writer_->close();
            writer_ = std::move(*target);
            reader_ = std::move(*reader);
            writeOffset_ = 0;
            return Status::OK();
        }
        (void)(*target)->close();
        (void)env_->removeFile(files_.compaction);
    }
    Status s = writer_->truncate(0);
    if (s.ok())
        s = writer_->seek(0);
    if (s.ok())
        writeOffset_ = 0;
    return s;
}

Status StorageBackend::close() {
    if (closed_)
        return Status::OK();
    closed_ = true;
    Status s = writer_->close();
    Status l = env_->unlockFile(std::move(lock_), true);
    return s.ok() ? l : s;
}

}  // namespace vexaro::arka
