// Table engine benchmarks on the generated one-million-record table. Every
// benchmark also measures, in the same run, the baseline of reading the same
// file with plain sequential read() calls, and reports its own time as a
// multiple of it ("x_baseline"; lower is faster). The scans read the
// baseline once beside every iteration and compare the means; they also give
// the ratio to the best of three baseline reads before the run
// ("x_best_baseline", the stricter figure on a busy machine).
//
//   open           DBUSEAREA + DBCLOSEARE, on 1,000 and 1,000,000 records
//   scan           DBGOTOP, then DBSKIP to the end reading two fields, in
//                  exclusive and in shared use (read=0 raw bytes, 1 one
//                  number decoded, 2 both through FIELDGET)
//   goto           100,000 DBGOTO to random records
//   append         100,000 DBAPPEND with two FIELDPUT each
//   pack           DBPACK with every tenth record deleted
//   scan 1 GB      a full scan of a 975 MB sparse table: peak memory growth
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "benchdata.h"
#include "platform/files/error.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"

namespace dovrel::bench {
namespace {

// The table a scan reads: the cached one in shared use; a private copy in
// exclusive use, which another process may not hold open.
std::string scanTable(bool shared) {
    if (shared) return benchTable();
    static const std::string copy = copyTable(benchTable(), bench::scratchDir("table"), "scan");
    return copy;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Plain sequential read() of the whole file in 64 KB calls: the baseline.
double baselineRead(const std::string& path) {
    auto t0 = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buf(64 * 1024);
    size_t sum = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0)
        sum += static_cast<size_t>(buf[0]) + static_cast<size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(sum);
    return seconds(t0);
}

double baselineOf(const std::string& path) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) best = std::min(best, baselineRead(path));
    return best;
}

void report(benchmark::State& state, double total, double baseline) {
    double per = total / static_cast<double>(state.iterations());
    state.counters["baseline_ms"] = baseline * 1e3;
    state.counters["x_baseline"] = per / baseline;
}

struct QuietErrors {
    QuietErrors() {
        ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
    }
    ~QuietErrors() { ERRORBLOCK(nullptr); }
};

void BM_Open(benchmark::State& state) {
    QuietErrors quiet;
    std::string path = benchTable(static_cast<uint32_t>(state.range(0)));
    double base = baselineOf(benchTable());
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!DBUSEAREA(false, "", path, "", true)) state.SkipWithError("open failed");
        DBCLOSEARE();
        total += seconds(t0);
    }
    report(state, total, base);
}
BENCHMARK(BM_Open)->Arg(1000)->Arg(kBenchRecords)->Unit(benchmark::kMicrosecond);

// Two fields of each record, read three ways: "raw" takes NAME and AMOUNT
// straight from the record bytes (what compiled expressions do for a text
// comparison), "decoded" takes NAME raw and AMOUNT as a number through the
// area (a numeric expression), "fieldget" both through FIELDGET (Values).
void BM_Scan(benchmark::State& state) {
    QuietErrors quiet;
    const bool shared = state.range(0) != 0;
    const int how = static_cast<int>(state.range(1));  // 0 raw, 1 decoded, 2 fieldget
    std::string path = scanTable(shared);
    double base = baselineOf(path);
    if (!DBUSEAREA(false, "", path, "", shared)) {
        state.SkipWithError("open failed");
        return;
    }
    WorkArea& a = currentArea();
    const FieldDesc name = a.fields()[1], amount = a.fields()[4];
    double total = 0, baseTotal = 0;
    for (auto _ : state) {
        // The baseline read runs beside every scan, so that the load of a
        // busy machine weighs on both sides of the ratio alike.
        state.PauseTiming();
        baseTotal += baselineRead(path);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        size_t sm = 0;
        double sum = 0;
        uint32_t n = 0;
        for (DBGOTOP(); !DBEOF(); DBSKIP()) {
            const char* r = a.record();
            if (how == 2) {
                sm += FIELDGET(2).s[0] == 'S';
                sum += FIELDGET(5).n;
            } else {
                sm += r[name.offset] == 'S' && r[name.offset + 1] == 'M';
                sum += how == 1 ? a.fieldGet(5).n : r[amount.offset + amount.len - 1];
            }
            ++n;
        }
        total += seconds(t0);
        benchmark::DoNotOptimize(sm);
        benchmark::DoNotOptimize(sum);
        if (n != kBenchRecords) state.SkipWithError("scan lost records");
    }
    DBCLOSEARE();
    report(state, total, baseTotal / static_cast<double>(state.iterations()));
    state.counters["x_best_baseline"] = total / static_cast<double>(state.iterations()) / base;
}
BENCHMARK(BM_Scan)
    ->ArgNames({"shared", "read"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);

void BM_GotoRandom(benchmark::State& state) {
    QuietErrors quiet;
    const bool shared = state.range(0) != 0;
    std::string path = scanTable(shared);
    double base = baselineOf(path);
    if (!DBUSEAREA(false, "", path, "", shared)) {
        state.SkipWithError("open failed");
        return;
    }
    std::mt19937 rng(7);
    std::vector<uint32_t> targets(100000);
    for (uint32_t& t : targets) t = 1 + rng() % kBenchRecords;
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        double sum = 0;
        for (uint32_t t : targets) {
            DBGOTO(t);
            sum += currentArea().record()[1];
        }
        total += seconds(t0);
        benchmark::DoNotOptimize(sum);
    }
    DBCLOSEARE();
    report(state, total, base);
}
BENCHMARK(BM_GotoRandom)->ArgNames({"shared"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Append(benchmark::State& state) {
    QuietErrors quiet;
    const bool shared = state.range(0) != 0;
    std::string base1m = benchTable();
    double base = baselineOf(base1m);
    std::string dir = bench::scratchDir("table");
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = copyTable(benchTable(1000), dir, "append");
        if (!DBUSEAREA(false, "", path, "", shared)) state.SkipWithError("open failed");
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 100000; ++i) {
            DBAPPEND();
            FIELDPUT(1, Value::num(i));
            FIELDPUT(5, Value::num(i * 0.01));
        }
        DBCOMMIT();
        total += seconds(t0);
        if (LASTREC() != 101000) state.SkipWithError("appends lost");
        DBCLOSEARE();
    }
    report(state, total, base);
}
BENCHMARK(BM_Append)->ArgNames({"shared"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Pack(benchmark::State& state) {
    QuietErrors quiet;
    std::string src = benchTable();
    double base = baselineOf(src);
    std::string dir = bench::scratchDir("table");
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = copyTable(src, dir, "pack");
        {
            // Every tenth record deleted, set directly in the copy.
            int fd = ::open(path.c_str(), O_RDWR);
            const off_t header = 32 + 8 * 32 + 1;
            for (uint32_t r = 10; r <= kBenchRecords; r += 10)
                if (::pwrite(fd, "*", 1, header + static_cast<off_t>(r - 1) * kBenchRecordLength) != 1)
                    state.SkipWithError("setup failed");
            ::close(fd);
        }
        if (!DBUSEAREA(false, "", path, "", false)) state.SkipWithError("open failed");
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        DBPACK();
        total += seconds(t0);
        if (LASTREC() != kBenchRecords - kBenchRecords / 10) state.SkipWithError("pack kept the wrong records");
        DBCLOSEARE();
    }
    report(state, total, base);
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->Iterations(3);

long maxRssKb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// A 975 MB table whose records are all holes of the file (zero bytes: no
// disk space used); scanning it must not grow the process by the table.
void BM_ScanSparse1GB(benchmark::State& state) {
    QuietErrors quiet;
    std::string path = bench::scratchDir("table") + "/sparse_1gb.dbf";
    const uint32_t records = 13000000;
    {
        std::string hdr = std::string(32 + 32 + 1, '\0');
        hdr[0] = 0x03;
        uint16_t hl = static_cast<uint16_t>(hdr.size()), rl = kBenchRecordLength;
        std::memcpy(&hdr[4], &records, 4);
        std::memcpy(&hdr[8], &hl, 2);
        std::memcpy(&hdr[10], &rl, 2);
        std::memcpy(&hdr[32], "DATA", 4);
        hdr[32 + 11] = 'C';
        hdr[32 + 16] = static_cast<char>(kBenchRecordLength - 1);
        hdr[64] = 0x0D;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        bool ok = fd >= 0 && ::pwrite(fd, hdr.data(), hdr.size(), 0) == static_cast<ssize_t>(hdr.size()) &&
                  ::ftruncate(
                      fd, static_cast<off_t>(hdr.size()) + static_cast<off_t>(records) * kBenchRecordLength) == 0;
        if (fd >= 0) ::close(fd);
        if (!ok) {
            state.SkipWithError("cannot make the sparse table");
            return;
        }
    }
    double base = baselineOf(path);
    long before = maxRssKb();
    double total = 0;
    for (auto _ : state) {
        if (!DBUSEAREA(false, "", path, "", true)) state.SkipWithError("open failed");
        auto t0 = std::chrono::steady_clock::now();
        uint32_t n = 0;
        for (DBGOTOP(); !DBEOF(); DBSKIP()) n += currentArea().record()[1] == 0;
        total += seconds(t0);
        if (n != records) state.SkipWithError("scan lost records");
        DBCLOSEARE();
    }
    state.counters["rss_growth_MB"] = static_cast<double>(maxRssKb() - before) / 1024.0;
    state.counters["peak_rss_MB"] = static_cast<double>(maxRssKb()) / 1024.0;
    report(state, total, base);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ScanSparse1GB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace dovrel::bench
