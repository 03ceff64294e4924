// Cost of the record editor's changes on the million-record table with
// three indexes open (NAME, ID and CITY or ZIP), each against a baseline measured in
// the same iterations:
//
// BM_EditKeyedRecord: a one-field change of a record's NAME, the key of the
//   controlling index, as the editor stores it (record lock, write, upkeep
//   of the three indexes, unlock), against the same lock, write and unlock
//   on a copy of the table with no index open. "ratio" = keyed / plain: the
//   price of three indexes kept right, which must stay a small constant
//   (each index changes one key: a few pages, not a walk).
// BM_InsertNearEnd: Insert (Ins) 50 records before the end of the table,
//   with its exclusive reopen, the new table written beside the old one
//   with the three indexes rebuilt on it (all synced, then renamed
//   together, so that a crash leaves them as before or as after) and the
//   shared reopen with the indexes attached again, against a plain rewrite
//   of the moved records (each record read and stored one place up, on the
//   copy without indexes). "ratio" = insert / rewrite: the insert's cost
//   grows with the table, not with the records moved, so it is the price
//   of crash safety near the end of a large table (near its top the moves
//   would cost far more than the copy). The third index is on ZIP
//   (argument 0) or on CITY (1), whose every key thousands of records
//   share.
//
// Both work on copies in this run's scratch folder, so the cached table
// stays as it is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "benchdata.h"
#include "commands/index_list.h"
#include "commands/recedit.h"
#include "desktop/dataopen.h"
#include "desktop/wintable.h"
#include "locking/locking.h"
#include "menu/appmenu.h"
#include "platform/console/backend.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "shell/eventloop.h"
#include "ui/params.h"
#include "ui/registry.h"

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;

double nsSince(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

// A copy of the benchmark table with its three indexes, opened into window 1
// as the Open and Open index commands leave it; and a second copy with no
// index, open in area 2 for the baselines.
struct EditFixture {
    std::unique_ptr<HeadlessSession> session = startHeadless(25);
    std::string keyed, plain;

    // third: the key of the third index (CITY has few distinct values, so
    // each of its keys is shared by thousands of records).
    explicit EditFixture(const std::string& third = "CITY") {
        installExpressionServices();
        ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
        resetWindows();
        resetColours();
        clearCommands();
        registerEditCommands();
        const std::string dir = bench::scratchDir("edit");
        keyed = bench::copyTable(bench::benchTable(), dir, "editkeyed");
        plain = bench::copyTable(bench::benchTable(), dir, "editplain");
        const std::vector<std::string> indexes = {dir + "/ekname.ntx", dir + "/ekid.ntx", dir + "/ekcity.ntx"};
        DBSELECTAR(1);
        DBUSEAREA(false, "", keyed, "", false, false);
        ORDCREATE(indexes[0], "", "NAME");
        ORDCREATE(indexes[1], "", "ID");
        ORDCREATE(indexes[2], "", third);
        DBCLOSEARE();
        DBSELECTAR(2);
        DBUSEAREA(false, "", plain, "PLAIN", true, false);
        DBSELECTAR(1);
        DBUSEAREA(false, "", keyed, "", true, false);
        std::vector<ViewField> fields;
        for (const FieldSpec& f : workArea(1)->structure()) fields.push_back({f.name, f.type, f.len, f.dec});
        WINFILENAM(1, keyed);
        WINVIEWSTR(1, fields);
        WININDEXFI(1, indexes);
        ATTACHINDE(indexes);
        WINDOW_ACT(true);
        CURRENT_WI(1);
        DBGOTOP();
        OPENWINDOW(1);
    }
    ~EditFixture() {
        DBCLOSEALL();
        resetWindows();
        clearCommands();
    }
};

// The editor's store of one field: lock, write, unlock.
void storeName(uint32_t recno, const std::string& name) {
    DBGOTO(recno);
    if (!RRLOCK()) return;
    FIELDPUT(2, Value::chr(name));
    DBUNLOCK();
}

void BM_EditKeyedRecord(benchmark::State& state) {
    EditFixture fx;
    double keyedNs = 0, plainNs = 0;
    uint32_t i = 0;
    for (auto _ : state) {
        // Records spread over the table; the new name moves each one in the
        // index to another page.
        const uint32_t recno = 1 + (i * 7919u) % bench::kBenchRecords;
        const std::string name = (i % 2 ? "SMITH BENCH " : "ADAMS BENCH ") + std::to_string(i);
        ++i;
        DBSELECTAR(1);
        auto t0 = Clock::now();
        storeName(recno, name);
        keyedNs += nsSince(t0);
        DBSELECTAR(2);
        t0 = Clock::now();
        storeName(recno, name);
        plainNs += nsSince(t0);
    }
    DBSELECTAR(1);
    state.counters["ratio"] = plainNs > 0 ? keyedNs / plainNs : 0;
    state.counters["keyed_us"] = keyedNs / 1000.0 / static_cast<double>(state.iterations());
    state.counters["plain_us"] = plainNs / 1000.0 / static_cast<double>(state.iterations());
}

void BM_InsertNearEnd(benchmark::State& state) {
    EditFixture fx(state.range(0) ? "CITY" : "ZIP");
    constexpr uint32_t kMoved = 50;
    double insertNs = 0, rewriteNs = 0;
    for (auto _ : state) {
        // Insert before the 50th record from the end.
        DBSELECTAR(1);
        const uint32_t p = workArea(1)->lastRec() - kMoved + 1;
        DBGOTO(p);
        auto t0 = Clock::now();
        G_INSERT();
        insertNs += nsSince(t0);

        // The baseline: the same records moved one place up, plainly.
        DBSELECTAR(2);
        const uint32_t q = workArea(2)->lastRec() - kMoved + 1;
        t0 = Clock::now();
        if (FLOCK()) {
            DBAPPEND();
            for (uint32_t r = workArea(2)->lastRec(); r > q; --r) {
                DBGOTO(r - 1);
                std::vector<Value> values;
                for (int f = 1; f <= FCOUNT(); ++f) values.push_back(FIELDGET(f));
                DBGOTO(r);
                for (int f = 1; f <= FCOUNT(); ++f) FIELDPUT(f, values[static_cast<size_t>(f - 1)]);
            }
            DBUNLOCK();
        }
        rewriteNs += nsSince(t0);
    }
    DBSELECTAR(1);
    state.counters["ratio"] = rewriteNs > 0 ? insertNs / rewriteNs : 0;
    state.counters["insert_ms"] = insertNs / 1e6 / static_cast<double>(state.iterations());
    state.counters["rewrite_ms"] = rewriteNs / 1e6 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_EditKeyedRecord)->Iterations(2000);
// Argument 0: the third index on ZIP (few records share a key); 1: on CITY.
BENCHMARK(BM_InsertNearEnd)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dovrel
