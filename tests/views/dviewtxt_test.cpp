// The text view's rows: line ends of both kinds, the last line without a
// line end, lines longer than the line length in both directions, the
// empty file, a 1 GB sparse file, and the UTF-8 decoding of what is shown.
#include "views/dviewtxt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/files/fileio.h"
#include "support/testenv.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

class TextViewTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SETCOLOR("W+/B");
    }
    void TearDown() override {
        Scenario::TearDown();
        closeFile();
    }

    // A view over a file holding bytes, with line length m.
    dViewTXT& open(const std::string& bytes, int m) {
        closeFile();
        const std::string path = (dir_ / "t.txt").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return openPath(path, m);
    }
    dViewTXT& openPath(const std::string& path, int m) {
        closeFile();
        handle_ = FOPEN(path, kFoRead);
        EXPECT_GE(handle_, 0) << path;
        view_ = std::make_unique<dViewTXT>(5, 4, 20, 73, handle_);
        view_->MaxLineLen = m;
        return *view_;
    }
    void closeFile() {
        view_.reset();
        if (handle_ >= 0) FCLOSE(handle_);
        handle_ = -1;
    }
    // Every row from the first going down.
    static std::vector<std::string> down(dViewTXT& v) {
        v.dvFirst();
        std::vector<std::string> rows{v.Line()};
        while (v.dvNextLn() && rows.size() < 10000) rows.push_back(v.Line());
        return rows;
    }
    // Every row from the current one going up, in file order.
    static std::vector<std::string> upFromHere(dViewTXT& v) {
        std::vector<std::string> rows{v.Line()};
        while (v.dvPrevLn() && rows.size() < 10000) rows.push_back(v.Line());
        std::reverse(rows.begin(), rows.end());
        return rows;
    }
    static std::string show(const std::vector<std::string>& rows) {
        std::string s;
        for (const auto& r : rows) s += "[" + r + "]";
        return s;
    }

    test::TempDir dir_;
    std::unique_ptr<dViewTXT> view_;
    int handle_ = -1;
};

using Rows = std::vector<std::string>;

TEST_F(TextViewTest, RowsOfShortLinesInBothDirections) {
    const struct {
        std::string bytes;
        Rows rows;
    } cases[] = {
        {"a\nbb\n\nccc", {"a", "bb", "", "ccc"}},
        {"a\r\nbb\r\n\r\nccc", {"a", "bb", "", "ccc"}},  // CR LF: the same rows
        {"a\r\nb\nc\r\n", {"a", "b", "c"}},              // mixed line ends
        {"abc\n", {"abc"}},                              // no empty row after the last line end
        {"x\ry\n", {"x\ry"}},                            // a lone CR is text
        {"x\r\r\n", {"x\r"}},                            // only the CR before the LF is the line end
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"", {""}},                      // the empty file: one empty row
        {"0123456789", {"0123456789"}},  // exactly the line length, no line end
    };
    for (const auto& c : cases) {
        dViewTXT& v = open(c.bytes, 10);
        EXPECT_EQ(show(down(v)), show(c.rows)) << "going down: " << c.bytes;
        // From the end going up: the last line is shown whole.
        dViewTXT& w = open(c.bytes, 10);
        w.dvLast();
        EXPECT_EQ(w.FilePos(), w.FileLen());
        EXPECT_EQ(show(upFromHere(w)), show(c.rows)) << "going up: " << c.bytes;
    }
}

TEST_F(TextViewTest, EveryMoveOfTheEmptyFileReportsAnEnd) {
    dViewTXT& v = open("", 10);
    v.dvFirst();
    EXPECT_FALSE(v.dvNextLn());
    EXPECT_TRUE(v.AtBottom());
    EXPECT_FALSE(v.dvPrevLn());
    EXPECT_TRUE(v.AtTop());
    EXPECT_EQ(v.dvSkipper(5), 0);
    EXPECT_EQ(v.dvSkipper(-5), 0);
    EXPECT_EQ(v.Line(), "");
}

TEST_F(TextViewTest, LongLinesAreCutAndGoOnTwoBytesLater) {
    // Line length 10; each line is followed by "next" to show it is whole.
    const struct {
        std::string line;
        Rows rows;
    } cases[] = {
        {"0123456789\n", {"0123456789"}},
        {"0123456789A\n", {"0123456789"}},   // the line end lies in the two bytes passed over
        {"0123456789AB\n", {"0123456789"}},  // ... or right after them: no empty row
        {"0123456789ABC\n", {"0123456789", "C"}},
        {"0123456789A\r\n", {"0123456789"}},
        {"0123456789AB\r\n", {"0123456789"}},
        {"0123456789ABC\r\n", {"0123456789", "C"}},
        {"0123456789ABCDEFGHIJKLMNO\n", {"0123456789", "CDEFGHIJKL", "O"}},
    };
    for (const auto& c : cases) {
        Rows expected = c.rows;
        expected.push_back("next");
        dViewTXT& v = open(c.line + "next\n", 10);
        const Rows rows = down(v);
        EXPECT_EQ(show(rows), show(expected)) << c.line;
        // Going up from "next" shows the same rows again.
        EXPECT_EQ(show(upFromHere(v)), show(expected)) << c.line;
    }
}

TEST_F(TextViewTest, AHelpLineOf150CharactersGoesOnFromIts103rd) {
    std::string line;
    for (int i = 1; i <= 150; ++i) line += static_cast<char>('a' + i % 26);
    dViewTXT& v = open(line + "\r\nend\r\n", 100);
    const Rows rows = down(v);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], line.substr(0, 100));
    EXPECT_EQ(rows[1], line.substr(102));
    EXPECT_EQ(rows[2], "end");
}

// Random files of short, long and empty lines with either line end: going
// down and then up, and going up from the end and then down, each shows the
// same rows both ways; and without long lines the rows are the lines.
TEST_F(TextViewTest, UpAndDownAlwaysShowTheSameRows) {
    std::mt19937 rng(20261225);
    for (int round = 0; round < 200; ++round) {
        const int m = round % 2 ? 5 : 8;
        const bool longLines = round % 3 != 0;
        const int lines = 1 + static_cast<int>(rng() % 12);
        std::string bytes;
        Rows plain;
        bool ended = false;
        for (int i = 0; i < lines; ++i) {
            const int len = static_cast<int>(rng() % static_cast<unsigned>(longLines ? 4 * m : m + 1));
            std::string text;
            for (int k = 0; k < len; ++k) text += static_cast<char>('A' + (i + k) % 26);
            plain.push_back(text);
            bytes += text;
            ended = i + 1 < lines || rng() % 2;
            if (ended) bytes += rng() % 2 ? "\r\n" : "\n";
        }
        // An empty last line without a line end is no line.
        if (plain.size() > 1 && plain.back().empty() && !ended) plain.pop_back();
        const std::string what = "round " + std::to_string(round) + ": " + bytes;

        dViewTXT& v = open(bytes, m);
        const Rows rowsDown = down(v);
        EXPECT_TRUE(v.onLastRow()) << what;
        EXPECT_EQ(show(upFromHere(v)), show(rowsDown)) << what;
        if (!longLines) {
            EXPECT_EQ(show(rowsDown), show(plain)) << what;
        }

        dViewTXT& w = open(bytes, m);
        w.dvLast();
        const Rows rowsUp = upFromHere(w);
        Rows again{w.Line()};
        while (w.dvNextLn()) again.push_back(w.Line());
        EXPECT_EQ(show(again), show(rowsUp)) << what;
        for (const std::string& r : rowsUp) EXPECT_LE(r.size(), static_cast<size_t>(m)) << what;
    }
}

TEST_F(TextViewTest, SkipperCountsTheRowsMovedAndStopsOnTheLastGoodOne) {
    dViewTXT& v = open("1\n2\n3\n4\n5\n", 10);
    v.dvFirst();
    EXPECT_EQ(v.dvSkipper(3), 3);
    EXPECT_EQ(v.Line(), "4");
    EXPECT_EQ(v.dvSkipper(5), 1);
    EXPECT_EQ(v.Line(), "5");
    EXPECT_TRUE(v.AtBottom());
    EXPECT_EQ(v.dvSkipper(-10), -4);
    EXPECT_EQ(v.Line(), "1");
    EXPECT_EQ(v.FilePos(), 0);
    EXPECT_EQ(v.dvFileSet(6), 6);
    EXPECT_EQ(v.Line(), "4");
    EXPECT_EQ(FSEEK(v.Handle, 0, 1), 6);  // the handle stands at the current row
}

TEST_F(TextViewTest, AGigabyteSparseFileOpensAndReachesItsEndAtOnce) {
    const std::string path = (dir_ / "big.txt").string();
    const int64_t size = int64_t{1} << 30;
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size - 4), 0);
        ASSERT_EQ(::pwrite(fd, "END\n", 4, size - 4), 4);
        ::close(fd);
    }
    dViewTXT& v = openPath(path, 512);
    EXPECT_EQ(v.FileLen(), size);
    EXPECT_FALSE(v.Utf8());
    v.dvLast();
    EXPECT_EQ(v.FilePos(), size);
    EXPECT_TRUE(v.onLastRow());
    // One line of a gigabyte: its last row holds its last 512 bytes.
    ASSERT_EQ(v.Line().size(), 512u);
    EXPECT_EQ(v.Line().substr(509), "END");
    EXPECT_EQ(v.dvSkipper(-3), -3);
    EXPECT_EQ(v.FilePos(), size - 1 - 512 - 3 * 514);
    EXPECT_EQ(v.dvSkipper(3), 3);
    EXPECT_EQ(v.Line().substr(509), "END");
    EXPECT_FALSE(v.dvNextLn());
}

TEST_F(TextViewTest, AUtf8FileIsShownDecoded) {
    dViewTXT& v = open("caf\xC3\xA9 \xE2\x86\x91 \xE2\x80\x9Cq\xE2\x80\x9D \xF0\x9F\x98\x80!\n", 100);
    EXPECT_TRUE(v.Utf8());
    v.dvFirst();
    EXPECT_EQ(v.shownLine(), std::string("caf\x82 \x18 \"q\" \xFE!"));
    // Code page 437 bytes are not UTF-8: shown as they are.
    dViewTXT& w = open("caf\x82 \xC9\xCD\xBB\n", 100);
    EXPECT_FALSE(w.Utf8());
    w.dvFirst();
    EXPECT_EQ(w.shownLine(), "caf\x82 \xC9\xCD\xBB");
}

TEST_F(TextViewTest, Utf8ToScreenGlyphs) {
    const struct {
        std::string utf8, screen;
        // clang-format off
    } cases[] = {
        {"plain\tx", "plain\tx"},                          // control bytes as the console shows them
        {"\xC3\x84rger \xC3\x9F", "\x8Erger \xE1"},         // code page 437 letters
        {"\xE2\x95\x90\xE2\x96\x91\xE2\x94\x82", "\xCD\xB0\xB3"},  // box drawing and shades
        {"\xE2\x98\xBA\xE2\x86\x92", "\x01\x1A"},           // symbols of the control range
        {"a\xE2\x80\x94" "b\xE2\x80\x99" "c", "a-b'c"},         // look-alikes
        {"\xEF\xBB\xBFx\xCC\x81", "x"},                      // byte-order mark, combining accent
        {"\xE4\xB8\xAD", "\xFE"},                            // no glyph: the stand-in
        {"\xFF\xC3", "\xFE\xFE"},                            // bytes that start no character
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(utf8ToScreen(c.utf8), c.screen) << c.utf8;
    EXPECT_TRUE(looksUtf8("\xC3\xA9"));
    EXPECT_FALSE(looksUtf8("ascii only"));
    EXPECT_FALSE(looksUtf8("\xED\xA0\x80"));           // a surrogate
    EXPECT_FALSE(looksUtf8("\xC0\xAF"));               // an over-long form
    EXPECT_TRUE(looksUtf8("\xC3\xA9\xE2\x86"));        // cut off by the sample's end
    EXPECT_TRUE(looksUtf8("\x86\x91\xC3\xA9", true));  // ... or its start
}

}  // namespace
}  // namespace dovrel
