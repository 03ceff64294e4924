// The interface between a work area and the index orders open on it.
//
// A work area keeps an ordered list of IndexOrder objects; entry 1 (index 0)
// is the controlling order unless focus is moved. The work area owns record
// I/O and locking; an order owns its index file. The work area calls:
//   - navigation (first/last/next/prev/seek) when an order controls;
//   - upkeep around every change of a record's bytes:
//       beforeChange(recno)  before the record buffer is first modified
//                            (the order notes the record's current key),
//       afterWrite(recno)    after the changed buffer was written (the order
//                            moves the entry when the key changed),
//       appended(recno)      after a new record was written,
//       rebuild()            after a pack, and cleared() after a zap.
// While any of these run, the area is selected and positioned on recno with
// the record's bytes loaded, so the key expression can be evaluated.
//
// Key expressions are compiled by the expression services, which sit above
// the table engine: they install a KeyCompiler at start-up (see below).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/value/value.h"

namespace dovrel {

class IndexOrder {
public:
    virtual ~IndexOrder() = default;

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
    virtual void afterWrite(uint32_t recno) = 0;
    virtual void appended(uint32_t recno) = 0;
    virtual void rebuild() = 0;
    virtual void cleared() = 0;
};

// Compiles key expression text against work area `area` into a block that
// gives the key value of the area's current record. Returns nullptr (after
// raising the error object) when the text does not compile.
using KeyCompiler = std::function<std::shared_ptr<CodeBlock>(const std::string& text, int area)>;
void setKeyCompiler(KeyCompiler compiler);
const KeyCompiler& keyCompiler();

}  // namespace dovrel
