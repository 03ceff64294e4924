// The text viewer on the headless screen: the box, tab, hint and scroll
// bars; paging to the ends of a file, panning to the limit, the mouse on the
// corner arrows, the right button, the file picker, a file that does not
// open, line ends of both kinds, UTF-8, and a gigabyte file.
#include "views/fview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/input.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "support/testenv.h"
#include "support/screenread.h"
#include "support/waitsnap.h"
#include "ui/params.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;

// The data area is rows 5 to 20 and columns 4 to 73, so a page is 16 rows of 70 cells. The frame
// stands one cell outside it, at rows 4 and 21 and column 3, and the vertical bar at column 74.
constexpr int kTop = 5, kBottom = 20, kLeft = 4, kWidth = 70;

// G_FVIEW does not return until the viewer is left, so a test queues its whole input first, the
// leaving key or click last, then calls it and judges the snapshots taken at the waits.
class FileViewTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SETCOLOR("W/N");
        MOUSESYS(std::make_unique<QelMouse>());
        // Dots in every cell of the 25 rows make a cell the viewer fails to give back show up as a
        // difference. The fill has to come before SAVESCREEN, since before_ is what the screen is
        // compared with at the end.
        videoScreen().fill(0, 0, 24, 79, '.', 0x07);
        before_ = SAVESCREEN();
        snaps_ = std::make_unique<test::WaitSnapshots>();
    }
    HeadlessBackend& in() { return session_->backend(); }
    std::string file(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // Keys, each read on its own after a wait (time passes before each).
    void keys(std::initializer_list<int> codes) {
        for (int c : codes) {
            in().pause(100);
            in().key(c);
        }
    }
    void click(int row, int col, int button = kMouseLeft) {
        // As in keys(), the pause puts a wait in front of the click, so the result of the input
        // before it is on a snapshot of its own.
        in().pause(100);
        in().click(row, col, button);
    }
    // The screen at the last wait, and the data area's rows in it.
    std::string last() const { return snaps_->shots().empty() ? std::string() : snaps_->shots().back(); }
    static std::string row(const std::string& shot, int r) { return test::snapshotRow(shot, r); }
    static std::string area(const std::string& shot, int r) { return row(shot, r).substr(kLeft, kWidth); }
    // Rows come off the screen with their blanks, so an expected text needs filling to 70 cells. A
    // longer text would be cut to 70.
    static std::string padded(std::string s) {
        s.resize(kWidth, ' ');
        return s;
    }
    static uint8_t at(const std::string& shot, int r, int c) {
        // The cast lets glyphs above 0x7F compare equal to constants such as 0xDB; where char is
        // signed they would come out negative.
        return static_cast<uint8_t>(row(shot, r)[static_cast<size_t>(c)]);
    }
    // The track cell (1..14) of the vertical bar's thumb, 0 when none shows.
    static int vThumb(const std::string& shot) {
        // Rows 5 and 20 hold the arrows, so the search runs from row 6 to row 19: a thumb on row 6
        // gives 1, on row 19 gives 14.
        for (int r = kTop + 1; r < kBottom; ++r)
            if (at(shot, r, 74) == 0xDB) return r - kTop;
        return 0;
    }
    // Numbered lines "line 01" ... for a file of n lines.
    static std::string numbered(int n, const char* end = "\n") {
        std::string s;
        for (int i = 1; i <= n; ++i) s += "line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + end;
        return s;
    }

    test::TempDir dir_;
    // A pointer, so that a test can drop the snapshots before it starts another session and make
    // new ones afterwards.
    std::unique_ptr<test::WaitSnapshots> snaps_;
    std::string before_;
};

TEST_F(FileViewTest, BoxTabHintAndBarsAndTheScreenGivenBack) {
    const std::string path = file("a.txt", numbered(40));
    keys({kKeyEsc});
    uint8_t text = 0, tab = 0, vbar = 0, hthumb = 0, hint = 0;
    // The colours must be read while the viewer waits, because the old screen is back once G_FVIEW
    // returns. The ticker writes to locals by reference, so it is removed before they go out of
    // scope.
    const int ticker = addWaitTicker([&] {
        text = videoScreen().at(kTop, kLeft).attr;
        tab = videoScreen().at(4, 8).attr;
        vbar = videoScreen().at(kTop, 74).attr;
        hthumb = videoScreen().at(21, 5).attr;
        hint = videoScreen().at(24, 1).attr;
    });
    G_FVIEW(path, "Key Help Text ", "100", "10");
    removeWaitTicker(ticker);
    EXPECT_EQ(text, colorPairToAttr("W+/B"));  // the cursor row as every other row
    EXPECT_EQ(tab, colorPairToAttr("W/RB+"));
    EXPECT_EQ(vbar, colorPairToAttr("W+/R"));
    // The mask keeps the low four bits, the foreground; the thumb's background is left open.
    EXPECT_EQ(hthumb & 0x0F, colorPairToAttr("G") & 0x0F);
    EXPECT_EQ(hint, colorPairToAttr("W+/R"));
    const std::string shot = last();
    EXPECT_EQ(at(shot, 4, 3), 0xD5);  // style 4: double top, single sides
    EXPECT_EQ(at(shot, 21, 3), 0xD4);
    // 28 cells: the left glyph, 12 for " File Name: ", 14 for the title with its closing blank,
    // and the right glyph.
    EXPECT_EQ(row(shot, 4).substr(4, 28), "\xB5 File Name: Key Help Text \xC6");
    EXPECT_EQ(row(shot, 24).substr(0, 15), " Use the \x18\x19 or ");
    EXPECT_EQ(area(shot, kTop), padded("line 01"));
    EXPECT_EQ(area(shot, kBottom), padded("line 16"));
    EXPECT_EQ(at(shot, kTop, 74), 0x18);
    EXPECT_EQ(at(shot, kBottom, 74), 0x19);
    EXPECT_EQ(at(shot, 21, 4), 0x1B);
    EXPECT_EQ(at(shot, 21, 73), 0x1A);
    EXPECT_EQ(vThumb(shot), 1);
    EXPECT_EQ(SAVESCREEN(), before_);
    EXPECT_EQ(in().pending(), 0u);
}

TEST_F(FileViewTest, AMonochromeDisplayGetsBlackOnWhite) {
    // The snapshots go before the session they were taken in is replaced. The new session also
    // needs its colours and mouse set up again, as SetUp did that for the old one.
    snaps_.reset();
    startSession(25, false);
    resetColours();
    MOUSESYS(std::make_unique<QelMouse>());
    const std::string path = file("a.txt", numbered(40));
    keys({kKeyEsc});
    uint8_t text = 0, track = 0, thumb = 0;
    const int ticker = addWaitTicker([&] {
        text = videoScreen().at(kTop, kLeft).attr;
        track = videoScreen().at(kTop + 5, 74).attr;
        thumb = videoScreen().at(kTop + 1, 74).attr;
    });
    G_FVIEW(path, "T", "100", "10");
    removeWaitTicker(ticker);
    EXPECT_EQ(text, colorPairToAttr("N/W"));
    EXPECT_EQ(track, colorPairToAttr("N/W"));
    EXPECT_EQ(thumb & 0x0F, colorPairToAttr("N") & 0x0F);
}

TEST_F(FileViewTest, AnEmptyFileShowsOneEmptyRowAndEveryMoveMeetsAnEnd) {
    const std::string path = file("empty.txt", "");
    keys({kKeyDown, kKeyPgDn, kKeyCtrlPgDn, kKeyUp, kKeyPgUp, kKeyRight, kKeyEsc});
    G_FVIEW(path, "T", "100", "10");
    // Each snapshot is checked, not just the last, so a key that scrolled or drew something for a
    // moment would be caught too.
    for (const auto& shot : snaps_->shots())
        for (int r = kTop; r <= kBottom; ++r) EXPECT_EQ(area(shot, r), padded("")) << r;
    EXPECT_EQ(vThumb(last()), 1);
    EXPECT_EQ(in().pending(), 0u);
}

TEST_F(FileViewTest, PagerKeysScrollAndReachBothEnds) {
    // 40 lines, the last without a line end.
    const std::string path = file("a.txt", numbered(39) + "the last line, without a line end");
    // Top lines after each key, of 40 lines: Down 2, PgDn 17, PgDn 25 (32 would run past the end),
    // PgDn 25 again, PgUp 9, Ctrl-PgUp 1, Ctrl-PgDn 25, Up 24. PgDn moves 15 lines and keeps one
    // in view, while PgUp moves 16.
    keys({kKeyDown, kKeyPgDn, kKeyPgDn, kKeyPgDn, kKeyPgUp, kKeyCtrlPgUp, kKeyCtrlPgDn, kKeyUp, kKeyEsc});
    G_FVIEW(path, "T", "100", "10");
    const auto& s = snaps_->shots();
    // Looks for one snapshot with both rows right, at whatever point it was taken; the order of
    // the pages is not checked here.
    auto shotWith = [&](const std::string& top, const std::string& bottom) {
        for (const auto& shot : s)
            if (area(shot, kTop) == padded(top) && area(shot, kBottom) == padded(bottom)) return true;
        return false;
    };
    EXPECT_TRUE(shotWith("line 02", "line 17"));  // Down: one line
    EXPECT_TRUE(shotWith("line 17", "line 32"));  // PgDn: the old bottom row on top
    // Going down, the last line is shown whole on the bottom row.
    EXPECT_TRUE(shotWith("line 25", "the last line, without a line end"));
    EXPECT_TRUE(shotWith("line 09", "line 24"));  // PgUp: a full page back
    EXPECT_TRUE(shotWith("line 01", "line 16"));  // Ctrl-PgUp
    // Ctrl-PgDn: the last line on the bottom row, whole, the thumb at the end.
    std::string end;
    // The PgDn pages match as well, but the last match wins, and that is the page after Ctrl-PgDn.
    for (const auto& shot : s)
        if (area(shot, kBottom) == padded("the last line, without a line end")) end = shot;
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(area(end, kTop), padded("line 25"));
    EXPECT_EQ(vThumb(end), 14);
    EXPECT_EQ(area(last(), kTop), padded("line 24"));  // Up from there
}

TEST_F(FileViewTest, ALongHelpLineGoesOnFromIts103rdCharacter) {
    std::string line;
    for (int i = 0; i < 150; ++i) line += static_cast<char>('A' + i % 26);
    const std::string path = file("a.txt", line + "\r\nnext\r\n");
    keys({kKeyEsc});
    G_FVIEW(path, "T", "100", "10");
    EXPECT_EQ(area(last(), kTop), line.substr(0, 70));
    // The first row takes 100 characters, of which 70 fit on the screen. Two are passed over, so
    // the second row starts at index 102 and holds the remaining 48.
    EXPECT_EQ(area(last(), kTop + 1), padded(line.substr(102)));
    EXPECT_EQ(area(last(), kTop + 2), padded("next"));
}

TEST_F(FileViewTest, RightPansTwiceTheStepUpToTheLimit) {
    std::string line;
    // The 100 characters are all different, so the text of a row tells exactly how far it is
    // panned.
    for (int i = 1; i <= 100; ++i) line += static_cast<char>('!' + i);
    const std::string path = file("a.txt", line + "\n");
    keys({kKeyRight, kKeyRight, kKeyRight, kKeyLeft, kKeyCtrlEnd, kKeyCtrlHome, kKeyEsc});
    G_FVIEW(path, "T", "100", "10");
    const auto& s = snaps_->shots();
    std::vector<std::string> tops;
    // Equal neighbours are stored once, which is why the third Right, already at the limit, adds
    // no entry.
    for (const auto& shot : s)
        if (tops.empty() || tops.back() != area(shot, kTop)) tops.push_back(area(shot, kTop));
    // From the first character, 21 (one press pans 20), the limit 30 (twice
    // 20 would pass it; a third press changes nothing), 10, 30, 1.
    const std::vector<std::string> expected = {line.substr(0, 70), line.substr(20, 70), line.substr(29, 70),
                                               line.substr(9, 70), line.substr(29, 70), line.substr(0, 70)};
    EXPECT_EQ(tops, expected);
    // At the limit the horizontal thumb stands on the last track cell.
    for (const auto& shot : s)
        if (area(shot, kTop) == line.substr(29, 70)) {
            EXPECT_EQ(at(shot, 21, 72), 0xDB);
        }
}

TEST_F(FileViewTest, TheMouseOnTheCornerArrowsScrollsAndPansTheRightButtonLeaves) {
    std::string text;
    // Lines start with b, c, d and so on, followed by 99 dashes. The first cell thus names the top
    // line while the view is unpanned and turns to '-' once it is panned.
    for (int i = 1; i <= 30; ++i)
        text += std::string(1, static_cast<char>('a' + i % 26)) + std::string(99, '-') + "\n";
    const std::string path = file("a.txt", text);
    click(kBottom, 74);  // down one line
    click(kTop, 74);     // up again
    click(21, 73);       // pan right once
    click(21, 4);        // and left
    // A click here that moved the view would add a letter to the string compared below.
    click(12, 40);       // the text itself: nothing
    click(10, 10, kMouseRight);
    // Taken before the viewer runs, because the mouse object outlives the call and must come back
    // with the delay it had.
    const double delay = MOUSESYS().Delay;
    G_FVIEW(path, "T", "100", "10");
    std::vector<char> firsts;
    for (const auto& shot : snaps_->shots()) {
        const char c = area(shot, kTop)[0];
        if (firsts.empty() || firsts.back() != c) firsts.push_back(c);
    }
    // 'b' first; one line down 'c'; back 'b'; panned by 10: '-'; back 'b'.
    EXPECT_EQ(std::string(firsts.begin(), firsts.end()), "bcb-b");
    EXPECT_EQ(in().pending(), 0u);  // the right button left: no key was needed
    EXPECT_EQ(SAVESCREEN(), before_);
    EXPECT_EQ(MOUSESYS().Delay, delay);
}

TEST_F(FileViewTest, LfAndCrLfFilesShowTheSameRows) {
    const std::string lf = file("lf.txt", numbered(20) + "\nend\n");
    const std::string crlf = file("crlf.txt", numbered(20, "\r\n") + "\r\nend\r\n");
    std::vector<std::string> rows[2];
    int i = 0;
    for (const std::string& path : {lf, crlf}) {
        snaps_->clear();
        keys({kKeyCtrlPgDn, kKeyEsc});
        G_FVIEW(path, "T", "100", "10");
        for (int r = kTop; r <= kBottom; ++r) rows[i].push_back(area(last(), r));
        ++i;
    }
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ(rows[0].back(), padded("end"));
    EXPECT_EQ(rows[0][14], padded(""));
}

TEST_F(FileViewTest, AUtf8FileIsShownDecodedAndACodePage437FileAsItsBytes) {
    const std::string utf8 = file("u.txt", "Caf\xC3\xA9 \xE2\x80\x94 \xE2\x94\x82 \xE2\x9C\x93\n");
    keys({kKeyEsc});
    G_FVIEW(utf8, "T", "512", "10");
    // The 17 bytes of text before the line end become 10 cells. The blanks are counted from the
    // decoded length, so a row filled up by its byte count would fail.
    EXPECT_EQ(area(last(), kTop), padded("Caf\x82 - \xB3 \xFB"));
    // Byte 0x82 cannot start a UTF-8 character, so this file does not pass as UTF-8 and its bytes
    // go to the screen unchanged.
    const std::string dos = file("d.txt", "Caf\x82 \xB3\r\n");
    keys({kKeyEsc});
    G_FVIEW(dos, "T", "512", "10");
    EXPECT_EQ(area(last(), kTop), padded("Caf\x82 \xB3"));
}

TEST_F(FileViewTest, AGigabyteFileOpensAndReachesItsEndAtOnce) {
    const std::string path = (dir_ / "big.txt").string();
    const int64_t size = int64_t{1} << 30;
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // The leading line end closes the gigabyte of zero bytes in front, so "next to last" gets
        // a row of its own. ftruncate leaves those zeros as a hole, and pwrite stores the tail
        // alone.
        const std::string tail = "\nnext to last\nthe end\n";
        ASSERT_EQ(::ftruncate(fd, size - static_cast<int64_t>(tail.size())), 0);
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - static_cast<int64_t>(tail.size())),
                  static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    keys({kKeyCtrlPgDn, kKeyPgUp, kKeyEsc});
    G_FVIEW(path, "T", "512", "10");
    std::string end;
    for (const auto& shot : snaps_->shots())
        if (area(shot, kBottom) == padded("the end")) end = shot;
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(area(end, kBottom - 1), padded("next to last"));
    EXPECT_EQ(vThumb(end), 14);
    // A page here is at most 16 rows of 514 bytes, about 8 KB of a gigabyte, yet the thumb must
    // leave cell 14: that cell is kept for the very end.
    EXPECT_EQ(vThumb(last()), 13);  // a page up from the end of a gigabyte
}

TEST_F(FileViewTest, AFileThatDoesNotOpenGetsTheBoxAndTheScreenBack) {
    // A directory is a case apart from a missing file, because POSIX lets open() succeed on one
    // for reading.
    fs::create_directories(dir_ / "sub");
    for (const std::string& name : {(dir_ / "missing.txt").string(), (dir_ / "sub").string()}) {
        // Without this the second name could pass on the box shown for the first.
        snaps_->clear();
        keys({'x'});  // the key the box waits for
        G_FVIEW(name, "Help Text ", "100", "10");
        EXPECT_TRUE(snaps_->seen("Unable to Open File")) << name;
        EXPECT_TRUE(snaps_->seen("Press any key to continue...")) << name;
        EXPECT_FALSE(snaps_->seen("File Name:")) << name;
        EXPECT_EQ(SAVESCREEN(), before_) << name;
        EXPECT_EQ(in().pending(), 0u);
    }
}

TEST_F(FileViewTest, In43RowsTheHintIsOnTheMessageLineAndEveryRowComesBack) {
    snaps_.reset();
    startSession(43);
    resetColours();
    MOUSESYS(std::make_unique<QelMouse>());
    snaps_ = std::make_unique<test::WaitSnapshots>();
    videoScreen().fill(0, 0, 42, 79, '.', 0x07);
    // A local copy is needed: before_ was saved from the 25-row screen and does not fit this one.
    const std::string before = SAVESCREEN();
    const std::string path = file("a.txt", numbered(5));
    keys({kKeyEsc});
    G_FVIEW(path, "T", "100", "10");
    EXPECT_EQ(row(last(), 42).substr(0, 9), " Use the ");
    // Row 24 held dots before the call, so the shade glyph shows that the viewer painted over it,
    // and the comparison below that it was put back.
    EXPECT_EQ(row(last(), 24).substr(0, 9), std::string(9, '\xB1'));  // the desktop
    EXPECT_EQ(SAVESCREEN(), before);
}

class FilePickTest : public FileViewTest {
protected:
    void SetUp() override {
        FileViewTest::SetUp();
        old_ = fs::current_path();
        // The picker lists the current directory, so the test moves into its own one, after
        // keeping the old path to return to.
        fs::current_path(dir_.path());
        file("notes.txt", "my notes\n");
    }
    void TearDown() override { fs::current_path(old_); }
    fs::path old_;
};

// The picker lists ".", "..", "notes.txt".
TEST_F(FilePickTest, TheChosenNameIsTrimmedAndBecomesTheTitle) {
    // The picker reads 'n', which moves to notes.txt, and Enter; the Esc is left for the viewer.
    keys({'n', kKeyEnter, kKeyEsc});
    G_FVIEW("", "", "512", "10");
    EXPECT_TRUE(snaps_->seen("Select a File"));
    // The right glyph follows the name directly, at the 23rd cell; blanks left on the chosen name
    // would push it further right.
    EXPECT_EQ(row(last(), 4).substr(4, 23), "\xB5 File Name: notes.txt\xC6");
    EXPECT_EQ(area(last(), kTop), padded("my notes"));
    EXPECT_EQ(SAVESCREEN(), before_);
}

TEST_F(FilePickTest, EscInThePickerReturnsQuietly) {
    keys({kKeyEsc});
    G_FVIEW("", "", "512", "10");
    EXPECT_TRUE(snaps_->seen("Select a File"));
    EXPECT_FALSE(snaps_->seen("Unable to Open File"));
    EXPECT_EQ(SAVESCREEN(), before_);
}

TEST(FileViewTab, ALongTitleKeepsItsEnd) {
    EXPECT_EQ(fileViewTab("Help Text "), " File Name: Help Text ");
    const std::string longName = "/home/ann/" + std::string(60, 'x') + "/README.md";
    const std::string tab = fileViewTab(longName);
    // The path has 80 characters. 12 for " File Name: ", 3 dots and the last 53 of the path make
    // 68, which with the two end glyphs fills the 70 columns.
    EXPECT_EQ(tab.size(), 68u);
    EXPECT_EQ(tab.substr(0, 15), " File Name: ...");
    EXPECT_EQ(tab.substr(tab.size() - 10), "/README.md");
}

}  // namespace
}  // namespace dovrel
