#pragma once

// Public interface of the store engine: key-value boxes kept in append-only files of checksummed
// frames. Everything behind this header is internal.
//
// Threading: the engine and every box may be called from any thread. Reads are answered from
// memory and never wait for file work, except that a large value (a frame of 64 KiB or more)
// is not kept in memory once written or opened: its reads read it from the box file, checksum
// verified, holding up no other caller. Each box runs its file work (appends, compaction, clearing, closing) in
// issue order on a serialiser thread of its own, so no call waits for the disk unless the caller
// chooses to wait on the returned future. A future that nobody waits for is harmless: the work
// still runs, and `Arka::closeAll()` (also run when the process exits normally) finishes it.

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vexaro::arka {

namespace io {
class Env;
}

// ---------------------------------------------------------------------------------------------
// Errors

class [[nodiscard]] Status {
public:
    enum class Code {
        kOk,
        kArka,         // the engine's own failures (ArkaError), fixed messages
        kIO,           // file-system failures, the platform's message
        kRange,        // "Not enough bytes available."
        kFormat,       // malformed UTF-8 text
        kUnsupported,  // an integer that has no value (infinite or NaN)
        kInvalid,      // a value the format cannot hold (refused before anything is written)
    };

    Status() = default;
    static Status OK() { return Status(); }
    static Status Arka(std::string message) { return Status(Code::kArka, std::move(message)); }
    static Status IOError(std::string message) { return Status(Code::kIO, std::move(message)); }
    static Status Range(std::string message) { return Status(Code::kRange, std::move(message)); }
    static Status Format(std::string message) { return Status(Code::kFormat, std::move(message)); }
    static Status Unsupported(std::string message) {
        return Status(Code::kUnsupported, std::move(message));
    }
    static Status Invalid(std::string message) {
        return Status(Code::kInvalid, std::move(message));
    }

    bool ok() const { return code_ == Code::kOk; }
    bool isArkaError() const { return code_ == Code::kArka; }
    Code code() const { return code_; }
    const std::string& message() const { return message_; }
    // "ArkaError: <message>" for the engine's errors, the bare message otherwise; "OK" when ok.
    std::string toString() const;

    friend bool operator==(const Status&, const Status&) = default;

private:
    Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}
    Code code_ = Code::kOk;
    std::string message_;
};

// The engine's error as an exception, for callers that prefer to throw: what() is
// "ArkaError: " followed by the message.
class ArkaError : public std::exception {
public:
    explicit ArkaError(std::string message)
        : message_(std::move(message)), text_("ArkaError: " + message_) {}
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string message_;
    std::string text_;
};

// Thrown by Result::valueOrThrow for failures that are not the engine's own.
class StoreFailure : public std::exception {
public:
    explicit StoreFailure(Status status) : status_(std::move(status)), text_(status_.toString()) {}
    const Status& status() const { return status_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    Status status_;
    std::string text_;
};

// Throws the status as ArkaError (engine errors) or StoreFailure (the rest); does nothing when ok.
void throwIfError(const Status& status);

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit by design
    Result(Status status) : status_(std::move(status)) {}  // NOLINT; must not be ok

    bool ok() const { return status_.ok() && value_.has_value(); }
    const Status& status() const { return status_; }
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    // By value, so `for (auto& x : f().value())` does not dangle.
    T value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T valueOr(T fallback) const& { return ok() ? *value_ : std::move(fallback); }
    T valueOrThrow() && {
        throwIfError(status_);
        return std::move(*value_);
    }

private:
    Status status_;
    std::optional<T> value_;
};

// Completion of a box's file work. Waiting is optional; the work runs either way.
using Completion = std::shared_future<Status>;

// ---------------------------------------------------------------------------------------------
// Keys and values

// An unsigned 32-bit integer or a text of at most 255 UTF-8 bytes. A key outside those bounds
// can be built but is refused, before anything changes, by every write.
class Key {
public:
    Key(uint32_t number) : v_(number) {}                                             // NOLINT
    Key(int number) : v_(static_cast<uint32_t>(number)), outOfRange_(number < 0) {}  // NOLINT
    Key(int64_t number)                                                              // NOLINT
        : v_(static_cast<uint32_t>(number)), outOfRange_(number < 0 || number > 0xFFFFFFFFLL) {}
    Key(std::string text) : v_(std::move(text)) {}         // NOLINT
    Key(std::string_view text) : v_(std::string(text)) {}  // NOLINT
    Key(const char* text) : v_(std::string(text)) {}       // NOLINT

    bool isInt() const { return v_.index() == 0; }
    bool isString() const { return v_.index() == 1; }
    uint32_t asInt() const { return std::get<0>(v_); }
    const std::string& asString() const { return std::get<1>(v_); }
    // False for an integer built outside 0 to 4,294,967,295.
    bool inRange() const { return !outOfRange_; }
    std::string toString() const { return isInt() ? std::to_string(asInt()) : asString(); }

    friend bool operator==(const Key&, const Key&) = default;

private:
    std::variant<uint32_t, std::string> v_;
    bool outOfRange_ = false;
};

class Value;
using Bytes = std::vector<uint8_t>;
using IntList = std::vector<int64_t>;
using DoubleList = std::vector<double>;
using BoolList = std::vector<bool>;
using StringList = std::vector<std::string>;
using ValueList = std::vector<Value>;
// A map keeps its entries in insertion order, like the files do.
using ValueMap = std::vector<std::pair<Value, Value>>;

// A date with its zone flag (type 18). Microseconds since the epoch.
struct DateTime {
    int64_t microsecondsSinceEpoch = 0;
    bool isUtc = false;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// A date without zone (type 16), read back as a local date.
struct DateTimeWithoutTZ {
    int64_t microsecondsSinceEpoch = 0;
    friend bool operator==(const DateTimeWithoutTZ&, const DateTimeWithoutTZ&) = default;
};

// An integer of any size as its decimal text, "-" first when negative (type 17).
struct BigInt {
    std::string decimal;
    friend bool operator==(const BigInt&, const BigInt&) = default;
};

// A list that stands for the values of `keys` in the box `boxName` (type 12).
struct ArkaList {
    std::string boxName;
    std::vector<Key> keys;
    friend bool operator==(const ArkaList&, const ArkaList&) = default;
};

// A value of a type only a registered adapter knows. `typeName` selects the adapter.
struct CustomValue {
    std::string typeName;
    std::shared_ptr<const void> payload;
    friend bool operator==(const CustomValue& a, const CustomValue& b) {
        return a.typeName == b.typeName && a.payload == b.payload;
    }
};

class Value {
public:
    enum class Type {
        kNull,
        kInt,
        kDouble,
        kBool,
        kString,
        kBytes,
        kIntList,
        kDoubleList,
        kBoolList,
        kStringList,
        kList,
        kMap,
        kArkaList,
        kDateTime,
        kDateTimeWithoutTZ,
        kBigInt,
        kCustom,
    };

    Value() = default;
    Value(std::nullptr_t) {}  // NOLINT
    Value(bool b) : v_(b) {}  // NOLINT
    template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
        Value(I i)
        : v_(static_cast<int64_t>(i)) {}               // NOLINT
    Value(double d) : v_(d) {}                         // NOLINT
    Value(const char* s) : v_(std::string(s)) {}       // NOLINT
    Value(std::string s) : v_(std::move(s)) {}         // NOLINT
    Value(std::string_view s) : v_(std::string(s)) {}  // NOLINT
    Value(Bytes b) : v_(std::move(b)) {}               // NOLINT
    Value(IntList l) : v_(std::move(l)) {}             // NOLINT
    Value(DoubleList l) : v_(std::move(l)) {}          // NOLINT
    Value(BoolList l) : v_(std::move(l)) {}            // NOLINT
    Value(StringList l) : v_(std::move(l)) {}          // NOLINT
    Value(ValueList l) : v_(std::move(l)) {}           // NOLINT
    Value(ValueMap m) : v_(std::move(m)) {}            // NOLINT
    Value(ArkaList l) : v_(std::move(l)) {}            // NOLINT
    Value(DateTime d) : v_(d) {}                       // NOLINT
    Value(DateTimeWithoutTZ d) : v_(d) {}              // NOLINT
    Value(BigInt b) : v_(std::move(b)) {}              // NOLINT
    Value(CustomValue c) : v_(std::move(c)) {}         // NOLINT

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::kNull; }
    bool isString() const { return type() == Type::kString; }

    template <typename T>
    const T* getIf() const {
        return std::get_if<T>(&v_);
    }
    template <typename T>
    const T& as() const {
        return std::get<T>(v_);
    }
    const std::string* string() const { return getIf<std::string>(); }
    // The name of the value's type, as in "Cannot write, unknown type: ...".
    std::string typeName() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, int64_t, double, bool, std::string, Bytes, IntList, DoubleList,
                 BoolList, StringList, ValueList, ValueMap, ArkaList, DateTime, DateTimeWithoutTZ,
                 BigInt, CustomValue>
        v_;
};

// A change of one key: its new value, or none when the key was removed.
struct BoxEvent {
    Key key = Key(0u);
    std::shared_ptr<const Value> value;  // shared with the stored value; null for a removal
    bool removed() const { return !value; }
    friend bool operator==(const BoxEvent& a, const BoxEvent& b) {
        return a.key == b.key && (a.value && b.value ? *a.value == *b.value : a.value == b.value);
    }
};

// ---------------------------------------------------------------------------------------------
// Boxes

// An open box. Shared by every caller that opened the same name; stays usable (and failing with
// "Box has already been closed.") after close.
class Box {
public:
    virtual ~Box() = default;

    // Lower-cased name; the files are named after it.
    virtual const std::string& name() const = 0;
    virtual bool isOpen() const = 0;

    // Answered at once, also for values whose file write is still queued; a large value is read
    // from the file (an error when that read fails).
    virtual Result<std::optional<Value>> get(const Key& key) const = 0;
    // The text under `key`; nothing when absent, closed, or not a text.
    virtual std::optional<std::string> getString(const Key& key) const = 0;
    // The same text as a shared pointer, which stays valid and unchanged after the key is
    // replaced or the box closed: the stored value itself while it is held in memory, else read
    // from the file. Null when absent, closed, not a text, or unreadable.
    virtual std::shared_ptr<const std::string> getSharedString(const Key& key) const = 0;
    // The text under `key` as it is now, to be read later on any thread: the reader writes it
    // into room the caller makes (`room(size)` returns where its `size` bytes go, null to
    // decline) and returns false when it found no text or could not read it. A large value goes
    // from the file straight into that room. Empty when the key is absent or the box closed.
    using TextReader = std::function<bool(const std::function<char*(size_t)>& room)>;
    virtual TextReader stringReader(const Key& key) const = 0;
    virtual Result<size_t> length() const = 0;
    // Every key, in key order.
    virtual Result<std::vector<Key>> keys() const = 0;

    // The value is visible at once; the completion reports the file write (and any compaction
    // it triggered). A key the format cannot hold fails at once and changes nothing; a value it
    // cannot hold fails the completion when the batch is encoded for the file, and the batch is
    // undone in memory. Puts queued together go out in one write; each completes after the
    // write that carries it, in issue order.
    virtual Completion put(Key key, Value value) = 0;
    // One batch, queued and completed as one put. In memory it is all or nothing: when its
    // encoding or its write fails, the whole batch is undone. In the file it is not: the format
    // has no commit frame, so a crash during its write leaves the box as before the batch plus a
    // prefix of the batch's entries, in the order given, each value whole. Once the completion
    // reports success the whole batch is in the file, and nothing that completed before is lost.
    virtual Completion putAll(std::vector<std::pair<Key, Value>> entries) = 0;
    // Empties the box in memory now; the file is emptied after all earlier file work. Resolves
    // to the number of keys removed.
    virtual std::shared_future<Result<size_t>> clear() = 0;
    virtual Completion compact() = 0;
    // Completes when all file work issued before it has ended.
    virtual Completion flush() = 0;
    // Closes the files after all earlier file work and deletes the lock file. A second close
    // does nothing.
    virtual Completion close() = 0;

    // Every change from now on, in the order made: each put's new values, the undo of a write
    // that failed, the removals of a clear (in key order). Nothing for what an open reads. The
    // listener runs outside the box's lock, on the thread that made the change (for an undo, the
    // box's file thread), and may call the box but must not wait for its file work. `onClosed`
    // runs once when the box closes (at once when it is closed already); nothing follows it.
    // Returns an id for unwatch.
    virtual uint64_t watch(std::function<void(const BoxEvent&)> onChange,
                           std::function<void()> onClosed = {}) = 0;
    virtual void unwatch(uint64_t id) = 0;
};

using BoxPtr = std::shared_ptr<Box>;

// ---------------------------------------------------------------------------------------------
// Engine

struct EngineState;

// One store engine: the home folder, the open boxes, the type adapters. The process uses the
// shared instance through `Arka`; tests may build their own over another file system.
class ArkaImpl {
public:
    // `env` must outlive the engine; nullptr means the real file system.
    explicit ArkaImpl(io::Env* env = nullptr);
    ~ArkaImpl();  // finishes all queued file work and closes every box
    ArkaImpl(const ArkaImpl&) = delete;
    ArkaImpl& operator=(const ArkaImpl&) = delete;

    // Sets the home folder for boxes opened without a path. Touches no file.
    void init(std::string folder);
    // Opens the box (reading its file on the calling thread) or returns the open one. Names are
    // lower-cased; only [a-z0-9._-], no leading ".", at most 200 characters. Concurrent opens of
    // one name share one open and its result.
    Result<BoxPtr> openBox(std::string_view name, std::optional<std::string> path = std::nullopt);
    // The same, with the file read on a worker thread.
    std::shared_future<Result<BoxPtr>> openBoxAsync(std::string name,
                                                    std::optional<std::string> path = std::nullopt);
    Result<BoxPtr> box(std::string_view name) const;
    bool isBoxOpen(std::string_view name) const;
    // The values of a reference list, from its box (which must be open).
    Result<ValueList> resolveList(const ArkaList& list) const;
    // Waits for all file work of every open box and closes them.
    void closeAll();

private:
    std::shared_ptr<EngineState> state_;
};

// The process-wide engine.
class Arka {
public:
    static ArkaImpl& instance();
    static void init(std::string folder) { instance().init(std::move(folder)); }
    static Result<BoxPtr> openBox(std::string_view name,
                                  std::optional<std::string> path = std::nullopt) {
        return instance().openBox(name, std::move(path));
    }
    static Result<BoxPtr> box(std::string_view name) { return instance().box(name); }
    static bool isBoxOpen(std::string_view name) { return instance().isBoxOpen(name); }
    static void closeAll() { instance().closeAll(); }
};

}  // namespace vexaro::arka
