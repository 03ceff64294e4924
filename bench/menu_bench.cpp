// Cost of the menus: one step through an open pull-down and pulling a
// pull-down down and up again, against the baseline of saving and putting
// back the whole screen (what a full repaint of the screen costs) measured
// in the same iterations; and an idle turn of the bar's loop (Stabilize on
// a settled pull-down), which must draw nothing.
//
// Counter "ratio" = time of the menu operation / time of the baseline. A
// step that redrew the whole menu or the whole screen would show as a ratio
// near or above 1; a sound one redraws two lines and the message row.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

#include "menu/appmenu.h"
#include "menu/qelbar.h"
#include "menu/qelmenu.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"

namespace dovrel {
namespace {

struct MenuFixture {
    std::unique_ptr<HeadlessSession> session = startHeadless(25);
    std::shared_ptr<QelBar> bar;
    QelMenu* edit = nullptr;

    MenuFixture() {
        SET(kSetWrap, true);
        SET(kSetMessage, 24);
        SETCOLOR("R/BG,W+/R,,W+/BG,W+/R");
        bar = G_MENU();
        SETCOLOR("");
        bar->Display();
        edit = bar->prompts[4].submenu.get();  // the tallest pull-down
        edit->Show();
    }
    // The baseline: the whole screen saved and put back.
    static void fullScreen() {
        std::string s = SAVESCREEN(0, 0, MAXROW(), MAXCOL());
        RESTSCREEN(0, 0, MAXROW(), MAXCOL(), s);
        benchmark::DoNotOptimize(s);
    }
};

using Clock = std::chrono::steady_clock;

void runAgainstBaseline(benchmark::State& state, const std::function<void(MenuFixture&)>& op) {
    MenuFixture fx;
    double opNs = 0, baseNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        op(fx);
        const auto t1 = Clock::now();
        MenuFixture::fullScreen();
        const auto t2 = Clock::now();
        opNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = baseNs > 0 ? opNs / baseNs : 0;
}

void BM_MenuDown(benchmark::State& state) {
    runAgainstBaseline(state, [](MenuFixture& fx) { fx.edit->Down(); });
}
BENCHMARK(BM_MenuDown);

void BM_MenuShowHide(benchmark::State& state) {
    runAgainstBaseline(state, [](MenuFixture& fx) {
        fx.edit->Hide();
        fx.edit->Show();
    });
}
BENCHMARK(BM_MenuShowHide);

void BM_MenuIdleTurn(benchmark::State& state) {
    runAgainstBaseline(state, [](MenuFixture& fx) { benchmark::DoNotOptimize(fx.edit->Stabilize()); });
}
BENCHMARK(BM_MenuIdleTurn);

}  // namespace
}  // namespace dovrel
