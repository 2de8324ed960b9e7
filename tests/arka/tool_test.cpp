// arka-tool against a box written by the engine.
#include "arka_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace vexaro::arka {
namespace {

std::string tool() { return std::getenv("ARKA_TOOL"); }

// The tool's output and error; run from `folder` when one is given, so relative paths start there.
std::string run(const std::string& args, int* status, const std::string& folder = {}) {
    std::string out;
    const std::string cd = folder.empty() ? "" : "cd " + folder + " && ";
    FILE* pipe = ::popen((cd + tool() + " " + args + " 2>&1").c_str(), "r");
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    *status = ::pclose(pipe);
    return out;
}

TEST(ToolTest, DumpGetPutKeysCompactClear) {
    testing::TempDir dir;
    {
        ArkaImpl engine;
        BoxPtr box = engine.openBox("core", dir.path()).value();
        ASSERT_TRUE(box->put("a", "abc").get().ok());
        ASSERT_TRUE(box->put(5u, 1.5).get().ok());
        ASSERT_TRUE(box->put("a", "second").get().ok());
    }
    const std::string file = dir.file("core.arka");
    int status = 0;
    std::string dump = run("dump " + file, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(dump.find("0          19       \"a\"                      4      \"abc\""),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("#5                       2      1.5"), std::string::npos) << dump;
    EXPECT_NE(dump.find("3 frames"), std::string::npos);

    EXPECT_EQ(run("get " + file + " a", &status), "second\n");
    EXPECT_EQ(run("put " + file + " b hello", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("keys " + file, &status), "#5\n\"a\"\n\"b\"\n");
    EXPECT_EQ(run("compact " + file, &status), "");
    EXPECT_NE(run("dump " + file, &status).find("3 frames"), std::string::npos);
    EXPECT_EQ(run("clear " + file, &status), "3 keys removed\n");
    EXPECT_NE(run("dump " + file, &status).find("0 frames, 0 bytes"), std::string::npos);
}

TEST(ToolTest, IntegerKeysOutOfRangeAreAClearError) {
    testing::TempDir dir;
    {
        ArkaImpl engine;
        BoxPtr box = engine.openBox("core", dir.path()).value();
        ASSERT_TRUE(box->put(4294967295u, "top").get().ok());
    }
    const std::string file = dir.file("core.arka");
    int status = 0;
    EXPECT_EQ(run("get " + file + " '#4294967295'", &status), "top\n");
    EXPECT_EQ(run("get " + file + " '#004294967295'", &status), "top\n");
    for (const char* key :
         {"#4294967296", "#99999999999999999999", "#0000000000000000000000000004294967296"}) {
        SCOPED_TRACE(key);
        for (const std::string command : {"get ", "put "}) {
            const std::string out =
                run(command + file + " '" + key + "'" + (command == "put " ? " v" : ""), &status);
            EXPECT_EQ(out, "arka-tool: integer keys run from #0 to #4294967295\n");
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 64) << status;
        }
    }
}

// Help is an answer, on standard output; a wrong command line is a usage error on stderr.
TEST(ToolTest, HelpGoesToStandardOutputAndUsageErrorsTo64) {
    // Standard output alone.
    auto stdoutOf = [](const std::string& args, int* status) {
        std::string out;
        FILE* pipe = ::popen((tool() + " " + args + " 2>/dev/null").c_str(), "r");
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        *status = ::pclose(pipe);
        return out;
    };
    int status = 0;
    const std::string help = stdoutOf("--help", &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(help.rfind("usage: arka-tool", 0), 0u) << help;
    EXPECT_EQ(stdoutOf("-h", &status), help);
    EXPECT_EQ(stdoutOf("frobnicate x.arka", &status), "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 64) << status;
    // The mistake is named in one line before the usage.
    struct Case {
        const char* args;
        const char* says;
    };
    for (const Case& c : {Case{"frobnicate x.arka", "unknown command frobnicate"},
                          Case{"--bogus", "unknown option --bogus"},
                          Case{"dump --bogus x.arka", "unknown option --bogus"},
                          Case{"", "no command"}, Case{"get x.arka", "get takes <file.arka> <key>"},
                          Case{"put x.arka k", "put takes <file.arka> <key> <text>"},
                          Case{"clear x.arka extra", "clear takes <file.arka>"}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run(c.args, &status), "arka-tool: " + std::string(c.says) + "\n" + help);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 64) << status;
    }
}

// A typo is answered with the usage before any file is touched, and a box the app holds is named so.
TEST(ToolTest, TyposTouchNothingAndAHeldBoxSaysWhoHoldsIt) {
    testing::TempDir dir;
    int status = 0;
    const std::string usage = run("--help", &status);
    // Relative paths, run from the temporary folder: the box would be made right there.
    for (const std::string args : {"frobnicate new.arka", "put new.arka onlykey",
                                   "compact new.arka extra", "dump new.arka extra"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(
            ::system(
                ("cd " + dir.path() + " && " + tool() + " " + args + " >/dev/null 2>&1").c_str()) >>
                8,
            64);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.arka")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.lock")));

    ArkaImpl engine;
    BoxPtr held = engine.openBox("held", dir.path()).value();
    const std::string file = dir.file("held.arka");
    EXPECT_EQ(run("frobnicate " + file, &status),
              "arka-tool: unknown command frobnicate\n" + usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 64) << status;
    EXPECT_EQ(run("compact " + file, &status),
              "arka-tool: the box is open in another process (is Vexaro running?)\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// A mistyped path makes no box and no folder: only put makes a box, in a folder that is there, and
// says that it did. A key or a text may start with "-".
TEST(ToolTest, OnlyPutMakesABoxAndSaysSo) {
    testing::TempDir dir;
    const auto runIn = [&](const std::string& args, int* status) {
        return run(args, status, dir.path());
    };
    int status = 0;
    for (const std::string path : {"typo.arka", "deep/er/typo.arka"}) {
        for (const std::string command : {"compact ", "clear ", "keys ", "dump ", "get "}) {
            const std::string args = command + path + (command == "get " ? " k" : "");
            SCOPED_TRACE(args);
            EXPECT_EQ(runIn(args, &status), "arka-tool: no such box " + path + "\n");
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        }
    }
    EXPECT_EQ(runIn("put nodir/x.arka k v", &status), "arka-tool: no such folder nodir\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    EXPECT_EQ(runIn("put new.arka -k -v", &status), "arka-tool: made the new box new.arka\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(runIn("put new.arka k v", &status), "");
    EXPECT_EQ(runIn("get new.arka -k", &status), "-v\n");
    EXPECT_EQ(runIn("keys new.arka", &status), "\"-k\"\n\"k\"\n");
    EXPECT_EQ(runIn("put New.arka k2 v", &status),
              "");  // the box's name is the file's in lower case
    EXPECT_EQ(runIn("clear new.arka", &status), "3 keys removed\n");
}

// The tool finds a box as the engine does: a box whose only file is its compacted copy is there, and
// a name is the same box in any case, for every command.
TEST(ToolTest, FindsTheBoxTheEngineOpens) {
    testing::TempDir dir;
    const auto runIn = [&](const std::string& args, int* status) {
        return run(args, status, dir.path());
    };
    int status = 0;
    {
        ArkaImpl engine;
        BoxPtr box = engine.openBox("box", dir.path()).value();
        ASSERT_TRUE(box->put("a", "one").get().ok());
        ASSERT_TRUE(box->put("b", "two").get().ok());
    }
    // What a crash during a compaction leaves: the compacted copy and no box file.
    std::filesystem::rename(dir.file("box.arka"), dir.file("box.arkac"));
    for (const std::string name : {"box.arka", "Box.arka"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(runIn("keys " + name, &status), "\"a\"\n\"b\"\n");
        EXPECT_EQ(runIn("get " + name + " b", &status), "two\n");
        EXPECT_EQ(status, 0);
        EXPECT_NE(runIn("dump " + name, &status).find("2 frames"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir.file("box.arka")));  // reading changes nothing
    }
    // The engine's own line says what the open did.
    EXPECT_EQ(runIn("compact box.arka", &status), "Restoring compacted file.\n");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("box.arka")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("box.arkac")));
    std::filesystem::rename(dir.file("box.arka"), dir.file("box.arkac"));
    EXPECT_EQ(runIn("clear box.arka", &status), "Restoring compacted file.\n2 keys removed\n");

    EXPECT_EQ(runIn("put Mixed.arka k v", &status), "arka-tool: made the new box ./mixed.arka\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("mixed.arka")));
    EXPECT_EQ(runIn("get Mixed.arka k", &status), "v\n");
    EXPECT_EQ(runIn("keys Mixed.arka", &status), "\"k\"\n");
    EXPECT_NE(runIn("dump Mixed.arka", &status).find("1 frames"), std::string::npos);
    EXPECT_EQ(runIn("compact Mixed.arka", &status), "");
    EXPECT_EQ(runIn("clear MIXED.arka", &status), "1 keys removed\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vexaro::arka
