#pragma once

// Rounds of a program beside its anchor: both run in turn, round after round, so that a busy
// machine stretches both alike; a figure is the median of the rounds with their least and most.
// Plain C++, for the benches with and without Qt.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vexaro::bench {

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
    int count = 0;
};

inline Spread spreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    s.count = static_cast<int>(n);
    return s;
}

// "12.3 [11.9–14.0]", or "-" when nothing was measured.
inline std::string formatSpread(const Spread& s, const char* format = "%.1f") {
    if (s.count == 0)
        return "-";
    char m[32], lo[32], hi[32], out[112];
    std::snprintf(m, sizeof m, format, s.median);
    std::snprintf(lo, sizeof lo, format, s.min);
    std::snprintf(hi, sizeof hi, format, s.max);
    std::snprintf(out, sizeof out, "%s [%s-%s]", m, lo, hi);
    return out;
}

// The machine's 1-minute load average, printed beside every figure.
inline double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

// Rounds measured after the warm-up round: `standard`, or VEXARO_BENCH_ROUNDS when set (a
// quick look may take fewer).
inline int benchRounds(int standard = 5) {
    const char* env = std::getenv("VEXARO_BENCH_ROUNDS");
    const int asked = env ? std::atoi(env) : 0;
    return asked > 0 ? asked : standard;
}

}  // namespace vexaro::bench
