// The field list on a table window, driven through the dispatcher as the
// main loop drives it: marking in order, saving with and without marks, the
// add chooser remembering its place, help-box clicks, deleting, inserting
// in front of marks, and the window rebuilt with the chosen fields.
#include "desktop/viewcrea.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/dataopen.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "ui/registry.h"
#include "ui/display.h"
#include "ui/errorsys.h"
#include "shell/eventloop.h"
#include "shell/modules.h"
#include "ui/params.h"
#include "support/scenario.h"
#include "support/waitsnap.h"
#include "support/screenread.h"
#include "support/testenv.h"
#include "views/dviewdbf.h"
#include "views/fieldlist.h"

namespace fs = std::filesystem;

namespace dovrel {
namespace {

using Names = std::vector<std::string>;

class FieldListTest : public test::Scenario {
protected:
    void SetUp() override {
        oldCwd_ = fs::current_path();
        fs::current_path(dir_.path());
        Scenario::SetUp();
        installExpressionServices();
        prevBlock_ = ERRORBLOCK([](ErrorObject& e) { return DEFERROR(e); });
        program();
    }
    // The program anew on a screen of this many rows.
    void start(int rows) {
        snaps_.reset();
        startSession(rows);
        resetCommandSet();
        resetProgramState();
        program();
    }
    void program() {
        registerAllCommands();
        MOUSESYS().Activate();
        SHOWBACKGR();
        snaps_ = std::make_unique<test::WaitSnapshots>();
    }
    void TearDown() override {
        snaps_.reset();
        Scenario::TearDown();
        ERRORBLOCK(prevBlock_);
        fs::current_path(oldCwd_);
    }
    HeadlessBackend& h() { return session_->backend(); }

    // A table of `count` fields F1, F2, ... (F<i> is C(i)) with one record,
    // open in window 1.
    void openTable(int count) {
        std::vector<FieldSpec> fs;
        for (int i = 1; i <= count; ++i) fs.push_back({"F" + std::to_string(i), 'C', 3 + i, 0});
        ASSERT_TRUE(DBCREATE("wide.dbf", fs));
        DBSELECTAR(200);
        ASSERT_TRUE(DBUSEAREA(false, "", "wide.dbf", "TMPMAKE", false, false));
        DBAPPEND();
        for (int i = 1; i <= count; ++i) FIELDPUT(i, Value::chr("v" + std::to_string(i)));
        DBCLOSEARE();
        h().pause(5);
        h().key(kKeyEnter);
        h().keys("wide");
        h().key(kKeyEnter);
        EVENTPROCE(kCmdOpenTable);
        ASSERT_EQ(ALIAS(1), "WIDE");
    }
    // The field list with the given script, dispatched as the menu does.
    void fieldList(const std::vector<int>& keys) {
        // Each key after a pause: the screen is seen as it waits for it.
        for (int k : keys) {
            h().pause(5);
            h().key(k);
        }
        EVENTPROCE(kCmdFieldList);
        EXPECT_EQ(h().pending(), 0u) << "the field list left keys unread";
    }
    static Names shown() {
        Names out;
        for (const ViewField& f : WINVIEWSTR(1)) out.push_back(f.name);
        return out;
    }
    test::TempDir dir_;
    fs::path oldCwd_;
    std::unique_ptr<test::WaitSnapshots> snaps_;
    ErrorBlock prevBlock_;
};

TEST_F(FieldListTest, MarkingInOrderShowsThoseFieldsInThatOrder) {
    openTable(6);
    // Marks 3, 1, 5; unmarking 1 renumbers 3 as 1 and 5 as 2; mark 1 again.
    fieldList({kKeyDown, kKeyDown, kKeyEnter, kKeyCtrlPgUp, kKeyEnter, kKeyDown, kKeyDown, kKeyDown, kKeyDown,
               kKeyEnter, kKeyCtrlPgUp, kKeyEnter, kKeyF10});
    EXPECT_EQ(shown(), (Names{"F3", "F5"}));
    EXPECT_EQ(WINVIEWFIE(1), STRU_LOAD(WINVIEWSTR(1)));
    // What the user saw before Save: 3 as 1 and 5 as 2, F1 unmarked.
    const std::string last = snaps_->shots().back();
    EXPECT_EQ(test::WaitSnapshots::row(last, 6).substr(4, 7), "       ");
    EXPECT_EQ(test::WaitSnapshots::row(last, 8).substr(4, 9), "   1 \xFB F3");
    EXPECT_EQ(test::WaitSnapshots::row(last, 10).substr(4, 9), "   2 \xFB F5");
    EXPECT_NE(test::WaitSnapshots::row(last, 13).find(" Selections: 2   Field Count: 6 "), std::string::npos);

    // The window is rebuilt with them, from its first field.
    auto* view = dynamic_cast<dViewDBF*>(WINOBJ(1).get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Headings, (Names{"F3", "F5"}));
    EXPECT_EQ(test::cells(6, 3, 17), "F3     F5      ");
    EXPECT_EQ(test::cells(8, 3, 17), "v3    \xB3v5      ");

    fieldList({kKeyDown, kKeyEnter, kKeyUp, kKeyEnter, kKeyF10});
    EXPECT_EQ(shown(), (Names{"F5", "F3"}));
    EXPECT_EQ(test::cells(6, 3, 13), "F5       F3");
}

TEST_F(FieldListTest, SavingWithoutMarksKeepsTheEditedList) {
    openTable(4);
    fieldList({kKeyEnter, kKeyEnter, kKeyDown, kKeyDel, kKeyF10});
    EXPECT_EQ(shown(), (Names{"F1", "F3", "F4"}));
    // Esc after changes leaves the window as it was.
    fieldList({kKeyDel, kKeyEnter, kKeyEsc});
    EXPECT_EQ(shown(), (Names{"F1", "F3", "F4"}));
    // A right click is Esc.
    h().pause(5);
    h().click(10, 20, kMouseRight);
    EVENTPROCE(kCmdFieldList);
    EXPECT_EQ(shown(), (Names{"F1", "F3", "F4"}));
}

TEST_F(FieldListTest, DeletingTheLastEntryChangesNothing) {
    openTable(3);
    fieldList({kKeyDel, kKeyDel, kKeyDel});
    EXPECT_EQ(shown(), (Names{"F1", "F2", "F3"}));
    EXPECT_EQ(test::cells(6, 3, 4), "F1");
}

TEST_F(FieldListTest, AddTwiceOffersTheNextTableField) {
    openTable(5);
    // Two entries, then "A" chooses F3 (two downs), and "a" is offered F4.
    fieldList({kKeyDel, kKeyDel, kKeyDel, 'A', kKeyDown, kKeyDown, kKeyEnter, 'a', kKeyEnter, kKeyF10});
    EXPECT_EQ(shown(), (Names{"F4", "F5", "F3", "F4"}));
    const std::string chooser = snaps_->with("Select Field to Add");
    ASSERT_FALSE(chooser.empty());
    EXPECT_NE(chooser.find(" Field Count: 5 "), std::string::npos);
    EXPECT_EQ(test::WaitSnapshots::row(chooser, 6 + 4 + 5).substr(50, 26), kChooserHelp);
    EXPECT_EQ(test::WaitSnapshots::row(chooser, 6).substr(51, 22), " F1         C   4   0 ");
}

TEST_F(FieldListTest, InsertingInFrontOfMarksKeepsThemOnTheirFields) {
    openTable(5);
    // Mark F2 then F4; on F2, insert F5 in front of it (Ins, Ctrl-PgDn, Enter):
    // F1 F5 F2 F3 F4 F5 with the new F5 current. Down to F2 and unmark it
    // (F4 is now 1), Down to F3 and mark it.
    fieldList({kKeyDown, kKeyEnter, kKeyDown, kKeyDown, kKeyEnter, kKeyUp, kKeyUp, kKeyIns, kKeyCtrlPgDn,
               kKeyEnter, kKeyDown, kKeyEnter, kKeyDown, kKeyEnter, kKeyF10});
    EXPECT_EQ(shown(), (Names{"F4", "F3"}));
    EXPECT_TRUE(snaps_->seen("Select Field to Insert"));
}

TEST_F(FieldListTest, DeletingAMarkedEntryDropsOnlyItsMark) {
    openTable(5);
    fieldList({kKeyEnter, kKeyDown, kKeyDown, kKeyEnter, kKeyDown, kKeyEnter, kKeyUp, kKeyDel, kKeyF10});
    // Marked F1, F3, F4; F3 deleted: F1 and F4 remain, in that order.
    EXPECT_EQ(shown(), (Names{"F1", "F4"}));
}

TEST_F(FieldListTest, HelpBoxClicksActAsTheirKeys) {
    openTable(4);
    // Click [F10]-Save after marking F2 with a click on its line twice (the
    // first moves the highlight, the second picks it).
    const int helpRow = 5 + 4 + 6;  // bottom + 6
    for (int col : {20, 20}) {
        h().pause(5);
        h().click(7, col);
    }
    h().pause(5);
    h().click(helpRow, 4 + 30);
    EVENTPROCE(kCmdFieldList);
    EXPECT_EQ(h().pending(), 0u);
    EXPECT_EQ(shown(), (Names{"F2"}));

    // [Del]-Delete on the one entry left empties the list.
    h().pause(5);
    h().click(5 + 1 + 5, 4 + 26);
    EVENTPROCE(kCmdFieldList);
    EXPECT_EQ(shown(), (Names{"F2"})) << "deleting every entry changes nothing";

    h().pause(5);
    h().click(5 + 1 + 5, 4 + 3);  // [A]-Add on the list of one entry
    h().pause(5);
    h().click(6 + 3 + 5, 51 + 11);  // [Enter]-Select in the chooser (4 fields)
    h().pause(5);
    h().key(kKeyF10);
    EVENTPROCE(kCmdFieldList);
    EXPECT_EQ(shown(), (Names{"F2", "F1"}));
}

TEST_F(FieldListTest, BoxesGrowWithTheScreenAndScrollBeyond) {
    for (int rows : {25, 43, 50}) {
        SCOPED_TRACE(rows);
        DBCLOSEALL();
        start(rows);
        fs::remove("wide.dbf");
        openTable(40);
        const int m = std::min(rows - 1 - 14, 40);
        // To the last entry (Ctrl-PgDn) and mark it: the list scrolled to it.
        fieldList({kKeyCtrlPgDn, kKeyEnter, kKeyF10});
        EXPECT_EQ(shown(), (Names{"F40"}));
        const std::string shot = snaps_->shots().back();
        EXPECT_EQ(test::WaitSnapshots::row(shot, 5 + m).substr(4, 9), "   1 \xFB F4");
        EXPECT_NE(test::WaitSnapshots::row(shot, 10 + m).find(kFieldListHelp1), std::string::npos);
        EXPECT_NE(test::WaitSnapshots::row(shot, 11 + m).find(kFieldListHelp2), std::string::npos);
        EXPECT_EQ(static_cast<uint8_t>(test::WaitSnapshots::row(shot, 12 + m)[2]), 0xD4);
    }
}

// The vertical layout and the record editor show the chosen fields only,
// in the chosen order; the field list's rebuild gives the horizontal one.
TEST_F(FieldListTest, RecordLayoutAndEditorFollowTheChosenFields) {
    openTable(4);
    fieldList({kKeyCtrlPgDn, kKeyEnter, kKeyCtrlPgUp, kKeyDown, kKeyEnter, kKeyF10});
    ASSERT_EQ(shown(), (Names{"F4", "F2"}));
    EVENTPROCE(kCmdVertical);
    EXPECT_EQ(test::cells(8, 3, 16), "F4........:v4 ");
    EXPECT_EQ(test::cells(9, 3, 16), "F2........:v2 ");
    EXPECT_EQ(test::cells(10, 3, 16), std::string(14, ' '));
    // The field edit walks F4 then F2 and ends after the last.
    for (const char* text : {"w4", "w2"}) {
        h().pause(5);
        h().key(kKeyCtrlY);
        h().keys(text);
        h().key(kKeyEnter);
    }
    EVENTPROCE(kCmdChangeRecord);
    EXPECT_EQ(h().pending(), 0u);
    EXPECT_EQ(FIELDGET(4).s, "w4     ");
    EXPECT_EQ(FIELDGET(2).s, "w2   ");
    EXPECT_EQ(FIELDGET(1).s, "v1  ") << "a field not shown is not edited";
    // A new field list rebuilds the window in the horizontal layout.
    fieldList({kKeyF10});
    EXPECT_TRUE(isHorizontalLayout(*WINOBJ(1)));
    EXPECT_EQ(test::cells(6, 3, 13), "F4      F2 ");
}

// Every reader of the window's fields follows the field list: the listing
// of Print › File has the chosen columns in the chosen order.
TEST_F(FieldListTest, PrintingListsTheChosenFields) {
    openTable(4);
    fieldList({kKeyCtrlPgDn, kKeyEnter, kKeyCtrlPgUp, kKeyDown, kKeyEnter, kKeyF10});
    ASSERT_EQ(shown(), (Names{"F4", "F2"}));
    // Destination, record numbers, FOR, WHILE and SCOPE as they are.
    h().pause(5);
    h().keys("out.txt");
    for (int i = 0; i < 5; ++i) h().key(kKeyEnter);
    EVENTPROCE(kCmdPrintFile);
    std::ifstream in("OUT.TXT", std::ios::binary);
    std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(listing.find("F4-----   F2---"), std::string::npos) << listing;
    EXPECT_NE(listing.find("v4      | v2   "), std::string::npos) << listing;
    EXPECT_EQ(listing.find("F1"), std::string::npos) << listing;
}

TEST_F(FieldListTest, StructureCommandsNeedATable) {
    EVENTPROCE(kCmdFieldList);
    EVENTPROCE(kCmdDisplayStructure);
    EXPECT_EQ(h().pending(), 0u);
    EXPECT_TRUE(WINVIEWSTR(1).empty());
}

}  // namespace
}  // namespace dovrel
