// Tables of other dialects, built here byte by byte: they open read-only,
// every field reads as ordinary text, indexes and searches work on them,
// every change is refused by name, and damaged descriptors are refused as
// corruption without touching the file.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "support/tablebytes.h"
#include "tabletest.h"

namespace dovrel {
namespace {

using test::be;
using test::dbase2Table;
using test::ErrorLog;
using test::Field;
using test::foxTable;
using test::le;
using test::level7Table;
using test::TempDir;

// ID I, PRICE Y, RATE B(3), STAMP T, NAME V(10) nullable, RAW Q(4),
// PIC G, NOTES M, QTY N(5) nullable, _NullFlags.
// Null-flag bits: NAME short 0, NAME null 1, RAW short 2, QTY null 3.
const std::vector<Field> kFields = {{"ID", 'I', 4, 0, 0},        {"PRICE", 'Y', 8, 4, 0}, {"RATE", 'B', 8, 3, 0},
                                    {"STAMP", 'T', 8, 0, 0},     {"NAME", 'V', 10, 0, 2}, {"RAW", 'Q', 4, 0, 4},
                                    {"PIC", 'G', 4, 0, 4},       {"NOTES", 'M', 4, 0, 0}, {"QTY", 'N', 5, 0, 2},
                                    {"_NullFlags", '0', 1, 0, 5}};

// Builds one raw record for kFields. The offsets below are fixed numbers, so a change to a width
// in kFields has to be carried through here. `name` may have at most 10 bytes and `raw` at most 4,
// `qty` needs 5, and none of this is checked. A name or raw value flagged as short must leave its
// last byte free for the length.
std::string record(bool deleted, int32_t id, int64_t price, double rate, uint32_t day, uint32_t ms,
                   const std::string& name, const std::string& raw, uint32_t pic, uint32_t notes,
                   const std::string& qty, uint8_t nullFlags) {
    // The widths in the order of kFields after the deletion mark, 57 bytes in all. The zero fill
    // matters for NAME and RAW, whose unused bytes stay zero.
    std::string r(1 + 4 + 8 + 8 + 8 + 10 + 4 + 4 + 4 + 5 + 1, '\0');
    r[0] = deleted ? '*' : ' ';
    le(r, 1, static_cast<uint32_t>(id), 4);
    // Currency is an integer count of ten-thousandths: 12345678 stands for 1234.5678.
    le(r, 5, static_cast<uint64_t>(price), 8);
    // The double's bit pattern is copied through an integer so that le() can lay it down low byte
    // first, whatever the byte order of the host.
    uint64_t bits;
    std::memcpy(&bits, &rate, 8);
    le(r, 13, bits, 8);
    // A datetime is two integers, the Julian day number and the milliseconds since midnight.
    le(r, 21, day, 4);
    le(r, 25, ms, 4);
    std::memcpy(&r[29], name.data(), name.size());
    // Flag bit 0 says NAME is shorter than its field, and the field's last byte, 29 + 9 = 38, then
    // holds the length: 3 for "Ann". With the bit clear the whole width would count as text.
    if (nullFlags & 1) r[38] = static_cast<char>(name.size());
    std::memcpy(&r[39], raw.data(), raw.size());
    // The same rule for RAW with bit 2: its last byte is 39 + 3 = 42. "ABCD" fills the field, so
    // its record leaves the bit clear and keeps all four bytes as data.
    if (nullFlags & 4) r[42] = static_cast<char>(raw.size());
    le(r, 43, pic, 4);
    le(r, 47, notes, 4);
    std::memcpy(&r[51], qty.data(), 5);
    r[56] = static_cast<char>(nullFlags);
    return r;
}

// An FPT with 64-byte blocks; one text memo at block 8.
std::string fpt() {
    // The header takes 512 bytes, which is eight blocks of 64, so block 8 begins exactly where the
    // header ends.
    std::string m(512, '\0');
    // Numbers in an FPT are stored high byte first, unlike those in the table. 9 is the next free
    // block, just past the one memo.
    be(m, 0, 9, 4);
    be(m, 6, 64, 2);
    std::string b(64, '\0');
    // A block opens with its type, 1 for text, and the length of the data without these 8 bytes;
    // "hello fox" has 9.
    be(b, 0, 1, 4);
    be(b, 4, 9, 4);
    std::memcpy(&b[8], "hello fox", 9);
    return m + b;
}

// Gives each test its own fresh table and memo file, so an index or a failed change in one test
// cannot reach another.
class FoxProTable : public ::testing::Test {
protected:
    void SetUp() override {
        table_ = (dir_ / "FOX.DBF").string();
        // The times are picked for rounding to whole seconds: 49,530,000 ms is 13:45:30, and the
        // extra 499 ms must not push it to :31, while 86,399,999 ms must round up past midnight.
        // The middle record is deleted and has NAME and QTY null and RAW short, flags 0x02 | 0x04
        // | 0x08.
        const uint32_t leapDay = 2460370;  // 2024-02-29
        // clang-format off
        test::writeFile(table_, foxTable(kFields, {
            record(false, -42, 12345678, 3.14159, leapDay, 49'530'000 + 499, "Ann", "\xDE\xAD\xBE\xEF", 5, 8,
                   "   17", 0x01),
            record(true, 7, -50000, -0.5, 0, 0, "", std::string("\x01\x02", 2), 0, 0, "     ", 0x02 | 0x04 | 0x08),
            record(false, 2147483647, 0, 1e300, leapDay, 86'399'999, "Zoe", "ABCD", 0, 0, "    3", 0x01),
        }));
        // clang-format on
        test::writeFile(dir_ / "FOX.FPT", fpt());
        // The bytes as written, kept so that a test can show the table was left untouched.
        before_ = test::readFile(table_);
    }
    TempDir dir_;
    std::string table_, before_;
};

TEST_F(FoxProTable, EveryFieldTypeReadsAsOrdinaryText) {
    ErrorLog log;
    ASSERT_TRUE(DBUSEAREA(true, "", table_, "", true));
    // _NullFlags is hidden; binary types become N and C fields.
    const std::vector<FieldSpec> want = {{"ID", 'N', 11, 0},    {"PRICE", 'N', 21, 4}, {"RATE", 'N', 20, 3},
                                         {"STAMP", 'C', 19, 0}, {"NAME", 'C', 10, 0},  {"RAW", 'C', 8, 0},
                                         {"PIC", 'C', 9, 0},    {"NOTES", 'M', 10, 0}, {"QTY", 'N', 5, 0}};
    // The widths come from the longest text a value can need: 11 for -2147483648, 21 for
    // -922337203685477.5808, 19 for a date and time, two hex digits for each of RAW's 4 bytes, and
    // 9 for "<general>". The count has to match before the loop indexes the structure.
    ASSERT_EQ(FCOUNT(), static_cast<int>(want.size()));
    Value st = DBSTRUCT();
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(FIELDNAME(static_cast<int>(i) + 1), want[i].name);
        // Rows and their entries count from 0 while FIELDNAME counts from 1; entries 1 to 3 are
        // type, width and decimals.
        const Value& row = st.arr->at(i);
        EXPECT_EQ(row.arr->at(1).s, std::string(1, want[i].type));
        EXPECT_EQ(row.arr->at(2).n, want[i].len);
        EXPECT_EQ(row.arr->at(3).n, want[i].dec);
    }
    // Deleted records count too.
    EXPECT_EQ(LASTREC(), 3u);

    DBGOTO(1);
    EXPECT_FALSE(DELETED());
    EXPECT_EQ(FIELDGET(FIELDPOS("ID")).n, -42);
    EXPECT_DOUBLE_EQ(FIELDGET(FIELDPOS("PRICE")).n, 1234.5678);
    // 3.14159 is turned into text with the field's 3 decimals, so what reads back is the rounded
    // value.
    EXPECT_DOUBLE_EQ(FIELDGET(FIELDPOS("RATE")).n, 3.142);
    EXPECT_EQ(FIELDGET(FIELDPOS("STAMP")).s, "2024-02-29 13:45:30");
    EXPECT_EQ(FIELDGET(FIELDPOS("NAME")).s, "Ann       ") << "a short varchar ends at its length byte";
    EXPECT_EQ(FIELDGET(FIELDPOS("RAW")).s, "DEADBEEF");
    // The field holds a block number, and its content is not read: a nonzero one shows the mark,
    // and zero, as in record 2, shows blanks.
    EXPECT_EQ(FIELDGET(FIELDPOS("PIC")).s, "<general>");
    EXPECT_EQ(FIELDGET(FIELDPOS("NOTES")).s, "hello fox");
    EXPECT_EQ(FIELDGET(FIELDPOS("QTY")).n, 17);

    // Null fields are blank; a zero datetime is blank; a short varbinary
    // shows its bytes only.
    DBGOTO(2);
    EXPECT_TRUE(DELETED());
    EXPECT_EQ(FIELDGET(FIELDPOS("ID")).n, 7);
    // -50000 / 10000 = -5, which checks the sign as well as the scale.
    EXPECT_DOUBLE_EQ(FIELDGET(FIELDPOS("PRICE")).n, -5);
    EXPECT_EQ(FIELDGET(FIELDPOS("STAMP")).s, std::string(19, ' '));
    EXPECT_EQ(FIELDGET(FIELDPOS("NAME")).s, std::string(10, ' '));
    // Two bytes make four hex digits, and blanks fill the rest of the 8.
    EXPECT_EQ(FIELDGET(FIELDPOS("RAW")).s, "0102    ");
    EXPECT_EQ(FIELDGET(FIELDPOS("PIC")).s, std::string(9, ' '));
    EXPECT_EQ(FIELDGET(FIELDPOS("NOTES")).s, "");
    EXPECT_EQ(FIELDGET(FIELDPOS("QTY")).n, 0);

    // Limits: the largest integer, a double too wide for its field (the
    // overflow mark), a time that rounds into the next day.
    DBGOTO(3);
    EXPECT_EQ(FIELDGET(FIELDPOS("ID")).n, 2147483647);
    // 1e300 has 301 digits before the point and the field has room for 20 characters.
    EXPECT_EQ(FIELDGET(FIELDPOS("RATE")).n, 0) << "asterisks read as 0";
    EXPECT_EQ(FIELDGET(FIELDPOS("STAMP")).s, "2024-03-01 00:00:00");
    EXPECT_EQ(FIELDGET(FIELDPOS("NAME")).s, "Zoe       ");
    // An overflow, null fields and an empty memo pointer are ordinary values here, and none of
    // them raises an error.
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(FoxProTable, IndexesAndSearchesWorkOnTheTranslatedFields) {
    ErrorLog log;
    ASSERT_TRUE(DBUSEAREA(true, "", table_, "", true));
    ASSERT_TRUE(ORDCREATE((dir_ / "byid.ntx").string(), "", "ID"));
    // Record 2 is deleted and is still found: the index covers it and the seek does not skip it.
    EXPECT_TRUE(DBSEEK(Value::num(7)));
    EXPECT_EQ(RECNO(), 2u);
    DBGOTOP();
    // The order is by value, not by the stored bytes. The little-endian integer -42 begins with
    // 0xD6 and would come after 7 if bytes were compared.
    EXPECT_EQ(RECNO(), 1u) << "-42 sorts first";
    // Takes the ID index out of use, so that the moves below follow the STAMP index.
    ORDLISTCLE();
    ASSERT_TRUE(ORDCREATE((dir_ / "bystamp.ntx").string(), "", "STAMP"));
    DBGOBOTTOM();
    // The text starts with the year, so text order is time order: the blank stamp of record 2
    // comes first and 2024-03-01 of record 3 last.
    EXPECT_EQ(RECNO(), 3u);
    // The match lies in record 1 while the table stands on record 3, so the search cannot merely
    // run on from the current record. The block also reads the memo through the translated field.
    EXPECT_TRUE(DBLOCATE(blockOf([] { return Value::logic(FIELDGET(FIELDPOS("NOTES")).s == "hello fox"); })));
    EXPECT_EQ(RECNO(), 1u);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(FoxProTable, EveryChangeIsRefusedByNameAndNothingIsWritten) {
    const std::string memoBefore = test::readFile(dir_ / "FOX.FPT");
    {
        // The log has its own block, so the exclusive open further down starts with an empty one.
        ErrorLog log;
        ASSERT_TRUE(DBUSEAREA(true, "", table_, "", true));
        DBGOTO(1);
        // QTY is stored as plain digits and needs no conversion, yet it is refused as well: the
        // dialect decides, not the field's type.
        FIELDPUT(FIELDPOS("QTY"), Value::num(5));
        // Stops the test if nothing was logged, because the next line takes back() of the list.
        ASSERT_EQ(log.lastCode(), EG_READONLY);
        EXPECT_NE(log.errors.back().DESCRIPTIO.value_or("").find("Visual FoxPro"), std::string::npos);
        // Emptied after each refusal, or the next check could pass on the code left by the
        // previous call.
        log.errors.clear();
        DBAPPEND();
        EXPECT_EQ(log.lastCode(), EG_READONLY);
        log.errors.clear();
        DBDELETE();
        EXPECT_EQ(log.lastCode(), EG_READONLY);
        // Closed before the files are compared, so that anything held back until the close would
        // show up in them.
        DBCLOSEARE();
    }
    {
        // Exclusive use is for changing the table: refused at once.
        ErrorLog log;
        EXPECT_FALSE(DBUSEAREA(true, "", table_, "", false));
        ASSERT_EQ(log.lastCode(), EG_READONLY);
        EXPECT_NE(log.errors.back().DESCRIPTIO.value_or("").find("Visual FoxPro"), std::string::npos);
    }
    EXPECT_EQ(test::readFile(table_), before_);
    EXPECT_EQ(test::readFile(dir_ / "FOX.FPT"), memoBefore);
}

TEST(FoxProDamage, DamagedDescriptorsAndMemoPointersAreRefusedOrReadEmpty) {
    struct Case {
        const char* what;
        std::vector<Field> fields;
        // Zero keeps the record length equal to the sum of the widths, which leaves the field
        // itself as the sole damage. With C10 the sum is 11: a delta of -3 stores 8, so the field
        // runs past the record, and 5 stores 16.
        int recLenDelta;  // added to the header's record length
    };
    const Case cases[] = {
        {"integer not 4 bytes", {{"A", 'I', 2, 0, 0}}, 0},
        {"currency not 8 bytes", {{"A", 'Y', 4, 0, 0}}, 0},
        {"datetime not 8 bytes", {{"A", 'T', 9, 0, 0}}, 0},
        {"unknown type", {{"A", 'Z', 4, 0, 0}}, 0},
        {"fields past the record", {{"A", 'C', 10, 0, 0}}, -3},
        {"record longer than the fields", {{"A", 'C', 10, 0, 0}}, 5},
        {"a field of length 0", {{"A", 'C', 0, 0, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorLog log;
        TempDir dir;
        std::string bytes = foxTable(c.fields, {});
        // Starts at 1 for the deletion mark, then adds the widths as stored, not as translated.
        int recLen = 1;
        for (const Field& f : c.fields) recLen += f.len;
        le(bytes, 10, static_cast<uint64_t>(recLen + c.recLenDelta), 2);
        test::writeFile(dir / "BAD.DBF", bytes);
        EXPECT_FALSE(DBUSEAREA(true, "", (dir / "BAD.DBF").string(), "", true));
        // The format is read-only too, but a shared open reports the damage and not the read-only
        // state.
        EXPECT_EQ(log.lastCode(), EG_CORRUPTION);
        EXPECT_EQ(test::readFile(dir / "BAD.DBF"), bytes);
    }
    // Memo pointers past the memo file, and a memo length past its end,
    // read as no memo.
    ErrorLog log;
    TempDir dir;
    const std::vector<Field> memo = {{"NOTES", 'M', 4, 0, 0}};
    std::string r1(5, ' '), r2(5, ' ');
    // Block 4000 would start at 4000 * 64 = 256,000, far beyond a memo file of 576 bytes.
    le(r1, 1, 4000, 4);
    le(r2, 1, 8, 4);
    test::writeFile(dir / "M.DBF", foxTable(memo, {r1, r2}));
    std::string m = fpt();
    // 512 is the start of block 8 and 4 the place of its length, so the second record points at a
    // real block whose length is wrong.
    be(m, 512 + 4, 1'000'000, 4);  // the memo claims far more than the file holds
    test::writeFile(dir / "M.FPT", m);
    // The open succeeds: a bad memo pointer concerns one value and is dealt with when that value
    // is read.
    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "M.DBF").string(), "", true));
    DBGOTO(1);
    EXPECT_EQ(FIELDGET(1).s, "");
    DBGOTO(2);
    (void)FIELDGET(1);  // whatever the short block holds, it is read within the file
    EXPECT_EQ(RECNO(), 2u);
}

// Encodes a double as level 7 stores it, so that comparing the bytes from the left gives numeric
// order. Non-negative values get the sign bit set, which puts them above the negatives. Negatives
// have all bits inverted, so that larger magnitudes come first. 0.25 becomes BF D0 00 ..., and
// -1234.5 becomes 3F 6C B5 FF ..., which is lower.
std::string ordered(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    b = (b >> 63) ? ~b : b | (1ull << 63);
    std::string s(8, '\0');
    be(s, 0, b, 8);
    return s;
}

// The same idea for integers: inverting the sign bit and writing the high byte first turns 1 into
// 80 00 00 01 and -7 into 7F FF FF F9. Four zero bytes would therefore be the smallest integer,
// but they are read as a blank.
std::string flipped(int32_t v) {
    std::string s(4, '\0');
    be(s, 0, static_cast<uint32_t>(v) ^ 0x80000000u, 4);
    return s;
}

TEST(Level7, FieldsReadAsOrdinaryTextAndChangesAreRefused) {
    ErrorLog log;
    TempDir dir;
    // The records below must follow these widths by hand: 1 + 4 + 10 + 8 + 10 + 10 + 4 + 8 = 55
    // bytes.
    const std::vector<Field> fields = {{"ID", '+', 4, 0, 0},     {"CUSTOMER NAME", 'C', 10, 0, 0},
                                       {"AMOUNT", 'O', 8, 0, 0}, {"NOTES", 'M', 10, 0, 0},
                                       {"PIC", 'G', 10, 0, 0},   {"DELTA", 'I', 4, 0, 0},
                                       {"BORN", 'D', 8, 0, 0}};
    // Unlike the 4-byte pointers of Visual FoxPro, memo and general fields hold the block number
    // as ten characters of text, and blanks mean none.
    const std::string r1 = " " + flipped(1) + "Ada       " + ordered(-1234.5) + "         1" + "         2" +
                           flipped(-7) + "19991231";
    const std::string r2 = "*" + flipped(2) + "Bob       " + ordered(0.25) + "          " + "          " +
                           std::string(4, '\0') + "        ";
    const std::string bytes = level7Table(fields, {r1, r2});
    test::writeFile(dir / "L7.DBF", bytes);
    // A dBASE IV memo file: 512-byte blocks, FF FF 08 00 and a length that
    // counts the 8 header bytes.
    std::string m(1024, '\0');
    // Two blocks of 512 bytes: block 0 is the file header, naming 2 as the next free block, and
    // block 1 holds the memo of the first record.
    le(m, 0, 2, 4);
    le(m, 20, 512, 2);
    m[512] = '\xFF', m[513] = '\xFF', m[514] = 8;
    // Stored as 13; a reader has to take off the 8 header bytes to get the 5 of "notes", which
    // begin at 512 + 8 = 520.
    le(m, 516, 8 + 5, 4);
    std::memcpy(&m[520], "notes", 5);
    test::writeFile(dir / "L7.DBT", m);

    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "L7.DBF").string(), "", true))
        << (log.errors.empty() ? "" : log.errors.back().DESCRIPTIO.value_or(""));
    ASSERT_EQ(FCOUNT(), 7);
    EXPECT_EQ(FIELDNAME(2), "CUSTOMER NAME") << "level 7 names are longer than 10 characters";
    EXPECT_EQ(LASTREC(), 2u);
    DBGOTO(1);
    EXPECT_EQ(FIELDGET(1).n, 1);
    EXPECT_EQ(FIELDGET(2).s, "Ada       ");
    EXPECT_DOUBLE_EQ(FIELDGET(3).n, -1234.5);
    EXPECT_EQ(FIELDGET(4).s, "notes");
    EXPECT_EQ(FIELDGET(5).s, "<general>");
    EXPECT_EQ(FIELDGET(6).n, -7);
    EXPECT_EQ(dateToDtos(FIELDGET(7).date), "19991231");
    DBGOTO(2);
    EXPECT_TRUE(DELETED());
    EXPECT_EQ(FIELDGET(1).n, 2);
    EXPECT_DOUBLE_EQ(FIELDGET(3).n, 0.25);
    EXPECT_EQ(FIELDGET(4).s, "");
    EXPECT_EQ(FIELDGET(5).s, std::string(9, ' '));
    EXPECT_EQ(FIELDGET(6).n, 0) << "an integer never written is blank";
    ASSERT_TRUE(ORDCREATE((dir / "byamt.ntx").string(), "", "AMOUNT"));
    // Finds the positive amount next to a negative one, so the index is built on the decoded
    // numbers.
    EXPECT_TRUE(DBSEEK(Value::num(0.25)));
    EXPECT_EQ(RECNO(), 2u);
    EXPECT_TRUE(log.errors.empty());

    // Field 2 is plain text, the same in the file as in memory, and the refusal still applies.
    FIELDPUT(2, Value::chr("Changed"));
    ASSERT_EQ(log.lastCode(), EG_READONLY);
    EXPECT_NE(log.errors.back().DESCRIPTIO.value_or("").find("level 7"), std::string::npos);
    DBCLOSEARE();
    EXPECT_EQ(test::readFile(dir / "L7.DBF"), bytes);
    EXPECT_EQ(test::readFile(dir / "L7.DBT"), m);

    // Timestamps and damaged descriptors are refused by name.
    struct Bad {
        const char* what;
        std::vector<Field> fields;
        const char* mention;
    };
    const Bad bad[] = {
        {"timestamp", {{"WHEN", '@', 8, 0, 0}}, "'@'"},
        {"double not 8 bytes", {{"X", 'O', 4, 0, 0}}, "8 bytes"},
        {"integer not 4 bytes", {{"X", 'I', 8, 0, 0}}, "4 bytes"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        log.errors.clear();
        // The file name is reused for each case, which works because a refused open leaves no area
        // in use.
        test::writeFile(dir / "B.DBF", level7Table(b.fields, {}));
        EXPECT_FALSE(DBUSEAREA(true, "", (dir / "B.DBF").string(), "", true));
        ASSERT_EQ(log.lastCode(), EG_CORRUPTION);
        const std::string why = log.errors.back().DESCRIPTIO.value_or("");
        EXPECT_NE(why.find("level 7"), std::string::npos) << why;
        // The message must name the dialect and also the actual cause, either the type or the
        // width it wanted.
        EXPECT_NE(why.find(b.mention), std::string::npos) << why;
    }
    // A header too short for the level 7 layout.
    log.errors.clear();
    std::string shortHeader = level7Table({{"A", 'C', 1, 0, 0}}, {});
    // 40 passes the general minimum of 32 bytes but is below the 68 that level 7 needs before its
    // first descriptor.
    le(shortHeader, 8, 40, 2);
    test::writeFile(dir / "S.DBF", shortHeader);
    EXPECT_FALSE(DBUSEAREA(true, "", (dir / "S.DBF").string(), "", true));
    EXPECT_EQ(log.lastCode(), EG_CORRUPTION);
}

TEST(DbaseII, RecordsReadAsTheyAreAndChangesAreRefused) {
    ErrorLog log;
    TempDir dir;
    const std::vector<Field> fields = {
        {"EMP:NMBR", 'N', 3, 0, 0}, {"NAME", 'C', 8, 0, 0}, {"PAY", 'N', 7, 2, 0}, {"ACTIVE", 'L', 1, 0, 0}};
    // Leftover bytes of an older record follow the end mark, as in real files.
    const std::string bytes =
        dbase2Table(fields, {"   1Ann       12.50T", "*  2Bob        7.25F"}) + "  3Cy      1.00T\x1A\x1A\x1A";
    test::writeFile(dir / "OLD.DBF", bytes);
    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "OLD.DBF").string(), "", true))
        << (log.errors.empty() ? "" : log.errors.back().DESCRIPTIO.value_or(""));
    ASSERT_EQ(FCOUNT(), 4);
    EXPECT_EQ(FIELDNAME(1), "EMP:NMBR");
    // The count is the header's, so the leftover bytes after the end mark do not turn into a third
    // record.
    EXPECT_EQ(LASTREC(), 2u);
    // A move reads the count again from the header, from its own place.
    DBGOBOTTOM();
    EXPECT_EQ(RECNO(), 2u);
    DBGOTO(1);
    EXPECT_EQ(FIELDGET(1).n, 1);
    EXPECT_EQ(FIELDGET(2).s, "Ann     ");
    EXPECT_DOUBLE_EQ(FIELDGET(3).n, 12.5);
    EXPECT_TRUE(FIELDGET(4).l);
    DBGOTO(2);
    EXPECT_TRUE(DELETED());
    EXPECT_EQ(FIELDGET(2).s, "Bob     ");
    uint32_t seen = 0;
    // Walks by DBSKIP until the end of the table is reported. The deleted record is visited as
    // well, and the walk has to stop before the leftover bytes.
    for (DBGOTOP(); !DBEOF(); DBSKIP()) ++seen;
    EXPECT_EQ(seen, 2u);
    ASSERT_TRUE(ORDCREATE((dir / "byname.ntx").string(), "", "NAME"));
    // The key is shorter than the 8-byte field, so it has to match "Bob     " with its padding.
    EXPECT_TRUE(DBSEEK(Value::chr("Bob")));
    EXPECT_EQ(RECNO(), 2u);
    // front() is evaluated only when the expectation fails, that is, when the list has an entry.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front().DESCRIPTIO.value_or("");

    FIELDPUT(2, Value::chr("Changed"));
    ASSERT_EQ(log.lastCode(), EG_READONLY);
    EXPECT_NE(log.errors.back().DESCRIPTIO.value_or("").find("dBASE II"), std::string::npos);
    DBCLOSEARE();
    EXPECT_EQ(test::readFile(dir / "OLD.DBF"), bytes);

    struct Bad {
        const char* what;
        std::string bytes;
    };
    std::string longRecord = dbase2Table(fields, {});
    // dBASE II keeps its record length at byte 6, not 10. The fields need 1 + 3 + 8 + 7 + 1 = 20
    // bytes, and 40 is stored.
    le(longRecord, 6, 40, 2);
    const Bad bad[] = {
        {"a type dBASE II does not have", dbase2Table({{"WHEN", 'D', 8, 0, 0}}, {})},
        {"record length past the fields", longRecord},
        {"shorter than the fixed header", dbase2Table(fields, {}).substr(0, 300)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        log.errors.clear();
        test::writeFile(dir / "B.DBF", b.bytes);
        EXPECT_FALSE(DBUSEAREA(true, "", (dir / "B.DBF").string(), "", true));
        ASSERT_EQ(log.lastCode(), EG_CORRUPTION);
        // Whatever the damage, the message has to say which dialect the table belongs to.
        EXPECT_NE(log.errors.back().DESCRIPTIO.value_or("").find("dBASE II"), std::string::npos)
            << log.errors.back().DESCRIPTIO.value_or("");
    }
}

}  // namespace
}  // namespace dovrel
