// Memo file access (see dbt.h). Every offset and length read from the file
// is checked against the file's size before use.
#include "platform/table/dbt.h"
#include "platform/table/rawio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/table/locks.h"
#include "platform/table/tableerror.h"

namespace dovrel {

namespace {

// Memos larger than this are treated as damaged chains.
constexpr uint64_t kMaxMemo = 64ull * 1024 * 1024;

using rawio::preadAll;
using rawio::pwriteAll;

uint32_t be32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::unique_ptr<DbtFile> DbtFile::open(const std::string& path, MemoKind kind, bool readOnly) {
    using namespace tableerror;
    for (;;) {
        int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (fd < 0) {
            int err = errno;
            if (raise(osFailure(EG_OPEN, kSubOpen, err).file(path).operation("open memo file").canRetry()))
                continue;
            return nullptr;
        }
        unsigned char h[24] = {};
        size_t got = 0;
        if (!preadAll(fd, h, sizeof h, 0, got) || got < 4) {
            ::close(fd);
            if (raise(failure(EG_CORRUPTION, kSubCorrupt, "memo file header is missing or short")
                          .file(path)
                          .operation("open memo file")))
                continue;
            return nullptr;
        }
        std::unique_ptr<DbtFile> f(new DbtFile());
        f->path_ = path;
        f->fd_ = fd;
        f->kind_ = kind;
        f->readOnly_ = readOnly;
        f->nextFree_ = kind == MemoKind::Fpt ? be32(h) : le32(h);
        if (kind == MemoKind::Fpt) {
            uint32_t bs = got >= 8 ? (static_cast<uint32_t>(h[6]) << 8 | h[7]) : 0;
            if (bs == 0) {
                if (raise(failure(EG_CORRUPTION, kSubCorrupt, "memo file block size is damaged")
                              .file(path)
                              .operation("open memo file")))
                    continue;
                return nullptr;
            }
            f->blockSize_ = bs;
        } else if (kind == MemoKind::Dbt4) {
            uint32_t bs = got >= 22 ? (static_cast<uint32_t>(h[20]) | static_cast<uint32_t>(h[21]) << 8) : 0;
            if (bs == 0) bs = 512;
            if (bs < 16) {
                if (raise(failure(EG_CORRUPTION, kSubCorrupt, "memo file block size is damaged")
                              .file(path)
                              .operation("open memo file")))
                    continue;
                return nullptr;
            }
            f->blockSize_ = bs;
        }
        return f;
    }
}

bool DbtFile::create(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    unsigned char h[512] = {};
    h[0] = 1;  // next free block
    bool ok = pwriteAll(fd, h, sizeof h, 0);
    int err = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) errno = err;
    return ok;
}

DbtFile::~DbtFile() {
    if (fd_ >= 0) ::close(fd_);
}

uint32_t DbtFile::readNextFree() {
    unsigned char h[4];
    size_t got = 0;
    if (preadAll(fd_, h, 4, 0, got) && got == 4) nextFree_ = kind_ == MemoKind::Fpt ? be32(h) : le32(h);
    return nextFree_;
}

std::string DbtFile::read(uint32_t block) {
    // One read of the memo's first page answers most memos; a longer one
    // takes one more read of the length its header gives (or, for a dBASE
    // III memo, reads on in growing steps to its end mark). The file's size
    // is never asked: a short read is its end.
    if (block == 0) return "";
    // Another writer may have added memos since the header was read.
    if (block >= nextFree_) readNextFree();
    if (block >= nextFree_) return "";
    const uint64_t off = static_cast<uint64_t>(block) * blockSize_;
    constexpr size_t kFirst = 4096;
    char first[kFirst];
    size_t got = 0;
    if (!preadAll(fd_, first, kFirst, static_cast<off_t>(off), got) || got == 0) return "";
    const auto* head = reinterpret_cast<const unsigned char*>(first);
    uint64_t len = 0;
    bool counted = false;
    if (kind_ == MemoKind::Fpt) {
        if (got < 8) return "";
        len = std::min<uint64_t>(be32(head + 4), kMaxMemo);
        counted = true;
    } else if (got >= 8 && head[0] == 0xFF && head[1] == 0xFF && head[2] == 0x08 && head[3] == 0x00) {
        // dBASE IV block: the length counts its 8-byte block header.
        len = le32(head + 4);
        if (len < 8) return "";
        len = std::min<uint64_t>(len - 8, kMaxMemo);
        counted = true;
    }
    if (counted) {
        if (8 + len <= got) return std::string(first + 8, static_cast<size_t>(len));
        std::string text(first + 8, got - 8);
        if (got < kFirst) return text;  // the file ends inside the memo
        size_t more = 0;
        text.resize(static_cast<size_t>(len));
        if (!preadAll(fd_, text.data() + (got - 8), static_cast<size_t>(len) - (got - 8),
                      static_cast<off_t>(off + got), more))
            return "";
        text.resize(got - 8 + more);
        return text;
    }
    // dBASE III: runs to the first 0x1A (or the end of the file).
    if (const void* end = std::memchr(first, 0x1A, got))
        return std::string(first, static_cast<const char*>(end) - first);
    std::string text(first, got);
    if (got < kFirst) return text;
    std::vector<char> buf(16 * kFirst);
    for (uint64_t pos = off + got; text.size() < kMaxMemo;) {
        if (!preadAll(fd_, buf.data(), buf.size(), static_cast<off_t>(pos), got) || got == 0) break;
        const void* end = std::memchr(buf.data(), 0x1A, got);
        if (end) {
            text.append(buf.data(), static_cast<const char*>(end) - buf.data());
            break;
        }
        text.append(buf.data(), got);
        pos += got;
        if (got < buf.size()) break;
        if (buf.size() < (1u << 20)) buf.resize(buf.size() * 2);
    }
    if (text.size() > kMaxMemo) text.resize(kMaxMemo);
    return text;
}

uint32_t DbtFile::write(std::string_view text) {
    using namespace tableerror;
    if (text.empty()) return 0;
    if (readOnly_ || kind_ != MemoKind::Dbt3) {
        raise(failure(EG_READONLY, kSubReadOnly,
                      kind_ == MemoKind::Dbt4  ? "memos of dBASE IV tables are read-only here"
                      : kind_ == MemoKind::Fpt ? "FoxPro memo files are read-only here"
                                               : "memo file is read-only")
                  .file(path_)
                  .operation("write memo"));
        return 0;
    }
    for (;;) {
        // Block allocation: only one writer at a time takes the next free block.
        if (!tablelock::lockWithin(fd_, tablelock::kLockBase, 1, 5000)) {
            if (raise(failure(EG_LOCK, kSubWrite, "memo file is busy")
                          .file(path_)
                          .os(kOsLockViolation)
                          .operation("write memo")
                          .canRetry()))
                continue;
            return 0;
        }
        uint32_t block = readNextFree();
        if (block == 0) block = 1;
        // Never write over what the file already holds, even when its header
        // lags behind (a writer that did not bring it up to date).
        struct stat st;
        if (::fstat(fd_, &st) == 0) {
            uint64_t used = (static_cast<uint64_t>(st.st_size) + 511) / 512;
            if (used > block && used <= 0xFFFFFFFFull) block = static_cast<uint32_t>(used);
        }
        uint64_t blocks = (text.size() + 2 + 511) / 512;
        uint64_t off = static_cast<uint64_t>(block) * 512;
        if (static_cast<uint64_t>(block) + blocks > 0xFFFFFFFFull || off + blocks * 512 >= tablelock::kDataLimit) {
            tablelock::unlock(fd_, tablelock::kLockBase, 1);
            raise(failure(EG_LIMIT, kSubLimit, "memo file would pass 1,000,000,000 bytes")
                      .file(path_)
                      .operation("write memo"));
            return 0;
        }
        std::string data(text);
        data += "\x1a\x1a";
        uint32_t next = static_cast<uint32_t>(block + blocks);
        unsigned char h[4] = {static_cast<unsigned char>(next), static_cast<unsigned char>(next >> 8),
                              static_cast<unsigned char>(next >> 16), static_cast<unsigned char>(next >> 24)};
        // The text first, then the header: a failure leaves the header
        // pointing before the unfinished memo, which is then simply reused.
        bool ok = pwriteAll(fd_, data.data(), data.size(), static_cast<off_t>(off)) && pwriteAll(fd_, h, 4, 0);
        int err = errno;
        tablelock::unlock(fd_, tablelock::kLockBase, 1);
        if (ok) {
            nextFree_ = next;
            return block;
        }
        if (raise(osFailure(EG_WRITE, kSubWrite, err).file(path_).operation("write memo").canRetry())) continue;
        return 0;
    }
}

bool DbtFile::zap() {
    unsigned char h[4] = {1, 0, 0, 0};  // next free block 1; the rest of the header is kept
    if (!pwriteAll(fd_, h, 4, 0) || !rawio::truncateAt(fd_, 512)) {
        int err = errno;
        tableerror::raise(
            tableerror::osFailure(EG_WRITE, tableerror::kSubWrite, err).file(path_).operation("zap memo file"));
        return false;
    }
    nextFree_ = 1;
    return true;
}

bool DbtFile::zapsIntoCopy() const { return tempfiles::replaceable(path_); }

bool DbtFile::writeEmpty(tempfiles::TempFile& out) {
    for (;;) {
        int err = 0;
        std::vector<unsigned char> h(512, 0);
        size_t got = 0;
        if (!out.make(path_)) {
            err = errno;
        } else if (!preadAll(fd_, h.data(), h.size(), 0, got)) {
            err = errno ? errno : EIO;
        } else {
            h[0] = 1;  // next free block 1; the rest of the header is kept
            h[1] = h[2] = h[3] = 0;
            if (pwriteAll(out.fd(), h.data(), h.size(), 0) && ::fsync(out.fd()) == 0) return true;
            err = errno;
        }
        out.drop();
        if (tableerror::raise(
                tableerror::failure(EG_WRITE, tableerror::kSubWrite,
                                    std::string("the emptied memo file cannot be written: ") + std::strerror(err))
                    .file(path_)
                    .os(osCodeFromErrno(err))
                    .operation("zap memo file")
                    .canRetry()))
            continue;
        return false;
    }
}

bool DbtFile::installEmpty(tempfiles::TempFile& out) {
    if (!out.install()) {
        int err = errno;
        tableerror::raise(
            tableerror::failure(EG_WRITE, tableerror::kSubWrite,
                                std::string("the emptied memo file cannot take the name: ") + std::strerror(err))
                .file(path_)
                .os(osCodeFromErrno(err))
                .operation("zap memo file"));
        return false;
    }
    ::close(fd_);
    fd_ = out.release();
    nextFree_ = 1;
    return true;
}

}  // namespace dovrel
