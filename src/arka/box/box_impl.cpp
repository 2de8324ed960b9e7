#include "arka/box/box_impl.h"

#include "arka/binary/binary_writer.h"
#include "arka/box/stored_value.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <span>
#include <system_error>

namespace vexaro::arka {

namespace {

Completion ready(Status status) {
    std::promise<Status> p;
    p.set_value(std::move(status));
    return p.get_future().share();
}

Status closedError() { return Status::Arka(kBoxClosedMessage); }

}  // namespace

BoxImpl::BoxImpl(std::string name, std::unique_ptr<StorageBackend> backend,
                 std::shared_ptr<const TypeRegistry> registry, Unregister unregister)
    : name_(std::move(name)),
      registry_(std::move(registry)),
      unregister_(std::move(unregister)),
      backend_(std::move(backend)),
      writer_(*registry_) {
    // The group's frames stay alive until their write has ended, so large values go out from
    // where they are, uncopied.
    writer_.setLending(true);
    keystore_.setNotifier(&notifier_);
    // An undo that brings back a large value, under mu_ on the file thread (which file_ needs).
    notifier_.setLoader([this](const Frame& frame) -> std::shared_ptr<const Value> {
        auto value = frameValue(frame, file_.get(), *registry_);
        return value.ok() ? std::make_shared<const Value>(std::move(*value)) : nullptr;
    });
}

BoxImpl::~BoxImpl() {
    {
        std::lock_guard lock(mu_);
        if (open_) {
            open_ = false;
            closeGroup();
            serialiser_.post([this] { (void)backend_->close(); });
        }
    }
    notifier_.close();
}

Status BoxImpl::initialize() {
    std::lock_guard lock(mu_);
    Status s = backend_->initialize(*registry_, keystore_);
    file_ = backend_->reader();
    return s;
}

bool BoxImpl::isOpen() const {
    std::lock_guard lock(mu_);
    return open_;
}

BoxImpl::Found BoxImpl::find(const Key& key) const {
    std::lock_guard lock(mu_);
    if (!open_)
        return {};
    Found found{keystore_.get(key), nullptr};
    if (found.frame && found.frame->inFile)
        found.file = file_;
    return found;
}

Result<Value> BoxImpl::valueOf(const Found& found) const {
    return frameValue(*found.frame, found.file.get(), *registry_);
}

Result<std::optional<Value>> BoxImpl::get(const Key& key) const {
    Found found = find(key);
    if (!found.frame) {
        if (!isOpen())
            return closedError();
        return std::optional<Value>();
    }
    auto value = valueOf(found);
    if (!value.ok())
        return value.status();
    return std::optional<Value>(std::move(*value));
}

std::optional<std::string> BoxImpl::getString(const Key& key) const {
    std::string out;
    if (!readText(find(key), [&](size_t n) {
            out.resize(n);
            return out.data();
        }))
        return std::nullopt;
    return out;
}

std::shared_ptr<const std::string> BoxImpl::getSharedString(const Key& key) const {
    Found found = find(key);
    if (!found.frame)
        return nullptr;
    // A frame's value never changes once built, so the text can share the frame's lifetime.
    if (const std::string* text = found.frame->value.string())
        return std::shared_ptr<const std::string>(std::move(found.frame), text);
    auto out = std::make_shared<std::string>();
    if (!readText(found, [&](size_t n) {
            out->resize(n);
            return out->data();
        }))
        return nullptr;
    return out;
}

Box::TextReader BoxImpl::stringReader(const Key& key) const {
    Found found = find(key);
    if (!found.frame)
        return {};
    return [found = std::move(found)](const std::function<char*(size_t)>& room) {
        return readText(found, room);
    };
}

bool BoxImpl::readText(const Found& found, const std::function<char*(size_t)>& room) {
    if (!found.frame)
        return false;
    auto read = frameText(*found.frame, found.file.get(), room);
    return read.ok() && *read;
}

Result<size_t> BoxImpl::length() const {
    std::lock_guard lock(mu_);
    if (!open_)
        return closedError();
    return keystore_.length();
}

Result<std::vector<Key>> BoxImpl::keys() const {
    std::lock_guard lock(mu_);
    if (!open_)
        return closedError();
    std::vector<Key> out;
    out.reserve(keystore_.length());
    keystore_.forEachKey([&](KeyRef key) { out.push_back(key.toKey()); });
    return out;
}

uint64_t BoxImpl::deletedEntries() const {
    std::lock_guard lock(mu_);
    return keystore_.deletedEntries();
}

Completion BoxImpl::put(Key key, Value value) {
    std::vector<std::pair<Key, Value>> entries;
    entries.emplace_back(std::move(key), std::move(value));
    return putAll(std::move(entries));
}

namespace {

// Appends of one group go out in writes of about this size; the encoding buffer is given back
// when a larger value made it grow beyond kKeepBytes.
constexpr size_t kWriteBytes = 1 << 20;
constexpr size_t kKeepBytes = 4 << 20;

// About what a batch takes in the file (exactly, for texts and byte values held in memory),
// with the room the writer asks for ahead of a frame's text (a key of the longest kind); large
// values that go out uncopied take no room.
size_t encodedSizeHint(std::span<const FramePtr> frames) {
    size_t bytes = 4 + 2 + 255 + 5 + 4;
    for (const auto& f : frames) {
        bytes += 4 + 4 + (f->key.isInt() ? 5 : 2 + f->key.asString().size());
        if (f->deleted)
            continue;
        const std::string* text = f->value.string();
        const Bytes* raw = f->value.getIf<Bytes>();
        const size_t size = text ? text->size() : raw ? raw->size() : 16;
        bytes += size < BinaryWriter::kLendBytes ? 5 + size : 5;
    }
    return bytes;
}

// A batch of this many frames or more is encoded on a thread of its own while the caller applies
// it in memory, so that the file thread only writes it.
constexpr size_t kParallelEncodeFrames = 4096;

// Encodes a batch's frames at the end of `writer`, handing each one's length to
// `length(i, bytes)`. On failure nothing of the batch remains in the writer.
template <typename OnLength>
Status encodeFrames(BinaryWriter& writer, std::span<const FramePtr> frames, OnLength&& length) {
    const size_t start = writer.size();
    if (frames.size() > 1)
        writer.reserveExactly(encodedSizeHint(frames));
    for (size_t i = 0; i < frames.size(); ++i) {
        auto bytes = writer.writeFrame(*frames[i]);
        if (!bytes.ok()) {
            writer.truncate(start);
            return bytes.status();
        }
        length(i, *bytes);
    }
    return Status::OK();
}

}  // namespace

Completion BoxImpl::putAll(std::vector<std::pair<Key, Value>> entries) {
    if (!isOpen())
        return ready(closedError());
    if (entries.empty())
        return ready(Status::OK());

    // Keys are checked here, values when the batch is encoded for the file: a key that the
    // format cannot hold must never stand in the key store, even for a moment.
    std::vector<FramePtr> frames;
    frames.reserve(entries.size());
    for (auto& [key, value] : entries) {
        Status s = BinaryWriter::checkKey(key);
        if (!s.ok())
            return ready(s);
        frames.push_back(std::make_shared<Frame>(Frame::put(std::move(key), std::move(value))));
    }
    // The frames are complete and no longer change but for the key store's bookkeeping, so a
    // large batch is encoded while it is applied. The vector's storage stays where it is when
    // the vector moves into its pending append.
    std::future<Encoded> encoding;
    if (frames.size() >= kParallelEncodeFrames) {
        // Its keys and values are in the frames now; its room goes before the encoding takes as
        // much.
        std::vector<std::pair<Key, Value>>().swap(entries);
        try {
            encoding = std::async(std::launch::async, [registry = registry_,
                                                       batch = std::span<const FramePtr>(frames)] {
                Encoded out{std::make_unique<BinaryWriter>(*registry, 1),
                            std::vector<uint32_t>(batch.size()), Status()};
                out.writer->setLending(true);
                out.status = encodeFrames(
                    *out.writer, batch, [&](size_t i, uint32_t bytes) { out.lengths[i] = bytes; });
                return out;
            });
        } catch (const std::system_error&) {
            // No thread to be had: the file thread encodes the batch, as any other.
        }
    }

    Completion done;
    {
        std::lock_guard lock(mu_);
        if (!open_)
            return ready(closedError());
        const uint64_t id = keystore_.beginTransaction(frames);
        if (id == 0)
            return ready(Status::OK());
        auto promise = std::make_shared<std::promise<Status>>();
        done = promise->get_future().share();
        if (!groupOpen_) {
            groups_.emplace_back();
            groupOpen_ = true;
            serialiser_.post([this] { writeGroup(); });
        }
        groups_.back().push_back(PendingAppend{std::move(frames), id, std::move(promise), Status(),
                                               0, std::move(encoding)});
    }
    notifier_.deliver();
    return done;
}

void BoxImpl::writeGroup() {
    AppendGroup group;
    {
        std::lock_guard lock(mu_);
        group = std::move(groups_.front());
        groups_.pop_front();
        if (groups_.empty())
            groupOpen_ = false;
    }
    size_t first = 0;
    while (first < group.size()) {
        // Encode as many appends as fit one write; a batch encoded already goes out in a write of
        // its own. A batch that cannot be encoded leaves no byte behind and fails alone.
        writer_.reset(kKeepBytes);
        BinaryWriter* out = &writer_;
        Encoded encoded;
        size_t end = first;
        if (group[first].encoding.valid()) {
            PendingAppend& append = group[end++];
            encoded = append.encoding.get();
            append.status = std::move(encoded.status);
            for (size_t i = 0; append.status.ok() && i < append.frames.size(); ++i)
                append.frames[i]->length = encoded.lengths[i];
            out = encoded.writer.get();
        }
        while (out == &writer_ && end < group.size() && !group[end].encoding.valid() &&
               (end == first || writer_.size() < kWriteBytes)) {
            PendingAppend& append = group[end++];
            append.start = writer_.size();
            append.status = encodeFrames(writer_, append.frames, [&](size_t i, uint32_t bytes) {
                append.frames[i]->length = bytes;
            });
        }
        const int64_t base = backend_->writeOffset();
        const Status written = out->size() > 0 ? backend_->append(out->pieces()) : Status::OK();
        size_t lastOk = end;  // the append that waits for the compaction check
        {
            std::lock_guard lock(mu_);
            for (size_t i = first; i < end; ++i) {
                PendingAppend& append = group[i];
                if (append.status.ok() && !written.ok())
                    append.status = written;
                if (!append.status.ok()) {
                    keystore_.cancelTransaction(append.transaction);
                    continue;
                }
                int64_t offset = base + static_cast<int64_t>(append.start);
                for (const auto& frame : append.frames) {
                    frame->offset = offset;
                    offset += frame->length;
                }
                keystore_.commitTransaction(append.transaction);
                // Written, a large value is no longer held: the file has it.
                for (const auto& frame : append.frames) {
                    if (frame->length >= kResidentFrameBytes && file_)
                        keystore_.keepInFile(frame);
                }
                lastOk = i;
            }
        }
        notifier_.deliver();  // the undo of what failed
        for (size_t i = first; i < end && i < lastOk; ++i)
            group[i].done->set_value(std::move(group[i].status));
        if (lastOk < end) {
            group[lastOk].done->set_value(compactIfNeeded());
            for (size_t i = lastOk + 1; i < end; ++i)
                group[i].done->set_value(std::move(group[i].status));
        }
        first = end;
    }
    writer_.reset(kKeepBytes);
}

Status BoxImpl::compactIfNeeded() {
    {
        std::lock_guard lock(mu_);
        if (!defaultCompactionStrategy(keystore_.length(), keystore_.deletedEntries()))
            return Status::OK();
    }
    return compactNow();
}

namespace {

// A compaction lists the frames it keeps a window of the old file at a time, each window holding
// about this many (16 bytes each), so its memory is the same for any number of keys. The windows
// are cut from a count of the frames in each of kCompactionBuckets equal stretches of the file.
constexpr size_t kCompactionWindowFrames = 64 << 10;
constexpr size_t kCompactionBuckets = 1024;

}  // namespace

std::vector<std::pair<int64_t, int64_t>> BoxImpl::compactionWindows() const {
    const auto size = static_cast<uint64_t>(backend_->writeOffset());
    const uint64_t span =
        std::max<uint64_t>(1, (size + kCompactionBuckets - 1) / kCompactionBuckets);
    std::vector<uint32_t> counts(kCompactionBuckets, 0);
    keystore_.forEachFileFrame([&](int64_t offset, uint32_t) {
        ++counts[std::min<uint64_t>(static_cast<uint64_t>(offset) / span, kCompactionBuckets - 1)];
    });
    std::vector<std::pair<int64_t, int64_t>> windows;
    size_t held = 0;
    for (size_t b = 0; b < kCompactionBuckets; ++b) {
        if (counts[b] == 0)
            continue;
        const auto from = static_cast<int64_t>(b * span);
        if (windows.empty() || held + counts[b] > kCompactionWindowFrames) {
            windows.emplace_back(from, from);
            held = 0;
        }
        held += counts[b];
        // The last stretch runs to the end: a frame may begin past size / span buckets' worth.
        windows.back().second =
            b + 1 == kCompactionBuckets ? INT64_MAX : static_cast<int64_t>((b + 1) * span);
    }
    return windows;
}

Status BoxImpl::compactNow() {
    std::vector<std::pair<int64_t, int64_t>> windows;
    {
        std::lock_guard lock(mu_);
        keystore_.resetDeletedEntries();
        if (backend_->compactionBlocked())
            return Status::OK();
        windows = compactionWindows();
    }
    // Frames whose writes are still queued follow the compacted file; the frames they will
    // replace stay in it until then. Nothing is written to the file while this runs, so a window
    // listed later still finds every frame it would have found at the start, but those a clear
    // took away.
    size_t next = 0;
    auto nextWindow = [&](std::vector<StorageBackend::Piece>* pieces) {
        if (next == windows.size())
            return false;
        // Plain copies, not structured bindings: clang 14 cannot capture those in a lambda.
        const int64_t from = windows[next].first;
        const int64_t to = windows[next].second;
        ++next;
        pieces->clear();
        {
            std::lock_guard lock(mu_);
            keystore_.forEachFileFrame([&](int64_t offset, uint32_t length) {
                if (offset >= from && offset < to)
                    pieces->push_back({offset, length});
            });
        }
        std::sort(pieces->begin(), pieces->end(),
                  [](const auto& a, const auto& b) { return a.offset < b.offset; });
        pieces->erase(
            std::unique(pieces->begin(), pieces->end(),
                        [](const auto& a, const auto& b) { return a.offset == b.offset; }),
            pieces->end());
        return true;
    };
    StorageBackend::Moves moves;
    Status s = backend_->compact(nextWindow, &moves);
    if (moves.replaced()) {
        std::lock_guard lock(mu_);
        keystore_.moveFileFrames([&](int64_t from) { return moves(from); });
        file_ = backend_->reader();
    }
    return s;
}

Completion BoxImpl::compact() {
    std::lock_guard lock(mu_);
    if (!open_)
        return ready(closedError());
    if (keystore_.deletedEntries() == 0)
        return ready(Status::OK());
    auto promise = std::make_shared<std::promise<Status>>();
    Completion done = promise->get_future().share();
    closeGroup();
    serialiser_.post([this, promise] { promise->set_value(compactNow()); });
    return done;
}

std::shared_future<Result<size_t>> BoxImpl::clear() {
    auto promise = std::make_shared<std::promise<Result<size_t>>>();
    auto done = promise->get_future().share();
    std::unique_lock lock(mu_);
    if (!open_) {
        promise->set_value(closedError());
        return done;
    }
    // Emptied in memory now, in issue order with puts: a put made right after this survives.
    const size_t removed = keystore_.clear();
    closeGroup();
    serialiser_.post([this, promise, removed] {
        Status s = backend_->clear();
        {
            std::lock_guard lock(mu_);
            file_ = backend_->reader();
        }
        if (s.ok())
            promise->set_value(removed);
        else
            promise->set_value(s);
    });
    lock.unlock();
    notifier_.deliver();
    return done;
}

Completion BoxImpl::flush() {
    auto promise = std::make_shared<std::promise<Status>>();
    Completion done = promise->get_future().share();
    std::lock_guard lock(mu_);
    closeGroup();
    serialiser_.post([promise] { promise->set_value(Status::OK()); });
    return done;
}

Completion BoxImpl::close() {
    auto promise = std::make_shared<std::promise<Status>>();
    Completion done = promise->get_future().share();
    {
        std::lock_guard lock(mu_);
        if (!open_)
            return ready(Status::OK());
        open_ = false;
        closeGroup();
        serialiser_.post([this, promise] { promise->set_value(backend_->close()); });
    }
    notifier_.close();
    if (unregister_)
        unregister_(name_, this, done);
    return done;
}

uint64_t BoxImpl::watch(std::function<void(const BoxEvent&)> onChange,
                        std::function<void()> onClosed) {
    return notifier_.add(std::move(onChange), std::move(onClosed));
}

void BoxImpl::unwatch(uint64_t id) { notifier_.remove(id); }

}  // namespace vexaro::arka
