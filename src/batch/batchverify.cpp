// --verify: reports what the checks of tablecheck.h find; with --repair it
// first sets a wrong record count from the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch/batchimpl.h"
#include "batch/tablecheck.h"
#include "platform/files/paths.h"
#include "platform/table/dbf.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tablepath.h"
#include "platform/table/tempfiles.h"
#include "platform/table/workarea.h"
#include "platform/value/convert.h"
#include "platform/value/value.h"

namespace dovrel {

namespace {

using batch::Session;
using namespace tablecheck;

// --repair: a header whose record count disagrees with the whole records
// the file holds gets the file's count, under the exclusive use of the
// table, after saying what will change. Nothing else is changed. Returns
// kBatchOk when nothing needed it or it was done.
int repairCount(Session& s, const std::string& path, const BatchStreams& io) {
    s.clearError();
    NETERR(false);
    DBSELECTAR(0);
    // The exclusive open finishes a change of several files that a crash
    // cut short after it committed.
    const bool cutShort = tempfiles::interrupted(path);
    bool ok = false;
    try {
        ok = DBUSEAREA(false, "", path, "", false, false);
    } catch (const Break& b) {
        return s.failFromBreak(b, path);
    }
    if (!ok || !currentArea().used()) {
        if (NETERR() && openRefusedByOthers())
            return s.fail(kBatchInUse, path + ": in use by another user; --repair needs the table alone");
        return s.failFromError(path, "cannot be opened for the repair");
    }
    if (cutShort && !tempfiles::interrupted(path))
        std::fprintf(io.out, "%s: the change that was cut short is finished: its new files are in place\n",
                     path.c_str());
    WorkArea& a = currentArea();
    const uint32_t header = a.headerCount(), held = a.recordsInFile();
    int status = kBatchOk;
    if (header != held) {
        std::fprintf(io.out,
                     "%s: the header's record count %u will be set to %u, the whole records the file holds\n",
                     path.c_str(), header, held);
        std::fflush(io.out);
        if (a.repairCount())
            std::fprintf(io.out, "%s: record count set to %u\n", path.c_str(), held);
        else
            status = s.failFromError(path, "the record count cannot be set");
    }
    DBCLOSEARE();
    return status;
}

}  // namespace

int batchVerify(const std::vector<std::string>& args, const BatchStreams& io) {
    Session s(io);
    batch::Words w = batch::splitWords(args, {}, {"--repair"});
    bool repair = false;
    for (const auto& fl : w.flags) repair |= fl == "--repair";
    const char* usage = "usage: dovrel --verify [--repair] TABLE [FILE.NTX ...]";
    if (!w.error.empty()) return s.fail(kBatchUsage, "--verify: " + w.error + "\n" + usage);
    if (w.plain.empty()) return s.fail(kBatchUsage, std::string("--verify: no table named\n") + usage);
    std::string path = tablepath::findTable(w.plain[0]);
    if (path.empty()) return s.fail(kBatchIoFailure, w.plain[0] + ": no such table");
    std::vector<std::string> indexes;
    for (size_t i = 1; i < w.plain.size(); ++i) {
        std::string ix = resolvePath(withDefaultExt(w.plain[i], ".NTX"));
        if (ix.empty()) return s.fail(kBatchIoFailure, w.plain[i] + ": no such index file");
        indexes.push_back(ix);
    }

    if (repair)
        if (int st = repairCount(s, path, io)) return st;

    Problems table, memo;
    // What a crash can leave beside a table that is itself whole: a change
    // of several files committed but not finished (its redo record), and
    // new files that never took their names.
    if (tempfiles::interrupted(path))
        table.add(
            "an insert, pack or zap was cut short after its new files were complete: they take their names at "
            "the table's next exclusive open (--verify --repair does it now); until then its indexes may not "
            "match it");
    for (const std::string& f : tempfiles::leftoversInFolder(path))
        table.note("left by a change that was cut short: " + pathName(f) +
                   " (removed at the next exclusive open)");
    TableCheck check(path, table);
    if (!check.run()) return s.fail(kBatchIoFailure, path + ": cannot be read: " + std::strerror(check.ioError()));

    // The engine's own reading of the table, and where its memo file is.
    std::string memoPath;
    bool hasMemo = false;
    for (const RawField& f : check.fields()) hasMemo |= f.type == 'M';
    if (table.total == 0 || hasMemo) {
        s.clearError();
        NETERR(false);
        DBSELECTAR(0);
        bool ok = false;
        try {
            ok = DBUSEAREA(false, "", path, "", true, true);
        } catch (const Break& b) {
            if (!s.error()) return s.failFromBreak(b, path);
        }
        if (ok && currentArea().used()) {
            memoPath = currentArea().memoPath();
            DBCLOSEARE();
        } else if (s.error() && batch::statusOf(*s.error()) == kBatchInUse) {
            return s.failFromError(path, "in use");
        } else if (s.error()) {
            // The engine's reason, naming the memo file when that is the one at fault.
            std::string why = batch::describe(*s.error(), path);
            if (why.compare(0, path.size() + 2, path + ": ") == 0) why.erase(0, path.size() + 2);
            table.add(why);
        }
        s.clearError();
    }
    if (hasMemo && !memoPath.empty())
        checkMemos(memoPath, check.version(), check.fields(), check.memoRefs(), memo);

    uint64_t problems = 0;
    // Lines quote keys and field names from the files: on a terminal their
    // controls show and do nothing.
    const bool terminal = batch::isTerminal(io.out);
    auto shown = [&](const std::string& text) { return terminal ? batch::visibleControls(text) : text; };
    auto print = [&](const std::string& file, const Problems& p) {
        for (const std::string& line : p.notes)
            std::fprintf(io.out, "%s: note: %s\n", shown(file).c_str(), shown(line).c_str());
        for (const std::string& line : p.lines)
            std::fprintf(io.out, "%s: %s\n", shown(file).c_str(), shown(line).c_str());
        if (p.total > p.lines.size())
            std::fprintf(io.out, "%s: ... and %llu more problems\n", file.c_str(),
                         static_cast<unsigned long long>(p.total - p.lines.size()));
        problems += p.total;
    };
    print(path, table);
    print(memoPath, memo);
    for (const std::string& ix : indexes) {
        Problems p;
        s.progressLabel(pathName(ix));
        for (std::string& line : verifyIndexFile(path, ix)) p.add(std::move(line));
        s.progressDone();
        print(ix, p);
    }
    if (problems) return kBatchDamaged;
    // Every file checked is named, so that a file left out is seen to be.
    std::fprintf(io.out, "%s: no problems found\n", path.c_str());
    if (!memoPath.empty()) std::fprintf(io.out, "%s: no problems found\n", memoPath.c_str());
    for (const std::string& ix : indexes) std::fprintf(io.out, "%s: no problems found\n", ix.c_str());
    return kBatchOk;
}

}  // namespace dovrel
