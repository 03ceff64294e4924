// Benchmark tables, generated on first use with a fixed seed and cached.
//
// The standard benchmark table has one million 75-byte records:
//   ID N(8,0), NAME C(20) ("SURNAME GIVEN X", about 2% starting with "SM"),
//   CITY C(15), ZIP C(5), AMOUNT N(12,2) (0.00-999.99), QTY N(5,0), BORN D,
//   ACTIVE L.
// The memo variant has 100,000 records with the same fields plus NOTES M and
// its DBT. The same seed gives the same bytes on every run and machine.
//
// Files are cached in $DOVREL_BENCH_DATA, else <temp>/dovrel-bench, and are
// written under a temporary name then renamed, so concurrent benchmark runs
// never see a half-written table. Treat them as read-only: a benchmark that
// changes a table works on a copy (copyTable).
#pragma once

#include <cstdint>
#include <string>

namespace dovrel::bench {

inline constexpr uint32_t kBenchRecords = 1000000;
inline constexpr uint32_t kBenchMemoRecords = 100000;
inline constexpr uint32_t kBenchRecordLength = 75;

// The cached standard table with `records` records (default one million);
// generated when missing. Returns the DBF's path.
std::string benchTable(uint32_t records = kBenchRecords);
// The cached memo variant (DBF path; the DBT sits beside it).
std::string benchMemoTable(uint32_t records = kBenchMemoRecords);

// Copies a table (and its DBT, if any) to dir under a new base name and
// returns the new DBF path. dir is created when missing.
std::string copyTable(const std::string& dbfPath, const std::string& dir, const std::string& baseName);

// The folder the cached tables live in.
std::string benchDataDir();
// This run's own folder `name` for the files a benchmark changes or makes,
// beside the cached tables and removed at exit, so that two runs at once
// never write over each other's files and an exclusive open never meets
// another run's shared one. Created on first use.
std::string scratchDir(const std::string& name);

}  // namespace dovrel::bench
