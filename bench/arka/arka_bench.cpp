// Each workload runs on the engine and on SQLite (WAL, synchronous=NORMAL, one transaction per
// batch of the same size), once each; the summary prints both times and their ratio.
//
// Neither side syncs per write: the engine never syncs an append, and SQLite in WAL mode with
// synchronous=NORMAL syncs only at checkpoints. Both survive a killed process, neither a power
// cut after the last sync. ARKA_BENCH_DIR picks the folder (default: the temp folder).
#include "arka/arka.h"
#include "arka/binary/binary_writer.h"
#include "arka/registry/type_registry.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace vexaro::arka;
namespace fs = std::filesystem;

namespace {

constexpr int kPuts = 100000;
constexpr size_t kValueBytes = 100;
constexpr size_t kBigValueBytes = 50 * 1000 * 1000;
constexpr int kLiveKeys = 10000;
constexpr int kSuperseded = 1000000;

fs::path benchRoot() {
    const char* env = std::getenv("ARKA_BENCH_DIR");
    fs::path root = fs::path(env ? env : fs::temp_directory_path().string()) / "arka-bench";
    return root;
}

fs::path freshDir(const std::string& name) {
    fs::path dir = benchRoot() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string valueFor(int i, size_t bytes) {
    std::string v(bytes, static_cast<char>('a' + i % 26));
    const std::string n = std::to_string(i);
    v.replace(0, n.size(), n);
    return v;
}

std::string keyFor(int i) { return "key-" + std::to_string(i); }

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// --- SQLite -----------------------------------------------------------------------------------

class Sqlite {
public:
    explicit Sqlite(const fs::path& file) {
        sqlite3_open(file.c_str(), &db_);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value BLOB)");
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", -1, &put_, nullptr);
    }
    ~Sqlite() {
        sqlite3_finalize(put_);
        sqlite3_close(db_);
    }
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", error);
            sqlite3_free(error);
        }
    }
    void put(const std::string& key, const std::string& value) {
        sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_blob(put_, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        sqlite3_step(put_);
        sqlite3_reset(put_);
    }
    // Everything into memory, as the engine holds a box.
    std::map<std::string, std::string> loadAll() {
        std::map<std::string, std::string> all;
        sqlite3_stmt* st;
        sqlite3_prepare_v2(db_, "SELECT key, value FROM kv", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            all.emplace(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                        std::string(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                                    static_cast<size_t>(sqlite3_column_bytes(st, 1))));
        }
        sqlite3_finalize(st);
        return all;
    }
    sqlite3* db() { return db_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
};

// --- Workloads --------------------------------------------------------------------------------

void arkaPuts(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        fs::path dir = freshDir("puts");
        ArkaImpl engine;
        BoxPtr box = engine.openBox("bench", dir.string()).value();
        auto start = Clock::now();
        for (int i = 0; i < kPuts; i += batch) {
            if (batch == 1) {
                (void)box->put(keyFor(i), valueFor(i, kValueBytes));
            } else {
                std::vector<std::pair<Key, Value>> entries;
                for (int j = i; j < i + batch; ++j)
                    entries.emplace_back(keyFor(j), valueFor(j, kValueBytes));
                (void)box->putAll(std::move(entries));
            }
        }
        Status s = box->flush().get();
        state.SetIterationTime(since(start));
        if (!s.ok())
            state.SkipWithError(s.toString().c_str());
    }
}

void sqlitePuts(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        fs::path dir = freshDir("puts-sqlite");
        Sqlite db(dir / "bench.db");
        auto start = Clock::now();
        for (int i = 0; i < kPuts; i += batch) {
            db.exec("BEGIN");
            for (int j = i; j < i + batch; ++j)
                db.put(keyFor(j), valueFor(j, kValueBytes));
            db.exec("COMMIT");
        }
        state.SetIterationTime(since(start));
    }
}

// Reopens what the batch-1 put workload left behind.
void arkaReopen(benchmark::State& state) {
    const fs::path dir = benchRoot() / "puts";
    const auto bytes = fs::file_size(dir / "bench.arka");
    for (auto _ : state) {
        auto start = Clock::now();
        ArkaImpl engine;
        BoxPtr box = engine.openBox("bench", dir.string()).value();
        const double t = since(start);
        state.SetIterationTime(t);
        state.counters["keys"] = static_cast<double>(box->length().value());
        state.counters["MB/s"] = static_cast<double>(bytes) / 1e6 / t;
    }
}

void sqliteReopen(benchmark::State& state) {
    const fs::path dir = benchRoot() / "puts-sqlite";
    for (auto _ : state) {
        auto start = Clock::now();
        Sqlite db(dir / "bench.db");
        auto all = db.loadAll();
        state.SetIterationTime(since(start));
        state.counters["keys"] = static_cast<double>(all.size());
    }
}

void arkaBigValue(benchmark::State& state) {
    const std::string big = valueFor(7, kBigValueBytes);
    for (auto _ : state) {
        fs::path dir = freshDir("big");
        std::string copy = big;  // the caller's own string, handed over
        auto start = Clock::now();
        {
            ArkaImpl engine;
            BoxPtr box = engine.openBox("kiv-1", dir.string()).value();
            (void)box->put("catalogue-cache", std::move(copy)).get();
        }
        ArkaImpl engine;
        BoxPtr box = engine.openBox("kiv-1", dir.string()).value();
        auto value = box->getString("catalogue-cache");
        state.SetIterationTime(since(start));
        if (!value || value->size() != big.size())
            state.SkipWithError("value lost");
    }
}

// Opening the box the big-value workload left: the load rate of a file of large frames.
void arkaBigLoad(benchmark::State& state) {
    const fs::path dir = benchRoot() / "big";
    const auto bytes = fs::file_size(dir / "kiv-1.arka");
    for (auto _ : state) {
        auto start = Clock::now();
        ArkaImpl engine;
        BoxPtr box = engine.openBox("kiv-1", dir.string()).value();
        const double t = since(start);
        state.SetIterationTime(t);
        state.counters["MB/s"] = static_cast<double>(bytes) / 1e6 / t;
    }
}

void sqliteBigValue(benchmark::State& state) {
    const std::string big = valueFor(7, kBigValueBytes);
    for (auto _ : state) {
        fs::path dir = freshDir("big-sqlite");
        auto start = Clock::now();
        {
            Sqlite db(dir / "bench.db");
            db.exec("BEGIN");
            db.put("catalogue-cache", big);
            db.exec("COMMIT");
        }
        Sqlite db(dir / "bench.db");
        std::string value;
        sqlite3_stmt* st;
        sqlite3_prepare_v2(db.db(), "SELECT value FROM kv WHERE key = 'catalogue-cache'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            value.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                         static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        sqlite3_finalize(st);
        state.SetIterationTime(since(start));
        if (value.size() != big.size())
            state.SkipWithError("value lost");
    }
}

// A box file of kLiveKeys keys, each written 1 + kSuperseded / kLiveKeys times.
void writeSupersededBox(const fs::path& file) {
    TypeRegistry registry;
    BinaryWriter writer(registry, 64 << 20);
    const int rounds = kSuperseded / kLiveKeys + 1;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < kLiveKeys; ++k)
            (void)writer.writeFrame(Frame::put(keyFor(k), valueFor(r, 20)));
    }
    std::ofstream(file, std::ios::binary).write(writer.toBytes().data(),
                                                static_cast<std::streamsize>(writer.size()));
}

void arkaCompaction(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::path dir = freshDir("compact");
        writeSupersededBox(dir / "bench.arka");
        ArkaImpl engine;
        BoxPtr box = engine.openBox("bench", dir.string()).value();
        state.ResumeTiming();
        auto start = Clock::now();
        Status s = box->compact().get();
        state.SetIterationTime(since(start));
        if (!s.ok())
            state.SkipWithError(s.toString().c_str());
        state.counters["MB after"] = static_cast<double>(fs::file_size(dir / "bench.arka")) / 1e6;
    }
}

void sqliteCompaction(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::path dir = freshDir("compact-sqlite");
        {
            Sqlite db(dir / "bench.db");
            db.exec("BEGIN");
            const int rounds = kSuperseded / kLiveKeys + 1;
            for (int r = 0; r < rounds; ++r) {
                for (int k = 0; k < kLiveKeys; ++k)
                    db.put(keyFor(r * kLiveKeys + k), valueFor(r, 20));
            }
            db.exec("COMMIT");
            db.exec(("DELETE FROM kv WHERE rowid <= " + std::to_string(kSuperseded)).c_str());
        }
        Sqlite db(dir / "bench.db");
        state.ResumeTiming();
        auto start = Clock::now();
        db.exec("VACUUM");
        state.SetIterationTime(since(start));
    }
}

// Collects the times so the summary can set each engine run beside its SQLite run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

BENCHMARK(arkaPuts)->Name("puts/arka")->Arg(1)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(sqlitePuts)->Name("puts/sqlite")->Arg(1)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(arkaReopen)->Name("reopen/arka")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(sqliteReopen)->Name("reopen/sqlite")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(arkaBigValue)->Name("big_value/arka")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(arkaBigLoad)->Name("big_load/arka")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(sqliteBigValue)->Name("big_value/sqlite")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(arkaCompaction)->Name("compaction/arka")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(sqliteCompaction)->Name("compaction/sqlite")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Order matters: the reopen workloads read what the put workloads wrote.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-26s %12s %12s %10s\n", "workload", "arka ms", "sqlite ms", "arka/sqlite");
    for (const auto& [name, t] : reporter.seconds) {
        const size_t slash = name.find("/arka");
        if (slash == std::string::npos)
            continue;
        std::string other = name;
        other.replace(slash, 5, "/sqlite");
        auto it = reporter.seconds.find(other);
        if (it == reporter.seconds.end())
            continue;
        std::string label = name.substr(0, slash) + name.substr(slash + 5);
        if (const size_t cut = label.find("/iterations"); cut != std::string::npos)
            label.resize(cut);
        std::printf("%-26s %12.1f %12.1f %10.2f\n", label.c_str(), t * 1e3, it->second * 1e3, t / it->second);
    }
    if (!std::getenv("ARKA_BENCH_KEEP"))
        fs::remove_all(benchRoot());
    benchmark::Shutdown();
    return 0;
}
