// The DBF table file: header, field descriptors and records.
//
// Layout (dBASE III; integers little-endian):
//   [32-byte header][32-byte descriptor] x n [0x0D][optional filler][records][0x1A]
// Header:
//   off 0  1   version: 0x03 (no memo), 0x83 (DBT memo); 0x8B/0x7B/0x84
//              (dBASE IV memo) are read with their memo file read-only;
//              0xF5 (FoxPro, FPT memo) is read only; 0x30/0x31/0x32
//              (Visual FoxPro) are read only through a translation of their
//              records into ordinary fields (see dialect.h), and so are
//              0x04/0x8C (level 7, 68-byte header, dBASE IV memo file) and
//              0x02 (dBASE II, 8-byte header, records at 521)
//   off 1  3   last update year (>= 100: 1900 + y; else two digits), month, day
//   off 4  4   record count
//   off 8  2   header length = offset of record 1
//   off 10 2   record length, deletion flag included
//   off 15 1   encryption flag (tables with it set are refused)
//   off 28 1   production index flag (MDX or CDX): such tables are read only
//   off 29 1   language driver (kept as found)
// Descriptor: name (11, NUL-terminated), type (1), address (4, ignored),
//   length (1), decimals (1; for C the high byte of the length), rest ignored.
// Records start with the deletion flag, ' ' live or '*' deleted.
//
// The header and descriptors are parsed from their bytes by dbfheader.h;
// this file does the file work around it.
//
// Guarantees: descriptors are counted from the header length (stopping at a
// 0x0D), never past it; the record length must equal the sum of the field
// lengths plus one; the header count is authoritative but never taken past
// the records the file holds; only bytes 1-7 of the header are ever
// rewritten, so the version, the language driver and the reserved bytes stay
// as found. An append writes the record and the end marker first and the
// count after, so the header never counts a record the file does not hold.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/table/dbfheader.h"
#include "platform/table/dbt.h"
#include "platform/table/dialect.h"
#include "platform/table/fielddesc.h"
#include "platform/table/tempfiles.h"

namespace dovrel {

// The coarse monotonic clock that judges how old buffered records are. It is
// read on every buffered scan step, so it is called through the kernel's
// virtual shared object directly when the process has one (the C library's
// wrapper costs more than the reading itself), else through the C library.
namespace freshclock {
using Fn = int (*)(clockid_t, struct timespec*);
extern Fn coarse;
inline int64_t nowNs() {
    struct timespec ts;
    if (coarse(CLOCK_MONOTONIC_COARSE, &ts) != 0) clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace freshclock

class DbfFile {
public:
    // How a record read may use the read-ahead buffer.
    enum class Read {
        Forward,   // sequential, moving forward: read ahead
        Backward,  // sequential, moving backward: read behind
        Random,    // a jump: one record (the buffer only when it is trusted)
        Fresh,     // always from the file (after taking a lock)
    };

    // Opens and checks the table; raises the error and returns nullptr on
    // failure. shareRefused tells that another open holds the table.
    static std::unique_ptr<DbfFile> open(const std::string& path, bool shared, bool readOnly, bool& shareRefused);
    // Writes a new, empty table; raises 20 and returns false on failure.
    static bool create(const std::string& path, const std::vector<FieldSpec>& fields);
    ~DbfFile();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    uint8_t version() const { return version_; }
    // The language-driver byte (offset 29): the code page the writer marked.
    uint8_t languageDriver() const { return languageDriver_; }
    MemoKind memoKind() const { return memoKind_; }
    bool hasMemoFields() const { return hasMemoFields_; }
    uint32_t headerLength() const { return hdrLen_; }
    // As found at open: the record count the header gives, and the whole
    // records the file holds after the header. They differ in a damaged
    // table; the lower of the two is the count used.
    uint32_t headerCount() const { return headerCount_; }
    uint32_t recordsInFile() const { return recordsInFile_; }
    // In shared use the file holding a record past the header's count is,
    // most often, another user's append between writing its record and
    // counting it: waits up to `millis` for the append lock (as a reader)
    // and reads both counts again. True when they now agree, or when a
    // writer still holds the lock (its append is under way); false for a
    // difference no writer accounts for.
    bool settleCounts(int millis);
    // The length of the records read() delivers, deletion flag included;
    // for a dialect table that of its translated records.
    uint32_t recordLength() const { return plan_ ? plan_->logicalLength : recLen_; }
    // True for a table of another dialect, read through a translation.
    bool translated() const { return plan_ != nullptr; }
    const std::vector<FieldDesc>& fields() const { return fields_; }
    bool shared() const { return shared_; }
    bool readOnly() const { return readOnly_; }
    // Why changes are refused, for messages.
    const char* readOnlyWhy() const;
    // Makes the table read-only for the reason given (a missing memo file).
    void makeReadOnly(const std::string& why) {
        readOnly_ = true;
        readOnlyWhy_ = why;
    }

    // The record count; in shared use re-read from the header when the last
    // read is older than the freshness window or when `fresh`.
    uint32_t count(bool fresh = false);
    // The count a move of the record pointer needs: read from the header,
    // except that within one move snapshot (a number other than 0) it is
    // read once.
    uint32_t countForMove(uint64_t snapshot);
    // Reads record n (1..count) into dst; false (after raising) on failure.
    bool read(uint32_t n, char* dst, Read how);
    // Copies record n from the read-ahead buffer when it holds it and may be
    // trusted; false otherwise (then read() goes to the file).
    bool readBuffered(uint32_t n, char* dst) {
        if (n < cacheFirst_ || n - cacheFirst_ >= cacheCount_) return false;
        if (shared_ && freshclock::nowNs() >= cacheUntil_) return false;
        deliver(cache_.data() + static_cast<size_t>(n - cacheFirst_) * recLen_, dst);
        return true;
    }
    // Reads the records numbered in recs (any order; those the table does
    // not count are left out) ahead of the jumps that will ask for them in
    // this move snapshot, where that saves reads: records close together
    // come in one read; one far from the others is left to its jump. A jump onto one of them
    // (Read::Random) in the same snapshot, or in exclusive use until the
    // next change, takes the copy. A failed read only ends the reading ahead.
    void readAhead(std::vector<uint32_t> recs);
    // The most records one readAhead keeps (about a megabyte of them).
    uint32_t readAheadLimit() const;
    // Rewrites record n; false after a failure the error block gave up on.
    bool write(uint32_t n, const char* src);
    // The same without raising: false (errno set) when it failed. For
    // putting a record's old bytes back after a failure that was told.
    bool writeBack(uint32_t n, const char* src);
    // Writes src as record count+1, then the end marker, then the new
    // count. Caller holds the append lock in shared use. Returns the new
    // record number, 0 on failure.
    uint32_t append(const char* src);
    // The two halves of append: the record n (= count+1) and the end marker
    // are written first, uncounted, so readers that follow the header do not
    // see it yet; countAppended(n) then makes the header count it. False
    // after a failure (raised).
    bool writeAppended(uint32_t n, const char* src);
    // Takes back what writeAppended(n) wrote, before the count took it in:
    // the bytes its place held and the file's length are put back (quietly,
    // as far as the file lets them).
    void unwriteAppended(uint32_t n);
    // After writeAppended: the record an unfinished append (a crash, or a
    // failure whose undoing could not be written) had left in the new
    // record's place, past the count; false when there was none.
    bool overwrittenRecord(std::string& bytes) const {
        if (appendOld_.size() < recLen_ || (appendOld_[0] != ' ' && appendOld_[0] != '*')) return false;
        bytes.assign(appendOld_.data(), recLen_);
        return true;
    }
    // True when record n (= count+1) fits below the lock offsets; raises
    // error 31 when it does not.
    bool roomFor(uint32_t n);
    bool countAppended(uint32_t n);
    // Rewrites the header's record count (and its date) to n and nothing
    // else; for mending a header that disagrees with the file. False after
    // a failure (raised).
    bool setHeaderCount(uint32_t n);
    // Sets the count (after pack and zap: exclusive use) and cuts the file
    // after the last record's end marker.
    bool truncateTo(uint32_t records);
    // Removes deleted records, keeping the order of the others (exclusive
    // use only), and sets the count. The packed table is written as a new
    // file that then takes the table's name, so a failure or a crash leaves
    // the table as it was; a table reached through a link is packed in
    // place. Returns the new count, -1 after a failure (raised).
    int64_t pack();
    // The steps of a pack that puts other files in place with the table:
    // writePacked writes the live records into a new file beside the table
    // (synced, carrying the exclusive mark), calling each(new record
    // number, record bytes) for every record kept (a false answer stops
    // it); installPacked renames it over the table and goes on with it.
    // Until installPacked nothing of the table has changed. Both raise
    // their failures (naming the file and the reason) and return false.
    bool packsIntoCopy() const;
    // With keepNone nothing is kept (the new file of a zap: the header alone).
    bool writePacked(tempfiles::TempFile& out, uint32_t& kept,
                     const std::function<bool(uint32_t, const char*)>& each, bool keepNone = false);
    bool installPacked(tempfiles::TempFile& out, uint32_t kept);
    // The copy of an insert: every record, with a blank record (spaces, not
    // deleted) placed before record `at` (1..count+1), which every later
    // record follows one place up with its bytes unchanged (memo pointers
    // and deleted marks included). each(new record number, record bytes) is
    // called for every record of the copy, the blank one too. Installed
    // with installPacked(out, count + 1). Raises and returns false.
    bool writeInserted(tempfiles::TempFile& out, uint32_t at,
                       const std::function<bool(uint32_t, const char*)>& each);
    // The same change made in place, for a table reached through a link:
    // the records from `at` on are moved up from the end, the blank one
    // written and the count set last. Raises and returns false.
    bool insertInPlace(uint32_t at);
    // The whole records the file holds past the header's count, as the
    // file is now (0 when it holds none, or cannot be read).
    uint32_t uncounted() const;
    // Drops the read-ahead buffer (after another writer may have changed records).
    void invalidate() {
        cacheCount_ = 0;
        recentRec_ = 0;
        aheadRecs_.clear();
    }

private:
    // True, after raising the read-only error for operation, when the table
    // may not be changed.
    bool refusedReadOnly(const char* operation) const;
    // The header's record count and the whole records after the header, as
    // the file has them now. False when either cannot be read.
    bool readCounts(uint32_t& header, uint64_t& physical) const;
    // Ends a copy of the table (end-of-file byte, date, count) and syncs it.
    bool sealCopy(int fd, uint32_t count) const;
    DbfFile() = default;
    bool loadBlock(uint32_t first, uint32_t n);
    bool readPhysical(uint32_t n, char* dst, Read how);
    // Copies a physical record to the caller, translated for a dialect table.
    void deliver(const char* phys, char* dst) const {
        if (plan_)
            dialect::translate(*plan_, phys, dst);
        else
            std::memcpy(dst, phys, recLen_);
    }
    bool writeHeader(uint32_t records);
    int64_t packInPlace();
    bool inCache(uint32_t n) const { return n >= cacheFirst_ && n < cacheFirst_ + cacheCount_; }
    bool cacheFresh() const;

    std::string path_;
    int fd_ = -1;
    uint8_t version_ = 3;
    uint8_t languageDriver_ = 0;
    MemoKind memoKind_ = MemoKind::None;
    bool hasMemoFields_ = false;
    uint32_t hdrLen_ = 0;
    uint32_t recLen_ = 1;               // physical record length
    std::unique_ptr<RecordPlan> plan_;  // a dialect table's translation
    std::vector<char> physical_;        // one physical record, for translating
    std::string dialect_;               // its name, for messages
    std::vector<FieldDesc> fields_;
    bool shared_ = true;
    bool readOnly_ = false;
    bool productionIndex_ = false;
    std::string
        readOnlyWhy_;  // set when something other than the caller made the table read-only  // byte 28 flags an MDX/CDX index kept by its own program

    uint32_t count_ = 0;
    uint32_t headerCount_ = 0;
    uint32_t recordsInFile_ = 0;
    int64_t countAt_ = 0;         // when count_ was read (monotonic ns)
    uint64_t countSnapshot_ = 0;  // the MoveSnapshot count_ was read in
    uint64_t trustSnapshot_ = 0;  // the MoveSnapshot count_ was found fresh in
    uint64_t cacheSnapshot_ = 0;  // the MoveSnapshot the block was read in
    // The record read from the file last (shared use), with the snapshot it
    // was read in: read again in that snapshot, it is not asked for again.
    std::string recent_;
    uint32_t recentRec_ = 0;
    uint64_t recentSnapshot_ = 0;
    uint32_t lastJump_ = 0;     // the record of the last jump (Read::Random)
    bool dateWritten_ = false;  // the last-update date was set this session
    // The last writeAppended: where its record went, the file's length
    // before it and the bytes it wrote over (for unwriteAppended).
    uint64_t appendOff_ = 0;
    uint64_t appendSize_ = 0;
    std::string appendOld_;

    // The records read ahead for jumps (readAhead): their numbers, in
    // order, their bytes at the same places, and the snapshot they were
    // read in.
    std::vector<uint32_t> aheadRecs_;
    std::vector<char> ahead_;
    uint64_t aheadSnapshot_ = 0;
    bool takeAhead(uint32_t n, char* dst);

    std::vector<char> cache_;  // read-ahead block
    uint32_t cacheFirst_ = 1;
    uint32_t cacheCount_ = 0;
    int64_t cacheAt_ = 0;
    int64_t cacheUntil_ = 0;  // cacheAt_ + the freshness window
};

}  // namespace dovrel
