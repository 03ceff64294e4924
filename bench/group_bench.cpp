// Group command benchmarks on the one-million-record table with an index on
// NAME open (the run visits the records in that order), each against a
// hand-written loop measured in the same run:
//
//   delete   the group run with FOR "AMOUNT >= 0" (every record) and the
//            delete action, under the file lock in shared use, against a loop
//            that reads each record's bytes (pread) and writes them back
//            with the mark set (pwrite), in the same order:
//            delete_ms, loop_ms, delete_ratio (target: at most 3)
//   replace  the same run with the replace action AMOUNT := AMOUNT + 1 (a
//            field no index is built on), against a loop that reads each
//            record, adds 1 to the amount's text and writes it back:
//            replace_ms, loop_ms, replace_ratio (target: at most 4)
//   pack     DBPACK of the table with every tenth record marked, its NAME
//            index rebuilt with it, exclusive, against copying the file to a
//            new one and syncing it: pack_ms, copy_ms, pack_ratio (target: at
//            most 3)
// Every iteration works on a fresh copy of the table and its index, made
// outside the timing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benchdata.h"
#include "commands/group.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

constexpr off_t kHeader = 32 + 8 * 32 + 1;
constexpr off_t kAmountOffset = 1 + 8 + 20 + 15 + 5;  // after the flag, ID, NAME, CITY, ZIP
constexpr size_t kAmountWidth = 12;

struct Fixture {
    bool ok = false;
    std::string dir, table, index;  // the prepared table and its index
    std::vector<uint32_t> order;    // record numbers in NAME order
};

// The table copied once, its NAME index built, and the index order read.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        installExpressionServices();
        ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
        x.dir = bench::scratchDir("group");
        x.table = bench::copyTable(bench::benchTable(), x.dir, "prepared");
        x.index = x.dir + "/prepared.ntx";
        DBCLOSEALL();
        if (!DBUSEAREA(false, "", x.table, "", false, false)) return x;
        if (!ORDCREATE(x.index, "", "NAME", compileBlock("{|| NAME}"))) return x;
        x.order.reserve(bench::kBenchRecords);
        for (DBGOTOP(); !DBEOF(); DBSKIP(1)) x.order.push_back(RECNO());
        DBCLOSEARE();
        x.ok = x.order.size() == bench::kBenchRecords;
        return x;
    }();
    return f;
}

// A fresh copy of the prepared table and its index; returns the DBF path.
std::string freshCopy(const std::string& name) {
    Fixture& f = fixture();
    const std::string table = bench::copyTable(f.table, f.dir, name);
    std::filesystem::copy_file(f.index, f.dir + "/" + name + ".ntx",
                               std::filesystem::copy_options::overwrite_existing);
    return table;
}

// Opens a fresh copy (its DBF path) with its index, shared or exclusive,
// in place of every table open before.
bool openCopy(const std::string& copy, bool shared) {
    DBCLOSEALL();
    return DBUSEAREA(false, "", copy, "", shared, false) && ORDLISTADD(copy.substr(0, copy.size() - 4) + ".ntx");
}

// The milliseconds of one iteration's run and of its baseline; negative
// when it failed.
struct Times {
    double ours, base;
};

// Runs an arm of the benchmark: each iteration, made by iteration(f, state)
// on the prepared fixture, reports the time of its run (the iteration's
// time) and of its baseline; the arm reports <name>_ms, <baseName>_ms and
// <name>_ratio, the ratio of the totals.
template <class Iteration>
void measure(benchmark::State& state, const std::string& name, const std::string& baseName, Iteration iteration) {
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the prepared table could not be made");
        return;
    }
    double ours = 0, base = 0;
    for (auto _ : state) {
        const Times t = iteration(f, state);
        if (t.ours < 0 || t.base < 0) {
            state.SkipWithError("a run failed");
            break;
        }
        ours += t.ours;
        base += t.base;
        state.SetIterationTime(t.ours / 1e3);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters[name + "_ms"] = ours / n;
    state.counters[baseName + "_ms"] = base / n;
    state.counters[name + "_ratio"] = ours / base;
}

// The hand-written loop: each record of `order` read and written back after
// change() has altered its bytes.
template <class Change>
double recordLoop(const std::string& path, const std::vector<uint32_t>& order, Change change) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return -1;
    char rec[bench::kBenchRecordLength];
    auto t = Clock::now();
    bool ok = true;
    for (uint32_t r : order) {
        const off_t at = kHeader + static_cast<off_t>(r - 1) * bench::kBenchRecordLength;
        ok = ok && ::pread(fd, rec, sizeof rec, at) == static_cast<ssize_t>(sizeof rec);
        change(rec);
        ok = ok && ::pwrite(fd, rec, sizeof rec, at) == static_cast<ssize_t>(sizeof rec);
    }
    const double ms = msSince(t);
    ::close(fd);
    return ok ? ms : -1;
}

// Runs the group change with these entries on a fresh copy opened shared
// with its index, under the file lock; the time of the run and the unlock
// that writes its last record.
double groupRun(const std::string& copy, const char* forText, const std::shared_ptr<CodeBlock>& action,
                std::initializer_list<std::pair<const char*, const char*>> more = {}) {
    if (!openCopy(copy, true)) return -1;
    PrivateScope vars;
    vars.declare("for_cond", Value::chr(forText));
    vars.declare("while_cond", Value::chr(""));
    vars.declare("how_many", Value::num(0));
    for (const auto& [name, text] : more) vars.declare(name, Value::chr(text));
    if (!FLOCK()) return -1;
    auto t = Clock::now();
    runGroupChange(action ? action : compileBlock("{|| _FIELD->&field_mvar := &with_what}"));
    DBUNLOCK();
    const double ms = msSince(t);
    DBCLOSEALL();
    return ms;
}

// How many records of the file carry the deleted mark.
uint32_t markedRecords(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buf(static_cast<size_t>(bench::kBenchRecordLength) * 10000);
    uint32_t n = 0;
    for (uint32_t r = 0; fd >= 0 && r < bench::kBenchRecords; r += 10000) {
        const ssize_t got =
            ::pread(fd, buf.data(), buf.size(), kHeader + static_cast<off_t>(r) * bench::kBenchRecordLength);
        for (ssize_t i = 0; i < got; i += bench::kBenchRecordLength) n += buf[static_cast<size_t>(i)] == '*';
    }
    if (fd >= 0) ::close(fd);
    return n;
}

void BM_GroupDelete(benchmark::State& state) {
    measure(state, "delete", "loop", [](Fixture& f, benchmark::State& st) {
        const std::string copy = freshCopy("delete");
        const double ms = groupRun(copy, "AMOUNT >= 0", blockOf([] {
                                       DBDELETE();
                                       return Value();
                                   }));
        if (markedRecords(copy) != bench::kBenchRecords) st.SkipWithError("the run missed records");
        const std::string base = freshCopy("deleteloop");
        return Times{ms, recordLoop(base, f.order, [](char* rec) { rec[0] = '*'; })};
    });
}
BENCHMARK(BM_GroupDelete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GroupReplace(benchmark::State& state) {
    measure(state, "replace", "loop", [](Fixture& f, benchmark::State&) {
        const std::string copy = freshCopy("replace");
        const double ms = groupRun(copy, "", nullptr, {{"field_mvar", "AMOUNT"}, {"with_what", "AMOUNT + 1"}});
        const std::string base = freshCopy("replaceloop");
        return Times{ms, recordLoop(base, f.order, [](char* rec) {
                         char text[kAmountWidth + 1];
                         std::memcpy(text, rec + kAmountOffset, kAmountWidth);
                         text[kAmountWidth] = '\0';
                         char out[32];
                         std::snprintf(out, sizeof out, "%12.2f", std::strtod(text, nullptr) + 1);
                         std::memcpy(rec + kAmountOffset, out, kAmountWidth);
                     })};
    });
}
BENCHMARK(BM_GroupReplace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Copies a file to a new one in 1 MB pieces and syncs it.
double copyFile(const std::string& from, const std::string& to) {
    auto t = Clock::now();
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buf(1 << 20);
    bool ok = in >= 0 && out >= 0;
    for (ssize_t n; ok && (n = ::read(in, buf.data(), buf.size())) > 0;)
        ok = ::write(out, buf.data(), static_cast<size_t>(n)) == n;
    ok = ok && ::fsync(out) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return ok ? msSince(t) : -1;
}

void BM_GroupPack(benchmark::State& state) {
    measure(state, "pack", "copy", [](Fixture& f, benchmark::State& st) {
        const std::string path = freshCopy("pack");
        const int fd = ::open(path.c_str(), O_RDWR);
        for (uint32_t r = 10; fd >= 0 && r <= bench::kBenchRecords; r += 10)
            if (::pwrite(fd, "*", 1, kHeader + static_cast<off_t>(r - 1) * bench::kBenchRecordLength) != 1)
                st.SkipWithError("setup failed");
        if (fd >= 0) ::close(fd);
        if (!openCopy(path, false)) {
            st.SkipWithError("open failed");
            return Times{-1, -1};
        }
        auto t = Clock::now();
        DBPACK();
        const double ms = msSince(t);
        if (LASTREC() != bench::kBenchRecords - bench::kBenchRecords / 10)
            st.SkipWithError("pack kept the wrong records");
        DBCLOSEALL();
        const double cms = copyFile(f.table, f.dir + "/copied.dbf");
        if (cms < 0) st.SkipWithError("the copy failed");
        return Times{ms, cms};
    });
}
BENCHMARK(BM_GroupPack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace dovrel
