// The store engine beside SQLite on the same workloads. Every case runs in a process of its own
// (this binary started again with --case), so each figure includes a cold heap and, for the
// reopen cases, a box file read and decoded from disk as the application does at start. Each
// case reports its time and its memory: the peak resident set above where the case began, and
// for the engine also the heap it used at its peak beyond what it still holds at the end (the
// transient memory).
//
// SQLite runs in WAL mode with synchronous=NORMAL; individual puts are autocommit statements,
// one transaction each. Neither side syncs per write: the engine never syncs an append, and WAL
// with synchronous=NORMAL syncs only at checkpoints; both survive a killed process, neither a
// power cut after the last sync. ARKA_BENCH_DIR picks the folder (default: the temp folder).
#include "arka/arka.h"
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
#include "shared/config/huge_page_heap.h"

extern char** environ;

using namespace vexaro::arka;
namespace fs = std::filesystem;

// --- Heap accounting (operator new and the engine's large blocks, which it maps itself;
// SQLite's own allocations show in the resident set) ---

namespace {
std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};

void countLive(size_t size) {
    const size_t now = gLive.fetch_add(size, std::memory_order_relaxed) + size;
    size_t seen = gPeak.load(std::memory_order_relaxed);
    while (now > seen && !gPeak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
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
        std::printf("seconds=%.6f cpu=%.6f rss_mb=%.1f heap_peak_mb=%.1f heap_transient_mb=%.1f heap_held_mb=%.1f\n",
                    seconds, cpuSeconds() - cpu_,
                    static_cast<double>(statusKb("VmHWM") - rssKb_) / 1024.0,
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

const std::map<std::string, int (*)()> kCases = {
    {"big_reopen/arka", arkaBigReopen}, {"big_reopen/sqlite", sqliteBigReopen},
    {"puts/arka", arkaPuts},         {"puts/sqlite", sqlitePuts},
    {"reopen/arka", arkaReopen},     {"reopen/sqlite", sqliteReopen},
    {"big_value/arka", arkaBigValue}, {"big_value/sqlite", sqliteBigValue},
};

// --- Driver -----------------------------------------------------------------------------------

struct Figures {
    double seconds = 0, cpu = 0, rssMb = 0, heapPeakMb = 0, heapTransientMb = 0, heapHeldMb = 0;
};

// Runs one case in a new process of this binary and reads its figures.
bool runCase(const std::string& name, Figures* out) {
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
    // SQLite runs as its users run it: without the allocator tunable the engine's side has as
    // the app's does.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (name.find("/sqlite") == std::string::npos || std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0)
            env.push_back(*e);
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
                       "seconds=%lf cpu=%lf rss_mb=%lf heap_peak_mb=%lf heap_transient_mb=%lf heap_held_mb=%lf",
                       &out->seconds, &out->cpu, &out->rssMb, &out->heapPeakMb, &out->heapTransientMb,
                       &out->heapHeldMb) == 6;
}

void inProcess(benchmark::State& state, const std::string& name) {
    for (auto _ : state) {
        Figures f;
        if (!runCase(name, &f)) {
            state.SkipWithError("the case failed");
            break;
        }
        state.SetIterationTime(f.seconds);
        state.counters["cpu_ms"] = f.cpu * 1e3;
        state.counters["rss_MB"] = f.rssMb;
        if (name.find("/arka") != std::string::npos) {
            state.counters["heap_peak_MB"] = f.heapPeakMb;
            state.counters["transient_MB"] = f.heapTransientMb;
            state.counters["held_MB"] = f.heapHeldMb;
        }
    }
}

// Collects the figures so the summary can set each engine run beside its SQLite run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            Row& row = rows[run.benchmark_name()];
            row.wallMs = run.GetAdjustedRealTime();  // reported in ms
            if (auto it = run.counters.find("cpu_ms"); it != run.counters.end())
                row.cpuMs = it->second;
            if (auto it = run.counters.find("rss_MB"); it != run.counters.end())
                row.rssMb = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Row {
        double wallMs = 0, cpuMs = 0, rssMb = 0;
    };
    std::map<std::string, Row> rows;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--case=", 7) == 0) {
        vexaro::arka::util::setLargeBlockHook(countBlock);
        if (!std::strstr(argv[1], "/sqlite"))
            vexaro::useHugePageHeap(argv);  // the engine's side runs as the app does
        auto it = kCases.find(argv[1] + 7);
        return it == kCases.end() ? 64 : it->second();
    }
    benchmark::Initialize(&argc, argv);
    // Interleaved, and in this order: the reopen cases read what the put cases wrote.
    for (const char* workload : {"puts", "reopen", "big_value", "big_reopen"}) {
        for (const char* side : {"arka", "sqlite"}) {
            const std::string name = std::string(workload) + "/" + side;
            benchmark::RegisterBenchmark(name.c_str(), [name](benchmark::State& s) { inProcess(s, name); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time beside wall time: on a busy machine the wall times of both sides stretch alike, the
    // CPU times hardly.
    std::printf("\n%-10s %10s %10s %8s %10s %10s %8s %9s %9s\n", "workload", "arka ms", "sqlite ms", "ratio",
                "arka cpu", "sqlite cpu", "ratio", "arka MB", "sqlite MB");
    for (const char* workload : {"puts", "reopen", "big_value", "big_reopen"}) {
        auto find = [&](const char* side) {
            for (const auto& [name, row] : reporter.rows) {
                if (name.rfind(std::string(workload) + "/" + side, 0) == 0)
                    return row;
            }
            return RatioReporter::Row{};
        };
        const auto a = find("arka"), q = find("sqlite");
        if (a.wallMs > 0 && q.wallMs > 0) {
            std::printf("%-10s %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f %9.1f %9.1f\n", workload, a.wallMs, q.wallMs,
                        a.wallMs / q.wallMs, a.cpuMs, q.cpuMs, q.cpuMs > 0 ? a.cpuMs / q.cpuMs : 0.0, a.rssMb,
                        q.rssMb);
        }
    }
    if (!std::getenv("ARKA_BENCH_KEEP"))
        fs::remove_all(benchRoot());
    benchmark::Shutdown();
    return 0;
}
