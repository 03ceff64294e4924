// The table header parse (see dbfheader.h). Every offset and length taken
// from the bytes is checked against the bytes given before it is used.
#include "platform/table/dbfheader.h"

#include <cctype>
#include <cstdio>

namespace dovrel {

namespace {

// The fixed header of a dBASE II table: records start here.
constexpr uint32_t kDbase2Header = 521;

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::string hex2(uint8_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", v);
    return b;
}

DbfHeader faulty(DbfHeader h, DbfHeader::Fault fault, std::string problem) {
    h.fault = fault;
    h.problem = std::move(problem);
    return h;
}

// The dBASE III field descriptors of desc (the header bytes from 32 to the
// header length) into h.fields; "" or what is wrong with them.
std::string readFields(const unsigned char* desc, size_t descLen, DbfHeader& h) {
    std::string problem;
    uint32_t offset = 1;
    for (size_t slot = 0; slot + 32 <= descLen && problem.empty(); slot += 32) {
        const unsigned char* d = desc + slot;
        if (d[0] == 0x0D || d[0] == 0x00) break;
        FieldDesc fd1;
        for (int i = 0; i < 11 && d[i]; ++i) fd1.name += static_cast<char>(std::toupper(d[i]));
        char t = static_cast<char>(std::toupper(d[11]));
        uint32_t len = d[16];
        int dec = d[17];
        switch (t) {
            case 'C':
                len += static_cast<uint32_t>(dec) << 8;
                dec = 0;
                break;
            case 'F': t = 'N'; [[fallthrough]];
            case 'N':
                if (dec > 0 && static_cast<uint32_t>(dec) + 1 >= len)
                    problem = "numeric field " + fd1.name + " has too many decimals";
                break;
            case 'D':
                if (len != 8) problem = "date field " + fd1.name + " is not 8 bytes wide";
                dec = 0;
                break;
            case 'L': dec = 0; break;
            case 'M':
                dec = 0;
                h.hasMemoFields = true;
                break;
            default:
                problem =
                    std::string("field ") + fd1.name + " has type '" +
                    (std::isprint(static_cast<unsigned char>(d[11])) ? std::string(1, static_cast<char>(d[11]))
                                                                     : hex2(d[11])) +
                    "', which is not supported";
        }
        if (fd1.name.empty()) problem = "a field descriptor has no name";
        if (len == 0 && problem.empty()) problem = "field " + fd1.name + " has length 0";
        fd1.type = t;
        fd1.len = len;
        fd1.dec = dec;
        fd1.offset = offset;
        offset += len;
        h.fields.push_back(std::move(fd1));
    }
    if (problem.empty() && offset != h.recordLength)
        problem = "record length " + std::to_string(h.recordLength) + " does not match the fields (" +
                  std::to_string(offset) + ")";
    return problem;
}

}  // namespace

std::string dialectName(uint8_t v) {
    // clang-format off
    switch (v) {
        case 0x03: case 0x83: case 0x05: return "";
        case 0x8B: case 0x7B: case 0x84: return "";
        case 0x02: return "dBASE II table";
        case 0x04: case 0x8C: return "dBASE level 7 table";
        case 0x8E: case 0x43: case 0x63: case 0xCB: return "dBASE IV SQL table";
        case 0x30: case 0x31: case 0x32: return "Visual FoxPro table";
        case 0xF5: return "";
        case 0xFB: return "FoxBASE table with memo";
        case 0xE5: return "table with SMT memo file";
        default: return "unknown table format (version byte " + hex2(v) + ")";
    }
    // clang-format on
}

uint32_t dbfHeaderLength(const unsigned char* first) { return first[0] == 0x02 ? kDbase2Header : le16(first + 8); }

DbfHeader parseDbfHeader(const unsigned char* bytes, size_t n, uint64_t fileSize) {
    using Fault = DbfHeader::Fault;
    DbfHeader h;
    if (n < 32)
        return faulty(std::move(h), Fault::Short,
                      fileSize == 0 ? "file is 0 bytes long" : "file is too short for a table header");
    const uint8_t v = bytes[0];
    const bool foxPro = v == 0x30 || v == 0x31 || v == 0x32;
    const bool level7 = v == 0x04 || v == 0x8C;
    // dBASE II: an 8-byte header (version, count uint16, date MM DD
    // YY, record length uint16), 16-byte descriptors, records at 521.
    const bool dbase2 = v == 0x02;
    const bool translated = foxPro || level7 || dbase2;
    const std::string dialect = translated ? "" : dialectName(v);
    // Damage in a dialect table is reported with the dialect's name.
    const std::string kind = translated ? dialectName(v) + ": " : std::string();
    if (!dialect.empty()) return faulty(std::move(h), Fault::Unsupported, dialect + ": not supported");
    if (bytes[15] == 1 && !dbase2) return faulty(std::move(h), Fault::Encrypted, "encrypted table: not supported");

    h.version = v;
    h.languageDriver = dbase2 ? 0 : bytes[29];
    // FoxPro tables are read, never written: their structural index
    // (byte 28) would not follow the changes.
    if (v == 0xF5) h.readOnly = true;
    // Tables of other dialects are read through a translation of their
    // records and never written.
    if (translated) {
        h.readOnly = true;
        h.dialectWhy = foxPro   ? "Visual FoxPro tables are read-only here"
                       : level7 ? "dBASE level 7 tables are read-only here"
                                : "dBASE II tables are read-only here";
    }
    // A production index (dBASE IV MDX, FoxPro structural CDX), flagged
    // in byte 28, is kept by its own program on every change; changes
    // made here would leave it stale, so such tables are read only.
    if ((bytes[28] & 0x01) && !dbase2) {
        h.productionIndex = true;
        h.readOnly = true;
    }

    h.headerLength = dbfHeaderLength(bytes);
    h.recordLength = dbase2 ? le16(bytes + 6) : le16(bytes + 10);
    if (h.headerLength < 32 || h.headerLength > fileSize || h.recordLength == 0)
        return faulty(std::move(h), Fault::Lengths, kind + "table header is damaged (header or record length)");
    const uint32_t descAt = dbase2 ? 8 : 32;
    if (n < h.headerLength)
        return faulty(std::move(h), Fault::Descriptors, kind + "field descriptors cannot be read");
    const unsigned char* desc = bytes + descAt;
    const size_t descLen = h.headerLength - descAt;

    std::string problem;
    // A level 7 header is 68 bytes: its descriptors start there.
    if (level7 && descLen < 36) problem = "table header is damaged (header length)";
    if (translated && problem.empty()) {
        auto plan = std::make_unique<RecordPlan>();
        problem = foxPro   ? dialect::planFoxPro(desc, descLen, h.recordLength, *plan)
                  : level7 ? dialect::planLevel7(desc + 36, descLen - 36, h.recordLength, *plan)
                           : dialect::planDbase2(desc, descLen, h.recordLength, *plan);
        if (problem.empty()) {
            h.fields = plan->fields;
            h.hasMemoFields = plan->hasMemo;
            h.plan = std::move(plan);
        }
    } else if (!translated) {
        problem = readFields(desc, descLen, h);
    }
    if (!problem.empty()) return faulty(std::move(h), Fault::Fields, kind + problem);

    if (h.hasMemoFields)
        h.memoKind = v == 0xF5 || foxPro                               ? MemoKind::Fpt
                     : (v == 0x8B || v == 0x7B || v == 0x84 || level7) ? MemoKind::Dbt4
                                                                       : MemoKind::Dbt3;
    h.headerCount = dbase2 ? le16(bytes + 1) : le32(bytes + 4);
    return h;
}

}  // namespace dovrel
