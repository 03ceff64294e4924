// Framed boxes, shadows, the exploding and imploding window effect, and
// single-cell reading and recolouring.
//
// Every framed rectangle on the screen is drawn by WINBOX in the current
// standard colour; nothing here changes the colour setting, and WINBOX,
// EXPLODE and IMPLODE leave the cursor where they found it.
//
// Frame styles (code page 437 bytes, clockwise from the top-left corner,
// the ninth byte the fill):
//   1 single line      DA C4 BF B3 D9 C4 C0 B3 20
//   2 double line      C9 CD BB BA BC CD C8 BA 20
//   3 double sides     D6 C4 B7 BA BD C4 D3 BA 20
//   4 double top/bot   D5 CD B8 B3 BE CD D4 B3 20
//   5 solid blocks     DB DF DB DB DB DC DB DB 20
// A caller's own frame text of eight characters leaves the inside untouched;
// with nine the ninth is the fill.
//
// An exploded box is kept in the saved-window list with the screen beneath
// it (the box plus one row and two columns for its shadow); its handle is
// its 1-based position in the list. IMPLODE frees the handle; a freed slot
// in the middle stays empty so that other handles keep their positions.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace dovrel {

inline constexpr const char* kBoxSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";
inline constexpr const char* kBoxDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ";
inline constexpr const char* kBoxDoubleSides = "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA ";
inline constexpr const char* kBoxDoubleTop = "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3 ";
inline constexpr const char* kBoxSolid = "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB ";
// The single-line frame without fill: redraws a frame around what is inside.
inline constexpr const char* kBoxSingleNoFill = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";

// A frame: a style number 1..5 or a frame text.
class Frame {
public:
    Frame(int style = 1) : v_(style) {}
    Frame(const char* text) : v_(std::string(text ? text : "")) {}
    Frame(std::string text) : v_(std::move(text)) {}
    // The frame text of a style number ("" for a style outside 1..5, which
    // makes the box service draw its default frame) or the text itself.
    std::string text() const;
    bool isStyle() const { return std::holds_alternative<int>(v_); }
    // As kept in the saved-window list: the style number, or the text padded
    // on the right with blanks to nine characters.
    Frame stored() const;

private:
    std::variant<int, std::string> v_;
};

// The frame text of a style number, "" outside 1..5.
std::string frameText(int style);

// Draws a box. Defaults: the whole screen, style 1, no shadow, no
// explosion. delay is accepted and ignored: explosion always runs with no
// delay. A shadow is cast only when bottom < MAXROW() and right <
// MAXCOL() - 1. Returns the new handle when explode is true.
std::optional<int> WINBOX(std::optional<int> top = std::nullopt, std::optional<int> left = std::nullopt,
                          std::optional<int> bottom = std::nullopt, std::optional<int> right = std::nullopt,
                          std::optional<double> delay = std::nullopt, const Frame& frame = Frame(1),
                          bool shadow = false, bool explode = false);

// Draws the frame at once.
void POP(int top, int left, int bottom, int right, const Frame& frame = Frame(1));

// The growing animation: saves the region beneath (box plus one row, two
// columns), then draws frames from the centre outwards, one row and two
// columns per step, waiting delay seconds between frames.
void EXPLODE(int top, int left, int bottom, int right, double delay = 0.05, const Frame& frame = Frame(1));

// The shrinking animation of an exploded box; restores the screen beneath it
// and frees the handle. Absent, out-of-range or freed handles do nothing.
void IMPLODE(std::optional<int> handle = std::nullopt);

// Number of slots in the saved-window list (freed middle slots included).
int savedWindowCount();
// Empties the saved-window list (a fresh start, used by MAIN and tests).
void resetSavedWindows();

// Casts a shadow beside the box: 1 above-left, 2 above-right, 3
// below-right, 4 below-left; two columns wide at the side and one row deep,
// keeping the characters. Nothing is drawn when the shadow would leave the
// screen or the position is unknown. Absent position and colour use the
// defaults (SHADOWPOS, SHADOWCOLO).
void SHADOW(int top, int left, int bottom, int right, std::optional<int> position = std::nullopt,
            const std::optional<std::string>& colour = std::nullopt);

// Default shadow position (initially 3) and colour (initially "N+/N"):
// each returns the value it held and sets a new one when given.
int SHADOWPOS(std::optional<int> position = std::nullopt);
std::string SHADOWCOLO(const std::optional<std::string>& colour = std::nullopt);

// One cell's attribute byte and character.
int GETATTR(int row, int col);
std::string DGETCHAR(int row, int col);

// Gives every cell of the region the attribute, keeping the characters.
void SETATTR(int top, int left, int bottom, int right, int attribute);
void SETATTR(int top, int left, int bottom, int right, const std::string& colour);

}  // namespace dovrel
