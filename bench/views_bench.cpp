// Browse cost on the million-record table: moving and paging a QelViewit
// over a work area, against the baseline of reading one screenful of
// records straight through the engine (skip one record, read one field,
// twenty times) measured in the same iterations.
//
// Counter "ratio" = time of the view operation / time of the baseline
// screenful. Each runs on a table of 100,000 and of 1,000,000 records: a
// browse that walks the data instead of a screenful shows up as a ratio
// that grows with the table; a sound one stays the same small constant.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "benchdata.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/table/selectedarea.h"
#include "views/qelviewit.h"

namespace dovrel {
namespace {

constexpr int kRows = 20;  // a table window's data area on a 25-row screen

// A view over rows 3..22 showing the NAME field, with the default callbacks.
struct BrowseFixture {
    std::unique_ptr<HeadlessSession> session = startHeadless(25);
    QelViewit view{3, 1, 3 + kRows - 1, 78};
    int nameField = 0;

    explicit BrowseFixture(uint32_t records) {
        DBSELECTAR(1);
        DBUSEAREA(false, "", bench::benchTable(records), "", true, true);
        nameField = FIELDPOS("NAME");
        view.DataBlock = [this](bool) {
            std::string row = FIELDGET(nameField).s;
            row.resize(78, ' ');
            return row;
        };
        DBGOTOP();
        view.Activate();
    }
    ~BrowseFixture() { DBCLOSEARE(); }

    // The baseline: one screenful of records read straight from the engine.
    void screenful() {
        const uint32_t start = RECNO();
        for (int i = 0; i < kRows; ++i) {
            DBSKIP(1);
            if (DBEOF()) DBGOTOP();
            benchmark::DoNotOptimize(FIELDGET(nameField).s);
        }
        DBGOTO(start);
    }
};

using Clock = std::chrono::steady_clock;

void runAgainstBaseline(benchmark::State& state, const std::function<void(BrowseFixture&)>& op) {
    BrowseFixture fx(static_cast<uint32_t>(state.range(0)));
    double viewNs = 0, baseNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        op(fx);
        const auto t1 = Clock::now();
        fx.screenful();
        const auto t2 = Clock::now();
        viewNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = baseNs > 0 ? viewNs / baseNs : 0;
}

void BM_ViewPageDown(benchmark::State& state) {
    runAgainstBaseline(state, [](BrowseFixture& fx) {
        fx.view.PageDown();
        if (fx.view.AtBottom()) fx.view.GoTop();
    });
}

void BM_ViewDown(benchmark::State& state) {
    runAgainstBaseline(state, [](BrowseFixture& fx) {
        fx.view.Down();
        if (fx.view.AtBottom()) fx.view.GoTop();
    });
}

void BM_ViewGoBottomGoTop(benchmark::State& state) {
    runAgainstBaseline(state, [](BrowseFixture& fx) {
        fx.view.GoBottom();
        fx.view.GoTop();
    });
}

BENCHMARK(BM_ViewPageDown)->Arg(100000)->Arg(bench::kBenchRecords);
BENCHMARK(BM_ViewDown)->Arg(100000)->Arg(bench::kBenchRecords);
BENCHMARK(BM_ViewGoBottomGoTop)->Arg(100000)->Arg(bench::kBenchRecords);

}  // namespace
}  // namespace dovrel
