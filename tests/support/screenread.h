// The one way tests read the screen: the video memory the console draws
// into. Column ranges are inclusive (from..to, as the console's own regions
// are), and text is the raw code page 437 bytes, so a column is a byte index
// and a frame character is written "\xB3".
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/console/backend.h"
#include "platform/console/screen.h"

namespace dovrel::test {

inline Cell cell(int row, int col) { return videoScreen().at(row, col); }
inline uint8_t ch(int row, int col) { return videoScreen().at(row, col).ch; }
inline uint8_t attr(int row, int col) { return videoScreen().at(row, col).attr; }

// The characters of row from column from to column to, both included.
inline std::string cells(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(ch(row, c));
    return s;
}

// The rectangle rows top..bottom by columns left..right (all included) as
// the glyphs a terminal shows, in UTF-8: "\n", then each row ended by "\n",
// so it compares whole with a raw string literal whose rows stand on lines
// of their own, as a dialog looks on the screen:
//     EXPECT_EQ(test::picture(2, 3, 4, 8), R"(
// ╒════╕
// │ Ok │
// ╘════╛
// )");
// A rectangle reaching past the screen is cut at its edges, so the picture
// then has fewer or shorter rows than the literal expects.
inline std::string picture(int top, int left, int bottom, int right) {
    const CellScreen& s = videoScreen();
    std::string out = "\n";
    for (int r = std::max(top, 0); r <= std::min(bottom, s.rows() - 1); ++r) {
        for (int c = std::max(left, 0); c <= std::min(right, s.cols() - 1); ++c) appendCellUtf8(out, s.at(r, c));
        out += '\n';
    }
    return out;
}

// Every row of the screen, each ended by "\n": a literal snapshot to search
// or to compare whole.
inline std::string screenRows() {
    const CellScreen& s = videoScreen();
    std::string out;
    for (int r = 0; r < s.rows(); ++r) {
        for (int c = 0; c < s.cols(); ++c) out += static_cast<char>(s.at(r, c).ch);
        out += '\n';
    }
    return out;
}

// Row r of a snapshot of screenRows(); "" past its end.
inline std::string snapshotRow(const std::string& shot, int r) {
    size_t at = 0;
    for (int i = 0; i < r && at != std::string::npos; ++i) {
        at = shot.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos || at >= shot.size()) return {};
    return shot.substr(at, shot.find('\n', at) - at);
}

// The attributes of cells from..to of a row as letters, through the headless
// back end's attribute row: each cell gives the letter its attribute has in
// legend, "?" for an attribute the legend lacks.
inline std::string attrs(int row, int from, int to, std::initializer_list<std::pair<uint8_t, char>> legend) {
    auto* h = dynamic_cast<HeadlessBackend*>(currentBackend());
    if (!h || to < from) return {};
    return h->attrRow(row, legend).substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1));
}

}  // namespace dovrel::test
