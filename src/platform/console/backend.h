// The back-end interface and the headless back end for tests.
//
// A back end presents the cell screen and delivers input events. Exactly one
// runs at a time, installed by startHeadless() or startTerminal()
// (terminal.h); the returned guard uninstalls it. With none running the
// console still works: the screen is kept, nothing is presented, and input
// reads as empty (INKEY(0) then throws NoInputError instead of hanging).
//
// The headless back end takes a script of keys, pastes, mouse events and resizes,
// lets a test read any cell, a row as UTF-8, the cursor and its shape, and
// counts presentations. When its script is empty, an INKEY(0) (a wait without
// limit) throws ScriptEnded, so a scenario test never hangs; a timed wait
// runs out on the console clock as usual.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <utility>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/input.h"
#include "platform/console/screen.h"

namespace dovrel {

class Backend {
public:
    virtual ~Backend() = default;
    // Shows the screen: only the cells changed since the last presentation,
    // then the cursor position and shape.
    virtual void present(CellScreen& screen) = 0;
    // Waits up to timeoutMs (0: do not wait) for one input event. Returns
    // false when none came.
    virtual bool poll(InputEvent& ev, int64_t timeoutMs) = 0;
    // True when a wait without limit on an empty input should end the run
    // (the headless back end with its script used up).
    virtual bool inputExhausted() const { return false; }
    virtual bool hasMouse() const { return false; }
    virtual bool isColor() const { return true; }
    // The screen changed size (SETMODE): the next present repaints all.
    virtual void modeChanged(int rows, int cols) {
        (void)rows;
        (void)cols;
    }
    // True when the terminal was resized (or came back from a stop) since
    // the last presentation: the next present repaints it whole.
    virtual bool resizePending() const { return false; }
    virtual void bell() {}
    // Keyboard flags as the back end knows them now.
    virtual unsigned keyboardFlags() const { return 0; }
    // A key read from the terminal but held back (a lone Esc, until its
    // delay tells it from the start of a longer key): the console-clock
    // time in milliseconds at which a poll delivers it; -1 when none.
    virtual int64_t heldKeyDueMs() const { return -1; }
};

// The running back end, or nullptr.
Backend* currentBackend();
// Installs a back end (nullptr uninstalls); returns the previous one.
Backend* setCurrentBackend(Backend* backend);

// Thrown by a wait without limit when the back end's input is used up.
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("headless input script ended") {}
};
// Thrown by a wait without limit when no back end is running at all.
struct NoInputError : std::runtime_error {
    NoInputError() : std::runtime_error("no input back end is running") {}
};

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(bool color = true, bool mouse = true) : color_(color), mouse_(mouse) {}

    // ---- the script -------------------------------------------------------
    void key(int code, unsigned flags = 0);
    // Each byte of text is one key (code page 437).
    void keys(std::string_view text);
    // UTF-8 text as a UTF-8 terminal's keyboard gives it (KeyDecoder): a
    // character of code page 437 as its byte, any other as its own key.
    void typed(std::string_view utf8);
    // UTF-8 text pasted into a terminal with bracketed paste on: the bytes
    // ESC [200~ text ESC [201~ as the key decoder turns them into one
    // paste event.
    void paste(std::string_view utf8);
    // A mouse report: pointer at (row, col) with these buttons held.
    void mouse(int row, int col, int buttons);
    // A press and release of the left (or given) button at (row, col).
    void click(int row, int col, int button = kMouseLeft);
    // Keyboard flags held from this point of the script on (Shift, Ctrl,
    // Alt bits of input.h); later scripted keys carry them too.
    void setFlags(unsigned flags);
    // Time passes before the next scripted event: an INKEY with a time-out
    // shorter than this times out first.
    void pause(int64_t ms);
    // An Esc as a terminal sends it alone: the first poll that reaches it
    // holds it for the key decoder's Esc delay (heldKeyDueMs says until
    // when), and a poll from then on delivers it.
    void loneEsc();
    size_t pending() const { return script_.size(); }
    void clearScript() { script_.clear(); }

    // ---- what is on the screen --------------------------------------------
    // The console's screen as it stands (what a presentation would show).
    Cell cell(int row, int col) const;
    uint8_t charAt(int row, int col) const { return cell(row, col).ch; }
    uint8_t attrAt(int row, int col) const { return cell(row, col).attr; }
    // A row as UTF-8 (each cell's glyph: code page 437, or the code page
    // of a table's text), or its cells fromCol..toCol.
    std::string rowText(int row) const;
    std::string rowText(int row, int fromCol, int toCol) const;
    // The whole screen as rows joined by "\n".
    std::string screenText() const;
    // A row's attributes as one letter per cell: legend maps attributes to
    // letters ({{0x07, 'n'}, {0x70, 'r'}}), any other attribute shows as '?'.
    std::string attrRow(int row, std::initializer_list<std::pair<uint8_t, char>> legend) const;
    int cursorRow() const;
    int cursorCol() const;
    int cursorShape() const;
    // The last presentation: cells, cursor and shape as they were sent.
    Cell shownCell(int row, int col) const;
    std::string shownRowText(int row) const;
    int shownCursorRow() const { return curRow_; }
    int shownCursorCol() const { return curCol_; }
    int shownCursorShape() const { return curShape_; }
    int presentCount() const { return presents_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int bells() const { return bells_; }

    // Backend
    void present(CellScreen& screen) override;
    bool poll(InputEvent& ev, int64_t timeoutMs) override;
    bool inputExhausted() const override { return script_.empty(); }
    bool hasMouse() const override { return mouse_; }
    bool isColor() const override { return color_; }
    void modeChanged(int rows, int cols) override;
    void bell() override { ++bells_; }
    unsigned keyboardFlags() const override { return flags_; }
    int64_t heldKeyDueMs() const override {
        return !script_.empty() && script_.front().held ? script_.front().dueMs : -1;
    }

private:
    struct Step {
        InputEvent ev;
        int64_t pauseMs = 0;  // a pause step when > 0
        bool held = false;    // a lone Esc, held until dueMs once read
        int64_t dueMs = -1;
    };
    std::deque<Step> script_;
    std::vector<Cell> shown_;
    int rows_ = 0, cols_ = 0;
    int curRow_ = 0, curCol_ = 0, curShape_ = kCursorNormal;
    int presents_ = 0, bells_ = 0;
    unsigned flags_ = 0;        // as delivered so far
    unsigned scriptFlags_ = 0;  // in force at the end of the script
    bool color_, mouse_;
};

// Installs a headless back end on a screen of `rows` rows with a manual
// console clock, resets the console (settings, colour, type-ahead, keys,
// tickers, mouse) and gives everything back when the guard goes.
class HeadlessSession {
public:
    explicit HeadlessSession(int rows = 25, bool color = true, bool mouse = true);
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    HeadlessBackend& backend() { return backend_; }
    HeadlessBackend* operator->() { return &backend_; }
    ManualClock& clock() { return *clock_; }
    // Presents the current screen to the headless back end now.
    void presentNow();

private:
    HeadlessBackend backend_;
    std::unique_ptr<ManualClock> clock_;
    Backend* prevBackend_;
    Clock* prevClock_;
};

std::unique_ptr<HeadlessSession> startHeadless(int rows = 25, bool color = true, bool mouse = true);

// Resets every piece of console state to its start-up value: settings,
// colour, cursor, type-ahead, last key, key bindings, wait tickers, mouse,
// blink, mode 25 rows cleared.
void resetConsole(int rows = 25);

// The Unicode code point of a code page 437 byte (0 shows as a blank; the
// control range shows its glyphs: 1 ☺, 16 ►, 17 ◄, 24 ↑ ...).
char32_t cp437ToUnicode(uint8_t byte);
// Appends the UTF-8 form of a code point of the Basic Multilingual Plane.
void appendUtf8(std::string& out, char32_t u);
// Appends the UTF-8 form of a code page 437 byte.
void appendCp437AsUtf8(std::string& out, uint8_t byte);
std::string cp437ToUtf8(std::string_view bytes);
// Appends the UTF-8 form of the glyph a cell shows (cellGlyph).
void appendCellUtf8(std::string& out, const Cell& cell);

}  // namespace dovrel
