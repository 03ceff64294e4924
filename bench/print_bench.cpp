// The record listing of the million-record table to a file, with record
// numbers, against the batch CSV export of the same fields to a file in the
// same run: listing_ms, export_ms, listing_ratio (target: at most 1.5).
// Both read a private copy of the table and write beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "batch/batch.h"
#include "benchdata.h"
#include "commands/printlist.h"
#include "platform/console/backend.h"
#include "platform/table/selectedarea.h"

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

bool exportCsv(const std::string& table, const std::string& out) {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) return false;
    BatchStreams io{f, stderr, false};
    DBCLOSEALL();
    const int rc = batchExport({table}, io);
    std::fclose(f);
    return rc == kBatchOk;
}

// Lists every record of the table in area 1 to out; the count written.
long listRecords(const std::string& out) {
    long written = -1;
    std::vector<ViewField> fields;
    for (const FieldSpec& f : currentArea().structure()) fields.push_back({f.name, f.type, f.len, f.dec});
    const DumpLayout all = DUMPSETUP(fields);
    DBGOTOP();
    if (!printSafely(printDestination(out), [&] { written = printRecords(all, "Y", nullptr, nullptr, 0); }))
        return -1;
    return written;
}

void BM_PrintListing(benchmark::State& state) {
    const std::string dir = bench::scratchDir("print");
    const std::string table = bench::copyTable(bench::benchTable(), dir, "print");
    const std::string csv = dir + "/all.csv", listing = dir + "/LISTING.TXT";
    auto session = startHeadless(25);
    double mine = 0, base = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        if (!exportCsv(table, csv)) state.SkipWithError("the export failed");
        base += msSince(t);

        DBCLOSEALL();
        DBSELECTAR(1);
        if (!DBUSEAREA(false, "", table, "", true, true)) {
            state.SkipWithError("the table did not open");
            break;
        }
        t = Clock::now();
        const long n = listRecords(listing);
        mine += msSince(t);
        if (n != static_cast<long>(bench::kBenchRecords))
            state.SkipWithError("the listing did not list every record");
        DBCLOSEALL();
    }
    std::error_code ec;
    state.counters["listing_MB"] = static_cast<double>(std::filesystem::file_size(listing, ec)) / 1e6;
    const double n = static_cast<double>(state.iterations());
    state.counters["listing_ms"] = mine / n;
    state.counters["export_ms"] = base / n;
    state.counters["listing_ratio"] = mine / base;
}
BENCHMARK(BM_PrintListing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace dovrel
