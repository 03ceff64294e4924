// The screen services against hand-written loops over a plain cell array.
//
// A full-screen redraw (what a view does after every key) is written three
// ways in one run: a hand-written loop storing 25 x 80 cells into a plain
// array (the baseline), the same text through SETPOS/DISPOUT into the cell
// screen with its change tracking, and a saved screen put back with
// RESTSCREEN against a plain memcpy of the same bytes. Counters (per full
// screen, nanoseconds): base_ns, dispout_ns, dispout_ratio, memcpy_ns,
// restscreen_ns, restscreen_ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/screen.h"

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;

double nsSince(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

void BM_ScreenRedraw(benchmark::State& state) {
    auto session = startHeadless(25);
    constexpr int kRows = 25, kCols = 80, kReps = 2000;
    std::vector<std::string> lines;
    for (int r = 0; r < kRows; ++r) {
        std::string s;
        for (int c = 0; c < kCols; ++c) s += static_cast<char>('A' + (r * 7 + c) % 26);
        lines.push_back(s);
    }
    std::vector<Cell> plain(kRows * kCols);
    double base = 0, disp = 0, mem = 0, rest = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        for (int k = 0; k < kReps; ++k) {
            uint8_t attr = static_cast<uint8_t>(k & 0x7F);  // every redraw changes the cells
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c)
                    plain[static_cast<size_t>(r * kCols + c)] = Cell{static_cast<uint8_t>(lines[r][c]), attr};
            benchmark::DoNotOptimize(plain.data());
        }
        base += nsSince(t);

        t = Clock::now();
        for (int k = 0; k < kReps; ++k) {
            SETCOLOR(k & 1 ? "W+/B" : "N/W");
            for (int r = 0; r < kRows; ++r) {
                SETPOS(r, 0);
                DISPOUT(lines[static_cast<size_t>(r)]);
            }
        }
        disp += nsSince(t);

        std::string saved = SAVESCREEN();
        std::string other(saved.size(), '\x07');
        std::vector<char> dst(saved.size());
        t = Clock::now();
        for (int k = 0; k < kReps; ++k) {
            std::memcpy(dst.data(), (k & 1 ? saved : other).data(), saved.size());
            benchmark::DoNotOptimize(dst.data());
        }
        mem += nsSince(t);

        t = Clock::now();
        for (int k = 0; k < kReps; ++k) RESTSCREEN(0, 0, kRows - 1, kCols - 1, k & 1 ? saved : other);
        rest += nsSince(t);
    }
    double n = static_cast<double>(state.iterations()) * kReps;
    state.counters["base_ns"] = base / n;
    state.counters["dispout_ns"] = disp / n;
    state.counters["dispout_ratio"] = disp / base;
    state.counters["memcpy_ns"] = mem / n;
    state.counters["restscreen_ns"] = rest / n;
    state.counters["restscreen_ratio"] = rest / mem;
}
BENCHMARK(BM_ScreenRedraw)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace dovrel
