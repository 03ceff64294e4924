// The keyboard buffer, key bindings and the console's wait loop.
//
// Keys and mouse events come from the running back end (backend.h). The
// type-ahead buffer holds key codes; INKEY takes from it, NEXTKEY peeks.
// Every waiting read (INKEY with seconds, waitKeyOrButton) calls the wait
// tickers and presents the screen first, then calls the tickers again at
// least every 50 ms of the console clock (clock.h) while it waits. The console also keeps the mouse state and the keyboard flags word
// the back end reports, for the mouse and keyboard-state services.
//
// The family spells KEYBOARD, QUIT and EJECT with two leading underscores,
// which C++ reserves; here they carry no underscores.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel {

// INKEY(): one look at the buffer, 0 when empty. INKEY(0): waits until a key
// comes. INKEY(s), s > 0: waits at most s seconds, 0 on time-out. The key
// taken becomes LASTKEY(). Mouse events met while waiting update the mouse
// state and are otherwise skipped.
int INKEY();
int INKEY(double seconds);
// One look at the buffer as INKEY() takes it, except that a key the
// terminal has begun to send and the back end holds back (a lone Esc,
// until its delay tells it from the start of a longer key) is waited for,
// at most that delay: a loop that looks once after each step sees an Esc
// pressed during that step, not after the next one.
int inkeySettled();
// The next key in the buffer without taking it, 0 when none (polls the back
// end once, without waiting).
int NEXTKEY();
int LASTKEY();
// Replaces the type-ahead with the bytes of text (each byte one key code).
void KEYBOARD(std::string_view text);
// Adds key codes (any code, including negative function-key codes) at the
// end of the type-ahead.
void pushKeys(std::initializer_list<int> keys);
void pushKey(int key);
// Empties the type-ahead (CLEAR TYPEAHEAD).
void clearTypeahead();
// Takes every key waiting in the type-ahead (already read from the back
// end or typed by KEYBOARD), leaving it empty; putBackTypeahead puts such
// keys back in front of whatever has come since, in their order. A
// command sets keys typed ahead aside while it may ask the user, so that
// no notice or question is answered by them.
std::vector<int> takeTypeahead();
void putBackTypeahead(const std::vector<int>& keys);
// Sets LASTKEY() without reading (the wait states that read on their own).
void setLastKey(int key);

// Drops every key typed so far: the type-ahead, pastes, a pending mouse
// press and whatever the back end has ready now, read without waiting
// (the headless back end: its script up to the next pause). A question
// whose answer destroys data calls this first, so that only a key typed
// after it was asked answers it. The break key (Alt-C) still acts.
void discardTypeahead();

// Pasted text (a bracketed paste of the terminal) arrives as one kKeyPaste
// in the type-ahead. INKEY and NEXTKEY hand it out only while a PasteTarget
// is open (an entry reading its next key); met at any other time it is
// dropped and the refusal handler is told, so a paste never runs as keys.
class PasteTarget {
public:
    PasteTarget();
    ~PasteTarget();
    PasteTarget(const PasteTarget&) = delete;
    PasteTarget& operator=(const PasteTarget&) = delete;
};
// The characters of the paste that INKEY last gave as kKeyPaste (taken:
// a second call gives nothing). Character keys only (see InputEvent).
std::vector<int> takePastedText();
// Called (with no key read inside it) each time a paste is dropped because
// no entry was reading; the default rings the bell. An empty handler puts
// the default back.
void setPasteRefusedHandler(std::function<void()> handler);

// A key binding: called with the calling routine's name, line and the name
// of the variable being read ("" when none).
using KeyBlock = std::function<void(const std::string& proc, int line, const std::string& var)>;
// The binding of key (empty when none). SETKEY(key, block) sets it (an empty
// block removes it) and returns the previous binding.
KeyBlock SETKEY(int key);
KeyBlock SETKEY(int key, KeyBlock block);
// Runs the binding of key when there is one; true when it ran. The wait
// states (entry forms, menus) call this for every key they read.
bool runSetKey(int key, const std::string& proc, int line, const std::string& var);

// The break key (Alt-C): with cancelling on, Alt-C read from the back end
// throws QuitRequest (process.h) with exit status 1; with it off, Alt-C is an
// ordinary key. Returns the old setting.
bool SETCANCEL();
bool SETCANCEL(bool on);

// A wait ticker: called while the console waits for input, at least every
// 50 ms, and once before each wait. Returns an id for removeWaitTicker.
int addWaitTicker(std::function<void()> ticker);
void removeWaitTicker(int id);

// The mouse as the back end reports it. Row and column are text cells.
struct MouseState {
    bool present = false;  // the back end has a mouse
    int row = 0, col = 0;  // pointer cell
    int buttons = 0;       // buttons held now: kMouseLeft | kMouseRight
    // The last button press (a button going down), kept until taken.
    bool pressPending = false;
    int pressRow = 0, pressCol = 0, pressButtons = 0;
    uint64_t pressCount = 0;  // presses seen since the start
};
// Reading takes no input: pollInput() or a wait brings the newer reports.
const MouseState& mouseState();
// Takes (clears) the pending press; returns whether there was one.
bool takeMousePress();
// Moves the pointer cell (the program's own pointer; nothing on a terminal).
void setMousePos(int row, int col);
// Forgets the mouse for the rest of the run (present becomes false).
void disableMouse();

// The keyboard flags word (bits of input.h: 0 right Shift, 1 left Shift,
// 2 Ctrl, 3 Alt), as the back end last reported them: with the key last
// taken from it, or on their own. Reading them takes no input.
unsigned keyboardFlags();

// Polls the back end without waiting: mouse reports update the mouse state
// until a button goes down; a key is taken into the type-ahead only when the
// type-ahead is empty (one key at a time, so input keeps its order).
void pollInput();

// The cheap pending-Esc check of long loops (a locate, a group command, a
// print run), called once per record: takes at most one pending key without
// waiting, which becomes LASTKEY(), and tells whether it was Esc. A key
// already in the type-ahead is taken at no cost; the terminal itself is
// looked at only when kEscapeLookMs of the console clock have passed since
// it was last looked at here, and the clock is read only every
// kEscapeLookCalls calls, so a loop over a million records makes a few
// hundred system calls instead of a million, and Esc still stops it within
// a few milliseconds (plus the terminal's Esc delay). Under a simulated
// console clock (tests) every kEscapeLookCalls-th call looks.
inline constexpr int64_t kEscapeLookMs = 5;
inline constexpr unsigned kEscapeLookCalls = 64;
bool escapePending();

// Waits until a key is in the buffer or a mouse button is down (held, or a
// press pending). seconds <= 0 waits without limit. Returns true when one of
// them holds, false on time-out. Takes nothing from the buffer.
bool waitKeyOrButton(double seconds = 0);

}  // namespace dovrel
