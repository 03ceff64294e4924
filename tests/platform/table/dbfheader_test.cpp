// The table header parse on bytes alone: good headers of every layout the
// engine reads, and every kind of damage it names, with the message the
// open raises. Each parse gets a buffer of exactly the bytes given, so the
// sanitizers see any read past them.
#include "platform/table/dbfheader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/error.h"
#include "platform/table/dbf.h"
#include "support/tablebytes.h"
#include "tabletest.h"

namespace dovrel {
namespace {

using test::dbase2Table;
using test::dbase3Table;
using test::Field;
using test::foxTable;
using test::level7Table;
using Fault = DbfHeader::Fault;

// Parses the first n bytes of file (all of it when n is npos); the file's
// size is that of the whole string.
DbfHeader parse(const std::string& file, size_t n = std::string::npos) {
    // The vector holds min(n, file.size()) bytes, so npos stands for the whole file. For an empty
    // file it is empty and data() may be null, which means the parser has to look at the count
    // before it touches the pointer.
    const std::vector<unsigned char> bytes(file.begin(),
                                           file.begin() + static_cast<long>(std::min(n, file.size())));
    // The bytes at hand and the size of the file go in separately. With 100 bytes of a file whose
    // header is 161 long, the lengths agree with the file but the descriptors are incomplete, and
    // that is a different fault from a header that runs past the file.
    return parseDbfHeader(bytes.data(), bytes.size(), file.size());
}

// The file with bytes written over it at `at`.
std::string patched(std::string file, size_t at, const std::string& bytes) {
    // The replacement has the length of `bytes`, so a patch inside the file leaves its size alone;
    // one that ran over the end would lengthen it. A plain literal stops at its first zero byte,
    // which is why patches holding zeros are passed as std::string with an explicit count.
    return file.replace(at, bytes.size(), bytes);
}

// The fields as "NAME type len.dec@offset", one string.
std::string layout(const std::vector<FieldDesc>& fields) {
    std::string s;
    // Offsets count from the start of the record, where byte 0 is the deletion mark, so a first
    // field shows as @1. For kPlain the result begins "NAME C10.0@1 AMOUNT N8.2@11": NAME fills
    // bytes 1 to 10 and AMOUNT starts right after it.
    for (const FieldDesc& f : fields)
        s += (s.empty() ? "" : " ") + f.name + " " + f.type + std::to_string(f.len) + "." + std::to_string(f.dec) +
             "@" + std::to_string(f.offset);
    return s;
}

// The widths give the lengths expected below: a record is 1 + 10 + 8 + 8 + 1 = 28 bytes, and the
// header is 32 + 4 * 32 + 1 = 161, the last byte being the 0x0D that ends the descriptors.
const std::vector<Field> kPlain = {
    {"NAME", 'C', 10, 0, 0}, {"AMOUNT", 'N', 8, 2, 0}, {"BORN", 'D', 8, 0, 0}, {"OK", 'L', 1, 0, 0}};
// Here a record is 1 + 10 + 10 = 21 bytes and the header 32 + 2 * 32 + 1 = 97.
const std::vector<Field> kMemo = {{"NAME", 'C', 10, 0, 0}, {"NOTES", 'M', 10, 0, 0}};
// The first literal covers the deletion mark, NAME padded to 10 and AMOUNT (19 bytes), then come 8
// for BORN and 1 for OK. The total has to stay 28, in step with kPlain.
const std::string kPlainRecord =
    " Ann       12345.67"
    "20240229"
    "T";
// All blanks: a record that is not deleted, with an empty name and no memo block.
const std::string kMemoRecord = std::string(21, ' ');

TEST(DbfHeaderParse, GoodHeadersOfEveryLayoutRead) {
    const std::string plain = dbase3Table(0x03, kPlain, {kPlainRecord, kPlainRecord});
    // Expected header lengths follow from the layouts: Visual FoxPro adds 263 bytes after the
    // terminator (32 + 2 * 32 + 1 + 263 = 360), level 7 has 68 fixed bytes and 48 per field (68 +
    // 2 * 48 + 1 = 165), and dBASE II has one fixed size, 521. recordLength is the stored length,
    // but `fields` describes the record after translation. So a Visual FoxPro ID of 4 bytes
    // becomes N11 and moves NAME from offset 5 to 12, while recordLength stays 1 + 4 + 6 = 11.
    struct Case {
        const char* what;
        std::string file;
        uint8_t version;
        uint32_t headerLength, recordLength, count;
        std::string fields;
        MemoKind memo;
        bool readOnly;
        std::string dialectWhy;
        bool translated;
    } cases[] = {
        {"dBASE III", plain, 0x03, 161, 28, 2, "NAME C10.0@1 AMOUNT N8.2@11 BORN D8.0@19 OK L1.0@27",
         MemoKind::None, false, "", false},
        {"dBASE III with a DBT memo", dbase3Table(0x83, kMemo, {kMemoRecord}), 0x83, 97, 21, 1,
         "NAME C10.0@1 NOTES M10.0@11", MemoKind::Dbt3, false, "", false},
        {"dBASE IV memo", dbase3Table(0x8B, kMemo, {}), 0x8B, 97, 21, 0, "NAME C10.0@1 NOTES M10.0@11",
         MemoKind::Dbt4, false, "", false},
        {"FoxPro memo: read only", dbase3Table(0xF5, kMemo, {}), 0xF5, 97, 21, 0, "NAME C10.0@1 NOTES M10.0@11",
         MemoKind::Fpt, true, "", false},
        {"a memo field in a table marked without memo", dbase3Table(0x03, kMemo, {}), 0x03, 97, 21, 0,
         "NAME C10.0@1 NOTES M10.0@11", MemoKind::Dbt3, false, "", false},
        {"production index flag: read only", patched(plain, 28, "\x01"), 0x03, 161, 28, 2,
         "NAME C10.0@1 AMOUNT N8.2@11 BORN D8.0@19 OK L1.0@27", MemoKind::None, true, "", false},
        {"C wider than 255, F read as N, lower-case names and types",
         dbase3Table(0x03, {{"long", 'c', 300, 0, 0}, {"Rate", 'F', 10, 3, 0}}, {}), 0x03, 97, 311, 0,
         "LONG C300.0@1 RATE N10.3@301", MemoKind::None, false, "", false},
        {"descriptors ended by 0x0D with filler after it", patched(plain + std::string(8, '\0'), 8, "\xA9"), 0x03,
         169, 28, 2, "NAME C10.0@1 AMOUNT N8.2@11 BORN D8.0@19 OK L1.0@27", MemoKind::None, false, "", false},
        {"Visual FoxPro", foxTable({{"ID", 'I', 4, 0, 0}, {"NAME", 'C', 6, 0, 0}}, {}), 0x30, 360, 11, 0,
         "ID N11.0@1 NAME C6.0@12", MemoKind::None, true, "Visual FoxPro tables are read-only here", true},
        {"Visual FoxPro with memo", foxTable({{"NOTES", 'M', 4, 0, 0}}, {}, 0x31), 0x31, 328, 5, 0,
         "NOTES M10.0@1", MemoKind::Fpt, true, "Visual FoxPro tables are read-only here", true},
        {"level 7", level7Table({{"CODE", 'C', 4, 0, 0}, {"NOTES", 'M', 10, 0, 0}}, {std::string(15, ' ')}), 0x8C,
         165, 15, 1, "CODE C4.0@1 NOTES M10.0@5", MemoKind::Dbt4, true, "dBASE level 7 tables are read-only here",
         true},
        {"dBASE II", dbase2Table({{"NAME", 'C', 5, 0, 0}, {"QTY", 'N', 4, 1, 0}}, {"*Ann   2.5"}), 0x02, 521, 10,
         1, "NAME C5.0@1 QTY N4.1@6", MemoKind::None, true, "dBASE II tables are read-only here", true},
    };
    for (const Case& c : cases) {
        const DbfHeader h = parse(c.file);
        // A header with a fault need not have its other members filled, so the test stops here and
        // shows the problem text instead of a run of follow-on mismatches.
        ASSERT_EQ(h.fault, Fault::None) << c.what << ": " << h.problem;
        EXPECT_EQ(h.problem, "") << c.what;
        EXPECT_EQ(h.version, c.version) << c.what;
        EXPECT_EQ(h.headerLength, c.headerLength) << c.what;
        EXPECT_EQ(h.recordLength, c.recordLength) << c.what;
        EXPECT_EQ(h.headerCount, c.count) << c.what;
        EXPECT_EQ(layout(h.fields), c.fields) << c.what;
        // The kind does not follow from the version byte alone. Version 0x03 gives None for kPlain
        // but Dbt3 once a field of type M is present.
        EXPECT_EQ(h.memoKind, c.memo) << c.what;
        EXPECT_EQ(h.hasMemoFields, c.memo != MemoKind::None) << c.what;
        EXPECT_EQ(h.readOnly, c.readOnly) << c.what;
        EXPECT_EQ(h.dialectWhy, c.dialectWhy) << c.what;
        // Read-only and translated are separate facts. The FoxPro memo table and the table with a
        // production index are read-only yet have no plan, since their records need no conversion.
        EXPECT_EQ(h.plan != nullptr, c.translated) << c.what;
        if (h.plan) {
            EXPECT_EQ(layout(h.plan->fields), c.fields) << c.what;
        }
        // The length is worked out a second time from the raw bytes and has to agree with the full
        // parse. No size is passed, so the caller must supply enough bytes for the header start.
        // In dBASE II the descriptors begin at byte 8, where the other layouts keep the header
        // length.
        EXPECT_EQ(dbfHeaderLength(reinterpret_cast<const unsigned char*>(c.file.data())), c.headerLength)
            << c.what;
    }
    // The language driver is kept; dBASE II has none (its byte 29 is a descriptor's).
    EXPECT_EQ(parse(patched(plain, 29, "\x57")).languageDriver, 0x57);
    EXPECT_EQ(parse(foxTable({{"ID", 'I', 4, 0, 0}}, {})).languageDriver, 0x03);
    EXPECT_EQ(parse(patched(dbase2Table({{"NAME", 'C', 5, 0, 0}}, {}), 29, "\x57")).languageDriver, 0);
    // Neither the encryption flag nor the production index flag mean anything in dBASE II.
    const std::string two = dbase2Table({{"AAAAAAAAAAA", 'C', 5, 0, 0}, {"B", 'C', 1, 0, 0}}, {});
    // Bytes 15 and 28 fall inside the names of the first and second descriptors here (bytes 8 to
    // 18 and 24 to 34), which is why the table needs two fields and a first name of 11 characters.
    EXPECT_EQ(parse(patched(patched(two, 15, "\x01"), 28, "\x01")).fault, Fault::None);
}

TEST(DbfHeaderParse, EveryDamageIsNamedAsTheOpenReportsIt) {
    const std::string plain = dbase3Table(0x03, kPlain, {kPlainRecord});
    const std::string fox = foxTable({{"ID", 'I', 4, 0, 0}, {"NAME", 'C', 6, 0, 0}}, {});
    const std::string seven = level7Table({{"CODE", 'C', 4, 0, 0}}, {});
    const std::string two = dbase2Table({{"NAME", 'C', 5, 0, 0}}, {});
    // With kAll the parser sees the whole file; a smaller `given` plays a read that stopped early
    // while the file size stays the true one.
    constexpr size_t kAll = std::string::npos;
    // The cases run in the order the checks apply: size, version, encryption, lengths, descriptors
    // present, then the fields. Each patch has to pass the earlier checks to reach its own. A
    // level 7 header length of 0x40 = 64 passes the general minimum of 32 and fails the 68 of its
    // layout. AMOUNT is 8 wide, and 7 decimals leave no room for a digit and the point. A 0x0D at
    // byte 32 ends the list before the first field, leaving a sum of 1 for the deletion mark.
    // Messages for translated dialects carry the dialect's name in front.
    struct Case {
        const char* what;
        std::string file;
        size_t given;
        Fault fault;
        std::string problem;
    } cases[] = {
        {"empty file", "", kAll, Fault::Short, "file is 0 bytes long"},
        {"shorter than a header", plain.substr(0, 31), kAll, Fault::Short, "file is too short for a table header"},
        {"a header the file holds but was not read", plain, 20, Fault::Short,
         "file is too short for a table header"},
        {"FoxBASE", patched(plain, 0, "\xFB"), kAll, Fault::Unsupported, "FoxBASE table with memo: not supported"},
        {"SMT memo", patched(plain, 0, "\xE5"), kAll, Fault::Unsupported,
         "table with SMT memo file: not supported"},
        {"dBASE IV SQL", patched(plain, 0, "\x8E"), kAll, Fault::Unsupported, "dBASE IV SQL table: not supported"},
        {"unknown version byte", patched(plain, 0, "\x77"), kAll, Fault::Unsupported,
         "unknown table format (version byte 0x77): not supported"},
        {"version byte 0", patched(plain, 0, std::string(1, '\0')), kAll, Fault::Unsupported,
         "unknown table format (version byte 0x00): not supported"},
        {"encrypted", patched(plain, 15, "\x01"), kAll, Fault::Encrypted, "encrypted table: not supported"},
        {"header length below 32", patched(plain, 8, std::string("\x10\x00", 2)), kAll, Fault::Lengths,
         "table header is damaged (header or record length)"},
        {"header length past the file", patched(plain, 8, std::string("\xff\x7f", 2)), kAll, Fault::Lengths,
         "table header is damaged (header or record length)"},
        {"record length 0", patched(plain, 10, std::string("\x00\x00", 2)), kAll, Fault::Lengths,
         "table header is damaged (header or record length)"},
        {"Visual FoxPro header length past the file", patched(fox, 9, "\x7f"), kAll, Fault::Lengths,
         "Visual FoxPro table: table header is damaged (header or record length)"},
        {"dBASE II shorter than its fixed header", two.substr(0, 300), kAll, Fault::Lengths,
         "dBASE II table: table header is damaged (header or record length)"},
        {"descriptors not all read", plain, 100, Fault::Descriptors, "field descriptors cannot be read"},
        {"dBASE II descriptors not all read", two, 200, Fault::Descriptors,
         "dBASE II table: field descriptors cannot be read"},
        {"level 7 header shorter than 68", patched(seven, 8, std::string("\x40\x00", 2)), kAll, Fault::Fields,
         "dBASE level 7 table: table header is damaged (header length)"},
        {"numeric decimals too many", patched(plain, 32 + 32 + 17, "\x07"), kAll, Fault::Fields,
         "numeric field AMOUNT has too many decimals"},
        {"date not 8 wide", patched(plain, 32 + 64 + 16, "\x07"), kAll, Fault::Fields,
         "date field BORN is not 8 bytes wide"},
        {"unknown printable type", patched(plain, 32 + 11, "X"), kAll, Fault::Fields,
         "field NAME has type 'X', which is not supported"},
        {"unknown unprintable type", patched(plain, 32 + 11, "\x01"), kAll, Fault::Fields,
         "field NAME has type '0x01', which is not supported"},
        {"length 0", patched(plain, 32 + 96 + 16, std::string(1, '\0')), kAll, Fault::Fields,
         "field OK has length 0"},
        {"record length not the sum", patched(plain, 10, std::string("\x1d\x00", 2)), kAll, Fault::Fields,
         "record length 29 does not match the fields (28)"},
        {"no descriptors at all", patched(plain, 32, "\x0D"), kAll, Fault::Fields,
         "record length 28 does not match the fields (1)"},
        {"Visual FoxPro record length not the sum", patched(fox, 10, "\x63"), kAll, Fault::Fields,
         "Visual FoxPro table: record length 99 does not match the fields (11)"},
        {"Visual FoxPro descriptor without a name", patched(fox, 32, std::string(1, '\0')), kAll, Fault::Fields,
         "Visual FoxPro table: a field descriptor has no name"},
        {"dBASE II type it does not have", dbase2Table({{"WHEN", 'D', 8, 0, 0}}, {}), kAll, Fault::Fields,
         "dBASE II table: field WHEN has type 'D', which is not supported"},
    };
    for (const Case& c : cases) {
        const DbfHeader h = parse(c.file, c.given);
        // Unlike the test of good headers, a mismatch here does not stop the loop, so one run
        // shows every case that differs.
        EXPECT_EQ(h.fault, c.fault) << c.what << ": " << h.problem;
        EXPECT_EQ(h.problem, c.problem) << c.what;
        // Early faults are the three found before the read-only facts are settled. For the later
        // ones an open can still choose between refusing as read-only and reporting the damage.
        EXPECT_EQ(h.earlyFault(),
                  c.fault == Fault::Short || c.fault == Fault::Unsupported || c.fault == Fault::Encrypted)
            << c.what;
    }
}

// The read-only facts are known before the lengths are looked at: an
// exclusive open of a table that may not be changed is refused as read-only
// (39) even when its lengths are damaged, and a shared open reports the damage.
TEST(DbfHeaderParse, ReadOnlyFactsComeBeforeTheLengthDamage) {
    // Version 0xF5 makes the table read-only, and zeroing bytes 10 and 11 makes its record length
    // 0, so both reasons for refusal are present in one header.
    const std::string damaged = patched(dbase3Table(0xF5, kMemo, {}), 10, std::string("\x00\x00", 2));
    const DbfHeader h = parse(damaged);
    EXPECT_EQ(h.fault, Fault::Lengths);
    EXPECT_FALSE(h.earlyFault());
    EXPECT_TRUE(h.readOnly);

    test::ErrorLog log;
    test::TempDir dir;
    const std::string path = (dir / "fox.dbf").string();
    test::writeFile(path, damaged);
    bool refused = false;
    // The two false arguments ask for the exclusive open, the two true ones further down for the
    // shared open.
    EXPECT_EQ(DbfFile::open(path, false, false, refused), nullptr);
    // Exactly one error: the refusal ends the open, and the damaged lengths are not reported as
    // well.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].GENCODE, EG_READONLY);
    // This wording comes from the open itself, since the parse leaves dialectWhy empty for version
    // 0xF5.
    EXPECT_EQ(log.errors[0].DESCRIPTIO.value_or(""), "FoxPro tables are read-only here");
    EXPECT_EQ(DbfFile::open(path, true, true, refused), nullptr);
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[1].GENCODE, EG_CORRUPTION);
    EXPECT_EQ(log.errors[1].SUBCODE.value_or(0), 1012);
    EXPECT_EQ(log.errors[1].OPERATION, "open");
    // The same text as the parse gives, without a dialect in front, because 0xF5 is not one of the
    // translated layouts.
    EXPECT_EQ(log.errors[1].DESCRIPTIO.value_or(""), "table header is damaged (header or record length)");
}

}  // namespace
}  // namespace dovrel
