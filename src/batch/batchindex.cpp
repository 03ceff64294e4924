// --create-index, --reindex and --pack: the commands that change files.
// Each takes the table exclusively (refused with status 3 while another
// user has it open), shows the progress of index building on the error
// stream when asked, and reports every failure with the file it concerns.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/batchimpl.h"
#include "platform/expr/expr.h"
#include "platform/files/paths.h"
#include "platform/files/text.h"
#include "platform/table/ntxfile.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tablepath.h"

namespace dovrel {

namespace {

using batch::Session;

// Why the file an index is to be written to must not be one: it is the
// table or its memo file, or named as a table or memo file is. "" when it
// may be (re)written.
std::string notAnIndexName(const std::string& bag, const std::string& table) {
    const std::string ext = upperCase(pathExt(bag));
    if (ext == ".DBF" || ext == ".DBT" || ext == ".FPT")
        return "is named as a table or memo file, not as an index";
    std::string real = resolvePath(withDefaultExt(bag, ".NTX"));
    if (real.empty()) return "";
    struct stat a {
    }, b{};
    if (::stat(real.c_str(), &a) != 0 || ::stat(table.c_str(), &b) != 0) return "";
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return "is the table itself";
    bool memoExists = false;
    std::string memo = tablepath::memoFor(table, memoExists, ".DBT");
    if (memoExists && ::stat(memo.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return "is the table's memo file";
    return "";
}

// An index --reindex builds anew: one whose pages or header numbers are
// damaged, so that it cannot be opened, but whose header still names its
// key. What it held is of no use; the key is all it takes.
struct Anew {
    std::string typed, key, why;
};

// The key the index just refused (its failure recorded in s) may be built
// anew on: its header's, when the failure is damage, the key is there, free
// of side effects and not unique, and the file is neither the table nor its
// memo file, whatever their bytes say. "" when there is none.
std::string keyToBuildAnew(const Session& s, const std::string& ix) {
    if (!s.error() || s.error()->GENCODE != EG_CORRUPTION || !notAnIndexName(ix, s.tablePath()).empty()) return "";
    std::string key;
    bool unique = false;
    if (!readNtxKeyExpression(withDefaultExt(ix, ".NTX"), key, &unique) || unique || key.empty() ||
        !compilePureExpr(key))
        return "";
    return key;
}

// Opens the table alone and adds each index file; status. With anew, an
// index that keyToBuildAnew finds a key for is listed there instead of
// failing.
int openWithIndexes(Session& s, const std::string& table, const std::vector<std::string>& indexes,
                    std::vector<Anew>* anew = nullptr) {
    if (int st = s.openTable(table, true)) return st;
    for (const std::string& ix : indexes) {
        if (!pathExists(withDefaultExt(ix, ".NTX"))) return s.fail(kBatchIoFailure, ix + ": no such index file");
        const int st = s.addIndex(ix, anew == nullptr);
        if (st == kBatchOk) continue;
        if (!anew) return st;
        const std::string key = keyToBuildAnew(s, ix);
        if (key.empty()) return s.failFromError(ix, "cannot be opened as an index");
        anew->push_back({ix, key, batch::describe(*s.error(), ix)});
    }
    return kBatchOk;
}

}  // namespace

int batchCreateIndex(const std::vector<std::string>& args, const BatchStreams& io) {
    Session s(io);
    batch::Words w = batch::splitWords(args, {}, {});
    const char* usage = "usage: dovrel --create-index TABLE FILE.NTX KEY";
    if (!w.error.empty()) return s.fail(kBatchUsage, "--create-index: " + w.error + "\n" + usage);
    if (w.plain.size() != 3)
        return s.fail(kBatchUsage,
                      std::string("--create-index: needs a table, an index file and a key\n") + usage);
    const std::string& key = w.plain[2];
    const std::string& bag = w.plain[1];
    if (CompileResult r = compileExpr(key); !r)
        return s.fail(kBatchUsage,
                      "key " + key + ": " + (r.error.DESCRIPTIO ? *r.error.DESCRIPTIO : "syntax error"));
    if (int st = s.openTable(w.plain[0], true)) return st;
    if (std::string why = notAnIndexName(bag, s.tablePath()); !why.empty())
        return s.fail(kBatchUsage, bag + ": " + why);
    std::string t = TYPE(key);
    if (t != "C" && t != "N" && t != "D" && t != "L" && t != "UI")
        return s.fail(kBatchUsage,
                      "key " + key +
                          (t[0] == 'U' ? ": cannot be evaluated on " + s.tablePath()
                                       : ": gives a value of type " + t + "; an index key must be C, N, D or L"));
    s.clearError();
    s.progressLabel(pathName(bag));
    bool ok = false;
    try {
        ok = ORDCREATE(bag, "", key);
    } catch (const Break& b) {
        return s.failFromBreak(b, bag);
    }
    if (!ok || s.error()) return s.failFromError(bag, "cannot be created");
    s.progressDone();
    return kBatchOk;
}

int batchReindex(const std::vector<std::string>& args, const BatchStreams& io) {
    Session s(io);
    batch::Words w = batch::splitWords(args, {}, {});
    const char* usage = "usage: dovrel --reindex TABLE FILE.NTX ...";
    if (!w.error.empty()) return s.fail(kBatchUsage, "--reindex: " + w.error + "\n" + usage);
    if (w.plain.size() < 2)
        return s.fail(kBatchUsage, std::string("--reindex: needs a table and at least one index file\n") + usage);
    std::vector<std::string> indexes(w.plain.begin() + 1, w.plain.end());
    std::vector<Anew> anew;
    if (int st = openWithIndexes(s, w.plain[0], indexes, &anew)) return st;
    s.clearError();
    s.progressLabel("Reindexing");
    bool ok = false;
    try {
        ok = ORDLISTREB();
    } catch (const Break& b) {
        return s.failFromBreak(b, s.tablePath());
    }
    if (!ok || s.error()) return s.failFromError(s.tablePath(), "the indexes cannot be rebuilt");
    for (const Anew& a : anew) {
        s.clearError();
        s.progressLabel(pathName(a.typed));
        try {
            ok = ORDCREATE(a.typed, "", a.key);
        } catch (const Break& b) {
            return s.failFromBreak(b, a.typed);
        }
        if (!ok || s.error()) return s.failFromError(a.typed, "cannot be built anew");
        s.progressDone();
        s.fail(kBatchOk, a.why + "; built anew on its key " + a.key);
    }
    s.progressDone();
    return kBatchOk;
}

int batchPack(const std::vector<std::string>& args, const BatchStreams& io) {
    Session s(io);
    batch::Words w = batch::splitWords(args, {}, {});
    const char* usage = "usage: dovrel --pack TABLE [FILE.NTX ...]";
    if (!w.error.empty()) return s.fail(kBatchUsage, "--pack: " + w.error + "\n" + usage);
    if (w.plain.empty()) return s.fail(kBatchUsage, std::string("--pack: no table named\n") + usage);
    std::vector<std::string> indexes(w.plain.begin() + 1, w.plain.end());
    if (int st = openWithIndexes(s, w.plain[0], indexes)) return st;
    s.clearError();
    if (io.progress) std::fprintf(io.err, "Packing %s\n", s.tablePath().c_str());
    s.progressLabel("Reindexing");
    try {
        DBPACK();
    } catch (const Break& b) {
        return s.failFromBreak(b, s.tablePath());
    }
    if (s.error()) return s.failFromError(s.tablePath(), "cannot be packed");
    s.progressDone();
    return kBatchOk;
}

}  // namespace dovrel
