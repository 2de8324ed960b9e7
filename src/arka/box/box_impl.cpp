#include "arka/box/box_impl.h"

#include "arka/binary/binary_writer.h"

#include <algorithm>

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
    : name_(std::move(name)), registry_(std::move(registry)), unregister_(std::move(unregister)),
      backend_(std::move(backend)) {}

BoxImpl::~BoxImpl() {
    std::lock_guard lock(mu_);
    if (open_) {
        open_ = false;
        serialiser_.post([this] { (void)backend_->close(); });
    }
}

Status BoxImpl::initialize() {
    std::lock_guard lock(mu_);
    return backend_->initialize(*registry_, keystore_);
}

bool BoxImpl::isOpen() const {
    std::lock_guard lock(mu_);
    return open_;
}

Result<std::optional<Value>> BoxImpl::get(const Key& key) const {
    std::lock_guard lock(mu_);
    if (!open_)
        return closedError();
    FramePtr frame = keystore_.get(key);
    if (!frame)
        return std::optional<Value>();
    return std::optional<Value>(frame->value);
}

std::optional<std::string> BoxImpl::getString(const Key& key) const {
    std::lock_guard lock(mu_);
    if (!open_)
        return std::nullopt;
    FramePtr frame = keystore_.get(key);
    if (!frame)
        return std::nullopt;
    if (const std::string* text = frame->value.string())
        return *text;
    return std::nullopt;
}

std::shared_ptr<const std::string> BoxImpl::getSharedString(const Key& key) const {
    std::lock_guard lock(mu_);
    if (!open_)
        return nullptr;
    FramePtr frame = keystore_.get(key);
    if (!frame)
        return nullptr;
    // A frame's value never changes once built, so the text can share the frame's lifetime.
    if (const std::string* text = frame->value.string())
        return std::shared_ptr<const std::string>(std::move(frame), text);
    return nullptr;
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
    keystore_.forEach([&](const FramePtr& f) { out.push_back(f->key); });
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

Completion BoxImpl::putAll(std::vector<std::pair<Key, Value>> entries) {
    if (!isOpen())
        return ready(closedError());
    if (entries.empty())
        return ready(Status::OK());

    // Encode first: a value the format cannot hold fails here and changes nothing.
    std::vector<FramePtr> frames;
    frames.reserve(entries.size());
    auto writer = std::make_shared<BinaryWriter>(*registry_);
    for (auto& [key, value] : entries) {
        auto frame = std::make_shared<Frame>(Frame::put(std::move(key), std::move(value)));
        auto length = writer->writeFrame(*frame);
        if (!length.ok())
            return ready(length.status());
        frame->length = *length;
        frames.push_back(std::move(frame));
    }

    std::lock_guard lock(mu_);
    if (!open_)
        return ready(closedError());
    const uint64_t id = keystore_.beginTransaction(frames);
    if (id == 0)
        return ready(Status::OK());
    auto promise = std::make_shared<std::promise<Status>>();
    Completion done = promise->get_future().share();
    serialiser_.post([this, frames = std::move(frames), writer, id, promise] {
        const int64_t base = backend_->writeOffset();
        Status s = backend_->append(writer->toBytes());
        {
            std::lock_guard lock(mu_);
            if (s.ok()) {
                int64_t offset = base;
                for (const auto& f : frames) {
                    f->offset = offset;
                    offset += f->length;
                }
                keystore_.commitTransaction(id);
            } else {
                keystore_.cancelTransaction(id);
            }
        }
        if (s.ok())
            s = compactIfNeeded();
        promise->set_value(std::move(s));
    });
    return done;
}

Status BoxImpl::compactIfNeeded() {
    {
        std::lock_guard lock(mu_);
        if (!defaultCompactionStrategy(keystore_.length(), keystore_.deletedEntries()))
            return Status::OK();
    }
    return compactNow();
}

Status BoxImpl::compactNow() {
    std::vector<FramePtr> live;
    std::vector<StorageBackend::Piece> pieces;
    {
        std::lock_guard lock(mu_);
        keystore_.resetDeletedEntries();
        if (backend_->compactionBlocked())
            return Status::OK();
        // Frames whose writes are still queued (offset -1) come after the compacted file.
        keystore_.forEach([&](const FramePtr& f) {
            if (f->offset >= 0)
                live.push_back(f);
        });
        std::sort(live.begin(), live.end(),
                  [](const FramePtr& a, const FramePtr& b) { return a->offset < b->offset; });
        pieces.reserve(live.size());
        for (const auto& f : live)
            pieces.push_back({f->offset, f->length});
    }
    std::vector<int64_t> offsets;
    Status s = backend_->compact(pieces, &offsets);
    if (offsets.size() == live.size()) {
        std::lock_guard lock(mu_);
        for (size_t i = 0; i < live.size(); ++i)
            live[i]->offset = offsets[i];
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
    serialiser_.post([this, promise] { promise->set_value(compactNow()); });
    return done;
}

std::shared_future<Result<size_t>> BoxImpl::clear() {
    auto promise = std::make_shared<std::promise<Result<size_t>>>();
    auto done = promise->get_future().share();
    std::lock_guard lock(mu_);
    if (!open_) {
        promise->set_value(closedError());
        return done;
    }
    // Emptied in memory now, in issue order with puts: a put made right after this survives.
    const size_t removed = keystore_.clear();
    serialiser_.post([this, promise, removed] {
        Status s = backend_->clear();
        if (s.ok())
            promise->set_value(removed);
        else
            promise->set_value(s);
    });
    return done;
}

Completion BoxImpl::flush() {
    auto promise = std::make_shared<std::promise<Status>>();
    Completion done = promise->get_future().share();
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
        serialiser_.post([this, promise] { promise->set_value(backend_->close()); });
    }
    if (unregister_)
        unregister_(name_, this);
    return done;
}

}  // namespace vexaro::arka
