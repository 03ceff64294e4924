// Scroll bars on the headless screen: the thumb cell for a position, full
// drawing, two-cell thumb moves, hiding, and positions given while hidden.
#include "views/scrollbar.h"

#include <gtest/gtest.h>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/screen.h"
#include "support/screenread.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

// Exercises the vertical and horizontal bars by drawing them and reading screen cells back, so the
// expectations are about characters, attributes and positions. The fixture sets the colour after
// the base set-up and before a test builds its bar; the track is later expected in that first
// pair, W/B. A bar starts hidden: Show paints it, Update then moves the thumb, and Hide puts the
// covered cells back. Its two end cells hold arrows, so the thumb's cell number counts from 1 just
// after the first arrow, and cell k of a bar starting at row 5 is on row 5 + k.
class ScrollBarTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SETCOLOR("W/B,N/W");
    }
};

TEST_F(ScrollBarTest, ThumbCellForAPosition) {
    // The cell is position * 14 / total, rounded down and held within 1..14: 999 of 1000 gives
    // 13.98, so 13, and 2 of 3 gives 9.33, so 9. With a total of zero or less, positions up to 1
    // give the first cell and larger ones the last.
    const struct {
        long total, position;
        int cell;
    } cases[] = {
        {1000, 0, 1},     {1000, 1, 1},  {1000, 500, 7}, {1000, 999, 13}, {1000, 1000, 14},
        {1000, 5000, 14}, {1000, -3, 1}, {14, 2, 2},     {3, 2, 9},       {0, 1, 1},
        {0, 0, 1},        {0, 2, 14},    {-5, 7, 14},
    };
    for (const auto& c : cases) {
        QelVBar bar(5, 60, 20, 60, c.total);
        EXPECT_EQ(bar.trackCells(), 14);
        EXPECT_EQ(bar.thumbCell(c.position), c.cell) << "position " << c.position << " of " << c.total;
    }
}

TEST_F(ScrollBarTest, ShowDrawsTheWholeBarAndHideRestoresTheScreen) {
    // A filler with its own attribute lets the checks after Hide prove that colours come back as
    // well as characters.
    videoScreen().fill(0, 0, 24, 79, 'x', 0x1E);
    QelVBar bar(5, 60, 20, 60, 1000);
    bar.InverseColor = "GR+/R";
    EXPECT_TRUE(bar.Hidden());
    EXPECT_EQ(test::cell(5, 60).ch, 'x');  // construction draws nothing
    bar.Show(500);
    EXPECT_FALSE(bar.Hidden());
    EXPECT_EQ(test::cell(5, 60).ch, 0x18);
    EXPECT_EQ(test::cell(20, 60).ch, 0x19);
    for (int k = 1; k <= 14; ++k) {
        const Cell c = test::cell(5 + k, 60);
        if (k == 7) {
            EXPECT_EQ(c.ch, 0xDB);
            EXPECT_EQ(c.attr, colorPairToAttr("GR+/R"));
        } else {
            EXPECT_EQ(c.ch, 0xB1) << "cell " << k;
            EXPECT_EQ(c.attr, colorPairToAttr("W/B")) << "cell " << k;
        }
    }
    EXPECT_EQ(test::cell(5, 59).ch, 'x');  // one column only
    EXPECT_EQ(test::cell(5, 61).ch, 'x');
    bar.Hide();
    for (int r = 5; r <= 20; ++r) {
        EXPECT_EQ(test::cell(r, 60).ch, 'x') << "row " << r;
        EXPECT_EQ(test::cell(r, 60).attr, 0x1E) << "row " << r;
    }
    bar.Hide();  // already hidden: nothing
    EXPECT_EQ(test::cell(5, 60).ch, 'x');
}

TEST_F(ScrollBarTest, MovingTheThumbRewritesTwoCellsAndStandingStillNone) {
    QelVBar bar(5, 60, 20, 60, 1000);
    bar.Show(1);
    // Cover the bar, so that every cell the next update writes shows.
    auto cover = [] { videoScreen().fill(5, 60, 20, 60, 'z', 0x07); };
    // Collects the rows changed since the last cover(), which must run before each update being
    // measured.
    auto written = [this] {
        std::vector<int> rows;
        for (int r = 5; r <= 20; ++r)
            if (test::cell(r, 60).ch != 'z') rows.push_back(r);
        return rows;
    };
    cover();
    bar.Update(500);
    // The thumb leaves cell 1 (row 6) for cell 7 (row 12); the arrows and the rest of the track
    // stay covered.
    EXPECT_EQ(written(), (std::vector<int>{6, 12}));
    EXPECT_EQ(test::cell(6, 60).ch, 0xB1);
    EXPECT_EQ(test::cell(12, 60).ch, 0xDB);
    EXPECT_EQ(bar.nOnBar(), 7);
    cover();
    // 510 * 14 / 1000 is 7.14, still cell 7, yet the new position is recorded, as Current() shows
    // below.
    bar.Update(510);  // same cell
    EXPECT_TRUE(written().empty());
    bar.Update();  // no position: the last one
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(bar.Current(), 510);
}

TEST_F(ScrollBarTest, UpdateWhileHiddenRecordsThePosition) {
    QelVBar bar(5, 60, 20, 60, 1000);
    bar.Update(1000);
    EXPECT_EQ(bar.Current(), 1000);
    EXPECT_EQ(test::cell(20, 60).ch, ' ');  // nothing drawn
    // Without an argument Show uses the position recorded while hidden: 1000 of 1000 is cell 14,
    // row 19.
    bar.Show();
    EXPECT_EQ(test::cell(19, 60).ch, 0xDB);  // the last track cell
    bar.Show(1);                             // already shown: nothing
    EXPECT_EQ(test::cell(19, 60).ch, 0xDB);
}

TEST_F(ScrollBarTest, ReDrawPaintsTheBarAgainAfterTheOwnerDrewOverIt) {
    QelVBar bar(5, 60, 20, 60, 100);
    bar.Show(50);
    videoScreen().fill(5, 60, 20, 60, ' ', 0x07);
    bar.Update(50);  // no move: nothing redrawn
    EXPECT_EQ(test::cell(5, 60).ch, ' ');
    // ReDraw paints even though the thumb has not moved, which Update skips; an owner that
    // overwrites the bar must call it.
    bar.ReDraw();
    EXPECT_EQ(test::cell(5, 60).ch, 0x18);
    EXPECT_EQ(test::cell(12, 60).ch, 0xDB);
}

TEST_F(ScrollBarTest, HorizontalBarUsesItsBottomRow) {
    QelHBar bar(10, 20, 10, 40, 200);
    bar.Show(100);
    // Columns 20 to 40 are 21 cells, less the two arrows.
    EXPECT_EQ(bar.trackCells(), 19);
    EXPECT_EQ(test::cell(10, 20).ch, 0x1B);
    EXPECT_EQ(test::cell(10, 40).ch, 0x1A);
    EXPECT_EQ(test::cell(10, 20 + 9).ch, 0xDB);  // 100 * 19 / 200 = 9
    EXPECT_EQ(test::cell(10, 21).ch, 0xB1);
    EXPECT_EQ(test::cell(9, 30).ch, ' ');
}

TEST_F(ScrollBarTest, TinyBarDrawsOnlyItsArrows) {
    // Two rows leave no track, so the thumb must neither replace the lower arrow nor spill onto
    // row 7.
    QelVBar bar(5, 60, 6, 60, 10);
    bar.Show(5);
    EXPECT_EQ(test::cell(5, 60).ch, 0x18);
    EXPECT_EQ(test::cell(6, 60).ch, 0x19);
    EXPECT_EQ(test::cell(7, 60).ch, ' ');
}

TEST_F(ScrollBarTest, DrawingRestoresCursorAndColour) {
    QelVBar bar(5, 60, 20, 60, 10);
    bar.InverseColor = "R/G";
    SETPOS(3, 4);
    const std::string before = SETCOLOR();
    // Position 3 of 10 is cell 4 and position 9 is cell 12, so both calls really draw before the
    // cursor and colour are compared.
    bar.Show(3);
    bar.Update(9);
    EXPECT_EQ(ROW(), 3);
    EXPECT_EQ(COL(), 4);
    EXPECT_EQ(SETCOLOR(), before);
}

}  // namespace
}  // namespace dovrel
