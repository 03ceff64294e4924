// The small screen routines every part uses: one line of text at a row
// (QELMESG), the desktop painter, the title-line date and clock switch, the
// display-mode routines and the message-line settings.
//
// Screen zones: row 0 title line, row 1 menu bar, rows 2..MAXROW()-1 the
// desktop, row MAXROW() the message line.
//
// Guarantees: every routine here restores the colour it found; QELMESG never
// writes outside its bounds and cuts an over-long text to them.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/value/value.h"

namespace dovrel {

// Where QELMESG writes: a start column, or a placement text containing
// "CENTER" (any case): "center" (the whole width), "center,R" (0..R),
// "center,L,R".
class Placement {
public:
    Placement(int column) : v_(column) {}
    Placement(const char* text) : v_(std::string(text ? text : "")) {}
    Placement(std::string text) : v_(std::move(text)) {}

    // Left and right bounds for a placement text; nullopt for a column or
    // for a text without "CENTER".
    std::optional<std::pair<int, int>> bounds() const;
    // The start column of a numeric placement.
    std::optional<int> column() const;

private:
    std::variant<int, std::string> v_;
};

// Writes text at row. colour: used for the text only (absent keeps the
// current colour). wait: seconds to wait for a key after writing (0 until a
// key; absent no wait), cursor hidden meanwhile. bell: "BELL" (any case)
// rings first. save: "SAVE_SCRN" (any case) saves the row before writing and
// restores it after the wait. A centred text is cut to (right - left)
// characters; nothing is written when right < left or the placement is
// neither a column nor a "CENTER" text.
void QELMESG(const std::string& text, int row, const Placement& placement,
             const std::optional<std::string>& colour = std::nullopt, std::optional<double> wait = std::nullopt,
             const std::string& bell = "", const std::string& save = "");

// "March 5, 1994" for a date value; a non-date means today; the empty date
// gives " ".
std::string CDATE(const Value& date = Value());

// "ON" (any case) starts the on-screen clock at the cursor position, any
// other text stops it; returns "".
std::string CLOCK(const std::string& mode);

// Clears the screen and returns the row count before the call; with
// switches containing "/43", "/50" or "/25" (first found in that order)
// sets that row count, keeping the columns.
int DISPLAYMOD(const std::optional<std::string>& switches = std::nullopt);
// Sets 25, 43 or 50 rows; any other value changes nothing.
void RESETDISPL(int rows);
// The row count found at start-up.
int SAVEMODE();
int SAVEMODE(int rows);

// Prompt messages of the light-bar menus go to the message line,
// left-aligned (settings 36 and 37).
void MESSAGESET();

// Fills the desktop with the desktop character and colour and clears the
// message line in the message colour.
void SHOWBACKGR();

}  // namespace dovrel
