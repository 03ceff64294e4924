// Cost of moving through a table window on the million-record table, with
// and without an index on NAME, driven the way the main loop drives it: a
// command dispatched to the window (Down, PgDn, Ctrl-PgDn, Ctrl-PgUp), then
// the turn's Stabilize, all on the headless screen.
//
// Baseline, measured in the same iterations: reading the records one screen
// of the window shows, straight through the engine (from the top row's
// record, skip one record at a time in the window's order and read every
// field the window shows, once per data row).
// Counter "ratio" = time of the window command / time of the baseline; a
// browse that does no more than show a screenful stays a small constant,
// the same for the 100,000- and the 1,000,000-record table. A second
// baseline also turns every field read into the text a column shows (STR,
// DTOC, ".T."/".F."), which every drawn row must do: "text_ratio" is the
// command against it.
//
// The third argument is the code page the window shows the table in: 437,
// or 866, in which the rows are drawn as a table's text in another code
// page (each cell tagged, the column lines given back to the screen's
// code page); its ratios are to stay within 2x of those of 437.
//
// BM_WindowTypedAhead: twenty PgDn keys typed ahead and then taken one per
// turn, against twenty PgDn each drawn; "ratio" below 1 shows that keys
// typed ahead skip drawing the screens in between.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "benchdata.h"
#include "desktop/dataopen.h"
#include "desktop/wincommands.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/value/convert.h"
#include "shell/eventloop.h"
#include "ui/codepages.h"
#include "ui/params.h"
#include "ui/registry.h"
#include "views/dviewdbf.h"

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;

// The index on NAME beside the cached table, built once and kept.
std::string nameIndex(const std::string& table) {
    const std::string index =
        bench::benchDataDir() + "/" + std::filesystem::path(table).stem().string() + "_name.ntx";
    if (std::filesystem::exists(index)) return index;
    const std::string tmp = index + ".tmp" + std::to_string(::getpid()) + ".ntx";
    DBSELECTAR(1);
    if (!DBUSEAREA(false, "", table, "", true, true)) return "";
    const bool ok = ORDCREATE(tmp, "", "NAME");
    DBCLOSEARE();
    if (!ok) return "";
    std::filesystem::rename(tmp, index);
    return index;
}

// Window 1 over the benchmark table, opened as the Open command opens it.
struct WindowFixture {
    std::unique_ptr<HeadlessSession> session = startHeadless(25);
    std::shared_ptr<dViewDBF> view;
    std::vector<int> shownFields;  // positions of the fields the window shows
    int rows = 0;

    WindowFixture(uint32_t records, bool indexed, int codePage = 437) {
        installExpressionServices();
        ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
        resetWindows();
        resetColours();
        // The movements are the window module's commands, as in the program.
        clearCommands();
        registerWindowCommands();
        const std::string table = bench::benchTable(records);
        const std::string index = indexed ? nameIndex(table) : std::string();
        DBSELECTAR(1);
        DBUSEAREA(false, "", table, "", true, true);
        if (!index.empty()) ORDLISTADD(index);
        chooseCodePage(workArea(1)->path(), codePage == 437 ? 0 : codePage);
        std::vector<ViewField> fields;
        for (const FieldSpec& f : workArea(1)->structure()) fields.push_back({f.name, f.type, f.len, f.dec});
        WINFILENAM(1, table);
        WINVIEWSTR(1, fields);
        WINDOW_ACT(true);
        CURRENT_WI(1);
        DBGOTOP();
        view = OPENWINDOW(1);
        rows = view->BottomRow - view->TopRow + 1;
        // The fields the layout put on the screen.
        const std::string& line = view->LineExpression();
        for (int i = 1; i <= FCOUNT(); ++i)
            if (line.find(FIELDNAME(i)) != std::string::npos) shownFields.push_back(i);
    }
    ~WindowFixture() {
        DBCLOSEALL();
        clearCommands();
        resetWindows();
    }

    // Runs read on each record the window shows, top row first, in the
    // window's order, and puts the table back on the cursor's record.
    template <typename Read>
    void shownRecords(Read read) {
        const uint32_t start = RECNO();
        DBSKIP(-(view->CurrentRow - view->TopRow));
        for (int i = 0; i < rows && !DBEOF(); ++i) {
            read();
            DBSKIP(1);
        }
        DBGOTO(start);
    }
    // The baseline: the records of one screen read through the engine.
    void screenful() {
        shownRecords([&] {
            for (int f : shownFields) benchmark::DoNotOptimize(FIELDGET(f));
        });
    }
    // The same screenful, each field also turned into its column text.
    void screenfulAsText() {
        shownRecords([&] {
            for (int f : shownFields) {
                const Value v = FIELDGET(f);
                std::string text = v.isNum()     ? STR(v)
                                   : v.isDate()  ? DTOC(v.date)
                                   : v.isLogic() ? (v.l ? ".T." : ".F.")
                                                 : v.s;
                benchmark::DoNotOptimize(text);
            }
        });
    }
    // One turn of the loop for a command.
    void turn(int command) {
        EVENTPROCE(command);
        view->Stabilize();
    }
};

// op runs timed; reset (untimed) puts the window back where op can run again.
void againstBaseline(benchmark::State& state, int command, const std::function<void(WindowFixture&)>& reset) {
    WindowFixture fx(static_cast<uint32_t>(state.range(0)), state.range(1) != 0, static_cast<int>(state.range(2)));
    double opNs = 0, baseNs = 0, textNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        fx.turn(command);
        const auto t1 = Clock::now();
        fx.screenful();
        const auto t2 = Clock::now();
        fx.screenfulAsText();
        const auto t3 = Clock::now();
        opNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        textNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
        state.PauseTiming();
        reset(fx);
        state.ResumeTiming();
    }
    state.counters["ratio"] = baseNs > 0 ? opNs / baseNs : 0;
    state.counters["text_ratio"] = textNs > 0 ? opNs / textNs : 0;
    state.counters["op_us"] = opNs / 1000.0 / static_cast<double>(state.iterations());
    state.counters["screen_us"] = baseNs / 1000.0 / static_cast<double>(state.iterations());
}

void atBottomGoTop(WindowFixture& fx) {
    if (fx.view->AtBottom()) fx.turn(kCmdTop);
}

void BM_WindowDown(benchmark::State& state) { againstBaseline(state, kCmdDown, atBottomGoTop); }
void BM_WindowPageDown(benchmark::State& state) { againstBaseline(state, kCmdPageDown, atBottomGoTop); }
void BM_WindowBottom(benchmark::State& state) {
    againstBaseline(state, kCmdBottom, [](WindowFixture& fx) { fx.turn(kCmdTop); });
}
void BM_WindowTop(benchmark::State& state) {
    againstBaseline(state, kCmdTop, [](WindowFixture& fx) { fx.turn(kCmdBottom); });
}

void BM_WindowTypedAhead(benchmark::State& state) {
    WindowFixture fx(static_cast<uint32_t>(state.range(0)), state.range(1) != 0);
    constexpr int kKeys = 20;
    double aheadNs = 0, drawnNs = 0;
    for (auto _ : state) {
        fx.turn(kCmdTop);
        // Typed ahead: every key is in the buffer before the first turn.
        auto t0 = Clock::now();
        for (int i = 0; i < kKeys; ++i) pushKey(kKeyPgDn);
        while (NEXTKEY() != 0) fx.turn(KEYBOARDEV(INKEY()));
        fx.view->Stabilize();
        auto t1 = Clock::now();
        fx.turn(kCmdTop);
        // One at a time: each page drawn in full.
        auto t2 = Clock::now();
        for (int i = 0; i < kKeys; ++i) fx.turn(KEYBOARDEV(kKeyPgDn));
        auto t3 = Clock::now();
        aheadNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        drawnNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    state.counters["ratio"] = drawnNs > 0 ? aheadNs / drawnNs : 0;
}

// clang-format off
#define WINDOW_ARGS                                                                                  \
    ->Args({100000, 0, 437})->Args({bench::kBenchRecords, 0, 437})->Args({100000, 1, 437})            \
        ->Args({bench::kBenchRecords, 1, 437})->Args({100000, 0, 866})->Args({bench::kBenchRecords, 0, 866}) \
        ->Args({bench::kBenchRecords, 1, 866})
// clang-format on
BENCHMARK(BM_WindowDown) WINDOW_ARGS;
BENCHMARK(BM_WindowPageDown) WINDOW_ARGS;
BENCHMARK(BM_WindowBottom) WINDOW_ARGS;
BENCHMARK(BM_WindowTop) WINDOW_ARGS;
BENCHMARK(BM_WindowTypedAhead)->Args({bench::kBenchRecords, 0})->Args({bench::kBenchRecords, 1});
#undef WINDOW_ARGS

}  // namespace
}  // namespace dovrel
