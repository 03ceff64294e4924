// DBF file access (see dbf.h). Every length and offset taken from the file is
// checked against the file's real size before it is used.
#include "platform/table/dbf.h"
#include "platform/table/dbfheader.h"
#include "platform/table/movesnapshot.h"
#include "platform/table/rawio.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/table/locks.h"
#include "platform/table/tableerror.h"
#include "platform/table/tempfiles.h"
#include "platform/table/worktick.h"

namespace dovrel {

// The C library's function until static initialisation has looked for the
// kernel's own entry point.
freshclock::Fn freshclock::coarse = &::clock_gettime;

using namespace tableerror;

namespace {

// In shared use, buffered records and the record count are trusted for this
// long; after that they are read again, so that others' changes show.
constexpr int64_t kFreshNs = 100'000'000;
// Two jumps this close count as clustered record numbers.
constexpr uint32_t kClusterSpan = 32;
constexpr uint32_t kBlockBytes = 64 * 1024;
constexpr uint32_t kFirstBlockBytes = 4 * 1024;  // read after a jump
// Reading ahead for jumps: at most this much is kept, and records at most
// this far apart come in one read (a read costs about as much as copying
// a few kilobytes more).
constexpr uint32_t kAheadBytes = 1024 * 1024;
constexpr uint32_t kAheadGapBytes = 4 * 1024;
// Opens that found the table replaced between opening and locking are
// repeated this often before the open is reported as refused.
constexpr int kMaxReplacedOpens = 1000;

int64_t nowNs() { return freshclock::nowNs(); }

freshclock::Fn vdsoClock() {
    void* vdso = ::dlopen("linux-vdso.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!vdso) return &::clock_gettime;
    auto fn = reinterpret_cast<freshclock::Fn>(::dlsym(vdso, "__vdso_clock_gettime"));
    struct timespec ts;
    return fn && fn(CLOCK_MONOTONIC_COARSE, &ts) == 0 ? fn : &::clock_gettime;
}

using rawio::preadAll;
using rawio::pwriteAll;

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

MadeError corrupt(const std::string& path, const std::string& what) {
    return failure(EG_CORRUPTION, kSubCorrupt, what).file(path).operation("open");
}

void todayBytes(unsigned char* out) {
    time_t t = time(nullptr);
    struct tm tmv;
    localtime_r(&t, &tmv);
    out[0] = static_cast<unsigned char>(tmv.tm_year);  // year - 1900
    out[1] = static_cast<unsigned char>(tmv.tm_mon + 1);
    out[2] = static_cast<unsigned char>(tmv.tm_mday);
}

bool validName(const std::string& n) {
    if (n.empty() || n.size() > 10 || !std::isalpha(static_cast<unsigned char>(n[0]))) return false;
    return std::all_of(n.begin(), n.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The header and field descriptors of the table open as fd (size bytes
// long), parsed. Bytes that cannot be read are bytes the parse is not given,
// which it reports as damage.
DbfHeader readHeader(int fd, uint64_t size) {
    std::vector<unsigned char> bytes(32);
    size_t got = 0;
    if (!preadAll(fd, bytes.data(), 32, 0, got)) got = 0;
    if (got == 32) {
        const uint32_t length = dbfHeaderLength(bytes.data());
        if (length > 32 && length <= size) {
            bytes.resize(length);
            size_t more = 0;
            if (preadAll(fd, bytes.data() + 32, length - 32, 32, more)) got += more;
        }
    }
    return parseDbfHeader(bytes.data(), got, size);
}

// Finishes the renames of the table's redo record (tempfiles.h) when this
// open has the table to itself: an exclusive open always, a shared one when
// no other open holds the table (its mark is raised for the while). A
// failure is told once and the open goes on: the table file is whole, and
// the record waits for the next open (--verify reports it). True when the
// name now leads to another file than fd (the new table took it).
bool finishInterruptedChange(int fd, const std::string& path, bool shared) {
    if (!tempfiles::interrupted(path)) return false;
    if (shared && !tablelock::tryLock(fd, tablelock::kOpenModeByte, 1, true)) return false;
    if (tempfiles::finishInterrupted(path) == tempfiles::Redo::Failed) {
        int err = errno;
        raise(failure(EG_WRITE, kSubWrite,
                      std::string("an interrupted pack or insert cannot be finished: ") + std::strerror(err))
                  .file(path)
                  .os(osCodeFromErrno(err))
                  .operation("open"));
    }
    if (shared) tablelock::tryLock(fd, tablelock::kOpenModeByte, 1, false);
    struct stat held, named;
    return ::fstat(fd, &held) == 0 &&
           (::stat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev);
}

struct FindClock {
    FindClock() { freshclock::coarse = vdsoClock(); }
} g_findClock;

}  // namespace

bool DbfFile::refusedReadOnly(const char* operation) const {
    if (!readOnly_) return false;
    raise(failure(EG_READONLY, kSubReadOnly, readOnlyWhy()).file(path_).operation(operation));
    return true;
}

const char* DbfFile::readOnlyWhy() const {
    if (!readOnlyWhy_.empty()) return readOnlyWhy_.c_str();
    if (!dialect_.empty()) return dialect_.c_str();
    if (version_ == 0xF5) return "FoxPro tables are read-only here";
    if (productionIndex_)
        return "table has a production index (MDX or CDX) that would not follow changes: read-only here";
    return "table is open read-only";
}

std::unique_ptr<DbfFile> DbfFile::open(const std::string& path, bool shared, bool readOnly, bool& shareRefused) {
    shareRefused = false;
    int replaced = 0;
    for (;;) {
        // An exclusive read-only open still needs a descriptor open for
        // writing to hold the exclusive mark; where the file cannot be opened
        // so, it is opened for reading and used shared.
        // A table this user may read but not write (a read-only file,
        // folder or share) is opened shared for reading: the engine then
        // refuses every change, lock and exclusive open with error 39.
        bool markable = !readOnly || !shared;
        std::string writeRefused;
        int fd = ::open(path.c_str(), (readOnly && shared ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        const bool mayNotWrite = fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
        if (mayNotWrite && (readOnly || shared)) {
            writeRefused = std::strerror(errno);
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            markable = false;
        } else if (mayNotWrite) {
            // Exclusive use is for changing the table: refused outright.
            const std::string why = std::string("the table may not be written (") + std::strerror(errno) + ")";
            if (raise(failure(EG_READONLY, kSubReadOnly, why).file(path).operation("open"))) continue;
            return nullptr;
        }
        if (fd < 0) {
            int err = errno;
            if (raise(osFailure(EG_OPEN, kSubOpen, err).file(path).operation("open").canRetry())) continue;
            return nullptr;
        }
        std::unique_ptr<DbfFile> f(new DbfFile());
        f->fd_ = fd;  // closed by the destructor on every failure path below
        f->path_ = path;
        f->shared_ = shared || !markable;
        f->readOnly_ = readOnly || !writeRefused.empty();
        if (!writeRefused.empty()) f->readOnlyWhy_ = "the table may not be written (" + writeRefused + ")";
        if (!tablelock::tryLock(fd, tablelock::kOpenModeByte, 1, !f->shared_)) {
            int err = errno;
            f.reset();
            if (err == EAGAIN || err == EACCES) {
                shareRefused = true;
                if (raise(failure(EG_OPEN, kSubOpen,
                                  shared ? "table is open exclusively elsewhere" : "table is in use elsewhere")
                              .file(path)
                              .os(kOsSharingViolation)
                              .operation("open")
                              .canRetry())) {
                    shareRefused = false;
                    continue;
                }
                return nullptr;
            }
            if (raise(osFailure(EG_OPEN, kSubOpen, err).file(path).operation("open").canRetry())) continue;
            return nullptr;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            int err = errno;
            f.reset();
            if (raise(osFailure(EG_READ, kSubRead, err).file(path).operation("open").canRetry())) continue;
            return nullptr;
        }
        // The lock was taken on the file opened by name; a pack may have put
        // a new file in its place since then (and let go of the old one), so
        // the lock holds only if the name still leads to this same file.
        // Otherwise the new file is opened and locked in its turn: its
        // packer gives it the exclusive mark before it takes the name.
        struct stat named;
        if (::stat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
            f.reset();
            if (++replaced <= kMaxReplacedOpens) continue;
            if (raise(failure(EG_OPEN, kSubOpen, "table is being replaced by another user")
                          .file(path)
                          .os(kOsSharingViolation)
                          .operation("open")
                          .canRetry())) {
                replaced = 0;
                continue;
            }
            shareRefused = true;
            return nullptr;
        }
        // A change of several files cut short after it committed is
        // finished before anything reads the table; the name may lead to a
        // new file then, which is opened in its turn.
        if (!readOnly && markable && finishInterruptedChange(fd, path, f->shared_)) {
            f.reset();
            continue;
        }
        // An exclusive open is alone with the table: what killed runs left
        // beside it, and beside any table or index of its folder, can go.
        if (!f->shared_ && !readOnly) {
            tempfiles::removeLeftovers(path);
            tempfiles::removeLeftoversInFolder(path);
        }
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        DbfHeader h = readHeader(fd, size);
        if (h.earlyFault()) {
            f.reset();
            if (raise(corrupt(path, h.problem))) continue;
            return nullptr;
        }
        f->version_ = h.version;
        f->languageDriver_ = h.languageDriver;
        f->productionIndex_ = h.productionIndex;
        f->dialect_ = h.dialectWhy;
        if (h.readOnly) f->readOnly_ = true;
        // Exclusive use is asked for to change the table (pack, zap,
        // insert): a table that may not be changed refuses it at once.
        if (!shared && !readOnly && f->readOnly_) {
            const std::string why = f->readOnlyWhy();
            f.reset();
            if (raise(failure(EG_READONLY, kSubReadOnly, why).file(path).operation("open"))) continue;
            return nullptr;
        }
        if (h.fault != DbfHeader::Fault::None) {
            f.reset();
            if (raise(corrupt(path, h.problem))) continue;
            return nullptr;
        }
        f->hdrLen_ = h.headerLength;
        f->recLen_ = h.recordLength;
        f->fields_ = std::move(h.fields);
        f->hasMemoFields_ = h.hasMemoFields;
        f->memoKind_ = h.memoKind;
        f->plan_ = std::move(h.plan);
        f->headerCount_ = h.headerCount;
        const bool dbase2 = h.version == 0x02;
        uint64_t physical = (size - f->hdrLen_) / f->recLen_;
        // In a dBASE II table the end mark after the last counted record
        // ends the records; what follows it is leftover bytes of earlier
        // records (the file grew in whole sectors), not records.
        if (dbase2 && physical > f->headerCount_) {
            unsigned char after = 0;
            size_t one = 0;
            const off_t end = static_cast<off_t>(f->hdrLen_) + static_cast<off_t>(f->headerCount_) * f->recLen_;
            if (preadAll(fd, &after, 1, end, one) && one == 1 && after == 0x1A) physical = f->headerCount_;
        }
        f->recordsInFile_ = static_cast<uint32_t>(std::min<uint64_t>(physical, UINT32_MAX));
        f->count_ = static_cast<uint32_t>(std::min<uint64_t>(f->headerCount_, physical));
        f->countAt_ = nowNs();
        // The read-ahead block: 64 KB of records, fewer for a small table.
        f->cache_.resize(static_cast<size_t>(
                             std::max<uint32_t>(1, std::min<uint64_t>(kBlockBytes / f->recLen_, physical + 1))) *
                         f->recLen_);
        return f;
    }
}

bool DbfFile::create(const std::string& path, const std::vector<FieldSpec>& fields) {
    auto fail = [&](int os, const std::string& what) {
        raise(failure(EG_CREATE, kSubCreate, what).file(path).os(os).operation("create"));
        return false;
    };
    if (fields.empty()) return fail(0, "a table needs at least one field");
    if (fields.size() > 1000) return fail(0, "too many fields");
    std::set<std::string> names;
    uint32_t recLen = 1;
    bool memo = false;
    std::string hdr(32 + 32 * fields.size() + 1, '\0');
    for (size_t i = 0; i < fields.size(); ++i) {
        FieldSpec f = fields[i];
        std::transform(f.name.begin(), f.name.end(), f.name.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        char t = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
        if (!validName(f.name)) return fail(0, "invalid field name \"" + fields[i].name + "\"");
        if (!names.insert(f.name).second) return fail(0, "field name " + f.name + " appears twice");
        int len = f.len, dec = f.dec;
        switch (t) {
            case 'C':
                if (len < 1 || len > 65535) return fail(0, "field " + f.name + ": width must be 1 to 65535");
                dec = 0;
                break;
            case 'N':
            case 'F':
                t = 'N';
                if (len < 1 || len > 19) return fail(0, "field " + f.name + ": numeric width must be 1 to 19");
                if (dec < 0 || (dec > 0 && dec > len - 2) || dec > 15)
                    return fail(0, "field " + f.name + ": invalid decimals");
                break;
            case 'D':
                len = 8;
                dec = 0;
                break;
            case 'L':
                len = 1;
                dec = 0;
                break;
            case 'M':
                len = 10;
                dec = 0;
                memo = true;
                break;
            default: return fail(0, "field " + f.name + ": type must be C, N, D, L or M");
        }
        recLen += static_cast<uint32_t>(len);
        if (recLen > 65535) return fail(0, "record would be longer than 65535 bytes");
        char* d = &hdr[32 + 32 * i];
        std::memcpy(d, f.name.data(), f.name.size());
        d[11] = t;
        d[16] = static_cast<char>(len & 0xFF);
        d[17] = static_cast<char>(t == 'C' ? (len >> 8) : dec);
    }
    if (hdr.size() > 65535) return fail(0, "too many fields");
    hdr[0] = static_cast<char>(memo ? 0x83 : 0x03);
    todayBytes(reinterpret_cast<unsigned char*>(&hdr[1]));
    uint16_t hl = static_cast<uint16_t>(hdr.size()), rl = static_cast<uint16_t>(recLen);
    std::memcpy(&hdr[8], &hl, 2);
    std::memcpy(&hdr[10], &rl, 2);
    hdr.back() = 0x0D;
    hdr += '\x1a';
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(osCodeFromErrno(errno), std::strerror(errno));
    // Never replace a table someone has open.
    if (!tablelock::tryLock(fd, tablelock::kOpenModeByte, 1, true)) {
        ::close(fd);
        return fail(kOsSharingViolation, "table is in use");
    }
    bool ok = rawio::truncateAt(fd, 0) && pwriteAll(fd, hdr.data(), hdr.size(), 0);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return fail(osCodeFromErrno(err), std::strerror(err));
    return true;
}

DbfFile::~DbfFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool DbfFile::cacheFresh() const { return !shared_ || nowNs() - cacheAt_ < kFreshNs; }

bool DbfFile::settleCounts(int millis) {
    if (headerCount_ == recordsInFile_) return true;
    // A dBASE II table is never appended to; a table used alone has no
    // other writer. (A writer may also count its record before writing it.)
    if (!shared_ || version_ == 0x02) return false;
    const bool locked = tablelock::lockWithin(fd_, tablelock::kLockBase, 1, millis, false);
    uint32_t header = 0;
    uint64_t physical = 0;
    if (readCounts(header, physical)) {
        headerCount_ = header;
        recordsInFile_ = static_cast<uint32_t>(std::min<uint64_t>(physical, UINT32_MAX));
        count_ = std::min(headerCount_, recordsInFile_);
        countAt_ = nowNs();
    }
    if (!locked) return true;
    tablelock::unlock(fd_, tablelock::kLockBase, 1);
    return headerCount_ == recordsInFile_;
}

uint32_t DbfFile::countForMove(uint64_t snapshot) {
    if (shared_ && snapshot != 0 && countSnapshot_ == snapshot) return count_;
    const uint32_t n = count(true);
    countSnapshot_ = snapshot;
    return n;
}

uint32_t DbfFile::count(bool fresh) {
    if (!shared_) return count_;
    // Found fresh once in the running snapshot: trusted for the rest of it
    // without a look at the clock.
    const uint64_t snapshot = fresh ? 0 : MoveSnapshot::current();
    if (snapshot != 0 && trustSnapshot_ == snapshot) return count_;
    int64_t now = nowNs();
    if (!fresh && now - countAt_ < kFreshNs) {
        trustSnapshot_ = snapshot;
        return count_;
    }
    uint32_t header = 0;
    uint64_t physical = 0;
    if (readCounts(header, physical)) {
        // A writer that sets the count before its record is not trusted past
        // the records the file holds.
        // A dBASE II table is never written, here or (in practice) elsewhere:
        // its end-mark padding stays out of the count.
        if (version_ == 0x02) physical = std::min<uint64_t>(physical, recordsInFile_);
        count_ = static_cast<uint32_t>(std::min<uint64_t>(header, physical));
        countAt_ = now;
    }
    return count_;
}

bool DbfFile::readCounts(uint32_t& header, uint64_t& physical) const {
    unsigned char b[4];
    size_t got = 0;
    struct stat st;
    const bool dbase2 = version_ == 0x02;  // its count is a uint16 at offset 1
    if (!preadAll(fd_, b, dbase2 ? 2 : 4, dbase2 ? 1 : 4, got) || got != (dbase2 ? 2u : 4u) ||
        ::fstat(fd_, &st) != 0)
        return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    physical = size >= hdrLen_ ? (size - hdrLen_) / recLen_ : 0;
    header = dbase2 ? le16(b) : le32(b);
    return true;
}

bool DbfFile::loadBlock(uint32_t first, uint32_t n) {
    for (;;) {
        size_t got = 0;
        size_t want = static_cast<size_t>(n) * recLen_;
        // The block starts small for a small table and grows with it.
        const size_t full = static_cast<size_t>(std::max<uint32_t>(1, kBlockBytes / recLen_)) * recLen_;
        if (want > cache_.size() && cache_.size() < full) cache_.resize(std::min(want, full));
        if (want > cache_.size()) want = cache_.size() / recLen_ * recLen_;
        off_t off = static_cast<off_t>(hdrLen_) + static_cast<off_t>(first - 1) * recLen_;
        if (preadAll(fd_, cache_.data(), want, off, got)) {
            cacheFirst_ = first;
            cacheCount_ = static_cast<uint32_t>(got / recLen_);
            cacheSnapshot_ = MoveSnapshot::current();
            cacheAt_ = nowNs();
            cacheUntil_ = cacheAt_ + kFreshNs;
            return true;
        }
        int err = errno;
        cacheCount_ = 0;
        if (raise(osFailure(EG_READ, kSubRead, err).file(path_).operation("read").canRetry())) continue;
        return false;
    }
}

uint32_t DbfFile::readAheadLimit() const { return std::max<uint32_t>(1, kAheadBytes / recLen_); }

void DbfFile::readAhead(std::vector<uint32_t> recs) {
    aheadRecs_.clear();
    ahead_.clear();
    aheadSnapshot_ = MoveSnapshot::current();
    if (shared_ && aheadSnapshot_ == 0) return;  // nothing would be trusted
    std::sort(recs.begin(), recs.end());
    recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
    std::erase_if(recs, [&](uint32_t n) { return n == 0 || n > count_ || inCache(n); });
    if (recs.size() > readAheadLimit()) recs.resize(readAheadLimit());
    const uint32_t span = std::max<uint32_t>(1, kBlockBytes / recLen_);
    const uint32_t gap = kAheadGapBytes / recLen_;
    std::vector<char> block;
    ahead_.reserve(recs.size() * recLen_);
    for (size_t i = 0; i < recs.size();) {
        // One read from recs[i] through the last record that lies close
        // enough to the one before and within a block.
        size_t j = i + 1;
        while (j < recs.size() && recs[j] - recs[j - 1] - 1 <= gap && recs[j] - recs[i] < span) ++j;
        const uint32_t first = recs[i];
        if (j == i + 1) {
            // A record alone costs the jump one read either way: it is left
            // to the jump, which a pass that ends first never makes.
            ++i;
            continue;
        }
        const size_t want = static_cast<size_t>(recs[j - 1] - first + 1) * recLen_;
        block.resize(want);
        size_t got = 0;
        off_t off = static_cast<off_t>(hdrLen_) + static_cast<off_t>(first - 1) * recLen_;
        if (!preadAll(fd_, block.data(), want, off, got) || got < want) break;
        for (size_t k = i; k < j; ++k) {
            const char* rec = block.data() + static_cast<size_t>(recs[k] - first) * recLen_;
            ahead_.insert(ahead_.end(), rec, rec + recLen_);
            aheadRecs_.push_back(recs[k]);
        }
        i = j;
    }
}

bool DbfFile::takeAhead(uint32_t n, char* dst) {
    if (aheadRecs_.empty() || (shared_ && aheadSnapshot_ != MoveSnapshot::current())) return false;
    auto it = std::lower_bound(aheadRecs_.begin(), aheadRecs_.end(), n);
    if (it == aheadRecs_.end() || *it != n) return false;
    std::memcpy(dst, ahead_.data() + static_cast<size_t>(it - aheadRecs_.begin()) * recLen_, recLen_);
    return true;
}

bool DbfFile::read(uint32_t n, char* dst, Read how) {
    if (!plan_) return readPhysical(n, dst, how);
    physical_.resize(recLen_);
    if (!readPhysical(n, physical_.data(), how)) return false;
    dialect::translate(*plan_, physical_.data(), dst);
    return true;
}

bool DbfFile::readPhysical(uint32_t n, char* dst, Read how) {
    if (n == 0) return false;
    const uint32_t block = std::max<uint32_t>(1, kBlockBytes / recLen_);
    switch (how) {
        case Read::Forward:
        case Read::Backward: {
            // In a run of reads the block read in the same snapshot is
            // trusted without a look at the clock (the run renews itself
            // well within the freshness window).
            const bool sameRun = cacheSnapshot_ != 0 && cacheSnapshot_ == MoveSnapshot::current();
            if (!(inCache(n) && (sameRun || cacheFresh()))) {
                // A move that goes on from the records read last reads a
                // whole block ahead; a jump elsewhere reads only a screenful
                // or so, since the next jump may come at once.
                const bool onward = cacheCount_ != 0 &&
                                    (how == Read::Forward ? n == cacheFirst_ + cacheCount_ : n + 1 == cacheFirst_);
                const uint32_t small = std::max<uint32_t>(1, kFirstBlockBytes / recLen_);
                const uint32_t span = onward ? block : std::min(block, small);
                uint32_t first = how == Read::Forward ? n : (n > span ? n - span + 1 : 1);
                uint32_t last = std::max(n, std::min<uint32_t>(count_, first + span - 1));
                if (!loadBlock(first, last - first + 1)) return false;
            }
            if (inCache(n)) {
                std::memcpy(dst, cache_.data() + static_cast<size_t>(n - cacheFirst_) * recLen_, recLen_);
                return true;
            }
            break;
        }
        case Read::Random:
            // In shared use a jump reads the file, except during a key's
            // movement (a move snapshot), where it trusts the read-ahead
            // block as the steps do: the block read in the same snapshot, or
            // one read within the freshness window.
            if (inCache(n) && (!shared_ || (MoveSnapshot::current() != 0 &&
                                            (cacheSnapshot_ == MoveSnapshot::current() || cacheFresh())))) {
                std::memcpy(dst, cache_.data() + static_cast<size_t>(n - cacheFirst_) * recLen_, recLen_);
                return true;
            }
            // A record read ahead for this jump.
            if (takeAhead(n, dst)) return true;
            // The same record read again during the same key's movement.
            if (shared_ && recentRec_ == n && recentSnapshot_ != 0 && recentSnapshot_ == MoveSnapshot::current()) {
                std::memcpy(dst, recent_.data(), recLen_);
                return true;
            }
            {
                // Jumps that land near the one before (index order over keys
                // that follow record order) read a block at a time, where
                // that block may be trusted for the next jumps.
                const uint32_t near = lastJump_;
                lastJump_ = n;
                if (near != 0 && n + kClusterSpan > near && n < near + kClusterSpan &&
                    (!shared_ || MoveSnapshot::current() != 0)) {
                    uint32_t first = std::min(n, near);
                    uint32_t last = std::max(n, std::min<uint32_t>(count_, first + block - 1));
                    if (!loadBlock(first, last - first + 1)) return false;
                    if (inCache(n)) {
                        std::memcpy(dst, cache_.data() + static_cast<size_t>(n - cacheFirst_) * recLen_, recLen_);
                        return true;
                    }
                }
            }
            [[fallthrough]];
        case Read::Fresh: {
            for (;;) {
                size_t got = 0;
                off_t off = static_cast<off_t>(hdrLen_) + static_cast<off_t>(n - 1) * recLen_;
                if (!preadAll(fd_, dst, recLen_, off, got)) {
                    int err = errno;
                    if (raise(osFailure(EG_READ, kSubRead, err).file(path_).operation("read").canRetry()))
                        continue;
                    return false;
                }
                if (got < recLen_) break;
                if (inCache(n))
                    std::memcpy(cache_.data() + static_cast<size_t>(n - cacheFirst_) * recLen_, dst, recLen_);
                if (shared_) {
                    recent_.assign(dst, recLen_);
                    recentRec_ = n;
                    recentSnapshot_ = MoveSnapshot::current();
                }
                return true;
            }
            break;
        }
    }
    // The header counts a record the file does not hold (the file was cut
    // short underneath us).
    count(true);
    invalidate();
    raise(failure(EG_CORRUPTION, kSubCorrupt, "record " + std::to_string(n) + " is missing from the file")
              .file(path_)
              .operation("read"));
    return false;
}

bool DbfFile::write(uint32_t n, const char* src) {
    if (refusedReadOnly("write")) return false;
    for (;;) {
        if (writeBack(n, src)) return true;
        int err = errno;
        if (raise(osFailure(EG_WRITE, kSubWrite, err).file(path_).operation("write").canRetry())) continue;
        return false;
    }
}

bool DbfFile::writeBack(uint32_t n, const char* src) {
    if (readOnly_ || n == 0) return false;
    off_t off = static_cast<off_t>(hdrLen_) + static_cast<off_t>(n - 1) * recLen_;
    if (!pwriteAll(fd_, src, recLen_, off)) return false;
    if (inCache(n)) std::memcpy(cache_.data() + static_cast<size_t>(n - cacheFirst_) * recLen_, src, recLen_);
    if (recentRec_ == n) recent_.assign(src, recLen_);
    if (auto it = std::lower_bound(aheadRecs_.begin(), aheadRecs_.end(), n); it != aheadRecs_.end() && *it == n)
        std::memcpy(ahead_.data() + static_cast<size_t>(it - aheadRecs_.begin()) * recLen_, src, recLen_);
    if (!dateWritten_) {
        unsigned char d[3];
        todayBytes(d);
        if (pwriteAll(fd_, d, 3, 1)) dateWritten_ = true;
    }
    return true;
}

bool DbfFile::writeHeader(uint32_t records) {
    unsigned char b[7];
    todayBytes(b);
    b[3] = static_cast<unsigned char>(records);
    b[4] = static_cast<unsigned char>(records >> 8);
    b[5] = static_cast<unsigned char>(records >> 16);
    b[6] = static_cast<unsigned char>(records >> 24);
    for (;;) {
        if (pwriteAll(fd_, b, 7, 1)) {
            dateWritten_ = true;
            return true;
        }
        int err = errno;
        if (raise(osFailure(EG_WRITE, kSubWrite, err).file(path_).operation("write header").canRetry())) continue;
        return false;
    }
}

bool DbfFile::writeAppended(uint32_t n, const char* src) {
    if (refusedReadOnly("append")) return false;
    if (n == 0 || n != count_ + 1 || !roomFor(n)) return false;
    uint64_t off = static_cast<uint64_t>(hdrLen_) + static_cast<uint64_t>(count_) * recLen_;
    std::string buf(src, recLen_);
    buf += '\x1a';
    // What the new record's place holds now (the end marker, or an
    // unfinished append's record), so that an append taken back leaves the
    // file as it was.
    struct stat st;
    appendOff_ = off;
    appendSize_ = ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : off + 1;
    appendOld_.assign(
        static_cast<size_t>(std::min<uint64_t>(buf.size(), appendSize_ > off ? appendSize_ - off : 0)), '\0');
    size_t got = 0;
    if (!appendOld_.empty() &&
        (!preadAll(fd_, appendOld_.data(), appendOld_.size(), off, got) || got != appendOld_.size()))
        appendOld_.assign(1, '\x1a');
    for (;;) {
        if (pwriteAll(fd_, buf.data(), buf.size(), static_cast<off_t>(off))) return true;
        int err = errno;
        unwriteAppended(n);
        if (raise(osFailure(EG_WRITE, kSubWrite, err).file(path_).operation("append").canRetry())) continue;
        return false;
    }
}

void DbfFile::unwriteAppended(uint32_t n) {
    if (n != count_ + 1 || appendOff_ != static_cast<uint64_t>(hdrLen_) + static_cast<uint64_t>(count_) * recLen_)
        return;
    // Best effort and quiet: the failure that called for it was told. What
    // cannot be put back is an uncounted record, which is no part of the
    // table (the next append writes over it).
    int err = errno;
    if (appendOld_.empty() || pwriteAll(fd_, appendOld_.data(), appendOld_.size(), appendOff_))
        (void)rawio::truncateAt(fd_, appendSize_);
    invalidate();
    errno = err;
}

bool DbfFile::roomFor(uint32_t n) {
    uint64_t end = static_cast<uint64_t>(hdrLen_) + static_cast<uint64_t>(n) * recLen_ + 1;
    if (n != 0 && end <= static_cast<uint64_t>(tablelock::kDataLimit)) return true;
    raise(failure(EG_LIMIT, kSubLimit, "table would pass 1,000,000,000 bytes").file(path_).operation("append"));
    return false;
}

bool DbfFile::countAppended(uint32_t n) {
    if (n != count_ + 1) return false;
    if (!writeHeader(n)) return false;  // the record is written but not counted: invisible
    count_ = n;
    countAt_ = nowNs();
    invalidate();
    return true;
}

uint32_t DbfFile::append(const char* src) {
    uint32_t n = count_ + 1;
    if (n == 0 || !writeAppended(n, src) || !countAppended(n)) return 0;
    return n;
}

bool DbfFile::setHeaderCount(uint32_t n) {
    if (refusedReadOnly("write")) return false;
    if (!writeHeader(n)) return false;
    headerCount_ = n;
    count_ = std::min(n, recordsInFile_);
    countAt_ = nowNs();
    invalidate();
    return true;
}

bool DbfFile::truncateTo(uint32_t records) {
    if (refusedReadOnly("write")) return false;
    // Count first: if anything after fails, the header still counts only
    // records the file holds.
    if (!writeHeader(records)) return false;
    count_ = records;
    countAt_ = nowNs();
    invalidate();
    off_t end = static_cast<off_t>(hdrLen_) + static_cast<off_t>(records) * recLen_;
    for (;;) {
        if (pwriteAll(fd_, "\x1a", 1, end) && rawio::truncateAt(fd_, static_cast<uint64_t>(end) + 1)) return true;
        int err = errno;
        if (raise(osFailure(EG_WRITE, kSubWrite, err).file(path_).operation("truncate").canRetry())) continue;
        return false;
    }
}

bool DbfFile::packsIntoCopy() const { return tempfiles::replaceable(path_); }

// Ends a copy of the table written beside it: the end-of-file byte after
// its last record, today's date and the record count in its header, and the
// copy synced, so that it may take the table's name. False (errno set) when
// a write or the sync failed.
bool DbfFile::sealCopy(int fd, uint32_t count) const {
    unsigned char b[7];
    todayBytes(b);
    for (int i = 0; i < 4; ++i) b[3 + i] = static_cast<unsigned char>(count >> (8 * i));
    off_t end = static_cast<off_t>(hdrLen_) + static_cast<off_t>(count) * recLen_;
    return pwriteAll(fd, "\x1a", 1, end) && pwriteAll(fd, b, 7, 1) && ::fsync(fd) == 0;
}

bool DbfFile::writePacked(tempfiles::TempFile& out, uint32_t& kept,
                          const std::function<bool(uint32_t, const char*)>& each, bool keepNone) {
    kept = 0;
    if (refusedReadOnly("pack")) return false;
    for (;;) {
        // The new file carries the exclusive mark before it gets the name.
        if (!out.make(path_)) {
            int err = errno;
            if (raise(
                    failure(EG_CREATE, kSubCreate,
                            std::string("the packed copy cannot be made beside the table: ") + std::strerror(err))
                        .file(path_)
                        .os(osCodeFromErrno(err))
                        .operation("pack")
                        .canRetry()))
                continue;
            return false;
        }
        const int tfd = out.fd();
        const uint32_t total = keepNone ? 0 : count_;
        // A megabyte of records at a time, less for a small table.
        const uint32_t per = std::max<uint32_t>(1, std::min<uint32_t>((1u << 20) / recLen_, total));
        std::vector<char> in(std::max<size_t>(static_cast<size_t>(per) * recLen_, hdrLen_)), outBuf(in.size());
        kept = 0;
        int err = 0;
        size_t got = 0;
        bool ok = preadAll(fd_, in.data(), hdrLen_, 0, got) && got == hdrLen_;
        if (!ok) err = errno ? errno : EIO;
        ok = ok && pwriteAll(tfd, in.data(), hdrLen_, 0);
        if (!ok && !err) err = errno;
        bool stopped = false;  // the caller's step gave up (it raised its own error)
        for (uint32_t done = 0; ok && done < total;) {
            uint32_t n = std::min(per, total - done);
            off_t off = static_cast<off_t>(hdrLen_) + static_cast<off_t>(done) * recLen_;
            if (!preadAll(fd_, in.data(), static_cast<size_t>(n) * recLen_, off, got)) {
                err = errno;
                ok = false;
                break;
            }
            n = static_cast<uint32_t>(std::min<size_t>(n, got / recLen_));
            if (n == 0) break;
            uint32_t outN = 0;
            for (uint32_t i = 0; i < n && ok; ++i) {
                const char* r = in.data() + static_cast<size_t>(i) * recLen_;
                if (*r == '*') continue;
                if (each && !each(kept + outN + 1, r)) {
                    ok = false;
                    stopped = true;
                    break;
                }
                std::memcpy(outBuf.data() + static_cast<size_t>(outN++) * recLen_, r, recLen_);
            }
            if (!ok) break;
            off_t woff = static_cast<off_t>(hdrLen_) + static_cast<off_t>(kept) * recLen_;
            if (outN && !pwriteAll(tfd, outBuf.data(), static_cast<size_t>(outN) * recLen_, woff)) {
                err = errno;
                ok = false;
            }
            kept += outN;
            done += n;
            tableWorkTick(n);
        }
        if (ok) {
            ok = sealCopy(tfd, kept);
            if (!ok) err = errno;
        }
        if (ok) return true;
        out.drop();
        if (stopped) return false;
        if (raise(failure(EG_WRITE, kSubWrite,
                          std::string("the packed copy cannot be written: ") + std::strerror(err))
                      .file(path_)
                      .os(osCodeFromErrno(err))
                      .operation("pack")
                      .canRetry()))
            continue;
        return false;  // the table is as it was
    }
}

bool DbfFile::installPacked(tempfiles::TempFile& out, uint32_t kept) {
    if (!out.install()) {
        int err = errno;
        raise(failure(EG_WRITE, kSubWrite,
                      std::string("the packed table cannot take the name: ") + std::strerror(err))
                  .file(path_)
                  .os(osCodeFromErrno(err))
                  .operation("pack"));
        return false;
    }
    ::close(fd_);
    fd_ = out.release();
    count_ = kept;
    // The new file holds exactly the records its header counts.
    headerCount_ = recordsInFile_ = kept;
    countAt_ = nowNs();
    dateWritten_ = true;
    invalidate();
    return true;
}

uint32_t DbfFile::uncounted() const {
    uint32_t header = 0;
    uint64_t physical = 0;
    if (!readCounts(header, physical) || physical <= header) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(physical - header, UINT32_MAX));
}

bool DbfFile::writeInserted(tempfiles::TempFile& out, uint32_t at,
                            const std::function<bool(uint32_t, const char*)>& each) {
    if (refusedReadOnly("insert")) return false;
    const std::vector<char> blank(recLen_, ' ');
    for (;;) {
        if (!out.make(path_)) {
            int err = errno;
            if (raise(failure(EG_CREATE, kSubCreate,
                              std::string("the new copy cannot be made beside the table: ") + std::strerror(err))
                          .file(path_)
                          .os(osCodeFromErrno(err))
                          .operation("insert")
                          .canRetry()))
                continue;
            return false;
        }
        const int tfd = out.fd();
        const uint32_t total = count_;
        // A megabyte of records at a time, less for a small table.
        const uint32_t per = std::max<uint32_t>(1, std::min<uint32_t>((1u << 20) / recLen_, total));
        std::vector<char> in(std::max<size_t>(static_cast<size_t>(per) * recLen_, hdrLen_));
        std::vector<char> outBuf(static_cast<size_t>(per + 1) * recLen_);
        int err = 0;
        size_t got = 0;
        bool ok = preadAll(fd_, in.data(), hdrLen_, 0, got) && got == hdrLen_;
        if (!ok) err = errno ? errno : EIO;
        ok = ok && pwriteAll(tfd, in.data(), hdrLen_, 0);
        if (!ok && !err) err = errno;
        bool stopped = false;  // the caller's step gave up (it raised its own error)
        uint32_t written = 0;
        // Puts one record of the copy into the output buffer.
        uint32_t outN = 0;
        auto emit = [&](const char* r) {
            if (each && !each(written + outN + 1, r)) return false;
            std::memcpy(outBuf.data() + static_cast<size_t>(outN++) * recLen_, r, recLen_);
            return true;
        };
        auto flush = [&] {
            off_t woff = static_cast<off_t>(hdrLen_) + static_cast<off_t>(written) * recLen_;
            if (outN && !pwriteAll(tfd, outBuf.data(), static_cast<size_t>(outN) * recLen_, woff)) return false;
            written += outN;
            outN = 0;
            return true;
        };
        for (uint32_t done = 0; ok && done < total;) {
            uint32_t n = std::min(per, total - done);
            off_t off = static_cast<off_t>(hdrLen_) + static_cast<off_t>(done) * recLen_;
            if (!preadAll(fd_, in.data(), static_cast<size_t>(n) * recLen_, off, got) ||
                got < static_cast<size_t>(n) * recLen_) {
                // The header counts records the file does not hold.
                err = errno && got == 0 ? errno : EIO;
                ok = false;
                break;
            }
            for (uint32_t i = 0; i < n && ok; ++i) {
                if (done + i + 1 == at && !emit(blank.data())) ok = false;
                if (ok && !emit(in.data() + static_cast<size_t>(i) * recLen_)) ok = false;
                if (!ok) stopped = true;
            }
            if (ok && !flush()) {
                err = errno;
                ok = false;
            }
            done += n;
            tableWorkTick(n);
        }
        if (ok && at == total + 1) {
            ok = emit(blank.data());
            stopped = !ok;
            if (ok && !flush()) {
                err = errno;
                ok = false;
            }
        }
        if (ok) {
            ok = sealCopy(tfd, written);
            if (!ok) err = errno;
        }
        if (ok) return true;
        out.drop();
        if (stopped) return false;
        if (raise(
                failure(EG_WRITE, kSubWrite, std::string("the new copy cannot be written: ") + std::strerror(err))
                    .file(path_)
                    .os(osCodeFromErrno(err))
                    .operation("insert")
                    .canRetry()))
            continue;
        return false;  // the table is as it was
    }
}

bool DbfFile::insertInPlace(uint32_t at) {
    if (refusedReadOnly("insert")) return false;
    const uint32_t total = count_;
    if (at < 1 || at > total + 1 || !roomFor(total + 1)) return false;
    const uint32_t per = std::max<uint32_t>(1, std::min<uint32_t>((1u << 20) / recLen_, total));
    std::vector<char> buf(static_cast<size_t>(per) * recLen_);
    auto fail = [&](const char* what) {
        int err = errno;
        invalidate();
        return raise(failure(EG_WRITE, kSubWrite, std::string(what) + std::strerror(err))
                         .file(path_)
                         .os(osCodeFromErrno(err))
                         .operation("insert")
                         .canRetry());
    };
    // The end marker after the record that will be last, then the records
    // from the end down to `at`, each block written one place up after it
    // was read, so no record is overwritten before it has been copied.
    off_t end = static_cast<off_t>(hdrLen_) + static_cast<off_t>(total + 1) * recLen_;
    while (!pwriteAll(fd_, "\x1a", 1, end))
        if (!fail("")) return false;
    for (uint32_t hi = total; hi >= at && hi > 0;) {
        const uint32_t n = std::min(per, hi - at + 1);
        const uint32_t lo = hi - n + 1;
        off_t off = static_cast<off_t>(hdrLen_) + static_cast<off_t>(lo - 1) * recLen_;
        size_t got = 0;
        if (!preadAll(fd_, buf.data(), static_cast<size_t>(n) * recLen_, off, got) ||
            got < static_cast<size_t>(n) * recLen_) {
            if (!fail("the records cannot be read: ")) return false;
            continue;
        }
        if (!pwriteAll(fd_, buf.data(), static_cast<size_t>(n) * recLen_, off + recLen_)) {
            if (!fail("")) return false;
            continue;
        }
        hi = lo - 1;
        tableWorkTick(n);
    }
    const std::vector<char> blank(recLen_, ' ');
    off_t off = static_cast<off_t>(hdrLen_) + static_cast<off_t>(at - 1) * recLen_;
    while (!pwriteAll(fd_, blank.data(), recLen_, off))
        if (!fail("")) return false;
    invalidate();
    if (!writeHeader(total + 1)) return false;
    count_ = total + 1;
    countAt_ = nowNs();
    return true;
}

int64_t DbfFile::pack() {
    if (refusedReadOnly("pack")) return -1;
    // A table that is a plain file with one name is packed into a new file
    // that replaces it in one step, so that a crash or a full disk during
    // the pack leaves the table as it was. Links are packed in place.
    if (packsIntoCopy()) {
        tempfiles::TempFile out;
        uint32_t kept = 0;
        if (!writePacked(out, kept, {}) || !installPacked(out, kept)) return -1;
        return kept;
    }
    return packInPlace();
}

int64_t DbfFile::packInPlace() {
    const uint32_t total = count_;
    const uint32_t per = std::max<uint32_t>(1, std::min<uint32_t>((1u << 20) / recLen_, total));
    std::vector<char> in(static_cast<size_t>(per) * recLen_), out(in.size());
    uint32_t kept = 0, outN = 0;
    // Records only move towards the start, into places already read, so the
    // pass can work in place.
    auto flushOut = [&]() -> bool {
        off_t off = static_cast<off_t>(hdrLen_) + static_cast<off_t>(kept) * recLen_;
        for (;;) {
            if (pwriteAll(fd_, out.data(), static_cast<size_t>(outN) * recLen_, off)) break;
            int err = errno;
            if (raise(osFailure(EG_WRITE, kSubWrite, err).file(path_).operation("pack").canRetry())) continue;
            return false;
        }
        kept += outN;
        outN = 0;
        return true;
    };
    for (uint32_t done = 0; done < total;) {
        uint32_t n = std::min(per, total - done);
        size_t got = 0;
        off_t off = static_cast<off_t>(hdrLen_) + static_cast<off_t>(done) * recLen_;
        if (!preadAll(fd_, in.data(), static_cast<size_t>(n) * recLen_, off, got)) {
            int err = errno;
            if (raise(osFailure(EG_READ, kSubRead, err).file(path_).operation("pack").canRetry())) continue;
            invalidate();
            return -1;
        }
        if (got < static_cast<size_t>(n) * recLen_) n = static_cast<uint32_t>(got / recLen_);
        if (n == 0) break;
        for (uint32_t i = 0; i < n; ++i) {
            const char* r = in.data() + static_cast<size_t>(i) * recLen_;
            if (*r == '*') continue;
            std::memcpy(out.data() + static_cast<size_t>(outN) * recLen_, r, recLen_);
            ++outN;
        }
        done += n;
        tableWorkTick(n);
        if (outN && !flushOut()) {
            invalidate();
            return -1;
        }
    }
    invalidate();
    if (!truncateTo(kept)) return -1;
    return kept;
}

}  // namespace dovrel
