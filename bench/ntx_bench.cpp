// Index benchmarks on the million-record table, each against a baseline
// measured in the same run.
//
//   create  ORDCREATE on NAME (C 20) against a std::sort of the same million
//           (key, record number) pairs plus writing them to a file:
//           create_ms, baseline_ms, create_ratio; peak_mb is the peak
//           resident memory of a child process that only opens the table
//           and builds the index.
// Seek and scan run in shared use (exclusive:0, the program's normal mode:
// every index step takes the index lock and checks the change counter) and
// in exclusive use (exclusive:1, on a private copy of the table).
//   seek    DBSEEK of random names against std::map::lower_bound over the
//           same keys: seek_ns, map_ns, seek_ratio (per lookup).
//   scan    a full DBSKIP walk in index order against a walk of that map:
//           skip_ns, map_ns, skip_ratio (per record); ntx_next_ns is the
//           same walk through the index file alone (no record loads).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "benchdata.h"
#include "platform/table/ntxorder.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
double nsSince(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

constexpr size_t kNameOffset = 9;  // deletion flag + ID N(8)
constexpr size_t kNameLen = 20;

// The NAME of every record, read straight from the table file.
std::vector<std::array<char, kNameLen>> readNames(const std::string& path) {
    std::vector<std::array<char, kNameLen>> names;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return names;
    unsigned char h[32];
    if (::pread(fd, h, 32, 0) != 32) {
        ::close(fd);
        return names;
    }
    uint32_t count = h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<uint32_t>(h[7]) << 24);
    uint32_t hdr = h[8] | (h[9] << 8);
    uint32_t len = h[10] | (h[11] << 8);
    std::vector<char> buf(static_cast<size_t>(count) * len);
    size_t got = 0;
    while (got < buf.size()) {
        ssize_t r = ::pread(fd, buf.data() + got, buf.size() - got, static_cast<off_t>(hdr + got));
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    names.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(names[i].data(), buf.data() + size_t{i} * len + kNameOffset, kNameLen);
    return names;
}

// The table shared and read-only (as the viewer and the batch commands read
// it: every index step under the index lock), or exclusive on a private copy.
bool openBench(bool exclusive = false) {
    DBCLOSEALL();
    if (!exclusive) return DBUSEAREA(false, "", bench::benchTable(), "BENCH", true, true);
    static std::string copy = bench::copyTable(bench::benchTable(), bench::scratchDir("ntx"), "excl");
    return DBUSEAREA(false, "", copy, "BENCH", false, false);
}

void BM_NtxCreate(benchmark::State& state) {
    const std::string table = bench::benchTable();
    auto names = readNames(table);
    if (names.size() != bench::kBenchRecords) {
        state.SkipWithError("benchmark table unreadable");
        return;
    }
    const std::string index = bench::scratchDir("ntx") + "/name.ntx";
    const std::string flat = bench::scratchDir("ntx") + "/flat.bin";
    double create = 0, base = 0;
    for (auto _ : state) {
        // Baseline: sort the pairs and write them out.
        std::vector<std::pair<std::array<char, kNameLen>, uint32_t>> pairs(names.size());
        for (uint32_t i = 0; i < names.size(); ++i) pairs[i] = {names[i], i + 1};
        auto t = Clock::now();
        std::sort(pairs.begin(), pairs.end());
        int fd = ::open(flat.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (::write(fd, pairs.data(), pairs.size() * sizeof(pairs[0])) < 0)
                state.SkipWithError("write failed");
            ::close(fd);
        }
        base += msSince(t);

        if (!openBench()) {
            state.SkipWithError("open failed");
            return;
        }
        t = Clock::now();
        if (!ORDCREATE(index, "", "NAME")) state.SkipWithError("ORDCREATE failed");
        create += msSince(t);
        DBCLOSEALL();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["create_ms"] = create / n;
    state.counters["baseline_ms"] = base / n;
    state.counters["create_ratio"] = create / base;

    // Peak memory of a build on its own.
    pid_t kid = fork();
    if (kid == 0) {
        bool ok = openBench() && ORDCREATE(index, "", "NAME");
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (kid > 0 && waitpid(kid, &status, 0) == kid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        struct rusage ru;
        getrusage(RUSAGE_CHILDREN, &ru);
        state.counters["peak_mb"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    }
    std::filesystem::remove(flat);
}
BENCHMARK(BM_NtxCreate)->Unit(benchmark::kMillisecond)->Iterations(2);

// The index and the map the lookups and walks compare.
struct Indexed {
    std::vector<std::array<char, kNameLen>> names;
    std::multimap<std::string, uint32_t> map;
    std::string index;
    bool ok = false;
};

Indexed& indexed() {
    static Indexed ix = [] {
        Indexed x;
        x.names = readNames(bench::benchTable());
        for (uint32_t i = 0; i < x.names.size(); ++i)
            x.map.emplace(std::string(x.names[i].data(), kNameLen), i + 1);
        x.index = bench::scratchDir("ntx") + "/seek.ntx";
        x.ok = openBench() && ORDCREATE(x.index, "", "NAME");
        DBCLOSEALL();
        return x;
    }();
    return ix;
}

void BM_NtxSeek(benchmark::State& state) {
    Indexed& ix = indexed();
    if (!ix.ok || !openBench(state.range(0) == 1) || !ORDLISTADD(ix.index)) {
        state.SkipWithError("index not available");
        return;
    }
    constexpr int kLookups = 20000;
    std::mt19937 rng(42);
    std::vector<std::string> keys;
    for (int i = 0; i < kLookups; ++i) {
        std::string k(ix.names[rng() % ix.names.size()].data(), kNameLen);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        keys.push_back(k);
    }
    double seek = 0, base = 0;
    size_t found = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        for (auto& k : keys) {
            auto it = ix.map.lower_bound(k);
            benchmark::DoNotOptimize(it);
        }
        base += nsSince(t);
        t = Clock::now();
        for (auto& k : keys) found += DBSEEK(Value::chr(k)) ? 1 : 0;
        seek += nsSince(t);
    }
    if (found != keys.size() * state.iterations()) state.SkipWithError("a seek missed");
    double n = static_cast<double>(state.iterations()) * kLookups;
    state.counters["seek_ns"] = seek / n;
    state.counters["map_ns"] = base / n;
    state.counters["seek_ratio"] = seek / base;
    DBCLOSEALL();
}
BENCHMARK(BM_NtxSeek)->ArgName("exclusive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NtxSkipScan(benchmark::State& state) {
    Indexed& ix = indexed();
    if (!ix.ok || !openBench(state.range(0) == 1) || !ORDLISTADD(ix.index)) {
        state.SkipWithError("index not available");
        return;
    }
    double skip = 0, base = 0;
    uint64_t records = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        uint64_t sum = 0;
        for (auto& [k, r] : ix.map) sum += r;
        benchmark::DoNotOptimize(sum);
        base += nsSince(t);
        t = Clock::now();
        uint64_t n = 0;
        for (DBGOTOP(); !DBEOF(); DBSKIP(1)) ++n;
        skip += nsSince(t);
        records += n;
        if (n != ix.names.size()) state.SkipWithError("the walk missed records");
    }
    // The index alone: the same walk through the file layer, without
    // loading each record.
    auto t = Clock::now();
    uint64_t walked = 0;
    if (auto* o = dynamic_cast<NtxOrder*>(currentArea().controllingOrder()))
        for (uint32_t r = o->file().first(); r != 0; r = o->file().next()) ++walked;
    double file = nsSince(t);
    if (walked != ix.names.size()) state.SkipWithError("the file walk missed records");
    state.counters["ntx_next_ns"] = file / static_cast<double>(walked ? walked : 1);
    double n = static_cast<double>(records);
    state.counters["skip_ns"] = skip / n;
    state.counters["map_ns"] = base / n;
    state.counters["skip_ratio"] = skip / base;
    DBCLOSEALL();
}
BENCHMARK(BM_NtxSkipScan)->ArgName("exclusive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The look an open takes at whether the index fits its table (a sample of
// entries and the last records), against the rest of the index's open and
// against one seek: it must cost the same at any table size, a few seeks'
// worth, so an open on a million records stays instant.
void BM_NtxOpenLook(benchmark::State& state) {
    Indexed& ix = indexed();
    if (!ix.ok || !openBench(state.range(0) == 1)) {
        state.SkipWithError("index not available");
        return;
    }
    constexpr int kOpens = 200;
    std::mt19937 rng(7);
    double open = 0, look = 0, seek = 0;
    int seeks = 0;
    for (auto _ : state) {
        for (int i = 0; i < kOpens; ++i) {
            auto t = Clock::now();
            if (!ORDLISTADD(ix.index)) state.SkipWithError("ORDLISTADD failed");
            open += nsSince(t);
            auto* o = dynamic_cast<NtxOrder*>(currentArea().controllingOrder());
            t = Clock::now();
            const std::string why = o ? o->fitCheck() : "no order";
            look += nsSince(t);
            if (!why.empty()) state.SkipWithError(("the index was found out of step: " + why).c_str());
            std::string k(ix.names[rng() % ix.names.size()].data(), kNameLen);
            t = Clock::now();
            DBSEEK(Value::chr(k));
            seek += nsSince(t);
            ++seeks;
            ORDLISTCLE();
        }
    }
    const double n = static_cast<double>(state.iterations()) * kOpens;
    state.counters["open_us"] = open / n / 1000;
    state.counters["look_us"] = look / n / 1000;
    state.counters["seek_us"] = seek / seeks / 1000;
    state.counters["look_per_seek"] = look / n / (seek / seeks);
    state.counters["look_share_of_open"] = look / open;
    DBCLOSEALL();
}
BENCHMARK(BM_NtxOpenLook)->ArgName("exclusive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace dovrel
