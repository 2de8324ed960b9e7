// Key order, the skip list's shape, and how pending batches are undone.
#include "arka/box/keystore.h"

#include "arka/backend/storage_backend.h"
#include "arka/binary/binary_writer.h"
#include "arka/box/stored_value.h"
#include "arka/registry/type_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vexaro::arka {
namespace {

FramePtr put(Key key, Value value) {
    return std::make_shared<Frame>(Frame::put(std::move(key), std::move(value)));
}
FramePtr del(Key key) { return std::make_shared<Frame>(Frame::deletion(std::move(key))); }

TEST(KeyOrderTest, Table) {
    struct Case {
        Key a, b;
        int expected;
    } cases[] = {
        {2u, 10u, -1},
        {"10", "2", -1},
        {4000000000u, "", -1},
        {"", 0u, 1},
        {"ab", "abc", -1},
        {"abc", "abc", 0},
        {"Z", "a", -1},
        // U+FF5E against U+1F600: UTF-16 puts the surrogate pair first, byte order would not.
        {"\xef\xbd\x9e", "\xf0\x9f\x98\x80", 1},
        {"\xed\x9f\xbf", "\xf0\x9f\x98\x80", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.toString() + " vs " + c.b.toString());
        EXPECT_EQ(compareKeys(c.a, c.b), c.expected);
        EXPECT_EQ(compareKeys(c.b, c.a), -c.expected);
    }
}

TEST(SkipListTest, StaysSortedAndBounded) {
    IndexableSkipList list;
    std::vector<uint32_t> keys(3000);
    for (uint32_t i = 0; i < keys.size(); ++i)
        keys[i] = i * 7 % 3001;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
    int height = list.height();
    for (uint32_t k : keys) {
        list.insert(k, put(k, nullptr));
        EXPECT_LE(list.height(), height + 1);
        height = list.height();
        ASSERT_LE(height, IndexableSkipList::kMaxHeight);
    }
    EXPECT_EQ(list.length(), keys.size());
    std::vector<uint32_t> seen;
    list.forEach([&](const FramePtr& f) { seen.push_back(f->key.asInt()); });
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    for (uint32_t k : keys) {
        ASSERT_TRUE(list.remove(k));
        EXPECT_GE(list.height(), height - 1);
        height = list.height();
    }
    EXPECT_EQ(list.length(), 0u);
    list.insert(1u, put(1u, nullptr));
    list.clear();
    EXPECT_EQ(list.height(), 1);
    EXPECT_EQ(list.length(), 0u);
    EXPECT_FALSE(list.get(1u));
}

TEST(KeystoreTest, InsertCountsWhatItTakesOut) {
    Keystore ks;
    EXPECT_FALSE(ks.insert(put("a", 1)));
    EXPECT_EQ(ks.length(), 1u);
    EXPECT_EQ(ks.deletedEntries(), 0u);

    auto old = ks.insert(put("a", 2));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->value, Value(1));
    EXPECT_EQ(ks.length(), 1u);
    EXPECT_EQ(ks.deletedEntries(), 1u);

    EXPECT_FALSE(ks.insert(del("absent")));
    EXPECT_EQ(ks.deletedEntries(), 1u);
    EXPECT_TRUE(ks.insert(del("a")));
    EXPECT_EQ(ks.length(), 0u);
    EXPECT_EQ(ks.deletedEntries(), 2u);
}

// Opening sorts a file's frames in bulk; that must give exactly what inserting them one by one
// gives: the same keys in the same order, the newest frame of each, the same garbage count. Also
// when the frames come from the file's bytes and are kept as records.
TEST(KeystoreTest, LoadEqualsInsertingInFileOrder) {
    TypeRegistry registry;
    registry.registerDefaultAdapters();
    std::mt19937 random(7);
    std::vector<Key> mixed = {0u,
                              1u,
                              99u,
                              4000000000u,
                              "",
                              "a",
                              "ab",
                              "b",
                              "key-1",
                              "key-10",
                              "key-100000000000001",
                              "key-100000000000002",
                              "\xef\xbd\x9e",
                              "\xf0\x9f\x98\x80",
                              "\xef\xbd\x9ex",
                              "\xf0\x9f\x98\x80x"};
    for (uint32_t i = 0; i < 100; ++i)  // enough keys to make the loader's index grow
        mixed.push_back(i % 2 ? Key(1000 + i) : Key("n" + std::to_string(i)));
    // One kind of key whose prefixes alone order them (sorted by their bytes): texts that share
    // all sixteen bytes or differ only in one, a NUL among them, and numbers over all four bytes.
    std::vector<Key> texts = {"",
                              "a",
                              "ab",
                              "b",
                              "key-1",
                              "key-10",
                              "key-100000000000001",
                              "key-100000000000002",
                              "key-1000000000000",
                              "key-10000000000000",
                              std::string("a\0", 2)};
    std::vector<Key> numbers = {0u, 1u, 255u, 256u, 65536u, 4000000000u, 4294967295u};
    for (uint32_t i = 0; i < 100; ++i) {
        texts.push_back(Key("p" + std::to_string(i * 7919)));
        numbers.push_back(Key(i * 40503u + (i % 3) * 16777216u));
    }
    for (int round = 0; round < 150; ++round) {
        const std::vector<Key>& pool = round % 3 == 0 ? mixed : round % 3 == 1 ? texts : numbers;
        std::vector<FramePtr> frames;
        for (int i = 0; i < 200; ++i) {
            const Key& key = pool[random() % pool.size()];
            frames.push_back(random() % 4 == 0 ? del(key) : put(key, i));
        }
        Keystore loaded, streamed, inserted;
        for (const auto& f : frames)
            inserted.insert(f);
        loaded.load(frames);
        KeystoreLoader loader(round % 2 ? 0 : 300);  // also from a small index that has to grow
        for (const auto& f : frames)
            loader.add(f);
        loader.finish(streamed);
        BinaryWriter writer(registry);
        for (const auto& f : frames)
            ASSERT_TRUE(writer.writeFrame(*f).ok());
        const std::string_view bytes = writer.toBytes();
        // Also with a long history folded many times along the way (a budget of a few frames).
        for (size_t foldBudget : {KeystoreLoader::kFoldBudget, size_t{512}}) {
            Keystore fromFile;
            ASSERT_EQ(framesFromBytes(
                          std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                          fromFile, registry, kResidentFrameBytes, false, foldBudget)
                          .value(),
                      -1);
            ASSERT_EQ(fromFile.length(), inserted.length());
            EXPECT_EQ(fromFile.deletedEntries(), inserted.deletedEntries());
            auto records = fromFile.frames(), expected = inserted.frames();
            for (size_t i = 0; i < records.size(); ++i) {
                EXPECT_EQ(records[i]->key, expected[i]->key);
                EXPECT_EQ(frameValue(*records[i], nullptr, registry).value(), expected[i]->value);
                EXPECT_EQ(fromFile.get(expected[i]->key)->key, expected[i]->key);
            }
        }
        KeystoreLoader folding(0, 256);
        for (const auto& f : frames)
            folding.add(f);
        Keystore folded;
        folding.finish(folded);
        for (Keystore* ks : {&loaded, &streamed, &folded}) {
            ASSERT_EQ(ks->length(), inserted.length());
            EXPECT_EQ(ks->deletedEntries(), inserted.deletedEntries());
            auto a = ks->frames(), b = inserted.frames();
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i]->key, b[i]->key);
                EXPECT_EQ(a[i], b[i]);  // the very same frame
            }
        }
    }
}

// A batch of several is sorted and merged into the index in one pass; that must give exactly what
// inserting its frames one by one gives: the same entries (the batch's very frames), the same
// garbage count and the same events in batch order, with keys set, replaced and deleted more than
// once in one batch, over an index that holds records from a file. Its cancel must bring back
// the index as it was before it.
TEST(KeystoreTest, BatchEqualsInsertingOneByOne) {
    TypeRegistry registry;
    registry.registerDefaultAdapters();
    std::mt19937 random(11);
    std::vector<Key> pool = {0u,
                             1u,
                             4000000000u,
                             "",
                             "a",
                             "ab",
                             "b",
                             "key-1",
                             "key-10",
                             std::string("ab\0c", 4),
                             "key-100000000000001",
                             "key-100000000000002",
                             "key-1000000000000011",
                             "\xef\xbd\x9e",
                             "\xf0\x9f\x98\x80",
                             "\xef\xbd\x9ex",
                             "\xf0\x9f\x98\x80x"};
    for (uint32_t i = 0; i < 300; ++i)
        pool.push_back(i % 3 ? Key(1000 + i) : Key("n" + std::to_string(i)));
    auto valueOf = [&](const FramePtr& f) { return frameValue(*f, nullptr, registry).value(); };
    auto same = [&](const Keystore& a, const Keystore& b) {
        ASSERT_EQ(a.length(), b.length());
        auto x = a.frames(), y = b.frames();
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(x[i]->key, y[i]->key);
            ASSERT_EQ(valueOf(x[i]), valueOf(y[i]));
        }
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // What the index holds before: some keys as records from a file, some as frames put since.
        BinaryWriter writer(registry);
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(writer.writeFrame(*put(pool[random() % pool.size()], -i)).ok());
        const std::string_view bytes = writer.toBytes();
        const std::span file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        Keystore merged, inserted, before;
        for (Keystore* ks : {&merged, &inserted, &before})
            ASSERT_EQ(framesFromBytes(file, *ks, registry).value(), -1);
        for (int i = 0; i < 20; ++i) {
            auto f = random() % 3 == 0 ? del(pool[random() % pool.size()])
                                       : put(pool[random() % pool.size()], 1000 + i);
            for (Keystore* ks : {&merged, &inserted, &before})
                ks->insert(f);
        }
        // The batch: from two frames to more than the pool holds, so that keys repeat.
        const size_t n = 2 + random() % (round % 2 ? 12 : 600);
        std::vector<FramePtr> batch;
        for (size_t i = 0; i < n; ++i) {
            const Key& key = pool[random() % (round % 3 ? pool.size() : 6)];
            batch.push_back(random() % 3 == 0 ? del(key) : put(key, static_cast<int>(i)));
        }
        ChangeNotifier mergedEvents, insertedEvents;
        std::vector<BoxEvent> seen[2];
        mergedEvents.add([&](const BoxEvent& e) { seen[0].push_back(e); }, {});
        insertedEvents.add([&](const BoxEvent& e) { seen[1].push_back(e); }, {});
        merged.setNotifier(&mergedEvents);
        inserted.setNotifier(&insertedEvents);
        const uint64_t id = merged.beginTransaction(batch);
        for (const auto& f : batch)
            inserted.insert(f);
        mergedEvents.deliver();
        insertedEvents.deliver();
        EXPECT_EQ(merged.deletedEntries(), inserted.deletedEntries());
        EXPECT_EQ(seen[0], seen[1]);
        ASSERT_EQ(merged.length(), inserted.length());
        auto a = merged.frames(), b = inserted.frames();
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i]->key, b[i]->key);
            if (b[i]->batch == id)
                EXPECT_EQ(a[i], b[i]);  // the very frame of the batch
            else
                EXPECT_EQ(valueOf(a[i]), valueOf(b[i]));
        }
        for (const auto& key : pool)  // found where the order puts it
            EXPECT_EQ(static_cast<bool>(merged.get(key)), static_cast<bool>(inserted.get(key)))
                << key.toString();
        merged.cancelTransaction(id);  // 0, a batch that changed nothing, cancels nothing
        same(merged, before);
    }
}

TEST(KeystoreTest, EmptyBatchQueuesNothing) {
    Keystore ks;
    EXPECT_EQ(ks.beginTransaction({}), 0u);
    EXPECT_EQ(ks.beginTransaction({del("absent")}), 0u);
    EXPECT_EQ(ks.pendingTransactions(), 0u);
}

TEST(KeystoreTest, CancelOfNewKeyRemovesIt) {
    Keystore ks;
    auto id = ks.beginTransaction({put("k", 1)});
    EXPECT_EQ(ks.get("k")->value, Value(1));  // visible before the write
    ks.cancelTransaction(id);
    EXPECT_FALSE(ks.get("k"));
    EXPECT_EQ(ks.pendingTransactions(), 0u);
}

TEST(KeystoreTest, CancelRestoresReplacedFrame) {
    Keystore ks;
    ks.insert(put("k", 0));
    auto id = ks.beginTransaction({put("k", 1), put("n", 1)});
    ks.cancelTransaction(id);
    EXPECT_EQ(ks.get("k")->value, Value(0));
    EXPECT_FALSE(ks.get("n"));
}

// Two pending batches both put k and the older one's write fails: the younger value stays, and
// the younger batch now owns what k held before the older one.
TEST(KeystoreTest, CancelHandsReplacedFramesToYoungerBatch) {
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "k existed" : "k was new");
        Keystore ks;
        if (existed)
            ks.insert(put("k", 0));
        auto first = ks.beginTransaction({put("k", 1)});
        auto second = ks.beginTransaction({put("k", 2)});
        ks.cancelTransaction(first);
        EXPECT_EQ(ks.get("k")->value, Value(2));
        ks.cancelTransaction(second);
        if (existed)
            EXPECT_EQ(ks.get("k")->value, Value(0));
        else
            EXPECT_FALSE(ks.get("k"));
    }
}

// A key set twice in one failed batch must come back as it was before the batch, not as the
// batch's own first value.
TEST(KeystoreTest, CancelOfBatchWithRepeatedKey) {
    Keystore ks;
    auto id = ks.beginTransaction({put("k", 1), put("k", 2)});
    ks.cancelTransaction(id);
    EXPECT_FALSE(ks.get("k"));

    ks.insert(put("j", 0));
    id = ks.beginTransaction({put("j", 1), put("j", 2)});
    ks.cancelTransaction(id);
    EXPECT_EQ(ks.get("j")->value, Value(0));
}

TEST(KeystoreTest, ClearEmptiesAndForgetsPendingBatches) {
    Keystore ks;
    ks.insert(put("a", 1));
    ks.insert(put("a", 2));
    auto id = ks.beginTransaction({put("b", 1)});
    EXPECT_EQ(ks.clear(), 2u);
    EXPECT_EQ(ks.length(), 0u);
    EXPECT_EQ(ks.deletedEntries(), 0u);
    // The failed write of a batch from before the clear brings nothing back.
    ks.cancelTransaction(id);
    EXPECT_EQ(ks.length(), 0u);
}

}  // namespace
}  // namespace vexaro::arka
