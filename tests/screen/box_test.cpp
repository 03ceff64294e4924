// Boxes, shadows, explode/implode handles and cell recolouring on the
// headless screen.
#include "screen/box.h"

#include <gtest/gtest.h>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/screen.h"
#include "support/screenread.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

// Draws boxes and shadows over a screen filled with one known cell and reads characters and
// attributes back, so that a cell touched or missed by mistake shows up. SetUp fixes the shadow
// position, shadow colour and current colour, which the tests rely on wherever a call leaves them
// out. WINBOX saves a window only when its last argument asks for the exploding form; it then
// returns a handle that IMPLODE takes to put the old cells back. Saved windows are shared between
// calls, so the order of calls decides the handle numbers.
class BoxTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SHADOWPOS(3);
        SHADOWCOLO("N+/N");
        SETCOLOR("W/B");
        // A recognisable background: every cell 'x' in attribute 0x1E.
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), 'x', 0x1E);
    }
};

TEST_F(BoxTest, NoArgumentsFramesWholeScreenInStyleOneWithoutHandle) {
    SETPOS(5, 7);
    EXPECT_FALSE(WINBOX().has_value());
    // Style 1 round the whole screen; its fill clears the inside.
    EXPECT_EQ(test::picture(0, 0, MAXROW(), MAXCOL()), R"(
┌──────────────────────────────────────────────────────────────────────────────┐
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘
)");
    EXPECT_EQ(savedWindowCount(), 0);
    EXPECT_EQ(ROW(), 5);  // cursor left where it was
    EXPECT_EQ(COL(), 7);
}

TEST_F(BoxTest, FrameStylesAndFrameTexts) {
    struct Case {
        Frame frame;
        const char* expected;  // top-left, top, top-right, right, bottom-right, bottom, bottom-left, left, inside
    };
    const Case cases[] = {
        {Frame(1), "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 "},
        {Frame(2), "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA "},
        {Frame(3), "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA "},
        {Frame(4), "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3 "},
        {Frame(5), "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB "},
        {Frame("12345678"), "12345678x"},  // eight characters: inside untouched
        {Frame("123456789"), "123456789"},
    };
    for (const Case& c : cases) {
        // Needed for the eight-character case: the box before it filled the inside with 0xDB, and
        // without a new background that byte would be read instead of 'x'.
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), 'x', 0x1E);
        WINBOX(3, 10, 6, 20, std::nullopt, c.frame);
        // Read clockwise from the top-left corner, the order of the frame text, with the inside
        // last. Column 15 lies between the corners, row 4 on the sides, and 5,15 in the interior.
        const std::string got{char(test::ch(3, 10)), char(test::ch(3, 15)), char(test::ch(3, 20)),
                              char(test::ch(4, 20)), char(test::ch(6, 20)), char(test::ch(6, 15)),
                              char(test::ch(6, 10)), char(test::ch(4, 10)), char(test::ch(5, 15))};
        EXPECT_EQ(got, c.expected) << "frame " << c.frame.text();
        EXPECT_EQ(test::attr(3, 10), colorPairToAttr("W/B"));
    }
}

TEST_F(BoxTest, ShadowOnlyWhenTheBoxLeavesRoom) {
    struct Case {
        int top, left, bottom, right;
        bool shadow;
    };
    // The shadow needs one row and two columns beyond the box. Right edge 77 reaches column 79 and
    // fits; 78 would need column 80, and bottom 24 would need row 25.
    const Case cases[] = {
        {3, 10, 8, 30, true},
        {3, 10, 24, 30, false},  // bottom is the last row
        {3, 10, 8, 78, false},   // right within two columns of the edge
        {3, 10, 8, 77, true},
    };
    const int shadowAttr = D_ATTR_NUM("N+/N");
    for (const Case& c : cases) {
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), 'x', 0x1E);
        WINBOX(c.top, c.left, c.bottom, c.right, std::nullopt, Frame(1), true);
        // Below-right: the row under the box from left + 2, the two columns
        // right of it from top + 1.
        int r = std::min(c.bottom + 1, MAXROW()), col = std::min(c.right + 2, MAXCOL());
        // The min calls keep the probes on the screen when there is no room. For bottom 24 the row
        // probe falls on the box's own bottom edge, in the box colour; for right 78 the column
        // probe reads column 79, still background.
        bool shadowed = test::attr(r, c.left + 2) == shadowAttr && test::attr(c.top + 1, col) == shadowAttr;
        EXPECT_EQ(shadowed, c.shadow) << c.top << "," << c.left << "," << c.bottom << "," << c.right;
        if (c.shadow) {
            EXPECT_EQ(test::ch(c.bottom + 1, c.left + 2), 'x');     // characters kept
            EXPECT_EQ(test::attr(c.bottom + 1, c.left + 1), 0x1E);  // one column short of the box's left
            EXPECT_EQ(test::attr(c.top, c.right + 1), 0x1E);        // one row short of the box's top
        }
    }
}

TEST_F(BoxTest, ShadowPositions) {
    // Box 5..10 x 20..40. For each position: cells of the row strip, of the
    // column strip, and cells that must stay untouched.
    struct Cell {
        int r, c;
    };
    struct Case {
        int position;
        std::vector<Cell> shadowed;
        std::vector<Cell> untouched;
    };
    // A shadow is the box shifted by one row and two columns, less the part the box covers.
    // Position 3 shifts down and right: row 11 from column 22 to 42, and columns 41 and 42 from
    // row 6 to 10. Positions 1, 2 and 4 shift up-left, up-right and down-left; 7 draws nothing.
    const Case cases[] = {
        {1, {{4, 18}, {4, 38}, {5, 18}, {9, 19}}, {{4, 39}, {10, 18}, {4, 17}}},
        {2, {{4, 22}, {4, 42}, {5, 41}, {9, 42}}, {{4, 21}, {10, 41}, {4, 43}}},
        {3, {{11, 22}, {11, 42}, {6, 41}, {10, 42}}, {{11, 21}, {5, 41}, {11, 43}}},
        {4, {{11, 18}, {11, 38}, {6, 18}, {10, 19}}, {{11, 39}, {5, 18}, {11, 17}}},
        {7, {}, {{11, 22}, {4, 18}}},
    };
    const uint8_t a = static_cast<uint8_t>(D_ATTR_NUM("N+/N"));
    for (const Case& c : cases) {
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), 'x', 0x1E);
        SHADOW(5, 20, 10, 40, c.position);
        for (const Cell& s : c.shadowed)
            EXPECT_EQ(test::attr(s.r, s.c), a) << "pos " << c.position << " " << s.r << "," << s.c;
        for (const Cell& u : c.untouched)
            EXPECT_EQ(test::attr(u.r, u.c), 0x1E) << "pos " << c.position << " " << u.r << "," << u.c;
    }
}

TEST_F(BoxTest, ShadowThatWouldLeaveTheScreenDrawsNothing) {
    struct Case {
        int position, top, left, bottom, right;
    };
    // Two cases for each position, one for each edge it can cross. Position 1 with top 0 would
    // need row -1, and with left 1 column -1; position 4 with bottom 24 would need row 25.
    const Case cases[] = {
        {1, 0, 10, 5, 20},  {1, 3, 1, 5, 20},  {2, 0, 10, 5, 20}, {2, 3, 10, 5, 78},
        {3, 3, 10, 24, 20}, {3, 3, 10, 5, 78}, {4, 3, 1, 5, 20},  {4, 3, 10, 24, 20},
    };
    for (const Case& c : cases) {
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), 'x', 0x1E);
        // Compared as a whole afterwards, so drawing just the strip that still fits would fail
        // too.
        std::string before = SAVESCREEN();
        SHADOW(c.top, c.left, c.bottom, c.right, c.position, "N+/N");
        EXPECT_EQ(SAVESCREEN(), before) << "position " << c.position << " box " << c.top << "," << c.left;
    }
}

TEST_F(BoxTest, ShadowDefaultsAreAccessors) {
    EXPECT_EQ(SHADOWPOS(1), 3);  // returns the value it held
    EXPECT_EQ(SHADOWPOS(), 1);
    EXPECT_EQ(SHADOWCOLO("W/R"), "N+/N");
    EXPECT_EQ(SHADOWCOLO(), "W/R");
    // Neither position nor colour is passed, so both stored values are used: position 1 shifts the
    // corner 5,20 up one and left two, to 4,18.
    SHADOW(5, 20, 10, 40);
    EXPECT_EQ(test::attr(4, 18), D_ATTR_NUM("W/R"));  // above-left with the new colour
}

TEST_F(BoxTest, ExplodeHandlesKeepTheirPositions) {
    const std::string clean = SAVESCREEN();
    std::optional<int> a = WINBOX(2, 2, 8, 30, std::nullopt, Frame(2), true, true);
    std::optional<int> b = WINBOX(10, 40, 15, 70, std::nullopt, Frame(1), false, true);
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    // A's frame is fully drawn, its inside cleared.
    EXPECT_EQ(test::picture(2, 2, 8, 30), R"(
╔═══════════════════════════╗
║                           ║
║                           ║
║                           ║
║                           ║
║                           ║
╚═══════════════════════════╝
)");
    const std::string boxB = R"(
┌─────────────────────────────┐
│                             │
│                             │
│                             │
│                             │
└─────────────────────────────┘
)";
    EXPECT_EQ(test::picture(10, 40, 15, 70), boxB);

    // A goes before the newer B. Its slot stays in the list as a freed gap, so B's handle 2 still
    // means B.
    IMPLODE(a);
    // A's region (with its shadow) is back; B is still there.
    std::string background = "\n";
    // Eight rows of 31 cells: box rows 2 to 8 plus the shadow row 9, and columns 2 to 30 plus
    // shadow columns 31 and 32.
    for (int r = 2; r <= 9; ++r) background += std::string(31, 'x') + "\n";
    EXPECT_EQ(test::picture(2, 2, 9, 32), background);
    // A cell of the shadow row. A shadow changes colours but no characters, so the picture above
    // cannot show whether it was undone.
    EXPECT_EQ(test::attr(9, 5), 0x1E);
    EXPECT_EQ(test::picture(10, 40, 15, 70), boxB);

    // C lies inside A's old region. It gets handle 3, not the freed 1, and the count of 3 includes
    // the freed slot.
    std::optional<int> c = WINBOX(3, 3, 5, 9, std::nullopt, Frame(1), false, true);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(savedWindowCount(), 3);

    // Restoring A a second time would paint its saved cells over C, which the picture below would
    // show. An empty handle, 0 and 9, past the last slot, are ignored as well.
    IMPLODE(a);  // freed: nothing happens
    IMPLODE(std::nullopt);
    IMPLODE(0);
    IMPLODE(9);
    EXPECT_EQ(test::picture(3, 3, 5, 9), R"(
┌─────┐
│     │
└─────┘
)");

    // Freeing the last slot shortens the list from 3 to 2; the freed slot 1 still counts, since
    // B's slot comes after it.
    IMPLODE(c);
    EXPECT_EQ(savedWindowCount(), 2);  // the last slot is removed
    IMPLODE(b);
    EXPECT_EQ(SAVESCREEN(), clean);
}

TEST_F(BoxTest, ExplodeAndImplodeLeaveCursorAndRestoreTheRegion) {
    struct Case {
        int top, left, bottom, right;
        Frame frame;
    };
    const Case cases[] = {
        {5, 10, 5, 60, Frame(1)},                                   // one row: only the columns grow
        {2, 0, 24, 79, Frame(4)},                                   // touching the last row and column
        {4, 4, 12, 20, Frame("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3")},  // eight characters
        {7, 7, 7, 7, Frame(2)},                                     // a single cell
    };
    for (const Case& c : cases) {
        // An empty slot list makes the next handle 1, which the ASSERT below depends on in each
        // round.
        resetSavedWindows();
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), 'x', 0x1E);
        const std::string clean = SAVESCREEN();
        SETPOS(1, 1);
        std::optional<int> h = WINBOX(c.top, c.left, c.bottom, c.right, std::nullopt, c.frame, false, true);
        ASSERT_EQ(h, 1);
        EXPECT_EQ(ROW(), 1);
        EXPECT_EQ(COL(), 1);
        // In a one-row box the top and bottom corners share a cell, and in a one-cell box all four
        // do, so the corner character is checked only when both sizes are above one.
        if (c.bottom > c.top && c.right > c.left) {
            EXPECT_EQ(test::ch(c.top, c.left), static_cast<uint8_t>(c.frame.text()[0]));
        }
        IMPLODE(h);
        EXPECT_EQ(SAVESCREEN(), clean) << "box " << c.top << "," << c.left << "," << c.bottom << "," << c.right;
        EXPECT_EQ(ROW(), 1);
        EXPECT_EQ(savedWindowCount(), 0);
    }
}

TEST_F(BoxTest, StoredFrameTextIsPaddedToNine) {
    // Padding adds a space as the ninth character, the inside fill; drawn unpadded, an
    // eight-character frame leaves the inside alone.
    EXPECT_EQ(Frame("abcdefgh").stored().text(), "abcdefgh ");
    EXPECT_EQ(Frame(3).stored().text(), frameText(3));
    EXPECT_EQ(frameText(0), "");
    EXPECT_EQ(frameText(6), "");
}

TEST_F(BoxTest, CellReadingAndRecolouring) {
    videoScreen().put(3, 4, 'Q', 0x4F);
    EXPECT_EQ(GETATTR(3, 4), 0x4F);
    EXPECT_EQ(DGETCHAR(3, 4), "Q");

    for (const char* colour : {"W+/B", "GR+*/B", "N/W", "r/g"}) {
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), 'x', 0x1E);
        SETATTR(2, 3, 4, 9, std::string(colour));
        std::string byText = SAVESCREEN();
        // Back to the same starting screen, or the second recolouring could pass just because the
        // first had already done the work.
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), 'x', 0x1E);
        SETATTR(2, 3, 4, 9, D_ATTR_NUM(colour));
        EXPECT_EQ(SAVESCREEN(), byText) << colour;
        // 4,9 is the region's bottom-right corner and is included; 4,10 is one column past it and
        // keeps its colour.
        EXPECT_EQ(GETATTR(4, 9), D_ATTR_NUM(colour)) << colour;
        EXPECT_EQ(GETATTR(4, 10), 0x1E) << colour;
        EXPECT_EQ(DGETCHAR(2, 3), "x");
    }
}

}  // namespace
}  // namespace dovrel
