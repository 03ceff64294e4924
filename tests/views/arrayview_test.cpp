// dViewARRAY, the list chooser ARRAYDSP and the pick-list mouse reader on
// the headless screen: skipping, start limits, the box variants, quick
// letters, exit keys, and mouse actions turned into keys.
#include "views/arrayview.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "support/screenread.h"
#include "support/scenario.h"
#include <functional>

namespace dovrel {
namespace {

// Checks the list view and the chooser built on it against a simulated screen. ARRAYDSP draws the
// box, then asks a key reader for one key at a time and moves the dViewARRAY or ends with it; the
// result is the chosen item counted from 1, or 0 for none. The tests supply that reader: a
// ScriptReader, which also notes the view's state, or mouseListReader, which turns clicks from the
// backend into keys. CurrentItem is a place in the list, while CurrentRow is a row of the screen.
class ListTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SETCOLOR("W/B,N/W");
    }
};

// A key reader that plays keys and notes the current item before each.
struct ScriptReader {
    explicit ScriptReader(std::vector<int> k) : keys(std::move(k)) {}
    std::vector<int> keys;
    std::vector<int> seenItems;
    std::vector<int> seenRows;
    size_t next = 0;
    // The returned function holds a pointer to this ScriptReader, so the object must stay in place
    // until the list call is over. Item and row are noted before the key is handed out: the first
    // entry is the starting state, each later one the effect of the key before it.
    ListKeyReader reader() {
        return [this](dViewARRAY& v) {
            seenItems.push_back(v.CurrentItem);
            seenRows.push_back(v.CurrentRow);
            if (next >= keys.size()) throw std::runtime_error("key script ended");
            return keys[next++];
        };
    }
};

TEST(ArrayViewSkip, MovesWithinTheItems) {
    dViewARRAY v(5, 10, 9, 30, {"a", "b", "c", "d"});
    // The skip returns the distance really covered, with its sign: from item 2, a skip of -5 stops
    // at item 1 and returns -1.
    const struct {
        int from, n, moved, to;
    } cases[] = {
        {1, 0, 0, 1}, {1, 2, 2, 3}, {3, -2, -2, 1}, {2, -5, -1, 1}, {3, 5, 1, 4}, {4, 1, 0, 4}, {1, -1, 0, 1},
    };
    for (const auto& c : cases) {
        v.CurrentItem = c.from;
        EXPECT_EQ(v.dvArraySkip(c.n), c.moved) << c.from << " by " << c.n;
        EXPECT_EQ(v.CurrentItem, c.to) << c.from << " by " << c.n;
    }
    // An empty list keeps CurrentItem at 1 though no such item exists, so the text block has to
    // cope with that and returns an empty string.
    dViewARRAY empty(5, 10, 9, 30, {});
    EXPECT_EQ(empty.dvArraySkip(3), 0);
    EXPECT_EQ(empty.CurrentItem, 1);
    empty.GoBottomBlock();
    EXPECT_EQ(empty.CurrentItem, 1);
    EXPECT_EQ(empty.DataBlock(true), "");
}

TEST_F(ListTest, ViewWritesItemsAsTheyAreAndClearsBelow) {
    // The x cells show whether the view clears behind short items and below the last one. The bar
    // in column 31, just outside the area, shows whether a long item spills over.
    videoScreen().fill(5, 10, 9, 30, 'x', 0x07);
    videoScreen().fill(5, 31, 9, 31, '|', 0x07);
    dViewARRAY v(5, 10, 9, 30, {"one", "two", std::string(40, 'L')});
    v.StatusBlock = [](std::optional<int>) {};
    v.Activate();
    EXPECT_EQ(test::cells(5, 10, 14), "one  ");
    EXPECT_EQ(test::cells(6, 10, 14), "two  ");
    EXPECT_EQ(test::cells(7, 10, 31), std::string(21, 'L') + "|");  // cut at the area's edge
    EXPECT_EQ(test::cells(8, 10, 30), std::string(21, ' '));
    v.GoBottom();
    EXPECT_EQ(v.CurrentItem, 3);
    v.GoTop();
    EXPECT_EQ(v.CurrentItem, 1);
}

TEST_F(ListTest, StartItemAndRowAreHeldToTheList) {
    const std::vector<std::string> items = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"};
    // The area has the five rows 8 to 12, so start item 8 with row 99 is held to relative row 4.
    // Start items beyond the list go to its nearest end, 20 to 8 and -4 to 1.
    const struct {
        int startItem, startRow;
        int item, row;  // current item and relative row at the first key
    } cases[] = {
        {1, 0, 1, 0}, {20, 0, 8, 0}, {-4, 0, 1, 0}, {5, -3, 5, 0},
        {5, 2, 5, 2}, {8, 99, 8, 4}, {2, 4, 2, 1},  // only one item above the second
    };
    for (const auto& c : cases) {
        ScriptReader script{{27}};
        EXPECT_EQ(ARRAYDSP(items, "T", "F", 8, 25, 12, 52, c.startItem, c.startRow, false, {}, script.reader()),
                  0);
        ASSERT_EQ(script.seenItems.size(), 1u);
        EXPECT_EQ(script.seenItems[0], c.item) << "start " << c.startItem << "," << c.startRow;
        EXPECT_EQ(script.seenRows[0], 8 + c.row) << "start " << c.startItem << "," << c.startRow;
    }
}

TEST_F(ListTest, EnterChoosesTheCurrentItemAndEscChoosesNothing) {
    const std::vector<std::string> items = {"red", "green", "blue"};
    // 24 is Down, 13 Enter and 27 Esc: two steps down from item 1 make Enter return 3.
    ScriptReader enter{{24, 24, 13}};
    EXPECT_EQ(ARRAYDSP(items, "", "", 8, 25, 18, 52, 1, 0, false, {}, enter.reader()), 3);
    ScriptReader esc{{24, 27}};
    EXPECT_EQ(ARRAYDSP(items, "", "", 8, 25, 18, 52, 1, 0, false, {}, esc.reader()), 0);
}

TEST_F(ListTest, QuickLettersJumpAndWrapToTheTop) {
    const std::vector<std::string> items = {"apple", "Banana", "cherry", "avocado", "  blue", "date"};
    // The search begins after the current item and ignores case. From cherry at 3, 'A' finds
    // avocado at 4, the next 'a' goes round to apple at 1, and the third returns to 4. Neither
    // 'z', the blank nor 500 moves it, although one item begins with blanks, so Enter returns 4.
    ScriptReader script{{'b', 'B', 'b', 'c', 'c', 'A', 'a', 'a', 'z', ' ', 500, 13}};
    EXPECT_EQ(ARRAYDSP(items, "", "", 8, 25, 18, 52, 1, 0, false, {}, script.reader()), 4);
    // Before each key: start, after b, B (past the leading blanks), b (wraps),
    // c, c (matches only itself), A (wraps), a, a (wraps), z, blank, 500.
    const std::vector<int> expected = {1, 2, 5, 2, 3, 3, 4, 1, 4, 4, 4, 4};
    EXPECT_EQ(script.seenItems, expected);
}

TEST_F(ListTest, QuickLetterShowsTheFoundItemOnTheCursorRow) {
    std::vector<std::string> items;
    for (char c = 'a'; c <= 'p'; ++c) items.push_back(std::string(1, c) + " item");
    // Two Downs put item 3 on row 10. 'm' is item 13 and appears on that same row, so row 8 gets
    // item 13 - 2 = 11, the 'k'.
    ScriptReader script{{24, 24, 'm', 27}};
    ARRAYDSP(items, "", "", 8, 25, 12, 52, 1, 0, false, {}, script.reader());
    EXPECT_EQ(script.seenItems.back(), 13);
    EXPECT_EQ(script.seenRows.back(), 10);  // the cursor kept its row
    EXPECT_EQ(test::cells(10, 25, 30), "m item");
    EXPECT_EQ(test::cells(8, 25, 30), "k item");
}

TEST_F(ListTest, ExitKeysChooseUnlessTheViewHandlesThem) {
    const std::vector<std::string> items = {"one", "two", "three"};
    // Down is an exit key here, but the view moves on it; Left chooses.
    ScriptReader script{{24, 24, 19}};
    EXPECT_EQ(ARRAYDSP(items, "", "", 8, 25, 18, 52, 1, 0, false, {24, 19}, script.reader()), 3);
    EXPECT_EQ(script.seenItems, (std::vector<int>{1, 2, 3}));
    ScriptReader other{{-1}};  // F2, an exit key of nobody else's
    EXPECT_EQ(ARRAYDSP(items, "", "", 8, 25, 18, 52, 2, 0, false, {-1}, other.reader()), 2);
}

TEST_F(ListTest, BoxWithTitleAndFooter) {
    ScriptReader script{{27}};
    ARRAYDSP({"x"}, "Pick", "Foot", 8, 25, 18, 52, 1, 0, false, {}, script.reader());
    // The frame stands outside the list area: two columns to its left, three to its right to take
    // in a separator and the scroll bar, and three rows above and below for title, footer and
    // their lines.
    EXPECT_EQ(videoScreen().at(5, 23).ch, 0xD5);   // box top-left
    EXPECT_EQ(videoScreen().at(21, 55).ch, 0xBE);  // box bottom-right
    const std::string titleRow = test::cells(6, 25, 52);
    const size_t at = titleRow.find(" Pick ");
    ASSERT_NE(at, std::string::npos) << titleRow;
    // The smaller side is taken from the larger because size_t would wrap below zero. With the 6
    // cells of " Pick " a start of 10 or 11 passes: 21 - 10 = 11 and 21 - 11 = 10, each one apart.
    EXPECT_LE(at > 27 - 6 - at ? at - (27 - 6 - at) : (27 - 6 - at) - at, 1u) << "centred: " << titleRow;
    EXPECT_EQ(videoScreen().at(7, 23).ch, 0xC3);
    EXPECT_EQ(videoScreen().at(7, 24).ch, 0xC4);
    EXPECT_EQ(videoScreen().at(7, 53).ch, 0xC2);
    EXPECT_EQ(videoScreen().at(7, 55).ch, 0xB4);
    EXPECT_EQ(videoScreen().at(19, 53).ch, 0xC1);
    EXPECT_EQ(videoScreen().at(19, 23).ch, 0xC3);
    EXPECT_NE(test::cells(20, 25, 52).find(" Foot "), std::string::npos);
    for (int r = 8; r <= 18; ++r) EXPECT_EQ(videoScreen().at(r, 53).ch, 0xB3) << "row " << r;
    EXPECT_EQ(videoScreen().at(8, 54).ch, 0x18);  // the scroll bar
    EXPECT_EQ(videoScreen().at(18, 54).ch, 0x19);
}

TEST_F(ListTest, BoxWithoutTitleAndFooterClosesIn) {
    // Clears the screen first, so the blank at row 5 below shows that no frame was drawn there.
    SCROLL();
    ScriptReader script{{27}};
    ARRAYDSP({"x"}, "", "", 8, 25, 18, 52, 1, 0, false, {}, script.reader());
    EXPECT_EQ(videoScreen().at(7, 23).ch, 0xD5);  // top border two rows lower
    EXPECT_EQ(videoScreen().at(7, 53).ch, 0xD1);
    EXPECT_EQ(videoScreen().at(19, 23).ch, 0xD4);
    EXPECT_EQ(videoScreen().at(19, 53).ch, 0xCF);
    EXPECT_EQ(videoScreen().at(5, 23).ch, ' ');
}

TEST_F(ListTest, EmptyListWaitsForOneKeyAndChoosesNothing) {
    pushKey('q');
    pushKey('r');
    bool readerCalled = false;
    EXPECT_EQ(ARRAYDSP({}, "T", "", 8, 25, 18, 52, 1, 0, false, {},
                       [&](dViewARRAY&) {
                           readerCalled = true;
                           return 13;
                       }),
              0);
    EXPECT_FALSE(readerCalled);
    EXPECT_EQ(NEXTKEY(), 'r');  // exactly one key taken
}

TEST_F(ListTest, CursorShapeAndExplodedBoxAreGivenBackOnEveryReturn) {
    SETCURSOR(kCursorFull);
    SCROLL();
    ScriptReader script{{24}};  // then the script ends with an exception
    // The exception leaves ARRAYDSP in the middle of the list, so cursor shape and screen must be
    // given back while it unwinds, not only on the normal return.
    EXPECT_THROW(ARRAYDSP({"a", "b"}, "T", "F", 8, 25, 18, 52, 1, 0, true, {}, script.reader()),
                 std::runtime_error);
    EXPECT_EQ(SETCURSOR(), kCursorFull);
    EXPECT_EQ(videoScreen().at(5, 23).ch, ' ');  // imploded
    ScriptReader esc{{13}};
    EXPECT_EQ(ARRAYDSP({"a", "b"}, "T", "F", 8, 25, 18, 52, 2, 0, true, {}, esc.reader()), 2);
    EXPECT_EQ(SETCURSOR(), kCursorFull);
    EXPECT_EQ(videoScreen().at(5, 23).ch, ' ');
}

// The pick-list mouse reader over the list area rows 8..12, columns 25..52
// (scroll bar in column 54), ten items. Events are apart in time, as a
// user's are: a click takes keys typed with it away.
TEST_F(ListTest, MouseActionsBecomeKeys) {
    std::vector<std::string> items;
    for (char c = 'a'; c <= 'j'; ++c) items.push_back(std::string(1, c) + " item");
    const struct {
        const char* name;
        std::function<void(HeadlessBackend&)> script;
        int chosen;
        int lastKey;
    } cases[] = {
        {"right click", [](HeadlessBackend& b) { b.click(10, 30, kMouseRight); }, 0, 27},
        {"click on the highlighted line", [](HeadlessBackend& b) { b.click(8, 30); }, 1, 13},
        {"click on another line, then on it again",
         [](HeadlessBackend& b) {
             b.pause(300);
             // Row 10 is two below the first, hence item 3. This click only moves the highlight;
             // the second finds it there and chooses.
             b.click(10, 30);
             b.pause(300);
             b.click(10, 30);
         },
         3, 13},
        {"down arrow",
         [](HeadlessBackend& b) {
             b.pause(300);
             b.click(12, 54);
             b.pause(300);
             b.click(12, 54);
             b.pause(300);
             b.key(13);
         },
         3, 13},
        {"up arrow at the top does nothing",
         [](HeadlessBackend& b) {
             b.pause(300);
             b.click(8, 54);
             b.pause(300);
             b.key(13);
         },
         1, 13},
        {"below and above the list",
         [](HeadlessBackend& b) {
             b.pause(300);
             // Row 13 lies just under the area and acts as Down, row 7 just above it as Up: from 1
             // to 2 to 3, then back to 2.
             b.click(13, 30);
             b.pause(300);
             b.click(13, 30);
             b.pause(300);
             b.click(7, 30);
             b.pause(300);
             b.key(13);
         },
         2, 13},
        {"a click outside the list and its bar does nothing",
         [](HeadlessBackend& b) {
             b.pause(300);
             b.click(10, 60);
             b.pause(300);
             b.click(20, 30);
             b.pause(300);
             // Column 53 is the separator between list and scroll bar. The single Down after the
             // clicks ends on item 2, which shows that none of them moved the highlight.
             b.click(10, 53);
             b.pause(300);
             b.key(24);
             b.pause(300);
             b.key(13);
         },
         2, 13},
    };
    for (const auto& c : cases) {
        // A new mouse object and an empty script keep the state of one case out of the next.
        MOUSESYS(std::make_unique<QelMouse>());
        session_->backend().clearScript();
        c.script(session_->backend());
        int chosen = -1;
        EXPECT_NO_THROW(
            chosen = ARRAYDSP(items, "", "", 8, 25, 12, 52, 1, 0, false, {}, mouseListReader(8, 25, 12, 52)))
            << c.name;
        EXPECT_EQ(chosen, c.chosen) << c.name;
        EXPECT_EQ(LASTKEY(), c.lastKey) << c.name;
        // The planned events must all have been used; otherwise the list ended early and the case
        // proved less than its name says.
        EXPECT_EQ(session_->backend().pending(), 0u) << c.name;
    }
}

TEST_F(ListTest, ClickOnALineMovesTheHighlightThere) {
    MOUSESYS(std::make_unique<QelMouse>());
    std::vector<std::string> items = {"one", "two", "three", "four"};
    dViewARRAY view(8, 25, 12, 52, items);
    view.StatusBlock = [](std::optional<int>) {};
    view.Activate();
    session_->backend().click(11, 26);
    // 0 means the click was dealt with inside and no key is left for the caller. Row 11 is the
    // fourth row of the area, hence item 4.
    EXPECT_EQ(DVIEW_MOUS(view, 8, 25, 12, 52), 0);
    EXPECT_EQ(view.CurrentItem, 4);
    EXPECT_EQ(view.CurrentRow, 11);
    EXPECT_EQ(videoScreen().at(11, 25).attr, colorPairToAttr("N/W"));
    EXPECT_EQ(videoScreen().at(8, 25).attr, colorPairToAttr("W/B"));
    session_->backend().key('x');
    EXPECT_EQ(DVIEW_MOUS(view, 8, 25, 12, 52), 'x');  // keys are read as they are
}

}  // namespace
}  // namespace dovrel
