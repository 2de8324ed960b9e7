// Engine and boxes over the real file system: names, files, compaction rule, clear, recovery.
#include "arka_test_util.h"

#include "arka/backend/storage_backend.h"
#include "arka/binary/binary_reader.h"
#include "arka/binary/binary_writer.h"
#include "arka/box/box_impl.h"
#include "arka/crypto/crc32.h"
#include "arka/registry/type_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace vexaro::arka {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleEnv;
using testing::TempDir;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string frameBytes(const Frame& frame) {
    TypeRegistry registry;
    BinaryWriter writer(registry);
    EXPECT_TRUE(writer.writeFrame(frame).ok());
    return std::string(writer.toBytes());
}

// Number of good frames at the start of a box file.
size_t countFrames(const std::string& path) {
    const std::string bytes = readAll(path);
    TypeRegistry registry;
    BinaryReader reader(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                        registry);
    size_t n = 0;
    while (reader.position() < bytes.size()) {
        auto frame = reader.readFrame(0);
        if (!frame.ok() || !frame->has_value())
            break;
        ++n;
    }
    return n;
}

int mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class BoxTest : public ::testing::Test {
protected:
    BoxTest() { engine_->init(dir_.path()); }

    BoxPtr open(std::string_view name) {
        auto box = engine_->openBox(name);
        EXPECT_TRUE(box.ok()) << box.status().toString();
        return box.ok() ? *box : nullptr;
    }

    // A new engine on the same folder, as after a restart.
    void restart() {
        engine_.reset();
        engine_ = std::make_unique<ArkaImpl>(&env_);
        engine_->init(dir_.path());
    }

    TempDir dir_;
    ConsoleEnv env_;
    std::unique_ptr<ArkaImpl> engine_ = std::make_unique<ArkaImpl>(&env_);
};

TEST_F(BoxTest, OneBoxPerLowerCasedName) {
    BoxPtr upper = open("Arka-Vexaro-Box");
    BoxPtr lower = open("arka-vexaro-box");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(upper->name(), "arka-vexaro-box");
    EXPECT_TRUE(fs::exists(dir_.file("arka-vexaro-box.arka")));
    EXPECT_TRUE(fs::exists(dir_.file("arka-vexaro-box.lock")));
    EXPECT_TRUE(engine_->isBoxOpen("ARKA-VEXARO-BOX"));
}

TEST_F(BoxTest, ConcurrentOpensShareOneOpen) {
    std::vector<std::shared_future<Result<BoxPtr>>> opens;
    for (int i = 0; i < 8; ++i)
        opens.push_back(engine_->openBoxAsync(i % 2 ? "kiv-7" : "KIV-7"));
    BoxPtr first = opens[0].get().value();
    for (auto& o : opens) {
        ASSERT_TRUE(o.get().ok()) << o.get().status().toString();
        EXPECT_EQ(o.get().value(), first);
    }
}

TEST_F(BoxTest, FilesArePrivateWhateverTheUmask) {
    const mode_t old = ::umask(0);
    ArkaImpl engine(&env_);
    const std::string folder = dir_.file("app/support/localData/");
    auto box = engine.openBox("core", folder);
    ::umask(old);
    ASSERT_TRUE(box.ok()) << box.status().toString();
    // Joined with "/", one trailing "/" dropped.
    EXPECT_EQ(mode(dir_.file("app/support/localData/core.arka")), 0600);
    EXPECT_EQ(mode(dir_.file("app/support/localData/core.lock")), 0600);
    EXPECT_EQ(mode(dir_.file("app/support/localData")), 0700);
    EXPECT_EQ(mode(dir_.file("app")), 0700);
}

TEST_F(BoxTest, NamesAreCheckedBeforeAnyFile) {
    const std::string folder = dir_.file("untouched");
    for (std::string name :
         std::vector<std::string>{"", ".hidden", "a/b", "a\\b", "..", "has space", "caf\xc3\xa9",
                                  std::string(201, 'a'), "x:y"}) {
        SCOPED_TRACE(name);
        auto box = engine_->openBox(name, folder);
        ASSERT_FALSE(box.ok());
        EXPECT_TRUE(box.status().isArkaError());
    }
    EXPECT_FALSE(fs::exists(folder));
    for (std::string name :
         std::vector<std::string>{std::string(200, 'a'), "kiv-12", "a.b_c", "UPPER"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(engine_->openBox(name, folder).ok());
    }
}

TEST_F(BoxTest, EngineErrors) {
    ArkaImpl bare(&env_);
    auto box = bare.openBox("core");
    ASSERT_FALSE(box.ok());
    EXPECT_EQ(box.status().toString(),
              "ArkaError: You need to initialize Arka or provide a path to store the box.");
    EXPECT_EQ(bare.box("core").status().toString(),
              "ArkaError: Box not found. Did you forget to call Arka.openBox()?");
    EXPECT_EQ(bare.resolveList(ArkaList{"other", {}}).status().toString(),
              "ArkaError: To use this list, you have to open the box \"other\" first.");
    try {
        throwIfError(box.status());
        FAIL();
    } catch (const ArkaError& e) {
        EXPECT_STREQ(e.what(),
                     "ArkaError: You need to initialize Arka or provide a path to store the box.");
    }
}

TEST_F(BoxTest, ValuesAreVisibleAtOnceAndSurviveRestart) {
    BoxPtr box = open("core");
    Completion done = box->put("language-code", "en");
    EXPECT_EQ(box->getString("language-code"), "en");  // before the write is confirmed
    EXPECT_TRUE(box->putAll({{"a", "1"}, {"b", "2"}, {7u, 3.5}}).get().ok());
    EXPECT_TRUE(done.get().ok());
    EXPECT_EQ(box->length().value(), 4u);

    restart();
    box = open("core");
    EXPECT_EQ(box->getString("language-code"), "en");
    EXPECT_EQ(box->get(7u).value(), std::optional<Value>(3.5));
    EXPECT_EQ(box->get("missing").value(), std::nullopt);
    auto keys = box->keys().value();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], Key(7u));  // integers first
    EXPECT_EQ(keys[1], Key("a"));
}

TEST_F(BoxTest, ClosedBox) {
    BoxPtr box = open("core");
    ASSERT_TRUE(box->put("k", "v").get().ok());
    EXPECT_TRUE(box->close().get().ok());
    EXPECT_FALSE(fs::exists(dir_.file("core.lock")));
    EXPECT_TRUE(box->close().get().ok());  // a second close does nothing

    const std::string closed = "ArkaError: Box has already been closed.";
    EXPECT_EQ(box->put("k", "w").get().toString(), closed);
    EXPECT_EQ(box->get("k").status().toString(), closed);
    EXPECT_EQ(box->length().status().toString(), closed);
    EXPECT_EQ(box->clear().get().status().toString(), closed);
    EXPECT_EQ(box->compact().get().toString(), closed);
    EXPECT_FALSE(engine_->isBoxOpen("core"));

    BoxPtr again = open("core");
    EXPECT_NE(again, box);
    EXPECT_EQ(again->getString("k"), "v");
}

TEST_F(BoxTest, EncodingErrorChangesNothing) {
    BoxPtr box = open("core");
    ASSERT_TRUE(box->put("k", "old").get().ok());
    auto* impl = static_cast<BoxImpl*>(box.get());
    Status s = box->putAll({{"k", "new"}, {"bad", CustomValue{"Widget", nullptr}}}).get();
    EXPECT_EQ(
        s.toString(),
        "ArkaError: Cannot write, unknown type: Widget. Did you forget to register an adapter?");
    EXPECT_EQ(box->getString("k"), "old");
    EXPECT_FALSE(box->get("bad").value());
    // The batch was applied and undone: the frame it took out of "k" still counts as garbage.
    EXPECT_EQ(impl->deletedEntries(), 1u);
    EXPECT_FALSE(box->put(std::string(256, 'k'), "v").get().ok());
    EXPECT_EQ(countFrames(dir_.file("core.arka")), 1u);
    // A failed batch between good ones takes nothing of theirs with it.
    Completion before = box->put("k", "1");
    Completion bad = box->put("bad", CustomValue{"Widget", nullptr});
    Completion after = box->put("n", "2");
    EXPECT_TRUE(before.get().ok());
    EXPECT_FALSE(bad.get().ok());
    EXPECT_TRUE(after.get().ok());
    restart();
    box = open("core");
    EXPECT_EQ(box->getString("k"), "1");
    EXPECT_EQ(box->getString("n"), "2");
    EXPECT_FALSE(box->get("bad").value());
}

// A batch of thousands of frames is encoded while it is applied in memory; it still reaches the
// file in issue order among the puts around it, reads back whole, and fails whole, undone in
// memory, when one of its values cannot be encoded.
TEST_F(BoxTest, LargeBatchesKeepTheirPlaceAndFailWhole) {
    auto batch = [](int n, const std::string& value) {
        std::vector<std::pair<Key, Value>> entries;
        for (int i = 0; i < n; ++i)
            entries.emplace_back("key-" + std::to_string(i), value + std::to_string(i));
        return entries;
    };
    BoxPtr box = open("core");
    Completion before = box->put("key-7", "before");
    Completion good = box->putAll(batch(10000, "a"));
    Completion after = box->put("key-8", "after");
    auto failing = batch(10000, "b");
    failing.emplace_back("bad", CustomValue{"Widget", nullptr});
    Completion bad = box->putAll(std::move(failing));
    Completion last = box->put("key-9", "last");
    EXPECT_TRUE(before.get().ok());
    EXPECT_TRUE(good.get().ok());
    EXPECT_TRUE(after.get().ok());
    EXPECT_EQ(
        bad.get().toString(),
        "ArkaError: Cannot write, unknown type: Widget. Did you forget to register an adapter?");
    EXPECT_TRUE(
        last.get().ok());  // its write compacts: the failed batch left 10,000 frames of garbage
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "after a restart" : "in memory");
        EXPECT_EQ(box->length().value(), 10000u);
        EXPECT_EQ(box->getString("key-0"), "a0");
        EXPECT_EQ(box->getString("key-7"), "a7");
        EXPECT_EQ(box->getString("key-8"), "after");
        EXPECT_EQ(box->getString("key-9"), "last");
        EXPECT_EQ(box->getString("key-9999"), "a9999");
        EXPECT_FALSE(box->get("bad").value());
        restart();
        box = open("core");
    }
}

TEST_F(BoxTest, CompactionRuleOneKey) {
    BoxPtr box = open("core");
    for (int i = 1; i <= 61; ++i)
        ASSERT_TRUE(box->put("k", std::to_string(i)).get().ok());
    EXPECT_EQ(countFrames(dir_.file("core.arka")), 61u);  // 60 garbage frames never compact
    ASSERT_TRUE(box->put("k", "62").get().ok());
    EXPECT_EQ(countFrames(dir_.file("core.arka")), 1u);
    EXPECT_EQ(readAll(dir_.file("core.arka")), frameBytes(Frame::put("k", "62")));
    EXPECT_FALSE(fs::exists(dir_.file("core.arkac")));
    // The frames' offsets follow the new file: the next append and compaction stay right.
    for (int i = 63; i <= 130; ++i)
        ASSERT_TRUE(box->put("k", std::to_string(i)).get().ok());
    restart();
    EXPECT_EQ(open("core")->getString("k"), "130");
}

TEST_F(BoxTest, CompactionRuleThousandKeys) {
    BoxPtr box = open("core");
    std::vector<std::pair<Key, Value>> all;
    for (int i = 0; i < 1000; ++i)
        all.emplace_back("key-" + std::to_string(i), "v0");
    ASSERT_TRUE(box->putAll(all).get().ok());
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(box->put("key-" + std::to_string(i), "v1").get().ok());
    EXPECT_EQ(countFrames(dir_.file("core.arka")), 1150u);  // 150 / 1000 is not above 0.15
    ASSERT_TRUE(box->put("key-150", "v1").get().ok());
    EXPECT_EQ(countFrames(dir_.file("core.arka")), 1000u);
    auto* impl = static_cast<BoxImpl*>(box.get());
    EXPECT_EQ(impl->deletedEntries(), 0u);
}

TEST_F(BoxTest, CompactingLiveFramesKeepsTheirBytesInFileOrder) {
    BoxPtr box = open("core");
    ASSERT_TRUE(box->put("z", std::string(200000, 'z')).get().ok());  // garbage to seek over
    ASSERT_TRUE(box->put("a", "1").get().ok());
    ASSERT_TRUE(box->put("b", std::string(70000, 'b')).get().ok());  // longer than the copy buffer
    ASSERT_TRUE(box->put("c", "3").get().ok());
    ASSERT_TRUE(box->put("a", "4").get().ok());
    ASSERT_TRUE(box->put("z", "26").get().ok());
    ASSERT_TRUE(box->compact().get().ok());
    EXPECT_EQ(readAll(dir_.file("core.arka")),
              frameBytes(Frame::put("b", std::string(70000, 'b'))) +
                  frameBytes(Frame::put("c", "3")) + frameBytes(Frame::put("a", "4")) +
                  frameBytes(Frame::put("z", "26")));
    ASSERT_TRUE(box->put("d", "5").get().ok());
    restart();
    box = open("core");
    EXPECT_EQ(box->getString("b"), std::string(70000, 'b'));
    EXPECT_EQ(box->getString("d"), "5");
}

// Values of a megabyte and more go to the file from where they are, beside the small frames of
// their write: the bytes are those of frames encoded in one piece.
TEST_F(BoxTest, LargeValuesWrittenInPlaceKeepTheFormat) {
    BoxPtr box = open("core");
    const std::string text(3 << 20, 't');
    const Bytes bytes((1 << 20) + 7, 0xb7);
    ASSERT_TRUE(box->put("small", "1").get().ok());
    (void)box->put("text", text);
    (void)box->put("between", "2");
    (void)box->put("bytes", bytes);
    ASSERT_TRUE(box->put("after", "3").get().ok());
    EXPECT_EQ(readAll(dir_.file("core.arka")),
              frameBytes(Frame::put("small", "1")) + frameBytes(Frame::put("text", text)) +
                  frameBytes(Frame::put("between", "2")) + frameBytes(Frame::put("bytes", bytes)) +
                  frameBytes(Frame::put("after", "3")));
    EXPECT_FALSE(box->put("bad", std::string(2 << 20, '\xff')).get().ok());  // checked all the same
    restart();
    box = open("core");
    EXPECT_EQ(box->getString("text"), text);
    EXPECT_EQ(box->get("bytes").value(), std::optional<Value>(bytes));
    EXPECT_FALSE(box->get("bad").value());
}

// Every way a box gives a value back, as text (or the type's name for other values).
std::map<std::string, std::string> readBack(const Box& box, const Key& key) {
    std::map<std::string, std::string> out;
    auto value = box.get(key);
    out["get"] =
        !value.ok()           ? value.status().toString()
        : !value->has_value() ? "(none)"
        : (*value)->string()
            ? *(*value)->string()
            : (*value)->typeName() + ":" +
                  std::to_string((*value)->getIf<Bytes>() ? (*value)->as<Bytes>().size() : 0);
    out["getString"] = box.getString(key).value_or("(none)");
    auto shared = box.getSharedString(key);
    out["getSharedString"] = shared ? *shared : "(none)";
    std::string viaReader = "(none)";
    if (auto reader = box.stringReader(key)) {
        std::string room;
        if (reader([&](size_t n) {
                room.resize(n);
                return room.data();
            }))
            viaReader = room;
    }
    out["stringReader"] = viaReader;
    return out;
}

std::map<std::string, std::string> readsOfText(const std::string& text) {
    return {{"get", text}, {"getString", text}, {"getSharedString", text}, {"stringReader", text}};
}

// An open keeps the small frames it reads in compact records and makes frames of them when a
// key is read or replaced. Every kind of value reads back from them; a reader taken from a
// record, and a frame a pending write may put back, outlive the record's block, which goes when
// the last record in it is replaced or the box is cleared.
TEST_F(BoxTest, OpenedFramesOutliveTheirRecords) {
    const std::vector<std::pair<Key, Value>> entries = {
        {"text", "zw\xc3\xb6lf"},
        {3u, 42},
        {"list", StringList{"a", "b"}},
        {"bytes", Bytes{1, 2, 3}},
        {"map", ValueMap{{Value("k"), Value(1.5)}}},
        {"key-with-a-long-name-past-sixteen-bytes", true}};
    BoxPtr box = open("core");
    ASSERT_TRUE(box->putAll(entries).get().ok());
    ASSERT_TRUE(box->put("text", "zw\xc3\xb6lf \xe2\x9c\x93")
                    .get()
                    .ok());  // a superseded frame in the file
    restart();
    box = open("core");
    EXPECT_EQ(static_cast<BoxImpl*>(box.get())->deletedEntries(), 1u);
    const std::vector<Key> inOrder = {3u,     "bytes", "key-with-a-long-name-past-sixteen-bytes",
                                      "list", "map",   "text"};
    EXPECT_EQ(box->keys().value(), inOrder);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(box->get(entries[i].first).value(), std::optional<Value>(entries[i].second));
    EXPECT_EQ(readBack(*box, "text"), readsOfText("zw\xc3\xb6lf \xe2\x9c\x93"));

    Box::TextReader reader = box->stringReader("text");
    ASSERT_TRUE(reader);
    for (const auto& [key, value] : entries)
        ASSERT_TRUE(box->put(key, "new").get().ok());
    EXPECT_EQ(readBack(*box, "list"), readsOfText("new"));
    ASSERT_TRUE(box->clear().get().ok());
    std::string room;
    ASSERT_TRUE(reader([&](size_t n) {
        room.resize(n);
        return room.data();
    }));
    EXPECT_EQ(room, "zw\xc3\xb6lf \xe2\x9c\x93");
    restart();
    EXPECT_EQ(open("core")->length().value(), 0u);
}

// Frames of 64 KiB and more keep their values in the file once written or opened. Every read
// gives them back unchanged: before and after the write, after compactions move them, after a
// reopen, and for a reader taken before a clear or a compaction replaced the file.
TEST_F(BoxTest, LargeValuesAreReadBackFromTheFile) {
    const std::string text =
        std::string(300000, 'x') + "\xc3\xa9nd";  // 300 KB with a two-byte character
    const std::string justBelow(kResidentFrameBytes - 100, 's');
    const Bytes bytes(200000, 0x5a);
    const StringList list(4000, std::string(40, 'l'));  // a large value of another type
    BoxPtr box = open("core");
    (void)box->put("lead", "old");  // replaced below, so that the compaction moves the others
    (void)box->put("text", text);
    (void)box->put("below", justBelow);
    (void)box->put("bytes", bytes);
    EXPECT_EQ(readBack(*box, "text"), readsOfText(text));  // held until written
    ASSERT_TRUE(box->put("list", list).get().ok());
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(readBack(*box, "text"), readsOfText(text));
        EXPECT_EQ(readBack(*box, "below"), readsOfText(justBelow));
        EXPECT_EQ(box->get("bytes").value(), std::optional<Value>(bytes));
        EXPECT_EQ(box->get("list").value(), std::optional<Value>(list));
        EXPECT_EQ(box->getString("bytes"), std::nullopt);  // not a text, wherever it is kept
        EXPECT_FALSE(box->stringReader("absent"));
    };
    check("written");

    // A reader taken now reads this text even after a compaction moved it.
    ASSERT_TRUE(box->put("lead", "new").get().ok());
    Box::TextReader before = box->stringReader("text");
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(box->put("churn", std::to_string(i)).get().ok());
    ASSERT_LT(static_cast<BoxImpl*>(box.get())->deletedEntries(), 60u);  // it compacted
    check("compacted");
    std::string old;
    ASSERT_TRUE(before([&](size_t n) {
        old.resize(n);
        return old.data();
    }));
    EXPECT_EQ(old, text);

    restart();
    box = open("core");
    check("reopened");
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(box->put("churn", std::to_string(i)).get().ok());
    check("reopened and compacted");

    // A reader taken before a clear still reads the value it was taken for.
    before = box->stringReader("text");
    ASSERT_TRUE(box->clear().get().ok());
    EXPECT_EQ(box->get("text").value(), std::nullopt);
    old.clear();
    ASSERT_TRUE(before([&](size_t n) {
        old.resize(n);
        return old.data();
    }));
    EXPECT_EQ(old, text);
    ASSERT_TRUE(box->put("after", text).get().ok());
    EXPECT_EQ(readBack(*box, "after"), readsOfText(text));
    restart();
    box = open("core");
    EXPECT_EQ(box->keys().value(), std::vector<Key>{"after"});
    EXPECT_EQ(readBack(*box, "after"), readsOfText(text));
}

// A large value damaged in the file after the open is reported, never given back altered.
TEST_F(BoxTest, DamagedLargeValueIsAnError) {
    BoxPtr box = open("core");
    ASSERT_TRUE(box->put("big", std::string(100000, 'b')).get().ok());
    ASSERT_TRUE(box->put("list", StringList(3000, std::string(30, 'l'))).get().ok());
    ASSERT_TRUE(box->put("small", "1").get().ok());
    const std::string path = dir_.file("core.arka");
    for (int64_t at : {int64_t{50000}, static_cast<int64_t>(fs::file_size(path)) - 40000}) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(at);
        file.put('!');
    }
    auto big = box->get("big");
    EXPECT_FALSE(big.ok());
    EXPECT_EQ(big.status().code(), Status::Code::kIO);
    EXPECT_FALSE(box->get("list").ok());
    EXPECT_EQ(box->getString("big"), std::nullopt);
    EXPECT_EQ(box->getSharedString("big"), nullptr);
    EXPECT_EQ(box->getString("small"), "1");
}

// Clearing empties memory at the call, in order with puts: the put issued right after the clear
// is neither wiped by the clear's later file work nor lost on disk.
TEST_F(BoxTest, PutRightAfterClearSurvives) {
    BoxPtr box = open("core");
    box->put("a", "1");
    box->put("b", "2");
    auto cleared = box->clear();
    Completion put = box->put("c", "3");
    EXPECT_EQ(box->length().value(), 1u);
    EXPECT_EQ(cleared.get().value(), 2u);
    ASSERT_TRUE(put.get().ok());
    EXPECT_EQ(box->getString("c"), "3");
    restart();
    box = open("core");
    EXPECT_EQ(box->length().value(), 1u);
    EXPECT_EQ(box->getString("c"), "3");
}

TEST_F(BoxTest, TornTailIsCutAtTheLastGoodFrame) {
    BoxPtr box = open("core");
    ASSERT_TRUE(box->putAll({{"a", "1"}, {"b", "2"}, {"c", "3"}}).get().ok());
    engine_->closeAll();
    const std::string path = dir_.file("core.arka");
    const std::string whole = readAll(path);
    const size_t twoFrames = frameBytes(Frame::put("a", "1")).size() * 2;
    for (size_t cut : {twoFrames + 1, twoFrames + 5, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        writeAll(path, whole.substr(0, cut));
        restart();
        box = open("core");
        EXPECT_EQ(box->getString("a"), "1");
        EXPECT_EQ(box->getString("b"), "2");
        EXPECT_FALSE(box->get("c").value());
        EXPECT_EQ(fs::file_size(path), twoFrames);
        ASSERT_TRUE(box->put("d", "4").get().ok());  // appended where the torn frame began
        engine_->closeAll();
        EXPECT_EQ(countFrames(path), 3u);
    }
    auto lines = env_.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Recovering corrupted box."), 3);
    restart();
    open("core");
    EXPECT_EQ(env_.lines().size(), lines.size());  // a sound file prints nothing
}

TEST_F(BoxTest, DamagedMiddleFrameDropsEverythingAfterIt) {
    BoxPtr box = open("core");
    ASSERT_TRUE(box->putAll({{"a", "1"}, {"b", "2"}, {"c", "3"}}).get().ok());
    engine_->closeAll();
    const std::string path = dir_.file("core.arka");
    std::string bytes = readAll(path);
    const size_t frame = bytes.size() / 3;
    bytes[frame + 8] ^= 0x01;
    writeAll(path, bytes);
    restart();
    box = open("core");
    EXPECT_EQ(box->length().value(), 1u);
    EXPECT_EQ(fs::file_size(path), frame);
}

TEST_F(BoxTest, CompactionFileRestoredOrDropped) {
    BoxPtr box = open("core");
    ASSERT_TRUE(box->put("k", "box").get().ok());
    engine_->closeAll();
    const std::string boxFile = dir_.file("core.arka");
    const std::string compactFile = dir_.file("core.arkac");

    writeAll(compactFile, frameBytes(Frame::put("k", "compacted")));
    restart();
    EXPECT_EQ(open("core")->getString("k"), "box");  // both present: the box file wins
    EXPECT_FALSE(fs::exists(compactFile));
    EXPECT_TRUE(env_.lines().empty());

    engine_->closeAll();
    fs::remove(boxFile);
    writeAll(compactFile, frameBytes(Frame::put("k", "compacted")));
    restart();
    EXPECT_EQ(open("core")->getString("k"), "compacted");
    EXPECT_TRUE(fs::exists(boxFile));
    EXPECT_FALSE(fs::exists(compactFile));
    EXPECT_EQ(env_.lines(), std::vector<std::string>{"Restoring compacted file."});
}

TEST_F(BoxTest, UndecodableFrameFailsTheOpenAndKeepsTheFile) {
    // A frame with a right checksum but key type 2.
    std::string frame = testing::fromHex("0d0000000201610000");
    const uint32_t crc = crypto::crc32(reinterpret_cast<const uint8_t*>(frame.data()), 9);
    frame.resize(9);
    frame.append(reinterpret_cast<const char*>(&crc), 4);
    const std::string bytes = frameBytes(Frame::put("a", "1")) + frame;
    writeAll(dir_.file("core.arka"), bytes);

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto box = engine_->openBox("core");
        ASSERT_FALSE(box.ok());
        EXPECT_EQ(box.status().toString(),
                  "ArkaError: Unsupported key type. Frame might be corrupted.");
    }
    EXPECT_EQ(readAll(dir_.file("core.arka")), bytes);
    EXPECT_FALSE(engine_->isBoxOpen("core"));
    EXPECT_TRUE(env_.lines().empty());
}

TEST(CompactionRuleTest, Table) {
    struct Case {
        size_t keys;
        uint64_t deleted;
        bool compacts;
    } cases[] = {
        {1, 60, false},   {0, 60, false},     {1000000, 60, false}, {0, 61, true},
        {1, 61, true},    {1000, 150, false}, {1000, 151, true},    {400, 61, true},
        {407, 61, false}, {406, 61, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.keys) + " keys, " + std::to_string(c.deleted) + " deleted");
        EXPECT_EQ(defaultCompactionStrategy(c.keys, c.deleted), c.compacts);
    }
}

// Several threads write, clear and compact one box at once. Whatever the interleaving, what the
// box answers from memory once its work has drained is what a restart reads from the file.
TEST_F(BoxTest, ConcurrentWorkEndsWithMemoryMatchingTheFile) {
    BoxPtr box = open("core");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([box, t] {
            for (int i = 0; i < 1500; ++i) {
                const std::string key = "k" + std::to_string((i * 7 + t) % 40);
                if (i % 10 == 0)
                    (void)box->putAll(
                        {{key, std::to_string(i)}, {"t" + std::to_string(t), std::to_string(i)}});
                else
                    (void)box->put(key, std::to_string(t * 10000 + i));
                (void)box->getString(key);
            }
        });
    }
    threads.emplace_back([box] {
        for (int i = 0; i < 20; ++i) {
            (void)box->clear();
            (void)box->compact();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(box->flush().get().ok());
    std::map<std::string, std::string> memory;
    for (const Key& k : box->keys().value())
        memory[k.asString()] = box->getString(k).value_or("?");

    restart();
    box = open("core");
    std::map<std::string, std::string> disk;
    for (const Key& k : box->keys().value())
        disk[k.asString()] = box->getString(k).value_or("?");
    EXPECT_EQ(memory, disk);
    EXPECT_TRUE(env_.lines().empty());
}

// Every change is announced in order, the undo of a failed write included; the channel closes
// with the box.
TEST_F(BoxTest, ChangesAreAnnouncedUntilTheBoxCloses) {
    BoxPtr box = open("core");
    ASSERT_TRUE(box->put("old", "0").get().ok());
    restart();
    box = open("core");  // what an open reads is no change
    std::mutex mu;
    std::vector<std::string> events;
    int closed = 0;
    auto text = [](const BoxEvent& e) {
        std::string out = e.key.toString() + "=";
        if (e.removed())
            return out + "(removed)";
        const std::string* s = e.value->string();
        return out + (s ? *s : e.value->typeName());
    };
    box->watch(
        [&](const BoxEvent& e) {
            std::lock_guard lock(mu);
            events.push_back(text(e));
            // A listener may use the box; what it changes comes after what came before it.
            if (e.key == Key("a") && e.value && *e.value == Value("1"))
                (void)box->put("echo", "x");
        },
        [&] { ++closed; });
    ASSERT_TRUE(box->put("a", "1").get().ok());
    ASSERT_TRUE(box->putAll({{"b", "2"}, {"a", "3"}}).get().ok());
    EXPECT_FALSE(box->put("c", CustomValue{"Widget", nullptr}).get().ok());  // put, then undone
    ASSERT_TRUE(box->clear().get().ok());
    ASSERT_TRUE(box->close().get().ok());
    EXPECT_FALSE(box->put("d", "4").get().ok());
    std::lock_guard lock(mu);
    EXPECT_EQ(events, (std::vector<std::string>{"a=1", "echo=x", "b=2", "a=3", "c=Widget",
                                                "c=(removed)", "a=(removed)", "b=(removed)",
                                                "echo=(removed)", "old=(removed)"}));
    EXPECT_EQ(closed, 1);
    int late = 0;
    box->watch([](const BoxEvent&) {}, [&] { ++late; });  // closed already: told at once
    EXPECT_EQ(late, 1);
}

// A close that nobody waits for still holds the lock file for a moment; an open of the same
// name right after it waits for it instead of failing at the lock.
TEST_F(BoxTest, ReopenStraightAfterClose) {
    for (int i = 0; i < 200; ++i) {
        auto box = engine_->openBox("core");
        ASSERT_TRUE(box.ok()) << "round " << i << ": " << box.status().toString();
        ASSERT_EQ((*box)->getString("k"),
                  i == 0 ? std::nullopt : std::optional(std::to_string(i - 1)));
        (void)(*box)->put("k", std::to_string(i));
        (void)(*box)->put("pad", std::string(20000, 'p'));
        (void)(*box)->close();
    }
}

TEST_F(BoxTest, SecondHolderIsKeptOut) {
    BoxPtr box = open("core");
    ASSERT_TRUE(box->put("k", "1").get().ok());
    ArkaImpl other(&env_);
    auto second = other.openBox("core", dir_.path());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.status().code(), Status::Code::kIO);
    // The holder's lock file and box stay as they were, and it goes on working.
    EXPECT_TRUE(fs::exists(dir_.file("core.lock")));
    ASSERT_TRUE(box->put("k", "2").get().ok());
    EXPECT_EQ(box->getString("k"), "2");
    box->close().get();
    EXPECT_TRUE(other.openBox("core", dir_.path()).ok());
}

}  // namespace
}  // namespace vexaro::arka
