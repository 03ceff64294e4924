// Screen services on the headless back end: frames and their clipping,
// scrolling both ways, saving and restoring regions at the edges, modes,
// output positions and the presentation bracket.
#include "platform/console/screen.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/console/backend.h"
#include "platform/console/color.h"

namespace dovrel {
namespace {

// Rows top..bottom, columns left..right as UTF-8 lines joined by "|".
std::string region(HeadlessBackend& h, int top, int left, int bottom, int right) {
    std::string s;
    for (int r = top; r <= bottom; ++r) {
        if (r > top) s += '|';
        s += h.rowText(r, left, right);
    }
    return s;
}

TEST(Screen, DispboxFramesAndFill) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    DISPBOX(1, 1, 4, 6);  // the default frame, inside untouched
    EXPECT_EQ(region(h, 0, 0, 5, 7), "        | ┌────┐ | │    │ | │    │ | └────┘ |        ");
    EXPECT_EQ(ROW(), 2);
    EXPECT_EQ(COL(), 2);
    DISPOUT("ab");
    DISPBOX(1, 1, 4, 6, kFrameDouble);  // eight characters: inside kept
    EXPECT_EQ(h.rowText(2, 2, 3), "ab");
    DISPBOX(1, 1, 4, 6, "12345678.");  // a ninth character fills
    EXPECT_EQ(region(h, 1, 1, 4, 6), "122223|8....4|8....4|766665");
    DISPBOX(6, 0, 8, 2, "+-+|+-+|", "W+/B");
    EXPECT_EQ(region(h, 6, 0, 8, 2), "+-+|| ||+-+");
    EXPECT_EQ(h.attrAt(6, 0), 0x1F);
    EXPECT_EQ(h.attrAt(7, 1), 0x07);  // no fill character: inside untouched
    // Degenerate boxes draw nothing.
    std::string before = h.screenText();
    DISPBOX(10, 10, 9, 20);
    DISPBOX(10, 10, 12, 9);
    EXPECT_EQ(h.screenText(), before);
}

TEST(Screen, DispboxClipsAtTheEdges) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    DISPBOX(-2, 76, 2, 83, "ABCDEFGH");  // past the top and the right edge
    EXPECT_EQ(h.rowText(0, 74, 79), "  H   ");
    EXPECT_EQ(h.rowText(1, 74, 79), "  H   ");
    EXPECT_EQ(h.rowText(2, 74, 79), "  GFFF");
    DISPBOX(22, -3, 26, 2, "ABCDEFGH");  // past the left and the bottom edge
    EXPECT_EQ(h.rowText(22, 0, 3), "BBC ");
    EXPECT_EQ(h.rowText(24, 0, 3), "  D ");
    DISPBOX(-100, -100, 200, 300, "ABCDEFGH");  // entirely around the screen
    EXPECT_EQ(h.rowText(12, 0, 79), std::string(80, ' '));
}

TEST(Screen, ScrollClearsAndMovesBothWays) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    for (int r = 0; r < 5; ++r) {
        SETPOS(r, 0);
        DISPOUT(std::string(1, static_cast<char>('a' + r)) + "bcd");
    }
    SETCOLOR("W+/B");
    SCROLL(1, 0, 3, 3, 1);  // up by one: a blank row comes in at the bottom
    EXPECT_EQ(region(h, 0, 0, 4, 3), "abcd|cbcd|dbcd|    |ebcd");
    EXPECT_EQ(h.attrAt(3, 0), 0x1F);
    SCROLL(0, 0, 4, 3, -2);  // down by two
    EXPECT_EQ(region(h, 0, 0, 4, 3), "    |    |abcd|cbcd|dbcd");
    SCROLL(2, 0, 2, 3, 0, 1);  // left by one column
    EXPECT_EQ(h.rowText(2, 0, 3), "bcd ");
    SCROLL(2, 0, 2, 3, 0, -2);  // right by two
    EXPECT_EQ(h.rowText(2, 0, 3), "  bc");
    SCROLL(0, 0, 4, 3, 99);  // more rows than the region: cleared
    EXPECT_EQ(region(h, 0, 0, 4, 3), "    |    |    |    |    ");
    SCROLL(23, 78, 40, 90, 0);  // clipped, no harm
    SCROLL();
    EXPECT_EQ(h.attrAt(24, 79), 0x1F);
}

TEST(Screen, ARegionGuardGivesTheRegionBackOnEveryWayOut) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    SETPOS(2, 0);
    DISPOUT("abcdef");
    auto scribble = [] {
        SETPOS(2, 1);
        DISPOUT("XXXX");
    };
    {
        ScreenRegion r(2, 1, 2, 4);
        scribble();
    }
    EXPECT_EQ(h.rowText(2, 0, 5), "abcdef");  // a plain return
    try {
        ScreenRegion r(2, 1, 2, 4);
        scribble();
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(h.rowText(2, 0, 5), "abcdef");  // an error unwinding through it
    {
        ScreenRegion r(2, 1, 2, 4);
        scribble();
        r.keep();
    }
    EXPECT_EQ(h.rowText(2, 0, 5), "aXXXXf");  // kept as drawn
    {
        ScreenRegion whole;
        SCROLL();
        whole.show();  // back at once, still guarded
        EXPECT_EQ(h.rowText(2, 0, 5), "aXXXXf");
        SCROLL();
        whole.restore();  // back at once, and the guard is done
        EXPECT_EQ(h.rowText(2, 0, 5), "aXXXXf");
        SCROLL();
    }
    EXPECT_EQ(h.rowText(2, 0, 5), "      ");  // nothing put back after restore()
}

TEST(Screen, SaveRestoreRoundTripsEvenPastTheEdges) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    SETCOLOR("GR+/R");
    for (int r = 0; r < 25; ++r) {
        SETPOS(r, 0);
        DISPOUT(std::string(80, static_cast<char>('A' + r % 26)));
    }
    struct Case {
        int top, left, bottom, right;
    } cases[] = {{0, 0, 24, 79}, {-2, -3, 1, 2}, {23, 77, 27, 84}, {5, 70, 6, 85}, {10, 10, 10, 10}};
    for (const auto& c : cases) {
        std::string saved = SAVESCREEN(c.top, c.left, c.bottom, c.right);
        ASSERT_EQ(saved.size(), static_cast<size_t>((c.bottom - c.top + 1) * (c.right - c.left + 1) * 2))
            << c.top << "," << c.left;
        std::string before = h.screenText();
        SETCOLOR("N/N");
        SCROLL(c.top, c.left, c.bottom, c.right);
        RESTSCREEN(c.top, c.left, c.bottom, c.right, saved);
        EXPECT_EQ(h.screenText(), before) << c.top << "," << c.left;
        EXPECT_EQ(h.attrAt(std::max(c.top, 0), std::max(c.left, 0)), 0x4E);
    }
    EXPECT_EQ(SAVESCREEN().size(), 25u * 80 * 2);
    EXPECT_EQ(SAVESCREEN(3, 3, 2, 9), "");
    // A saved region restores onto another place; a short text only as far as it goes.
    std::string two = SAVESCREEN(1, 0, 1, 1);
    RESTSCREEN(20, 40, 20, 45, two);
    EXPECT_EQ(h.rowText(20, 40, 45), "BBUUUU");
    // Wild coordinates are cut, never allocate without bound.
    EXPECT_LE(SAVESCREEN(-2000000000, -2000000000, 2000000000, 2000000000).size(), 2049u * 2049 * 2);
}

TEST(Screen, SetmodeChangesMaxrow) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    EXPECT_EQ(MAXROW(), 24);
    EXPECT_EQ(MAXCOL(), 79);
    for (int rows : {43, 50, 25}) {
        EXPECT_TRUE(SETMODE(rows, 80));
        EXPECT_EQ(MAXROW(), rows - 1);
        EXPECT_EQ(h.rows(), rows);
    }
    DISPOUT("keep");
    for (int rows : {24, 0, 100}) EXPECT_FALSE(SETMODE(rows, 80)) << rows;
    EXPECT_FALSE(SETMODE(25, 132));
    EXPECT_EQ(MAXROW(), 24);
    EXPECT_EQ(h.rowText(0, 0, 3), "keep");
}

TEST(Screen, OutputPositionsAndClipping) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    SETCOLOR("W/B");
    DEVPOS(3, 77);
    DEVOUT("abcdef");  // clipped at the right edge, never wrapped
    EXPECT_EQ(h.rowText(3, 76, 79), " abc");
    EXPECT_EQ(h.rowText(4, 0, 2), "   ");
    EXPECT_EQ(COL(), 80);
    DEVPOS(5, 0);
    DEVOUT("x", "GR+/N");
    EXPECT_EQ(h.attrAt(5, 0), 0x0E);
    DISPOUT("y");
    EXPECT_EQ(h.attrAt(5, 1), 0x17);
    SETPOS(-4, 500);  // out of range is brought onto the screen
    EXPECT_EQ(ROW(), 0);
    EXPECT_EQ(COL(), 80);
}

TEST(Screen, QoutScrollsAtTheBottom) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    SETPOS(23, 0);
    QQOUT("first");
    QOUT("second");
    EXPECT_EQ(h.rowText(24, 0, 5), "second");
    QOUT("third");  // at the last row: the screen moves up
    EXPECT_EQ(h.rowText(22, 0, 4), "first");
    EXPECT_EQ(h.rowText(23, 0, 5), "second");
    EXPECT_EQ(h.rowText(24, 0, 4), "third");
    SETPOS(10, 78);
    QQOUT("wrap");  // console output wraps onto the next row
    EXPECT_EQ(h.rowText(10, 78, 79), "wr");
    EXPECT_EQ(h.rowText(11, 0, 1), "ap");
}

TEST(Screen, DispbeginHoldsPresentationUntilTheOutermostEnd) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    presentScreen();
    int n = h.presentCount();
    DISPBEGIN();
    DISPBEGIN();
    DISPOUT("held");
    presentScreen();
    EXPECT_EQ(h.presentCount(), n);
    DISPEND();
    EXPECT_EQ(DISPCOUNT(), 1);
    EXPECT_EQ(h.presentCount(), n);
    EXPECT_NE(h.shownRowText(0).substr(0, 4), "held");
    DISPEND();
    EXPECT_EQ(h.presentCount(), n + 1);
    EXPECT_EQ(h.shownRowText(0).substr(0, 4), "held");
    DISPEND();  // unbalanced: ignored
    EXPECT_EQ(DISPCOUNT(), 0);
}

TEST(Screen, CursorShapeAndBlink) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    EXPECT_EQ(SETCURSOR(kCursorNone), kCursorNormal);
    EXPECT_EQ(h.cursorShape(), kCursorNone);
    EXPECT_EQ(SETCURSOR(99), kCursorNone);  // not a shape: unchanged
    EXPECT_EQ(SETCURSOR(), kCursorNone);
    EXPECT_TRUE(SETBLINK(false));
    EXPECT_FALSE(SETBLINK());
}

TEST(Screen, ChangeTrackingMarksOnlyChangedCells) {
    CellScreen s(3, 10);
    s.clearDirty();
    int f, l;
    EXPECT_FALSE(s.rowDirty(1, f, l));
    s.put(1, 4, 'x', 7);
    s.put(1, 2, 'y', 7);
    s.put(2, 0, ' ', 0x07);  // the same as before: not a change
    ASSERT_TRUE(s.rowDirty(1, f, l));
    EXPECT_EQ(f, 2);
    EXPECT_EQ(l, 4);
    EXPECT_FALSE(s.rowDirty(2, f, l));
    EXPECT_EQ(s.at(-1, 3).ch, ' ');  // outside reads as blank
    s.put(5, 50, 'z', 1);            // outside writes are ignored
    // Text starting left of the screen shows its part that lies on it.
    EXPECT_EQ(s.write(0, -3, "abcdefghijklmnop", 7), 13);
    EXPECT_EQ(s.at(0, 0).ch, 'd');
    EXPECT_EQ(s.at(0, 9).ch, 'm');
    s.putPairs(2, 8, "x\x1Fy\x1Fz");  // clipped at the edge, odd last byte ignored
    EXPECT_EQ(s.at(2, 8), (Cell{'x', 0x1F}));
    EXPECT_EQ(s.at(2, 9), (Cell{'y', 0x1F}));
}

TEST(Screen, Cp437GlyphTable) {
    EXPECT_EQ(cp437ToUtf8("\xDA\xC4\xBF"), "┌─┐");
    EXPECT_EQ(cp437ToUtf8("\x10\x11\xB0\xDB"), "►◄░█");
    EXPECT_EQ(cp437ToUtf8(std::string("\x00", 1)), " ");
    EXPECT_EQ(cp437ToUtf8("\x82\xE1\x7F"), "éß⌂");
    // Every byte has a glyph that is not a control character.
    for (int b = 0; b < 256; ++b) {
        char32_t u = cp437ToUnicode(static_cast<uint8_t>(b));
        EXPECT_TRUE(u >= 0x20 && !(u >= 0x7F && u < 0xA0)) << b;
    }
}

}  // namespace
}  // namespace dovrel
