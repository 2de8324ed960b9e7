// Two processes on one box, and a writer killed at random moments.
#include "arka_test_util.h"
#include "crash_values.h"

#include "arka/binary/binary_writer.h"
#include "arka/box/box_impl.h"
#include "arka/box/keystore.h"
#include "arka/registry/type_registry.h"
#include "arka/crypto/crc32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <map>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vexaro::arka {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A child process with a pipe to its stdin and one from its stdout.
class Child {
public:
    explicit Child(std::vector<std::string> args)
        : Child(std::getenv("ARKA_TEST_CHILD"), std::move(args)) {}
    Child(const char* program, std::vector<std::string> args) {
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Child() {
        closeStdin();
        ::close(stdout_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    std::string readLine() {
        std::string line;
        char c;
        while (::read(stdout_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }
    void closeStdin() {
        if (stdin_ >= 0)
            ::close(stdin_);
        stdin_ = -1;
    }
    void kill() { ::kill(pid_, SIGKILL); }
    // The exit status, or -signal.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProcessTest, SecondProcessCannotOpenAHeldBox) {
    TempDir dir;
    Child holder({"hold", dir.path(), "core"});
    ASSERT_EQ(holder.readLine(), "ready");
    const std::string before = readAll(dir.file("core.arka"));

    {
        ArkaImpl engine;
        auto box = engine.openBox("core", dir.path());
        ASSERT_FALSE(box.ok());
        EXPECT_EQ(box.status().code(), Status::Code::kIO);
    }
    // The failed open touched nothing of the holder's.
    EXPECT_TRUE(fs::exists(dir.file("core.lock")));
    EXPECT_EQ(readAll(dir.file("core.arka")), before);

    // And the other way round: a holder here keeps a second process out.
    holder.closeStdin();
    EXPECT_EQ(holder.wait(), 0);  // its box kept working: it wrote and closed cleanly
    ArkaImpl engine;
    auto box = engine.openBox("core", dir.path());
    ASSERT_TRUE(box.ok()) << box.status().toString();
    EXPECT_EQ((*box)->getString("holder"), "2");
    Child second({"hold", dir.path(), "core"});
    EXPECT_EQ(second.readLine().rfind("open-failed: ", 0), 0u);
    EXPECT_EQ(second.wait(), 2);
    EXPECT_TRUE((*box)->put("holder", "3").get().ok());
}

// Two processes take turns on one box as fast as they can: open, check their last write, write,
// close. Each close deletes the lock file, so the next open may lock a file that is deleted a
// moment later; a process that kept such a stale lock would write beside the other and lose data.
TEST(ProcessTest, TakingTurnsLosesNothing) {
    TempDir dir;
    Child a({"contend", dir.path(), "core", "0", "150"});
    Child b({"contend", dir.path(), "core", "1", "150"});
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    ArkaImpl engine;
    BoxPtr box = engine.openBox("core", dir.path()).value();
    EXPECT_EQ(box->getString("c0"), "149");
    EXPECT_EQ(box->getString("c1"), "149");
}

// Puts that nobody waits for, then a normal exit: every one of them is in the file, and the exit
// is clean (the child runs under the sanitizers too).
TEST(ProcessTest, UnawaitedPutsSurviveExit) {
    TempDir dir;
    Child child({"exit", dir.path(), "core", "5000"});
    EXPECT_EQ(child.wait(), 0);
    EXPECT_FALSE(fs::exists(dir.file("core.lock")));  // closed at exit
    ArkaImpl engine;
    BoxPtr box = engine.openBox("core", dir.path()).value();
    EXPECT_EQ(box->length().value(), 5000u);
    EXPECT_EQ(box->getString(testing::crashKey(4999) + "-4999"), testing::crashValue(4999));
}

// The writer puts without waiting, flushes every few dozen puts (printing what it flushed) and
// compacts all the while, and is killed with SIGKILL at random moments. Every reopen must succeed
// and show the box as it was after some prefix of the puts, one that holds everything flushed.
TEST(ProcessTest, KilledWriterLeavesAPrefixOfItsPuts) {
    int rounds = 50;
    if (const char* env = std::getenv("ARKA_CRASH_ROUNDS"))
        rounds = std::max(1, std::atoi(env));
    TempDir dir;
    std::mt19937 random(std::random_device{}());
    long next = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        long flushed = next - 1;
        {
            Child writer({"write", dir.path(), "crash", std::to_string(next)});
            ASSERT_EQ(writer.readLine(), "ready");
            // The kill comes after a random number of the writer's own flushes, so it lands
            // among its writes however fast or loaded the machine is.
            for (int seen = 0, wanted = int(random() % 4); seen < wanted;) {
                const std::string line = writer.readLine();
                if (line.empty())
                    break;
                if (line.rfind("flushed ", 0) == 0) {
                    flushed = std::max(flushed, std::stol(line.substr(8)));
                    ++seen;
                }
            }
            writer.kill();
            EXPECT_EQ(writer.wait(), -SIGKILL);
            for (std::string line; !(line = writer.readLine()).empty();) {
                if (line.rfind("flushed ", 0) == 0)
                    flushed = std::max(flushed, std::stol(line.substr(8)));
            }
        }
        ArkaImpl engine(io::Env::Default());
        auto box = engine.openBox("crash", dir.path());
        ASSERT_TRUE(box.ok()) << box.status().toString();
        // The prefix ends at the newest value any key holds.
        std::map<std::string, long> numbers;
        long last = -1;
        for (const Key& key : (*box)->keys().value()) {
            const std::string value = (*box)->getString(key).value_or("");
            auto number = testing::crashNumber(key.asString(), value);
            ASSERT_TRUE(number) << key.toString() << " holds " << value;
            numbers[key.asString()] = *number;
            last = std::max(last, *number);
        }
        ASSERT_GE(last, flushed) << "a flushed put is missing";
        ASSERT_GE(last, next - 1) << "the box went back";
        for (long k = 0; k < testing::kCrashKeys && k <= last; ++k) {
            const long expected = last - ((last - k) % testing::kCrashKeys);
            const std::string key = testing::crashKey(expected);
            ASSERT_EQ(numbers.count(key) ? numbers[key] : -1, expected)
                << key << " is not what the puts up to " << last << " left";
        }
        next = last + 1;
        // What this process saw must also be what the next one sees.
        ASSERT_TRUE((*box)->close().get().ok());
    }
    EXPECT_GT(next, rounds) << "the writer hardly wrote: the rounds tested little";
    std::printf("values written over %d rounds: %ld\n", rounds, next);
}

// A large batch killed while it is written: the format has no commit frame, so what a reopen
// shows is the box before the batch plus a prefix of the batch's entries, each value whole, and
// never less than what was acknowledged (the batch too, once it completed).
TEST(ProcessTest, KilledBatchLeavesAPrefixOfItsEntriesEachWhole) {
    int rounds = 24;
    if (const char* env = std::getenv("ARKA_CRASH_ROUNDS"))
        rounds = std::max(1, std::atoi(env) / 2);
    TempDir dir;
    std::mt19937 random(std::random_device{}());
    // The kill lands once the box's file has grown by a random part of what the batch adds
    // (measured in a round that is not killed), up to all of it: a place in the write, whatever
    // the machine's load.
    const std::filesystem::path file = std::filesystem::path(dir.path()) / "batch.arka";
    auto fileSize = [&file] {
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        return error ? 0L : long(size);
    };
    long batchBytes = 0;
    int torn = 0;
    for (int round = 0; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        bool done = false;
        {
            Child writer({"batch", dir.path(), "batch", std::to_string(round)});
            ASSERT_EQ(writer.readLine(), "acked " + std::to_string(round));
            ASSERT_EQ(writer.readLine(), "issued");
            const long before = fileSize();
            if (round == 0) {
                ASSERT_EQ(writer.readLine(), "done");
                done = true;
                batchBytes = fileSize() - before;
                ASSERT_GT(batchBytes, 0);
            } else {
                const long target =
                    before + batchBytes / 8 + long(random() % (batchBytes * 7 / 8 + 1));
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (fileSize() < target && std::chrono::steady_clock::now() < limit)
                    std::this_thread::yield();
            }
            writer.kill();
            EXPECT_EQ(writer.wait(), -SIGKILL);
            for (std::string line; !(line = writer.readLine()).empty();)
                done |= line == "done";
        }
        ArkaImpl engine(io::Env::Default());
        auto box = engine.openBox("batch", dir.path());
        ASSERT_TRUE(box.ok()) << box.status().toString();
        EXPECT_EQ((*box)->getString("acked").value_or(""), std::to_string(round))
            << "an acknowledged put is missing";
        long present = 0;
        while (present < testing::kBatchEntries && (*box)->getString(testing::batchKey(present)))
            ++present;
        for (long i = 0; i < testing::kBatchEntries; ++i) {
            const auto value = (*box)->getString(testing::batchKey(i));
            if (i < present)
                ASSERT_EQ(*value, testing::batchValue(round, i))
                    << "entry " << i << " is not whole";
            else
                ASSERT_FALSE(value.has_value())
                    << "entry " << i << " survived without entry " << present;
        }
        EXPECT_EQ((*box)->length().value(), size_t(present) + 1);
        if (done) {
            EXPECT_EQ(present, testing::kBatchEntries) << "a completed batch is not whole";
        }
        torn += present > 0 && present < testing::kBatchEntries;
        ASSERT_TRUE((*box)->close().get().ok());
    }
    std::printf("rounds whose kill tore the batch: %d of %d (the batch adds %ld bytes)\n", torn,
                rounds, batchBytes);
}

// One frame with a right checksum around `value`, padded to `size` bytes.
std::string craftedFrame(std::string value, size_t size) {
    std::string frame(4, '\0');
    frame += std::string("\x01\x01x", 3) + value;
    frame.resize(size - 4, '\0');
    const auto length = static_cast<uint32_t>(size);
    std::memcpy(frame.data(), &length, 4);
    const uint32_t crc =
        crypto::crc32(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    frame.append(reinterpret_cast<const char*>(&crc), 4);
    return frame;
}

std::string count(uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); }

// Small files whose counts claim far more than they hold: the open fails cleanly, and its memory
// stays within a small multiple of the file, here under a cap of 64 MB.
TEST(ProcessTest, CraftedCountsOpenWithinBoundedMemory) {
    constexpr size_t kMB = 1 << 20;
    std::string nested;  // 63 lists, each claiming about all the bytes left, then an unknown type
    for (int level = 0; level < 63; ++level)
        nested += "\x0a" + count(static_cast<uint32_t>(kMB - 16 - 5 * level));
    nested += "\xee";
    std::string map = "\x0b" + count(2000000);  // two million pairs claimed, two present
    map += std::string("\x00\x00\x00\x00", 4) + "\xee";
    struct Case {
        const char* name;
        std::string value;
        size_t size;
        const char* error;
    } cases[] = {
        {"nested lists", nested, kMB,
         "ArkaError: Cannot read, unknown typeId: 238. Did you forget to register an adapter?"},
        {"map", map, 4 * kMB,
         "ArkaError: Cannot read, unknown typeId: 238. Did you forget to register an adapter?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::ofstream(dir.file("crafted.arka"), std::ios::binary) << craftedFrame(c.value, c.size);
        Child opener(std::getenv("ARKA_MEMORY_CHILD"),
                     {dir.path(), "crafted", std::to_string(64 * kMB)});
        EXPECT_EQ(opener.readLine(), std::string("open: ") + c.error);
        const std::string peak = opener.readLine();
        EXPECT_EQ(opener.wait(), 0) << "the open went past the memory cap";
        ASSERT_EQ(peak.rfind("peak: ", 0), 0u);
        EXPECT_LT(std::stoull(peak.substr(6)), 8 * c.size) << peak;
        EXPECT_EQ(readAll(dir.file("crafted.arka")).size(), c.size);  // left as it was
    }
}

// A large value costs the box no memory once it is written, nor when a box holding it opens:
// measured on the heap of a process of its own.
TEST(ProcessTest, LargeValuesAreNotHeldInMemory) {
    constexpr size_t kMB = 1 << 20;
    constexpr size_t kValue = 16 * kMB;
    TempDir dir;
    {
        Child writer(std::getenv("ARKA_MEMORY_CHILD"),
                     {dir.path(), "large", std::to_string(64 * kMB), std::to_string(kValue)});
        EXPECT_EQ(writer.readLine(), "open: OK");
        EXPECT_EQ(writer.readLine().rfind("peak: ", 0), 0u);
        const std::string held = writer.readLine();
        EXPECT_EQ(writer.wait(), 0);
        ASSERT_EQ(held.rfind("held: ", 0), 0u) << held;
        EXPECT_LT(std::stoull(held.substr(6)), kMB) << held;
    }
    ASSERT_GT(readAll(dir.file("large.arka")).size(), kValue);
    // Under a cap of half the value: an open that kept it would end with bad_alloc.
    Child opener(std::getenv("ARKA_MEMORY_CHILD"),
                 {dir.path(), "large", std::to_string(kValue / 2)});
    EXPECT_EQ(opener.readLine(), "open: OK");
    const std::string peak = opener.readLine();
    EXPECT_EQ(opener.wait(), 0) << "the open went past the memory cap";
    ASSERT_EQ(peak.rfind("peak: ", 0), 0u) << peak;
    EXPECT_LT(std::stoull(peak.substr(6)), kValue / 2) << peak;
}

// A compaction lists the frames it keeps a window at a time: on a box of 300,000 keys, where a
// list of every frame it keeps would take some 17 MB, it needs a small fraction of that, measured on
// the heap of a process of its own; and it keeps every key.
TEST(ProcessTest, CompactionMemoryDoesNotGrowWithTheKeys) {
    constexpr size_t kMB = 1 << 20;
    constexpr int kKeys = 300000;
    TempDir dir;
    {
        ArkaImpl engine;
        BoxPtr box = engine.openBox("many", dir.path()).value();
        std::vector<std::pair<Key, Value>> batch;
        for (int i = 0; i < kKeys; ++i) {
            batch.emplace_back(static_cast<uint32_t>(i), "v" + std::to_string(i));
            if (batch.size() == 50000) {
                ASSERT_TRUE(box->putAll(std::move(batch)).get().ok());
                batch.clear();
            }
        }
        // Garbage spread over the file, just short of the share that compacts on its own.
        for (int i = 0; i < kKeys; i += 8)
            batch.emplace_back(static_cast<uint32_t>(i), "w" + std::to_string(i));
        ASSERT_TRUE(box->putAll(std::move(batch)).get().ok());
        ASSERT_TRUE(box->close().get().ok());
    }
    const auto before = fs::file_size(dir.file("many.arka"));
    Child compactor(std::getenv("ARKA_MEMORY_CHILD"),
                    {dir.path(), "many", std::to_string(256 * kMB), "compact"});
    EXPECT_EQ(compactor.readLine(), "open: OK");
    EXPECT_EQ(compactor.readLine().rfind("peak: ", 0), 0u);
    EXPECT_EQ(compactor.readLine(), "compact: OK");
    const std::string peak = compactor.readLine();
    EXPECT_EQ(compactor.wait(), 0);
    ASSERT_EQ(peak.rfind("compact peak: ", 0), 0u) << peak;
    EXPECT_LT(std::stoull(peak.substr(14)), 6 * kMB) << peak;
    EXPECT_LT(fs::file_size(dir.file("many.arka")), before);

    ArkaImpl engine;
    BoxPtr box = engine.openBox("many", dir.path()).value();
    ASSERT_EQ(box->length().value(), static_cast<size_t>(kKeys));
    for (int i = 0; i < kKeys; i += 997)
        EXPECT_EQ(box->getString(static_cast<uint32_t>(i)), (i % 8 ? "v" : "w") + std::to_string(i))
            << i;
    EXPECT_EQ(static_cast<BoxImpl*>(box.get())->deletedEntries(), 0u);
}

// An open reads a long history (every key written a hundred times, as a box that was never
// compacted holds it) within a fixed budget beyond its live keys: it folds the replaced frames
// away as it goes rather than listing all of them first. Measured on the heap of a process of
// its own; the box then holds the newest value of each key and counts the rest as garbage.
TEST(ProcessTest, OpenOfALongHistoryStaysWithinABudget) {
    constexpr size_t kMB = 1 << 20;
    constexpr int kKeys = 3000, kWrites = 100;
    TempDir dir;
    {
        TypeRegistry registry;
        registry.registerDefaultAdapters();
        std::ofstream out(dir.file("history.arka"), std::ios::binary);
        for (int w = 0; w < kWrites; ++w) {
            BinaryWriter writer(registry);
            for (int k = 0; k < kKeys; ++k)
                ASSERT_TRUE(writer
                                .writeFrame(Frame::put(
                                    Key("key-" + std::to_string(k)),
                                    Value("w" + std::to_string(w) + "-" + std::to_string(k))))
                                .ok());
            const std::string_view bytes = writer.toBytes();
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
    Child opener(std::getenv("ARKA_MEMORY_CHILD"),
                 {dir.path(), "history", std::to_string(64 * kMB)});
    EXPECT_EQ(opener.readLine(), "open: OK");
    const std::string peak = opener.readLine();
    EXPECT_EQ(opener.wait(), 0) << "the open went past the memory cap";
    ASSERT_EQ(peak.rfind("peak: ", 0), 0u) << peak;
    EXPECT_LT(std::stoull(peak.substr(6)), KeystoreLoader::kFoldBudget + 4 * kMB) << peak;

    ArkaImpl engine;
    BoxPtr box = engine.openBox("history", dir.path()).value();
    ASSERT_EQ(box->length().value(), static_cast<size_t>(kKeys));
    for (int k = 0; k < kKeys; k += 97)
        EXPECT_EQ(box->getString("key-" + std::to_string(k)),
                  "w" + std::to_string(kWrites - 1) + "-" + std::to_string(k));
    EXPECT_EQ(static_cast<BoxImpl*>(box.get())->deletedEntries(), uint64_t{kKeys} * (kWrites - 1));
}

}  // namespace
}  // namespace vexaro::arka
