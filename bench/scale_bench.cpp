// The work of a large table in shared use, at one and four million records,
// each against its anchor measured in the same run: the sqlite3 command-line
// program on the same data (imported into a database with an index on
// name), or the physical limit as a small C++ loop. Each figure is the
// median of paired runs (ours and the anchor's taken one after the other).
//
//   ordered  --export --index NAME.NTX (shared) against SELECT * ORDER BY
//            name through the index: ordered_ms, sqlite_ms, ordered_ratio.
//   for      --export --for 'AMOUNT > 500 .AND. NAME = "SM"' against an mmap
//            loop making the same test on the raw bytes (limit_ms) and
//            SELECT count(*) with the same condition (sqlite_ms):
//            for_ratio_limit, for_ratio_sqlite.
//   memo     --export of the 100,000-record memo table, every field, against
//            dbfread reading every record (python3): memo_ratio.
//   verify   dovrel --verify TABLE NAME.NTX as a process (under
//            /usr/bin/time, which tells its peak memory): peak_mb and
//            verify_ms, against the same verify of the table alone
//            (base_peak_mb, base_ms): verify_time_ratio.
//   create   --create-index on NAME: create_ms against std::sort of the
//            (key, record) pairs (sort_ms), create_ratio; peak_mb of a
//            dovrel --create-index process.
//   seek     DBSEEK of random names, shared: seek_us per lookup against an
//            index lookup with row fetch in sqlite3 (sqlite_us): seek_ratio.
// Skipped when sqlite3 (or, for memo, python3 with dbfread) is missing
// (scripts/install-deps.sh --bench installs them).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "benchdata.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"

extern char** environ;

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

constexpr int kPairs = 3;  // paired runs per figure

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs a program (searched on PATH) with stdin from inPath and stdout to
// outPath; its exit status, -1 when it could not run.
int run(const std::vector<std::string>& words, const std::string& outPath = "/dev/null",
        const std::string& inPath = "/dev/null") {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> w = words;
    std::vector<char*> argv;
    for (auto& x : w) argv.push_back(x.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int sqlite(const std::string& db, const std::string& sql, const std::string& outPath = "/dev/null") {
    return run({"sqlite3", "-batch", "-csv", db, sql}, outPath);
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A batch command with its output to outPath; its status.
int batchTo(int (*cmd)(const std::vector<std::string>&, const BatchStreams&), const std::vector<std::string>& args,
            const std::string& outPath = "/dev/null") {
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    std::FILE* err = std::fopen("/dev/null", "wb");
    if (!out || !err) return -1;
    BatchStreams io{out, err, false};
    DBCLOSEALL();  // areas other benchmarks left open would hold the table
    int rc = cmd(args, io);
    std::fclose(out);
    std::fclose(err);
    return rc;
}

// The program beside this benchmark's folder (build/dovrel).
std::string dovrelProgram() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "dovrel").string();
}

// The program run with words (output to /dev/null): its peak resident
// memory in MiB (-1 on failure) and its time in ms. The peak comes from
// /usr/bin/time, whose own child starts from a small process: a process
// spawned from this one would count this one's memory as its own.
double measured(const std::vector<std::string>& words, double& ms) {
    const std::string report = bench::scratchDir("scale") + "/peak.txt";
    std::vector<std::string> w = {"/usr/bin/time", "-f", "%M", "-o", report};
    w.insert(w.end(), words.begin(), words.end());
    auto t = Clock::now();
    if (run(w) != 0) return -1;
    ms = msSince(t);
    double kib = -1;
    std::ifstream(report) >> kib;
    return kib < 0 ? -1 : kib / 1024.0;
}

// One size's private copy of the table, its NAME index and the database.
struct Scale {
    std::string dir, table, index, db;
    uint32_t records = 0;
    bool ok = false;
    std::string why;
};

const Scale& scale(uint32_t records) {
    static std::map<uint32_t, Scale> made;
    auto it = made.find(records);
    if (it != made.end()) return it->second;
    Scale& x = made[records];
    x.records = records;
    x.dir = bench::scratchDir("scale" + std::to_string(records));
    x.table = bench::copyTable(bench::benchTable(records), x.dir, "t");
    x.index = x.dir + "/name.ntx";
    if (batchTo(batchCreateIndex, {x.table, x.index, "NAME"}) != kBatchOk) {
        x.why = "--create-index failed";
        return x;
    }
    if (sqlite(":memory:", "SELECT 1;") != 0) {
        x.why = "sqlite3 is not installed";
        return x;
    }
    std::string csv = x.dir + "/all.csv";
    if (batchTo(batchExport, {x.table}, csv) != kBatchOk) {
        x.why = "full export failed";
        return x;
    }
    x.db = x.dir + "/t.sqlite";
    std::string script = x.dir + "/import.sql";
    writeText(script,
              "CREATE TABLE t(id INTEGER, name TEXT, city TEXT, zip TEXT, amount REAL, qty INTEGER, born TEXT,"
              " active TEXT);\n.import --csv --skip 1 " +
                  csv + " t\nCREATE INDEX ix ON t(name);\n");
    int rc = run({"sqlite3", "-batch", x.db}, "/dev/null", script);
    std::filesystem::remove(csv);
    if (rc != 0) {
        x.why = "sqlite3 could not import the table";
        return x;
    }
    x.ok = true;
    return x;
}

#define SCALE_OR_SKIP(x)                                           \
    const Scale& x = scale(static_cast<uint32_t>(state.range(0))); \
    if (!x.ok) {                                                   \
        state.SkipWithError(x.why.c_str());                        \
        return;                                                    \
    }

void BM_ScaleOrderedExport(benchmark::State& state) {
    SCALE_OR_SKIP(x);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            auto t = Clock::now();
            if (sqlite(x.db, "SELECT * FROM t ORDER BY name;") != 0) state.SkipWithError("sqlite3 failed");
            theirs.push_back(msSince(t));
            t = Clock::now();
            if (batchTo(batchExport, {x.table, "--index", x.index}) != kBatchOk)
                state.SkipWithError("--export failed");
            ours.push_back(msSince(t));
        }
    }
    state.counters["ordered_ms"] = median(ours);
    state.counters["sqlite_ms"] = median(theirs);
    state.counters["ordered_ratio"] = median(ours) / median(theirs);
}

// The FOR condition's test made on the raw bytes of the mapped file: the
// least a scan can do. The count of records that pass.
uint64_t limitScan(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    struct stat st {};
    ::fstat(fd, &st);
    auto* p = static_cast<const unsigned char*>(
        ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0));
    ::close(fd);
    if (p == MAP_FAILED) return 0;
    uint32_t count = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<uint32_t>(p[7]) << 24);
    uint32_t hdr = p[8] | (p[9] << 8), len = p[10] | (p[11] << 8);
    uint64_t n = 0;
    for (uint32_t r = 0; r < count; ++r) {
        const unsigned char* rec = p + hdr + static_cast<size_t>(r) * len;
        if (rec[0] == '*' || rec[9] != 'S' || rec[10] != 'M') continue;
        // AMOUNT N(12,2) at offset 49: whole part > 500, or 500 with cents.
        long whole = 0;
        int cents = 0;
        for (int i = 49; i < 58; ++i)
            if (rec[i] >= '0' && rec[i] <= '9') whole = whole * 10 + (rec[i] - '0');
        cents = (rec[59] - '0') * 10 + (rec[60] - '0');
        if (whole > 500 || (whole == 500 && cents > 0)) ++n;
    }
    ::munmap(const_cast<unsigned char*>(p), static_cast<size_t>(st.st_size));
    return n;
}

void BM_ScaleForScan(benchmark::State& state) {
    SCALE_OR_SKIP(x);
    const char* forText = "AMOUNT > 500 .AND. NAME = \"SM\"";
    const std::string sql = "SELECT count(*) FROM t WHERE amount > 500 AND name GLOB 'SM*';";
    // All three must select the same records.
    std::string counted = x.dir + "/count.txt", sel = x.dir + "/sel.csv";
    if (sqlite(x.db, sql, counted) != 0 || batchTo(batchExport, {x.table, "--for", forText}, sel) != kBatchOk) {
        state.SkipWithError("the selections failed");
        return;
    }
    uint64_t theirs = 0, lines = 0;
    std::ifstream(counted) >> theirs;
    std::ifstream in(sel);
    for (std::string l; std::getline(in, l);) ++lines;
    uint64_t limitCount = limitScan(x.table);
    if (theirs == 0 || lines - 1 != theirs || limitCount != theirs) {
        state.SkipWithError("the selections differ");
        return;
    }
    std::vector<double> ours, limit, sq;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            auto t = Clock::now();
            benchmark::DoNotOptimize(limitScan(x.table));
            limit.push_back(msSince(t));
            t = Clock::now();
            if (sqlite(x.db, sql) != 0) state.SkipWithError("sqlite3 failed");
            sq.push_back(msSince(t));
            t = Clock::now();
            if (batchTo(batchExport, {x.table, "--for", forText}) != kBatchOk)
                state.SkipWithError("--export failed");
            ours.push_back(msSince(t));
        }
    }
    state.counters["for_ms"] = median(ours);
    state.counters["limit_ms"] = median(limit);
    state.counters["sqlite_ms"] = median(sq);
    state.counters["for_ratio_limit"] = median(ours) / median(limit);
    state.counters["for_ratio_sqlite"] = median(ours) / median(sq);
    state.counters["selected"] = static_cast<double>(theirs);
}

void BM_ScaleMemoExport(benchmark::State& state) {
    std::string dir = bench::scratchDir("scalememo");
    std::string table = bench::copyTable(bench::benchMemoTable(), dir, "m");
    std::string script = dir + "/read.py";
    writeText(script,
              "import sys\nfrom dbfread import DBF\nn = 0\n"
              "for r in DBF(sys.argv[1], encoding='cp437', char_decode_errors='replace'):\n    n += len(r)\n"
              "print(n)\n");
    if (run({"/usr/bin/python3", script, table}) != 0) {
        state.SkipWithError("python3 with dbfread is not installed");
        return;
    }
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            auto t = Clock::now();
            if (run({"/usr/bin/python3", script, table}) != 0) state.SkipWithError("dbfread failed");
            theirs.push_back(msSince(t));
            t = Clock::now();
            if (batchTo(batchExport, {table}) != kBatchOk) state.SkipWithError("--export failed");
            ours.push_back(msSince(t));
        }
    }
    state.counters["memo_ms"] = median(ours);
    state.counters["dbfread_ms"] = median(theirs);
    state.counters["memo_ratio"] = median(ours) / median(theirs);
}

void BM_ScaleVerify(benchmark::State& state) {
    SCALE_OR_SKIP(x);
    std::vector<double> peak, base, ms, baseMs;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            double t = 0;
            double p = measured({dovrelProgram(), "--verify", x.table}, t);
            base.push_back(p);
            baseMs.push_back(t);
            p = measured({dovrelProgram(), "--verify", x.table, x.index}, t);
            if (p < 0) state.SkipWithError("--verify failed");
            peak.push_back(p);
            ms.push_back(t);
        }
    }
    state.counters["peak_mb"] = median(peak);
    state.counters["base_peak_mb"] = median(base);
    state.counters["verify_ms"] = median(ms);
    state.counters["base_ms"] = median(baseMs);
    state.counters["verify_time_ratio"] = median(ms) / median(baseMs);
}

constexpr size_t kNameOffset = 9, kNameLen = 20;

void BM_ScaleCreateIndex(benchmark::State& state) {
    SCALE_OR_SKIP(x);
    // The pairs the baseline sorts, read straight from the file.
    std::vector<std::pair<std::array<char, kNameLen>, uint32_t>> pairs;
    {
        std::ifstream in(x.table, std::ios::binary);
        std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t hdr = static_cast<unsigned char>(all[8]) | (static_cast<unsigned char>(all[9]) << 8);
        pairs.resize(x.records);
        for (uint32_t r = 0; r < x.records; ++r) {
            std::memcpy(pairs[r].first.data(),
                        all.data() + hdr + size_t{r} * bench::kBenchRecordLength + kNameOffset, kNameLen);
            pairs[r].second = r + 1;
        }
    }
    const std::string index = x.dir + "/build.ntx";
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            auto copy = pairs;
            auto t = Clock::now();
            std::sort(copy.begin(), copy.end());
            theirs.push_back(msSince(t));
            benchmark::DoNotOptimize(copy.data());
            t = Clock::now();
            if (batchTo(batchCreateIndex, {x.table, index, "NAME"}) != kBatchOk)
                state.SkipWithError("--create-index failed");
            ours.push_back(msSince(t));
        }
    }
    double t = 0;
    pairs = {};
    state.counters["peak_mb"] = measured({dovrelProgram(), "--create-index", x.table, index, "NAME"}, t);
    state.counters["create_ms"] = median(ours);
    state.counters["sort_ms"] = median(theirs);
    state.counters["create_ratio"] = median(ours) / median(theirs);
}

void BM_ScaleSeek(benchmark::State& state) {
    SCALE_OR_SKIP(x);
    constexpr int kLookups = 100000;
    // Random names of the table, the same for both.
    std::vector<std::string> keys;
    {
        std::ifstream in(x.table, std::ios::binary);
        std::mt19937 rng(7);
        char rec[bench::kBenchRecordLength];
        std::string csv;
        for (int i = 0; i < kLookups; ++i) {
            uint32_t r = rng() % x.records;
            in.seekg(static_cast<std::streamoff>(0x121 + size_t{r} * bench::kBenchRecordLength));
            in.read(rec, sizeof rec);
            std::string k(rec + kNameOffset, kNameLen);
            while (!k.empty() && k.back() == ' ') k.pop_back();
            keys.push_back(k);
            csv += k + "\n";
        }
        writeText(x.dir + "/keys.csv", csv);
    }
    std::string setup = "CREATE TEMP TABLE k(name TEXT);\n.import --csv " + x.dir + "/keys.csv k\n";
    writeText(x.dir + "/setup.sql", setup);
    writeText(
        x.dir + "/seek.sql",
        setup + "SELECT sum((SELECT length(city) FROM t WHERE name >= k.name ORDER BY name LIMIT 1)) FROM k;\n");
    DBCLOSEALL();
    if (!DBUSEAREA(false, "", x.table, "T", true, true) || !ORDLISTADD(x.index)) {
        state.SkipWithError("the table cannot be opened shared");
        return;
    }
    std::vector<double> ours, theirs;
    size_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            auto t = Clock::now();
            int a = run({"sqlite3", "-batch", x.db}, "/dev/null", x.dir + "/setup.sql");
            double setupMs = msSince(t);
            t = Clock::now();
            int b = run({"sqlite3", "-batch", x.db}, "/dev/null", x.dir + "/seek.sql");
            double allMs = msSince(t);
            if (a != 0 || b != 0) state.SkipWithError("sqlite3 failed");
            theirs.push_back((allMs - setupMs) * 1000.0 / kLookups);
            t = Clock::now();
            for (auto& k : keys) found += DBSEEK(Value::chr(k)) ? 1 : 0;
            ours.push_back(msSince(t) * 1000.0 / kLookups);
        }
    }
    DBCLOSEALL();
    if (found != keys.size() * ours.size()) state.SkipWithError("a seek missed");
    state.counters["seek_us"] = median(ours);
    state.counters["sqlite_us"] = median(theirs);
    state.counters["seek_ratio"] = median(ours) / median(theirs);
}

#define SIZES ->ArgName("records")->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(1)
BENCHMARK(BM_ScaleOrderedExport) SIZES;
BENCHMARK(BM_ScaleForScan) SIZES;
BENCHMARK(BM_ScaleMemoExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScaleVerify) SIZES;
BENCHMARK(BM_ScaleCreateIndex) SIZES;
BENCHMARK(BM_ScaleSeek) SIZES;

}  // namespace
}  // namespace dovrel
