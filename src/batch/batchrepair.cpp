// --repair: mends what other programs left damaged in a dBASE table and its
// DBT memo file, each repair told before it is made.
//
//   header   a record count that disagrees with the whole records the file
//            holds; a header length that does not match the descriptors,
//            or a missing 0x0D after them; a record length that is not the
//            fields' total (only when the records, read at the fields'
//            length, all start with a deletion flag);
//   tail     a trailing partial record, moved into NAME.PARTIAL beside the
//            output (never deleted); a missing end-of-file byte;
//   flags    the production-index flag with no NAME.MDX beside the table;
//            with --set-codepage N, the language driver of code page N;
//   memos    memo pointers past the memo file's end or into the middle of
//            another record's memo (set empty, listed);
//            a next-free block that lies inside the memos already written;
//   fields   with --fields, values no reader can take are listed; with
//            --blank they are written empty.
//
// Guarantees: the table and its memo file are only read, unless --in-place
// was given; the repaired table is written beside its final name and
// renamed into place only when whole. With --in-place the table is held
// exclusively (the open-mode lock other opens test), NAME.BAK (and NAME.TBK
// for the memo file) are written and synced first, and the new table and
// memo file take their names as one change (tempfiles::installAll), so a
// crash leaves the original or the repaired files. No existing file other
// than the table's own is ever overwritten. The finding of damage is the
// verifier's (tablecheck.h): what it reports of the repaired layout is what
// is mended, and the result is checked by it again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "batch/batchimpl.h"
#include "batch/tablecheck.h"
#include "platform/console/codepage.h"
#include "platform/files/paths.h"
#include "platform/table/dbfheader.h"
#include "platform/table/locks.h"
#include "platform/table/rawio.h"
#include "platform/table/tablepath.h"
#include "platform/table/tempfiles.h"

namespace dovrel {

namespace {

using batch::Session;
using namespace tablecheck;

// A table with a change of several files cut short between its renames is
// rewritten only once that change is finished.
constexpr const char* kCutShort =
    ": a change of its files was cut short; --verify --repair finishes it, then run this again";

// The repair's reading of the header: where the records really are.
struct HeaderPlan {
    std::string refusal;  // not empty: the table cannot be repaired here; why
    // Where record 1 lies in the file (the repaired header is as long,
    // or one byte longer where the 0x0D had no room and is put before it).
    uint32_t headerLength = 0, recordLength = 0, count = 0;
    uint32_t terminatorAt = 0;  // offset of the 0x0D after the descriptors
    // The repaired header's length.
    uint32_t newHeaderLength() const { return std::max(headerLength, terminatorAt + 1); }
    uint64_t partialAt = 0, partialLength = 0;
    std::vector<std::string> repairs;   // one line per repair, in order
    bool clearProductionIndex = false;  // byte 28's flag names an index that is not there
    uint8_t languageDriver = 0;         // byte 29 to write; 0: left as it is
};

std::string hexByte(uint8_t b) {
    char t[3];
    std::snprintf(t, sizeof t, "%02X", b);
    return t;
}

bool plausibleDescriptor(const unsigned char* d) {
    size_t n = 0;
    while (n < 11 && d[n] != 0) {
        const unsigned char c = d[n];
        if (!(std::isalnum(c) || c == '_')) return false;
        ++n;
    }
    if (n == 0) return false;
    if (!std::strchr("CNFDLM", d[11]) || d[11] == 0) return false;
    return d[16] != 0 || (d[11] == 'C' && d[17] != 0);
}

uint32_t fieldLength(const unsigned char* d) {
    uint32_t len = d[16];
    if (d[11] == 'C') len += static_cast<uint32_t>(d[17]) << 8;
    return len;
}

// True when each of the first whole records at headerLength, recordLength
// apart, starts with a deletion flag (at most 1000 are looked at).
bool recordsFit(RawFile& f, uint64_t headerLength, uint32_t recordLength) {
    if (recordLength < 2 || headerLength > f.size()) return false;
    const uint64_t whole = (f.size() - headerLength) / recordLength;
    for (uint64_t i = 0; i < std::min<uint64_t>(whole, 1000); ++i) {
        unsigned char b = 0;
        if (!f.read(headerLength + i * recordLength, &b, 1)) return false;
        if (b != ' ' && b != '*') return false;
    }
    return true;
}

HeaderPlan planHeader(RawFile& f, const std::string& path, int codePage) {
    HeaderPlan plan;
    unsigned char h[32];
    if (!f.read(0, h, 32)) {
        plan.refusal = "the file is shorter than a table header (32 bytes)";
        return plan;
    }
    const uint8_t version = h[0];
    if (!dialectName(version).empty() || version == 0xF5 || (version >= 0x30 && version <= 0x32)) {
        plan.refusal = "only dBASE III and IV tables are repaired here (version byte " +
                       showBytes(reinterpret_cast<const char*>(h), 1) + ")";
        return plan;
    }
    const uint32_t count = le32(h + 4), storedHeader = le16(h + 8), storedRecord = le16(h + 10);
    // The descriptors: 32 bytes each from offset 32, for as long as they
    // read as fields, up to a 0x0D.
    const size_t most = static_cast<size_t>(std::min<uint64_t>(f.size(), 32 + 32 * 1024 + 2));
    std::vector<unsigned char> d(most);
    if (!f.read(0, d.data(), d.size())) {
        plan.refusal = std::string("the header cannot be read: ") + std::strerror(f.err());
        return plan;
    }
    uint32_t at = 32, sum = 1;
    while (at + 32 <= d.size() && d[at] != 0x0D && plausibleDescriptor(&d[at])) {
        sum += fieldLength(&d[at]);
        at += 32;
    }
    if (at == 32) {
        plan.refusal = "no field descriptor can be read: the fields cannot be told";
        return plan;
    }
    plan.terminatorAt = at;
    const bool terminated = at < d.size() && d[at] == 0x0D;

    // The record length: the header's, or the fields' total when the
    // records read at that length and not at the header's.
    uint32_t recLen = storedRecord;
    if (storedRecord != sum) {
        const uint64_t h1 = std::max<uint64_t>(storedHeader, at + 1);
        if (!recordsFit(f, h1, sum) || (storedRecord > 1 && recordsFit(f, h1, storedRecord))) {
            plan.refusal = "the header's record length " + num(storedRecord) + " is not the fields' total " +
                           num(sum) + ", and the records do not show which is right";
            return plan;
        }
        recLen = sum;
        plan.repairs.push_back("record length " + num(storedRecord) + " set to " + num(sum) +
                               ", the fields' total (the records read at that length)");
    }

    // The header length: the header's, when the descriptors and their end
    // fit before it, only zero bytes pad the rest and the records read
    // there; else right after the 0x0D (or after one zero byte there, or
    // right after the descriptors where no 0x0D has room), the one whose
    // records fill the file as the count says first.
    auto zeros = [&](uint64_t from, uint64_t to) {
        for (uint64_t i = from; i < to; ++i) {
            unsigned char b = 0;
            if (!f.read(i, &b, 1) || b != 0) return false;
        }
        return true;
    };
    auto exact = [&](uint64_t hl) {
        const uint64_t need = hl + static_cast<uint64_t>(count) * recLen;
        return f.size() == need || f.size() == need + 1;
    };
    uint32_t hdr = storedHeader;
    if (storedHeader < at + 1 || !zeros(at + 1, storedHeader) || !recordsFit(f, storedHeader, recLen)) {
        hdr = 0;
        std::vector<uint32_t> cands{at + 1};
        if (zeros(at + 1, at + 2)) cands.push_back(at + 2);
        if (!terminated) cands.push_back(at);
        for (uint32_t cand : cands)
            if (exact(cand) && recordsFit(f, cand, recLen)) hdr = cand;
        for (uint32_t cand : cands)
            if (hdr == 0 && recordsFit(f, cand, recLen)) hdr = cand;
        if (hdr == 0) {
            plan.refusal = "the header length " + num(storedHeader) +
                           " does not match the field descriptors, and the records do not show where they start";
            return plan;
        }
        const uint32_t written = std::max(hdr, at + 1);
        if (written != storedHeader)
            plan.repairs.push_back("header length " + num(storedHeader) + " set to " + num(written) +
                                   ", the end of the field descriptors");
    }
    if (!terminated)
        plan.repairs.push_back("the 0x0D that ends the field descriptors is missing at offset " + num(at) +
                               (hdr == at ? "; it is put before the records" : "; it is written"));
    if (hdr > f.size()) {
        plan.refusal = "the header runs past the end of the file";
        return plan;
    }

    const uint64_t data = f.size() - hdr;
    const uint64_t whole = data / recLen;
    if (whole > 0xFFFFFFFFull) {
        plan.refusal = "the file holds more records than a header can count";
        return plan;
    }
    plan.count = static_cast<uint32_t>(whole);
    if (count != whole)
        plan.repairs.push_back("record count " + num(count) + " set to " + num(whole) +
                               ", the whole records the file holds");
    uint64_t tail = data - whole * recLen;
    const uint64_t tailAt = hdr + whole * recLen;
    unsigned char last = 0;
    if (tail > 0) f.read(f.size() - 1, &last, 1);
    const bool endMark = tail > 0 && last == 0x1A;
    if (endMark) --tail;
    if (tail > 0) {
        plan.partialAt = tailAt;
        plan.partialLength = tail;
    }
    if (!endMark)
        plan.repairs.push_back("the end-of-file byte 0x1A is missing after the last record; it is added");
    // The production-index flag, where no index file of the table's name
    // is beside it: other programs would look for one and refuse the table.
    if (h[28] & 0x01) {
        const std::string mdx = resolvePath(pathDir(path) + pathStem(path) + ".MDX");
        if (mdx.empty()) {
            plan.clearProductionIndex = true;
            plan.repairs.push_back("the production-index flag (byte 28) is set but there is no " + pathStem(path) +
                                   ".MDX; it is cleared");
        }
    }
    if (codePage != 0 && codePageOfDriver(h[29]) != codePage) {
        plan.languageDriver = driverOfCodePage(codePage);
        plan.repairs.push_back(
            "language driver 0x" + hexByte(h[29]) +
            (codePageOfDriver(h[29]) ? " (code page " + num(codePageOfDriver(h[29])) + ")" : "") + " set to 0x" +
            hexByte(plan.languageDriver) + " (code page " + num(codePage) + ")");
    }
    plan.headerLength = hdr;
    plan.recordLength = recLen;
    return plan;
}

// The memo file's block size and its next free block as the header gives it.
struct MemoHeader {
    uint32_t blockSize = 512;
    uint32_t nextFree = 0;
};

bool readMemoHeader(RawFile& f, uint8_t version, MemoHeader& m) {
    unsigned char h[32] = {};
    if (!f.read(0, h, 32) && !f.read(0, h, 8)) return false;
    m.nextFree = le32(h);
    if ((version == 0x8B || version == 0x7B) && le16(h + 20) != 0) m.blockSize = le16(h + 20);
    return true;
}

// Writes an appending sequence of bytes through the step hook.
class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    bool put(const void* p, size_t n) {
        if (n == 0) return true;
        if (!rawio::pwriteAll(fd_, p, n, at_)) return false;
        at_ += n;
        return true;
    }
    uint64_t at() const { return at_; }

private:
    int fd_;
    uint64_t at_ = 0;
};

// Copies n bytes of src from off to w, in chunks of a megabyte.
bool copyRange(RawFile& src, uint64_t off, uint64_t n, Writer& w) {
    std::vector<char> buf(static_cast<size_t>(std::min<uint64_t>(n, 1u << 20)));
    while (n > 0) {
        size_t k = static_cast<size_t>(std::min<uint64_t>(n, buf.size()));
        if (!src.read(off, buf.data(), k) || !w.put(buf.data(), k)) return false;
        off += k;
        n -= k;
    }
    return true;
}

// A whole copy of the file at from into a new file at to (made beside it,
// synced, renamed): the backup of --in-place.
bool backup(const std::string& from, const std::string& to) {
    RawFile src(from);
    if (!src.ok()) return false;
    tempfiles::TempFile t;
    if (!t.make(to)) return false;
    Writer w(t.fd());
    if (!copyRange(src, 0, src.size(), w)) return false;
    return t.install();
}

bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// NAME + suffix in the folder of folderOf, NAME being path's base name
// without its extension.
std::string beside(const std::string& path, const std::string& folderOf, const std::string& suffix) {
    return pathDir(folderOf) + pathStem(path) + suffix;
}

// The same file by the same name, however it was typed.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino &&
           sa.st_dev == sb.st_dev;
}

// The log: every line on the error stream and, when asked, in a file.
class Log {
public:
    Log(const BatchStreams& io, std::FILE* file) : io_(io), file_(file) {}
    void line(const std::string& text) {
        const std::string shown = batch::isTerminal(io_.err) ? batch::visibleControls(text) : text;
        std::fprintf(io_.err, "dovrel: %s\n", shown.c_str());
        if (file_) std::fprintf(file_, "%s\n", text.c_str());
    }

private:
    const BatchStreams& io_;
    std::FILE* file_;
};

}  // namespace

int batchRepair(const std::vector<std::string>& args, const BatchStreams& io) {
    Session s(io);
    batch::Words w = batch::splitWords(args, {"--output", "--log", "--set-codepage"},
                                       {"--dry-run", "--in-place", "--fields", "--blank"});
    const char* usage =
        "usage: dovrel --repair TABLE [--dry-run] [--output NEW.DBF | --in-place] [--log FILE] [--fields "
        "[--blank]] [--set-codepage N]";
    if (!w.error.empty()) return s.fail(kBatchUsage, "--repair: " + w.error + "\n" + usage);
    bool dryRun = false, inPlace = false, fields = false, blank = false;
    for (const auto& fl : w.flags) {
        dryRun |= fl == "--dry-run";
        inPlace |= fl == "--in-place";
        fields |= fl == "--fields";
        blank |= fl == "--blank";
    }
    std::string output, logName, codePageText;
    for (const auto& [name, value] : w.values)
        (name == "--output" ? output : name == "--log" ? logName : codePageText) = value;
    int codePage = 0;
    if (!codePageText.empty()) {
        char* end = nullptr;
        const long cp = std::strtol(codePageText.c_str(), &end, 10);
        if (*end != 0 || cp <= 0 || cp > 65535 || !driverOfCodePage(static_cast<int>(cp)))
            return s.fail(kBatchUsage, "--repair: --set-codepage " + codePageText +
                                           ": not a code page with a language driver (" + knownCodePagesText() +
                                           ")");
        codePage = static_cast<int>(cp);
    }
    if (w.plain.size() != 1)
        return s.fail(kBatchUsage, std::string("--repair: ") +
                                       (w.plain.empty() ? "no table named" : "one table only") + "\n" + usage);
    if (blank && !fields) return s.fail(kBatchUsage, std::string("--repair: --blank needs --fields\n") + usage);
    if (inPlace && !output.empty())
        return s.fail(kBatchUsage, std::string("--repair: --in-place and --output exclude each other\n") + usage);
    const std::string path = tablepath::findTable(w.plain[0]);
    if (path.empty()) return s.fail(kBatchIoFailure, w.plain[0] + ": no such table");

    std::FILE* logFile = nullptr;
    if (!logName.empty()) {
        logFile = std::fopen(logName.c_str(), "a");
        if (!logFile) return s.fail(kBatchIoFailure, logName + ": cannot be written: " + std::strerror(errno));
    }
    struct Closer {
        std::FILE* f;
        ~Closer() {
            if (f) std::fclose(f);
        }
    } closeLog{logFile};
    Log log(io, logFile);

    // With --in-place the table is held alone from before its bytes are
    // read until the repaired files have taken its name.
    int lockFd = -1;
    struct FdCloser {
        int& fd;
        ~FdCloser() {
            if (fd >= 0) ::close(fd);
        }
    } closeLock{lockFd};
    if (inPlace && !dryRun) {
        if (!tempfiles::replaceable(path))
            return s.fail(kBatchIoFailure, path +
                                               ": reached through a link or under several names; repair a copy "
                                               "(without --in-place)");
        lockFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (lockFd < 0) return s.fail(kBatchIoFailure, path + ": cannot be opened: " + std::strerror(errno));
        if (!tablelock::tryLock(lockFd, tablelock::kOpenModeByte, 1, true))
            return s.fail(kBatchInUse,
                          path + ": in use by another user; --repair --in-place needs the table alone");
        if (tempfiles::interrupted(path)) return s.fail(kBatchDamaged, path + kCutShort);
    }

    RawFile table(path);
    if (!table.ok()) return s.fail(kBatchIoFailure, path + ": cannot be read: " + std::strerror(table.err()));
    HeaderPlan plan = planHeader(table, path, codePage);
    if (!plan.refusal.empty()) return s.fail(kBatchDamaged, path + ": cannot be repaired: " + plan.refusal);
    unsigned char version = 0;
    table.read(0, &version, 1);

    // The verifier's reading of the records at the repaired layout.
    Problems seen;
    TableCheck check(path, seen, Layout{plan.headerLength, plan.recordLength, plan.count});
    if (!check.run()) return s.fail(kBatchIoFailure, path + ": cannot be read: " + std::strerror(check.ioError()));
    const std::vector<RawField>& flds = check.fields();

    // Field bytes to write blank: recno -> (offset, length).
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> blanks;
    std::vector<std::string> repairs = plan.repairs;
    if (plan.partialLength)
        repairs.push_back(num(plan.partialLength) + " bytes of a partial record after record " + num(plan.count) +
                          " are moved into " +
                          pathName(beside(path, inPlace || output.empty() ? path : output, ".PARTIAL")));

    bool hasMemo = false;
    for (const RawField& f : flds) hasMemo |= f.type == 'M';
    bool memoExists = false;
    const std::string memoPath = hasMemo ? tablepath::memoFor(path, memoExists, ".DBT") : "";
    MemoHeader mh;
    uint32_t nextFree = 0;
    if (hasMemo) {
        if (!memoExists)
            return s.fail(kBatchDamaged, path + ": cannot be repaired: its memo file " + pathName(memoPath) +
                                             " is missing (restore it; the memos cannot be made up)");
        RawFile memo(memoPath);
        if (!memo.ok() || !readMemoHeader(memo, version, mh) || mh.blockSize == 0)
            return s.fail(kBatchDamaged, memoPath + ": cannot be repaired: its header cannot be read");
        Problems memoSeen;
        std::vector<size_t> pastEnd, inside;
        checkMemos(memoPath, version, flds, check.memoRefs(), memoSeen, &pastEnd, &inside);
        for (size_t i : inside) {
            const MemoRef& m = check.memoRefs()[i];
            const RawField& f = flds[m.field];
            blanks[m.recno].emplace_back(f.offset, f.len);
            repairs.push_back("record " + num(m.recno) + ", field " + f.name + ": memo block " + num(m.block) +
                              " lies inside another record's memo; set empty");
        }
        for (size_t i : pastEnd) {
            const MemoRef& m = check.memoRefs()[i];
            const RawField& f = flds[m.field];
            blanks[m.recno].emplace_back(f.offset, f.len);
            repairs.push_back("record " + num(m.recno) + ", field " + f.name + ": memo block " + num(m.block) +
                              " lies past the end of " + pathName(memoPath) + "; set empty");
        }
        const uint64_t used = (memo.size() + mh.blockSize - 1) / mh.blockSize;
        nextFree = mh.nextFree;
        if (mh.nextFree < std::max<uint64_t>(used, 1) && used <= 0xFFFFFFFFull) {
            nextFree = static_cast<uint32_t>(std::max<uint64_t>(used, 1));
            repairs.push_back(pathName(memoPath) + ": next free block " + num(mh.nextFree) + " set to " +
                              num(nextFree) + ", past the memos written");
        }
    }
    for (const FieldFault& ff : check.fieldFaults()) {
        const RawField& f = flds[ff.field];
        if (f.type == 'M' && blanks.count(ff.recno)) continue;
        if (!fields) continue;
        std::vector<char> bytes(f.len);
        table.read(plan.headerLength + static_cast<uint64_t>(ff.recno - 1) * plan.recordLength + f.offset,
                   bytes.data(), f.len);
        std::string line = "record " + num(ff.recno) + ", field " + f.name + ": \"" +
                           showBytes(bytes.data(), bytes.size()) + "\" " + ff.what;
        if (blank) {
            blanks[ff.recno].emplace_back(f.offset, f.len);
            repairs.push_back(line + "; set empty");
        } else {
            log.line(path + ": " + line + " (left as it is; --blank writes it empty)");
        }
    }
    if (!fields && !check.fieldFaults().empty())
        log.line(path + ": " + num(check.fieldFaults().size()) +
                 " field values no reader can take are left as they are (--fields lists them)");

    if (repairs.empty()) {
        // Values left as they are were told above: the table is still damaged.
        const bool left = !check.fieldFaults().empty();
        std::fprintf(io.out, "%s: %s\n", path.c_str(),
                     left ? "nothing repaired; field values no reader can take remain" : "nothing to repair");
        return left ? kBatchDamaged : kBatchOk;
    }
    for (const std::string& r : repairs) log.line(path + ": " + (dryRun ? "would repair: " : "repair: ") + r);
    if (dryRun) return kBatchDamaged;

    // Where the repaired files go.
    std::string outTable = inPlace ? path : output.empty() ? beside(path, path, ".FIXED" + pathExt(path)) : output;
    if (!inPlace && withDefaultExt(outTable, ".DBF") != outTable) outTable = withDefaultExt(outTable, ".DBF");
    const std::string memoExt = pathExt(memoPath);
    const std::string outMemo = !hasMemo  ? ""
                                : inPlace ? memoPath
                                          : beside(outTable, outTable, memoExt.empty() ? ".DBT" : memoExt);
    const std::string partial = plan.partialLength ? beside(path, outTable, ".PARTIAL") : "";
    if (!inPlace) {
        if (sameFile(outTable, path))
            return s.fail(kBatchUsage, outTable + ": is the table itself; --in-place repairs it there");
        for (const std::string& p : {outTable, outMemo})
            if (!p.empty() && exists(p))
                return s.fail(kBatchIoFailure, p + ": already exists; remove it or name another with --output");
    }
    if (!partial.empty() && exists(partial))
        return s.fail(kBatchIoFailure, partial + ": already exists; it is never overwritten (move it away first)");
    const std::string bak = beside(path, path, ".BAK"), memoBak = hasMemo ? beside(path, path, ".TBK") : "";
    if (inPlace)
        for (const std::string& p : {bak, memoBak})
            if (!p.empty() && exists(p))
                return s.fail(kBatchIoFailure,
                              p + ": already exists; the backup is never overwritten (move it away)");

    auto writeFailed = [&](const std::string& file) {
        return s.fail(kBatchIoFailure, file + ": cannot be written: " + std::strerror(errno ? errno : EIO) +
                                           (inPlace ? "; the table is unchanged" : ""));
    };

    // The partial record first: its bytes are kept before anything else.
    if (!partial.empty()) {
        tempfiles::TempFile t;
        if (!t.make(partial)) return writeFailed(partial);
        Writer pw(t.fd());
        if (!copyRange(table, plan.partialAt, plan.partialLength, pw) || !t.install()) return writeFailed(partial);
    }
    if (inPlace) {
        if (!backup(path, bak)) return writeFailed(bak);
        log.line(path + ": the original is kept as " + pathName(bak));
        if (hasMemo) {
            if (!backup(memoPath, memoBak)) return writeFailed(memoBak);
            log.line(memoPath + ": the original is kept as " + pathName(memoBak));
        }
    }

    // The new memo file: the old one's bytes with the next free block set.
    tempfiles::TempFile newMemo, newTable;
    if (hasMemo) {
        RawFile memo(memoPath);
        if (!newMemo.make(outMemo)) return writeFailed(outMemo);
        Writer mw(newMemo.fd());
        unsigned char nf[4] = {static_cast<unsigned char>(nextFree), static_cast<unsigned char>(nextFree >> 8),
                               static_cast<unsigned char>(nextFree >> 16),
                               static_cast<unsigned char>(nextFree >> 24)};
        if (!memo.ok() || !mw.put(nf, 4) || !copyRange(memo, 4, memo.size() - 4, mw)) return writeFailed(outMemo);
    }

    // The new table: the header with its numbers set, the whole records
    // with the blanked fields, the end mark.
    if (!newTable.make(outTable)) return writeFailed(outTable);
    {
        Writer tw(newTable.fd());
        std::vector<unsigned char> hdr(plan.newHeaderLength(), 0x0D);
        if (!table.read(0, hdr.data(), plan.headerLength)) return writeFailed(outTable);
        for (int i = 0; i < 4; ++i) hdr[4 + i] = static_cast<unsigned char>(plan.count >> (8 * i));
        hdr[8] = static_cast<unsigned char>(hdr.size());
        hdr[9] = static_cast<unsigned char>(hdr.size() >> 8);
        hdr[10] = static_cast<unsigned char>(plan.recordLength);
        hdr[11] = static_cast<unsigned char>(plan.recordLength >> 8);
        if (plan.terminatorAt < hdr.size()) hdr[plan.terminatorAt] = 0x0D;
        if (plan.clearProductionIndex) hdr[28] &= 0xFE;
        if (plan.languageDriver) hdr[29] = plan.languageDriver;
        if (!tw.put(hdr.data(), hdr.size())) return writeFailed(outTable);
        const uint32_t recLen = plan.recordLength;
        const size_t chunk = std::max<size_t>(1, (1u << 20) / recLen);
        std::vector<char> buf(chunk * recLen);
        for (uint32_t first = 1; first <= plan.count;) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunk, plan.count - first + 1ull));
            if (!table.read(plan.headerLength + static_cast<uint64_t>(first - 1) * recLen, buf.data(),
                            static_cast<size_t>(n) * recLen))
                return s.fail(kBatchIoFailure, path + ": cannot be read: " + std::strerror(table.err()));
            for (auto it = blanks.lower_bound(first); it != blanks.end() && it->first < first + n; ++it)
                for (const auto& [off, len] : it->second)
                    std::memset(buf.data() + static_cast<size_t>(it->first - first) * recLen + off, ' ', len);
            if (!tw.put(buf.data(), static_cast<size_t>(n) * recLen)) return writeFailed(outTable);
            first += n;
        }
        const char end = 0x1A;
        if (!tw.put(&end, 1)) return writeFailed(outTable);
    }
    // Both files take their names as one change: a crash between the two
    // renames is finished at the table's next exclusive open.
    if (!tempfiles::installAll({hasMemo ? &newMemo : nullptr, &newTable}, outTable)) return writeFailed(outTable);
    for (const std::string& r : repairs) log.line(path + ": repaired: " + r);

    // The verifier's word on the result.
    Problems after, memoAfter;
    TableCheck recheck(outTable, after);
    recheck.run();
    if (hasMemo) checkMemos(outMemo, version, recheck.fields(), recheck.memoRefs(), memoAfter);
    for (const std::string& l : after.lines) log.line(outTable + ": not repaired: " + l);
    for (const std::string& l : memoAfter.lines) log.line(outMemo + ": not repaired: " + l);
    std::fprintf(io.out, "%s: %zu repairs written to %s%s%s\n", path.c_str(), repairs.size(), outTable.c_str(),
                 hasMemo ? " and " : "", outMemo.c_str());
    return after.total + memoAfter.total ? kBatchDamaged : kBatchOk;
}

int batchPackMemo(const std::vector<std::string>& args, const BatchStreams& io) {
    Session s(io);
    batch::Words w = batch::splitWords(args, {}, {});
    const char* usage = "usage: dovrel --pack-memo TABLE";
    if (!w.error.empty()) return s.fail(kBatchUsage, "--pack-memo: " + w.error + "\n" + usage);
    if (w.plain.size() != 1)
        return s.fail(kBatchUsage, std::string("--pack-memo: ") +
                                       (w.plain.empty() ? "no table named" : "one table only") + "\n" + usage);
    const std::string path = tablepath::findTable(w.plain[0]);
    if (path.empty()) return s.fail(kBatchIoFailure, w.plain[0] + ": no such table");
    if (!tempfiles::replaceable(path))
        return s.fail(kBatchIoFailure, path + ": reached through a link or under several names; not rewritten");

    // The table alone, from before its bytes are read until the new files
    // have taken their names.
    int lockFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (lockFd < 0) return s.fail(kBatchIoFailure, path + ": cannot be opened: " + std::strerror(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closeLock{lockFd};
    if (!tablelock::tryLock(lockFd, tablelock::kOpenModeByte, 1, true))
        return s.fail(kBatchInUse, path + ": in use by another user; --pack-memo needs the table alone");
    if (tempfiles::interrupted(path)) return s.fail(kBatchDamaged, path + kCutShort);

    // Only a sound table and memo file are rewritten: the verifier's word.
    Problems seen, memoSeen;
    TableCheck check(path, seen);
    if (!check.run()) return s.fail(kBatchIoFailure, path + ": cannot be read: " + std::strerror(check.ioError()));
    bool hasMemo = false;
    for (const RawField& f : check.fields()) hasMemo |= f.type == 'M';
    unsigned char h[32] = {};
    RawFile table(path);
    if (!table.ok() || !table.read(0, h, 32))
        return s.fail(kBatchIoFailure, path + ": cannot be read: " + std::strerror(table.err()));
    const uint8_t version = h[0];
    bool memoExists = false;
    const std::string memoPath = hasMemo ? tablepath::memoFor(path, memoExists, ".DBT") : "";
    if (seen.total == 0 && hasMemo && memoExists)
        checkMemos(memoPath, version, check.fields(), check.memoRefs(), memoSeen);
    if (seen.total || memoSeen.total) {
        for (const std::string& l : seen.lines) std::fprintf(io.err, "dovrel: %s: %s\n", path.c_str(), l.c_str());
        for (const std::string& l : memoSeen.lines)
            std::fprintf(io.err, "dovrel: %s: %s\n", memoPath.c_str(), l.c_str());
        return s.fail(kBatchDamaged, path + ": has problems; mend them first (--repair), then pack its memo file");
    }
    if (!hasMemo || !memoExists || version == 0xF5) {
        std::fprintf(io.out, "%s: no DBT memo file to pack\n", path.c_str());
        return kBatchOk;
    }
    RawFile memo(memoPath);
    MemoHeader mh;
    if (!memo.ok() || !readMemoHeader(memo, version, mh) || mh.blockSize == 0)
        return s.fail(kBatchDamaged, memoPath + ": its header cannot be read");
    const bool dbt4 = version == 0x8B || version == 0x7B;
    const uint32_t bs = mh.blockSize;
    const uint32_t hdrLen = le16(h + 8), recLen = le16(h + 10), count = le32(h + 4);

    tempfiles::TempFile newMemo, newTable;
    auto writeFailed = [&](const std::string& file) {
        return s.fail(kBatchIoFailure, file + ": cannot be written: " + std::strerror(errno ? errno : EIO) +
                                           "; the table and its memo file are unchanged");
    };
    if (!newMemo.make(memoPath)) return writeFailed(memoPath);
    Writer mw(newMemo.fd());
    // The header block as it was (its next free block set at the end).
    std::vector<char> block(bs, 0);
    const size_t headBytes = static_cast<size_t>(std::min<uint64_t>(bs, memo.size()));
    if (!memo.read(0, block.data(), headBytes) || !mw.put(block.data(), bs)) return writeFailed(memoPath);

    // Every memo a record points to (deleted records' too: they may be
    // recalled), copied once in the order of the records; records that
    // shared one keep sharing it.
    std::map<uint32_t, uint32_t> moved;  // old block -> new block
    auto copyMemo = [&](uint32_t old, uint32_t& now) {
        if (auto it = moved.find(old); it != moved.end()) return now = it->second, true;
        const uint64_t off = static_cast<uint64_t>(old) * bs;
        uint64_t len = 0;
        if (dbt4) {
            unsigned char b[8];
            if (!memo.read(off, b, 8)) return false;
            len = le32(b + 4);
        } else {
            // To the first 0x1A, which the checks above found.
            std::vector<char> buf(64 * 1024);
            for (bool ended = false; !ended;) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), memo.size() - off - len));
                if (n == 0 || !memo.read(off + len, buf.data(), n)) return false;
                if (const void* m = std::memchr(buf.data(), 0x1A, n)) {
                    len += static_cast<uint64_t>(static_cast<const char*>(m) - buf.data());
                    ended = true;
                } else {
                    len += n;
                }
            }
        }
        now = static_cast<uint32_t>(mw.at() / bs);
        if (!copyRange(memo, off, len, mw)) return false;
        // dBASE III memos end with two end marks; every memo fills whole blocks.
        if (!dbt4 && !mw.put("\x1A\x1A", 2)) return false;
        const size_t pad = static_cast<size_t>((bs - mw.at() % bs) % bs);
        std::vector<char> zeros(pad, 0);
        if (!mw.put(zeros.data(), pad)) return false;
        moved[old] = now;
        return true;
    };

    if (!newTable.make(path)) return writeFailed(path);
    Writer tw(newTable.fd());
    if (!copyRange(table, 0, hdrLen, tw)) return writeFailed(path);
    const size_t chunk = std::max<size_t>(1, (1u << 20) / recLen);
    std::vector<char> buf(chunk * recLen);
    const std::vector<MemoRef>& refs = check.memoRefs();
    size_t r = 0;
    for (uint32_t first = 1; first <= count;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunk, count - first + 1ull));
        if (!table.read(hdrLen + static_cast<uint64_t>(first - 1) * recLen, buf.data(),
                        static_cast<size_t>(n) * recLen))
            return s.fail(kBatchIoFailure, path + ": cannot be read: " + std::strerror(table.err()));
        for (; r < refs.size() && refs[r].recno < first + n; ++r) {
            const MemoRef& m = refs[r];
            const RawField& f = check.fields()[m.field];
            uint32_t now = 0;
            if (!copyMemo(m.block, now)) return writeFailed(memoPath);
            std::string text = std::to_string(now);
            if (text.size() > f.len)
                return s.fail(kBatchDamaged, path + ": field " + f.name + " is too short for block " + text);
            text.insert(0, f.len - text.size(), ' ');
            std::memcpy(buf.data() + static_cast<size_t>(m.recno - first) * recLen + f.offset, text.data(), f.len);
        }
        if (!tw.put(buf.data(), static_cast<size_t>(n) * recLen)) return writeFailed(path);
        first += n;
    }
    // What followed the records (the end mark) stays.
    const uint64_t end = hdrLen + static_cast<uint64_t>(count) * recLen;
    if (!copyRange(table, end, table.size() - end, tw)) return writeFailed(path);
    const uint32_t nextFree = static_cast<uint32_t>(mw.at() / bs);
    unsigned char nf[4] = {static_cast<unsigned char>(nextFree), static_cast<unsigned char>(nextFree >> 8),
                           static_cast<unsigned char>(nextFree >> 16), static_cast<unsigned char>(nextFree >> 24)};
    if (!rawio::pwriteAll(newMemo.fd(), nf, 4, 0)) return writeFailed(memoPath);
    const uint64_t before = memo.size(), after = mw.at();
    if (!tempfiles::installAll({&newMemo, &newTable}, path)) return writeFailed(path);
    std::fprintf(io.out, "%s: %zu memos kept, %llu bytes before, %llu after\n", memoPath.c_str(), moved.size(),
                 static_cast<unsigned long long>(before), static_cast<unsigned long long>(after));
    return kBatchOk;
}

}  // namespace dovrel
