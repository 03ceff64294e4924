// The Record and Index menus' commands on the million-record table, each
// through the command's own path (its dialog fed by typed keys on the
// headless screen, the console on the system clock) against a baseline
// measured in the same run:
//
//   locate  G_LOCATE of a condition no record meets (the whole table read,
//           the pending-Esc check at every record) against --export --for
//           of the same condition to /dev/null: locate_ms, export_ms,
//           locate_ratio (target: at most 1.5).
//   locate with the index  G_LOCATE of a condition no record meets on
//           fields that are not the key, with a NAME index open, against
//           the same G_LOCATE with no index open, and the walk in index
//           order the locate made before (DBLOCATE with the pending-Esc
//           check, index open): indexed_ms, plain_ms, walk_ms,
//           indexed_ratio (target: at most 2), walk_ratio.
//   index   G_INDEXCRE on NAME (the dialogs, the build and its progress on
//           the message line) against --create-index of the same key:
//           new_ms, batch_ms, new_ratio (target: at most 1.2).
//   seek    10,000 names taken from random records, each sought through
//           G_SEEK (box, entry, seek, redraw) against DBSEEK of the same
//           names: gseek_ms, dbseek_ms, seek_ratio, and the per-seek cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "benchdata.h"
#include "commands/index_build.h"
#include "commands/index_list.h"
#include "commands/search.h"
#include "desktop/wintable.h"
#include "platform/console/backend.h"
#include "platform/console/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "ui/errorsys.h"

namespace dovrel {
namespace {

using Stopwatch = std::chrono::steady_clock;
double msSince(Stopwatch::time_point t) {
    return std::chrono::duration<double, std::milli>(Stopwatch::now() - t).count();
}

const char* kNoMatch = "AMOUNT > 500 .AND. NAME = \"ZZ\"";

std::string& table() {
    static std::string t = bench::copyTable(bench::benchTable(), bench::scratchDir("search"), "search");
    return t;
}

// The headless screen on the system clock, the program's error handler, and
// the table open shared in window 1's work area.
class Desk {
public:
    Desk() : session_(startHeadless(25)) {
        prevClock_ = setConsoleClock(nullptr);
        installExpressionServices();
        ERRORSYS();
        resetWindows();
        DBCLOSEALL();
        DBSELECTAR(1);
        ok_ = DBUSEAREA(false, "", table(), "", true, false);
        CURRENT_WI(1);
    }
    ~Desk() {
        DBCLOSEALL();
        resetWindows();
        setConsoleClock(prevClock_);
    }
    bool ok() const { return ok_; }
    HeadlessBackend& h() { return session_->backend(); }

private:
    std::unique_ptr<HeadlessSession> session_;
    dovrel::Clock* prevClock_;
    bool ok_ = false;
};

void typeKeys(const std::string& text) {
    for (unsigned char c : text) pushKey(c);
}

int exportNull(const std::vector<std::string>& args) {
    std::FILE* out = std::fopen("/dev/null", "wb");
    std::FILE* err = std::fopen("/dev/null", "wb");
    BatchStreams io{out, err, false};
    DBCLOSEALL();
    const int rc = batchExport(args, io);
    std::fclose(out);
    std::fclose(err);
    return rc;
}

void BM_LocateNoMatch(benchmark::State& state) {
    double mine = 0, base = 0;
    for (auto _ : state) {
        auto t = Stopwatch::now();
        if (exportNull({table(), "--for", kNoMatch}) != kBatchOk) state.SkipWithError("--export failed");
        base += msSince(t);
        Desk desk;
        if (!desk.ok()) {
            state.SkipWithError("the table did not open");
            return;
        }
        // The condition, Enter; the "Out of Scope" notice ends at the key
        // that follows a short pause (so the search itself sees no key).
        typeKeys(kNoMatch);
        pushKey(kKeyEnter);
        desk.h().pause(1);
        desk.h().key(' ');
        t = Stopwatch::now();
        G_LOCATE();
        mine += msSince(t);
        if (RECNO() != 1) state.SkipWithError("the locate did not go back to record 1");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["locate_ms"] = mine / n;
    state.counters["export_ms"] = base / n;
    state.counters["locate_ratio"] = mine / base;
}
BENCHMARK(BM_LocateNoMatch)->Unit(benchmark::kMillisecond)->Iterations(3);

const char* kNoMatchOffKey = "AMOUNT > 1000 .AND. QTY > 0";

// A NAME index of the search table, built once.
const std::string& nameIndex() {
    static const std::string index = [] {
        const std::string path = bench::scratchDir("search") + "/locname.ntx";
        BatchStreams io{stdout, stderr, false};
        DBCLOSEALL();
        if (batchCreateIndex({table(), path, "NAME"}, io) != kBatchOk) return std::string();
        return path;
    }();
    return index;
}

// G_LOCATE of the condition from the current record; its milliseconds.
double timedLocate(Desk& desk, const char* condition) {
    typeKeys(condition);
    pushKey(kKeyEnter);
    desk.h().pause(1);
    desk.h().key(' ');
    const auto t = Stopwatch::now();
    G_LOCATE();
    return msSince(t);
}

void BM_LocateNoMatchIndexed(benchmark::State& state) {
    if (nameIndex().empty()) {
        state.SkipWithError("the index was not built");
        return;
    }
    double indexed = 0, plain = 0, walk = 0;
    for (auto _ : state) {
        Desk desk;
        if (!desk.ok()) {
            state.SkipWithError("the table did not open");
            return;
        }
        DBGOTOP();
        plain += timedLocate(desk, kNoMatchOffKey);
        if (RECNO() != 1) state.SkipWithError("the plain locate did not go back to record 1");
        if (!ORDLISTADD(nameIndex())) {
            state.SkipWithError("the index did not open");
            return;
        }
        DBGOTOP();
        const uint32_t top = RECNO();
        indexed += timedLocate(desk, kNoMatchOffKey);
        if (RECNO() != top) state.SkipWithError("the indexed locate did not go back to its start");
        // The walk in index order, as the locate made it before.
        const std::shared_ptr<CodeBlock> test = compileBlock(std::string("{||") + kNoMatchOffKey + "}");
        const std::shared_ptr<CodeBlock> going = blockOf([] { return Value::logic(!escapePending()); });
        const auto t = Stopwatch::now();
        DBLOCATE(test, going, std::nullopt, std::nullopt, true);
        walk += msSince(t);
        if (!DBEOF()) state.SkipWithError("the walk found a record");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["indexed_ms"] = indexed / n;
    state.counters["plain_ms"] = plain / n;
    state.counters["walk_ms"] = walk / n;
    state.counters["indexed_ratio"] = indexed / plain;
    state.counters["walk_ratio"] = walk / plain;
}
BENCHMARK(BM_LocateNoMatchIndexed)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NewIndexOnName(benchmark::State& state) {
    const std::string batchIndex = bench::scratchDir("search") + "/batch.ntx";
    const std::string newIndex = bench::scratchDir("search") + "/new.ntx";
    double mine = 0, base = 0;
    for (auto _ : state) {
        BatchStreams io{stdout, stderr, false};
        DBCLOSEALL();
        auto t = Stopwatch::now();
        if (batchCreateIndex({table(), batchIndex, "NAME"}, io) != kBatchOk)
            state.SkipWithError("--create-index failed");
        base += msSince(t);
        Desk desk;
        if (!desk.ok()) {
            state.SkipWithError("the table did not open");
            return;
        }
        typeKeys(newIndex + "\r" + "NAME\r");
        t = Stopwatch::now();
        G_INDEXCRE();
        mine += msSince(t);
        if (WININDEXFI(1).size() != 1 || INDEXKEY(1) != "NAME") state.SkipWithError("the index was not created");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["new_ms"] = mine / n;
    state.counters["batch_ms"] = base / n;
    state.counters["new_ratio"] = mine / base;
}
BENCHMARK(BM_NewIndexOnName)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SeekRandomNames(benchmark::State& state) {
    constexpr int kSeeks = 10000;
    const std::string index = bench::scratchDir("search") + "/seek.ntx";
    {
        BatchStreams io{stdout, stderr, false};
        DBCLOSEALL();
        if (batchCreateIndex({table(), index, "NAME"}, io) != kBatchOk) {
            state.SkipWithError("--create-index failed");
            return;
        }
    }
    Desk desk;
    if (!desk.ok() || !ORDLISTADD(index)) {
        state.SkipWithError("the table or its index did not open");
        return;
    }
    WININDEXFI(1, {index});
    // Names of random records, as a user would type them.
    std::mt19937 rng(17);
    std::vector<std::string> names;
    const uint32_t last = LASTREC();
    for (int i = 0; i < kSeeks; ++i) {
        DBGOTO(static_cast<long>(rng() % last) + 1);
        std::string name = FIELDGET(FIELDPOS("NAME")).s;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        names.push_back(name);
    }
    double mine = 0, base = 0;
    for (auto _ : state) {
        auto t = Stopwatch::now();
        for (const std::string& name : names)
            if (!DBSEEK(Value::chr(name))) state.SkipWithError("DBSEEK missed a name");
        base += msSince(t);
        t = Stopwatch::now();
        for (const std::string& name : names) {
            typeKeys(name);
            pushKey(kKeyEnter);
            G_SEEK();
        }
        mine += msSince(t);
        if (lastSeekText() != names.back()) state.SkipWithError("G_SEEK did not take the typed names");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["gseek_ms"] = mine / n;
    state.counters["dbseek_ms"] = base / n;
    state.counters["seek_ratio"] = mine / base;
    state.counters["gseek_us_each"] = 1000 * mine / n / kSeeks;
}
BENCHMARK(BM_SeekRandomNames)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace dovrel
