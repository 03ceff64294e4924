// Input events as the terminal back ends deliver them, and the decoder that
// turns the bytes a terminal sends into those events.
//
// The decoder is a pure byte-stream machine: it knows the sequences of
// xterm, tmux, GNU screen and the Linux console, UTF-8 text (turned into
// code page 437 bytes), and the terminal's mouse reports. It never blocks:
// an incomplete escape sequence waits until more bytes come or its deadline
// passes, at which point a lone Esc (or Alt prefix) is resolved.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel {

// Keyboard flag bits, in the layout of the PC keyboard flag word:
// bit 0 right Shift, bit 1 left Shift, bit 2 Ctrl, bit 3 Alt.
inline constexpr unsigned kFlagRightShift = 1u << 0;
inline constexpr unsigned kFlagLeftShift = 1u << 1;
inline constexpr unsigned kFlagCtrl = 1u << 2;
inline constexpr unsigned kFlagAlt = 1u << 3;

// Mouse button bits: bit 0 left, bit 1 right (both pressed = 3).
inline constexpr int kMouseLeft = 1;
inline constexpr int kMouseRight = 2;

struct InputEvent {
    enum class Kind { None, Key, Mouse, Resize, Paste };
    Kind kind = Kind::None;
    int key = 0;         // Key: the key code (keys.h)
    int row = 0;         // Mouse: cell row, 0-based
    int col = 0;         // Mouse: cell column, 0-based
    int buttons = 0;     // Mouse: buttons held after this event (bits above)
    unsigned flags = 0;  // keyboard flags reported with the event (bits above)
    // Paste: the characters pasted, as the keys typing them would give
    // (code page 437 bytes 32..255, kKeyUnicode + code point); never a
    // control key.
    std::vector<int> text;
};

// The characters of pasted UTF-8 text as character keys: control bytes
// (Esc, Backspace, DEL, the C1 range) are dropped, a run of line breaks and
// tabs between two characters becomes one blank, and bytes that are no
// UTF-8 are dropped. At most kPasteLimit characters are kept.
inline constexpr size_t kPasteLimit = 65536;
std::vector<int> pastedKeys(std::string_view utf8);

// The decoder's guarantees:
// - every byte fed is consumed: a sequence it does not know, a damaged one
//   or one longer than any real report is dropped whole, never turned into
//   stray keys;
// - key codes are those of keys.h (control letters as a DOS keyboard gives
//   them, Backspace 8 from 0x7f and 0x08, F12 standing in for a lone Alt);
// - event flags: Shift (left Shift bit) and Ctrl of the key's own report,
//   plus the modifiers the extended protocol reports held. Alt is reported
//   held only by the extended protocol, which also reports its release:
//   an Alt combination of the older forms is known by its key code alone;
// - text the terminal brackets as pasted (ESC [200~ ... ESC [201~) is one
//   Kind::Paste event and nothing else: no byte inside it makes a key, and
//   a paste whose end never comes is closed kPasteIdleMs after its last
//   byte;
// - next() may give a Kind::None event that only carries new flags (a
//   modifier key pressed or released on its own); flags() follows the
//   events as next() hands them out, so it is always in step with them.
class KeyDecoder {
public:
    // How long an Esc may wait for the rest of a sequence.
    static constexpr int64_t kEscDelayMs = 25;
    // How long a paste may go without a byte before it is taken as ended.
    static constexpr int64_t kPasteIdleMs = 1000;

    // Adds bytes read from the terminal at time nowMs (milliseconds, any epoch).
    void feed(std::string_view bytes, int64_t nowMs);
    // Takes the next complete event. Call with the current time: a pending
    // Esc whose deadline has passed is delivered as a lone Esc.
    bool next(InputEvent& ev, int64_t nowMs);
    // The time at which next() should be called again to resolve a pending
    // incomplete sequence, or -1 when nothing is pending.
    int64_t deadline() const;
    // Keyboard flags as last reported (modifier-only reports of the extended
    // keyboard protocol, or the modifiers of the last key).
    unsigned flags() const { return flags_; }
    // Mouse buttons held, as last reported.
    int buttons() const { return buttons_; }
    // True once the terminal answered that it speaks the extended keyboard
    // protocol.
    bool extendedKeyboard() const { return extended_; }
    // True between the start of a bracketed paste and its end.
    bool inPaste() const { return inPaste_; }

private:
    std::string buf_;
    int64_t pendingSince_ = -1;
    unsigned flags_ = 0;  // flags of the last event handed out
    int buttons_ = 0;     // buttons of the last mouse event handed out
    std::deque<InputEvent> ready_;
    unsigned held_ = 0;                  // modifier keys the extended protocol reports held
    int mouseButtons_ = 0;               // buttons held as the decoded reports say
    int mouseRow_ = -1, mouseCol_ = -1;  // position of the last mouse event made
    int lastMouseButtons_ = 0;           // and its buttons
    std::string_view in_;                // the undecoded bytes decodeOne works on
    bool altAlone_ = false;              // Alt went down and nothing else happened since
    bool extended_ = false;
    bool inPaste_ = false;  // inside ESC [200~ ... ESC [201~
    std::string paste_;     // the pasted bytes so far (at most 4 * kPasteLimit)

    // Takes pasted bytes from the front of buf_ up to the end marker (then
    // ends the paste), or all but a possible start of the marker.
    void pasteBytes(bool final, size_t& pos);
    void endPaste();
    // Decodes one key, report or character from the front of buf_ into
    // ready_ (possibly nothing). Returns false when the bytes there are the
    // start of a sequence that is not complete yet and final is false;
    // otherwise sets used to the bytes consumed (at least one).
    bool decodeOne(bool final, size_t& used);
    void decodeAll(bool final);
    bool decodeCsi(size_t at, bool final, unsigned extraMods, size_t& used);
    bool decodeSs3(size_t at, bool final, unsigned extraMods, size_t& used);
    void extendedKey(int code, int shifted, unsigned mods, int event, const std::string& text);
    void mouseReport(int cb, int x, int y, bool release, bool sgr);
    void pushKey(int code, unsigned mods);
    void settleHeld(unsigned mods);
    void pushFlags();
};

}  // namespace dovrel
