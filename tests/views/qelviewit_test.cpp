// QelViewit over an in-memory source on the headless screen: drawing of
// short sources, paging, the ends, realigning, interrupted redraws, the
// standard keys, and the cost of moving through a million items; one test
// drives the default callbacks over a real work area.
#include "views/qelviewit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/table/selectedarea.h"
#include "support/screenread.h"
#include "support/testenv.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

// A source of `count` numbered items; the position is the item number.
struct ListSource {
    // Zero makes the source empty. The position then stays at 1 although no such item exists, and
    // the WhileBlock below answers false.
    long count = 0;
    long pos = 1;
    int width = 10;
    // These count what a view asks of its source. Tests set them to zero just before the move they
    // measure; stepsWalked adds up distances, so one skip of 100 costs as much as 100 skips of
    // one.
    long skipCalls = 0, dataCalls = 0, fillerCalls = 0, stepsWalked = 0;

    std::string row(long item) const {
        std::string s = "item " + std::to_string(item);
        // Pads a short text and cuts a long one, so a row always covers the width of the view and
        // leaves no old characters behind.
        s.resize(static_cast<size_t>(width), ' ');
        return s;
    }
    // The callbacks hold a pointer to this source, so it must outlive the view and stay where it
    // is. A second view attached to it shares the same position and counters.
    void attach(QelViewit& v) {
        // Both columns belong to the view, hence the added one: 10 to 19 is a width of 10.
        width = v.RightColumn - v.LeftColumn + 1;
        v.WhileBlock = [this] { return count > 0 && pos >= 1 && pos <= count; };
        // Moves by n but stops at either end, and returns the signed distance really covered. At
        // item 18 of 20 a skip of 5 returns 2, and another one returns 0, which is how a view
        // learns that it has met an end.
        v.SkipBlock = [this](int n) {
            ++skipCalls;
            if (count == 0) return 0;
            long target = pos + n;
            if (target < 1) target = 1;
            if (target > count) target = count;
            const int moved = static_cast<int>(target - pos);
            stepsWalked += moved < 0 ? -moved : moved;
            pos = target;
            return moved;
        };
        // A false flag asks for a row with no item behind it. The tildes make such a row different
        // from one that was cleared to blanks.
        v.DataBlock = [this](bool flag) {
            if (!flag) {
                ++fillerCalls;
                return std::string(static_cast<size_t>(width), '~');
            }
            ++dataCalls;
            return row(pos);
        };
        v.GoTopBlock = [this] { pos = 1; };
        v.GoBottomBlock = [this] { pos = count > 0 ? count : 1; };
    }
};

class ViewTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SETCOLOR("W/B,N/W,N,N,W/N");
    }
    // A view over rows top..bottom, columns 10..19 (status cells at top - 3).
    std::unique_ptr<QelViewit> makeView(int top, int bottom, long items) {
        auto v = std::make_unique<QelViewit>(top, 10, bottom, 19);
        src.count = items;
        src.pos = 1;
        src.attach(*v);
        return v;
    }
    std::string rowAt(const QelViewit& v, int rel) { return test::cells(v.TopRow + rel, 10, 19); }
    std::string status(const QelViewit& v) { return test::cells(v.TopRow - 3, v.RightColumn - 6, v.RightColumn); }

    ListSource src;
};

TEST(ViewColors, InverseExchangesTheFirstTwoPairs) {
    // The second comma marks the end of the second pair, so the exchange needs it even when
    // nothing follows. With fewer than two commas the text comes back as it was.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"W/B,N/W,N,N,W/N", "N/W,W/B,N,N,W/N"},
        {"W/B,N/W,", "N/W,W/B,"},
        {"W/B,N/W", "W/B,N/W"},  // no second comma: unchanged
        {"W/B", "W/B"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(inverseColorOf(c.in), c.out) << "colour " << c.in;
}

TEST(ViewColors, StatusTexts) {
    EXPECT_EQ(statusText(0), "   \x18\x19  ");
    EXPECT_EQ(statusText(1), " WAIT! ");
    EXPECT_EQ(statusText(2), " <TOP> ");
    EXPECT_EQ(statusText(3), " <END> ");
    EXPECT_EQ(statusText(4), " Empty ");
    EXPECT_EQ(statusText(5), "WAIT \x18\x18");
    EXPECT_EQ(statusText(6), "WAIT \x19\x19");
    // Numbers outside 0 to 6 give an empty text on both sides of the range.
    EXPECT_EQ(statusText(7), "");
    EXPECT_EQ(statusText(-1), "");
}

TEST_F(ViewTest, NewViewTakesTheColourSettingAndIsPending) {
    auto v = makeView(5, 9, 3);
    EXPECT_EQ(v->StandardColor, SETCOLOR());
    EXPECT_EQ(v->InverseColor, inverseColorOf(SETCOLOR()));
    EXPECT_TRUE(v->Refresh);
    EXPECT_EQ(v->CurrentRow, 5);
    // Stabilize returns the view itself when it has drawn and null when nothing was pending, so
    // the two calls in a row tell the cases apart.
    EXPECT_EQ(v->Stabilize(), v.get());
    EXPECT_FALSE(v->Refresh);
    EXPECT_EQ(v->Stabilize(), nullptr);  // nothing pending: nothing drawn
}

TEST_F(ViewTest, ShortSourcePlainViewClearsRowsBelowTheLastItem) {
    SCROLL(0, 0, 24, 79);
    // The X characters stand for old screen content; the rows below the two items must lose them.
    videoScreen().fill(5, 10, 9, 19, 'X', 0x07);
    auto v = makeView(5, 9, 2);
    v->Activate();
    EXPECT_EQ(rowAt(*v, 0), "item 1    ");
    EXPECT_EQ(rowAt(*v, 1), "item 2    ");
    for (int r = 2; r <= 4; ++r) EXPECT_EQ(rowAt(*v, r), std::string(10, ' ')) << "row " << r;
    // A plain view clears the free rows itself and never asks the source for a filler.
    EXPECT_EQ(src.fillerCalls, 0);
    EXPECT_TRUE(v->checkInvariants());
}

TEST_F(ViewTest, ShortSourceStyledViewDrawsFillerRowsAndDoesNotClear) {
    videoScreen().fill(5, 10, 9, 19, 'X', 0x07);
    auto v = makeView(5, 9, 2);
    v->UseStyle = true;
    v->Activate();
    EXPECT_EQ(rowAt(*v, 1), "item 2    ");
    for (int r = 2; r <= 4; ++r) EXPECT_EQ(rowAt(*v, r), std::string(10, '~')) << "row " << r;
    // Five rows less two items leaves three fillers, one for each free row.
    EXPECT_EQ(src.fillerCalls, 3);
    EXPECT_EQ(src.pos, 1);  // back on the cursor's item
}

TEST_F(ViewTest, EmptySourceDrawsOneRowWithTheBarAndEveryMoveMeetsAnEnd) {
    auto v = makeView(5, 9, 0);
    v->Activate();
    // The row is blank and not "item 1", although the source stands on position 1: the WhileBlock
    // is false, so no data is shown.
    EXPECT_EQ(rowAt(*v, 0), std::string(10, ' '));
    EXPECT_EQ(videoScreen().at(5, 10).attr, colorPairToAttr("N/W"));  // the bar
    // The source cannot move and returns 0, which counts as meeting the end in either direction.
    v->Down();
    EXPECT_TRUE(v->AtBottom());
    EXPECT_EQ(status(*v), " <END> ");
    v->Up();
    EXPECT_TRUE(v->AtTop());
    EXPECT_EQ(status(*v), " <TOP> ");
}

TEST_F(ViewTest, UpAndDownScrollAtTheEdgesAndDrawTwoRows) {
    auto v = makeView(5, 9, 20);
    v->Activate();
    // Puts item 5 on the bottom row, so that the next Down has to scroll.
    v->Down(4);
    EXPECT_EQ(v->CurrentRow, 9);
    // Clears the count left by the first full draw, so that only the scrolling move is measured.
    src.dataCalls = 0;
    v->Down();
    EXPECT_EQ(src.pos, 6);
    EXPECT_EQ(v->CurrentRow, 9);
    EXPECT_EQ(rowAt(*v, 0), "item 2    ");  // scrolled up by one line
    EXPECT_EQ(rowAt(*v, 4), "item 6    ");
    EXPECT_EQ(src.dataCalls, 2);  // the old row without the bar, the new with it
    // The bar across the whole row, the row it left in the standard colour.
    EXPECT_EQ(test::attrs(9, 10, 19, {{colorPairToAttr("N/W"), 'b'}}), std::string(10, 'b'));
    EXPECT_EQ(test::attrs(8, 10, 19, {{colorPairToAttr("W/B"), 's'}}), std::string(10, 's'));
    // From item 6 on the bottom row to item 2 on the top row without scrolling; the next Up then
    // has to scroll the other way.
    v->Up(4);
    EXPECT_EQ(v->CurrentRow, 5);
    src.dataCalls = 0;
    v->Up();
    EXPECT_EQ(rowAt(*v, 0), "item 1    ");
    EXPECT_EQ(rowAt(*v, 1), "item 2    ");
    EXPECT_EQ(src.dataCalls, 2);
    EXPECT_TRUE(v->checkInvariants());
}

TEST_F(ViewTest, UpOnTheFirstItemShowsTopAndNothingMoves) {
    auto v = makeView(5, 9, 20);
    v->Activate();
    v->Up();
    EXPECT_TRUE(v->AtTop());
    EXPECT_EQ(src.pos, 1);
    EXPECT_EQ(v->CurrentRow, 5);
    EXPECT_EQ(status(*v), " <TOP> ");
    // The text of an end is shown without being stored: the status of the view stays at 0, and the
    // next successful move brings the normal text back.
    EXPECT_EQ(v->CurrentStatus, 0);
    v->Down();
    EXPECT_FALSE(v->AtTop());
    EXPECT_EQ(status(*v), "   \x18\x19  ");
}

TEST_F(ViewTest, UpOnTheFirstItemAwayFromTheTopRowRealignsTheArea) {
    auto v = makeView(5, 9, 20);
    v->Activate();
    // The owner put the cursor on row 2 while the source stands on item 1
    // (as after a change of data): the first item is not on the top row.
    v->RelativeRow = 2;
    // The two fields describe the same row, one counted from the top of the view and one from the
    // top of the screen: 5 + 2 = 7. Setting just one would break that.
    v->CurrentRow = 7;
    // The source cannot go up, but item 1 is not on the top row either. The view therefore puts it
    // there and redraws, with item 3 landing on the third row.
    v->Up();
    EXPECT_EQ(src.pos, 1);
    EXPECT_EQ(v->CurrentRow, 5);
    EXPECT_EQ(v->RelativeRow, 0);
    EXPECT_EQ(rowAt(*v, 0), "item 1    ");
    EXPECT_EQ(rowAt(*v, 2), "item 3    ");
    EXPECT_FALSE(v->Refresh);
}

TEST_F(ViewTest, DownOnTheLastItemShowsEnd) {
    auto v = makeView(5, 9, 3);
    v->Activate();
    // Five steps are asked for and two are possible, so the cursor moves from row 5 to row 7 and
    // no further.
    v->Down(5);
    EXPECT_EQ(src.pos, 3);
    EXPECT_EQ(v->CurrentRow, 7);
    // This one cannot move at all, which is what sets the end state.
    v->Down();
    EXPECT_TRUE(v->AtBottom());
    EXPECT_EQ(status(*v), " <END> ");
}

TEST_F(ViewTest, PagingKeepsTheCursorRowAndTheOldBottomRowBecomesTheTopRow) {
    auto v = makeView(5, 9, 100);
    src.pos = 20;
    // Item 20 on the third row puts item 18 on top and item 22 at the bottom.
    v->Activate(2);
    ASSERT_EQ(rowAt(*v, 0), "item 18   ");
    v->PageDown();
    EXPECT_EQ(src.pos, 24);  // forward by the height minus one
    EXPECT_EQ(v->CurrentRow, 7);
    EXPECT_EQ(rowAt(*v, 0), "item 22   ");  // was the bottom row
    EXPECT_FALSE(v->Refresh);
    // From item 24 the pages go back by five down to item 4. The next would need item -1, so the
    // source stops at 1.
    const long backs[] = {19, 14, 9, 4};  // back by the full height each time
    for (long expected : backs) {
        v->PageUp();
        EXPECT_EQ(src.pos, expected);
        EXPECT_EQ(v->CurrentRow, 7) << "at item " << expected;
    }
    v->PageUp();  // falls short: the first item lands on the top row
    EXPECT_EQ(src.pos, 1);
    EXPECT_EQ(v->CurrentRow, 5);
    EXPECT_EQ(rowAt(*v, 0), "item 1    ");
    v->PageUp();  // already first: nothing moves
    EXPECT_EQ(src.pos, 1);
    EXPECT_EQ(status(*v), " <TOP> ");
}

TEST_F(ViewTest, ActivateOnARowWithTooFewItemsAboveRealigns) {
    auto v = makeView(5, 9, 100);
    src.pos = 2;
    // Row 3 needs three items above the cursor and item 2 has one, so the cursor is moved up to
    // row 1 of the view and no empty rows appear above the first item.
    v->Activate(3);
    EXPECT_EQ(v->RelativeRow, 1);
    EXPECT_EQ(v->CurrentRow, 6);
    EXPECT_EQ(rowAt(*v, 0), "item 1    ");
}

TEST_F(ViewTest, PageDownInSmallAreasMovesOneItem) {
    // The height minus one would be 0 for a single row and the page would never move, so the step
    // is at least one. Two rows give one by the same rule.
    for (int rows : {1, 2}) {
        auto v = makeView(5, 5 + rows - 1, 10);
        v->Activate();
        v->PageDown();
        EXPECT_EQ(src.pos, 2) << rows << " row(s)";
        EXPECT_EQ(rowAt(*v, 0), "item 2    ") << rows << " row(s)";  // the old bottom row on top
        EXPECT_TRUE(v->checkInvariants()) << rows << " row(s)";
    }
}

TEST_F(ViewTest, PageDownNearTheEndLeavesTheLastItemOnTheCursorRow) {
    auto v = makeView(5, 9, 6);
    // Item 1 has nothing above it, so the row asked for is dropped and the cursor starts on the
    // top row. That is why two steps down lead to row 2.
    v->Activate(1);
    v->Down(2);  // item 3 on row 2
    // A full page would go to item 7. The source stops at item 6 after three steps, the cursor row
    // stays, and the rows below it are left empty.
    v->PageDown();
    EXPECT_EQ(src.pos, 6);
    EXPECT_EQ(v->CurrentRow, 7);
    EXPECT_EQ(rowAt(*v, 2), "item 6    ");
    EXPECT_EQ(rowAt(*v, 3), std::string(10, ' '));
}

TEST_F(ViewTest, GoBottomShowsTheLastItemOnTheCursorRow) {
    auto v = makeView(5, 9, 50);
    v->Activate();
    v->Down(2);
    // The cursor stays on the third row, so items 48 to 50 fill the first three rows and the last
    // two are cleared. The view does not pull the last item down to the bottom row.
    v->GoBottom();
    EXPECT_EQ(src.pos, 50);
    EXPECT_EQ(v->CurrentRow, 7);
    EXPECT_EQ(rowAt(*v, 0), "item 48   ");
    EXPECT_EQ(rowAt(*v, 2), "item 50   ");
    EXPECT_EQ(rowAt(*v, 3), std::string(10, ' '));
    EXPECT_EQ(rowAt(*v, 4), std::string(10, ' '));
    v->GoBottom();  // already there: nothing redrawn, " <END> "
    EXPECT_EQ(status(*v), " <END> ");
    EXPECT_FALSE(v->Refresh);
    v->GoTop();
    EXPECT_EQ(src.pos, 1);
    EXPECT_EQ(v->CurrentRow, 5);
    EXPECT_EQ(rowAt(*v, 4), "item 5    ");
    v->GoTop();
    EXPECT_EQ(status(*v), " <TOP> ");
}

// The shortcut for a source already on its first item must not swallow a redraw the owner has
// asked for, or the wiped rows would stay blank.
TEST_F(ViewTest, GoTopAlreadyThereKeepsAPendingRedraw) {
    auto v = makeView(5, 9, 5);
    v->Activate();
    SCROLL(5, 10, 9, 19);  // the owner's change wiped the rows ...
    v->Refresh = true;     // ... and asks for a redraw
    v->GoTop();
    EXPECT_FALSE(v->Refresh);  // drawn, not dropped
    EXPECT_EQ(rowAt(*v, 4), "item 5    ");
}

TEST_F(ViewTest, HomeAndEndMoveWithinThePage) {
    auto v = makeView(5, 9, 50);
    v->Activate();
    v->Down(7);  // item 8 on the bottom row, item 4 on top
    // Leaves the cursor on item 7, inside the page, so that both Home and End have somewhere to
    // go.
    v->Up();
    v->Home();
    EXPECT_EQ(src.pos, 4);
    EXPECT_EQ(v->CurrentRow, 5);
    v->End();
    EXPECT_EQ(src.pos, 8);
    EXPECT_EQ(v->CurrentRow, 9);
    EXPECT_EQ(v->RelativeRow, 4);
    // The new view resets the source to three items at position 1, so the first view must not be
    // used after this.
    auto s = makeView(12, 16, 3);
    s->Activate();
    s->End();  // fewer items than rows: stops on the last one
    EXPECT_EQ(src.pos, 3);
    // The third item stands two rows below the top: 12 + 2 = 14.
    EXPECT_EQ(s->CurrentRow, 14);
}

TEST_F(ViewTest, RefreshAllHoldsTheRowInsideTheArea) {
    const struct {
        std::optional<int> row;
        int relativeBefore;
        int expected;
    } cases[] = {
        {std::nullopt, 2, 2}, {std::nullopt, 9, 4}, {std::nullopt, -1, 4}, {3, 0, 3},
        {-3, 0, 3},           {40, 0, 4},           {-40, 0, 4},           {0, 3, 0},
    };
    for (const auto& c : cases) {
        auto v = makeView(5, 9, 100);
        src.pos = 50;
        v->RelativeRow = c.relativeBefore;
        v->RefreshAll(c.row);
        const std::string what =
            (c.row ? std::to_string(*c.row) : std::string("none")) + " from " + std::to_string(c.relativeBefore);
        EXPECT_EQ(v->RelativeRow, c.expected) << what;
        EXPECT_EQ(v->CurrentRow, 5 + c.expected) << what;
        EXPECT_EQ(src.pos, 50) << what;
        EXPECT_EQ(rowAt(*v, c.expected), "item 50   ") << what;
    }
}

TEST_F(ViewTest, RedrawCutShortByAWaitingKey) {
    auto v = makeView(5, 9, 100);
    src.pos = 10;
    v->RelativeRow = 2;
    SCROLL(0, 0, 24, 79);
    // The key has to wait before the draw begins, since waiting keys are what cuts it short.
    pushKey('x');
    v->Activate();
    EXPECT_EQ(rowAt(*v, 0), "item 8    ");  // only the top row is drawn
    EXPECT_EQ(rowAt(*v, 1), std::string(10, ' '));
    EXPECT_EQ(status(*v), " WAIT! ");
    // The view still counts as pending, so a later Stabilize can finish the work. The interrupted
    // draw has not taken the key.
    EXPECT_TRUE(v->Refresh);
    EXPECT_EQ(v->CurrentStatus, 1);
    // Drawing walks the source down the rows; even when cut short it must step back, or the next
    // move would start from the wrong item.
    EXPECT_EQ(src.pos, 10);  // the source is back on the cursor's item
    EXPECT_EQ(v->CurrentRow, 7);
    EXPECT_EQ(NEXTKEY(), 'x');  // the key is still there, in order
    EXPECT_EQ(INKEY(), 'x');
    // The key has been read by now, so this draw runs through: items 8 to 12 with the normal
    // status text.
    v->Stabilize();
    EXPECT_FALSE(v->Refresh);
    EXPECT_EQ(rowAt(*v, 4), "item 12   ");
    EXPECT_EQ(status(*v), "   \x18\x19  ");
}

TEST_F(ViewTest, HighlightIsSkippedWhileKeysWait) {
    auto v = makeView(5, 9, 100);
    v->Activate();
    pushKey('a');
    v->Down();
    // The old row is drawn without the bar; the new row is not highlighted.
    EXPECT_EQ(videoScreen().at(5, 10).attr, colorPairToAttr("W/B"));
    EXPECT_EQ(videoScreen().at(6, 10).attr, colorPairToAttr("W/B"));
    // With the buffer empty the same row gets its bar, so it was the waiting key that held it back
    // and not the move.
    clearTypeahead();
    v->HighLight();
    EXPECT_EQ(videoScreen().at(6, 10).attr, colorPairToAttr("N/W"));
    pushKey('a');
    v->HighLight(false);  // draws nothing and empties the buffer
    EXPECT_EQ(NEXTKEY(), 0);
}

TEST_F(ViewTest, DrawingRestoresColourAndCursor) {
    auto v = makeView(5, 9, 30);
    // Set after the view was made, so it differs from the view's own colours. A draw that failed
    // to put the colour back would show up in the comparison.
    SETCOLOR("GR+/R,B/W");
    const std::string before = SETCOLOR();
    // A place outside the view, so that a cursor left behind by the drawing would be noticed.
    SETPOS(20, 3);
    v->Activate();
    v->Down(3);
    v->PageDown();
    v->DehighLight();
    EXPECT_EQ(SETCOLOR(), before);
    EXPECT_EQ(ROW(), 20);
    EXPECT_EQ(COL(), 3);
}

// Records which movement method StandardKeys ran.
class RecordingView : public QelViewit {
public:
    // No callbacks are set. The movement methods are overridden to note their name, so they never
    // reach the source.
    RecordingView() : QelViewit(5, 10, 9, 19) {}
    std::string ran;
    // clang-format off
    QelViewit& Up(int) override { ran = "Up"; return *this; }
    QelViewit& Down(int) override { ran = "Down"; return *this; }
    QelViewit& PageUp() override { ran = "PageUp"; return *this; }
    QelViewit& PageDown() override { ran = "PageDown"; return *this; }
    QelViewit& Home() override { ran = "Home"; return *this; }
    QelViewit& End() override { ran = "End"; return *this; }
    QelViewit& GoTop() override { ran = "GoTop"; return *this; }
    QelViewit& GoBottom() override { ran = "GoBottom"; return *this; }
    // clang-format on
    void Terminate() override { ran = "Terminate"; }
};

TEST_F(ViewTest, StandardKeysRunTheirMethodThroughTheObject) {
    const struct {
        int key;
        const char* method;  // "" = not handled
    } cases[] = {
        {27, "Terminate"}, {5, "Up"},      {271, "Up"},     {24, "Down"},  {9, "Down"},      {1, "Home"},
        {6, "End"},        {18, "PageUp"}, {3, "PageDown"}, {31, "GoTop"}, {30, "GoBottom"}, {19, ""},
        {4, ""},           {13, ""},       {0, ""},         {'a', ""},     {-9, ""},
    };
    for (const auto& c : cases) {
        RecordingView v;
        const bool handled = v.StandardKeys(c.key);
        EXPECT_EQ(handled, c.method[0] != '\0') << "key " << c.key;
        EXPECT_EQ(v.ran, c.method) << "key " << c.key;
    }
    RecordingView v;
    EXPECT_FALSE(v.StandardKeysValue(Value::chr("\x05")));  // not a number
    EXPECT_EQ(v.ran, "");
    EXPECT_TRUE(v.StandardKeysValue(Value::num(24)));
    EXPECT_EQ(v.ran, "Down");
}

TEST_F(ViewTest, MovingThroughAMillionItemsCostsAScreenful) {
    auto v = makeView(3, 22, 1000000);
    v->Activate();
    const long rows = 20;
    struct Step {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"GoBottom", [&] { v->GoBottom(); }}, {"PageUp", [&] { v->PageUp(); }},     {"Up", [&] { v->Up(); }},
        {"GoTop", [&] { v->GoTop(); }},       {"PageDown", [&] { v->PageDown(); }}, {"End", [&] { v->End(); }},
        {"Down", [&] { v->Down(); }},         {"Home", [&] { v->Home(); }},
    };
    for (const auto& s : steps) {
        src.dataCalls = src.skipCalls = src.stepsWalked = 0;
        s.run();
        EXPECT_LE(src.dataCalls, rows + 3) << s.name;  // the rows, the old row, two highlights
        EXPECT_LE(src.skipCalls, 3 * rows) << s.name;
        EXPECT_LE(src.stepsWalked, 3 * rows) << s.name;
    }
    EXPECT_TRUE(v->checkInvariants());
}

// The default callbacks browse the selected work area.
TEST_F(ViewTest, DefaultCallbacksBrowseTheSelectedWorkArea) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    test::TempDir dir;
    // The test opens a copy in its own directory, so the original data is not touched.
    const auto file = test::copyReal("infused-dbf/dbase_03.dbf", dir.path());
    DBSELECTAR(1);
    ASSERT_TRUE(DBUSEAREA(false, "", file.string()));
    const long last = static_cast<long>(LASTREC());
    // Gives the final PageUp, which goes back five records from the last, enough room to move the
    // full distance.
    ASSERT_GT(last, 6);
    DBGOTOP();
    QelViewit v(5, 10, 9, 19);
    // Replaces the drawing callback alone. Moving, testing and jumping to the ends stay with the
    // defaults, which are what this test is about.
    v.DataBlock = [](bool) {
        std::string s = "rec " + std::to_string(RECNO());
        s.resize(10, ' ');
        return s;
    };
    v.Activate();
    // Five rows from record 1 put record 5 on the bottom row. The record number is back at 1
    // afterwards, because drawing returns to the cursor's record.
    EXPECT_EQ(test::cells(9, 10, 19), "rec 5     ");
    EXPECT_EQ(RECNO(), 1u);
    v.Up();  // on the first record: stays, clears the beginning-of-file state
    EXPECT_TRUE(v.AtTop());
    EXPECT_EQ(RECNO(), 1u);
    EXPECT_FALSE(BOF());
    v.GoBottom();
    EXPECT_EQ(static_cast<long>(RECNO()), last);
    v.Down();  // at the end: back onto the last record, not the phantom
    EXPECT_TRUE(v.AtBottom());
    EXPECT_EQ(static_cast<long>(RECNO()), last);
    EXPECT_FALSE(DBEOF());
    // The cursor is still on the last record after the failed Down, so a page of five rows leads
    // to the last number minus 5.
    v.PageUp();
    EXPECT_EQ(static_cast<long>(RECNO()), last - 5);
    // Closes the table while its temporary directory still exists; the directory object is
    // destroyed when the test ends.
    DBCLOSEARE();
}

}  // namespace
}  // namespace dovrel
