// NTX file layer: header, pages, cache, locking, B-tree search, insert and
// delete, in-place rewrite and the structural checker (see ntxfile.h).
#include "platform/table/ntxfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/table/movesnapshot.h"
#include "platform/table/ntxio.h"
#include "platform/table/ntxkey.h"

namespace dovrel {

namespace {

// No tree is deeper than this: every non-root page holds at least one key,
// so each level at least doubles the entries below it.
constexpr int kMaxDepth = 40;
// Pages kept in memory before the cache is emptied between operations.
constexpr size_t kCacheCap = 8192;
// How long a busy index lock is waited for before the error is raised.
constexpr int kLockWaitMs = 10000;
// How long the index's name is trusted to lead to the file held open.
constexpr int64_t kPathCheckNs = 100'000'000;

using ntxio::ntxError;
using ntxio::preadAll;
using ntxio::pwriteAll;
using ntxio::rd16;
using ntxio::rd32;
using ntxio::wr16;
using ntxio::wr32;

// Parses and checks the fixed header fields; "" when sound, else what is wrong.
std::string parseHeader(const unsigned char* b, size_t len, uint64_t fileSize, NtxHeader& h) {
    if (len < 279) return "the file is too short for an index header";
    h.signature = rd16(b);
    h.version = rd16(b + 2);
    h.root = rd32(b + 4);
    h.freePage = rd32(b + 8);
    h.itemSize = rd16(b + 12);
    h.keySize = rd16(b + 14);
    h.keyDec = rd16(b + 16);
    h.maxItems = rd16(b + 18);
    h.halfPage = rd16(b + 20);
    h.unique = b[278];
    size_t n = 0;
    while (n < 250 && b[22 + n] != 0) ++n;
    h.keyExpr.assign(reinterpret_cast<const char*>(b + 22), n);
    if (n == 250) {
        while (!h.keyExpr.empty() && h.keyExpr.back() == ' ') h.keyExpr.pop_back();
    }
    if (h.signature != 3 && (h.signature & 0x06) != 0x06) return "the signature is not an index signature";
    if (h.keySize < 1 || h.keySize > kNtxMaxKeySize) return "the key size is out of range";
    if (h.itemSize != h.keySize + 8) return "the item size does not match the key size";
    if (h.maxItems < 2) return "the page capacity is too small";
    uint32_t need = 2u + 2u * (h.maxItems + 1u) + static_cast<uint32_t>(h.itemSize) * (h.maxItems + 1u);
    if (need > kNtxPageSize) return "the page capacity does not fit a page";
    if (h.halfPage < 1 || h.halfPage > h.maxItems / 2) return "the half-page count is out of range";
    if (h.root < kNtxPageSize || h.root % kNtxPageSize != 0 || h.root + uint64_t{kNtxPageSize} > fileSize)
        return "the root page lies outside the file";
    if (h.freePage != 0 && (h.freePage % kNtxPageSize != 0 || h.freePage + uint64_t{kNtxPageSize} > fileSize))
        return "the free-page pointer lies outside the file";
    return std::string();
}

void packHeader(unsigned char* b, const NtxHeader& h) {
    wr16(b, h.signature);
    wr16(b + 2, h.version);
    wr32(b + 4, h.root);
    wr32(b + 8, h.freePage);
    wr16(b + 12, h.itemSize);
    wr16(b + 14, h.keySize);
    wr16(b + 16, h.keyDec);
    wr16(b + 18, h.maxItems);
    wr16(b + 20, h.halfPage);
}

}  // namespace

uint16_t ntxMaxItems(uint16_t keySize) {
    int item = keySize + 8;
    int per = 1020 / (item + 2);
    int m = 2 * ((per - 1) / 2);
    return static_cast<uint16_t>(m < 2 ? 2 : m);
}

bool readNtxKeyExpression(const std::string& path, std::string& text, bool* unique) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char b[257];  // the key's 250 bytes, then up to the unique flag
    size_t got = 0;
    bool ok = preadAll(fd, b, sizeof b, 22, got) && got >= 250;
    ::close(fd);
    if (!ok) return false;
    if (unique) *unique = got == sizeof b && b[256] != 0;
    size_t n = 0;
    while (n < 250 && b[n] != 0) ++n;
    text.assign(reinterpret_cast<const char*>(b), n);
    if (n == 250) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    return true;
}

// ---------------------------------------------------------------- pages

struct NtxFile::Page {
    uint32_t off = 0;
    bool dirty = false;
    bool slotsChecked = false;  // the slot table is a sound permutation
    unsigned char b[kNtxPageSize];
};

namespace {

// Reads and edits one node page through its slot table.
struct Node {
    unsigned char* b;
    uint16_t max;
    uint16_t item;
    uint16_t key;

    int n() const { return rd16(b); }
    uint16_t slot(int i) const { return rd16(b + 2 + 2 * i); }
    unsigned char* at(int i) const { return b + slot(i); }
    uint32_t child(int i) const { return rd32(at(i)); }
    uint32_t rec(int i) const { return rd32(at(i) + 4); }
    const unsigned char* keyAt(int i) const { return at(i) + 8; }
    bool leaf() const { return child(0) == 0; }
    void setChild(int i, uint32_t v) { wr32(at(i), v); }
    void setEntry(int i, uint32_t r, const unsigned char* k) {
        wr32(at(i) + 4, r);
        std::memcpy(at(i) + 8, k, key);
    }
    int tableEnd() const { return 2 + 2 * (max + 1); }

    // Inserts a key at logical position i whose left child is c; the child
    // that was at i becomes the child right of the new key. Needs n < max.
    void insertEntry(int i, uint32_t c, uint32_t r, const unsigned char* k) {
        int cnt = n();
        uint16_t phys = slot(cnt + 1);
        std::memmove(b + 2 + 2 * (i + 1), b + 2 + 2 * i, static_cast<size_t>(2 * (cnt + 1 - i)));
        wr16(b + 2 + 2 * i, phys);
        wr32(b + phys, c);
        wr32(b + phys + 4, r);
        std::memcpy(b + phys + 8, k, key);
        wr16(b, static_cast<uint16_t>(cnt + 1));
    }
    // Removes key i together with its left child (child i).
    void removeEntry(int i) {
        int cnt = n();
        uint16_t phys = slot(i);
        std::memmove(b + 2 + 2 * i, b + 2 + 2 * (i + 1), static_cast<size_t>(2 * (cnt - i)));
        wr16(b + 2 + 2 * cnt, phys);
        std::memset(b + phys, 0, item);
        wr16(b, static_cast<uint16_t>(cnt - 1));
    }
    // Removes key i together with its right child (child i + 1).
    void removeEntryRight(int i) {
        setChild(i + 1, child(i));
        removeEntry(i);
    }
};

struct ItemRec {
    uint32_t child;
    uint32_t rec;
    std::string key;
};

// Writes items in physical order, zeros elsewhere.
void layoutFresh(unsigned char* b, uint16_t max, uint16_t item, const ItemRec* items, size_t count,
                 uint32_t rightmost) {
    std::memset(b, 0, kNtxPageSize);
    wr16(b, static_cast<uint16_t>(count));
    int base = 2 + 2 * (max + 1);
    for (int i = 0; i <= max; ++i) wr16(b + 2 + 2 * i, static_cast<uint16_t>(base + i * item));
    for (size_t i = 0; i < count; ++i) {
        unsigned char* p = b + base + i * item;
        wr32(p, items[i].child);
        wr32(p + 4, items[i].rec);
        std::memcpy(p + 8, items[i].key.data(), items[i].key.size());
    }
    wr32(b + base + count * item, rightmost);
}

}  // namespace

// ---------------------------------------------------------------- operation bracket

class NtxFile::Op {
public:
    Op(NtxFile& f, bool write) : f_(f) {
        if (write && f_.readOnly_)
            throw NtxFailure{ntxError(EG_READONLY, f_.path_, "Index file is open read-only")};
        if (write && !f_.maintainable())
            throw NtxFailure{ntxError(EG_UNSUPPORTED, f_.path_,
                                      f_.hdr_.unique ? "Unique index cannot be kept up to date; close it first"
                                                     : "Index of this kind cannot be updated; rebuild it first")};
        if (f_.shared_ && !f_.holding_) {
            if (write && f_.hold_) {
                // A change runs as an operation of its own, from the file as
                // it is now; inside another operation it takes the size anew.
                if (f_.opDepth_ == 1)
                    f_.endHold();
                else
                    f_.refreshSize();
            } else if (!write && !f_.hold_ && f_.opDepth_ == 0 && MoveSnapshot::current() != 0) {
                f_.startHold();
            } else if (!write && f_.hold_ && f_.opDepth_ == 1 && f_.holdSnapshot_ != MoveSnapshot::current()) {
                // The run's hold limit has passed: give the lock back, let a
                // waiting user in, and hold it anew from the file as it is.
                f_.endHold();
                f_.yieldToWaiters();
                if (MoveSnapshot::current() != 0) f_.startHold();
            }
        }
        if (f_.opDepth_++ > 0) return;
        outer_ = true;
        try {
            if (f_.shared_) {
                f_.lockIndex();
                locked_ = true;
                f_.followRename();
                // Pages are taken at the end of the file as it is now.
                if (write) f_.refreshSize();
                NtxHeader h;
                f_.readHeader(h, false);
                if (h.version != f_.hdr_.version || h.root != f_.hdr_.root || h.freePage != f_.hdr_.freePage) {
                    f_.readHeader(f_.hdr_, true);
                    f_.dropCache();
                    ++f_.serial_;
                }
            }
            if (f_.cache_.size() > kCacheCap) f_.trimCache();
        } catch (...) {
            if (locked_) f_.unlockIndex();
            --f_.opDepth_;
            throw;
        }
        saved_ = f_.hdr_;
        savedSize_ = f_.fileSize_;
    }
    void commit() {
        if (outer_) {
            f_.flush(saved_);
            committed_ = true;
        }
    }
    ~Op() {
        if (!outer_) {
            --f_.opDepth_;
            return;
        }
        if (!committed_ && (!f_.dirty_.empty() || f_.headerDirty_ || !f_.freed_.empty())) {
            // Abandoned update: forget every change made in memory. The
            // header is taken from the file, which a failure after one of
            // the update's header writes leaves ahead of the one saved (the
            // pages it took from the free chain are no longer listed there,
            // and may hold the update's pages): writing the saved free chain
            // back later would list pages in use.
            f_.hdr_ = saved_;
            try {
                f_.readHeader(f_.hdr_, false);
            } catch (const NtxFailure&) {
                f_.hdr_ = saved_;
            }
            f_.fileSize_ = savedSize_;
            f_.dirty_.clear();
            f_.fresh_.clear();
            f_.freed_.clear();
            f_.chainTaken_ = false;
            f_.headerDirty_ = false;
            f_.dropCache();
            f_.refreshSize();
            ++f_.serial_;
        }
        if (locked_) f_.unlockIndex();
        --f_.opDepth_;
    }

private:
    NtxFile& f_;
    bool outer_ = false;
    bool locked_ = false;
    bool committed_ = false;
    NtxHeader saved_;
    uint64_t savedSize_ = 0;
};

// ---------------------------------------------------------------- open / close

std::unique_ptr<NtxFile> NtxFile::open(const std::string& path, bool shared, bool readOnly) {
    std::unique_ptr<NtxFile> f(new NtxFile());
    f->path_ = path;
    f->shared_ = shared;
    f->readOnly_ = readOnly;
    f->fd_ = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (f->fd_ < 0) {
        int err = errno;
        auto e = ntxError(EG_OPEN, path, "Open error", osCodeFromErrno(err));
        e.CANRETRY = true;
        e.CANDEFAULT = true;
        throw NtxFailure{e};
    }
    f->refreshSize();
    if (shared) f->lockIndex();
    try {
        f->readHeader(f->hdr_, true);
    } catch (...) {
        if (shared) f->unlockIndex();
        throw;
    }
    if (shared) f->unlockIndex();
    f->lockOffset_ = (f->hdr_.signature & 0x10) ? kNtxNewLockOffset : kNtxLockOffset;
    return f;
}

NtxFile::NtxFile() = default;

NtxFile::~NtxFile() {
    endHold();
    if (fd_ >= 0) ::close(fd_);
}

void NtxFile::startHold() {
    holding_ = true;
    try {
        hold_ = std::make_unique<Op>(*this, false);
    } catch (...) {
        holding_ = false;
        throw;
    }
    holding_ = false;
    holdSnapshot_ = MoveSnapshot::current();
    MoveSnapshot::atEnd(this, [this] { hold_.reset(); });
}

bool NtxFile::othersWaiting() {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(lockOffset_ + 1);
    fl.l_len = 1;
    return ::fcntl(fd_, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

void NtxFile::yieldToWaiters() {
    // A waiter polls every few milliseconds; it marks itself until it has
    // the lock, so the wait ends as soon as it got it (or gave up).
    for (int i = 0; i < 200 && othersWaiting(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(250));
}

void NtxFile::markWaiting(bool on) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = on ? F_RDLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(lockOffset_ + 1);
    fl.l_len = 1;
    (void)::fcntl(fd_, F_OFD_SETLK, &fl);
}

void NtxFile::endHold() {
    if (!hold_) return;
    MoveSnapshot::forget(this);
    hold_.reset();
}

bool NtxFile::maintainable() const { return (hdr_.signature == 6 || hdr_.signature == 3) && hdr_.unique == 0; }

bool NtxFile::sameFile(const std::string& path) const {
    struct stat a, b;
    return ::fstat(fd_, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void NtxFile::corrupt(const std::string& what) const {
    throw NtxFailure{ntxError(EG_CORRUPTION, path_, "Corruption detected: " + what)};
}

void NtxFile::ioFailure(int gen, int err, const std::string& what) const {
    auto e = ntxError(gen, path_, err ? what + ": " + std::strerror(err) : what, osCodeFromErrno(err));
    // A failed write may be given up: the change it was part of is then
    // taken back whole (a retry could not tell which of its pages landed).
    if (gen == EG_WRITE) e.CANDEFAULT = true;
    throw NtxFailure{e};
}

void NtxFile::refreshSize() {
    struct stat st;
    if (::fstat(fd_, &st) == 0) fileSize_ = static_cast<uint64_t>(st.st_size);
}

void NtxFile::readHeader(NtxHeader& h, bool full) {
    unsigned char b[kNtxPageSize];
    size_t got = 0;
    if (!preadAll(fd_, b, full ? kNtxPageSize : 22, 0, got)) ioFailure(EG_READ, errno, "Read error");
    if (!full) {
        if (got < 22) corrupt("the file is too short for an index header");
        h.version = rd16(b + 2);
        h.root = rd32(b + 4);
        h.freePage = rd32(b + 8);
        return;
    }
    refreshSize();
    std::string bad = parseHeader(b, got, fileSize_, h);
    if (!bad.empty()) corrupt(bad);
}

void NtxFile::lockIndex() {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = readOnly_ ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(lockOffset_);
    fl.l_len = 1;
    auto start = std::chrono::steady_clock::now();
    int pause = 1;
    bool marked = false;
    for (;;) {
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) {
            if (marked) markWaiting(false);
            return;
        }
        int err = errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EACCES) {
            if (marked) markWaiting(false);
            ioFailure(EG_LOCK, err, "Lock error");
        }
        auto waited = std::chrono::steady_clock::now() - start;
        if (waited > std::chrono::milliseconds(kLockWaitMs)) {
            if (marked) markWaiting(false);
            auto e = ntxError(EG_LOCK, path_, "Index file is locked by another user", kOsLockViolation);
            e.CANRETRY = true;
            throw NtxFailure{e};
        }
        // Marked as waiting, a reader holding the index for a run lets this
        // one in at its next renewal.
        if (!marked) {
            marked = true;
            markWaiting(true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        if (pause < 4) pause *= 2;
    }
}

void NtxFile::followRename() {
    for (int tries = 0; tries < 100; ++tries) {
        struct stat a, b;
        if (::fstat(fd_, &a) != 0) return;
        // A file renamed over ours leaves ours without a name, which its own
        // status tells; the name itself is looked up again at most every
        // tenth of a second (for a file moved away and another put there).
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        if (a.st_nlink != 0 && tries == 0 && now - pathCheckedAt_ < kPathCheckNs) return;
        if (::stat(path_.c_str(), &b) != 0) return;
        pathCheckedAt_ = now;
        if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return;
        int nfd = ::open(path_.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (nfd < 0) return;  // nothing to move to: go on with the file held
        unlockIndex();
        ::close(fd_);
        fd_ = nfd;
        lockOffset_ = kNtxLockOffset;
        lockIndex();
        dropCache();
        cursor_.clear();
        ++serial_;
        readHeader(hdr_, true);
        uint64_t wanted = (hdr_.signature & 0x10) ? kNtxNewLockOffset : kNtxLockOffset;
        if (wanted != lockOffset_) {
            unlockIndex();
            lockOffset_ = wanted;
            lockIndex();
        }
    }
}

void NtxFile::unlockIndex() {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(lockOffset_);
    fl.l_len = 1;
    ::fcntl(fd_, F_OFD_SETLK, &fl);
}

void NtxFile::dropCache() {
    cache_.clear();
    dirty_.clear();
}

void NtxFile::trimCache() {
    // Leaves go first: the branch pages are few and every descent needs them.
    for (auto it = cache_.begin(); it != cache_.end();) {
        const unsigned char* b = it->second->b;
        uint16_t slot0 = static_cast<uint16_t>(b[2] | (b[3] << 8));
        bool leaf = slot0 + 4u > kNtxPageSize || (b[slot0] | b[slot0 + 1] | b[slot0 + 2] | b[slot0 + 3]) == 0;
        if (leaf && !it->second->dirty)
            it = cache_.erase(it);
        else
            ++it;
    }
    if (cache_.size() > kCacheCap) cache_.clear();
}

// ---------------------------------------------------------------- page access

NtxFile::Page* NtxFile::page(uint32_t off) {
    auto it = cache_.find(off);
    if (it != cache_.end()) return it->second.get();
    char where[80];
    std::snprintf(where, sizeof where, "page %u", off);
    if (off < kNtxPageSize || off % kNtxPageSize != 0) corrupt(std::string(where) + " is not a page offset");
    if (off + uint64_t{kNtxPageSize} > fileSize_) refreshSize();
    if (off + uint64_t{kNtxPageSize} > fileSize_) corrupt(std::string(where) + " lies outside the file");
    auto p = std::make_unique<Page>();
    p->off = off;
    size_t got = 0;
    if (!preadAll(fd_, p->b, kNtxPageSize, off, got)) ioFailure(EG_READ, errno, "Read error");
    if (got < kNtxPageSize) corrupt(std::string(where) + " lies outside the file");
    Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
    int n = nd.n();
    if (n > hdr_.maxItems) corrupt(std::string(where) + " holds more keys than a page can");
    for (int i = 0; i <= n; ++i) {
        uint16_t s = nd.slot(i);
        if (s < 2 || s + hdr_.itemSize > kNtxPageSize)
            corrupt(std::string(where) + " has an item outside the page");
    }
    bool leaf = nd.child(0) == 0;
    for (int i = 0; i <= n; ++i) {
        uint32_t c = nd.child(i);
        if (leaf ? c != 0 : (c == 0 || c % kNtxPageSize != 0))
            corrupt(std::string(where) + " mixes leaf and branch items");
        // No record is numbered 0: such an entry would read as the order's
        // end and hide every entry after it. (The last item is a child only.)
        if (i < n && nd.rec(i) == 0) corrupt(std::string(where) + " holds record number 0");
    }
    Page* raw = p.get();
    cache_.emplace(off, std::move(p));
    return raw;
}

NtxFile::Page* NtxFile::writable(uint32_t off) {
    Page* p = page(off);
    if (!p->slotsChecked) {
        Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        std::vector<uint16_t> slots;
        slots.reserve(hdr_.maxItems + 1u);
        for (int i = 0; i <= hdr_.maxItems; ++i) slots.push_back(nd.slot(i));
        std::sort(slots.begin(), slots.end());
        bool sound = slots.front() >= nd.tableEnd() && slots.back() + hdr_.itemSize <= int(kNtxPageSize);
        for (size_t i = 1; sound && i < slots.size(); ++i)
            if (slots[i] - slots[i - 1] < hdr_.itemSize) sound = false;
        if (!sound) {
            // Lay the page out afresh so that free slots can be taken safely.
            std::vector<ItemRec> items;
            for (int i = 0; i < nd.n(); ++i)
                items.push_back({nd.child(i), nd.rec(i),
                                 std::string(reinterpret_cast<const char*>(nd.keyAt(i)), hdr_.keySize)});
            uint32_t right = nd.child(nd.n());
            layoutFresh(p->b, hdr_.maxItems, hdr_.itemSize, items.data(), items.size(), right);
        }
        p->slotsChecked = true;
    }
    if (!p->dirty) {
        p->dirty = true;
        dirty_.push_back(off);
    }
    return p;
}

uint32_t NtxFile::takeOffset() {
    uint32_t off = hdr_.freePage;
    if (off != 0) {
        Page* p = nullptr;
        auto it = cache_.find(off);
        if (it != cache_.end()) {
            p = it->second.get();
        } else {
            auto np = std::make_unique<Page>();
            np->off = off;
            size_t got = 0;
            if (off % kNtxPageSize != 0 || off + uint64_t{kNtxPageSize} > fileSize_ ||
                !preadAll(fd_, np->b, kNtxPageSize, off, got) || got < kNtxPageSize) {
                hdr_.freePage = 0;
                headerDirty_ = true;
                chainTaken_ = true;
                return takeOffset();
            }
            p = np.get();
            cache_.emplace(off, std::move(np));
        }
        // A freed page is zero after its link. One that is not may still be
        // in use, and a link that leads nowhere cannot be followed: then the
        // chain is given up (the checker reports it) and the file grows.
        uint32_t next = rd32(p->b);
        bool usable = next != off && !p->dirty &&
                      (next == 0 || (next % kNtxPageSize == 0 && next + uint64_t{kNtxPageSize} <= fileSize_));
        for (size_t i = 4; usable && i < kNtxPageSize; ++i) usable = p->b[i] == 0;
        hdr_.freePage = usable ? next : 0;
        headerDirty_ = true;
        chainTaken_ = true;
        if (!usable) return takeOffset();
        cache_.erase(off);
        return off;
    }
    uint64_t end = (fileSize_ + kNtxPageSize - 1) / kNtxPageSize * kNtxPageSize;
    for (uint32_t d : dirty_) end = std::max<uint64_t>(end, uint64_t{d} + kNtxPageSize);
    for (uint32_t d : freed_) end = std::max<uint64_t>(end, uint64_t{d} + kNtxPageSize);
    if (end + kNtxPageSize >= kNtxLockOffset) {
        throw NtxFailure{ntxError(EG_LIMIT, path_, "Index file has reached its size limit")};
    }
    return static_cast<uint32_t>(end);
}

uint32_t NtxFile::allocPage() {
    uint32_t off = takeOffset();
    auto np = std::make_unique<Page>();
    np->off = off;
    np->slotsChecked = true;  // always laid out fresh by the caller
    np->dirty = true;
    cache_[off] = std::move(np);
    dirty_.push_back(off);
    fresh_.push_back(off);
    return off;
}

void NtxFile::freePage(uint32_t off) {
    // The page stays as it is until the change that drops it is on disk:
    // only then is it linked into the free chain (see flush).
    freed_.push_back(off);
    headerDirty_ = true;
}

void NtxFile::writePage(uint32_t off, const unsigned char* b, uint64_t& end) {
    if (!pwriteAll(fd_, b, kNtxPageSize, off)) ioFailure(EG_WRITE, errno, "Write error");
    end = std::max<uint64_t>(end, uint64_t{off} + kNtxPageSize);
}

void NtxFile::writeHeaderFields(uint16_t version, uint32_t root, uint32_t freePage) {
    NtxHeader h = hdr_;
    h.version = version;
    h.root = root;
    h.freePage = freePage;
    unsigned char b[22];
    packHeader(b, h);
    if (!pwriteAll(fd_, b, sizeof b, 0)) ioFailure(EG_WRITE, errno, "Write error");
}

// Writes one update so that a crash between any two of its writes leaves a
// sound tree holding either the old entries or the new ones, at worst with
// pages that nothing uses:
//   1. when pages were taken from the free chain, a header that no longer
//      lists them (a crash now only loses them);
//   2. every page that is new, or that moved (see below), at its new place,
//      where nothing points yet;
//   3. the one page that takes the change in place, or, when the root
//      itself changed, the header with the new root: from here on the new
//      tree is the tree;
//   4. the pages the update let go of, each linked to the next as free
//      pages (nothing points at them any more);
//   5. the header with the new free chain and the change counter.
// An update touches a path of pages and their neighbours; all but the
// highest page touched are written to new places (their parents, touched
// too, point to the new places), so the highest page is the only page
// written over in place, and a single page write is whole.
void NtxFile::flush(const NtxHeader& before) {
    if (dirty_.empty() && !headerDirty_ && freed_.empty()) return;
    auto in = [](const std::vector<uint32_t>& v, uint32_t x) {
        return std::find(v.begin(), v.end(), x) != v.end();
    };
    std::vector<uint32_t> live;
    for (uint32_t d : dirty_)
        if (!in(freed_, d) && !in(live, d)) live.push_back(d);
    // Parents among the pages the update touched.
    std::vector<std::pair<uint32_t, Page*>> parentOf;  // child offset, parent page
    for (uint32_t off : live) {
        Page* p = cache_[off].get();
        Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        if (nd.leaf()) continue;
        for (int i = 0; i <= nd.n(); ++i)
            if (in(live, nd.child(i))) parentOf.push_back({nd.child(i), p});
    }
    auto parentPage = [&](uint32_t off) -> Page* {
        for (auto& [c, p] : parentOf)
            if (c == off) return p;
        return nullptr;
    };
    std::vector<uint32_t> tops;
    for (uint32_t off : live)
        if (!parentPage(off)) tops.push_back(off);
    const bool rootChanged = hdr_.root != before.root;
    uint32_t inPlace = 0;
    bool ordered = true;
    if (!rootChanged) {
        if (tops.size() == 1 && !in(fresh_, tops[0]))
            inPlace = tops[0];
        else if (!live.empty())
            ordered = false;  // not one connected change: written as it stands
    }
    if (ordered) {
        // Move every touched page but the one written in place.
        for (uint32_t off : std::vector<uint32_t>(live)) {
            if (off == inPlace || in(fresh_, off)) continue;
            uint32_t to = takeOffset();
            std::unique_ptr<Page> moved = std::move(cache_[off]);
            cache_.erase(off);
            moved->off = to;
            if (Page* parent = parentPage(off)) {
                Node pn{parent->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
                for (int i = 0; i <= pn.n(); ++i)
                    if (pn.child(i) == off) pn.setChild(i, to);
            }
            for (auto& entry : parentOf)
                if (entry.first == off) entry.first = to;
            if (hdr_.root == off) hdr_.root = to;
            cache_[to] = std::move(moved);
            std::replace(live.begin(), live.end(), off, to);
            std::replace(dirty_.begin(), dirty_.end(), off, to);
            fresh_.push_back(to);
            freed_.push_back(off);
        }
    }
    const uint16_t version = static_cast<uint16_t>(before.version + 1);
    uint64_t end = fileSize_;
    if (chainTaken_) writeHeaderFields(version, before.root, hdr_.freePage);
    std::vector<uint32_t> fresh, inPlaceToo;
    for (uint32_t off : live) (in(fresh_, off) ? fresh : inPlaceToo).push_back(off);
    std::sort(fresh.begin(), fresh.end());
    std::sort(inPlaceToo.begin(), inPlaceToo.end());
    for (uint32_t off : fresh) writePage(off, cache_[off]->b, end);
    for (uint32_t off : inPlaceToo) writePage(off, cache_[off]->b, end);
    if (rootChanged) writeHeaderFields(version, hdr_.root, hdr_.freePage);
    // Pages let go of become free pages, the first of them heading the chain.
    for (size_t i = 0; i < freed_.size(); ++i) {
        uint32_t off = freed_[i];
        auto np = std::make_unique<Page>();
        np->off = off;
        std::memset(np->b, 0, kNtxPageSize);
        wr32(np->b, i + 1 < freed_.size() ? freed_[i + 1] : hdr_.freePage);
        writePage(off, np->b, end);
        cache_[off] = std::move(np);
    }
    if (!freed_.empty()) hdr_.freePage = freed_.front();
    writeHeaderFields(version, hdr_.root, hdr_.freePage);
    hdr_.version = version;
    for (uint32_t off : live) cache_[off]->dirty = false;
    dirty_.clear();
    fresh_.clear();
    freed_.clear();
    chainTaken_ = false;
    headerDirty_ = false;
    fileSize_ = end;
    ++serial_;
}

// ---------------------------------------------------------------- navigation

void NtxFile::descendFirst(uint32_t off) {
    for (;;) {
        if (cursor_.size() > kMaxDepth) corrupt("the tree is deeper than possible (a loop)");
        Page* p = page(off);
        Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        cursor_.push_back({off, 0});
        if (nd.leaf()) return;
        off = nd.child(0);
    }
}

void NtxFile::descendLast(uint32_t off) {
    for (;;) {
        if (cursor_.size() > kMaxDepth) corrupt("the tree is deeper than possible (a loop)");
        Page* p = page(off);
        Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        if (nd.leaf()) {
            cursor_.push_back({off, nd.n() - 1});
            return;
        }
        cursor_.push_back({off, nd.n()});
        off = nd.child(nd.n());
    }
}

bool NtxFile::cursorItem(int idx, uint32_t& recno) {
    Page* p = page(cursor_.back().page);
    Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
    if (idx < 0 || idx >= nd.n()) return false;
    recno = nd.rec(idx);
    return true;
}

uint32_t NtxFile::settleForward() {
    // The first level that still has an item at its index.
    uint32_t recno = 0;
    while (!cursor_.empty()) {
        if (cursorItem(cursor_.back().idx, recno)) return recno;
        cursor_.pop_back();
    }
    return 0;
}

uint32_t NtxFile::settleBackward() {
    if (cursor_.empty()) return 0;
    uint32_t recno = 0;
    if (cursorItem(cursor_.back().idx, recno)) return recno;
    // Up a level: the item before the child just left.
    cursor_.pop_back();
    while (!cursor_.empty()) {
        if (cursorItem(cursor_.back().idx - 1, recno)) {
            --cursor_.back().idx;
            return recno;
        }
        cursor_.pop_back();
    }
    return 0;
}

uint32_t NtxFile::cursorRecno() {
    if (cursor_.empty() || cursorSerial_ != serial_) return 0;
    uint32_t recno = 0;
    return cursorItem(cursor_.back().idx, recno) ? recno : 0;
}

uint32_t NtxFile::first() {
    Op op(*this, false);
    cursor_.clear();
    cursorSerial_ = serial_;
    descendFirst(hdr_.root);
    return settleForward();
}

uint32_t NtxFile::last() {
    Op op(*this, false);
    cursor_.clear();
    cursorSerial_ = serial_;
    descendLast(hdr_.root);
    return settleBackward();
}

uint32_t NtxFile::next() {
    Op op(*this, false);
    if (cursor_.empty() || cursorSerial_ != serial_) return 0;
    PathStep& top = cursor_.back();
    Page* p = page(top.page);
    Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
    if (top.idx < 0 || top.idx >= nd.n()) return 0;
    top.idx += 1;
    if (!nd.leaf()) descendFirst(nd.child(top.idx));
    uint32_t r = settleForward();
    if (!r) cursor_.clear();
    return r;
}

uint32_t NtxFile::prev() {
    Op op(*this, false);
    if (cursor_.empty() || cursorSerial_ != serial_) return 0;
    PathStep& top = cursor_.back();
    Page* p = page(top.page);
    Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
    if (top.idx < 0 || top.idx >= nd.n()) return 0;
    if (nd.leaf()) {
        top.idx -= 1;
    } else {
        descendLast(nd.child(top.idx));
    }
    uint32_t r = settleBackward();
    if (!r) cursor_.clear();
    return r;
}

uint32_t NtxFile::seek(std::string_view sought, bool& exact) {
    Op op(*this, false);
    exact = false;
    cursor_.clear();
    cursorSerial_ = serial_;
    uint32_t off = hdr_.root;
    for (;;) {
        if (cursor_.size() > kMaxDepth) corrupt("the tree is deeper than possible (a loop)");
        Page* p = page(off);
        Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        int lo = 0, hi = nd.n();
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (ntxCompareSought(nd.keyAt(mid), hdr_.keySize, sought) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        cursor_.push_back({off, lo});
        if (nd.leaf()) break;
        off = nd.child(lo);
    }
    uint32_t r = settleForward();
    if (!r) {
        cursor_.clear();
        return 0;
    }
    Page* p = page(cursor_.back().page);
    Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
    exact = ntxCompareSought(nd.keyAt(cursor_.back().idx), hdr_.keySize, sought) == 0;
    return r;
}

bool NtxFile::seekPair(std::string_view k, uint32_t recno) {
    cursor_.clear();
    cursorSerial_ = serial_;
    const auto* kb = reinterpret_cast<const unsigned char*>(k.data());
    uint32_t off = hdr_.root;
    for (;;) {
        if (cursor_.size() > kMaxDepth) corrupt("the tree is deeper than possible (a loop)");
        Page* p = page(off);
        Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        // The first entry at or above (key, recno).
        int lo = 0, hi = nd.n();
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            int c = std::memcmp(nd.keyAt(mid), kb, hdr_.keySize);
            if (c < 0 || (c == 0 && nd.rec(mid) < recno))
                lo = mid + 1;
            else
                hi = mid;
        }
        cursor_.push_back({off, lo});
        if (lo < nd.n() && nd.rec(lo) == recno && std::memcmp(nd.keyAt(lo), kb, hdr_.keySize) == 0) return true;
        if (nd.leaf()) break;
        off = nd.child(lo);
    }
    cursor_.clear();
    return false;
}

bool NtxFile::locate(std::string_view key, uint32_t recno) {
    Op op(*this, false);
    std::string k(key);
    k.resize(hdr_.keySize, ' ');
    // Equal keys in record order (as builds and this program's updates keep
    // them) lead straight to the entry; failing that, the run of equal keys
    // is walked, since other programs add a key after all its equals.
    if (seekPair(k, recno)) return true;
    bool exact = false;
    uint32_t r = seek(k, exact);
    while (r != 0 && exact) {
        if (r == recno) return true;
        r = next();
        if (r == 0) break;
        exact = cursorKey() == k;
    }
    cursor_.clear();
    return false;
}

NtxFile::Presence NtxFile::hasEntry(std::string_view key, uint32_t recno, size_t maxSteps) {
    Op op(*this, false);
    std::string k(key);
    k.resize(hdr_.keySize, ' ');
    Presence found = Presence::Missing;
    if (seekPair(k, recno)) {
        found = Presence::Found;
    } else {
        bool exact = false;
        uint32_t r = seek(k, exact);
        for (size_t steps = 0; r != 0 && exact; ++steps) {
            if (r == recno) {
                found = Presence::Found;
                break;
            }
            if (steps == maxSteps) {
                found = Presence::Unknown;
                break;
            }
            r = next();
            exact = r != 0 && cursorKey() == k;
        }
    }
    cursor_.clear();
    return found;
}

void NtxFile::sample(size_t each, std::vector<NtxEntry>& out) {
    Op op(*this, false);
    out.clear();
    auto entry = [&](const Node& nd, int i) {
        out.push_back({std::string(reinterpret_cast<const char*>(nd.keyAt(i)), hdr_.keySize), nd.rec(i)});
    };
    Page* root = page(hdr_.root);
    Node top{root->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
    const int n = top.n();
    const int want = static_cast<int>(std::min<size_t>(each, static_cast<size_t>(std::max(n, 0))));
    for (int i = 0; i < want; ++i) entry(top, want == n ? i : (2 * i + 1) * n / (2 * want));
    if (n <= 0 || top.leaf()) return;
    for (bool firstLeaf : {true, false}) {
        uint32_t off = top.child(firstLeaf ? 0 : n);
        for (int depth = 0;; ++depth) {
            if (depth > kMaxDepth) corrupt("the tree is deeper than possible (a loop)");
            Page* p = page(off);
            Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
            if (nd.leaf()) {
                const int m = nd.n();
                const int k = static_cast<int>(std::min<size_t>(each, static_cast<size_t>(std::max(m, 0))));
                for (int i = 0; i < k; ++i) entry(nd, firstLeaf ? i : m - 1 - i);
                break;
            }
            off = nd.child(firstLeaf ? 0 : nd.n());
        }
    }
}

bool NtxFile::locateRecno(uint32_t recno) {
    Op op(*this, false);
    for (uint32_t r = first(); r != 0; r = next())
        if (r == recno) return true;
    cursor_.clear();
    return false;
}

bool NtxFile::cursorOn(uint32_t recno) {
    Op op(*this, false);
    return recno != 0 && cursorRecno() == recno;
}

bool NtxFile::cursorEntry(uint32_t recno, std::string& key) {
    // The page the last step read is still in memory: no lock is needed to
    // look at what that step found.
    if (recno == 0 || cursor_.empty() || cursorSerial_ != serial_) return false;
    auto it = cache_.find(cursor_.back().page);
    if (it == cache_.end()) return false;
    Node nd{it->second->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
    int idx = cursor_.back().idx;
    if (idx < 0 || idx >= nd.n() || nd.rec(idx) != recno) return false;
    key.assign(reinterpret_cast<const char*>(nd.keyAt(idx)), hdr_.keySize);
    return true;
}

std::string NtxFile::cursorKey() {
    Op op(*this, false);
    if (cursorRecno() == 0) return std::string();
    Page* p = page(cursor_.back().page);
    Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
    return std::string(reinterpret_cast<const char*>(nd.keyAt(cursor_.back().idx)), hdr_.keySize);
}

uint32_t NtxFile::step(uint32_t recno, bool forward, const std::function<bool(std::string&)>& keyOf) {
    Op op(*this, false);
    if (recno == 0 || cursorRecno() != recno) {
        std::string key;
        bool haveKey = keyOf && keyOf(key);
        if (haveKey) key.resize(hdr_.keySize, ' ');
        bool found = haveKey && locate(key, recno);
        if (!found) found = locateRecno(recno);
        if (!found) {
            if (!haveKey) return 0;
            bool exact = false;
            uint32_t r = seek(key, exact);
            if (forward) return r;
            return r == 0 ? last() : prev();
        }
    }
    return forward ? next() : prev();
}

void NtxFile::peek(bool forward, size_t max, std::vector<uint32_t>& out) {
    out.clear();
    Op op(*this, false);
    if (cursor_.empty() || cursorSerial_ != serial_) return;
    const std::vector<PathStep> keep = cursor_;
    const uint64_t keepSerial = cursorSerial_;
    try {
        while (out.size() < max) {
            uint32_t r = forward ? next() : prev();
            if (r == 0) break;
            out.push_back(r);
        }
    } catch (NtxFailure&) {
        // Damage met ahead is left for the step that reaches it to report.
    }
    cursor_ = keep;
    cursorSerial_ = keepSerial;
}

// ---------------------------------------------------------------- updates

void NtxFile::insert(std::string_view keyIn, uint32_t recno) {
    Op op(*this, true);
    std::string key(keyIn);
    key.resize(hdr_.keySize, ' ');
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    std::vector<PathStep> path;
    uint32_t off = hdr_.root;
    for (;;) {
        if (path.size() > kMaxDepth) corrupt("the tree is deeper than possible (a loop)");
        Page* p = page(off);
        Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        // Among equal keys in record order (where they are: a run another
        // program left unordered takes it somewhere inside the run): the
        // first entry above (key, recno).
        int lo = 0, hi = nd.n();
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            int c = std::memcmp(nd.keyAt(mid), k, hdr_.keySize);
            if (c < 0 || (c == 0 && nd.rec(mid) <= recno))
                lo = mid + 1;
            else
                hi = mid;
        }
        path.push_back({off, lo});
        if (nd.leaf()) break;
        off = nd.child(lo);
    }
    ItemRec carry{0, recno, key};
    uint32_t rightNew = 0;
    for (int level = static_cast<int>(path.size()) - 1;; --level) {
        Page* w = writable(path[level].page);
        Node nd{w->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        int i = path[level].idx;
        if (nd.n() < hdr_.maxItems) {
            nd.insertEntry(i, carry.child, carry.rec, reinterpret_cast<const unsigned char*>(carry.key.data()));
            if (rightNew) nd.setChild(i + 1, rightNew);
            break;
        }
        // Split: half the keys stay, the middle one moves up, the rest move
        // to a new page on the right.
        std::vector<ItemRec> items;
        items.reserve(nd.n() + 1u);
        for (int j = 0; j < nd.n(); ++j)
            items.push_back(
                {nd.child(j), nd.rec(j), std::string(reinterpret_cast<const char*>(nd.keyAt(j)), hdr_.keySize)});
        uint32_t rightmost = nd.child(nd.n());
        items.insert(items.begin() + i, carry);
        if (rightNew) {
            if (static_cast<size_t>(i + 1) < items.size())
                items[i + 1].child = rightNew;
            else
                rightmost = rightNew;
        }
        size_t leftCount = items.size() / 2;
        ItemRec median = items[leftCount];
        uint32_t newOff = allocPage();
        Page* np = cache_[newOff].get();
        layoutFresh(np->b, hdr_.maxItems, hdr_.itemSize, items.data() + leftCount + 1,
                    items.size() - leftCount - 1, rightmost);
        layoutFresh(w->b, hdr_.maxItems, hdr_.itemSize, items.data(), leftCount, median.child);
        w->slotsChecked = true;
        carry = {path[level].page, median.rec, median.key};
        rightNew = newOff;
        if (level == 0) {
            uint32_t rootOff = allocPage();
            Page* rp = cache_[rootOff].get();
            layoutFresh(rp->b, hdr_.maxItems, hdr_.itemSize, &carry, 1, rightNew);
            hdr_.root = rootOff;
            headerDirty_ = true;
            break;
        }
    }
    op.commit();
}

void NtxFile::fixUnderflow(std::vector<PathStep>& path) {
    for (int level = static_cast<int>(path.size()) - 1; level > 0; --level) {
        Page* cp = page(path[level].page);
        Node c{cp->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        if (c.n() >= hdr_.halfPage) return;
        Page* pp = writable(path[level - 1].page);
        Node p{pp->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        int j = path[level - 1].idx;
        if (j < 0 || j > p.n()) corrupt("a page path is inconsistent");
        Node left{nullptr, 0, 0, 0}, right{nullptr, 0, 0, 0};
        Page* lp = nullptr;
        Page* rp = nullptr;
        if (j > 0) {
            lp = page(p.child(j - 1));
            left = Node{lp->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        }
        if (j < p.n()) {
            rp = page(p.child(j + 1));
            right = Node{rp->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        }
        cp = writable(path[level].page);
        c = Node{cp->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        if (lp && left.n() > hdr_.halfPage) {
            // Borrow the left sibling's last key through the parent.
            lp = writable(lp->off);
            left.b = lp->b;
            int last = left.n() - 1;
            c.insertEntry(0, left.child(left.n()), p.rec(j - 1), p.keyAt(j - 1));
            p.setEntry(j - 1, left.rec(last), left.keyAt(last));
            left.removeEntryRight(last);
            return;
        }
        if (rp && right.n() > hdr_.halfPage) {
            // Borrow the right sibling's first key through the parent.
            rp = writable(rp->off);
            right.b = rp->b;
            int cn = c.n();
            c.insertEntry(cn, c.child(cn), p.rec(j), p.keyAt(j));
            c.setChild(cn + 1, right.child(0));
            p.setEntry(j, right.rec(0), right.keyAt(0));
            right.removeEntry(0);
            return;
        }
        // Merge with a sibling: left page + separator + right page.
        int s;
        Page* ap;
        Page* bp;
        if (rp) {
            s = j;
            ap = cp;
            bp = writable(rp->off);
        } else if (lp) {
            s = j - 1;
            ap = writable(lp->off);
            bp = cp;
        } else {
            corrupt("a branch page has a single child");
        }
        Node a{ap->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        Node b{bp->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        if (a.n() + 1 + b.n() > hdr_.maxItems) corrupt("sibling pages are fuller than a merge allows");
        int an = a.n();
        a.insertEntry(an, a.child(an), p.rec(s), p.keyAt(s));
        a.setChild(an + 1, b.child(0));
        for (int k = 0; k < b.n(); ++k) {
            int m = a.n();
            a.insertEntry(m, b.child(k), b.rec(k), b.keyAt(k));
            a.setChild(m + 1, b.child(k + 1));
        }
        p.removeEntryRight(s);
        freePage(bp->off);
        if (level - 1 == 0 && p.n() == 0) {
            // The root lost its last key: its only child becomes the root.
            uint32_t oldRoot = path[0].page;
            hdr_.root = p.child(0);
            headerDirty_ = true;
            freePage(oldRoot);
            return;
        }
    }
}

bool NtxFile::remove(std::string_view keyIn, uint32_t recno) {
    Op op(*this, true);
    if (!locate(keyIn, recno)) return false;
    std::vector<PathStep> path = cursor_;
    cursor_.clear();
    PathStep at = path.back();
    Page* p = page(at.page);
    Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
    if (!nd.leaf()) {
        // Replace the entry by its predecessor, then remove that from its leaf.
        uint32_t off = nd.child(at.idx);
        for (;;) {
            if (path.size() > kMaxDepth) corrupt("the tree is deeper than possible (a loop)");
            Page* q = page(off);
            Node qn{q->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
            if (qn.leaf()) {
                if (qn.n() == 0) corrupt("a leaf below a branch is empty");
                path.push_back({off, qn.n() - 1});
                break;
            }
            path.push_back({off, qn.n()});
            off = qn.child(qn.n());
        }
        // Every page between the entry's page and the leaf is part of the
        // change: the pages below the top one move when written (flush).
        for (size_t i = 0; i + 1 < path.size(); ++i)
            if (path[i].page == at.page)
                for (size_t j = i + 1; j + 1 < path.size(); ++j) writable(path[j].page);
        Page* leaf = writable(path.back().page);
        Node ln{leaf->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        Page* w = writable(at.page);
        Node wn{w->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        int li = path.back().idx;
        wn.setEntry(at.idx, ln.rec(li), ln.keyAt(li));
        ln.removeEntry(li);
    } else {
        Page* w = writable(at.page);
        Node wn{w->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        wn.removeEntry(at.idx);
    }
    fixUnderflow(path);
    op.commit();
    return true;
}

void NtxFile::replace(std::string_view oldKey, std::string_view newKey, uint32_t recno) {
    // Two updates, the new entry first: a crash between them leaves an
    // extra entry, never none.
    std::string now(newKey);
    now.resize(hdr_.keySize, ' ');
    insert(now, recno);
    if (!remove(oldKey, recno)) removeRecno(recno, now);
}

bool NtxFile::removeRecno(uint32_t recno, std::string_view keepKey) {
    Op op(*this, true);
    std::string keep(keepKey);
    if (!keep.empty()) keep.resize(hdr_.keySize, ' ');
    bool found = false;
    for (uint32_t r = first(); r != 0; r = next()) {
        if (r == recno && (keep.empty() || cursorKey() != keep)) {
            found = true;
            break;
        }
    }
    if (!found) {
        cursor_.clear();
        return false;
    }
    std::string key = cursorKey();
    bool done = remove(key, recno);
    op.commit();
    return done;
}

// ---------------------------------------------------------------- checking

int NtxFile::depth() {
    Op op(*this, false);
    int d = 0;
    uint32_t off = hdr_.root;
    for (;;) {
        if (++d > kMaxDepth) corrupt("the tree is deeper than possible (a loop)");
        Page* p = page(off);
        Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
        if (nd.leaf()) return d;
        off = nd.child(0);
    }
}

void NtxFile::walk(uint32_t off, int level, int& leafLevel, std::vector<char>& seen,
                   std::vector<std::string>& problems, const NtxEntryVisitor* visit, std::string& lastKey,
                   bool& haveLast, uint64_t& count) {
    char msg[160];
    if (level > kMaxDepth) {
        problems.push_back("the tree is deeper than possible (a loop)");
        return;
    }
    uint32_t pageNo = off / kNtxPageSize;
    if (off % kNtxPageSize != 0 || off < kNtxPageSize || pageNo >= seen.size()) {
        std::snprintf(msg, sizeof msg, "page %u lies outside the file", off);
        problems.push_back(msg);
        return;
    }
    if (seen[pageNo]) {
        std::snprintf(msg, sizeof msg, "page %u is reached twice (a loop or shared page)", off);
        problems.push_back(msg);
        return;
    }
    seen[pageNo] = 1;
    Page* p;
    try {
        p = page(off);
    } catch (const NtxFailure& f) {
        problems.push_back(f.error.DESCRIPTIO.value_or("damaged page"));
        return;
    }
    // A walk of the whole tree keeps no more pages than the cache holds:
    // past that, the page is taken out of the cache for the length of its
    // visit.
    std::unique_ptr<Page> own;
    if (cache_.size() > kCacheCap && !p->dirty) {
        auto it = cache_.find(off);
        own = std::move(it->second);
        cache_.erase(it);
        p = own.get();
    }
    Node nd{p->b, hdr_.maxItems, hdr_.itemSize, hdr_.keySize};
    int n = nd.n();
    // The fill rule binds the family's own files; other writers' files
    // (other signatures) are read as they are.
    if (level > 1 && n < hdr_.halfPage && (hdr_.signature == 6 || hdr_.signature == 3)) {
        std::snprintf(msg, sizeof msg, "page %u holds %d keys, fewer than half a page (%d)", off, n,
                      hdr_.halfPage);
        problems.push_back(msg);
    }
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i <= n; ++i) spans.push_back({nd.slot(i), nd.slot(i) + hdr_.itemSize});
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) {
            std::snprintf(msg, sizeof msg, "page %u has overlapping items", off);
            problems.push_back(msg);
            break;
        }
    bool leaf = nd.leaf();
    if (leaf) {
        if (leafLevel == 0) leafLevel = level;
        if (leafLevel != level) {
            std::snprintf(msg, sizeof msg, "leaf page %u is at depth %d, another at %d", off, level, leafLevel);
            problems.push_back(msg);
        }
    }
    for (int i = 0; i <= n; ++i) {
        if (!leaf) walk(nd.child(i), level + 1, leafLevel, seen, problems, visit, lastKey, haveLast, count);
        if (i == n) break;
        std::string_view key(reinterpret_cast<const char*>(nd.keyAt(i)), hdr_.keySize);
        if (haveLast && key < std::string_view(lastKey)) {
            // std::string compares as unsigned bytes through char_traits<char>
            std::snprintf(msg, sizeof msg, "keys out of order at record %u (page %u)", nd.rec(i), off);
            problems.push_back(msg);
        }
        if (nd.rec(i) == 0) {
            std::snprintf(msg, sizeof msg, "page %u holds record number 0", off);
            problems.push_back(msg);
        }
        ++count;
        if (visit) (*visit)(key, nd.rec(i));
        lastKey.assign(key);
        haveLast = true;
    }
}

std::vector<std::string> NtxFile::check(std::vector<NtxEntry>* entries) {
    if (!entries) return check(NtxEntryVisitor());
    entries->clear();
    return check([&](std::string_view key, uint32_t recno) { entries->push_back({std::string(key), recno}); });
}

std::vector<std::string> NtxFile::check(const NtxEntryVisitor& each) {
    const NtxEntryVisitor* visit = each ? &each : nullptr;
    Op op(*this, false);
    std::vector<std::string> problems;
    refreshSize();
    if (fileSize_ % kNtxPageSize != 0) problems.push_back("the file length is not a whole number of pages");
    std::vector<char> seen(static_cast<size_t>(fileSize_ / kNtxPageSize), 0);
    int leafLevel = 0;
    std::string lastKey;
    bool haveLast = false;
    uint64_t count = 0;
    walk(hdr_.root, 1, leafLevel, seen, problems, visit, lastKey, haveLast, count);
    // The free chain: inside the file, no loops, no page of the tree.
    uint32_t f = hdr_.freePage;
    size_t steps = 0;
    char msg[160];
    while (f != 0) {
        uint32_t pageNo = f / kNtxPageSize;
        if (f % kNtxPageSize != 0 || pageNo == 0 || pageNo >= seen.size()) {
            std::snprintf(msg, sizeof msg, "free page %u lies outside the file", f);
            problems.push_back(msg);
            break;
        }
        if (seen[pageNo]) {
            std::snprintf(msg, sizeof msg, "free page %u is also in the tree or loops", f);
            problems.push_back(msg);
            break;
        }
        seen[pageNo] = 1;
        unsigned char b[4];
        size_t got = 0;
        if (!preadAll(fd_, b, 4, f, got) || got < 4) break;
        f = rd32(b);
        if (++steps > seen.size()) break;
    }
    return problems;
}

}  // namespace dovrel
