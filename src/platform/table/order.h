// The interface between a work area and the index orders open on it.
//
// A work area keeps an ordered list of IndexOrder objects; entry 1 (index 0)
// is the controlling order unless focus is moved. The work area owns record
// I/O and locking; an order owns its index file. The work area calls:
//   - navigation (first/last/next/prev/seek) when an order controls;
//   - upkeep around every change of a record's bytes:
//       beforeChange(recno)  before the record buffer is first modified
//                            (the order notes the record's current key),
//       beforeWrite(recno)   just before the changed buffer is written (the
//                            order adds the entry under the new key when
//                            the key changed),
//       afterWrite(recno)    after the changed buffer was written (the order
//                            removes the entry under the old key),
//       writeFailed(recno)   instead of afterWrite when the change was not
//                            written, or was written back (the order takes
//                            back what beforeWrite added and forgets the
//                            old key),
//       undoWrite(recno)     after afterWrite (one that failed too), when
//                            the record's old bytes
//                            were written back because another order's
//                            upkeep failed (the order puts the old entry
//                            back and takes the new one out),
//       appended(recno)      after a new record was written and before the
//                            table's header counts it,
//       takeBackAppended(recno)  when that record will not be counted after
//                            all (another order, or the count, failed),
//       rebuild()            after a pack, and cleared() after a zap.
//   beforeWrite, afterWrite and appended answer false when the index could
//   not be written (the failure was raised): the area then undoes the whole
//   change, so a failure leaves the table, its memos and every index as
//   they were. The undoing steps raise nothing (the user has been told of
//   the failure); when they cannot be written either (a disk that takes no
//   write at all), what is left is what a crash leaves.
//   The order of these steps means a crash at any point leaves each index
//   with at most an extra entry (one whose key its record no longer has, or
//   of a record the header does not count), never without the record's
//   entry: navigation passes over such entries (entryMatches).
// While any of these run, the area is selected and positioned on recno with
// the record's bytes loaded, so the key expression can be evaluated.
//   - a pack asks each order for a pending rebuild before the table is
//     packed: the order is given every record kept, with its new number,
//     writes the new index beside the old one, and is put in place right
//     after the packed table (orders without one get rebuild() after).
//
// Key expressions are compiled by the expression services, which sit above
// the table engine: they install a KeyCompiler at start-up (see below).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/table/tempfiles.h"
#include "platform/value/value.h"

namespace dovrel {

class IndexOrder {
public:
    // A notice of this order's being out of step that nobody took yet goes
    // with it (see takeOutOfStep).
    virtual ~IndexOrder();

    virtual std::string bagName() const = 0;  // the index file's path
    virtual std::string keyText() const = 0;  // the key expression (ORDKEY)
    virtual char keyType() const = 0;         // 'C', 'N', 'D' or 'L'

    // Navigation in key order. Record numbers; 0 means "none" (past either
    // end). next/prev step from the entry of record `from`.
    virtual uint32_t first() = 0;
    virtual uint32_t last() = 0;
    virtual uint32_t next(uint32_t from) = 0;
    virtual uint32_t prev(uint32_t from) = 0;
    // Positions on the first key >= key (a shorter text matches the first key
    // that begins with it). Returns that record, 0 when past the end; found
    // tells whether the key matched.
    virtual uint32_t seek(const Value& key, bool& found) = 0;

    // Upkeep (see the file comment).
    virtual void beforeChange(uint32_t recno) = 0;
    virtual bool afterWrite(uint32_t recno) = 0;
    virtual bool appended(uint32_t recno) = 0;
    virtual void rebuild() = 0;
    virtual void cleared() = 0;
    virtual bool beforeWrite(uint32_t /*recno*/) { return true; }
    virtual void writeFailed(uint32_t /*recno*/) {}
    virtual void undoWrite(uint32_t /*recno*/) {}
    virtual void takeBackAppended(uint32_t /*recno*/) {}

    // True when the entry the last navigation step landed on has the key of
    // the record now loaded in the area (see the file comment).
    virtual bool entryMatches(uint32_t /*recno*/) { return true; }
    // The records of up to max entries beyond the one the last navigation
    // step landed on, in the direction of travel, nearest first, into out,
    // without moving: what a pass over entries that do not match their
    // records reads ahead. Empty when the order cannot tell.
    virtual void upcoming(bool /*forward*/, size_t /*max*/, std::vector<uint32_t>& out) { out.clear(); }

    // Set once the user was told that this order is out of step with its
    // table (see takeOutOfStep), so that it is told once; outOfStepWhy says
    // what was found ("" while nothing was).
    bool outOfStepTold = false;
    std::string outOfStepWhy;

    // A rebuild that takes the records one by one (see the file comment).
    class PendingRebuild {
    public:
        virtual ~PendingRebuild() = default;  // an unfinished rebuild leaves nothing behind
        // The area is positioned on the record that becomes number recno.
        virtual bool add(uint32_t recno) = 0;
        // Writes the new index beside the old one; false after raising.
        virtual bool finish() = 0;
        // Renames it over the old one and goes on with it (after
        // tempfiles::installAll gave it its name: goes on with it).
        virtual bool install() = 0;
        // The new file written by finish().
        virtual tempfiles::TempFile* file() = 0;
    };
    virtual std::unique_ptr<PendingRebuild> startRebuild() { return nullptr; }
};

// Compiles key expression text against work area `area` into a block that
// gives the key value of the area's current record, changing nothing when
// it runs. Returns nullptr (after raising the error object, which names
// `file`) when the text does not compile or could change data or wait.
using KeyCompiler =
    std::function<std::shared_ptr<CodeBlock>(const std::string& text, int area, const std::string& file)>;
void setKeyCompiler(KeyCompiler compiler);
const KeyCompiler& keyCompiler();

}  // namespace dovrel
