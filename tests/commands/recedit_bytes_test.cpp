// A record write changes only what the user changed: on a table written by
// another program (python dbf), with numbers in the exponent form of GIS
// tables, the overflow mark of asterisks, a logical 't' and a plus sign,
// every field the user did not type into keeps its bytes through a row
// edit, a field edit, a duplicate and an insert; the window shows each
// number as its value, or as stored where the field cannot show it; the
// peers read the result as before and --verify finds nothing wrong.
#include <fstream>
#include <iterator>

#include "commands/editfixture.h"
#include "commands/recedit.h"
#include "support/subprocess.h"

namespace dovrel {
namespace {

using namespace test;

// Offsets and widths of the fixture's fields in the record (flag first).
struct Span {
    const char* name;
    size_t at, len;
};
constexpr Span kFields[] = {{"NAME", 1, 10}, {"AREA", 11, 19}, {"CODE", 30, 5},
                            {"OK", 35, 1},   {"BORN", 36, 8},  {"NOTES", 44, 10}};

class RecordBytesTest : public EditFixture {
protected:
    // gis.dbf as python dbf writes it, then given the bytes other writers
    // leave: record 1 AREA in the exponent form too wide for the field,
    // CODE the overflow mark, OK 't'; record 2 AREA in the exponent form
    // that fits, CODE with a plus sign, OK '?'.
    bool writeFixture() {
        if (!installed(peerReader("python dbf"))) return false;
        int st = -1;
        runProgram({kPython3, "-c",
                    "import dbf, datetime, sys\n"
                    "t = dbf.Table(sys.argv[1], 'NAME C(10); AREA N(19,11); CODE N(5,0); OK L; BORN D; NOTES M',"
                    " dbf_type='db3', codepage='cp437')\n"
                    "t.open(dbf.READ_WRITE)\n"
                    "t.append(('Parcel', 1.5, 7, True, datetime.date(2001, 2, 3), 'memo one'))\n"
                    "t.append(('Second', 2.5, 8, False, None, ''))\n"
                    "t.close()\n",
                    "gis.dbf"},
                   st);
        EXPECT_EQ(st, 0) << "python dbf could not write the fixture";
        patch(1, "AREA", " 3.85141393728e+008");
        patch(1, "CODE", "*****");
        patch(1, "OK", "t");
        patch(2, "AREA", "           1.5e+002");
        patch(2, "CODE", "  +07");
        patch(2, "OK", "?");
        return st == 0;
    }
    static std::string file() {
        std::ifstream in("gis.dbf", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static size_t recordAt(const std::string& bytes, uint32_t n) {
        const auto u16 = [&](size_t i) {
            return static_cast<size_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
        };
        return u16(8) + (n - 1) * u16(10);
    }
    static const Span& span(const std::string& name) {
        for (const Span& s : kFields)
            if (name == s.name) return s;
        throw std::out_of_range(name);
    }
    static void patch(uint32_t n, const std::string& field, const std::string& bytes) {
        const Span& s = span(field);
        ASSERT_EQ(bytes.size(), s.len) << field;
        const size_t at = recordAt(file(), n) + s.at;
        std::fstream f("gis.dbf", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(at));
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Field `field` of record n as the file holds it now.
    static std::string stored(uint32_t n, const std::string& field) {
        const std::string bytes = file();
        const Span& s = span(field);
        return bytes.substr(recordAt(bytes, n) + s.at, s.len);
    }
    // Every field but the memo pointer (a copied memo gets blocks of its own).
    static std::vector<std::string> fieldsOf(uint32_t n, const std::string& except = "") {
        std::vector<std::string> out;
        for (const Span& s : kFields)
            if (except != s.name && std::string(s.name) != "NOTES") out.push_back(stored(n, s.name));
        return out;
    }
    static std::string rowText(int row) { return cells(row, 0, 80); }
    static void expectVerified() {
        int st = -1;
        const std::string out = runProgram({(binaryDir() / "dovrel").string(), "--verify", "gis.dbf"}, st);
        EXPECT_EQ(st, 0) << out;
    }
};

TEST_F(RecordBytesTest, UntouchedFieldsKeepTheirBytesThroughEveryEdit) {
    if (!writeFixture()) GTEST_SKIP() << "python dbf is not installed";
    const std::vector<std::string> first = fieldsOf(1, "NAME"), second = fieldsOf(2, "NAME");
    auto v = openWindow("gis.dbf");

    // The window: a number the field cannot show in its width, and the
    // overflow mark, as stored; the exponent form that fits as its value.
    const std::string row1 = rowText(v->TopRow), row2 = rowText(v->TopRow + 1);
    EXPECT_NE(row1.find(" 3.85141393728e+008"), std::string::npos) << row1;
    EXPECT_NE(row1.find("*****"), std::string::npos) << row1;
    EXPECT_NE(row2.find("    150.00000000000"), std::string::npos) << row2;
    EXPECT_NE(row2.find("    7"), std::string::npos) << row2;
    EXPECT_EQ(row1.find("3.85 "), std::string::npos) << row1;
    // The record view shows them the same way.
    command(kCmdVertical);
    std::string screen;
    for (int r = 0; r < 25; ++r) screen += rowText(r) + "\n";
    EXPECT_NE(screen.find("Area......: 3.85141393728e+008"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Code......:*****"), std::string::npos) << screen;
    command(kCmdHorizontal);

    // Row edit of record 1: only its name is typed.
    h().key(kKeyCtrlY);
    h().keys("Renamed");
    h().key(kKeyCtrlW);
    command(kCmdChangeRecord);
    ASSERT_EQ(h().pending(), 0u);
    DBCOMMIT();
    EXPECT_EQ(stored(1, "NAME"), "Renamed   ");
    EXPECT_EQ(fieldsOf(1, "NAME"), first) << "a field the user did not type into was rewritten";
    EXPECT_NE(rowText(v->TopRow).find("Renamed"), std::string::npos) << "redrawn";

    // Field edit of record 2: its name, then Esc on the next field.
    command(kCmdDown);
    command(kCmdVertical);
    h().key(kKeyCtrlY);
    h().keys("Other");
    h().key(kKeyEnter);
    h().key(kKeyEsc);
    command(kCmdChangeRecord);
    ASSERT_EQ(h().pending(), 0u);
    DBCOMMIT();
    EXPECT_EQ(stored(2, "NAME"), "Other     ");
    EXPECT_EQ(fieldsOf(2, "NAME"), second);
    command(kCmdHorizontal);

    // Duplicate record 1: the copy holds its bytes, and its memo's text.
    const std::vector<std::string> edited = fieldsOf(1);
    DBGOTO(1);
    command(kCmdDuplicate);
    EXPECT_EQ(LASTREC(), 3u);
    EXPECT_EQ(fieldsOf(3), edited);
    EXPECT_EQ(fieldOf(3, 6).s, "memo one");

    // Insert before record 1: the records move up whole; the new one is
    // blank in every field, as an appended record is.
    DBGOTO(1);
    command(kCmdInsertBlank);
    ASSERT_EQ(h().pending(), 0u);
    DBCLOSEALL();
    EXPECT_EQ(fieldsOf(2), edited);
    EXPECT_EQ(fieldsOf(4), edited);
    EXPECT_EQ(stored(3, "AREA"), "           1.5e+002");
    for (const Span& s : kFields) EXPECT_EQ(stored(1, s.name), std::string(s.len, ' ')) << s.name;

    // What the peers read: the values as they were, the overflow mark as no
    // value; and the table is sound.
    const std::string expected =
        "count=4\n"
        " ||||||\n"
        " |Renamed|385141393.7280||T|20010203|memo one\n"
        " |Other|150.0000|7.0000|||\n"
        " |Renamed|385141393.7280||T|20010203|memo one\n";
    for (const char* name : {"python dbf", "dbfread"}) {
        const PeerReader& p = peerReader(name);
        if (installed(p)) {
            EXPECT_EQ(peerRead(p, "gis.dbf"), expected) << p.name;
        }
    }
    expectVerified();
}

TEST_F(RecordBytesTest, AValueTypedOverTheOverflowMarkIsStored) {
    if (!writeFixture()) GTEST_SKIP() << "python dbf is not installed";
    const std::string area = stored(1, "AREA");
    openWindow("gis.dbf");
    // On to CODE, whose entry shows asterisks, and 0 typed over them: the
    // value equals what asterisks read as, and is stored all the same.
    h().key(kKeyEnter);
    h().key(kKeyEnter);
    h().keys("0");
    h().key(kKeyCtrlW);
    command(kCmdChangeRecord);
    ASSERT_EQ(h().pending(), 0u);
    DBCLOSEALL();
    EXPECT_EQ(stored(1, "CODE"), "    0");
    EXPECT_EQ(stored(1, "AREA"), area);
    EXPECT_EQ(stored(1, "OK"), "t");
    expectVerified();
}

}  // namespace
}  // namespace dovrel
