// Failures injected through the file-system seam: a box always reopens with its last good
// content, and a failed compaction leaves the box working on its old file.
#include "arka_test_util.h"

#include "arka/box/box_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace vexaro::arka {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

enum class Fault { kNone, kFailWrite, kShortWrite, kDiskFull, kFailSync, kFailRename };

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
    int dirSyncs() const { return dirSyncs_; }

    class File : public io::WritableFile {
    public:
        File(FaultEnv& env, std::unique_ptr<io::WritableFile> base) : env_(env), base_(std::move(base)) {}
        Status write(std::string_view data) override {
            switch (env_.take({Fault::kFailWrite, Fault::kShortWrite, Fault::kDiskFull})) {
            case Fault::kFailWrite:
                return Status::IOError("injected: Input/output error");
            case Fault::kShortWrite:
                (void)base_->write(data.substr(0, data.size() / 2));
                return Status::IOError("injected: short write");
            case Fault::kDiskFull:
                (void)base_->write(data.substr(0, data.size() / 3));
                return Status::IOError("injected: No space left on device");
            default:
                return base_->write(data);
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
            Status s = box->putAll({{"a", "2"}, {"b", std::string(5000, 'b')}}).get();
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

TEST_F(FaultTest, FailedCompactionKeepsTheOldFile) {
    struct Case {
        Fault fault;
        int skip;  // writes to let through first: the append that triggers the compaction
    } cases[] = {{Fault::kFailRename, 0}, {Fault::kFailSync, 0}, {Fault::kFailWrite, 1}, {Fault::kDiskFull, 1}};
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

}  // namespace
}  // namespace vexaro::arka
