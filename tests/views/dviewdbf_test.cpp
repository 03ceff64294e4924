// The horizontal table browse on the headless screen: column widths and the
// line expression, headings and the separator row, panning and its marks,
// empty tables, deleted records, the record counter, odd field names and
// the work area the view keeps to.
#include "views/dviewdbf.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/screen.h"
#include "platform/expr/expr.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/value/valueset.h"
#include "support/screenread.h"
#include "support/testenv.h"
#include "support/scenario.h"
#include "support/tables.h"

namespace dovrel {
namespace {

// Cells left..right of a row as code page 437 bytes.

const std::string kV = "\xB3";  // column line
const std::string kH = "\xC4";  // separator fill
const std::string kJ = "\xC2";  // junction

std::string rep(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// Data area rows 6..10, columns 1..45: status row 3, headings 4, separator 5.
constexpr int kTop = 6, kLeft = 1, kBottom = 10, kRight = 45;

class BrowseTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SETCOLOR("W/B,N/W,,,W/B");
    }

    // Creates a table in area `area` (left open there, exclusive) with the
    // given records; `deleted` lists record numbers to mark.
    void table(const std::vector<FieldSpec>& fields, const std::vector<std::vector<Value>>& rows,
               const std::vector<int>& deleted = {}, int area = 1, const std::string& name = "t.dbf") {
        DBSELECTAR(area);
        test::fillTable((dir_ / name).string(), fields, rows, deleted);
    }
    std::unique_ptr<dViewDBF> view(int right = kRight) {
        auto v = std::make_unique<dViewDBF>(kTop, kLeft, kBottom, right);
        v->Activate();
        return v;
    }
    test::TempDir dir_;
};

TEST_F(BrowseTest, ColumnWidthsFollowTheWiderOfHeadingAndValue) {
    struct Case {
        FieldSpec f;
        std::string heading;
        int width;
    };
    // clang-format off
    const Case cases[] = {
        {{"L", 'L', 1, 0}, "L", 3},            {{"ACTIVEFLAG", 'L', 1, 0}, "ACTIVEFLAG", 10},
        {{"N", 'N', 5, 2}, "N", 5},            {{"BIGAMOUNT", 'N', 5, 2}, "BIGAMOUNT", 9},
        {{"D", 'D', 8, 0}, "D", 8},            {{"NOTES", 'M', 10, 0}, "NOTES", 10},
        {{"NOTES", 'M', 4, 0}, "NOTES", 10},   {{"NAME", 'C', 30, 0}, "NAME", 30},
        {{"C", 'C', 2, 0}, "A LONG HEAD", 11},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(columnWidth(c.f, c.heading), c.width) << c.f.name << " " << c.f.type << c.f.len;
// GCC 12 at -O3 takes the strings of this fully initialized table for
// uninitialized where it destroys them, at the closing brace (a false
// positive of its inliner).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
}
#pragma GCC diagnostic pop

TEST_F(BrowseTest, RowsHeadingsAndSeparatorLineUpColumnForColumn) {
    table({{"L", 'L', 1, 0}, {"ACTIVEFLAG", 'L', 1, 0}, {"BIGAMOUNT", 'N', 5, 2}, {"NAME", 'C', 6, 0}},
          {{Value::logic(true), Value::logic(false), Value::num(12.5), Value::chr("Smith")}});
    auto v = view();
    EXPECT_EQ(test::cells(kTop, kLeft, kRight),
              pad(".T." + kV + ".F.       " + kV + "12.50    " + kV + "Smith ", 45));
    EXPECT_EQ(test::cells(kTop - 2, kLeft, kRight), pad("L   ACTIVEFLAG BIGAMOUNT NAME", 45));
    EXPECT_EQ(test::cells(kTop - 1, kLeft, kRight),
              rep(kH, 3) + kJ + rep(kH, 10) + kJ + rep(kH, 9) + kJ + rep(kH, 6 + 45 - 31));
    // The rows below the record are blank records: the column lines stay.
    EXPECT_EQ(test::cells(kTop + 1, kLeft, kRight),
              pad("   " + kV + std::string(10, ' ') + kV + std::string(9, ' ') + kV, 45));
    EXPECT_EQ(test::cells(kTop - 3, kLeft, kLeft + 17), "Record:1/1        ");
    EXPECT_TRUE(v->LastFieldDisplayed());
    // No panning marks when everything fits.
    EXPECT_EQ(test::cells(kTop - 1, kLeft, kLeft + 1), rep(kH, 2));
    EXPECT_EQ(test::cells(kTop - 1, kRight - 1, kRight), rep(kH, 2));
}

TEST_F(BrowseTest, PanningMovesByWholeFieldsWithTheMarks) {
    table({{"A", 'C', 10, 0}, {"B", 'C', 10, 0}, {"C", 'C', 10, 0}, {"D", 'C', 30, 0}},
          {{Value::chr("aaaaaaaaaa"), Value::chr("bbbbbbbbbb"), Value::chr("cccccccccc"), Value::chr("dddd")}});
    auto v = view();
    // A, B and C fit (32 columns); D would need 63.
    EXPECT_EQ(v->Width(), 32);
    EXPECT_FALSE(v->LastFieldDisplayed());
    EXPECT_EQ(test::cells(kTop - 1, kRight - 1, kRight), "\x10\x10");
    EXPECT_EQ(test::cells(kTop - 1, kLeft, kLeft + 1), rep(kH, 2));

    // The last two fields take 10 + 1 + 30 = 41 columns; B would need 52.
    EXPECT_EQ(test::cells(kTop + 1, kLeft, kRight), pad(rep(" ", 10) + kV + rep(" ", 10) + kV + rep(" ", 10), 45));
    v->PanEnd();
    EXPECT_EQ(v->LeftPosition, 3);
    EXPECT_TRUE(v->LastFieldDisplayed());
    EXPECT_EQ(test::cells(kTop, kLeft, kRight), pad("cccccccccc" + kV + "dddd", 45));
    // The filler rows follow the new columns.
    for (int r = kTop + 1; r <= kBottom; ++r)
        EXPECT_EQ(test::cells(r, kLeft, kRight), pad(rep(" ", 10) + kV + rep(" ", 30), 45)) << "row " << r;
    EXPECT_EQ(test::cells(kTop - 2, kLeft, kRight), pad("C          D", 45));
    EXPECT_EQ(test::cells(kTop - 1, kLeft, kLeft + 1), "\x11\x11");
    EXPECT_EQ(test::cells(kTop - 1, kRight - 1, kRight), rep(kH, 2));

    // At the last field Right and PanEnd only redraw the current row: a mark
    // left on another row stays.
    videoScreen().putChar(kBottom, kLeft, '#');
    v->Right();
    v->PanEnd();
    EXPECT_EQ(v->LeftPosition, 3);
    EXPECT_EQ(videoScreen().at(kBottom, kLeft).ch, '#');

    v->Left();
    EXPECT_EQ(v->LeftPosition, 2);
    EXPECT_EQ(test::cells(kTop, kLeft, kRight), pad("bbbbbbbbbb" + kV + "cccccccccc", 45));
    v->PanHome();
    EXPECT_EQ(v->LeftPosition, 1);
    EXPECT_EQ(test::cells(kTop - 1, kLeft, kLeft + 1), rep(kH, 2));
    // At the first field Left and PanHome only redraw the current row.
    videoScreen().putChar(kBottom, kLeft, '#');
    v->Left();
    v->PanHome();
    EXPECT_EQ(v->LeftPosition, 1);
    EXPECT_EQ(videoScreen().at(kBottom, kLeft).ch, '#');

    // The panning keys go through StandardKeys.
    EXPECT_TRUE(v->StandardKeys(23));  // Ctrl-End
    EXPECT_EQ(v->LeftPosition, 3);
    EXPECT_TRUE(v->StandardKeys(29));  // Ctrl-Home
    EXPECT_EQ(v->LeftPosition, 1);
    EXPECT_TRUE(v->StandardKeys(4));  // Right
    EXPECT_EQ(v->LeftPosition, 2);
    EXPECT_TRUE(v->StandardKeys(19));  // Left
    EXPECT_EQ(v->LeftPosition, 1);
    EXPECT_FALSE(v->StandardKeys('x'));
}

TEST_F(BrowseTest, FieldWiderThanTheWindowIsShownAloneAndCut) {
    const std::string wide(60, 'w');
    table({{"WIDE", 'C', 60, 0}, {"NEXT", 'C', 3, 0}}, {{Value::chr(wide), Value::chr("nnn")}});
    auto v = view();
    EXPECT_EQ(test::cells(kTop, kLeft, kRight), std::string(45, 'w'));
    EXPECT_EQ(test::cells(kTop - 2, kLeft, kRight), pad("WIDE", 45));
    // The next field lies off to the right: only the mark follows.
    EXPECT_EQ(test::cells(kTop - 1, kLeft, kRight), rep(kH, 43) + "\x10\x10");
    EXPECT_EQ(videoScreen().at(kTop, kRight + 1).ch, ' ');  // nothing beyond the area
    EXPECT_FALSE(v->LastFieldDisplayed());
    v->Right();
    EXPECT_EQ(test::cells(kTop, kLeft, kRight), pad("nnn", 45));
}

TEST_F(BrowseTest, EmptyTableShowsOneBlankRecordAndFillerRows) {
    table({{"NAME", 'C', 5, 0}, {"QTY", 'N', 3, 0}}, {});
    auto v = view();
    const std::string blankRecord = pad("     " + kV + "   ", 45);
    for (int r = kTop; r <= kBottom; ++r) EXPECT_EQ(test::cells(r, kLeft, kRight), blankRecord) << "row " << r;
    // The bar stands on the first row only.
    const uint8_t bar = videoScreen().at(kTop, kLeft).attr;
    EXPECT_NE(bar, videoScreen().at(kTop + 1, kLeft).attr);
    EXPECT_EQ(test::cells(kTop - 3, kLeft, kLeft + 17), std::string(18, ' '));
    // Moving reports the ends and keeps the layout.
    v->Down();
    EXPECT_TRUE(v->AtBottom());
    EXPECT_EQ(test::cells(kTop, kLeft, kRight), blankRecord);
}

TEST_F(BrowseTest, DeletedMarkerFollowsTheRecord) {
    table({{"NAME", 'C', 5, 0}}, {{Value::chr("one")}, {Value::chr("two")}}, {1});
    auto v = view();
    // clang-format off
    const std::string marker = "\xAE" "Deleted" "\xAF";
    // clang-format on
    // Centred between columns 1 and 45: 1 + (44 - 9) / 2 + 0.5 = 19.
    EXPECT_EQ(test::cells(kTop - 3, 19, 27), marker);
    v->Down();
    EXPECT_EQ(test::cells(kTop - 3, 19, 27), std::string(9, ' '));
    EXPECT_EQ(test::cells(kTop - 3, kLeft, kLeft + 9), "Record:2/2");
    v->Up();
    EXPECT_EQ(test::cells(kTop - 3, 19, 27), marker);
}

TEST_F(BrowseTest, LineExpressionNeverExceedsItsLimit) {
    // Many narrow fields with names of every length: the layout stops at the
    // field whose text (with its separator) would pass the limit, although
    // the window has room for more.
    int stoppedByLimit = 0;
    for (int nameLen = 1; nameLen <= 10; ++nameLen) {
        for (char type : {'C', 'N', 'L', 'D'}) {
            std::vector<FieldSpec> fields;
            for (int i = 0; i < 40; ++i) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "F%0*d", nameLen - 1, i);
                std::string name = nameLen == 1 ? std::string(1, static_cast<char>('A' + i % 26)) : buf;
                if (nameLen == 1 && i >= 26) continue;
                fields.push_back({name, type, type == 'D' ? 8 : 1, 0});
            }
            const std::string file = "n" + std::to_string(nameLen) + type + ".dbf";
            table(fields, {}, {}, 1, file);
            dViewDBF v(kTop, 0, kBottom, 79);
            v.Activate();
            const std::string& text = v.LineExpression();
            SCOPED_TRACE(std::string("name length ") + std::to_string(nameLen) + " type " + type);
            EXPECT_LE(text.size(), kMaxLineExpr);
            EXPECT_FALSE(text.empty());
            if (!v.LastFieldDisplayed()) {
                // Whatever stopped the layout, the window or the limit, the
                // next field really did not fit.
                const int next =
                    static_cast<int>(std::count(text.begin(), text.end(), '\xB3')) + 1 + v.LeftPosition - 1;
                const FieldSpec& f = fields[static_cast<size_t>(next)];
                const bool noRoom = v.Width() + columnWidth(f, f.name) + 1 > 80;
                // The next field's own text, as a layout starting with it
                // writes it.
                dViewDBF alone(kTop, 0, kBottom, 79);
                alone.LeftPosition = next + 1;
                alone.Activate();
                const std::string& t = alone.LineExpression();
                const size_t fieldLen = t.find("+[") == std::string::npos ? t.size() : t.find("+[");
                EXPECT_TRUE(noRoom || text.size() + 5 + fieldLen > kMaxLineExpr) << text;
                if (!noRoom) ++stoppedByLimit;
            }
            DBCLOSEARE();
        }
    }
    EXPECT_GT(stoppedByLimit, 0) << "no layout was stopped by the expression limit";
}

TEST_F(BrowseTest, RecordCounterShowsLargeNumbersInFull) {
    // A table of 123456 one-byte records, written directly.
    const std::string path = (dir_ / "big.dbf").string();
    ASSERT_TRUE(DBCREATE(path, std::vector<FieldSpec>{{"C", 'C', 1, 0}}));
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(8);
        unsigned char hdr[2];
        f.read(reinterpret_cast<char*>(hdr), 2);
        const unsigned headerLen = hdr[0] | (hdr[1] << 8);
        const uint32_t n = 123456;
        f.seekp(4);
        const char count[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                               static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
        f.write(count, 4);
        f.seekp(headerLen);
        std::string recs;
        for (uint32_t i = 0; i < n; ++i) recs += " x";
        recs += '\x1A';
        f.write(recs.data(), static_cast<std::streamsize>(recs.size()));
    }
    DBSELECTAR(1);
    ASSERT_TRUE(DBUSEAREA(false, "", path, "", true, true));
    DBGOBOTTOM();
    auto v = view();
    EXPECT_EQ(test::cells(kTop - 3, kLeft, kLeft + 19), "Record:123456/123456");
    v->Up();
    EXPECT_EQ(test::cells(kTop - 3, kLeft, kLeft + 19), "Record:123455/123456");
    // In a window narrower than the counter it is cut at the area's edge.
    dViewDBF narrow(kTop, kLeft, kBottom, kLeft + 14);
    videoScreen().putChar(kTop - 3, kLeft + 15, '|');
    narrow.Activate();
    EXPECT_EQ(test::cells(kTop - 3, kLeft, kLeft + 6), "Record:");
    EXPECT_EQ(videoScreen().at(kTop - 3, kLeft + 15).ch, '|');
}

TEST_F(BrowseTest, OddFieldNamesAreReadByPosition) {
    const std::string path = (dir_ / "odd.dbf").string();
    ASSERT_TRUE(DBCREATE(path, std::vector<FieldSpec>{{"AB", 'C', 4, 0}, {"NIL", 'N', 3, 0}}));
    DBSELECTAR(1);
    ASSERT_TRUE(DBUSEAREA(false, "", path, "", false, false));
    DBAPPEND();
    FIELDPUT(1, Value::chr("abcd"));
    FIELDPUT(2, Value::num(7));
    DBCLOSEARE();
    {
        // The first descriptor's name becomes "A]+B", as another program
        // might have written it.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(32);
        f.write("A]+B\0\0\0\0\0\0\0", 11);
    }
    ASSERT_TRUE(DBUSEAREA(false, "", path, "", false, false));
    auto v = view();
    EXPECT_EQ(v->LineExpression(), "fieldget(1)+[" + kV + "]+dvb_s(fieldget(2))");
    EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 7), "abcd" + kV + "  7");
    EXPECT_EQ(test::cells(kTop - 2, kLeft, kLeft + 7), "A]+B NIL");
}

TEST_F(BrowseTest, TwoFieldsOfOneNameAreEachShown) {
    const std::string path = (dir_ / "twice.dbf").string();
    ASSERT_TRUE(DBCREATE(path, std::vector<FieldSpec>{{"NAME", 'C', 4, 0}, {"QTY", 'N', 3, 0}}));
    DBSELECTAR(1);
    ASSERT_TRUE(DBUSEAREA(false, "", path, "", false, false));
    DBAPPEND();
    FIELDPUT(1, Value::chr("abcd"));
    FIELDPUT(2, Value::num(7));
    DBCLOSEARE();
    {
        // The second field is named NAME as well, as another program may
        // have written it: a name would reach only the first.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(64);
        f.write("NAME\0\0\0\0\0\0\0", 11);
    }
    ASSERT_TRUE(DBUSEAREA(false, "", path, "", false, false));
    auto v = view();
    EXPECT_EQ(v->LineExpression(), "fieldget(1)+[" + kV + "]+padr(dvb_s(fieldget(2)),4,[ ])");
    EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 8), "abcd" + kV + "  7 ");
    EXPECT_EQ(test::cells(kTop - 2, kLeft, kLeft + 8), "NAME NAME");
}

TEST_F(BrowseTest, ViewKeepsToItsOwnWorkArea) {
    table({{"NAME", 'C', 5, 0}}, {{Value::chr("one")}, {Value::chr("two")}, {Value::chr("three")}}, {}, 2,
          "b.dbf");
    table({{"OTHER", 'C', 5, 0}}, {{Value::chr("x")}}, {}, 1, "a.dbf");
    DBSELECTAR(1);
    dViewDBF v(kTop, kLeft, kBottom, kRight, 2);
    EXPECT_EQ(v.Headings, std::vector<std::string>{"NAME"});
    v.Activate();
    EXPECT_EQ(SELECT(), 1);
    v.Down();
    v.Down();
    EXPECT_EQ(SELECT(), 1);
    EXPECT_EQ(workArea(2)->recno(), 3u);
    EXPECT_EQ(workArea(1)->recno(), 1u);
    EXPECT_EQ(test::cells(kTop + 2, kLeft, kLeft + 4), "three");
    v.GoTop();
    EXPECT_EQ(workArea(2)->recno(), 1u);
    EXPECT_EQ(SELECT(), 1);
}

TEST_F(BrowseTest, HeadingsAndSeparatorsCanBeReplaced) {
    table({{"A", 'C', 2, 0}, {"B", 'C', 2, 0}}, {{Value::chr("aa"), Value::chr("bb")}});
    dViewDBF v(kTop, kLeft, kBottom, kRight);
    v.Head = "\xCD";
    v.HeadSep = "\xD1";
    v.Headings = {"FIRST", "2ND"};
    v.Activate();
    EXPECT_EQ(test::cells(kTop - 2, kLeft, kLeft + 9), "FIRST 2ND ");
    EXPECT_EQ(test::cells(kTop - 1, kLeft, kLeft + 9), rep("\xCD", 5) + "\xD1" + rep("\xCD", 4));
    EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 9), "aa   " + kV + "bb  ");
}

// A row drawn again (the bar moved on or off, RefreshCurrent) shows the
// record as it is now: a changed field or a changed date picture, never the
// text made for it before.
TEST_F(BrowseTest, RowDrawnAgainShowsTheRecordAsItIsNow) {
    table({{"NAME", 'C', 5, 0}, {"QTY", 'N', 4, 1}, {"WHEN", 'D', 8, 0}},
          {{Value::chr("one"), Value::num(1.5), Value::dateOf(dateFromYmd(2024, 3, 5))},
           {Value::chr("two"), Value::num(2), Value::dateOf(dateFromYmd(2024, 3, 6))}});
    SETDATEFMT("MM/DD/YY");
    auto v = view();
    const uint8_t bar = videoScreen().at(kTop, kLeft).attr;
    EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 18), "one  " + kV + " 1.5" + kV + "03/05/24");
    v->Down();
    v->Up();
    EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 18), "one  " + kV + " 1.5" + kV + "03/05/24");
    EXPECT_EQ(videoScreen().at(kTop, kLeft).attr, bar);
    EXPECT_NE(videoScreen().at(kTop + 1, kLeft).attr, bar);

    struct Case {
        const char* what;
        std::function<void()> change;
        std::string row;
    } cases[] = {
        {"field changed", [] { FIELDPUT(2, Value::num(-7.25)); }, "one  " + kV + "-7.3" + kV + "03/05/24"},
        {"picture changed", [] { SETDATEFMT("DD/MM/YY"); }, "one  " + kV + "-7.3" + kV + "05/03/24"},
        {"name changed", [] { FIELDPUT(1, Value::chr("ONE")); }, "ONE  " + kV + "-7.3" + kV + "05/03/24"},
    };
    for (const Case& c : cases) {
        c.change();
        v->RefreshCurrent();
        EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 18), c.row) << c.what;
        v->Down();  // taken off, drawn on the next row, and back
        v->Up();
        EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 18), c.row) << c.what << ", after moving";
        EXPECT_EQ(test::cells(kTop + 1, kLeft, kLeft + 4), "two  ") << c.what;
    }
    // A wider area: the rows are made again at the new width, covering what
    // stood beside the old one.
    for (int r = kTop; r <= kTop + 1; ++r) {
        SETPOS(r, kRight + 1);
        DISPOUT(std::string(10, 'X'));
    }
    v->RightColumn = kRight + 10;
    v->RefreshAll();
    for (int r = kTop; r <= kTop + 1; ++r)
        EXPECT_EQ(test::cells(r, kRight + 1, kRight + 10), std::string(10, ' ')) << r;
    resetValueSettings();
}

// Rows are drawn straight from the record's bytes; whatever the bytes (as
// other programs or damage leave them), the layout, the headings' widths,
// the date picture or the century, each row is the line expression's value
// cut or filled to the area's width.
TEST_F(BrowseTest, RowsAreTheLineExpressionsValue) {
    const std::string path = (dir_ / "all.dbf").string();
    ASSERT_TRUE(DBCREATE(path, std::vector<FieldSpec>{{"NAME", 'C', 6, 0},
                                                      {"AMOUNT", 'N', 8, 2},
                                                      {"Q", 'N', 3, 0},
                                                      {"WHEN", 'D', 8, 0},
                                                      {"OK", 'L', 1, 0},
                                                      {"NOTES", 'M', 10, 0},
                                                      {"ZIP", 'C', 3, 0}}));
    struct Bytes {
        const char *name, *amount, *q, *when, *ok;
    } rows[] = {
        {"Oslo  ", "   12.50", " 42", "20240229", "T"},    {"      ", "        ", "   ", "        ", " "},
        {"\xB3]+x  ", "   -0.00", "-0 ", "2024133 ", "?"}, {"abcdef", "  3.5   ", "042", "19991231", "y"},
        {"zz    ", "********", "1e3", "00000000", "F"},    {"q     ", "-1234.56", "999", "20000101", "t"},
    };
    DBSELECTAR(1);
    ASSERT_TRUE(DBUSEAREA(false, "", path, "", false, false));
    for (size_t i = 0; i < std::size(rows); ++i) DBAPPEND();
    DBCLOSEARE();
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char h[12];
        f.read(reinterpret_cast<char*>(h), sizeof h);
        const size_t header = h[8] | (h[9] << 8), recLen = h[10] | (h[11] << 8);
        for (size_t i = 0; i < std::size(rows); ++i) {
            f.seekp(static_cast<std::streamoff>(header + i * recLen + 1));
            f << rows[i].name << rows[i].amount << rows[i].q << rows[i].when << rows[i].ok;
        }
        ASSERT_TRUE(f.good());
    }
    ASSERT_TRUE(DBUSEAREA(false, "", path, "", false, false));
    auto v = view();
    struct Layout {
        const char* what;
        std::function<void(dViewDBF&)> set;
    } layouts[] = {
        {"as opened", [](dViewDBF&) {}},
        {"wide headings",
         [](dViewDBF& w) { w.Headings = {"N", "AMOUNT_WIDE", "QUANTITY", "WHEN_WIDE", "OK_WIDE", "N"}; }},
        {"panned", [](dViewDBF& w) { w.LeftPosition = 3; }},
        {"day first, century",
         [](dViewDBF& w) {
             w.LeftPosition = 1;
             SETDATEFMT("DD.MM.YY");
             SETCENTURY(true);
         }},
        {"narrow", [](dViewDBF& w) { w.RightColumn = kLeft + 12; }},
    };
    for (const Layout& l : layouts) {
        l.set(*v);
        v->RefreshAll();
        const int W = v->RightColumn - v->LeftColumn + 1;
        const auto block = compileBlock("{||" + v->LineExpression() + "}");
        ASSERT_TRUE(block) << l.what;
        for (int r = 1; r <= static_cast<int>(std::size(rows)); ++r) {
            DBGOTO(r);
            v->RefreshCurrent();
            const Value made = block->eval({});
            ASSERT_TRUE(made.isChar()) << l.what;
            EXPECT_EQ(test::cells(v->CurrentRow, v->LeftColumn, v->RightColumn),
                      pad(made.s, static_cast<size_t>(W)))
                << l.what << ", record " << r;
        }
        // A picture changed after the layout: the row still follows the
        // expression.
        SETDATEFMT("YY/MM/DD");
        v->RefreshCurrent();
        EXPECT_EQ(test::cells(v->CurrentRow, v->LeftColumn, v->RightColumn),
                  pad(block->eval({}).s, static_cast<size_t>(W)))
            << l.what << ", picture changed";
    }
    resetValueSettings();
}

// In index order a full redraw returns to the cursor's record, and the next
// steps go on from it in index order.
TEST_F(BrowseTest, FullRedrawInIndexOrderKeepsTheCursorsRecord) {
    const char* names[] = {"kilo",  "alfa", "juliet",  "echo",  "bravo",  "hotel",
                           "delta", "golf", "charlie", "india", "foxtrot"};
    std::vector<std::vector<Value>> rows;
    for (const char* n : names) rows.push_back({Value::chr(n)});
    table({{"NAME", 'C', 8, 0}}, rows);
    ASSERT_TRUE(ORDCREATE((dir_ / "name.ntx").string(), "", "NAME"));
    DBGOTOP();
    auto v = view();
    const uint8_t bar = videoScreen().at(kTop, kLeft).attr;
    v->Down();
    v->Down();  // charlie, on the third row
    ASSERT_EQ(FIELDGET(1).s, "charlie ");
    v->RefreshAll();
    EXPECT_EQ(FIELDGET(1).s, "charlie ");
    EXPECT_EQ(videoScreen().at(kTop + 2, kLeft).attr, bar);
    v->Down();
    EXPECT_EQ(FIELDGET(1).s, "delta   ");
    // A page on: the old bottom row (echo) on top, the cursor on its row.
    v->PageDown();
    EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 7), "echo    ");
    EXPECT_EQ(test::cells(kBottom, kLeft, kLeft + 7), "india   ");
    EXPECT_EQ(FIELDGET(1).s, "hotel   ");
    EXPECT_EQ(videoScreen().at(kTop + 3, kLeft).attr, bar);
    v->Down();
    EXPECT_EQ(FIELDGET(1).s, "india   ");
    // Near the end a page stops at the last record, on the cursor's row.
    v->PageDown();
    EXPECT_EQ(FIELDGET(1).s, "kilo    ");
    EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 7), "golf    ");
    EXPECT_EQ(videoScreen().at(kTop + 4, kLeft).attr, bar);
    // After scrolling at either edge a page still starts from the record
    // the screen shows on the bottom row.
    v->GoTop();
    for (int i = 0; i < 6; ++i) v->Down();  // two rows scrolled: charlie .. golf
    EXPECT_EQ(test::cells(kBottom, kLeft, kLeft + 7), "golf    ");
    v->Up();  // foxtrot, on the fourth row
    v->PageDown();
    EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 7), "golf    ");
    EXPECT_EQ(test::cells(kBottom, kLeft, kLeft + 7), "kilo    ");
    EXPECT_EQ(FIELDGET(1).s, "juliet  ");
    EXPECT_EQ(videoScreen().at(kTop + 3, kLeft).attr, bar);
    for (int i = 0; i < 5; ++i) v->Up();  // two rows scrolled back: echo .. india
    EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 7), "echo    ");
    EXPECT_EQ(test::cells(kBottom, kLeft, kLeft + 7), "india   ");
    v->PageDown();
    EXPECT_EQ(test::cells(kTop, kLeft, kLeft + 7), "india   ");
    EXPECT_EQ(FIELDGET(1).s, "india   ");
}

// A step down from the last record while another user appends: the view
// either moves onto the next record or stays on its own, never onto
// whatever record is last by the time the step comes back.
TEST_F(BrowseTest, AStepPastTheEndStaysOnItsRecordWhileOthersAppend) {
    table({{"NAME", 'C', 8, 0}}, {{Value::chr("a")}, {Value::chr("b")}});
    DBCLOSEARE();
    const std::string path = (dir_ / "t.dbf").string();
    ASSERT_TRUE(DBUSEAREA(false, "", path, "", true, false));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DBSELECTAR(2);
        if (!DBUSEAREA(false, "", path, "OTHER", true, false)) _exit(1);
        for (int i = 0; i < 200000; ++i) {
            DBAPPEND();
            if (!NETERR()) DBUNLOCK();
        }
        _exit(0);
    }
    auto v = view();
    int wrong = 0, stayed = 0;
    for (int i = 0; i < 4000 && wrong == 0; ++i) {
        DBGOBOTTOM();
        const uint32_t from = RECNO();
        const int moved = v->SkipBlock(1);
        if (RECNO() != from + static_cast<uint32_t>(moved)) ++wrong;
        if (moved == 0) ++stayed;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(wrong, 0) << "a step onto the end came back to another record";
    EXPECT_GT(stayed, 0) << "no step found the end (the other user outran every one)";
}

}  // namespace
}  // namespace dovrel
