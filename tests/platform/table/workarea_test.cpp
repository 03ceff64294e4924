// Tables through the work-area functions: the bytes written, movement and
// its flags, changes, pack and zap, and the errors of bad use.
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "tabletest.h"

namespace dovrel {
namespace {

using test::ErrorLog;
using test::makeTable;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Reads four bytes at off, lowest first. Each goes through unsigned char because a plain char may
// be signed and would spread its sign bit over the result. The top byte is widened to uint32_t
// before the shift, as 128 or more shifted by 24 does not fit a signed int. The caller must make
// sure that off + 3 lies inside b.
uint32_t le32(const std::string& b, size_t off) {
    return static_cast<unsigned char>(b[off]) | static_cast<unsigned char>(b[off + 1]) << 8 |
           static_cast<unsigned char>(b[off + 2]) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[off + 3])) << 24;
}

// Checks the file byte by byte instead of reading it back through the engine, so an error made
// alike in writing and reading cannot hide.
TEST(WorkArea, WritesTheDbaseThreeLayout) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "people.dbf").string();
    makeTable(path, {"ANN", "BOB"});
    std::string b = readFile(path);
    // 32 bytes of header, four field descriptors of 32, one terminator, two records and the end
    // marker: 161 + 56 + 1 = 218. A record is 28 bytes: the deletion flag, then 10 + 8 + 8 + 1 for
    // the fields.
    ASSERT_EQ(b.size(), 32u + 4 * 32 + 1 + 2 * 28 + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x03);
    EXPECT_GE(static_cast<unsigned char>(b[1]), 100) << "year byte counts from 1900";
    EXPECT_EQ(le32(b, 4), 2u);
    EXPECT_EQ(static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8, 32 + 4 * 32 + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[10]), 28);
    // The length is given because the literal holds a zero byte, which would otherwise end the
    // string after NAME.
    EXPECT_EQ(b.substr(32, 5), std::string("NAME\0", 5));
    EXPECT_EQ(b[32 + 11], 'C');
    // AMOUNT has the second descriptor, which starts at 64; its width is at offset 16 and its
    // decimals at 17.
    EXPECT_EQ(b[32 + 32 + 16], 8);
    EXPECT_EQ(b[32 + 32 + 17], 2);
    EXPECT_EQ(b[32 + 4 * 32], 0x0D);
    size_t rec1 = 32 + 4 * 32 + 1;
    // The leading space is the deletion flag of a live record. Text is padded on the right and
    // numbers on the left.
    EXPECT_EQ(b.substr(rec1, 28), " ANN       " + std::string("    1.00") + std::string(9, ' '))
        << "blank D and L are spaces";
    EXPECT_EQ(b.back(), 0x1A);
    EXPECT_TRUE(log.errors.empty());
}

// Writes one full record and one that is blank but for its memo, then closes the table, so that
// the second half checks what reached the files rather than values held in memory.
TEST(WorkArea, ReadsBackEveryTypeIncludingLongTextAndMemos) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "Mixed").string();
    // A width of 300 does not fit in one byte, which is why the descriptor of LONGTEXT is checked
    // at the end.
    std::vector<FieldSpec> s = {
        {"LONGTEXT", 'C', 300, 0}, {"N", 'N', 12, 4}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"M", 'M', 10, 0}};
    ASSERT_TRUE(DBCREATE(path, s));
    EXPECT_TRUE(std::filesystem::exists(dir / "Mixed.DBF")) << "extension in the case of the name";
    EXPECT_TRUE(std::filesystem::exists(dir / "Mixed.DBT"));
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    EXPECT_EQ(ALIAS(), "MIXED");
    std::string memo = "first line\r\nsecond line";
    std::string big(3000, 'x');
    DBAPPEND();
    FIELDPUT(1, Value::chr(std::string(299, 'a') + "z"));
    // Four decimals are kept, so the value is rounded to -1234.5679, ten characters in a field of
    // twelve.
    FIELDPUT(2, Value::num(-1234.56789));
    FIELDPUT(3, Value::dateOf(dateFromYmd(2026, 12, 22)));
    FIELDPUT(4, Value::logic(true));
    FIELDPUT(5, Value::chr(memo));
    DBAPPEND();
    FIELDPUT(5, Value::chr(big));
    DBCLOSEARE();

    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "mixed.dbf").string(), "", true));  // found without regard to case
    Value st = DBSTRUCT();
    ASSERT_EQ(st.arr->size(), 5u);
    // Each row of the structure is an array of name, type, width and decimals; index 2 is the
    // width.
    EXPECT_EQ((*st.arr->at(0).arr)[2].n, 300);
    EXPECT_EQ(FIELDGET(1).s, std::string(299, 'a') + "z");
    EXPECT_DOUBLE_EQ(FIELDGET(2).n, -1234.5679);
    EXPECT_EQ(FIELDGET(3).date, dateFromYmd(2026, 12, 22));
    EXPECT_TRUE(FIELDGET(4).l);
    EXPECT_EQ(FIELDGET(5).s, memo);
    // The memo was stored from a character value, yet it reads back marked as a memo.
    EXPECT_EQ(FIELDGET(5).typeLetter(), 'M');
    DBSKIP();
    EXPECT_EQ(FIELDGET(5).s, big);
    EXPECT_EQ(FIELDGET(1).s, std::string(300, ' '));
    EXPECT_EQ(FIELDGET(3).date, 0);
    EXPECT_FALSE(FIELDGET(4).l);
    EXPECT_TRUE(log.errors.empty());
    // The long field's width travels in the decimals byte.
    std::string b = readFile(dir / "Mixed.DBF");
    // 300 is 1 * 256 + 44, so the width byte holds 44 and the decimals byte holds 1.
    EXPECT_EQ(static_cast<unsigned char>(b[32 + 16]), 300 & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(b[32 + 17]), 1);
}

// Storing the value a field already holds leaves its bytes as another
// writer left them; a field that holds no value (blank, the overflow mark)
// is written. Bytes copied in are stored as they stand, memos never.
TEST(WorkArea, StoringTheValueAFieldHoldsKeepsItsBytes) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "kept.dbf").string();
    // AREA is 19 wide so that the exponent text stored below fills it exactly.
    ASSERT_TRUE(
        DBCREATE(path, {{"AREA", 'N', 19, 11}, {"CODE", 'N', 5, 0}, {"OK", 'L', 1, 0}, {"NOTE", 'M', 10, 0}}));
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    DBAPPEND();
    WorkArea& a = currentArea();
    // These three byte strings are forms that FIELDPUT does not write in this test: an exponent, a
    // field full of asterisks and a small t. They stand for what another program left in the
    // table.
    ASSERT_TRUE(a.fieldPutBytes(1, " 3.85141393728e+008"));
    ASSERT_TRUE(a.fieldPutBytes(2, "*****"));
    ASSERT_TRUE(a.fieldPutBytes(3, "t"));
    DBCOMMIT();
    EXPECT_DOUBLE_EQ(FIELDGET(1).n, 385141393.728);
    EXPECT_EQ(FIELDGET(2).n, 0) << "the overflow mark reads as 0";
    // The number equals the one the field already reads as, so nothing is written. Writing it anew
    // with 11 decimals would take 21 characters, 9 + 1 + 11, in a field of 19.
    FIELDPUT(1, Value::num(385141393.728));
    FIELDPUT(3, Value::logic(true));
    EXPECT_EQ(a.fieldBytes(1), " 3.85141393728e+008");
    EXPECT_EQ(a.fieldBytes(3), "t");
    // The field already reads as 0, so comparing numbers alone would skip this store and leave the
    // asterisks in place.
    FIELDPUT(2, Value::num(0));
    EXPECT_EQ(a.fieldBytes(2), "    0") << "a value stored over the mark is written";
    // A different number is written in the plain form: 14 characters for 12.50000000000, with five
    // spaces before it.
    FIELDPUT(1, Value::num(12.5));
    EXPECT_EQ(a.fieldBytes(1), "     12.50000000000");
    EXPECT_TRUE(log.errors.empty());
    // These bytes have the right width of 10 and are refused for the type alone; the next call has
    // the right type and the wrong width.
    EXPECT_FALSE(a.fieldPutBytes(4, "         1")) << "a memo is stored by its text";
    EXPECT_FALSE(a.fieldPutBytes(2, "12")) << "bytes of another width";
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0].GENCODE, EG_DATATYPE);
    DBCLOSEARE();
    const std::string b = readFile(path);
    // Record 1 starts at 161. The 36 bytes are the deletion flag, 19 of AREA, 5 of CODE, the t
    // kept as it was, and ten blanks that show the refused memo bytes left no trace.
    EXPECT_EQ(b.substr(32 + 4 * 32 + 1, 1 + 19 + 5 + 1 + 10), "      12.50000000000    0t          ");
}

// The pointer can stand on records 1 to 3 or on the phantom, record 4 here. Moving too far back
// stays on record 1 and sets BOF; moving too far on lands on the phantom and sets EOF.
TEST(WorkArea, MovementFlagsAndThePhantomRecord) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"A", "B", "C"});
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", true));
    EXPECT_EQ(RECNO(), 1u);
    EXPECT_FALSE(BOF());
    EXPECT_FALSE(DBEOF());
    DBSKIP(-1);
    EXPECT_TRUE(BOF());
    EXPECT_EQ(RECNO(), 1u) << "skipping before the first stays on it";
    DBSKIP(5);
    EXPECT_TRUE(DBEOF());
    EXPECT_EQ(RECNO(), 4u) << "phantom is LASTREC()+1";
    EXPECT_EQ(FIELDGET(1).s, std::string(10, ' ')) << "phantom fields are blank";
    EXPECT_EQ(FIELDGET(2).n, 0);
    // One step back from the phantom reaches the last real record and clears EOF.
    DBSKIP(-1);
    EXPECT_EQ(RECNO(), 3u);
    EXPECT_FALSE(DBEOF());
    DBGOBOTTOM();
    EXPECT_EQ(FIELDGET(1).s.substr(0, 1), "C");
    DBGOTO(2);
    EXPECT_EQ(FIELDGET(1).s.substr(0, 1), "B");
    // A record number outside the table is no error: 99 and 0 both lead to the phantom.
    DBGOTO(99);
    EXPECT_TRUE(DBEOF());
    EXPECT_EQ(RECNO(), 4u);
    DBGOTO(0);
    EXPECT_TRUE(DBEOF());
    DBGOTOP();
    DBSKIP(2);
    DBSKIP(-5);
    EXPECT_TRUE(BOF());
    EXPECT_EQ(RECNO(), 1u);
    // Counts at the ends of the range move as far as the table goes.
    DBSKIP(LONG_MAX);
    EXPECT_TRUE(DBEOF());
    DBGOTO(2);
    // LONG_MIN has no positive counterpart in a long, so code that negates the count, or adds it
    // to the record number unchecked, would overflow.
    DBSKIP(LONG_MIN);
    EXPECT_TRUE(BOF());
    EXPECT_EQ(RECNO(), 1u);
    EXPECT_EQ(LASTREC(), 3u);
    EXPECT_EQ(RECCOUNT(), 3u);
    EXPECT_TRUE(log.errors.empty());
}

// With no records the phantom is LASTREC() + 1 = 1, and each of the four moves must leave both
// flags set. A loop that tests only DBEOF() therefore ends at once.
TEST(WorkArea, EmptyTableHasBothFlags) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "e.dbf").string();
    makeTable(path, {});
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", true));
    // The plus sign turns each lambda into a plain function pointer. Without it the four would
    // have different types and the list could not be deduced.
    for (auto move : {+[] { DBGOTOP(); }, +[] { DBGOBOTTOM(); }, +[] { DBSKIP(1); }, +[] { DBSKIP(-1); }}) {
        move();
        EXPECT_TRUE(BOF());
        EXPECT_TRUE(DBEOF());
        EXPECT_EQ(RECNO(), 1u);
    }
}

// Goes through three openings of one table: exclusive to mark records, shared to see pack and zap
// refused, and exclusive again to run both and measure the files.
TEST(WorkArea, DeleteRecallPackAndZapNeedExclusiveUse) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "p.dbf").string();
    makeTable(path, {"A", "B", "C", "D", "E"}, true);
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    DBGOTO(2);
    DBDELETE();
    EXPECT_TRUE(DELETED());
    DBGOTO(4);
    // Marked and recalled, record 4 has to survive the pack below.
    DBDELETE();
    DBRECALL();
    EXPECT_FALSE(DELETED());
    DBGOTO(5);
    FIELDPUT(5, Value::chr("memo of E"));
    // The pointer does not return to record 5 before the close, so its absence after the pack also
    // shows that closing kept the deletion.
    DBDELETE();
    DBGOTO(2);
    EXPECT_TRUE(DELETED()) << "the deletion was written when the pointer moved";
    DBCLOSEARE();

    ASSERT_TRUE(DBUSEAREA(true, "", path, "", true));
    // A refused pack or zap must leave the record count alone; both renumber or remove records
    // that another user may stand on.
    DBPACK();
    EXPECT_EQ(log.lastCode(), EG_SHARED);
    EXPECT_EQ(LASTREC(), 5u);
    DBZAP();
    EXPECT_EQ(log.lastCode(), EG_SHARED);
    EXPECT_EQ(LASTREC(), 5u);
    DBCLOSEARE();

    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    DBPACK();
    // Records 2 and 5 carry the mark, so A, C and D remain and move up to numbers 1 to 3.
    EXPECT_EQ(LASTREC(), 3u);
    std::string names;
    for (DBGOTOP(); !DBEOF(); DBSKIP()) names += FIELDGET(1).s.substr(0, 1);
    EXPECT_EQ(names, "ACD");
    std::string b = readFile(path);
    // The memo field adds a fifth descriptor and ten bytes a record: 193 + 3 * 38 + 1 = 308.
    EXPECT_EQ(b.size(), 32u + 5 * 32 + 1 + 3 * 38 + 1) << "file cut after the end marker";
    EXPECT_EQ(b.back(), 0x1A);
    DBZAP();
    EXPECT_EQ(LASTREC(), 0u);
    EXPECT_TRUE(DBEOF());
    EXPECT_EQ(readFile(path).size(), 32u + 5 * 32 + 1 + 1);
    // Zap also cuts the memo file back to its first 512-byte block. The append that follows shows
    // that new memos can still be stored in it.
    EXPECT_EQ(readFile(dir / "p.dbt").size(), 512u);
    DBAPPEND();
    FIELDPUT(5, Value::chr("after zap"));
    DBCOMMIT();
    EXPECT_EQ(FIELDGET(5).s, "after zap");
}

// First tries changes with no lock, then takes the record lock and tries bad values, so that each
// error has one cause.
TEST(WorkArea, SharedChangesNeedALockAndWrongValuesAreRefused) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "s.dbf").string();
    makeTable(path, {"A"});
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", true));
    FIELDPUT(1, Value::chr("X"));
    EXPECT_EQ(log.lastCode(), EG_UNLOCKED);
    DBDELETE();
    EXPECT_EQ(log.lastCode(), EG_UNLOCKED);
    EXPECT_FALSE(DELETED());
    ASSERT_TRUE(RLOCK());
    // The first four give a value of the wrong type. 123456 needs nine characters as 123456.00 and
    // AMOUNT has eight, and the table has no field 9.
    struct Case {
        int field;
        Value v;
        int code;
    } cases[] = {
        {1, Value::num(1), EG_DATATYPE},         {2, Value::chr("1"), EG_DATATYPE},
        {3, Value::logic(true), EG_DATATYPE},    {4, Value::dateOf(1), EG_DATATYPE},
        {2, Value::num(123456.0), EG_DATAWIDTH}, {9, Value::num(1), EG_ARG},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a code left by the case before cannot pass for this one.
        log.errors.clear();
        FIELDPUT(c.field, c.v);
        EXPECT_EQ(log.lastCode(), c.code) << "field " << c.field;
    }
    EXPECT_DOUBLE_EQ(FIELDGET(2).n, 1.0) << "refused values leave the field unchanged";
    // Text that is too long is cut to the ten characters of the field, unlike a number that is too
    // wide, which is refused.
    FIELDPUT(1, Value::chr("a value longer than ten"));
    EXPECT_EQ(FIELDGET(1).s, "a value lo");
    DBUNLOCK();
    DBCLOSEARE();
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", true));
    EXPECT_EQ(FIELDGET(1).s, "a value lo") << "unlock wrote the change";
}

// Each case names a file, its content and the error expected. The five files of 601 bytes are
// longer than the 32-byte header, so it is their first byte that decides; short.dbf has only four
// bytes.
TEST(WorkArea, OpenFailuresAreReportedAndNothingIsLeftOpen) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;  // "" = no file
        int code;
        int os;
        const char* mention;
    } cases[] = {
        {"missing.dbf", "", EG_OPEN, kOsFileNotFound, ""},
        {"short.dbf", std::string("\x03\x7a\x01\x01", 4), EG_CORRUPTION, 0, "short"},
        {"dbase2.dbf", std::string("\x02") + std::string(600, '\0'), EG_CORRUPTION, 0, "dBASE II"},
        {"vfp.dbf", std::string("\x30") + std::string(600, '\0'), EG_CORRUPTION, 0, "Visual FoxPro"},
        {"foxbase.dbf", std::string("\xFB") + std::string(600, '\0'), EG_CORRUPTION, 0, "FoxBASE"},
        {"level7.dbf", std::string("\x04") + std::string(600, '\0'), EG_CORRUPTION, 0, "level 7"},
        {"odd.dbf", std::string("\x77") + std::string(600, '\0'), EG_CORRUPTION, 0, "0x77"},
    };
    for (const Case& c : cases) {
        // A log for each case closes every area before and after it, so no case inherits an open
        // table or an error.
        ErrorLog log;
        if (!c.bytes.empty()) writeFile(dir / c.name, c.bytes);
        // The table is opened in the current area, not a new one, so that the check of used()
        // looks at the area the open failed in.
        EXPECT_FALSE(DBUSEAREA(false, "", (dir / c.name).string(), "", true)) << c.name;
        EXPECT_TRUE(NETERR()) << c.name;
        EXPECT_FALSE(currentArea().used()) << c.name;
        ASSERT_FALSE(log.errors.empty()) << c.name;
        EXPECT_EQ(log.errors.back().GENCODE, c.code) << c.name;
        // Only the missing file carries a system code. In the other cases the file could be opened
        // and its content was refused, so the code is 0.
        EXPECT_EQ(log.errors.back().OSCODE, c.os) << c.name;
        EXPECT_EQ(log.errors.back().SUBSYSTEM.value_or(""), "DBFNTX");
        EXPECT_NE(log.errors.back().DESCRIPTIO.value_or("").find(c.mention), std::string::npos)
            << c.name << ": " << log.errors.back().DESCRIPTIO.value_or("");
    }
}

// Each case overwrites a few bytes of a good table of 218 bytes, where every other byte stays
// valid, so the open can fail only for that change.
TEST(WorkArea, DamagedHeadersGiveCorruption) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "good.dbf").string();
    makeTable(path, {"A", "B"});
    const std::string good = readFile(path);
    // Lengths are stored low byte first: ff 7f is 32767, far past the end, and 1d is 29 where the
    // fields add up to 28. Descriptors start at 32, 64 and 96, so the last offsets reach the type
    // of NAME, the width of BORN and the decimals of AMOUNT. Eight decimals in a width of eight
    // leave no room for the point.
    struct Case {
        const char* what;
        size_t off;
        std::string bytes;
    } cases[] = {
        {"header length past the end", 8, std::string("\xff\x7f", 2)},
        {"header length below 32", 8, std::string("\x10\x00", 2)},
        {"record length not the sum", 10, std::string("\x1d\x00", 2)},
        {"record length zero", 10, std::string("\x00\x00", 2)},
        {"unknown field type", 32 + 11, "X"},
        {"date field not 8 wide", 32 + 64 + 16, "\x07"},
        {"numeric decimals too many", 32 + 32 + 17, "\x08"},
        {"encrypted", 15, "\x01"},
    };
    for (const Case& c : cases) {
        // Starts from the good bytes again, otherwise the damage of earlier cases would add up.
        std::string b = good;
        b.replace(c.off, c.bytes.size(), c.bytes);
        writeFile(path, b);
        log.errors.clear();
        EXPECT_FALSE(DBUSEAREA(false, "", path, "", true)) << c.what;
        EXPECT_EQ(log.lastCode(), EG_CORRUPTION) << c.what;
    }
    // Counts past the records the file holds are not believed.
    std::string b = good;
    // The header now claims 9 records where the file holds 2. The append must therefore make
    // record 3, not 10, and the close must store the count of 3.
    b[4] = 9;
    writeFile(path, b);
    ASSERT_TRUE(DBUSEAREA(false, "", path, "", false));
    EXPECT_EQ(LASTREC(), 2u);
    DBAPPEND();
    EXPECT_EQ(RECNO(), 3u);
    DBCLOSEARE();
    EXPECT_EQ(le32(readFile(path), 4), 3u);
}

// Opens two tables at once and reaches each by number, by alias and through a field block. Aliases
// and field names are matched without regard to case.
TEST(WorkArea, FieldBlocksAndAliases) {
    ErrorLog log;
    TempDir dir;
    makeTable((dir / "one.dbf").string(), {"A", "B"});
    makeTable((dir / "two.dbf").string(), {"X"});
    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "one.dbf").string(), "", false));
    int one = SELECT();
    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "two.dbf").string(), "other", false));
    int two = SELECT();
    EXPECT_NE(one, two);
    EXPECT_EQ(SELECT("ONE"), one);
    EXPECT_EQ(SELECT("Other"), two);
    // An unknown alias gives 0, which is why real areas can be told from it by number.
    EXPECT_EQ(SELECT("nothere"), 0);
    EXPECT_EQ(areaByAlias("one"), workArea(one));
    // The block is tied to area one although two is selected. Called without arguments it reads
    // the field; called with one it stores it.
    auto block = FIELDWBLOC("name", one);
    EXPECT_EQ(block->eval({}).s.substr(0, 1), "A");
    Value v = Value::chr("SET");
    block->eval(std::span<const Value>(&v, 1));
    EXPECT_EQ(SELECT(), two) << "the block selects its area only while it runs";
    DBSELECTAR("ONE");
    EXPECT_EQ(FIELDGET(1).s, "SET       ");
    EXPECT_EQ(FIELDPOS("amount"), 2);
    EXPECT_EQ(FIELDNAME(3), "BORN");
    EXPECT_EQ(FIELDNAME(7), "");
    // A failed selection reports an error and leaves the area selected before it in place.
    DBSELECTAR("NOSUCH");
    EXPECT_EQ(log.lastCode(), EG_NOALIAS);
    EXPECT_EQ(SELECT(), one);
}

// Edits a good table into one with header bytes this engine did not write, changes and extends it,
// and checks that those bytes are still there.
TEST(WorkArea, KeepsForeignHeaderBytesAndTheFillerConvention) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "f.dbf").string();
    makeTable(path, {"A"});
    std::string b = readFile(path);
    // Language driver 0x03, reserved bytes, and a header with 0x0D 0x00 filler.
    b[29] = 0x03;
    b[20] = 0x55;
    // The header is 161 bytes long, with the terminator at 160. One zero byte goes in after it, so
    // the records now start at 162.
    size_t hl = 32 + 4 * 32 + 1;
    b.insert(hl, 1, '\0');
    // Only the low byte of the length needs changing, as 162 is still below 256.
    b[8] = static_cast<char>(hl + 1);
    writeFile(path, b);
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    // Right only if records are located by the stored header length; counting from the descriptors
    // would start one byte early.
    EXPECT_EQ(FIELDGET(1).s, "A         ");
    FIELDPUT(1, Value::chr("Z"));
    DBAPPEND();
    FIELDPUT(1, Value::chr("NEW"));
    DBCLOSEARE();
    std::string a = readFile(path);
    EXPECT_EQ(a[29], 0x03);
    EXPECT_EQ(a[20], 0x55);
    EXPECT_EQ(a.substr(hl - 1, 2), std::string("\x0d\x00", 2));
    // The first + 1 passes the filler and the second the deletion flag. The next record lies 28
    // bytes further on.
    EXPECT_EQ(a.substr(hl + 1 + 1, 4), "Z   ");
    EXPECT_EQ(a.substr(hl + 1 + 28 + 1, 4), "NEW ");
}

}  // namespace
}  // namespace dovrel

namespace dovrel {
namespace {

using test::ErrorLog;
using test::makeTable;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Builds a table with no room left for one more record and checks that the append is refused
// without changing the count or the file.
TEST(WorkAreaLimits, GrowthPastTheLockOffsetsIsRefused) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "big.dbf").string();
    makeTable(path, {"A"});
    // A table whose records reach just below 1,000,000,000 bytes (a sparse file).
    const uint32_t hdr = 32 + 4 * 32 + 1, rec = 28;
    // This gives 35,714,279 records, which end at byte 999,999,973. One more record of 28 bytes
    // would end at 1,000,000,001.
    const uint32_t count = (1000000000u - hdr - 1) / rec;
    std::string b = readFile(path);
    std::memcpy(&b[4], &count, 4);
    // Keeps only the header; resize_file then adds the records as a hole that reads as zeros, so
    // the test needs hardly any disk space. The file has no end marker.
    b.resize(hdr);
    writeFile(path, b);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(hdr) + static_cast<uintmax_t>(count) * rec);
    const auto size = std::filesystem::file_size(path);
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    EXPECT_EQ(LASTREC(), count);
    DBAPPEND();
    EXPECT_TRUE(NETERR());
    EXPECT_EQ(log.lastCode(), EG_LIMIT);
    EXPECT_EQ(LASTREC(), count);
    DBCLOSEARE();
    // Closing must not write either, not even the end marker this file lacks.
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

// A full disk, made by a file-size limit in a child process: the failed
// write is reported as error 24, and every record the header counts is whole.
TEST(WorkAreaLimits, AFullDiskLosesNothingAlreadyWritten) {
    // The limit is set in a child because it holds for the whole process, and a lowered hard limit
    // cannot be raised again without privilege. The parent then opens the table and checks what
    // the child left.
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "full.dbf").string();
    makeTable(path, {"A", "B"}, true);
    pid_t pid = fork();
    if (pid == 0) {
        ErrorLog childLog;
        // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, the
        // write fails with an error code instead, as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        // The limit counts for each file alone. Every round adds 38 bytes to the table and at
        // least 300 to the memo file, so 20000 bytes are used up long before 5000 rounds.
        struct rlimit lim = {20000, 20000};
        setrlimit(RLIMIT_FSIZE, &lim);
        if (!DBUSEAREA(true, "", path, "", false)) _exit(2);
        for (int i = 0; i < 5000; ++i) {
            DBAPPEND();
            if (NETERR()) break;
            FIELDPUT(1, Value::chr("R" + std::to_string(RECNO())));
            FIELDPUT(5, Value::chr(std::string(300, 'm')));
            DBCOMMIT();
        }
        DBCLOSEARE();
        bool sawWriteError = false;
        // Looks through all the errors, since the write error need not be the last one recorded.
        for (const ErrorObject& e : childLog.errors) sawWriteError |= e.GENCODE == EG_WRITE;
        // Leaves without running the destructors of the parent's objects, which the child holds
        // copies of. Status 2 means the table did not open, 3 that no write error was seen.
        _exit(sawWriteError ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child saw no write error";
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    EXPECT_GT(LASTREC(), 2u);
    // Records 1 and 2 come from makeTable and have other names, so the check starts with the
    // child's first record.
    for (DBGOTO(3); !DBEOF(); DBSKIP()) {
        EXPECT_EQ(FIELDGET(1).s, ("R" + std::to_string(RECNO()) + "          ").substr(0, 10));
        std::string memo = FIELDGET(5).s;
        // A record may have lost its memo to the full disk, but a memo that is there must have all
        // 300 characters.
        EXPECT_TRUE(memo.empty() || memo == std::string(300, 'm')) << RECNO();
    }
    EXPECT_TRUE(log.errors.empty());
}

}  // namespace
}  // namespace dovrel

namespace dovrel {
namespace {

// A child appends a record and ends without commit or close; the parent then looks for the record
// in the file.
TEST(WorkAreaLimits, PendingChangesAreWrittenWhenTheProgramEnds) {
    test::ErrorLog log;
    test::TempDir dir;
    std::string path = (dir / "exit.dbf").string();
    test::makeTable(path, {"A"});
    pid_t pid = fork();
    if (pid == 0) {
        if (!DBUSEAREA(true, "", path, "", false)) _exit(2);
        DBAPPEND();
        FIELDPUT(1, Value::chr("AT EXIT"));
        // std::exit runs exit handlers and the destructors of static objects, which _exit would
        // skip. It does not destroy locals, so the closing done by the destructor of log plays no
        // part and the write has to come from the exit itself.
        std::exit(0);  // no commit, no close
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", true));
    DBGOBOTTOM();
    EXPECT_EQ(RECNO(), 2u);
    EXPECT_EQ(FIELDGET(1).s, "AT EXIT   ");
}

}  // namespace
}  // namespace dovrel

namespace dovrel {
namespace {

// A table this user may read but not write (a read-only file or folder):
// the shared open reads it, every change and lock is refused with 39 and
// its reason, an exclusive open is refused the same way, and no byte
// changes. Run in a child as an unprivileged user when the tests run as
// root (who may write anything).
TEST(WorkAreaLimits, ATableThatMayNotBeWrittenIsOpenedReadOnly) {
    test::TempDir dir;
    const std::string path = (dir / "ro.dbf").string();
    test::makeTable(path, {"A", "B"});
    const std::string before = test::readFile(path);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(path.c_str(), 0444);
    // The modes are set before the fork, while the process still has the rights of the owner.
    pid_t pid = fork();
    if (pid == 0) {
        // Root is not held back by file modes, so the child gives up its rights first. The group
        // has to go before the user, because after setuid the process may no longer change its
        // group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        test::ErrorLog log;
        int bad = 0;
        if (!DBUSEAREA(true, "", path, "", true) || !currentArea().readOnly()) _exit(10);
        if (currentArea().readOnlyWhy().find("Permission denied") == std::string::npos) bad |= 1;
        DBGOBOTTOM();
        if (FIELDGET(1).s.substr(0, 1) != "B") bad |= 2;
        log.errors.clear();
        if (RLOCK() || FLOCK()) bad |= 4;
        FIELDPUT(1, Value::chr("X"));
        DBAPPEND();
        // Both locks are tried, since a refused RLOCK lets the condition go on to FLOCK. With
        // FIELDPUT and DBAPPEND that makes four errors.
        if (log.errors.size() != 4) bad |= 8;
        for (const ErrorObject& e : log.errors)
            if (e.GENCODE != EG_READONLY) bad |= 16;
        DBCLOSEALL();
        log.errors.clear();
        // Exclusive use is asked for here without read-only use, and it is refused rather than
        // turned into a read-only open.
        if (DBUSEAREA(true, "", path, "", false)) bad |= 32;
        if (log.errors.empty() || log.errors.back().GENCODE != EG_READONLY || NETERR() != true) bad |= 64;
        _exit(bad);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(test::readFile(path), before);
}

// Unlike the test before, the file itself may be written; it is the caller who asks for read-only
// use, through the last argument of DBUSEAREA.
TEST(WorkAreaLimits, ReadOnlyOpensRefuseChangesAndCanStillBeExclusive) {
    test::ErrorLog log;
    test::TempDir dir;
    std::string path = (dir / "ro.dbf").string();
    test::makeTable(path, {"A"});
    const std::string before = test::readFile(path);
    for (bool shared : {true, false}) {
        ASSERT_TRUE(DBUSEAREA(true, "", path, "RO", shared, true));
        // The second open succeeds only in the pass where the first is shared.
        EXPECT_EQ(DBUSEAREA(true, "", path, "OTHER", true), shared) << "exclusive read-only keeps others out";
        // Opening in a new area can move the selection, so RO is selected again before the changes
        // are tried. Clearing the log then drops the error of a refused open.
        DBSELECTAR("RO");
        log.errors.clear();
        RLOCK();
        FIELDPUT(1, Value::chr("X"));
        DBDELETE();
        DBAPPEND();
        EXPECT_TRUE(NETERR());
        // The lock is refused as well: nothing is asked of other users.
        ASSERT_EQ(log.errors.size(), 4u);
        for (const ErrorObject& e : log.errors) EXPECT_EQ(e.GENCODE, EG_READONLY);
        DBCLOSEALL();
    }
    EXPECT_EQ(test::readFile(path), before);
}

// A table whose header flags a production index (a dBASE IV MDX or a FoxPro
// structural CDX, byte 28) is read but never changed: that index is kept by
// its own program and would not follow our changes.
TEST(WorkAreaLimits, ATableFlaggedWithAProductionIndexIsReadButNeverChanged) {
    test::ErrorLog log;
    test::TempDir dir;
    std::string path = (dir / "mdx.dbf").string();
    test::makeTable(path, {"A", "B"});
    std::string bytes = test::readFile(path);
    // Sets the flag in an otherwise good header, so every refusal below comes from this one byte.
    bytes[28] = 0x01;
    test::writeFile(path, bytes);
    // Exclusive use, asked for to change the table, is refused at once.
    log.errors.clear();
    EXPECT_FALSE(DBUSEAREA(true, "", path, "", false));
    ASSERT_FALSE(log.errors.empty());
    EXPECT_EQ(log.errors.back().GENCODE, EG_READONLY);
    for (bool shared : {true, false}) {
        // The exclusive pass also asks for read-only use, since plain exclusive use has just been
        // refused.
        ASSERT_TRUE(DBUSEAREA(true, "", path, "", shared, !shared));
        EXPECT_EQ(LASTREC(), 2u);
        DBGOBOTTOM();
        EXPECT_EQ(FIELDGET(1).s, "B         ");
        log.errors.clear();
        RLOCK();
        FIELDPUT(1, Value::chr("X"));
        DBDELETE();
        DBAPPEND();
        EXPECT_TRUE(NETERR());
        DBPACK();
        DBZAP();
        ASSERT_EQ(log.errors.size(), 6u) << "shared " << shared;
        for (const ErrorObject& e : log.errors) {
            // Errors lie in the vector in call order, so comparing addresses picks out the last
            // two, pack and zap. In the shared pass those report the lack of exclusive use; the
            // other calls, and all six in the exclusive pass, report read-only.
            EXPECT_EQ(e.GENCODE, shared && &e >= &log.errors[4] ? EG_SHARED : EG_READONLY) << e.OPERATION;
            if (e.GENCODE == EG_READONLY) {
                EXPECT_NE(e.DESCRIPTIO.value_or("").find("production index"), std::string::npos);
            }
        }
        DBCLOSEALL();
    }
    EXPECT_EQ(test::readFile(path), bytes);
}

}  // namespace
}  // namespace dovrel

namespace dovrel {
namespace {

// Stores two memos, damages the memo file's header and checks that a third memo lands on neither
// of them.
TEST(WorkAreaLimits, NewMemosNeverOverwriteOnesAStaleHeaderForgot) {
    test::ErrorLog log;
    test::TempDir dir;
    std::string path = (dir / "m.dbf").string();
    test::makeTable(path, {"A", "B"}, true);
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    FIELDPUT(5, Value::chr("memo of A"));
    DBGOTO(2);
    FIELDPUT(5, Value::chr("memo of B"));
    DBCLOSEARE();
    // Put the memo file's next-free block back to 1, as a careless writer might.
    std::string dbt = test::readFile(dir / "m.dbt");
    // The number of the next free block is at the start of the file, low byte first. Block 0 is
    // the header, so a writer that believed the 1 would put the new memo over that of A.
    dbt[0] = 1;
    test::writeFile(dir / "m.dbt", dbt);
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    DBAPPEND();
    FIELDPUT(5, Value::chr("memo of C"));
    DBGOTOP();
    EXPECT_EQ(FIELDGET(5).s, "memo of A");
    DBSKIP();
    EXPECT_EQ(FIELDGET(5).s, "memo of B");
    DBSKIP();
    EXPECT_EQ(FIELDGET(5).s, "memo of C");
}

}  // namespace
}  // namespace dovrel

namespace dovrel {
namespace {

// Joins the first letter of each record of the selected area in table order, and leaves the
// pointer at the end of the table.
std::string names() {
    std::string s;
    for (DBGOTOP(); !DBEOF(); DBSKIP()) s += FIELDGET(1).s.substr(0, 1);
    return s;
}

// Packs the same table twice, once while it has two names and once with a single name, because the
// file is replaced only in the second case.
TEST(WorkAreaPack, KeepsTheFileModeAndTheExclusiveMarkAndWorksThroughLinks) {
    test::ErrorLog log;
    test::TempDir dir;
    std::string path = (dir / "p.dbf").string();
    test::makeTable(path, {"A", "B", "C", "D"});
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    // Deletes one record, packs, and tries a second open before closing. Where the pack makes a
    // new file, the exclusive mark has to be held on that one too, or the second open would
    // succeed.
    auto packAway = [&](uint32_t recno) {
        ASSERT_TRUE(DBUSEAREA(true, "", path, "PACKED", false));
        DBGOTO(recno);
        DBDELETE();
        DBPACK();
        EXPECT_FALSE(DBUSEAREA(true, "", path, "OTHER", true)) << "still held exclusively after the pack";
        DBCLOSEALL();
    };
    // With a second name the table is packed in place, and both names see it.
    std::filesystem::create_hard_link(path, dir / "link.dbf");
    // A new file put under p.dbf would leave link.dbf naming the old, unpacked one; reading
    // through both names would show it.
    packAway(2);
    for (const char* name : {"p.dbf", "link.dbf"}) {
        ASSERT_TRUE(DBUSEAREA(true, "", (dir / name).string(), "", true));
        EXPECT_EQ(names(), "ACD") << name;
        DBCLOSEARE();
    }
    // With one name it is packed into a new file that takes the name.
    std::filesystem::remove(dir / "link.dbf");
    // Record 2 is now C, since the first pack removed B and moved the others up.
    packAway(2);
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", true));
    EXPECT_EQ(names(), "AD");
    DBCLOSEARE();
    // A new file would get default permissions, so the pack has to carry the mode 0640 over.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    EXPECT_FALSE(std::filesystem::exists(dir / "p.dbf.packing"));
    for (const ErrorObject& e : log.errors) EXPECT_EQ(e.OSCODE, kOsSharingViolation) << "only the refused opens";
}

// Lets the pack fail for lack of space in a child process, then compares the table with its bytes
// from before.
TEST(WorkAreaPack, AFailedPackLeavesTheTableAsItWas) {
    test::ErrorLog log;
    test::TempDir dir;
    std::string path = (dir / "p.dbf").string();
    std::vector<std::string> many(400, "R");
    test::makeTable(path, many);
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    // Steps of two from record 1 mark the 200 odd records. The packed table would still take 161 +
    // 200 * 28 + 1 = 5762 bytes, more than the 4000 allowed.
    for (DBGOTOP(); !DBEOF(); DBSKIP(2)) DBDELETE();
    DBCLOSEARE();
    const std::string before = test::readFile(path);
    pid_t pid = fork();
    if (pid == 0) {
        test::ErrorLog childLog;
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4000, 4000};  // far less than the table: the new file cannot be written
        setrlimit(RLIMIT_FSIZE, &lim);
        if (!DBUSEAREA(true, "", path, "", false)) _exit(2);
        DBPACK();
        bool writeError = !childLog.errors.empty() && childLog.errors.back().GENCODE == EG_WRITE;
        // The area stays open after the failure and must still count all 400 records, deleted ones
        // included.
        _exit(writeError && LASTREC() == 400 ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::readFile(path), before);
    // The partly written new file must be gone as well.
    EXPECT_FALSE(std::filesystem::exists(dir / "p.dbf.packing"));
}

}  // namespace
}  // namespace dovrel
