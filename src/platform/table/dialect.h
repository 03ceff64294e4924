// Tables of other dialects, read through the engine's own field model.
//
// A dialect table is described at open by a RecordPlan: the ordinary C, N,
// D, L and M fields the rest of the program sees (a "logical record" laid
// out as a dBASE III record, deletion flag first), and for each of them how
// its text is made from the physical record. Records are translated where
// they are read, so the browse, expressions, indexes and the export see
// only ordinary fields. Dialect tables are read, never written.
//
// Visual FoxPro (version 0x30, 0x31, 0x32): the dBASE III header, 32-byte
// field descriptors ended by 0x0D, then a 263-byte backlink area (counted in
// the header length, skipped). Descriptor: name (11), type (1), offset (4,
// not trusted: offsets follow from the lengths), length (1), decimals (1),
// flags (1: 0x01 system field, 0x02 may be null, 0x04 binary).
//   type  stored                               shown as
//   C N F D L  as in dBASE III                 the same (F as N)
//   I     int32 little-endian                  N 11
//   B     IEEE double little-endian            N 20 with its decimals
//   Y     int64 little-endian, 4 decimals      N 21,4
//   T     int32 day number + int32 ms          C 19 "YYYY-MM-DD HH:MM:SS"
//   V     text; a length byte last when short  C of the field's width
//   Q     bytes; a length byte last when short C, two hex digits a byte
//   M     int32 FPT block (or 10 digits)       M
//   G W   int32 FPT block of binary data       C 9 "<general>" / "<blob>"
//   0     _NullFlags: hidden; one bit per V/Q field ("short" bit), then one
//         per field that may be null, in field order
// A null field is shown blank.
//
// Level 7 (version 0x04, 0x8C with a dBASE IV memo file): a 68-byte header
// (the dBASE III one, then the language driver's name at 32), 48-byte field
// descriptors ended by 0x0D, then field properties (counted in the header
// length, skipped). Descriptor: name (32), type (1), length (1), decimals
// (1), the rest unused here.
//   C N F D L   as in dBASE III               the same (F as N)
//   M           10-digit block                M (dBASE IV memo file)
//   B G         10-digit block                C "<binary>" / "<general>"
//   I +         int32 big-endian, sign bit inverted   N 11
//   O           double big-endian, ordered bits       N 21,4
// Timestamps (@) are refused.
//
// dBASE II (version 0x02): header off 0 version, 1 record count (uint16),
// 3 date (MM DD YY), 6 record length (uint16); up to 32 descriptors of 16
// bytes from offset 8, ended by 0x0D: name (11), type (1: C N L), length
// (1), address (2, ignored), decimals (1). Records start at 521 and read
// as they are (dates are C fields in this dialect).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/table/fielddesc.h"

namespace dovrel {

struct FieldPlan {
    // clang-format off
    enum class Op : uint8_t {
        Copy, Varchar, Varbinary, Int32, Double, Currency, DateTime, Memo4, Marker,
        Int32Flipped,   // level 7 I and +: big-endian, sign bit inverted
        DoubleFlipped,  // level 7 O: big-endian; sign bit inverted when set, all bits when clear
    };
    // clang-format on
    Op op = Op::Copy;
    uint32_t src = 0;     // offset in the physical record
    uint32_t srcLen = 0;  // bytes in the physical record
    uint32_t dst = 0;     // offset in the logical record
    uint32_t dstLen = 0;  // width in the logical record
    int dec = 0;
    int nullBit = -1;    // bit of _NullFlags set when the field is null
    int shortBit = -1;   // bit of _NullFlags set when a V/Q value is shorter than the field
    std::string marker;  // the text of a Marker field
};

struct RecordPlan {
    std::vector<FieldDesc> fields;  // as the program sees them
    std::vector<FieldPlan> plans;   // one per field
    uint32_t logicalLength = 1;
    uint32_t nullFlags = 0;     // offset of _NullFlags in the physical record
    uint32_t nullFlagsLen = 0;  // 0: the table has none
    bool hasMemo = false;
};

namespace dialect {

// Builds the plan of a Visual FoxPro table from its field descriptors
// (desc: the header bytes from offset 32 to the header length). Returns ""
// or why the descriptors cannot be read.
std::string planFoxPro(const unsigned char* desc, size_t descLen, uint32_t recLen, RecordPlan& plan);

// The same for a level 7 table.
std::string planLevel7(const unsigned char* desc, size_t descLen, uint32_t recLen, RecordPlan& plan);

// The same for a dBASE II table (desc: the bytes from offset 8 to 521).
std::string planDbase2(const unsigned char* desc, size_t descLen, uint32_t recLen, RecordPlan& plan);

// Writes the logical record of the physical record phys (recLen bytes) into
// out (plan.logicalLength bytes).
void translate(const RecordPlan& plan, const char* phys, char* out);

}  // namespace dialect
}  // namespace dovrel
