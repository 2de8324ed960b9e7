// Failures injected through the file-system seam: a box always reopens with its last good
// content, and a failed compaction leaves the box working on its old file.
#include "arka_test_util.h"
#include "crash_values.h"

#include "arka/box/box_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace vexaro::arka {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// kHold: the write waits until the test releases it (see FaultEnv::waitHeld); kTornHold writes
// two fifths of its bytes first, so that the file meanwhile is what a crash in the write leaves.
enum class Fault {
    kNone,
    kFailWrite,
    kShortWrite,
    kDiskFull,
    kFailSync,
    kFailRename,
    kHold,
    kTornHold
};

// Fails the armed call once (file writes: every write to a ".arka" or ".arkac" file).
class FaultEnv : public io::EnvWrapper {
public:
    FaultEnv() : EnvWrapper(io::Env::Default()) {}

    // Fails the call after `skip` calls of the same kind have gone through.
    void arm(Fault fault, int skip = 0) {
        skip_ = skip;
        fault_ = fault;
    }
    Fault armed() const { return fault_; }
    int syncs() const { return syncs_; }
    int writes() const { return writes_; }

    // Waits (with a generous bound) until `n` writes in all have been held.
    bool waitHeld(int n) {
        std::unique_lock lock(holdMu_);
        return holdCv_.wait_for(lock, std::chrono::seconds(60), [&] { return held_ >= n; });
    }
    // Lets the held writes go on.
    void release() {
        std::lock_guard lock(holdMu_);
        released_ = held_;
        holdCv_.notify_all();
    }
    int dirSyncs() const { return dirSyncs_; }

    class File : public io::WritableFile {
    public:
        File(FaultEnv& env, std::unique_ptr<io::WritableFile> base)
            : env_(env), base_(std::move(base)) {}
        Status write(std::string_view data) override {
            ++env_.writes_;
            switch (const Fault fault =
                        env_.take({Fault::kFailWrite, Fault::kShortWrite, Fault::kDiskFull,
                                   Fault::kHold, Fault::kTornHold})) {
            case Fault::kHold:
            case Fault::kTornHold: {
                if (fault == Fault::kTornHold) {
                    const size_t first = data.size() * 2 / 5;
                    if (Status s = base_->write(data.substr(0, first)); !s.ok())
                        return s;
                    data.remove_prefix(first);
                }
                std::unique_lock lock(env_.holdMu_);
                const int mine = ++env_.held_;
                env_.holdCv_.notify_all();
                env_.holdCv_.wait(lock, [&] { return env_.released_ >= mine; });
                return base_->write(data);
            }
            case Fault::kFailWrite: return Status::IOError("injected: Input/output error");
            case Fault::kShortWrite:
                (void)base_->write(data.substr(0, data.size() / 2));
                return Status::IOError("injected: short write");
            case Fault::kDiskFull:
                (void)base_->write(data.substr(0, data.size() / 3));
                return Status::IOError("injected: No space left on device");
            default: return base_->write(data);
            }
        }
        Status seek(uint64_t p) override { return base_->seek(p); }
        Status truncate(uint64_t s) override { return base_->truncate(s); }
        Status sync() override {
            ++env_.syncs_;
            if (env_.take({Fault::kFailSync}) != Fault::kNone)
                return Status::IOError("injected: sync failed");
            return base_->sync();
        }
        Status close() override { return base_->close(); }
        uint64_t position() const override { return base_->position(); }

    private:
        FaultEnv& env_;
        std::unique_ptr<io::WritableFile> base_;
    };

    Result<std::unique_ptr<io::WritableFile>> openWritable(const std::string& p, bool t) override {
        auto file = target()->openWritable(p, t);
        if (!file.ok())
            return file;
        return std::unique_ptr<io::WritableFile>(new File(*this, std::move(*file)));
    }
    Status renameFile(const std::string& f, const std::string& t) override {
        if (take({Fault::kFailRename}) != Fault::kNone)
            return Status::IOError("injected: rename failed");
        return target()->renameFile(f, t);
    }
    Status syncDir(const std::string& p) override {
        ++dirSyncs_;
        return target()->syncDir(p);
    }
    void console(std::string_view line) override { lines.emplace_back(line); }

    std::vector<std::string> lines;

private:
    Fault take(std::initializer_list<Fault> kinds) {
        for (Fault k : kinds) {
            if (fault_ != k)
                continue;
            if (skip_ > 0) {
                --skip_;
                return Fault::kNone;
            }
            Fault expected = k;
            if (fault_.compare_exchange_strong(expected, Fault::kNone))
                return k;
        }
        return Fault::kNone;
    }

    std::atomic<Fault> fault_{Fault::kNone};
    std::atomic<int> skip_{0};
    std::atomic<int> syncs_{0};
    std::atomic<int> writes_{0};
    std::mutex holdMu_;
    std::condition_variable holdCv_;
    int held_ = 0;
    int released_ = 0;
    std::atomic<int> dirSyncs_{0};
};

class FaultTest : public ::testing::Test {
protected:
    BoxPtr open(ArkaImpl& engine) {
        auto box = engine.openBox("core", dir_.path());
        EXPECT_TRUE(box.ok()) << box.status().toString();
        return box.ok() ? *box : nullptr;
    }

    // What a fresh process would read.
    std::map<std::string, std::string> reopen() {
        ArkaImpl engine(&env_);
        BoxPtr box = open(engine);
        std::map<std::string, std::string> out;
        for (const Key& k : box->keys().value())
            out[k.asString()] = box->getString(k).value_or("?");
        return out;
    }

    TempDir dir_;
    FaultEnv env_;
};

TEST_F(FaultTest, FailedAppendLeavesLastGoodContent) {
    for (Fault fault : {Fault::kFailWrite, Fault::kShortWrite, Fault::kDiskFull}) {
        SCOPED_TRACE(static_cast<int>(fault));
        fs::remove(dir_.file("core.arka"));
        env_.lines.clear();
        {
            ArkaImpl engine(&env_);
            BoxPtr box = open(engine);
            ASSERT_TRUE(box->put("a", "1").get().ok());
            const auto size = fs::file_size(dir_.file("core.arka"));
            env_.arm(fault);
            // "b" is large enough to go out uncopied, in a write of several pieces.
            Status s =
                box->putAll({{"a", "2"}, {"b", std::string(1500000, 'b')}, {"c", "x"}}).get();
            EXPECT_EQ(s.code(), Status::Code::kIO);
            // Undone in memory and cut back on disk.
            EXPECT_EQ(box->getString("a"), "1");
            EXPECT_FALSE(box->get("b").value());
            EXPECT_EQ(fs::file_size(dir_.file("core.arka")), size);
            ASSERT_TRUE(box->put("c", "3").get().ok());  // starts where the failed batch did
        }
        EXPECT_EQ(reopen(), (std::map<std::string, std::string>{{"a", "1"}, {"c", "3"}}));
        EXPECT_TRUE(env_.lines.empty());  // nothing torn was left to repair
    }
}

// A large value kept in the file comes back, readable, when the write that replaced it fails;
// a listener is told the value it got back.
TEST_F(FaultTest, FailedAppendOverALargeValueBringsItBack) {
    const std::string old(200000, 'o');
    {
        ArkaImpl engine(&env_);
        BoxPtr box = open(engine);
        ASSERT_TRUE(box->put("big", old).get().ok());
        std::vector<std::string> seen;
        box->watch([&](const BoxEvent& e) {
            const std::string* text = e.value ? e.value->string() : nullptr;
            seen.push_back(text ? std::to_string(text->size()) + text->substr(0, 1) : "?");
        });
        env_.arm(Fault::kDiskFull);
        EXPECT_EQ(box->put("big", std::string(300000, 'n')).get().code(), Status::Code::kIO);
        EXPECT_EQ(seen, (std::vector<std::string>{"300000n", "200000o"}));
        EXPECT_EQ(box->getString("big"), old);
        ASSERT_TRUE(box->put("after", "1").get().ok());
        EXPECT_EQ(box->getString("big"), old);
    }
    EXPECT_EQ(reopen(), (std::map<std::string, std::string>{{"after", "1"}, {"big", old}}));
}

TEST_F(FaultTest, FailedCompactionKeepsTheOldFile) {
    struct Case {
        Fault fault;
        int skip;  // writes to let through first: the append that triggers the compaction
    } cases[] = {{Fault::kFailRename, 0},
                 {Fault::kFailSync, 0},
                 {Fault::kFailWrite, 1},
                 {Fault::kDiskFull, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        fs::remove(dir_.file("core.arka"));
        {
            ArkaImpl engine(&env_);
            BoxPtr box = open(engine);
            ASSERT_TRUE(box->put("other", "x").get().ok());
            for (int i = 1; i <= 61; ++i)
                ASSERT_TRUE(box->put("k", std::to_string(i)).get().ok());
            // The 62nd put compacts; its failure is the put's result, and its value stays.
            env_.arm(c.fault, c.skip);
            EXPECT_FALSE(box->put("k", "62").get().ok());
            EXPECT_EQ(box->getString("k"), "62");
            // The box goes on with its old file, and no further compaction until it is reopened.
            const auto size = fs::file_size(dir_.file("core.arka"));
            for (int i = 63; i <= 200; ++i)
                ASSERT_TRUE(box->put("k", std::to_string(i)).get().ok());
            EXPECT_GT(fs::file_size(dir_.file("core.arka")), size);
        }
        auto content = reopen();
        EXPECT_EQ(content["other"], "x");
        EXPECT_EQ(content["k"], "200");
        EXPECT_FALSE(fs::exists(dir_.file("core.arkac")));  // the next open removes the leftover
    }
}

TEST_F(FaultTest, CompactionSyncsFileAndFolder) {
    ArkaImpl engine(&env_);
    BoxPtr box = open(engine);
    for (int i = 1; i <= 61; ++i)
        ASSERT_TRUE(box->put("k", std::to_string(i)).get().ok());
    EXPECT_EQ(env_.syncs(), 0);  // appends are not synced
    ASSERT_TRUE(box->put("k", "62").get().ok());
    EXPECT_EQ(env_.syncs(), 1);     // the compacted file, before the rename
    EXPECT_EQ(env_.dirSyncs(), 1);  // the folder, after it
}

// The box holds "b" (61 times replaced) and "a" = "1". Then, without waiting, "b" is put once more
// (its write compacts the file) and "a" = "2", whose write comes after that compaction and meets
// `second`. Returns the two puts' completions.
std::pair<Completion, Completion> putAcrossCompaction(FaultEnv& env, Box& box, Fault second,
                                                      int skip) {
    for (int i = 1; i <= 61; ++i)
        EXPECT_TRUE(box.put("b", std::to_string(i)).get().ok());
    EXPECT_TRUE(box.put("a", "1").get().ok());
    // Hold the append of "b" so that "a" = "2" is queued behind it and its compaction.
    env.arm(Fault::kHold);
    Completion b = box.put("b", "62");
    EXPECT_TRUE(env.waitHeld(1));
    Completion a = box.put("a", "2");
    env.arm(second, skip);
    env.release();
    return {b, a};
}

// What a process killed at this moment would leave: the box file as it is now, opened elsewhere.
std::map<std::string, std::string> snapshot(const TempDir& from) {
    TempDir copy;
    fs::copy_file(from.file("core.arka"), copy.file("core.arka"));
    ArkaImpl engine;
    BoxPtr box = engine.openBox("core", copy.path()).value();
    std::map<std::string, std::string> out;
    for (const Key& k : box->keys().value())
        out[k.asString()] = box->getString(k).value_or("?");
    return out;
}

TEST_F(FaultTest, CompactionKeepsWhatAQueuedPutWillReplace) {
    ArkaImpl engine(&env_);
    BoxPtr box = open(engine);
    // The compaction's own write goes through; the append of "a" = "2" is held.
    auto [b, a] = putAcrossCompaction(env_, *box, Fault::kHold, 1);
    ASSERT_TRUE(b.get().ok());  // its compaction has ended
    ASSERT_TRUE(env_.waitHeld(2));
    EXPECT_EQ(snapshot(dir_), (std::map<std::string, std::string>{{"a", "1"}, {"b", "62"}}));
    env_.release();
    ASSERT_TRUE(a.get().ok());
    EXPECT_EQ(snapshot(dir_), (std::map<std::string, std::string>{{"a", "2"}, {"b", "62"}}));
}

// The failed put's key goes back to a frame that the compaction moved; later compactions must
// copy it from its new place.
TEST_F(FaultTest, FailedAppendAfterCompactionLosesNothingLater) {
    {
        ArkaImpl engine(&env_);
        BoxPtr box = open(engine);
        auto [b, a] = putAcrossCompaction(env_, *box, Fault::kDiskFull, 1);
        EXPECT_TRUE(b.get().ok());
        EXPECT_EQ(a.get().code(), Status::Code::kIO);
        EXPECT_EQ(box->getString("a"), "1");
        for (int i = 63; i <= 132; ++i)  // compacts again on the way
            ASSERT_TRUE(box->put("b", std::to_string(i)).get().ok());
        EXPECT_LT(static_cast<BoxImpl*>(box.get())->deletedEntries(), 61u);
    }
    EXPECT_EQ(reopen(), (std::map<std::string, std::string>{{"a", "1"}, {"b", "132"}}));
    EXPECT_TRUE(env_.lines.empty());
}

// The same after a reopen, where the box holds its keys as records, with the failed put made
// before the compaction lists the frames and while it copies them: the record the put replaced
// comes back at its new place, and a record nobody touched follows the compaction too.
TEST_F(FaultTest, FailedAppendOverARecordAfterCompactionLosesNothingLater) {
    struct Case {
        const char* name;
        int heldWrite;  // 0: the append of "b", 1: the compaction's write
    } cases[] = {{"put before the compaction", 0}, {"put during the compaction", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_.file("core.arka"));
        {
            ArkaImpl engine(&env_);
            BoxPtr box = open(engine);
            for (int i = 1; i <= 61; ++i)
                ASSERT_TRUE(box->put("b", std::to_string(i)).get().ok());
            ASSERT_TRUE(box->putAll({{"a", "1"}, {"c", "3"}}).get().ok());
        }
        {
            ArkaImpl engine(&env_);
            BoxPtr box = open(engine);
            env_.arm(Fault::kHold, c.heldWrite);
            Completion b = box->put("b", "62");  // compacts the file
            ASSERT_TRUE(env_.waitHeld(static_cast<int>(&c - cases) +
                                      1));  // holds so far, this one included
            Completion a = box->put("a", "2");
            env_.arm(Fault::kDiskFull, 1 - c.heldWrite);
            env_.release();
            EXPECT_TRUE(b.get().ok());
            EXPECT_EQ(a.get().code(), Status::Code::kIO);
            EXPECT_EQ(box->getString("a"), "1");
            for (int i = 63; i <= 132; ++i)  // compacts again on the way
                ASSERT_TRUE(box->put("b", std::to_string(i)).get().ok());
            EXPECT_LT(static_cast<BoxImpl*>(box.get())->deletedEntries(), 61u);
        }
        EXPECT_EQ(reopen(),
                  (std::map<std::string, std::string>{{"a", "1"}, {"b", "132"}, {"c", "3"}}));
        EXPECT_TRUE(env_.lines.empty());
    }
}

// Puts queued behind a write go out together in one write, and none of them completes before
// its bytes are in the file.
TEST_F(FaultTest, QueuedPutsShareOneWrite) {
    ArkaImpl engine(&env_);
    BoxPtr box = open(engine);
    env_.arm(Fault::kHold);
    Completion first = box->put("first", "1");
    ASSERT_TRUE(env_.waitHeld(1));
    std::vector<Completion> queued;
    for (int i = 0; i < 2000; ++i)
        queued.push_back(box->put("k" + std::to_string(i), std::string(100, 'v')));
    EXPECT_NE(queued.front().wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const int before = env_.writes();
    env_.release();
    for (auto& c : queued)
        ASSERT_TRUE(c.get().ok());
    EXPECT_TRUE(first.get().ok());
    // About 230 KB: one write, or a few when the group is split by size.
    EXPECT_LE(env_.writes() - before, 2);
    EXPECT_EQ(snapshot(dir_).size(), 2001u);
}

// A batch torn by a crash during its write: the format has no commit frame, so the file then
// holds the box before the batch and a prefix of the batch's entries, each value whole.
TEST_F(FaultTest, BatchTornInItsWriteLeavesAPrefixOfItsEntriesEachWhole) {
    ArkaImpl engine(&env_);
    BoxPtr box = open(engine);
    ASSERT_TRUE(box->put("before", "1").get().ok());
    const long entries = 3000;
    std::vector<std::pair<Key, Value>> batch;
    for (long i = 0; i < entries; ++i)
        batch.emplace_back(testing::batchKey(i), testing::batchValue(0, i));
    env_.arm(Fault::kTornHold);
    Completion written = box->putAll(std::move(batch));
    ASSERT_TRUE(env_.waitHeld(1));
    std::map<std::string, std::string> image = snapshot(dir_);  // what a crash now would leave
    env_.release();
    ASSERT_TRUE(written.get().ok());
    EXPECT_EQ(image["before"], "1");
    long present = 0;
    while (present < entries && image.count(testing::batchKey(present)))
        ++present;
    EXPECT_GT(present, 0);
    EXPECT_LT(present, entries);
    for (long i = 0; i < present; ++i)
        ASSERT_EQ(image[testing::batchKey(i)], testing::batchValue(0, i))
            << "entry " << i << " is not whole";
    EXPECT_EQ(image.size(), size_t(present) + 1) << "an entry survived past the prefix";
    // Once acknowledged the batch is whole.
    EXPECT_EQ(snapshot(dir_).size(), size_t(entries) + 1);
}

}  // namespace
}  // namespace vexaro::arka
