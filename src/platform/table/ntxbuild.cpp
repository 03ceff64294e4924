// Bulk writing of NTX files: sorting collected keys and writing the tree
// bottom up, and the whole-file replacements built on it (create, rewrite,
// clear).
//
// Shape of a built tree: the sorted keys are cut into leaves of max keys
// with one key between neighbours going up a level; the last two pages of
// every level share their keys evenly, so each non-root page holds at least
// half a page. The levels above are cut the same way from the keys that went
// up. Pages are written in the order they fill, so the root is the last page
// of the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/text.h"
#include "platform/table/ntxbuilder.h"
#include "platform/table/ntxfile.h"
#include "platform/table/locks.h"
#include "platform/table/ntxio.h"
#include "platform/table/tempfiles.h"
#include "platform/table/worktick.h"

namespace dovrel {

namespace {

using ntxio::pwriteAll;
using ntxio::wr16;
using ntxio::wr32;

[[noreturn]] void fail(int gen, const std::string& file, const std::string& what, int err) {
    // The reason goes with every failure of the file system. A build that
    // cannot be written may be given up: the old index stays as it was.
    NtxFailure f{ntxio::ntxError(gen, file, err ? what + ": " + std::strerror(err) : what, osCodeFromErrno(err))};
    if (gen == EG_WRITE || gen == EG_CREATE) f.error.CANDEFAULT = true;
    throw f;
}

// Page sizes of one level holding n keys (see the file comment).
std::vector<uint32_t> levelSizes(uint64_t n, uint32_t max) {
    if (n <= max) return {static_cast<uint32_t>(n)};
    uint64_t pages = (n + 1 + max) / (max + 1);
    std::vector<uint32_t> sizes(pages, max);
    uint64_t lastCount = n - (pages - 1) * (uint64_t{max} + 1);
    uint64_t shared = max + lastCount;
    sizes[pages - 2] = static_cast<uint32_t>((shared + 1) / 2);
    sizes[pages - 1] = static_cast<uint32_t>(shared / 2);
    return sizes;
}

struct SortItem {
    uint64_t prefix;  // the first 8 key bytes, big-endian, for a quick compare
    uint32_t recno;
    uint32_t idx;
};

// Streams pages to the file in the order they are finished.
class PageWriter {
public:
    PageWriter(int fd, const std::string& name) : fd_(fd), name_(name) { buf_.reserve(kBatch * kNtxPageSize); }
    uint32_t add(const unsigned char* page) {
        uint32_t off = next_;
        buf_.insert(buf_.end(), page, page + kNtxPageSize);
        next_ += kNtxPageSize;
        if (buf_.size() >= kBatch * kNtxPageSize) flush();
        return off;
    }
    void flush() {
        if (buf_.empty()) return;
        if (!pwriteAll(fd_, buf_.data(), buf_.size(), written_)) fail(EG_WRITE, name_, "Write error", errno);
        written_ += buf_.size();
        buf_.clear();
    }
    uint64_t end() const { return next_; }

private:
    static constexpr size_t kBatch = 256;
    int fd_;
    std::string name_;
    std::vector<unsigned char> buf_;
    uint64_t written_ = kNtxPageSize;
    uint64_t next_ = kNtxPageSize;
};

// One page under construction in the bulk writer.
struct Building {
    std::vector<unsigned char> b = std::vector<unsigned char>(kNtxPageSize, 0);
    int count = 0;
};

}  // namespace

namespace {

uint64_t& sortBudget() {
    static uint64_t budget = [] {
        const char* env = std::getenv("DOVREL_SORT_MEMORY");
        if (env && *env) {
            char* end = nullptr;
            unsigned long long mib = std::strtoull(env, &end, 10);
            if (end && *end == '\0' && mib >= 1 && mib <= (1ull << 20)) return static_cast<uint64_t>(mib) << 20;
        }
        return uint64_t{256} << 20;
    }();
    return budget;
}

// Bytes a pair costs while it is sorted in memory: the key, its record
// number, a sort item and its place in the order.
size_t pairCost(uint16_t keySize) { return keySize + sizeof(uint32_t) + sizeof(SortItem) + sizeof(uint32_t); }

uint64_t prefixAt(const unsigned char* k, size_t ks, size_t from) {
    uint64_t p = 0;
    for (size_t j = from; j < from + 8; ++j) p = (p << 8) | (j < ks ? k[j] : 0);
    return p;
}

// Sorts items (all equal in the key bytes before `from`) by the key bytes
// from `from` on, then by record number.
void sortFrom(SortItem* first, SortItem* last, const char* keys, size_t ks, size_t from) {
    std::sort(first, last, [](const SortItem& a, const SortItem& b) { return a.prefix < b.prefix; });
    for (SortItem* run = first; run < last;) {
        SortItem* end = run + 1;
        while (end < last && end->prefix == run->prefix) ++end;
        if (end - run > 1) {
            if (from + 8 >= ks) {
                std::sort(run, end, [](const SortItem& a, const SortItem& b) { return a.recno < b.recno; });
            } else {
                for (SortItem* it = run; it < end; ++it) {
                    // The next bytes of keys anywhere in the array: asked for ahead.
                    if (end - it > 16) __builtin_prefetch(keys + size_t{it[16].idx} * ks + from + 8);
                    it->prefix = prefixAt(reinterpret_cast<const unsigned char*>(keys + size_t{it->idx} * ks), ks,
                                          from + 8);
                }
                sortFrom(run, end, keys, ks, from + 8);
            }
        }
        run = end;
    }
}

}  // namespace

uint64_t ntxSortBudget() { return sortBudget(); }
void setNtxSortBudget(uint64_t bytes) { sortBudget() = std::max<uint64_t>(bytes, 1); }

NtxBuilder::NtxBuilder(uint16_t keySize, std::string indexPath)
    : keySize_(keySize), indexPath_(std::move(indexPath)) {
    chunkLimit_ = static_cast<size_t>(std::max<uint64_t>(1024, ntxSortBudget() / pairCost(keySize_)));
}

NtxBuilder::~NtxBuilder() {
    for (Run& r : runs_) tempfiles::discard(r.fd, r.name);
}

void NtxBuilder::reserve(size_t n) {
    if (!indexPath_.empty()) n = std::min(n, chunkLimit_);
    keys_.reserve(n * keySize_);
    recnos_.reserve(n);
}

void NtxBuilder::add(const char* key, uint32_t recno) {
    if (!indexPath_.empty() && recnos_.size() >= chunkLimit_) spill();
    keys_.insert(keys_.end(), key, key + keySize_);
    recnos_.push_back(recno);
    ++total_;
    tableWorkTick();
}

void NtxBuilder::sortChunk() {
    size_t n = recnos_.size();
    std::vector<SortItem> items(n);
    for (size_t i = 0; i < n; ++i) {
        const auto* k = reinterpret_cast<const unsigned char*>(keys_.data() + i * keySize_);
        items[i] = {prefixAt(k, keySize_, 0), recnos_[i], static_cast<uint32_t>(i)};
    }
    sortFrom(items.data(), items.data() + n, keys_.data(), keySize_, 0);
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = items[i].idx;
}

void NtxBuilder::spill() {
    sortChunk();
    Run run;
    run.fd = tempfiles::makeBeside(indexPath_, run.name);
    if (run.fd < 0) fail(EG_CREATE, indexPath_, "Cannot make a sort file beside the index", errno);
    runs_.push_back(run);
    Run& r = runs_.back();
    const size_t rec = keySize_ + 4u;
    std::vector<char> buf;
    buf.reserve(std::max<size_t>(rec, (1u << 20) / rec * rec));
    uint64_t off = 0;
    auto flush = [&] {
        if (!pwriteAll(r.fd, buf.data(), buf.size(), off)) fail(EG_WRITE, r.name, "Write error", errno);
        off += buf.size();
        buf.clear();
    };
    for (uint32_t idx : order_) {
        buf.insert(buf.end(), keys_.data() + size_t{idx} * keySize_, keys_.data() + size_t{idx + 1} * keySize_);
        char n[4];
        wr32(reinterpret_cast<unsigned char*>(n), recnos_[idx]);
        buf.insert(buf.end(), n, n + 4);
        if (buf.size() + rec > buf.capacity()) flush();
    }
    flush();
    r.count = order_.size();
    keys_.clear();
    recnos_.clear();
    order_.clear();
}

void NtxBuilder::sort() {
    if (runs_.empty()) {
        sortChunk();
        return;
    }
    if (!recnos_.empty()) spill();
}

void NtxBuilder::forEach(const std::function<void(const char*, uint32_t)>& each) const {
    if (runs_.empty()) {
        if (order_.size() != recnos_.size()) fail(EG_CREATE, indexPath_, "Index keys were not sorted", 0);
        // The keys are visited in sorted order, which is anywhere in the key
        // array: each is asked for a few steps ahead, so the memory fetches
        // overlap instead of coming one after another.
        constexpr size_t kAhead = 16;
        const size_t n = order_.size();
        for (size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) {
                __builtin_prefetch(keys_.data() + size_t{order_[i + kAhead]} * keySize_);
                __builtin_prefetch(recnos_.data() + order_[i + kAhead]);
            }
            const uint32_t idx = order_[i];
            each(keys_.data() + size_t{idx} * keySize_, recnos_[idx]);
        }
        return;
    }
    // A k-way merge of the runs, each read a block at a time.
    const size_t rec = keySize_ + 4u;
    const size_t perRun =
        std::max<size_t>(1, (std::min<uint64_t>(ntxSortBudget() / 2 / runs_.size(), 4u << 20)) / rec);
    struct Reader {
        const Run* run;
        std::vector<char> buf;
        size_t at = 0, have = 0;
        uint64_t next = 0;  // the next pair to read from the file
        uint64_t left = 0;  // pairs not yet handed out
    };
    std::vector<Reader> readers(runs_.size());
    auto refill = [&](Reader& r) {
        uint64_t want = std::min<uint64_t>(perRun, r.run->count - r.next);
        r.buf.resize(static_cast<size_t>(want) * rec);
        size_t got = 0;
        while (got < r.buf.size()) {
            ssize_t n =
                ::pread(r.run->fd, r.buf.data() + got, r.buf.size() - got, static_cast<off_t>(r.next * rec + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail(EG_READ, r.run->name, "Read error", n < 0 ? errno : EIO);
            got += static_cast<size_t>(n);
        }
        r.next += want;
        r.at = 0;
        r.have = static_cast<size_t>(want);
    };
    const size_t ks = keySize_;
    auto keyOf = [&](const Reader& r) { return r.buf.data() + r.at * rec; };
    auto recOf = [&](const Reader& r) {
        const auto* p = reinterpret_cast<const unsigned char*>(keyOf(r) + ks);
        return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
    };
    // Heap of readers, the smallest pair on top.
    auto later = [&](const Reader* a, const Reader* b) {
        int c = std::memcmp(keyOf(*a), keyOf(*b), ks);
        return c != 0 ? c > 0 : recOf(*a) > recOf(*b);
    };
    std::vector<Reader*> heap;
    for (size_t i = 0; i < runs_.size(); ++i) {
        readers[i].run = &runs_[i];
        readers[i].left = runs_[i].count;
        if (readers[i].left == 0) continue;
        refill(readers[i]);
        heap.push_back(&readers[i]);
    }
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Reader* r = heap.back();
        each(keyOf(*r), recOf(*r));
        --r->left;
        if (r->left == 0) {
            heap.pop_back();
            continue;
        }
        if (++r->at == r->have) refill(*r);
        std::push_heap(heap.begin(), heap.end(), later);
    }
}

void NtxBuilder::write(int fd, const std::string& name, NtxHeader hdr, const NtxProgress& progress) const {
    const uint16_t item = static_cast<uint16_t>(keySize_ + 8);
    hdr.keySize = keySize_;
    hdr.itemSize = item;
    hdr.maxItems = ntxMaxItems(keySize_);
    hdr.halfPage = static_cast<uint16_t>(hdr.maxItems / 2);
    hdr.freePage = 0;
    const uint32_t max = hdr.maxItems;
    // A unique index keeps only the first record of each key.
    size_t n = total_;
    if (hdr.unique) {
        n = 0;
        std::string last;
        forEach([&](const char* key, uint32_t) {
            if (n != 0 && std::memcmp(last.data(), key, keySize_) == 0) return;
            last.assign(key, keySize_);
            ++n;
        });
    }

    // The shape of every level, leaves first.
    std::vector<std::vector<uint32_t>> shape;
    uint64_t count = n;
    for (;;) {
        shape.push_back(levelSizes(count, max));
        if (shape.back().size() == 1) break;
        count = shape.back().size() - 1;
    }
    const size_t levels = shape.size();
    std::vector<Building> cur(levels);
    std::vector<size_t> pageIdx(levels, 0);
    PageWriter out(fd, name);
    const int base = 2 + 2 * (max + 1);

    auto startPage = [&](Building& pg) {
        std::fill(pg.b.begin(), pg.b.end(), 0);
        for (uint32_t i = 0; i <= max; ++i) wr16(pg.b.data() + 2 + 2 * i, static_cast<uint16_t>(base + i * item));
        pg.count = 0;
    };
    auto finish = [&](Building& pg, uint32_t rightmost) {
        wr16(pg.b.data(), static_cast<uint16_t>(pg.count));
        wr32(pg.b.data() + base + pg.count * item, rightmost);
        uint32_t off = out.add(pg.b.data());
        startPage(pg);
        return off;
    };
    for (auto& pg : cur) startPage(pg);

    const uint64_t step = n / 100 + 1;
    size_t i = 0;
    std::string lastKey;
    forEach([&](const char* key, uint32_t rec) {
        if (hdr.unique) {
            if (i != 0 && std::memcmp(lastKey.data(), key, keySize_) == 0) return;
            lastKey.assign(key, keySize_);
        }
        uint32_t child = 0;
        size_t level = 0;
        // A full page passes the key up a level (the page becomes its left
        // child), so each key lands in exactly one page.
        for (;;) {
            Building& pg = cur[level];
            if (pageIdx[level] >= shape[level].size()) fail(EG_CREATE, name, "Index shape mismatch", 0);
            if (pg.count < static_cast<int>(shape[level][pageIdx[level]])) {
                unsigned char* p = pg.b.data() + base + pg.count * item;
                wr32(p, child);
                wr32(p + 4, rec);
                std::memcpy(p + 8, key, keySize_);
                ++pg.count;
                break;
            }
            child = finish(pg, child);
            ++pageIdx[level];
            ++level;
            if (level >= levels) fail(EG_CREATE, name, "Index shape mismatch", 0);
        }
        if (progress && i % step == 0) progress(i, n);
        tableWorkTick();
        ++i;
    });
    uint32_t child = 0;
    for (size_t level = 0; level < levels; ++level) child = finish(cur[level], child);
    out.flush();
    hdr.root = child;

    std::vector<unsigned char> h(kNtxPageSize, 0);
    wr16(h.data(), hdr.signature);
    wr16(h.data() + 2, hdr.version);
    wr32(h.data() + 4, hdr.root);
    wr32(h.data() + 8, 0);
    wr16(h.data() + 12, hdr.itemSize);
    wr16(h.data() + 14, hdr.keySize);
    wr16(h.data() + 16, hdr.keyDec);
    wr16(h.data() + 18, hdr.maxItems);
    wr16(h.data() + 20, hdr.halfPage);
    std::memcpy(h.data() + 22, hdr.keyExpr.data(), std::min<size_t>(hdr.keyExpr.size(), 250));
    h[278] = hdr.unique;
    if (!rawio::truncateAt(fd, out.end())) fail(EG_WRITE, name, "Write error", errno);
    if (!pwriteAll(fd, h.data(), h.size(), 0)) fail(EG_WRITE, name, "Write error", errno);
    if (progress) progress(n, n);
}

// ---------------------------------------------------------------- whole-file replacement

namespace {

// The change counter a file replacing path starts with: one more than the
// old file's, so that nobody takes the new file for the old.
uint16_t nextVersion(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    unsigned char old[4] = {0, 0, 0, 0};
    ssize_t got = ::pread(fd, old, 4, 0);
    ::close(fd);
    uint16_t version = got == 4 ? static_cast<uint16_t>((old[2] | (old[3] << 8)) + 1) : 1;
    return version == 0 ? 1 : version;
}

}  // namespace

void NtxFile::checkReplaceable(const std::string& path, const std::string& keyExpr) {
    struct stat ln;
    if (::lstat(path.c_str(), &ln) != 0) return;  // a new name
    const bool symlink = S_ISLNK(ln.st_mode);
    if (!symlink && S_ISREG(ln.st_mode) && ln.st_nlink == 1) return;
    // A name that leads to a file reached by other names too: the new index
    // takes this name only when the file there is already an index on the
    // same key (an older build of the same order); it is never written into.
    std::string what = symlink ? "is a link" : "is one of several names of a file";
    // (the link's text is shown as it stands; the batch jobs and the error
    // dialog show control bytes by their stand-ins)
    if (symlink) {
        std::vector<char> target(4096, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n > 0) what += " to " + std::string(target.data(), static_cast<size_t>(n));
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        fail(EG_CREATE, path, "The index name " + what + ", which does not exist; nothing was written", 0);
    bool isIndex = false;
    if (S_ISREG(st.st_mode)) {
        try {
            isIndex =
                upperCase(trimBlanks(open(path, false, true)->header().keyExpr)) == upperCase(trimBlanks(keyExpr));
        } catch (const NtxFailure&) {
            isIndex = false;  // not an index at all
        }
    }
    if (!isIndex)
        fail(EG_CREATE, path,
             "The index name " + what + ", which is not an index on " + keyExpr + "; nothing was written", 0);
}

void NtxFile::buildBeside(tempfiles::TempFile& tmp, const std::string& path, const std::string& keyExpr,
                          uint16_t keyDec, bool unique, const NtxBuilder& builder, const NtxProgress& progress) {
    if (keyExpr.size() > 250) fail(EG_CREATE, path, "Key expression longer than 250 characters", 0);
    checkReplaceable(path, keyExpr);
    NtxHeader hdr;
    hdr.signature = 6;
    hdr.version = nextVersion(path);
    hdr.keyExpr = keyExpr;
    hdr.keyDec = keyDec;
    hdr.unique = unique ? 1 : 0;
    if (!tmp.make(path)) fail(EG_CREATE, path, "Create error: the new index cannot be made beside it", errno);
    builder.write(tmp.fd(), path, hdr, progress);
}

std::unique_ptr<NtxFile> NtxFile::fromBuilt(tempfiles::TempFile& tmp, bool shared) {
    const std::string path = tmp.target();
    std::unique_ptr<NtxFile> f(new NtxFile());
    f->path_ = path;
    f->shared_ = shared;
    // The new file takes the name in one rename, also where the name is a
    // link (checkReplaceable allowed it): the link goes, the file it led to
    // keeps every byte.
    if (!tmp.install()) fail(EG_CREATE, path, "Create error: the new index cannot take the name", errno);
    f->fd_ = tmp.release();
    // The mark that told its file was being built is no longer needed.
    tablelock::unlock(f->fd_, tablelock::kOpenModeByte, 1);
    f->refreshSize();
    f->readHeader(f->hdr_, true);
    f->lockOffset_ = (f->hdr_.signature & 0x10) ? kNtxNewLockOffset : kNtxLockOffset;
    return f;
}

std::unique_ptr<NtxFile> NtxFile::create(const std::string& path, const std::string& keyExpr, uint16_t keyDec,
                                         const NtxBuilder& builder, bool shared, const NtxProgress& progress,
                                         bool unique) {
    tempfiles::TempFile tmp;
    buildBeside(tmp, path, keyExpr, keyDec, unique, builder, progress);
    return fromBuilt(tmp, shared);
}

void NtxFile::adopt(std::unique_ptr<NtxFile> fresh) {
    if (opDepth_ == 1) endHold();  // the lock goes with the old file
    std::swap(fd_, fresh->fd_);
    hdr_ = fresh->hdr_;
    fileSize_ = fresh->fileSize_;
    lockOffset_ = fresh->lockOffset_;
    dropCache();
    cursor_.clear();
    ++serial_;
}

void NtxFile::rewrite(const NtxBuilder& builder, const NtxProgress& progress) {
    if (readOnly_) fail(EG_READONLY, path_, "Index file is open read-only", 0);
    if (opDepth_ == 1) endHold();
    adopt(create(path_, hdr_.keyExpr, hdr_.keyDec, builder, shared_, progress, hdr_.unique != 0));
}

void NtxFile::clear() {
    NtxBuilder empty(hdr_.keySize);
    empty.sort();
    rewrite(empty);
}

}  // namespace dovrel
