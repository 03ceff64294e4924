// Work areas: the numbered slots that each hold one open DBF table (with its
// DBT memo file and its index orders), a record pointer, the BOF/EOF/FOUND
// flags and the record and file locks taken on it.
//
// There are kMaxAreas areas, numbered from 1; one of them is selected, and
// the free functions of selectedarea.h (spelled as the xBase family spells
// them) act on the selected area. C++ callers that need speed (compiled expressions,
// index orders, browses) use the WorkArea object directly:
//   - fields() gives every field's name, type, length, decimals and its
//     offset inside the record (the deletion flag is byte 0, so the first
//     field starts at offset 1);
//   - record() gives the current record's raw bytes. The buffer's address is
//     fixed from open to close; its contents change only when the pointer
//     moves, when a field is stored, or on DBDELETE/DBRECALL. At the phantom
//     record (RECNO() = LASTREC() + 1) it holds a blank record.
//
// Sharing: a table is opened shared or exclusive. Every lock is an
// open-file-description byte-range lock at the offsets the xBase family uses,
// so two processes and two areas of one process see each other's locks and
// opens. In shared use the record count is re-read from the header and a
// record is read from the file when the pointer moves onto it: a jump
// (DBGOTO, DBGOTOP, DBGOBOTTOM, DBSKIP(0)) and every lock always read the
// file, while a scan's steps may use the read-ahead buffer for up to 0.1 s
// after it was filled. In shared use a change needs the record's lock (or
// the file lock); DBAPPEND locks the new record. A changed
// record is written when the pointer moves, on DBCOMMIT, on DBUNLOCK and on
// close, and the header's count and date are brought up to date.
//
// Failures are error objects handed to ERRORBLOCK (subsystem "DBFNTX"):
// missing file 21/OS 2, sharing violation 21/OS 32 (can default -> quiet
// failure with NETERR), damaged header and tables of other dialects 32
// (the description names the dialect), append lock 40 (can default), write
// failure or full disk 24, a change without its lock 38, exclusive use
// needed 37, read-only table or memo file 39, a value of the wrong type 33
// or too wide 34, growth past 1,000,000,000 bytes 31. No failure loses data
// already written. A refused DBUSEAREA or DBAPPEND of any kind leaves
// NETERR() true, so a caller that tests it never mistakes a failure for
// success.
//
// Tables read: dBASE III (0x03, 0x83) and compatible versions; dBASE IV
// memo tables (0x8B) with their memos read-only; FoxPro 2 tables (0xF5)
// read-only with their FPT memos. Others are refused by name.
//
// The xBase functions over the selected area (DBUSEAREA, DBGOTOP, FIELDGET,
// DBEVAL, ...) are in selectedarea.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/mounts.h"
#include "platform/table/fielddesc.h"
#include "platform/table/locks.h"
#include "platform/table/movesnapshot.h"
#include "platform/table/order.h"
#include "platform/value/value.h"

namespace dovrel {

inline constexpr int kMaxAreas = 250;

class DbfFile;  // the table file (dbf.h)
namespace tempfiles {
class TempFile;  // a new file beside the one it replaces (tempfiles.h)
}

class WorkArea {
public:
    explicit WorkArea(int number);
    ~WorkArea();
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    int number() const { return number_; }
    bool used() const;  // a table is open here
    const std::string& alias() const { return alias_; }
    const std::string& path() const;      // the DBF file's real path ("" when unused)
    const std::string& memoPath() const;  // the DBT's path ("" without memo)
    bool shared() const;
    bool exclusive() const { return used() && !shared(); }
    bool readOnly() const;
    // The table's language-driver byte (0 when unused or unmarked).
    uint8_t languageDriver() const;
    // Why the table may not be changed ("" when it may).
    std::string readOnlyWhy() const;
    // The table has memo fields but its memo file is missing: it was opened
    // read-only, its memo fields read as empty.
    bool memoMissing() const;
    // A change of the current record (an append among them) is not yet
    // written: a move would write it.
    bool changePending() const;
    // What the open found that the user should be told (a missing memo
    // file, a header count that disagrees with the file), one line each.
    const std::vector<std::string>& openNotes() const;
    // The file system the table lies on and what its mount options risk
    // for shared use, as found at open.
    const MountFacts& mount() const;
    // Who holds a lock refusing [start, start + length) of the table to
    // this area (see tablelock::holderOf); nullopt when none is found.
    std::optional<tablelock::LockHolder> lockHolder(off_t start, off_t length) const;
    // As found at open: the header's record count and the whole records
    // the file holds (0 when unused).
    uint32_t headerCount() const;
    uint32_t recordsInFile() const;
    // Differs for every table opened, in any area, during the run: what was
    // learnt of a table's layout holds while its area's serial stays.
    uint64_t openSerial() const { return openSerial_; }

    // ---- structure ----
    const std::vector<FieldDesc>& fields() const;
    int fieldCount() const { return static_cast<int>(fields().size()); }
    int fieldPos(std::string_view name) const;  // 1-based, 0 when absent
    // The field f describes: the first of its name, type, length and
    // decimals (a table may name two fields alike; this tells them apart by
    // their other traits), else the first of its name; 0 when absent.
    int fieldPosOf(const FieldSpec& f) const;
    // True when more than one field has this name.
    bool nameShared(std::string_view name) const;
    std::vector<FieldSpec> structure() const;
    uint32_t recordLength() const;  // including the deletion flag

    // ---- the current record ----
    const char* record() const;  // raw bytes, recordLength() long
    uint32_t recno() const { return recno_; }
    uint32_t lastRec();  // the header's count (re-read in shared use)
    // The count as a move sees it: in shared use asked of the file once per
    // move snapshot (and at every call outside one), so that records another
    // user appended show at the next key.
    uint32_t lastRecForMove();
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool found() const { return found_; }
    bool deleted() const;    // the current record's deletion flag
    bool atPhantom() const;  // RECNO() = LASTREC() + 1

    // Field i (1-based) of the current record as a Value: C -> Char, N -> Num
    // (width and decimals of the field), D -> Date, L -> Logic, M -> Memo text.
    // NIL for a position out of range.
    Value fieldGet(int pos);
    // Stores v in field i of the current record. In shared use the record
    // (or the file) must be locked, else error 38 (unlocked) is raised. A
    // value of the wrong type raises 33; a number too wide for the field
    // raises 34 and leaves the field unchanged. Returns v.
    // A field is written only when its value changes: storing the value a
    // field already holds (a number in another writer's spelling or in the
    // exponent form, a logical as 't') leaves its bytes as they are. A
    // blank field, the overflow mark of asterisks and unreadable bytes hold
    // no value, so storing any value there writes it.
    Value fieldPut(int pos, const Value& v);
    // Field i's bytes in the current record, as stored ("" out of range).
    std::string_view fieldBytes(int pos) const;
    // Stores bytes as they are into field i of a C, N, D or L field (bytes
    // exactly the field's width): a copy of a field of another record keeps
    // whatever that record held, byte for byte, also what no value of the
    // field's type could give back. Memo fields are stored by their text
    // (two records never share a memo's blocks), so they are refused here
    // with error 33, as are bytes of another width. The same locks as
    // fieldPut are needed. Returns false when nothing was stored.
    bool fieldPutBytes(int pos, std::string_view bytes);

    // ---- movement (through the controlling order when there is one) ----
    void goTop();
    void goBottom();
    // Positions on record n and loads it; n outside 1..LASTREC() gives the
    // phantom record with EOF set. Does not consult the order.
    void goTo(uint32_t n);
    void skip(long n = 1);
    // For seek and the index code: position on n (0 = phantom) and set the
    // flags explicitly.
    void setFound(bool f) { found_ = f; }
    void setEof(bool e) { eof_ = e; }
    void setBof(bool b) { bof_ = b; }

    // ---- changes ----
    // A blank record at the end; false (NETERR) on a refused lock. The
    // record is written, and the header counts it, when it is first
    // committed; until then the area keeps the append lock in shared use.
    bool append();
    void markDeleted(bool deleted);
    void commit();  // writes a changed record and the header now
    // Sets the header's record count to the whole records the file holds
    // (exclusive use only, error 37 otherwise); false when refused or failed.
    bool repairCount();
    void pack();  // exclusive use only (error 37 otherwise)
    void zap();   // exclusive use only (error 37 otherwise)
    // Puts a blank record (not deleted) before record `at` (1..LASTREC()+1):
    // every record from `at` on moves one place up with its bytes (deleted
    // mark and memo pointers included), and every open order is rebuilt on
    // the new numbers. Exclusive use only (error 37 otherwise). As a pack,
    // the new table and indexes are written beside the old ones and take
    // their names together, so a crash leaves all of them as they were or
    // as they will be. Pack and insert refuse (error 32, naming them) while
    // records lie past the header's count, which they would drop. Leaves
    // the pointer on `at`; false when refused or failed (raised).
    bool insertBlank(uint32_t at);

    // ---- locks ----
    bool lockRecord(uint32_t n);  // keeps other record locks
    bool lockRecordOnly();        // RLOCK: releases others, locks the current record
    bool lockFile();              // FLOCK
    // Marks (or unmarks) this area as waiting for the file lock; while
    // another user's area is marked, lockRecord refuses new record locks.
    void markFileLockWait(bool on);
    void unlockAll();  // DBUNLOCK (writes a pending change first)
    bool recordLocked(uint32_t n) const;
    bool fileLocked() const;
    const std::vector<uint32_t>& lockedRecords() const;

    // ---- index orders ----
    std::vector<std::unique_ptr<IndexOrder>>& orders() { return orders_; }
    int focus() const { return focus_; }  // 0 = natural order
    void setFocus(int n);                 // out of range gives 0
    IndexOrder* controllingOrder();

    // From record r, loaded, whose entry in order o (the one o's last step
    // landed on) does not have r's key: steps on in the direction of travel
    // over every such entry to the first whose record has its key, and
    // loads it (true), or to none (false: r is 0, or the record that could
    // not be read). The pass looks at the index and the table once (one
    // move snapshot of its own, renewed after the run hold limit so that a
    // long pass lets another user's change in), and reads the records of
    // the entries ahead in as few reads as their places allow.
    bool passOverStale(IndexOrder& o, uint32_t& r, bool forward);

    // ---- opening and closing (used by DBUSEAREA/DBCLOSEARE) ----
    bool open(const std::string& file, const std::string& alias, bool shared, bool readOnly);
    void close();

    // Internal state shared with the implementation files.
    struct Impl;

private:
    void flushPending();
    void finishAppend();
    void dropAppend();
    void releaseAppendLock();
    bool mayChange(const char* op);
    // The field at pos (1-based) when a value may be stored there now; null,
    // after raising the reason, when there is no table, no such field, or
    // the record may not be changed.
    const FieldDesc* fieldToChange(int pos);
    bool needExclusive(const char* op);
    // True (after raising 39) when the table is read-only.
    bool refuseReadOnly(const char* op);
    // True (after raising 32) when records lie past the header's count.
    bool refuseUncounted(const char* op, const char* what);
    // Installs new files together (tempfiles::installAll); raises on failure.
    bool installTogether(const std::vector<tempfiles::TempFile*>& files, const char* op);
    void beginChange();
    void setPhantom();
    bool load(uint32_t n, int how);
    bool landOn(IndexOrder* o, uint32_t& r, bool forward, int how);
    void moveBy(long n);

    int number_;
    uint64_t openSerial_ = 0;
    std::string alias_;
    std::unique_ptr<Impl> impl_;
    uint32_t recno_ = 0;
    bool bof_ = false;
    bool eof_ = true;
    bool found_ = false;
    std::vector<std::unique_ptr<IndexOrder>> orders_;
    int focus_ = 0;
};

// A single move that passes over this many entries whose key their record
// no longer has finds its index out of step with its table.
inline constexpr uint64_t kOutOfStepEntries = 1000;
// An index found out of step with its table: its file, what was found (a
// sentence without its subject: "records may be missing from its order")
// and the work area it is open in.
struct OutOfStep {
    std::string path;
    std::string why;
    int area = 0;
    const IndexOrder* order = nullptr;  // while it is open
};
// Records that order o of area is out of step with its table, once while it
// is open (o.outOfStepTold and o.outOfStepWhy are set). With identity (the
// index file and the table as they stand), a finding already recorded for
// the same identity in this run is not told again: an index reopened
// unchanged (a window attaches its list anew after each index command) was
// told of when first found.
void noteOutOfStep(IndexOrder& o, int area, const std::string& why, const std::string& identity = "");
// The index files found out of step with their tables since the last call.
std::vector<OutOfStep> takeOutOfStep();
// Forgets every finding, told or not (the program's reset).
void resetOutOfStep();

// The area numbered n (1..kMaxAreas), used or not; nullptr out of range.
WorkArea* workArea(int n);
// The selected area.
WorkArea& currentArea();
// The used area whose alias is name (case ignored); nullptr when none.
WorkArea* areaByAlias(std::string_view name);

}  // namespace dovrel
