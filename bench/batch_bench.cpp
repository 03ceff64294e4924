// Batch command benchmarks on the million-record table, each against the
// sqlite3 command-line program doing the same work on the same data
// imported into a database, measured in the same run.
//
//   export  --export --for 'AMOUNT > 500 .AND. NAME = "SM"' to /dev/null
//           against sqlite3 -csv "SELECT * ... WHERE amount > 500 AND name
//           GLOB 'SM*'" to /dev/null: export_ms, sqlite_ms, export_ratio;
//           selected is the number of records both select (they must agree).
//   index   --create-index on NAME against CREATE INDEX on name:
//           index_ms, sqlite_ms, index_ratio.
// Both work on a private copy of the table, so that another run holding the
// cached one cannot refuse them. The export runs in this process; sqlite3 runs as a child process (its
// start-up, a few milliseconds, is in its figure). Skipped when sqlite3 is
// not installed (scripts/install-deps.sh --bench installs it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "benchdata.h"
#include "platform/table/selectedarea.h"

extern char** environ;

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

const char* kFor = "AMOUNT > 500 .AND. NAME = \"SM\"";
const char* kSqlSelect = "SELECT * FROM t WHERE amount > 500 AND name GLOB 'SM*';";

// Runs sqlite3 on db with the SQL text; stdout to outPath. Exit status, -1
// when it could not run.
int sqlite(const std::string& db, const std::string& sql, const std::string& outPath = "/dev/null") {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words{"sqlite3", "-batch", "-csv", db, sql};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "sqlite3", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The last batch command's messages, for the reason a benchmark is skipped.
std::string& lastMessages() {
    static std::string text;
    return text;
}

int exportTo(const std::string& path, const std::vector<std::string>& args) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return -1;
    char* eb = nullptr;
    size_t en = 0;
    std::FILE* err = open_memstream(&eb, &en);
    BatchStreams io{out, err, false};
    // Areas other benchmarks of this process left open would hold the table.
    DBCLOSEALL();
    int rc = batchExport(args, io);
    std::fclose(out);
    std::fclose(err);
    lastMessages().assign(eb, en);
    std::free(eb);
    return rc;
}

size_t lineCount(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    size_t n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
}

// The benchmark table imported into a database (typed columns), once.
struct Imported {
    std::string table, db;
    bool ok = false;
    std::string why;
};

const Imported& imported() {
    static Imported im = [] {
        Imported x;
        // A private copy: another run may hold the cached table exclusively.
        x.table = bench::copyTable(bench::benchTable(), bench::scratchDir("batch"), "batch");
        if (sqlite(":memory:", "SELECT 1;") != 0) {
            x.why = "sqlite3 is not installed";
            return x;
        }
        std::string csv = bench::scratchDir("batch") + "/all.csv";
        if (exportTo(csv, {x.table}) != kBatchOk) {
            x.why = "full export failed: " + lastMessages();
            return x;
        }
        x.db = bench::scratchDir("batch") + "/bench.sqlite";
        std::string sql =
            "CREATE TABLE t(id INTEGER, name TEXT, city TEXT, zip TEXT, amount REAL, qty INTEGER, born TEXT, "
            "active TEXT);";
        if (sqlite(x.db, sql) != 0) {
            x.why = "sqlite3 could not create the database";
            return x;
        }
        // .import as a dot-command needs its own invocation.
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> words{"sqlite3", "-batch", x.db, ".import --csv --skip 1 " + csv + " t"};
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 1;
        if (posix_spawnp(&pid, "sqlite3", &fa, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&fa);
        std::filesystem::remove(csv);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            x.why = "sqlite3 could not import the table";
            return x;
        }
        x.ok = true;
        return x;
    }();
    return im;
}

void BM_BatchExportFor(benchmark::State& state) {
    const Imported& im = imported();
    if (!im.ok) {
        state.SkipWithError(im.why.c_str());
        return;
    }
    // Both must select the same records.
    std::string ours = bench::scratchDir("batch") + "/sel.csv",
                theirs = bench::scratchDir("batch") + "/sel.sql.csv";
    if (exportTo(ours, {im.table, "--for", kFor}) != kBatchOk) {
        state.SkipWithError(("--export failed: " + lastMessages()).c_str());
        return;
    }
    if (sqlite(im.db, kSqlSelect, theirs) != 0) {
        state.SkipWithError("sqlite3 failed on the selection");
        return;
    }
    size_t selected = lineCount(ours) - 1;  // less the header row
    if (selected != lineCount(theirs) || selected == 0) {
        state.SkipWithError("the two selections differ");
        return;
    }
    double mine = 0, base = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        if (sqlite(im.db, kSqlSelect) != 0) state.SkipWithError("sqlite3 failed");
        base += msSince(t);
        t = Clock::now();
        if (exportTo("/dev/null", {im.table, "--for", kFor}) != kBatchOk)
            state.SkipWithError(("--export failed: " + lastMessages()).c_str());
        mine += msSince(t);
    }
    double n = static_cast<double>(state.iterations());
    state.counters["export_ms"] = mine / n;
    state.counters["sqlite_ms"] = base / n;
    state.counters["export_ratio"] = mine / base;
    state.counters["selected"] = static_cast<double>(selected);
}
BENCHMARK(BM_BatchExportFor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BatchCreateIndex(benchmark::State& state) {
    const Imported& im = imported();
    if (!im.ok) {
        state.SkipWithError(im.why.c_str());
        return;
    }
    const std::string& copy = im.table;
    const std::string index = bench::scratchDir("batch") + "/name.ntx";
    double mine = 0, base = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        if (sqlite(im.db, "CREATE INDEX ix ON t(name);") != 0) state.SkipWithError("sqlite3 failed");
        base += msSince(t);
        sqlite(im.db, "DROP INDEX ix;");
        BatchStreams io{stdout, stderr, false};
        DBCLOSEALL();
        t = Clock::now();
        if (batchCreateIndex({copy, index, "NAME"}, io) != kBatchOk) state.SkipWithError("--create-index failed");
        mine += msSince(t);
    }
    double n = static_cast<double>(state.iterations());
    state.counters["index_ms"] = mine / n;
    state.counters["sqlite_ms"] = base / n;
    state.counters["index_ratio"] = mine / base;
}
BENCHMARK(BM_BatchCreateIndex)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace dovrel
