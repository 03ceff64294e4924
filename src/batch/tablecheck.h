// The checks of a table and its memo file over their bytes, shared by
// --verify (which reports what they find) and --repair (which mends what
// they find): every problem as a line of text, and the facts a repair
// needs (the fields, the memo references, the field values no reader can
// take) as data.
//
//   header   the file is long enough for the header length, the field
//            descriptors fit it and end with 0x0D, the record length is the
//            sum of the field lengths plus one, and the file holds exactly
//            the records the header counts (an end mark 0x1A after them, or
//            nothing, may follow);
//   records  every deletion flag is ' ' or '*'; numbers are blank or decimal
//            text, the exponent form included (a field of asterisks, the
//            overflow mark of other programs, is noted, not damage); dates blank or a real YYYYMMDD date; logicals one of
//            T t Y y F f N n ? or blank; memo fields blank or a block number;
//   memos    every block number points inside the memo file, below its next
//            free block, at a memo that ends before the file does;
//   indexes  each index named, against the table (every record once, keys
//            equal to the key expression, pages sound);
//   crashes  a change of several files (insert, pack, zap) that a crash cut
//            short after it committed is a problem until the next exclusive
//            open finishes it; new files that never took their names are
//            noted (the table is whole without them).
// Files are opened read-only; the table is also opened by the engine,
// shared and read-only, to confirm it is readable as a whole.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch/batchimpl.h"
#include "platform/files/paths.h"
#include "platform/table/dbf.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tablepath.h"
#include "platform/table/tempfiles.h"
#include "platform/table/workarea.h"
#include "platform/value/convert.h"
#include "platform/value/value.h"

namespace dovrel::tablecheck {

using batch::showBytes;

// At most this many problems are listed one by one; the rest are counted.
inline constexpr size_t kListed = 50;

struct Problems {
    std::vector<std::string> lines;
    uint64_t total = 0;
    // Facts worth knowing that damage nothing: shown, not counted.
    std::vector<std::string> notes;
    void add(std::string text) {
        ++total;
        if (lines.size() < kListed) lines.push_back(std::move(text));
    }
    // Once the list is full a problem is only counted: a table damaged in
    // every record costs no text per record.
    bool listing() const { return lines.size() < kListed; }
    void count() { ++total; }
    void note(std::string text) {
        if (notes.size() < kListed) notes.push_back(std::move(text));
    }
};

// A read-only file with bounds-checked reads.
class RawFile {
public:
    explicit RawFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0)
            size_ = static_cast<uint64_t>(st.st_size);
        else
            err_ = errno;
    }
    ~RawFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0 && err_ == 0; }
    int err() const { return err_; }
    uint64_t size() const { return size_; }
    // Reads n bytes at off; false when they are not all in the file.
    bool read(uint64_t off, void* dst, size_t n) {
        if (off > size_ || n > size_ - off) return false;
        auto* p = static_cast<char*>(dst);
        while (n > 0) {
            ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(off));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                err_ = got < 0 ? errno : EIO;
                return false;
            }
            p += got;
            off += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    int err_ = 0;
    uint64_t size_ = 0;
};

inline uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t be32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
inline uint16_t be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

struct RawField {
    std::string name;
    char type;
    uint32_t len;
    uint32_t offset;
};

struct MemoRef {
    uint32_t recno;
    int field;
    uint32_t block;
};

// A field value no reader can take: record, field (index into the
// fields) and what is wrong with it.
struct FieldFault {
    uint32_t recno;
    int field;
    std::string what;
};

// Where the records are, when a repair has worked it out from the
// descriptors and the file rather than from the header's own numbers.
struct Layout {
    uint32_t headerLength = 0;
    uint32_t recordLength = 0;
    uint32_t count = 0;
};

inline std::string num(uint64_t n) { return std::to_string(n); }

inline bool allDigits(const char* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return n > 0;
}

class TableCheck {
public:
    TableCheck(const std::string& path, Problems& out) : path_(path), file_(path), p_(out) {}
    // Checks the records as if the header gave these numbers.
    TableCheck(const std::string& path, Problems& out, const Layout& layout)
        : path_(path), file_(path), p_(out), layout_(layout), override_(true) {}

    // False when the file cannot be read at all (then ioError tells why).
    bool run() {
        if (!file_.ok()) return false;
        unsigned char h[32];
        if (!file_.read(0, h, 32)) {
            p_.add("the file is " + num(file_.size()) + " bytes long, shorter than a table header (32 bytes)");
            return true;
        }
        version_ = h[0];
        std::string dialect = dialectName(version_);
        if (!dialect.empty()) {
            // Visual FoxPro, level 7 and dBASE II tables are read (read-only)
            // but have layouts of their own that this check does not know.
            const bool readHere =
                version_ == 0x02 || version_ == 0x04 || version_ == 0x8C || (version_ >= 0x30 && version_ <= 0x32);
            p_.add(readHere ? dialect + ": opened read-only, but not checked by --verify"
                            : "not a table read here: " + dialect);
            return true;
        }
        count_ = le32(h + 4);
        hdrLen_ = le16(h + 8);
        recLen_ = le16(h + 10);
        if (override_) {
            count_ = layout_.count;
            hdrLen_ = layout_.headerLength;
            recLen_ = layout_.recordLength;
        }
        if (!header()) return true;
        records();
        return true;
    }

    int ioError() const { return file_.err(); }
    uint8_t version() const { return version_; }
    const std::vector<RawField>& fields() const { return fields_; }
    const std::vector<MemoRef>& memoRefs() const { return memos_; }
    // Every field value found that no reader can take, listed or not.
    const std::vector<FieldFault>& fieldFaults() const { return faults_; }

private:
    bool header() {
        if (hdrLen_ < 33 || hdrLen_ > file_.size()) {
            p_.add("the header length " + num(hdrLen_) + " does not fit a file of " + num(file_.size()) +
                   " bytes");
            return false;
        }
        std::vector<unsigned char> d(hdrLen_ - 32);
        if (!file_.read(32, d.data(), d.size())) return false;
        bool ended = false;
        uint32_t sum = 1;
        for (size_t off = 0; off < d.size(); off += 32) {
            if (d[off] == 0x0D) {
                ended = true;
                break;
            }
            if (off + 32 > d.size()) break;
            const unsigned char* f = d.data() + off;
            RawField rf;
            size_t n = 0;
            while (n < 11 && f[n] != 0) ++n;
            rf.name.assign(reinterpret_cast<const char*>(f), n);
            rf.type = static_cast<char>(f[11]);
            rf.len = f[16];
            if (rf.type == 'C') rf.len += static_cast<uint32_t>(f[17]) << 8;
            rf.offset = sum;
            for (size_t k = 0; k < fields_.size(); ++k)
                if (!rf.name.empty() && fields_[k].name == rf.name)
                    p_.note("fields " + num(k + 1) + " and " + num(fields_.size() + 1) + " are both named " +
                            showBytes(rf.name.data(), rf.name.size()) +
                            ": programs that find fields by name reach only the first");
            if (!std::strchr("CNFDLM", rf.type) || rf.type == 0)
                p_.add("field " + showBytes(rf.name.data(), rf.name.size()) + " has type '" +
                       showBytes(&rf.type, 1) + "', which is not a dBASE type");
            if (rf.len == 0) p_.add("field " + showBytes(rf.name.data(), rf.name.size()) + " has length 0");
            sum += rf.len;
            fields_.push_back(rf);
        }
        if (!ended) p_.add("the field descriptors are not ended by 0x0D within the header");
        if (sum != recLen_) {
            p_.add("the header's record length " + num(recLen_) + " is not the fields' total " + num(sum));
            fields_.clear();
            return false;
        }
        uint64_t data = file_.size() - hdrLen_;
        uint64_t held = recLen_ ? data / recLen_ : 0;
        uint64_t need = static_cast<uint64_t>(count_) * recLen_;
        if (need > data) {
            p_.add("the header counts " + num(count_) + " records, but the file holds only " + num(held));
            present_ = static_cast<uint32_t>(held);
        } else {
            present_ = count_;
            uint64_t tail = data - need;
            unsigned char b = 0;
            if (tail > 0) file_.read(hdrLen_ + need, &b, 1);
            if (tail == 0 || (tail == 1 && b == 0x1A)) {
                // exactly the records counted, with or without the end mark
            } else if (b == 0x1A) {
                p_.add(num(tail - 1) + " bytes follow the end mark after the last record");
            } else if (tail / recLen_ >= 1) {
                // The header is the authority; what lies after the counted
                // records (an append that did not finish, or another
                // program's) is not part of the table and is overwritten by
                // the next append.
                p_.note("the file holds " + num(tail / recLen_) + " records past the header's count of " +
                        num(count_) + "; they are not part of the table");
            } else {
                p_.add(num(tail) + " bytes of unknown data follow the last record");
            }
        }
        return true;
    }

    void records() {
        // A megabyte of records at a time, less for a small table.
        const size_t chunkRecs = std::max<size_t>(1, std::min<size_t>((1u << 20) / recLen_, present_));
        std::vector<char> buf(chunkRecs * recLen_);
        for (uint32_t first = 1; first <= present_;) {
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunkRecs, present_ - first + 1ull));
            if (!file_.read(hdrLen_ + static_cast<uint64_t>(first - 1) * recLen_, buf.data(),
                            static_cast<size_t>(n) * recLen_)) {
                p_.add("records from " + num(first) + " cannot be read: " + std::strerror(file_.err()));
                return;
            }
            for (uint32_t i = 0; i < n; ++i) record(first + i, buf.data() + static_cast<size_t>(i) * recLen_);
            first += n;
        }
        for (size_t i = 0; i < stars_.size(); ++i)
            if (stars_[i])
                p_.note("field " + fields_[i].name + ": " + num(stars_[i]) +
                        (stars_[i] == 1 ? " record holds" : " records hold") +
                        " asterisks, the mark of a value too large for the field; they read as 0 and are kept as "
                        "they are");
    }

    void bad(uint32_t recno, const RawField& f, const char* p, const char* what) {
        faults_.push_back({recno, static_cast<int>(&f - fields_.data()), what});
        if (!p_.listing()) return p_.count();
        p_.add("record " + num(recno) + ", field " + f.name + ": \"" + showBytes(p, f.len) + "\" " + what);
    }

    void record(uint32_t recno, const char* r) {
        if (r[0] != ' ' && r[0] != '*' && !p_.listing())
            p_.count();
        else if (r[0] != ' ' && r[0] != '*')
            p_.add("record " + num(recno) + ": deletion flag \"" + showBytes(r, 1) + "\" is neither ' ' nor '*'");
        for (size_t i = 0; i < fields_.size(); ++i) {
            const RawField& f = fields_[i];
            if (f.len == 0) continue;  // reported with the header; it has no bytes to check
            const char* p = r + f.offset;
            switch (f.type) {
                case 'N':
                case 'F': {
                    // Every spelling the engine reads as a number is sound, the
                    // exponent form included. Asterisks are the mark another
                    // program leaves where a value did not fit: not damage, but
                    // no number either, so they are told once per field.
                    NumericRead how;
                    decodeNumericField(p, f.len, &how);
                    if (how == NumericRead::Stars) {
                        if (stars_.size() < fields_.size()) stars_.resize(fields_.size());
                        ++stars_[i];
                    } else if (how != NumericRead::Number && how != NumericRead::Blank) {
                        bad(recno, f, p, "is not a number");
                    }
                    break;
                }
                case 'D': {
                    if (f.len != 8) break;
                    bool blank = std::string_view(p, 8).find_first_not_of(' ') == std::string_view::npos;
                    if (blank || std::string_view(p, 8) == "00000000") break;
                    if (!allDigits(p, 8) ||
                        !validYmd((p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0'),
                                  (p[4] - '0') * 10 + (p[5] - '0'), (p[6] - '0') * 10 + (p[7] - '0')))
                        bad(recno, f, p, "is not a date");
                    break;
                }
                case 'L':
                    if (!std::strchr("TtYyFfNn? ", p[0]) || p[0] == 0) bad(recno, f, p, "is not a logical value");
                    break;
                case 'M': {
                    uint32_t j = 0;
                    while (j < f.len && p[j] == ' ') ++j;
                    uint32_t end = f.len;
                    while (end > j && p[end - 1] == ' ') --end;
                    if (j == end) break;
                    if (!allDigits(p + j, end - j) || end - j > 10) {
                        bad(recno, f, p, "is not a memo block number");
                        break;
                    }
                    uint64_t b = std::stoull(std::string(p + j, end - j));
                    if (b > 0xFFFFFFFFu) {
                        bad(recno, f, p, "is not a memo block number");
                        break;
                    }
                    if (b != 0) memos_.push_back({recno, static_cast<int>(i), static_cast<uint32_t>(b)});
                    break;
                }
                default: break;
            }
        }
    }

    std::string path_;
    RawFile file_;
    Problems& p_;
    uint8_t version_ = 0;
    uint32_t count_ = 0, hdrLen_ = 0, recLen_ = 0, present_ = 0;
    std::vector<RawField> fields_;
    std::vector<MemoRef> memos_;
    std::vector<FieldFault> faults_;
    Layout layout_;
    bool override_ = false;
    std::vector<uint32_t> stars_;  // per field: records holding the overflow mark
};

// Checks every memo the records point to: it lies inside the file, below
// its next free block, whole, and does not start inside another record's
// memo (two records reading one memo's tail as theirs).
// pastEnd, when given, receives the index in refs of each reference to a
// block past the memo file's end; inside the index of each that starts
// inside another memo.
inline void checkMemos(const std::string& memoPath, uint8_t version, const std::vector<RawField>& fields,
                       const std::vector<MemoRef>& refs, Problems& p, std::vector<size_t>* pastEnd = nullptr,
                       std::vector<size_t>* inside = nullptr) {
    RawFile f(memoPath);
    if (!f.ok()) {
        p.add(memoPath + ": cannot be read: " + std::strerror(f.err()));
        return;
    }
    unsigned char h[32] = {};
    if (!f.read(0, h, sizeof h) && !f.read(0, h, 8)) {
        p.add(memoPath + ": shorter than a memo file header");
        return;
    }
    enum { Dbt3, Dbt4, Fpt } kind = version == 0xF5 ? Fpt : (version == 0x8B || version == 0x7B) ? Dbt4 : Dbt3;
    uint32_t nextFree = kind == Fpt ? be32(h) : le32(h);
    uint32_t bs = 512;
    if (kind == Dbt4 && le16(h + 20) != 0) bs = le16(h + 20);
    if (kind == Fpt) bs = be16(h + 6);
    if (bs == 0) {
        p.add(memoPath + ": the memo header gives a block size of 0");
        return;
    }
    std::vector<char> buf(static_cast<size_t>(std::min<uint64_t>(64 * 1024, std::max<uint64_t>(f.size(), 1))));
    // Where each whole memo starts and ends in the file, and whose it is.
    struct Span {
        uint64_t from, to;
        size_t ref;
    };
    std::vector<Span> spans;
    for (const MemoRef& m : refs) {
        const size_t ref = static_cast<size_t>(&m - refs.data());
        std::string who =
            "record " + num(m.recno) + ", field " + fields[m.field].name + ": memo block " + num(m.block);
        uint64_t off = static_cast<uint64_t>(m.block) * bs;
        if (off >= f.size()) {
            if (pastEnd) pastEnd->push_back(static_cast<size_t>(&m - refs.data()));
            p.add(who + " lies past the end of " + memoPath);
            continue;
        }
        if (m.block >= nextFree) {
            p.add(who + " lies at or past the memo file's next free block " + num(nextFree) +
                  " (a new memo would overwrite it)");
            continue;
        }
        if (kind == Dbt3) {
            // The memo runs to the first 0x1A.
            // Most memos are short: read a block first, then ever more.
            // Every turn reads at least one byte, so the walk ends at the
            // end mark or the end of the file, however long the memo.
            bool ended = false;
            size_t want = bs;
            for (uint64_t at = off; at < f.size() && !ended;) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(std::min(want, buf.size()), f.size() - at));
                if (n == 0 || !f.read(at, buf.data(), n)) break;
                const void* mark = std::memchr(buf.data(), 0x1A, n);
                ended = mark != nullptr;
                if (ended)
                    spans.push_back(
                        {off, at + static_cast<uint64_t>(static_cast<const char*>(mark) - buf.data()), ref});
                at += n;
                want = std::min(want * 2, buf.size());
            }
            if (!ended) p.add(who + " has no end mark (0x1A) before the end of " + memoPath);
        } else {
            unsigned char b[8];
            if (!f.read(off, b, 8)) {
                p.add(who + " is cut off by the end of " + memoPath);
                continue;
            }
            if (kind == Dbt4) {
                uint32_t len = le32(b + 4);
                if (!(b[0] == 0xFF && b[1] == 0xFF && b[2] == 0x08 && b[3] == 0x00))
                    p.add(who + " does not start with a memo block mark");
                else if (len < 8 || off + len > f.size())
                    p.add(who + " gives a length of " + num(len) + " that does not fit " + memoPath);
                else
                    spans.push_back({off, off + len, ref});
            } else {
                uint32_t len = be32(b + 4);
                if (off + 8 + len > f.size())
                    p.add(who + " gives a length of " + num(len) + " that does not fit " + memoPath);
                else
                    spans.push_back({off, off + 8 + len, ref});
            }
        }
    }
    // A memo that starts after another's start and before its end lies
    // inside it. Records sharing one start are left alone: each reads the
    // memo whole.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    const Span* widest = nullptr;  // of the memos starting before the current start
    for (size_t i = 0; i < spans.size();) {
        size_t j = i;
        while (j < spans.size() && spans[j].from == spans[i].from) ++j;
        for (size_t k = i; k < j; ++k) {
            if (!widest || spans[k].from >= widest->to) continue;
            const MemoRef& m = refs[spans[k].ref];
            const MemoRef& o = refs[widest->ref];
            if (inside) inside->push_back(spans[k].ref);
            p.add("record " + num(m.recno) + ", field " + fields[m.field].name + ": memo block " + num(m.block) +
                  " lies inside the memo of record " + num(o.recno) + ", field " + fields[o.field].name +
                  " at block " + num(o.block));
        }
        for (size_t k = i; k < j; ++k)
            if (!widest || spans[k].to > widest->to) widest = &spans[k];
        i = j;
    }
}

}  // namespace dovrel::tablecheck
