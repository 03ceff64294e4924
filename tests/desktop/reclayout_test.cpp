// The vertical record layout on the headless screen: its rows, status rows
// and separator, moving between fields, switching both ways with the record
// and the frame kept, the layout prompts of the main loop, an empty table,
// the deleted marker coming and going, and another user's change shown at
// the next redraw.
#include "desktop/reclayout.h"

#include "commands/editfixture.h"
#include "views/dviewdbf.h"
#include "views/recview.h"

namespace dovrel {
namespace {

using namespace test;

class RecordLayoutTest : public EditFixture {
protected:
    // NAME C(12), BIRTHPLACE (ten letters) C(8), D D, OK L, NOTE C(100).
    void people(const std::vector<Row>& rows) {
        makeTable("people.dbf",
                  {{"NAME", 'C', 12, 0},
                   {"BIRTHPLACE", 'C', 8, 0},
                   {"D", 'D', 8, 0},
                   {"OK", 'L', 1, 0},
                   {"NOTE", 'C', 100, 0}},
                  rows);
    }
    static std::vector<Row> three() {
        return {{{C("Adams"), C("Oslo"), D(1990, 5, 17), L(true), C(std::string(99, 'x') + "Z")}},
                {{C("Baker"), C("Rome"), D(2001, 1, 2), L(false), C("short")}, true},
                {{C("Clark"), C("Bern"), Value(), L(true), C("")}}};
    }
};

TEST_F(RecordLayoutTest, VerticalLayoutShowsOneFieldPerRow) {
    people(three());
    openWindow("people.dbf");
    command(kCmdDown);  // record 2, marked deleted
    const FrameRect before = frameOfView(*WINOBJ());
    command(kCmdVertical);

    auto v = std::dynamic_pointer_cast<dViewREC>(WINOBJ());
    ASSERT_TRUE(v);
    EXPECT_FALSE(isHorizontalLayout(*v));
    EXPECT_EQ(RECNO(), 2u);
    const FrameRect after = frameOfView(*v);
    EXPECT_EQ(std::make_tuple(after.top, after.left, after.bottom, after.right),
              std::make_tuple(before.top, before.left, before.bottom, before.right));
    const int t = v->TopRow, l = v->LeftColumn, r = v->RightColumn, w = r - l + 1;

    // A short name is filled with dots; a ten-letter name is followed
    // directly by the colon; values begin at column LeftColumn + 11.
    EXPECT_EQ(cells(t, l, 16), "Name......:Baker");
    EXPECT_EQ(cells(t + 1, l, 15), "Birthplace:Rome");
    EXPECT_EQ(cells(t + 2, l, 19), "D.........:01/02/01");
    EXPECT_EQ(cells(t + 3, l, 14), "Ok........:.F.");
    EXPECT_EQ(trim(cells(t + 4, l, w)), "Note......:short");
    EXPECT_EQ(trim(cells(t + 5, l, w)), "");  // below the last field: blank

    // Status rows and the separator in the browse's fill character.
    EXPECT_EQ(cells(t - 3, l, 14), "Record:2/3    ");
    const int marker = l + ((r - l) - 9) / 2;
    EXPECT_EQ(cells(t - 3, marker, 9), kDeletedMarker);
    EXPECT_EQ(cells(t - 2, l, 14), "Field:1/5     ");
    EXPECT_EQ(cells(t - 1, l, w), std::string(static_cast<size_t>(w), '\xCD'));
    EXPECT_EQ(ch(t - 4, l - 1), 0xD5) << "the active frame is drawn";

    // Up and Down move between fields; the record stays; the panning
    // commands do nothing here.
    command(kCmdDown);
    command(kCmdDown);
    EXPECT_EQ(v->FieldNumber(), 3);
    EXPECT_EQ(v->CurrentRow, t + 2);
    EXPECT_EQ(cells(t - 2, l, 14), "Field:3/5     ");
    command(kCmdLeft);
    command(kCmdPanEnd);
    EXPECT_EQ(v->FieldNumber(), 3);
    command(kCmdBottom);
    EXPECT_EQ(v->FieldNumber(), 5);
    command(kCmdDown);
    EXPECT_EQ(v->FieldNumber(), 5);
    EXPECT_TRUE(v->AtBottom());
    command(kCmdTop);
    EXPECT_EQ(v->FieldNumber(), 1);
    EXPECT_EQ(RECNO(), 2u);

    // Back to the horizontal browse: same record, same frame.
    command(kCmdHorizontal);
    auto b = std::dynamic_pointer_cast<dViewDBF>(WINOBJ());
    ASSERT_TRUE(b);
    EXPECT_TRUE(isHorizontalLayout(*b));
    EXPECT_EQ(RECNO(), 2u);
    const FrameRect back = frameOfView(*b);
    EXPECT_EQ(std::make_tuple(back.top, back.left, back.bottom, back.right),
              std::make_tuple(before.top, before.left, before.bottom, before.right));
    EXPECT_EQ(cells(b->CurrentRow, b->LeftColumn, 5), "Baker");
}

TEST_F(RecordLayoutTest, AValueLongerThanTheRowIsCutAtTheRightEdge) {
    people(three());
    openWindow("people.dbf");
    command(kCmdVertical);
    auto v = WINOBJ();
    const int row = v->TopRow + 4, l = v->LeftColumn, r = v->RightColumn;
    EXPECT_EQ(cells(row, l, 12), "Note......:x");
    EXPECT_EQ(ch(row, r), 'x');
    EXPECT_EQ(ch(row, r + 1), 0xB3) << "the frame is not overwritten";
}

TEST_F(RecordLayoutTest, AnEmptyTableShowsBlankRowsAndNoRecordNumber) {
    people({});
    openWindow("people.dbf");
    command(kCmdVertical);
    auto v = WINOBJ();
    const int l = v->LeftColumn, w = v->RightColumn - l + 1;
    for (int row = v->TopRow; row <= v->BottomRow; ++row) EXPECT_EQ(trim(cells(row, l, w)), "") << "row " << row;
    EXPECT_EQ(cells(v->TopRow - 3, l, 7).find("Record:"), std::string::npos);
    EXPECT_EQ(cells(v->TopRow - 2, l, 8), "Field:1/");
    // Moving does nothing harmful on an empty table.
    command(kCmdDown);
    command(kCmdPageDown);
    EXPECT_TRUE(DBEOF());
}

TEST_F(RecordLayoutTest, TheDeletedMarkerIsBlankedOnAnUndeletedRecord) {
    people(three());
    openWindow("people.dbf");
    command(kCmdDown);
    command(kCmdVertical);
    auto v = WINOBJ();
    const int marker = v->LeftColumn + ((v->RightColumn - v->LeftColumn) - 9) / 2;
    EXPECT_EQ(cells(v->TopRow - 3, marker, 9), kDeletedMarker);
    DBGOTO(3);  // as the go to command leaves it
    v->Refresh = true;
    v->Stabilize();
    EXPECT_EQ(cells(v->TopRow - 3, marker, 9), std::string(9, ' '));
    EXPECT_EQ(cells(v->TopRow - 3, v->LeftColumn, 14), "Record:3/3    ");
    EXPECT_EQ(cells(v->TopRow, v->LeftColumn, 16), "Name......:Clark");
}

TEST_F(RecordLayoutTest, TheMainLoopGreysTheLayoutPromptOfTheLayoutShown) {
    people(three());
    h().pause(50);
    h().key(kKeyAlt('S'));
    h().key('v');
    MAIN({"people.dbf"});
    EXPECT_FALSE(isHorizontalLayout(*WINOBJ(1)));
    EXPECT_FALSE(MENUSYS().PromptActive(kPromptVertical));
    EXPECT_TRUE(MENUSYS().PromptActive(kPromptHorizontal));
    EXPECT_TRUE(snaps_->seen("Name......:Adams"));

    h().pause(50);
    h().key(kKeyAlt('S'));
    h().key('h');
    MAIN({"people.dbf"});
    EXPECT_TRUE(isHorizontalLayout(*WINOBJ(1)));
    EXPECT_TRUE(MENUSYS().PromptActive(kPromptVertical));
    EXPECT_FALSE(MENUSYS().PromptActive(kPromptHorizontal));
}

TEST_F(RecordLayoutTest, AnotherUsersChangeShowsAtTheNextRedraw) {
    people(three());
    openWindow("people.dbf");
    command(kCmdVertical);
    auto v = WINOBJ();
    EXPECT_EQ(cells(v->TopRow, v->LeftColumn, 16), "Name......:Adams");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DBSELECTAR(2);
        bool ok = DBUSEAREA(false, "", "people.dbf", "OTHER", true, false) && RLOCK();
        if (ok) {
            FIELDPUT(1, Value::chr("Changed"));
            DBUNLOCK();
        }
        DBCLOSEALL();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    v->Refresh = true;
    v->Stabilize();
    EXPECT_EQ(cells(v->TopRow, v->LeftColumn, 18), "Name......:Changed");
}

}  // namespace
}  // namespace dovrel
