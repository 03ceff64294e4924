// Browsing in the order of an index that is out of step with its table, on
// the million-record table, against the same browse over a sound index of
// the same table measured in the same run.
//
// Two indexes are built on a copy of the table and closed; then another
// program (here: the table opened without them) changes records:
//   layout:0  NAME: every "SM..." record (about 20,000, spread over the
//             whole file) is renamed "ZM...";
//   layout:1  ID: records 400,001 to 420,000 (one stretch of the file) get
//             new numbers.
// Each index keeps some 20,000 entries whose key their record no longer
// has, in one run of keys. A browse-sized run of moves, each a key's
// movement of its own (one move snapshot each), as the viewer makes them:
//   a seek into the run, 20 steps back, 20 steps forward, top, bottom.
// The seek, the first step back and the step forward over the run each pass
// over every stale entry. The same moves over a sound index of the changed
// table land on the same records (checked), but for the bottom.
//   stale_ms, sound_ms, browse_ratio  the run over the stale index, over the
//                                     sound one, and their ratio;
//   entry_ns                          what passing over one stale entry costs
//                                     (the difference, per entry passed);
//   read_ns, entry_ratio              reading one of those records by number
//                                     in one snapshot, in the same key order,
//                                     and entry_ns as a multiple of it.
// shared:0 on the table opened exclusive, shared:1 opened shared (every
// index step under the index lock); snapshots:1 each move in a move
// snapshot of its own, as the main loop makes them, snapshots:0 without,
// as commands and scripts move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "benchdata.h"
#include "desktop/dataopen.h"
#include "desktop/wincommands.h"
#include "desktop/wintable.h"
#include "platform/console/backend.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/movesnapshot.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "shell/eventloop.h"
#include "ui/registry.h"
#include "menu/appmenu.h"
#include "views/dviewdbf.h"

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;

double nsSince(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

constexpr int kIdPos = 1;    // ID N(8)
constexpr int kNamePos = 2;  // NAME C(20)
constexpr int kSteps = 20;
constexpr uint32_t kRangeFirst = 400001, kRangeLast = 420000;

struct StaleIndex {
    std::string stale, sound;
    std::vector<uint32_t> changed;  // the records changed, in the stale index's key order
    Value into;                     // a seek into the run of stale entries
};

struct StaleTable {
    std::string table;
    StaleIndex layouts[2];
    bool ok = false;
};

StaleTable& staleTable() {
    static StaleTable s = [] {
        StaleTable x;
        const std::string dir = bench::scratchDir("stale");
        x.table = bench::copyTable(bench::benchTable(), dir, "stale");
        StaleIndex& byName = x.layouts[0];
        StaleIndex& byId = x.layouts[1];
        byName = {dir + "/name_stale.ntx", dir + "/name_sound.ntx", {}, Value::chr("SM")};
        byId = {dir + "/id_stale.ntx", dir + "/id_sound.ntx", {}, Value::num(kRangeFirst)};
        DBCLOSEALL();
        if (!DBUSEAREA(false, "", x.table, "STALE", false, false) || !ORDCREATE(byName.stale, "", "NAME") ||
            !ORDCREATE(byId.stale, "", "ID"))
            return x;
        ORDLISTCLE();
        // The records of each run, in its index's order, before they change.
        std::vector<std::pair<std::string, uint32_t>> named;
        for (DBGOTO(1); !DBEOF(); DBSKIP(1)) {
            std::string name = FIELDGET(kNamePos).s;
            if (name.rfind("SM", 0) == 0) named.emplace_back(std::move(name), RECNO());
        }
        std::sort(named.begin(), named.end());
        for (auto& [name, r] : named) byName.changed.push_back(r);
        for (uint32_t r = kRangeFirst; r <= kRangeLast; ++r) byId.changed.push_back(r);
        // Another program changes them while the indexes are closed.
        for (uint32_t r : byName.changed) {
            DBGOTO(r);
            std::string name = FIELDGET(kNamePos).s;
            name[0] = 'Z';
            FIELDPUT(kNamePos, Value::chr(name));
        }
        for (uint32_t r : byId.changed) {
            DBGOTO(r);
            FIELDPUT(kIdPos, Value::num(r + 2000000.0));
        }
        DBCOMMIT();
        x.ok = !byName.changed.empty() && ORDCREATE(byName.sound, "", "NAME") && ORDCREATE(byId.sound, "", "ID");
        DBCLOSEALL();
        return x;
    }();
    return s;
}

// One browse run: each move a key of its own (with snapshots, as the main
// loop makes them; without, as a command or a script does). Returns the
// records landed on.
std::vector<uint32_t> browseRun(const Value& into, bool snapshots) {
    std::vector<uint32_t> landed;
    auto move = [&](auto&& fn) {
        std::optional<MoveSnapshot> key;
        if (snapshots) key.emplace();
        fn();
        landed.push_back(DBEOF() ? 0 : RECNO());
    };
    move([&] { (void)DBSEEK(into, true); });
    for (int i = 0; i < kSteps; ++i) move([] { DBSKIP(-1); });
    for (int i = 0; i < kSteps; ++i) move([] { DBSKIP(1); });
    move([] { DBGOTOP(); });
    move([] { DBGOBOTTOM(); });
    return landed;
}

bool openWith(const StaleTable& s, const std::string& index, bool shared) {
    DBCLOSEALL();
    return DBUSEAREA(false, "", s.table, "STALE", shared, false) && ORDLISTADD(index);
}

void BM_StaleIndexBrowse(benchmark::State& state) {
    StaleTable& s = staleTable();
    const StaleIndex& ix = s.layouts[state.range(0)];
    const bool shared = state.range(1) == 1;
    const bool snapshots = state.range(2) == 1;
    if (!s.ok) {
        state.SkipWithError("stale table not available");
        return;
    }
    double stale = 0, sound = 0, read = 0;
    for (auto _ : state) {
        if (!openWith(s, ix.sound, shared)) {
            state.SkipWithError("open failed");
            return;
        }
        auto t = Clock::now();
        std::vector<uint32_t> expected = browseRun(ix.into, snapshots);
        sound += nsSince(t);

        if (!openWith(s, ix.stale, shared)) {
            state.SkipWithError("open failed");
            return;
        }
        t = Clock::now();
        std::vector<uint32_t> got = browseRun(ix.into, snapshots);
        stale += nsSince(t);
        // The last move, to the bottom, lands on a changed record in the
        // sound index only (their new keys sort last).
        got.pop_back();
        expected.pop_back();
        if (got != expected) state.SkipWithError("the stale index showed other records");

        // Reading the records passed over, by number, in the same order.
        ORDSETFOCU(0);
        t = Clock::now();
        {
            MoveSnapshot key;
            for (uint32_t r : ix.changed) DBGOTO(r);
        }
        read += nsSince(t);
    }
    DBCLOSEALL();
    const double n = static_cast<double>(state.iterations());
    const double passed = 3.0 * static_cast<double>(ix.changed.size());  // seek, back, forward
    const double entry = (stale - sound) / n / passed;
    const double readNs = read / n / static_cast<double>(ix.changed.size());
    state.counters["stale_ms"] = stale / n / 1e6;
    state.counters["sound_ms"] = sound / n / 1e6;
    state.counters["browse_ratio"] = stale / sound;
    state.counters["entry_ns"] = entry;
    state.counters["read_ns"] = readNs;
    state.counters["entry_ratio"] = entry / readNs;
    state.counters["stale_entries"] = static_cast<double>(ix.changed.size());
}
BENCHMARK(BM_StaleIndexBrowse)
    ->ArgNames({"layout", "shared", "snapshots"})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The same over a table window, driven as the main loop drives it: each
// key a command dispatched to the window, then its redraw, each in a move
// snapshot of its own. From the first record after the run of stale NAME
// entries at the window's top row: Up, Down, PgUp, PgDn, Ctrl-PgUp,
// Ctrl-PgDn, each of which (with its redraw) passes over the run.
//   key_ms, sound_key_ms, key_ratio  one key over the stale index, over the
//                                    sound one, and their ratio;
//   passes_per_key                   how many times a key passed over the
//                                    run (the difference against one pass).
void BM_StaleIndexWindow(benchmark::State& state) {
    StaleTable& s = staleTable();
    const StaleIndex& ix = s.layouts[0];
    if (!s.ok) {
        state.SkipWithError("stale table not available");
        return;
    }
    auto session = startHeadless(25);
    installExpressionServices();
    ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
    const int keys[] = {kCmdUp, kCmdDown, kCmdPageUp, kCmdPageDown, kCmdTop, kCmdBottom};
    // The movements are the window module's commands, as in the program.
    clearCommands();
    registerWindowCommands();
    // One window over the table in the order of index, its top row on the
    // first record after the run; returns the time of the keys.
    auto run = [&](const std::string& index, double& onePass) {
        resetWindows();
        DBCLOSEALL();
        DBSELECTAR(1);
        if (!DBUSEAREA(false, "", s.table, "", true, false) || !ORDLISTADD(index)) return -1.0;
        std::vector<ViewField> fields;
        for (const FieldSpec& f : workArea(1)->structure()) fields.push_back({f.name, f.type, f.len, f.dec});
        WINFILENAM(1, s.table);
        WINVIEWSTR(1, fields);
        WINDOW_ACT(true);
        CURRENT_WI(1);
        (void)DBSEEK(ix.into, true);
        auto t = Clock::now();
        {
            MoveSnapshot key;
            DBSKIP(-1);
        }
        onePass = nsSince(t);
        (void)DBSEEK(ix.into, true);
        std::shared_ptr<dViewDBF> view = OPENWINDOW(1);
        t = Clock::now();
        for (int k : keys) {
            EVENTPROCE(k);
            MoveSnapshot redraw;
            view->Stabilize();
        }
        return nsSince(t);
    };
    double stale = 0, sound = 0, pass = 0;
    for (auto _ : state) {
        double soundStep = 0, staleStep = 0;
        double a = run(ix.sound, soundStep), b = run(ix.stale, staleStep);
        if (a < 0 || b < 0) {
            state.SkipWithError("open failed");
            break;
        }
        sound += a;
        stale += b;
        pass += staleStep - soundStep;
    }
    resetWindows();
    DBCLOSEALL();
    const double n = static_cast<double>(state.iterations()) * std::size(keys);
    state.counters["key_ms"] = stale / n / 1e6;
    state.counters["sound_key_ms"] = sound / n / 1e6;
    state.counters["key_ratio"] = stale / sound;
    state.counters["passes_per_key"] = (stale - sound) / n / (pass / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StaleIndexWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace dovrel
