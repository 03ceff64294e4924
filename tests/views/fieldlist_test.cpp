// The field list's parts without a window: the four display-line forms,
// the marking places, the state's marks across inserts and deletes, the
// help-box click zones as centred on the screen, and the structure display.
#include "views/fieldlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "ui/display.h"
#include "ui/params.h"
#include "support/waitsnap.h"
#include "support/screenread.h"
#include "support/testenv.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

const FieldSpec kName{"NAME", 'C', 20, 0};
const FieldSpec kAmount{"AMOUNT", 'N', 12, 2};
const FieldSpec kLong{"NOTES_LONG", 'C', 1200, 0};

TEST(FieldListLines, FourFormsWithTheirWidths) {
    const struct {
        std::string got, want;
    } cases[] = {
        {structureLine(kName), " NAME           C      20       0 "},
        {structureLine(kAmount), " AMOUNT         N      12       2 "},
        {fieldListLine(kAmount), "       AMOUNT        N     12      2 "},
        {addingLine(kAmount), " AMOUNT     N  12   2 "},
        // A length beyond three columns takes what it needs.
        {addingLine(kLong), " NOTES_LONG C 1200   0 "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(structureLine(kName).size(), 34u);
    EXPECT_EQ(fieldListLine(kName).size(), 37u);
    EXPECT_EQ(addingLine(kName).size(), 22u);
}

TEST(FieldListLines, SeqIsThePlaceInMarkingOrder) {
    const std::vector<int> marks = {3, 1, 5};
    EXPECT_EQ(SEQ(marks, 3), "   1");
    EXPECT_EQ(SEQ(marks, 1), "   2");
    EXPECT_EQ(SEQ(marks, 5), "   3");
    EXPECT_EQ(SEQ(marks, 2), "    ");
    EXPECT_EQ(SEQ({}, 1), "    ");
}

std::vector<FieldSpec> fields(int n) {
    std::vector<FieldSpec> out;
    for (int i = 1; i <= n; ++i) out.push_back({"F" + std::to_string(i), 'C', i, 0});
    return out;
}

std::vector<std::string> names(const std::vector<FieldSpec>& fs) {
    std::vector<std::string> out;
    for (const FieldSpec& f : fs) out.push_back(f.name);
    return out;
}

using Names = std::vector<std::string>;

TEST(FieldListState, MarksGiveTheOrderAndRenumber) {
    FieldListState s(fields(5), fields(5));
    s.toggleMark(3);
    s.toggleMark(1);
    s.toggleMark(5);
    EXPECT_EQ(names(s.result()), (Names{"F3", "F1", "F5"}));
    EXPECT_EQ(s.entryLine(3).substr(0, 7), "   1 \xFB ");
    EXPECT_EQ(s.entryLine(2).substr(0, 7), "       ");
    s.toggleMark(1);
    EXPECT_EQ(s.entryLine(3).substr(0, 7), "   1 \xFB ");
    EXPECT_EQ(s.entryLine(5).substr(0, 7), "   2 \xFB ");
    EXPECT_EQ(s.entryLine(1).substr(0, 7), "       ");
    EXPECT_EQ(s.entryLine(5).substr(7), fieldListLine(fields(5)[4]).substr(7));
    // Without marks every entry comes back in list order.
    s.toggleMark(3);
    s.toggleMark(5);
    EXPECT_EQ(names(s.result()), (Names{"F1", "F2", "F3", "F4", "F5"}));
}

TEST(FieldListState, InsertAndDeleteKeepMarksOnTheirFields) {
    FieldListState s(fields(6), fields(4));
    s.toggleMark(4);
    s.toggleMark(2);
    // In front of entry 2: F2 and F4 move down one place with their marks.
    s.setCurrent(2);
    s.insert(6);
    EXPECT_EQ(names(s.entries()), (Names{"F1", "F6", "F2", "F3", "F4"}));
    EXPECT_EQ(s.current(), 2);
    EXPECT_EQ(names(s.result()), (Names{"F4", "F2"}));
    // Deleting the first-marked entry drops its mark; F2 is now 1.
    s.setCurrent(5);
    s.remove();
    EXPECT_EQ(names(s.entries()), (Names{"F1", "F6", "F2", "F3"}));
    EXPECT_EQ(s.entryLine(3).substr(0, 7), "   1 \xFB ");
    EXPECT_EQ(names(s.result()), (Names{"F2"}));
    EXPECT_EQ(s.current(), 4) << "the last entry deleted: the new last is current";
    // Deleting an unmarked entry in front of a marked one moves the mark up.
    s.setCurrent(1);
    s.remove();
    EXPECT_EQ(s.entryLine(2).substr(0, 7), "   1 \xFB ");
    EXPECT_EQ(names(s.result()), (Names{"F2"}));
}

TEST(FieldListState, ChooserMovesOnAndStaysOnTheLast) {
    FieldListState s(fields(3), fields(1));
    EXPECT_EQ(s.chooserCurrent(), 1);
    s.append(1);
    s.chooserChose(1);
    EXPECT_EQ(s.chooserCurrent(), 2);
    EXPECT_EQ(s.current(), 2);
    s.chooserChose(3);
    EXPECT_EQ(s.chooserCurrent(), 3);
}

class FieldListScreen : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SETCOLOR("W/B,N/W");
        MOUSESYS(std::make_shared<QelMouse>());
        MOUSESYS().Activate();
    }
    HeadlessBackend& h() { return session_->backend(); }
};

// Every help-box text, as SHOWSELECT and the chooser centre it, is the
// zone that gives its key; the cells just outside give none.
TEST_F(FieldListScreen, HelpTextsAreTheirClickZones) {
    struct Zone {
        const char* text;
        int key;
    };
    const int bottom = 5 + 3, left = 4;  // a list of three entries
    SHOWSELECT(3);
    const Zone zones[] = {{"[A]-Add", 'A'},         {"[Ins]-Insert", kKeyIns},     {"[Del]-Delete", kKeyDel},
                          {"[Esc]-Abort", kKeyEsc}, {"[Enter]-Select", kKeyEnter}, {"[F10]-Save", kKeyF10}};
    dViewARRAY view(6, 4, bottom, 43, {"x"});
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.text);
        const std::string text = z.text;
        int row = -1, col = -1;
        for (int r : {bottom + 5, bottom + 6}) {
            const size_t at = test::cells(r, 0, 79).find(text);
            if (at != std::string::npos) row = r, col = static_cast<int>(at);
        }
        ASSERT_GE(row, 0) << "the text is on the help box";
        for (int c : {col, col + static_cast<int>(text.size()) - 1}) {
            h().click(row, c);
            MOUSESYS().MouseRead();
            EXPECT_EQ(MENU1READE(view, 6, left, bottom, 43, 0), z.key) << c;
            EXPECT_EQ(LASTKEY(), z.key);
            // The same place with the button still held is no fresh click.
            EXPECT_EQ(MENU1READE(view, 6, left, bottom, 43, 0, false), 0);
        }
        for (int c : {col - 1, col + static_cast<int>(text.size())}) {
            h().click(row, c);
            MOUSESYS().MouseRead();
            EXPECT_EQ(MENU1READE(view, 6, left, bottom, 43, 0), 0) << c;
        }
    }
    // The add chooser's two texts, centred between columns 50 and 76.
    QELMESG(kChooserHelp, 11 + 2, "center,50,76");
    const int cb = 6 + 2, cl = 51;
    const struct {
        int col, key;
    } chooser[] = {{50, kKeyEsc}, {60, kKeyEsc}, {61, 0}, {62, kKeyEnter}, {75, kKeyEnter}, {76, 0}};
    EXPECT_EQ(test::cells(13, 50, 75), kChooserHelp);
    for (const auto& c : chooser) {
        h().click(cb + 5, c.col);
        MOUSESYS().MouseRead();
        EXPECT_EQ(MENUREADER(view, 6, cl, cb, 74, 0), c.key) << c.col;
    }
    // A key read from the keyboard passes through unchanged.
    h().key('x');
    MOUSESYS().MouseRead();
    EXPECT_EQ(MENU1READE(view, 6, left, bottom, 43, 'x'), 'x');
}

// The structure display lists every field under its headings, centred on
// the screen's height, scrolls a long structure and gives the screen back.
TEST_F(FieldListScreen, StructureDisplay) {
    test::TempDir dir;
    std::vector<FieldSpec> many;
    for (int i = 1; i <= 14; ++i) many.push_back({"FIELD" + std::to_string(i), 'N', 10, 2});
    ASSERT_TRUE(DBCREATE((dir / "wide.dbf").string(), many));
    DBSELECTAR(1);
    ASSERT_TRUE(DBUSEAREA(false, "", (dir / "wide.dbf").string(), "WIDE", true, false));
    for (int rows : {25, 43, 50}) {
        SCOPED_TRACE(rows);
        startSession(rows);
        MOUSESYS(std::make_shared<QelMouse>());
        MOUSESYS().Activate();
        SCROLL();
        const std::string before = SAVESCREEN();
        test::WaitSnapshots snaps;
        const int t = (rows - 1) / 2 - 4;
        h().pause(5);
        h().key(kKeyCtrlPgDn);
        h().pause(5);
        h().key(kKeyEsc);
        G_DISPSTRU();
        EXPECT_EQ(h().pending(), 0u);
        EXPECT_EQ(SAVESCREEN(), before);
        const std::string first = snaps.with(kStructureTitle);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(test::WaitSnapshots::row(first, t - 2).substr(21, 35),
                  std::string(" ") + kStructureTitle + "  ");
        EXPECT_EQ(test::WaitSnapshots::row(first, t).substr(21, 34), structureLine(many[0]));
        EXPECT_EQ(test::WaitSnapshots::row(first, t + 9).substr(21, 34), structureLine(many[9]));
        EXPECT_NE(test::WaitSnapshots::row(first, t + 11).find(kStructureFooter), std::string::npos);
        // The list scrolls to the last field.
        EXPECT_NE(snaps.shots().back().find(structureLine(many[13])), std::string::npos);
    }
    DBCLOSEALL();
}

}  // namespace
}  // namespace dovrel
