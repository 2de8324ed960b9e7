// The store engine beside SQLite on the same workloads. Every case runs in a process of its own
// (this binary started again with --case), so each figure includes a cold heap and, for the
// reopen cases, a box file read and decoded from disk as the application does at start. Each
// case reports its time and its memory: the peak resident set above where the case began, and
// for the engine also the heap it used at its peak beyond what it still holds at the end (the
// transient memory).
//
// Workloads: 100,000 individual puts ("puts"), one transaction of 100,000 puts ("transaction"),
// the reopen of the box the puts left ("reopen"), the compaction of a 100,000-key box holding
// 15,000 replaced frames beside SQLite's VACUUM of the same rows ("compact"), one 50 MiB value
// ("big_value"), the reopen that reads it ("big_reopen"), and the open of a box whose file holds
// 101 writes of each of 10,000 keys beside SQLite's open and VACUUM of the same rows
// ("history_open"). Every workload runs twice, both sides on glibc's normal pages and then both
// on its huge pages (the app's own start), so that no ratio is the allocator's. Each workload runs a warm-up round
// and then VEXARO_BENCH_ROUNDS rounds (5 unless set), the engine and SQLite in turn within a
// round, so that a busy machine stretches both alike; the summary gives medians with their
// least and most, and the machine's load before and after.
//
// SQLite runs in WAL mode with synchronous=NORMAL; individual puts are autocommit statements,
// one transaction each. Neither side syncs per write: the engine never syncs an append, and WAL
// with synchronous=NORMAL syncs only at checkpoints; both survive a killed process, neither a
// power cut after the last sync. ARKA_BENCH_DIR picks the folder (default: the temp folder).
#include "arka/arka.h"
#include "arka/binary/binary_writer.h"
#include "arka/binary/frame.h"
#include "arka/registry/type_registry.h"
#include "arka/util/pages.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <map>
#include <malloc.h>
#include <new>
#include <string>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/rounds.h"

extern char** environ;

using namespace vexaro::arka;
namespace bench = vexaro::bench;
namespace fs = std::filesystem;

// --- Heap accounting (operator new and the engine's large blocks, which it maps itself;
// SQLite's own allocations show in the resident set) ---

namespace {
std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};

void countLive(size_t size) {
    const size_t now = gLive.fetch_add(size, std::memory_order_relaxed) + size;
    size_t seen = gPeak.load(std::memory_order_relaxed);
    while (now > seen && !gPeak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {}
}

void* countedNew(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    countLive(malloc_usable_size(p));
    return p;
}

void countBlock(std::ptrdiff_t bytes) {
    if (bytes >= 0)
        countLive(static_cast<size_t>(bytes));
    else
        gLive.fetch_sub(static_cast<size_t>(-bytes), std::memory_order_relaxed);
}

void countedDelete(void* p) {
    if (!p)
        return;
    gLive.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(size_t n) { return countedNew(n); }
void* operator new[](size_t n) { return countedNew(n); }
void operator delete(void* p) noexcept { countedDelete(p); }
void operator delete[](void* p) noexcept { countedDelete(p); }
void operator delete(void* p, size_t) noexcept { countedDelete(p); }
void operator delete[](void* p, size_t) noexcept { countedDelete(p); }

namespace {

constexpr int kPuts = 100000;
constexpr size_t kValueBytes = 100;
constexpr size_t kBigValueBytes = 50u << 20;  // 50 MiB

fs::path benchRoot() {
    const char* env = std::getenv("ARKA_BENCH_DIR");
    return fs::path(env ? env : fs::temp_directory_path().string()) / "arka-bench";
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

// User and system time of every thread of this process.
double cpuSeconds() {
    rusage u;
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    }
    return 0;
}

// What a case measures from its start to its end.
class Probe {
public:
    Probe() {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak resident set starts again here
        rssKb_ = statusKb("VmRSS");
        heap_ = gLive.load();
        gPeak = heap_;
        cpu_ = cpuSeconds();
        start_ = Clock::now();
    }
    // Prints the figures for the driver: seconds, peak resident growth, heap peak, what of it
    // the case no longer holds at the end, and the heap's growth from start to end (negative
    // when the case frees what it was handed, as the big value's string once written).
    void report() {
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        const size_t end = gLive.load();
        const size_t peak = gPeak.load();
        std::printf(
            "seconds=%.6f cpu=%.6f rss_mb=%.1f heap_peak_mb=%.1f heap_transient_mb=%.1f "
            "heap_held_mb=%.1f\n",
            seconds, cpuSeconds() - cpu_, static_cast<double>(statusKb("VmHWM") - rssKb_) / 1024.0,
            static_cast<double>(peak - heap_) / 1048576.0,
            static_cast<double>(peak > end ? peak - end : 0) / 1048576.0,
            (static_cast<double>(end) - static_cast<double>(heap_)) / 1048576.0);
    }

private:
    Clock::time_point start_;
    double cpu_;
    long rssKb_;
    size_t heap_;
};

// --- SQLite -----------------------------------------------------------------------------------

class Sqlite {
public:
    explicit Sqlite(const fs::path& file) {
        sqlite3_open(file.c_str(), &db_);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value BLOB)");
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", -1, &put_,
                           nullptr);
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
    bool put(const std::string& key, const std::string& value) {
        sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_blob(put_, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        const bool ok = sqlite3_step(put_) == SQLITE_DONE;
        sqlite3_reset(put_);
        return ok;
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

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
};

// --- Cases, each run in its own process -------------------------------------------------------

int fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

// 100,000 individual puts, never waited for, then one flush.
int arkaPuts() {
    const fs::path dir = freshDir("puts");
    ArkaImpl engine;
    BoxPtr box = engine.openBox("bench", dir.string()).value();
    Probe probe;
    for (int i = 0; i < kPuts; ++i)
        (void)box->put(keyFor(i), valueFor(i, kValueBytes));
    Status s = box->flush().get();
    probe.report();
    return s.ok() ? 0 : fail(s.toString());
}

int sqlitePuts() {
    const fs::path dir = freshDir("puts-sqlite");
    Sqlite db(dir / "bench.db");
    Probe probe;
    for (int i = 0; i < kPuts; ++i) {
        if (!db.put(keyFor(i), valueFor(i, kValueBytes)))
            return fail("sqlite put failed");
    }
    probe.report();
    return 0;
}

// One transaction of 100,000 puts: one putAll, then a flush; SQLite's in BEGIN ... COMMIT.
int arkaTransaction() {
    const fs::path dir = freshDir("transaction");
    ArkaImpl engine;
    BoxPtr box = engine.openBox("bench", dir.string()).value();
    Probe probe;
    std::vector<std::pair<Key, Value>> entries;
    entries.reserve(kPuts);
    for (int i = 0; i < kPuts; ++i)
        entries.emplace_back(keyFor(i), valueFor(i, kValueBytes));
    (void)box->putAll(std::move(entries));
    Status s = box->flush().get();
    probe.report();
    return s.ok() ? 0 : fail(s.toString());
}

int sqliteTransaction() {
    const fs::path dir = freshDir("transaction-sqlite");
    Sqlite db(dir / "bench.db");
    Probe probe;
    db.exec("BEGIN");
    for (int i = 0; i < kPuts; ++i) {
        if (!db.put(keyFor(i), valueFor(i, kValueBytes)))
            return fail("sqlite put failed");
    }
    db.exec("COMMIT");
    probe.report();
    return 0;
}

// Opens the box the puts case left, in this fresh process.
int arkaReopen() {
    ArkaImpl engine;
    Probe probe;
    auto box = engine.openBox("bench", (benchRoot() / "puts").string());
    if (!box.ok())
        return fail(box.status().toString());
    const size_t keys = (*box)->length().value();
    probe.report();
    return keys == kPuts ? 0 : fail("keys missing");
}

int sqliteReopen() {
    Probe probe;
    Sqlite db(benchRoot() / "puts-sqlite" / "bench.db");
    const size_t keys = db.loadAll().size();
    probe.report();
    return keys == kPuts ? 0 : fail("keys missing");
}

// One 50 MiB value, the caller's own string handed over, then a flush.
int arkaBigValue() {
    const fs::path dir = freshDir("big");
    ArkaImpl engine;
    BoxPtr box = engine.openBox("kiv-1", dir.string()).value();
    std::string big = valueFor(7, kBigValueBytes);
    Probe probe;
    (void)box->put("catalogue-cache", std::move(big));
    Status s = box->flush().get();
    probe.report();
    if (!s.ok())
        return fail(s.toString());
    return fs::file_size(dir / "kiv-1.arka") > kBigValueBytes ? 0 : fail("value lost");
}

int sqliteBigValue() {
    const fs::path dir = freshDir("big-sqlite");
    Sqlite db(dir / "bench.db");
    const std::string big = valueFor(7, kBigValueBytes);
    Probe probe;
    const bool ok = db.put("catalogue-cache", big);
    probe.report();
    return ok ? 0 : fail("sqlite put failed");
}

// Opens the box the big value case left, in this fresh process, and reads the value once, as
// the application does with a cached catalogue at start. What the box still holds afterwards is
// heap_peak minus heap_transient: the value is read from the file, not kept.
int arkaBigReopen() {
    ArkaImpl engine;
    Probe probe;
    auto box = engine.openBox("kiv-1", (benchRoot() / "big").string());
    if (!box.ok())
        return fail(box.status().toString());
    size_t size = 0;
    {
        auto text = (*box)->getSharedString("catalogue-cache");
        size = text ? text->size() : 0;
    }
    probe.report();
    return size == kBigValueBytes ? 0 : fail("value lost");
}

int sqliteBigReopen() {
    Probe probe;
    Sqlite db(benchRoot() / "big-sqlite" / "bench.db");
    const size_t size = db.loadAll()["catalogue-cache"].size();
    probe.report();
    return size == kBigValueBytes ? 0 : fail("value lost");
}

// A box of 100,000 keys whose file also holds 15,000 frames they replaced (garbage just short of
// the share that compacts on its own), written by a process of its own; SQLite's table the same,
// with the rows replaced by INSERT OR REPLACE.
constexpr int kReplaced = 15000;

int arkaCompactSetup() {
    const fs::path dir = freshDir("compact");
    ArkaImpl engine;
    BoxPtr box = engine.openBox("bench", dir.string()).value();
    for (int i = 0; i < kPuts; ++i)
        (void)box->put(keyFor(i), valueFor(i, kValueBytes));
    for (int i = 0; i < kReplaced; ++i)
        (void)box->put(keyFor(i * (kPuts / kReplaced)), valueFor(i + 1, kValueBytes));
    Status s = box->close().get();
    Probe().report();
    return s.ok() ? 0 : fail(s.toString());
}

int sqliteCompactSetup() {
    const fs::path dir = freshDir("compact-sqlite");
    Sqlite db(dir / "bench.db");
    db.exec("BEGIN");
    for (int i = 0; i < kPuts; ++i)
        (void)db.put(keyFor(i), valueFor(i, kValueBytes));
    db.exec("COMMIT");
    db.exec("BEGIN");
    for (int i = 0; i < kReplaced; ++i)
        (void)db.put(keyFor(i * (kPuts / kReplaced)), valueFor(i + 1, kValueBytes));
    db.exec("COMMIT");
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    Probe().report();
    return 0;
}

// Opens that box in this fresh process, then measures its compaction alone: the peak is what the
// compaction needs beyond what the open box holds.
int arkaCompact() {
    ArkaImpl engine;
    auto box = engine.openBox("bench", (benchRoot() / "compact").string());
    if (!box.ok())
        return fail(box.status().toString());
    Probe probe;
    Status s = (*box)->compact().get();
    probe.report();
    if (!s.ok())
        return fail(s.toString());
    return (*box)->length().value() == kPuts ? 0 : fail("keys missing");
}

int sqliteCompact() {
    Sqlite db(benchRoot() / "compact-sqlite" / "bench.db");
    Probe probe;
    db.exec("VACUUM");
    probe.report();
    return 0;
}

// A box with a long history: 10,000 keys each written 101 times, 1.01 M frames in all, as a
// box that was never compacted holds them. The engine's own writes would compact it on the way,
// so the file is written frame by frame; SQLite's table gets the same writes.
constexpr int kHistoryKeys = 10000;
constexpr int kHistoryWrites = 101;
constexpr size_t kHistoryValueBytes = 24;

int arkaHistorySetup() {
    const fs::path dir = freshDir("history");
    TypeRegistry registry;
    registry.registerDefaultAdapters();
    std::ofstream out(dir / "bench.arka", std::ios::binary);
    for (int w = 0; w < kHistoryWrites; ++w) {
        BinaryWriter writer(registry, size_t{1} << 20);
        for (int k = 0; k < kHistoryKeys; ++k) {
            if (!writer
                     .writeFrame(
                         Frame::put(Key(keyFor(k)), Value(valueFor(w + k, kHistoryValueBytes))))
                     .ok())
                return fail("frame not written");
        }
        const std::string_view bytes = writer.toBytes();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    out.close();
    Probe().report();
    return out ? 0 : fail("history not written");
}

int sqliteHistorySetup() {
    const fs::path dir = freshDir("history-sqlite");
    Sqlite db(dir / "bench.db");
    db.exec("BEGIN");
    for (int w = 0; w < kHistoryWrites; ++w)
        for (int k = 0; k < kHistoryKeys; ++k)
            (void)db.put(keyFor(k), valueFor(w + k, kHistoryValueBytes));
    db.exec("COMMIT");
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    Probe().report();
    return 0;
}

// The open alone: the peak is what reading the history costs beyond the 10,000 values kept.
int arkaHistoryOpen() {
    ArkaImpl engine;
    Probe probe;
    auto box = engine.openBox("bench", (benchRoot() / "history").string());
    if (!box.ok())
        return fail(box.status().toString());
    probe.report();
    return (*box)->length().value() == kHistoryKeys ? 0 : fail("keys missing");
}

// SQLite's nearest: open the same rows and VACUUM them.
int sqliteHistoryOpen() {
    Probe probe;
    Sqlite db(benchRoot() / "history-sqlite" / "bench.db");
    db.exec("VACUUM");
    probe.report();
    return db.loadAll().size() == kHistoryKeys ? 0 : fail("keys missing");
}

const std::map<std::string, int (*)()> kCases = {
    {"big_reopen/arka", arkaBigReopen},
    {"big_reopen/sqlite", sqliteBigReopen},
    {"puts/arka", arkaPuts},
    {"puts/sqlite", sqlitePuts},
    {"reopen/arka", arkaReopen},
    {"reopen/sqlite", sqliteReopen},
    {"big_value/arka", arkaBigValue},
    {"big_value/sqlite", sqliteBigValue},
    {"transaction/arka", arkaTransaction},
    {"transaction/sqlite", sqliteTransaction},
    {"compact_setup/arka", arkaCompactSetup},
    {"compact_setup/sqlite", sqliteCompactSetup},
    {"compact/arka", arkaCompact},
    {"compact/sqlite", sqliteCompact},
    {"history_setup/arka", arkaHistorySetup},
    {"history_setup/sqlite", sqliteHistorySetup},
    {"history_open/arka", arkaHistoryOpen},
    {"history_open/sqlite", sqliteHistoryOpen},
};

// --- Driver -----------------------------------------------------------------------------------

struct Figures {
    double seconds = 0, cpu = 0, rssMb = 0, heapPeakMb = 0, heapTransientMb = 0, heapHeldMb = 0;
};

// The heap both sides run on: glibc's normal pages, or its huge pages as the app starts itself
// with. Both sides of a comparison always share one.
enum class Heap { kNormal, kHuge };
const char* heapName(Heap heap) { return heap == Heap::kHuge ? "huge pages" : "normal pages"; }
constexpr Heap kHeaps[] = {Heap::kNormal, Heap::kHuge};

// Runs one case in a new process of this binary, on `heap`, and reads its figures.
bool runCase(const std::string& name, Heap heap, Figures* out) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string arg = "--case=" + name;
    char* argv[] = {self.data(), arg.data(), nullptr};
    std::string tunables =
        std::string("GLIBC_TUNABLES=glibc.malloc.hugetlb=") + (heap == Heap::kHuge ? "1" : "0");
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0)
            env.push_back(*e);
    env.push_back(tunables.data());
    env.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(text.c_str(),
                       "seconds=%lf cpu=%lf rss_mb=%lf heap_peak_mb=%lf heap_transient_mb=%lf "
                       "heap_held_mb=%lf",
                       &out->seconds, &out->cpu, &out->rssMb, &out->heapPeakMb,
                       &out->heapTransientMb, &out->heapHeldMb) == 6;
}

// The cases of one workload: what each round runs before the measured case (nothing, or a
// process that writes the box it compacts) and whether it needs the files of another workload.
struct Workload {
    const char* name;
    const char* setup;  // a case run before each measured run, not measured; or null
    const char* needs;  // a workload whose files this one reads, run once first; or null
};

constexpr Workload kWorkloads[] = {
    {"puts", nullptr, nullptr},
    {"transaction", nullptr, nullptr},
    {"reopen", nullptr, "puts"},
    {"compact", "compact_setup", nullptr},
    {"big_value", nullptr, nullptr},
    {"big_reopen", nullptr, "big_value"},
    {"history_open", "history_setup", nullptr},
};

struct Rounds {
    std::vector<Figures> arka, sqlite;
    std::vector<double> wallRatio, cpuRatio;
    double loadBefore = 0, loadAfter = 0;
};

bool runSide(const Workload& w, Heap heap, const char* side, Figures* out) {
    if (w.setup) {
        Figures ignored;
        if (!runCase(std::string(w.setup) + "/" + side, heap, &ignored))
            return false;
    }
    return runCase(std::string(w.name) + "/" + side, heap, out);
}

// One warm-up round, then the measured rounds; each round runs both sides, the order changing
// from round to round.
bool runRounds(const Workload& w, Heap heap, int rounds, Rounds* out) {
    out->loadBefore = bench::loadAverage();
    if (w.needs) {
        Figures ignored;
        if (!runCase(std::string(w.needs) + "/arka", heap, &ignored) ||
            !runCase(std::string(w.needs) + "/sqlite", heap, &ignored))
            return false;
    }
    for (int r = -1; r < rounds; ++r) {
        Figures a, q;
        const bool arkaFirst = r % 2 == 0;
        if (arkaFirst ? !runSide(w, heap, "arka", &a) : !runSide(w, heap, "sqlite", &q))
            return false;
        if (arkaFirst ? !runSide(w, heap, "sqlite", &q) : !runSide(w, heap, "arka", &a))
            return false;
        if (r < 0)
            continue;  // the warm-up: caches, the page cache and the allocator's first touches
        out->arka.push_back(a);
        out->sqlite.push_back(q);
        out->wallRatio.push_back(q.seconds > 0 ? a.seconds / q.seconds : 0);
        out->cpuRatio.push_back(q.cpu > 0 ? a.cpu / q.cpu : 0);
    }
    out->loadAfter = bench::loadAverage();
    return true;
}

template <typename Field>
bench::Spread spreadOf(const std::vector<Figures>& runs, Field field) {
    std::vector<double> values;
    for (const Figures& f : runs)
        values.push_back(field(f));
    return bench::spreadOf(std::move(values));
}

std::map<std::pair<std::string, Heap>, Rounds>& results() {
    static std::map<std::pair<std::string, Heap>, Rounds> all;
    return all;
}

void runWorkload(benchmark::State& state, const Workload& w, Heap heap) {
    for (auto _ : state) {
        Rounds rounds;
        if (!runRounds(w, heap, bench::benchRounds(), &rounds)) {
            state.SkipWithError("a case failed");
            return;
        }
        const auto arkaMs = spreadOf(rounds.arka, [](const Figures& f) { return f.seconds * 1e3; });
        state.SetIterationTime(arkaMs.median / 1e3);
        state.counters["sqlite_ms"] =
            spreadOf(rounds.sqlite, [](const Figures& f) { return f.seconds * 1e3; }).median;
        state.counters["ratio"] = bench::spreadOf(rounds.wallRatio).median;
        state.counters["cpu_ratio"] = bench::spreadOf(rounds.cpuRatio).median;
        state.counters["rss_MB"] =
            spreadOf(rounds.arka, [](const Figures& f) { return f.rssMb; }).median;
        state.counters["sqlite_rss_MB"] =
            spreadOf(rounds.sqlite, [](const Figures& f) { return f.rssMb; }).median;
        state.counters["transient_MB"] =
            spreadOf(rounds.arka, [](const Figures& f) { return f.heapTransientMb; }).median;
        state.counters["load"] = rounds.loadAfter;
        results()[{w.name, heap}] = std::move(rounds);
    }
}

// Each figure is the median of the rounds with their least and most; a ratio is the median of
// the rounds' own ratios, each taken between two runs that followed each other.
void printSummary() {
    std::printf(
        "\n%d rounds after a warm-up round; median [min-max]; load = 1-minute average before and "
        "after\n",
        bench::benchRounds());
    for (Heap heap : kHeaps) {
        std::printf("\nboth sides on %s\n", heapName(heap));
        std::printf("%-12s %-22s %-22s %-18s %-18s %-18s %-18s %-16s %s\n", "workload", "arka ms",
                    "sqlite ms", "ratio", "cpu ratio", "arka rss MB", "sqlite rss MB",
                    "arka transient", "load");
        for (const Workload& w : kWorkloads) {
            auto it = results().find({w.name, heap});
            if (it == results().end())
                continue;
            const Rounds& r = it->second;
            auto ms = [](const Figures& f) { return f.seconds * 1e3; };
            auto rss = [](const Figures& f) { return f.rssMb; };
            std::printf("%-12s %-22s %-22s %-18s %-18s %-18s %-18s %-16s %.1f-%.1f\n", w.name,
                        bench::formatSpread(spreadOf(r.arka, ms)).c_str(),
                        bench::formatSpread(spreadOf(r.sqlite, ms)).c_str(),
                        bench::formatSpread(bench::spreadOf(r.wallRatio), "%.2f").c_str(),
                        bench::formatSpread(bench::spreadOf(r.cpuRatio), "%.2f").c_str(),
                        bench::formatSpread(spreadOf(r.arka, rss)).c_str(),
                        bench::formatSpread(spreadOf(r.sqlite, rss)).c_str(),
                        bench::formatSpread(
                            spreadOf(r.arka, [](const Figures& f) { return f.heapTransientMb; }))
                            .c_str(),
                        r.loadBefore, r.loadAfter);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--case=", 7) == 0) {
        // The driver chose the heap through GLIBC_TUNABLES, the same for both sides.
        vexaro::arka::util::setLargeBlockHook(countBlock);
        auto it = kCases.find(argv[1] + 7);
        return it == kCases.end() ? 64 : it->second();
    }
    benchmark::Initialize(&argc, argv);
    for (Heap heap : kHeaps) {
        for (const Workload& w : kWorkloads) {
            const std::string name =
                std::string(w.name) + (heap == Heap::kHuge ? "/huge_pages" : "/normal_pages");
            benchmark::RegisterBenchmark(
                name.c_str(), [&w, heap](benchmark::State& s) { runWorkload(s, w, heap); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    if (!std::getenv("ARKA_BENCH_KEEP"))
        fs::remove_all(benchRoot());
    benchmark::Shutdown();
    return 0;
}
