// The batch session (error routing, opening, progress), the command-line
// words of the batch commands and their registration with the program's
// command line.
#include "batch/batchimpl.h"

#include <unistd.h>

#include <cstdio>

#include "batch/batchdemo.h"
#include "batch/batchlocktest.h"
#include "batch/cmdline.h"
#include "platform/expr/expr.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tablepath.h"
#include "platform/table/workarea.h"

namespace dovrel::batch {

// A session takes over the program-wide error block from here until its destructor. The block
// holds this object's address, so the session must stay where it is while the block is installed.
// Answering by default lets a failing call return to the batch code instead of asking anyone.
Session::Session(const BatchStreams& io) : io_(io) {
    installExpressionServices();
    previousArea_ = SELECT();
    previous_ = ERRORBLOCK([this](ErrorObject& e) {
        // Later errors are dropped until error_ is emptied, so a chain of failures is reported by
        // the one that began it.
        if (!error_) error_ = e;
        return ErrorAnswer::byDefault();
    });
    NETERR(false);
}

// The order matters: the progress callback goes first because it points into this object, and the
// error block goes last so that a failure while closing the table still reaches this session.
Session::~Session() {
    setOrderProgress({});
    if (area_ != 0) {
        // DBCLOSEARE works on the selected area, and the command may have left another one
        // selected.
        DBSELECTAR(area_);
        // A destructor is noexcept by default, so a Break leaving it would end the program.
        try {
            DBCLOSEARE();
        } catch (const Break&) {
            // A failure while closing has already been recorded; nothing
            // more can be done for it here.
        }
    }
    DBSELECTAR(previousArea_);
    ERRORBLOCK(previous_);
}

// Hands back the status it was given, so a caller can report and return in one statement. It is
// also called with kBatchOk, for a note that does not stop the command.
int Session::fail(int status, const std::string& text) {
    // A percentage of 0 or more means an unfinished progress line is on the stream. It is ended
    // first so that the message starts on its own line, and -1 then records that no such line is
    // open.
    if (label_.size() && lastPercent_ >= 0) std::fputc('\n', io_.err);
    lastPercent_ = -1;
    // A message may quote a table's or an index's bytes: none of them
    // reaches the error stream as a control.
    std::fprintf(io_.err, "dovrel: %s\n", visibleControls(text, true).c_str());
    return status;
}

// Maps an engine error to an exit status. A failed open is split by its system code: a sharing or
// lock violation gives 3, while a missing file gives 4.
int statusOf(const ErrorObject& e) {
    switch (e.GENCODE) {
        case EG_OPEN:
            if (e.OSCODE == kOsSharingViolation || e.OSCODE == kOsLockViolation) return kBatchInUse;
            return kBatchIoFailure;
        case EG_SHARED:
        case EG_LOCK:
        case EG_APPENDLOCK: return kBatchInUse;
        case EG_CORRUPTION:
        case EG_UNSUPPORTED: return kBatchDamaged;
        case EG_CREATE:
        case EG_CLOSE:
        case EG_READ:
        case EG_WRITE:
        case EG_PRINT:
        case EG_LIMIT:
        case EG_READONLY:
        case EG_MEM: return kBatchIoFailure;
        default:
            // Wrong types, unknown names and syntax: the expression typed.
            return kBatchUsage;
    }
}

// The file named by the error itself wins over the caller's. For example, an open that failed with
// kOsFileNotFound, with no description and no name of its own, and file "a.dbf", gives "a.dbf: no
// such file".
std::string describe(const ErrorObject& e, const std::string& file) {
    std::string name = e.FILENAME.empty() ? file : e.FILENAME;
    std::string text;
    if (e.DESCRIPTIO && !e.DESCRIPTIO->empty()) text = *e.DESCRIPTIO;
    if (e.GENCODE == EG_OPEN && e.OSCODE == kOsSharingViolation)
        text = "in use by another user" + (text.empty() ? "" : " (" + text + ")");
    else if (e.GENCODE == EG_OPEN && (e.OSCODE == kOsFileNotFound || e.OSCODE == kOsPathNotFound) && text.empty())
        text = "no such file";
    // The number is the last resort, so the text is not left blank.
    if (text.empty()) text = "error " + std::to_string(e.GENCODE);
    if (!e.OPERATION.empty() && e.SUBSYSTEM && *e.SUBSYSTEM == "BASE") text += " (" + e.OPERATION + ")";
    return name.empty() ? text : name + ": " + text;
}

// Reports the recorded error and uses it up; the fallback text serves only when a call failed
// without recording one, and the status is then kBatchIoFailure.
int Session::failFromError(const std::string& file, const std::string& fallback) {
    if (!error_) return fail(kBatchIoFailure, file + ": " + fallback);
    int status = statusOf(*error_);
    std::string text = describe(*error_, file);
    // Emptied only now, since the status and the text are both read from it.
    error_.reset();
    return fail(status, text);
}

int Session::failFromBreak(const Break& b, const std::string& file) {
    // The error block saw the failure first; the first one recorded is the cause.
    if (!error_) error_ = b.error;
    return failFromError(file, "failed");
}

// Returns kBatchOk, or the status of a failure it has already printed, so callers need only pass a
// nonzero result on. area_ is set only after a successful open; after a failed first open it is
// still 0 and the destructor closes nothing.
int Session::openTable(const std::string& typed, bool exclusive) {
    std::string real = tablepath::findTable(typed);
    if (real.empty()) return fail(kBatchIoFailure, typed + ": no such table");
    path_ = real;
    clearError();
    NETERR(false);
    // Area 0 asks for an unused work area, so a table open elsewhere is not replaced. The number
    // actually given is read back with SELECT() below.
    DBSELECTAR(0);
    bool ok = false;
    try {
        // The last two arguments are shared and read-only: a table not needed exclusively is also
        // opened without the right to write.
        ok = DBUSEAREA(false, "", real, "", !exclusive, !exclusive);
    } catch (const Break& b) {
        return failFromBreak(b, real);
    }
    if (!ok || !currentArea().used()) {
        // NETERR alone is not enough: when an error of another kind was recorded, such as damage,
        // that error is the better answer and is reported below.
        if (NETERR() && (!error_ || statusOf(*error_) == kBatchInUse)) {
            error_.reset();
            return fail(kBatchInUse, real + (exclusive ? ": in use by another user; this needs the table alone"
                                                       : ": in use by another user exclusively"));
        }
        return failFromError(real, "cannot be opened");
    }
    area_ = SELECT();
    return kBatchOk;
}

// With report false nothing is printed and the error stays in error_, so the caller can look at it
// and decide how to tell it. With report true it is printed and used up.
int Session::addIndex(const std::string& typed, bool report) {
    clearError();
    bool ok = false;
    try {
        ok = ORDLISTADD(typed);
    } catch (const Break& b) {
        if (report) return failFromBreak(b, typed);
        if (!error_) error_ = b.error;
    }
    if (ok) return kBatchOk;
    if (report) return failFromError(typed, "cannot be opened as an index");
    return error_ ? statusOf(*error_) : kBatchIoFailure;
}

// Starts a progress line that the index code drives through the callback. The callback holds this
// object's address, and progressDone or the destructor removes it.
void Session::progressLabel(const std::string& label) {
    if (!io_.progress) return;
    label_ = label;
    lastPercent_ = -1;
    setOrderProgress([this](uint64_t done, uint64_t total) {
        // An empty job counts as complete, which also avoids dividing by zero.
        int pct = total ? static_cast<int>(done * 100 / total) : 100;
        // Prints only when the whole percentage changes: of 200,000 steps, 2,000 to 3,999 all give
        // 1 and cause one write.
        if (pct == lastPercent_) return;
        lastPercent_ = pct;
        std::fprintf(io_.err, "\r%s: %3d%%", label_.c_str(), pct);
        std::fflush(io_.err);
    });
}

void Session::progressDone() {
    if (!io_.progress) return;
    // "done" is as wide as "100%", so it covers the old percentage completely. Nothing is printed
    // if no percentage was shown or if fail() has already ended the line.
    if (lastPercent_ >= 0) std::fprintf(io_.err, "\r%s: done\n", label_.c_str());
    lastPercent_ = -1;
    setOrderProgress({});
}

// Sorts the words into plain ones, flags and option values, keeping their order and any repeats.
// It stops at the first mistake with error set, so callers must test error before using the rest.
Words splitWords(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                 const std::vector<std::string>& flagOptions) {
    Words w;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Words shorter than three characters or without two leading dashes are plain. A bare "--"
        // is dropped and makes all later words plain, so a file whose name begins with dashes can
        // still be given.
        if (optionsEnded || a.size() < 3 || a.compare(0, 2, "--") != 0) {
            if (!optionsEnded && a == "--") {
                optionsEnded = true;
                continue;
            }
            w.plain.push_back(a);
            continue;
        }
        std::string name = a, value;
        bool hasValue = false;
        // Only the first equals sign splits, so "--for=A==1" gives the value "A==1". "--for="
        // gives an empty value and does not take the next word.
        if (auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        bool isValue = false, isFlag = false;
        for (const auto& o : valueOptions) isValue |= o == name;
        for (const auto& o : flagOptions) isFlag |= o == name;
        if (isFlag) {
            if (hasValue) {
                w.error = name + " takes no value";
                return w;
            }
            w.flags.push_back(name);
        } else if (isValue) {
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    w.error = name + " needs a value";
                    return w;
                }
                // The next word is taken whatever it looks like, even if it begins with dashes.
                value = args[++i];
            }
            w.values.emplace_back(name, value);
        } else {
            w.error = "unknown option " + name;
            return w;
        }
    }
    return w;
}

// Makes raw bytes printable: 41 5C 0A becomes "A\x5C\x0A". The backslash is escaped too, so an
// escape in the result cannot be confused with the same characters in the data.
std::string showBytes(const char* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    return s;
}

bool isTerminal(std::FILE* f) { return f && ::isatty(::fileno(f)) == 1; }

}  // namespace dovrel::batch

namespace dovrel {

// This text repeats the values of BatchStatus by hand, so the two must be changed together.
std::string batchStatusText() {
    return "Exit status of the batch options:\n"
           "  0  done (--verify: every check passed)\n"
           "  1  wrong command line, option or expression\n"
           "  2  damaged table, memo file or index (--verify: problems found;\n"
           "     --lock-selftest: a check failed)\n"
           "  3  the table is in use by another user\n"
           "  4  a file is missing, or reading or writing failed\n";
}

namespace {

BatchOption option(const char* name, const char* usage, const char* summary,
                   int (*fn)(const std::vector<std::string>&, const BatchStreams&)) {
    BatchOption o;
    o.name = name;
    o.usage = usage;
    o.summary = summary;
    o.run = [fn](const std::vector<std::string>& args) {
        BatchStreams io;
        io.progress = isatty(STDERR_FILENO) == 1;
        int status = fn(args, io);
        // Output is buffered, so a full disk or closed pipe may show only at this flush. It turns
        // success into a failure but leaves a status the command has already chosen.
        if (std::fflush(stdout) != 0 && status == kBatchOk) {
            std::fprintf(stderr, "dovrel: standard output: cannot be written\n");
            status = kBatchIoFailure;
        }
        return status;
    };
    return o;
}

}  // namespace

void registerBatchCommands() {
    registerBatchOption(option("--demo", "DIR",
                               "write the demo tables (customer.dbf, its memos and custname.ntx)\n"
                               "                 into DIR, to try the program on; tables there are left alone",
                               batchDemo));
    registerBatchOption(option("--export",
                               "TABLE [--index FILE.NTX] [--for EXPR] [--while EXPR] [--fields A,B,...]"
                               " [--format csv|tsv|json] [--codepage N] [--deleted]",
                               "write the records (index or natural order) to standard output as UTF-8;\n"
                               "                 CSV with a header row by default; deleted records left out\n"
                               "                 unless --deleted; the code page is the table's own or 437",
                               batchExport));
    registerBatchOption(option("--verify", "[--repair] TABLE [FILE.NTX ...]",
                               "check the header, every record, the memos and each index;\n"
                               "                 --repair first sets a wrong record count from the file;\n"
                               "                 status 0 only when all is right",
                               batchVerify));
    registerBatchOption(
        option("--repair",
               "TABLE [--dry-run] [--output NEW.DBF | --in-place] [--log FILE] [--fields [--blank]]"
               " [--set-codepage N]",
               "mend a damaged header, a partial last record, the end mark, memo pointers past\n"
               "                 the memo file and its next free block (--fields: list bad values,\n"
               "                 --blank: empty them); writes NAME.FIXED.DBF unless --in-place\n"
               "                 (NAME.BAK kept first); --dry-run: only list, status 2 when any",
               batchRepair));
    registerBatchOption(option("--pack-memo", "TABLE",
                               "rewrite the memo file with only the memos the records point to\n"
                               "                 (table taken exclusively)",
                               batchPackMemo));
    registerBatchOption(option("--create-index", "TABLE FILE.NTX KEY",
                               "build an index on the key expression (table taken exclusively)",
                               batchCreateIndex));
    registerBatchOption(option("--reindex", "TABLE FILE.NTX ...",
                               "rebuild the indexes from their own keys (table taken exclusively)", batchReindex));
    registerBatchOption(option("--lock-selftest", "DIR",
                               "check from two processes that the folder shares locks and writes\n"
                               "                 between them (run it on every new shared drive);\n"
                               "                 one line a check, status 0 only when all hold",
                               batchLockSelftest));
    // The exit status table is attached to the option registered last, so a new option belongs
    // above this block if the table is to stay at the end.
    std::string packSummary =
        "remove the deleted records and rebuild the indexes named\n"
        "                 (table taken exclusively)\n\n" +
        batchStatusText();
    // The status text ends with a newline, which the other summaries do not.
    if (!packSummary.empty() && packSummary.back() == '\n') packSummary.pop_back();
    BatchOption pack = option("--pack", "TABLE [FILE.NTX ...]", "", batchPack);
    pack.summary = packSummary;
    registerBatchOption(std::move(pack));
}

}  // namespace dovrel
