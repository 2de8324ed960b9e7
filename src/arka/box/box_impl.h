#pragma once

#include "arka/arka.h"
#include "arka/backend/serialiser.h"
#include "arka/binary/binary_writer.h"
#include "arka/backend/storage_backend.h"
#include "arka/box/keystore.h"
#include "arka/registry/type_registry.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vexaro::arka {

inline constexpr const char* kBoxClosedMessage = "Box has already been closed.";

// Compact when more than 60 frames are garbage and they exceed 15% of the keys.
inline bool defaultCompactionStrategy(size_t entries, uint64_t deletedEntries) {
    if (deletedEntries <= 60)
        return false;
    return entries == 0 ||
           static_cast<double>(deletedEntries) / static_cast<double>(entries) > 0.15;
}

// An open box. Reads and the in-memory half of every write happen on the caller's thread under
// `mu_`; the file half runs on the serialiser, which alone touches the backend once the box is
// shared.
class BoxImpl final : public Box {
public:
    // Called by close with the completion of the closing file work.
    using Unregister =
        std::function<void(const std::string& name, const BoxImpl* box, Completion closed)>;

    BoxImpl(std::string name, std::unique_ptr<StorageBackend> backend,
            std::shared_ptr<const TypeRegistry> registry, Unregister unregister);
    ~BoxImpl() override;

    // Loads the box file. Runs before the box is shared.
    Status initialize();

    const std::string& name() const override { return name_; }
    bool isOpen() const override;
    Result<std::optional<Value>> get(const Key& key) const override;
    std::optional<std::string> getString(const Key& key) const override;
    std::shared_ptr<const std::string> getSharedString(const Key& key) const override;
    TextReader stringReader(const Key& key) const override;
    Result<size_t> length() const override;
    Result<std::vector<Key>> keys() const override;
    Completion put(Key key, Value value) override;
    Completion putAll(std::vector<std::pair<Key, Value>> entries) override;
    std::shared_future<Result<size_t>> clear() override;
    Completion compact() override;
    Completion flush() override;
    Completion close() override;
    uint64_t watch(std::function<void(const BoxEvent&)> onChange,
                   std::function<void()> onClosed) override;
    void unwatch(uint64_t id) override;

    // For tests and tools.
    uint64_t deletedEntries() const;
    const BoxFiles& files() const { return backend_->files(); }

private:
    // A large batch's bytes, encoded on a thread of its own while the batch is applied in memory.
    struct Encoded {
        std::unique_ptr<BinaryWriter> writer;
        std::vector<uint32_t> lengths;  // of each frame, set on the frames by the file thread
        Status status;
    };
    // One put or putAll whose frames are applied in memory and wait for the file.
    struct PendingAppend {
        std::vector<FramePtr> frames;
        uint64_t transaction = 0;
        std::shared_ptr<std::promise<Status>> done;
        Status status;     // set while its group is written
        size_t start = 0;  // where its frames begin in the written block
        // For a large batch, its encoding under way (it reads `frames`, so it is declared after
        // them: destroyed first, it waits for the encoding to end).
        std::future<Encoded> encoding;
    };
    using AppendGroup = std::deque<PendingAppend>;

    // Ends the group that new puts join, so that they follow the file work posted next. Needs mu_.
    void closeGroup() { groupOpen_ = false; }

    // The key's frame, and for a frame without its value the file to read it from.
    struct Found {
        FramePtr frame;
        std::shared_ptr<io::RandomAccessFile> file;
    };
    Found find(const Key& key) const;
    // A frame's value, read from the file when it holds none.
    Result<Value> valueOf(const Found& found) const;
    static bool readText(const Found& found, const std::function<char*(size_t)>& room);

    // Serialiser side.
    void writeGroup();
    Status compactIfNeeded();
    Status compactNow();
    // The stretches [from, to) of the box file that a compaction lists one after the other.
    // Needs mu_.
    std::vector<std::pair<int64_t, int64_t>> compactionWindows() const;

    const std::string name_;
    const std::shared_ptr<const TypeRegistry> registry_;
    Unregister unregister_;
    std::unique_ptr<StorageBackend> backend_;

    ChangeNotifier notifier_;  // before the key store, which announces through it
    mutable std::mutex mu_;
    Keystore keystore_;
    // The box file that the offsets of the key store refer to; replaced together with them.
    std::shared_ptr<io::RandomAccessFile> file_;
    bool open_ = true;
    // Puts that wait for the file, in issue order; one serialiser task writes each group, its
    // appends together. Only the last group takes new puts, and only while groupOpen_.
    std::deque<AppendGroup> groups_;
    bool groupOpen_ = false;

    // Serialiser only: encodes the frames of a group, reused from group to group.
    BinaryWriter writer_;

    // Last, so it is destroyed first: queued file work finishes while everything else lives.
    Serialiser serialiser_;
};

}  // namespace vexaro::arka
