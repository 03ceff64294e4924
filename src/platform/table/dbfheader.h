// The parse of a table file's header: the bytes at the start of the file
// (the fixed header and the field descriptors) in, the table's layout or
// the damage found out. It reads nothing but the bytes it is given, so the
// file work (opening, locking, reading the bytes, counting the records)
// stays with the table file (dbf.h), and the parse can be tested and fuzzed
// on bytes alone.
//
// Layouts read (integers little-endian; see dbf.h and dialect.h):
//   version     header                      descriptors
//   0x03 0x83   32 bytes                    32 bytes each from 32, ended by 0x0D
//   0x8B 0x7B   as 0x03 (dBASE IV memo file)
//   0x84
//   0xF5        as 0x03 (FoxPro memo file); read only
//   0x30-0x32   as 0x03, then a backlink    translated (dialect.h); read only
//   0x04 0x8C   68 bytes                    48 bytes each from 68; translated; read only
//   0x02        8 bytes, records at 521     16 bytes each from 8; translated; read only
// Every other version byte is refused by name.
//
// Guarantees: no byte past the `n` given is read; the header length is never
// taken past the file's size; descriptors are counted from the header length
// (stopping at 0x0D or 0x00), never past it; the record length equals the sum
// of the field lengths plus one. A fault carries the message the open raises
// as the corruption error, with the dialect's name before it for a table of
// another dialect ("Visual FoxPro table: ...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/table/dbt.h"
#include "platform/table/dialect.h"
#include "platform/table/fielddesc.h"

namespace dovrel {

struct DbfHeader {
    // What is wrong with the bytes, in the order the parse looks.
    enum class Fault {
        None,
        Short,        // fewer than the 32 bytes of a header
        Unsupported,  // a version byte of a dialect that is not read
        Encrypted,    // the encryption flag (offset 15) is set
        Lengths,      // the header or record length cannot be right for the file
        Descriptors,  // fewer bytes than the header length were given
        Fields,       // a descriptor is damaged, or the record length does not match the fields
    };
    Fault fault = Fault::None;
    std::string problem;  // the message of a fault, "" without one

    // Known once the fault, if any, is not an early one (earlyFault()).
    uint8_t version = 0;
    uint8_t languageDriver = 0;    // offset 29 (0 for dBASE II, which has none)
    bool productionIndex = false;  // offset 28 flags an MDX or CDX index
    // True when the table is never changed here: FoxPro, the dialects read
    // through a translation, and tables with a production index.
    bool readOnly = false;
    // Why a translated dialect table is read only ("" for the others).
    std::string dialectWhy;

    // Known when there is no fault.
    uint32_t headerLength = 0;  // offset of record 1
    uint32_t recordLength = 0;  // of the physical record, deletion flag included
    uint32_t headerCount = 0;   // the record count the header gives
    std::vector<FieldDesc> fields;
    bool hasMemoFields = false;
    MemoKind memoKind = MemoKind::None;  // None when no field is a memo
    std::unique_ptr<RecordPlan> plan;    // a translated dialect's records

    // A fault found before the read-only facts are known: the table is not
    // one that is read at all.
    bool earlyFault() const {
        return fault == Fault::Short || fault == Fault::Unsupported || fault == Fault::Encrypted;
    }
};

// How many bytes from the start of the file the parse of a table whose
// first 32 bytes are `first` needs: its header length (the fixed 521 of
// dBASE II).
uint32_t dbfHeaderLength(const unsigned char* first);

// Parses the first n bytes of a table file that is fileSize bytes long. The
// bytes should run to the header length (dbfHeaderLength) where the file
// holds that many; fewer is the Descriptors fault.
DbfHeader parseDbfHeader(const unsigned char* bytes, size_t n, uint64_t fileSize);

// The dialect named by a version byte, for messages ("" for the ones read).
std::string dialectName(uint8_t version);

}  // namespace dovrel
