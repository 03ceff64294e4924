// The batch command line: export, verify, create-index, reindex and pack,
// run from scripts and scheduled jobs on the same engine and expressions as
// the interactive program, without ever starting the screen.
//
//   dovrel --export TABLE [--index FILE.NTX] [--for EXPR] [--while EXPR]
//          [--fields A,B,...] [--format csv|tsv|json] [--codepage N] [--deleted]
//   dovrel --verify TABLE [FILE.NTX ...]
//   dovrel --create-index TABLE FILE.NTX KEY
//   dovrel --reindex TABLE FILE.NTX ...
//   dovrel --pack TABLE [FILE.NTX ...]
//   dovrel --repair TABLE [--dry-run] [--output NEW.DBF | --in-place] [--log FILE]
//          [--fields [--blank]] [--set-codepage N]
//   dovrel --pack-memo TABLE
//   dovrel --lock-selftest DIR   (batchlocktest.h)
//
// Guarantees: --export and --verify open every file read-only and shared
// and write nothing; --create-index, --reindex and --pack take the table
// exclusively and refuse (status 3) when another user has it open. Every
// message goes to the error stream, begins with "dovrel: " and names the
// file and what is wrong. The exit status is one of BatchStatus.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace dovrel {

enum BatchStatus : int {
    kBatchOk = 0,         // done; for --verify: every check passed
    kBatchUsage = 1,      // wrong command line, option or expression
    kBatchDamaged = 2,    // damaged or unreadable table, memo or index contents
    kBatchInUse = 3,      // the table is in use by another user
    kBatchIoFailure = 4,  // a file is missing, or reading or writing failed
};

// Where a batch command writes. progress: show progress on err (the
// program sets it when the error output is a terminal).
struct BatchStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool progress = false;
};

// Each takes the words after its option.
int batchExport(const std::vector<std::string>& args, const BatchStreams& io);
int batchVerify(const std::vector<std::string>& args, const BatchStreams& io);
int batchCreateIndex(const std::vector<std::string>& args, const BatchStreams& io);
int batchReindex(const std::vector<std::string>& args, const BatchStreams& io);
int batchPack(const std::vector<std::string>& args, const BatchStreams& io);
int batchRepair(const std::vector<std::string>& args, const BatchStreams& io);
int batchPackMemo(const std::vector<std::string>& args, const BatchStreams& io);

// The exit statuses, as --help lists them.
std::string batchStatusText();

// Registers the batch options with the command line (registerBatchOption).
void registerBatchCommands();

}  // namespace dovrel
