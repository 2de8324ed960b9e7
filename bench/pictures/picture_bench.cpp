// The loader's decode (PictureLoader::decode, as a tile asks it) of hostile pictures, each in a
// fresh process of this program: the picture is made first, the peak resident size is reset
// (/proc/self/clear_refs), and the child reports its peak growth over the decode, its wall and
// CPU time, and the bytes of text the decoded picture still holds.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hostile_pictures.h"
#include "shared/widgets/picture_loader.h"
#include "support/child_process.h"
#include "support/proc_stats.h"
#include "support/summary.h"

namespace vexaro {
namespace {

// One hostile picture: make builds its bytes, and is called only in the child, before the
// measurement starts.
struct Case {
    const char* name;
    std::function<QByteArray()> make;
};

// Shared by the parent, which registers one benchmark per name, and the child, which finds its
// case by the name it is given; both run this same binary, so the names match.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"png_text_40", [] { return services::textBombPng(40); }},
        {"png_text_80", [] { return services::textBombPng(80); }},
        // As many chunks as the 4 MiB body cap lets through.
        {"png_text_at_cap",
         [] {
             // One chunk's bytes are the size with one chunk minus the size with none; with, say,
             // 100 and 1,100 bytes that is 1,000, and a 4 MiB cap then gives (4,194,304 − 100) /
             // 1,000 = 4,194 chunks, rounded down so the body stays under the cap if every chunk
             // adds the same bytes.
             const qsizetype one =
                 services::textBombPng(1).size() - services::textBombPng(0).size();
             return services::textBombPng(
                 int((PictureLimits().maxBytes - services::textBombPng(0).size()) / one));
         }},
        {"png_profile", [] { return services::profileBombPng(); }},
        {"jpeg_comments_60", [] { return services::commentedJpeg(60); }},
        {"png_zeros_8192x2048", [] { return services::zeroPng(8192, 2048); }},
        {"png_plain_64x64", [] { return services::zeroPng(64, 64); }},
    };
    return all;
}

// CPU time of the whole process in seconds, so work on any of its threads during the decode is
// counted.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Returns 0 once the case named by name has printed its figures, and 2 if no case has that name.
int child(const char* name) {
    for (const Case& c : cases()) {
        if (std::strcmp(c.name, name) != 0)
            continue;
        const QByteArray data = c.make();
        PictureLimits tile;
        tile.scaleTo = QSize(240, 135);
        const double rss = bench::statusMb("VmRSS:");
        // Writing "5" to clear_refs resets the peak resident size (VmHWM) to the current size
        // (VmRSS), so VmHWM minus rss, read after the decode, is the decode's own growth; it must
        // come after the picture's bytes are made so they are not counted.
        std::ofstream("/proc/self/clear_refs") << "5";
        const double cpu = processCpuSeconds();
        const qint64 start = bench::monotonicNs();
        const QImage picture = PictureLoader::decode(data, tile);
        const double wallMs = double(bench::monotonicNs() - start) / 1e6;
        const double cpuMs = (processCpuSeconds() - cpu) * 1e3;
        // QString holds UTF-16, two bytes per character, so each key and value kept by the decoded
        // picture counts as twice its length.
        qint64 text = 0;
        for (const QString& key : picture.textKeys())
            text += (key.size() + picture.text(key).size()) * 2;
        bench::printResult({{"bytes", double(data.size())},
                            {"peak_growth_MiB", bench::statusMb("VmHWM:") - rss},
                            {"wall_ms", wallMs},
                            {"cpu_ms", cpuMs},
                            {"shown", picture.isNull() ? 0.0 : 1.0},
                            {"kept_text_bytes", double(text)}});
        return 0;
    }
    return 2;
}

// Each iteration starts this program again with "--child" and the case name on the offscreen
// platform; f keeps only the last child's figures, and Iterations(1) makes that the only one.
void BM_PictureDecode(benchmark::State& state, const char* name) {
    bench::Figures f;
    for (auto _ : state) {
        bench::Child c;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        c.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QString::fromLatin1(name)}, env,
                QProcess::SeparateChannels);
        QByteArray line;
        // Waits up to 600 s for the child's RESULT line; a negative return means no line came, and
        // the benchmark is skipped with an error.
        if (c.waitForLine("RESULT", 600000, &line) < 0) {
            state.SkipWithError("the child gave no result");
            return;
        }
        // Up to 60 s more for the child to exit; the outcome is not checked.
        c.process->waitForFinished(60000);
        f = bench::parseResult(line);
    }
    for (const auto& [k, v] : f)
        state.counters[k] = v;
    bench::summary().append(
        QStringLiteral("%1: %2 KB on the wire, peak growth %3 MiB, %4 ms wall, %5 ms CPU, %6, "
                       "%7 bytes of text kept")
            .arg(QString::fromLatin1(name))
            .arg(f["bytes"] / 1024, 0, 'f', 0)
            .arg(f["peak_growth_MiB"], 0, 'f', 1)
            .arg(f["wall_ms"], 0, 'f', 0)
            .arg(f["cpu_ms"], 0, 'f', 0)
            .arg(f["shown"] > 0 ? QStringLiteral("shown") : QStringLiteral("refused"))
            .arg(f["kept_text_bytes"], 0, 'f', 0));
}

}  // namespace
}  // namespace vexaro

// The child role needs exactly "--child" and a name and runs under QGuiApplication; any other
// command line takes the parent role, which registers and runs the benchmarks.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return vexaro::child(argv[2]);
    }
    QCoreApplication app(argc, argv);
    for (const vexaro::Case& c : vexaro::cases())
        benchmark::RegisterBenchmark((std::string("BM_PictureDecode/") + c.name).c_str(),
                                     vexaro::BM_PictureDecode, c.name)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Printed once, after every registered benchmark has run.
    vexaro::bench::printSummary("One decode each, in a fresh process (a 240x135 tile):");
    return 0;
}
