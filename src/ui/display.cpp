// QELMESG, the desktop painter, the title-line date, the clock switch, the
// display-mode routines and the message-line settings.
#include "ui/display.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "screen/box.h"
#include "screen/clock.h"
#include "ui/params.h"
#include "ui/utils.h"

namespace dovrel {

namespace {

// Paints and sets up the text screen through the console calls, taking its measurements from
// MAXROW() and MAXCOL() at each call so that it follows a change of mode. QELMESG relies on
// Placement to turn a column or a "CENTER" text into positions, and the desktop painter takes its
// colours from the parameter settings. The one value kept here is this row count, 25 until
// SAVEMODE(rows) replaces it.
int gSavedMode = 25;

// The numeric value of a bound: leading blanks dropped, then the digits at
// its start; nullopt when it does not begin with a digit.
std::optional<int> leadingNumber(const std::string& part) {
    std::string p = ltrimBlanks(part);
    if (p.empty() || !std::isdigit(static_cast<unsigned char>(p[0]))) return std::nullopt;
    long v = 0;
    for (char c : p) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        v = v * 10 + (c - '0');
        // Stopping here also keeps v small enough for the cast to int, however many digits follow.
        if (v > 100000) break;  // far beyond any screen column
    }
    return static_cast<int>(v);
}

// Only a is folded, so b must be given in upper case.
bool sameTextIgnoringCase(const std::string& a, const char* b) { return upperCase(a) == b; }

}  // namespace

std::optional<std::pair<int, int>> Placement::bounds() const {
    const std::string* t = std::get_if<std::string>(&v_);
    if (!t || upperCase(*t).find("CENTER") == std::string::npos) return std::nullopt;
    if (t->size() <= 6) return std::make_pair(0, MAXCOL());
    // Skips "CENTER" and its comma, so "center,12,67" leaves "12,67" for bounds 12 and 67. With
    // one number, as in "center,60", it is the right bound and left becomes 0. A bound without
    // digits falls back to the screen edge.
    std::string rest = t->substr(7);
    size_t comma = rest.find(',');
    std::string leftPart = comma == std::string::npos ? std::string() : rest.substr(0, comma);
    std::string rightPart = comma == std::string::npos ? rest : rest.substr(comma + 1);
    int left = leadingNumber(leftPart).value_or(0);
    int right = leadingNumber(rightPart).value_or(MAXCOL());
    return std::make_pair(left, right);
}

std::optional<int> Placement::column() const {
    if (const int* c = std::get_if<int>(&v_)) return *c;
    return std::nullopt;
}

void QELMESG(const std::string& text, int row, const Placement& placement,
             const std::optional<std::string>& colour, std::optional<double> wait, const std::string& bellWord,
             const std::string& save) {
    // Restores colour, cursor position and cursor shape on every way out.
    ScreenStateGuard guard;
    bool saveRow = sameTextIgnoringCase(save, "SAVE_SCRN");
    std::optional<ScreenRegion> savedRow;
    // The row must be captured before anything is written, or the restore would bring back the
    // message itself.
    if (saveRow) savedRow.emplace(row, 0, row, MAXCOL());
    if (sameTextIgnoringCase(bellWord, "BELL")) bell();

    if (colour) SETCOLOR(*colour);
    if (std::optional<int> col = placement.column()) {
        SETPOS(row, *col);
        DISPOUT(text);
    } else if (auto b = placement.bounds()) {
        auto [left, right] = *b;
        // A negative room would become a huge count in the cast below and leave the text uncut.
        if (right >= left) {
            int room = right - left;
            std::string shown = text.substr(0, static_cast<size_t>(room));
            int len = static_cast<int>(shown.size());
            // Start column: left + ((right - left) - min(right - left, length))
            // / 2 + 0.5, fraction dropped.
            int start = left + static_cast<int>((room - std::min(room, len)) / 2.0 + 0.5);
            // With bounds 5 and 60 and ten characters, room is 55 and half the gap of 45, plus
            // 0.5, is 23, so the text starts at column 28. An odd gap thus puts the spare column
            // on the left.
            SETPOS(row, start);
            DISPOUT(shown);
        }
    }
    // Tests presence, not value: 0.0 still waits for a key, and a negative wait is treated as 0.
    if (wait) {
        SETCURSOR(kCursorNone);
        INKEY(*wait < 0 ? 0.0 : *wait);
    }
    // Comes after the wait so that the message stays readable until then.
    if (savedRow) savedRow->restore();
}

std::string CDATE(const Value& date) {
    int32_t day;
    if (date.isDate()) {
        day = date.date;
    } else {
        // Today is taken in local time; tm counts years from 1900 and months from 0, hence the
        // additions below.
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        day = dateFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    }
    if (day == 0) return " ";
    static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
    int y = 0, m = 0, d = 0;
    ymdFromDate(day, y, m, d);
    // Keeps the index into kMonths within its twelve names.
    if (m < 1 || m > 12) return " ";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %d, %04d", kMonths[m - 1], d, y);
    return buf;
}

std::string CLOCK(const std::string& mode) {
    int row = ROW(), col = COL();
    // Re-assert the cursor position: the clock takes its place from it.
    DEVPOS(row, col);
    DEVOUT("");
    ASMCLOCK(upperCase(mode) == "ON" ? 1 : 0, row, col);
    return "";
}

int DISPLAYMOD(const std::optional<std::string>& switches) {
    // Read before SETMODE, which can change MAXROW(); the row count is one more than the last
    // row's number.
    int before = MAXROW() + 1;
    SCROLL();
    SETPOS(0, 0);
    if (switches) {
        std::string s = upperCase(*switches);
        int rows = 0;
        if (s.find("/43") != std::string::npos)
            rows = 43;
        else if (s.find("/50") != std::string::npos)
            rows = 50;
        else if (s.find("/25") != std::string::npos)
            rows = 25;
        // rows is still 0 when no known switch was found, and the mode is then left alone.
        if (rows) SETMODE(rows, MAXCOL() + 1);
    }
    return before;
}

void RESETDISPL(int rows) {
    if (rows == 25 || rows == 43 || rows == 50) SETMODE(rows, MAXCOL() + 1);
}

int SAVEMODE() { return gSavedMode; }
// Returns the value just stored, not the previous one.
int SAVEMODE(int rows) { return gSavedMode = rows; }

void MESSAGESET() {
    // The row is fixed at the time of this call, so a later change of row count needs another
    // call.
    SET(kSetMessage, MAXROW());
    SET(kSetMCenter, false);
}

void SHOWBACKGR() {
    ScreenStateGuard guard;
    SETCOLOR(DESKTOP_CO());
    std::string ch = DESKTOP_CH();
    // The same character is used for all nine frame positions; an empty desktop setting gives
    // blanks.
    std::string frame(9, ch.empty() ? ' ' : ch[0]);
    // Starts at row 2 and stops one row above the last, leaving the title line, menu bar and
    // message line untouched.
    WINBOX(2, 0, MAXROW() - 1, MAXCOL(), std::nullopt, Frame(frame), false, false);
    SETCOLOR(MESSAGE_CO());
    SETPOS(MAXROW(), 0);
    // MAXCOL() is the last column's number, so a full row takes one blank more.
    DISPOUT(std::string(static_cast<size_t>(MAXCOL() + 1), ' '));
}

}  // namespace dovrel
