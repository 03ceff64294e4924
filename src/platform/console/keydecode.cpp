// The key decoder: terminal bytes to key codes, mouse events and keyboard
// flags.
//
// Forms understood:
//   plain bytes      control letters 1..26 and 28..31 as a DOS keyboard gives
//                    them, 0x7f and 0x08 Backspace (8), printable ASCII;
//   UTF-8            a typed character becomes its code page 437 byte, or
//                    the character's own key (kKeyUnicode + code point)
//                    when code page 437 does not have exactly it;
//   8th-bit meta     a byte that cannot be UTF-8 (0x80..0xff alone or before
//                    a byte that does not continue it) is Alt with the
//                    low seven bits: 0xe1 is Alt-A, 0xb1 Alt-1;
//   Esc prefix       Esc and a letter, digit or punctuation key is its Alt
//                    form; Esc alone becomes 27 after kEscDelayMs;
//   CSI / SS3        the cursor, editing and function keys of xterm, tmux,
//                    GNU screen, rxvt and the Linux console, with the xterm
//                    modifier parameter (;2 Shift, ;3 Alt, ;5 Ctrl ...), the
//                    modifyOtherKeys form CSI 27;m;k~ and the extended
//                    keyboard protocol's CSI k;m:e;t u with press, repeat
//                    and release and the modifier keys on their own;
//   mouse            SGR (CSI < b;x;y M/m) and X10 (CSI M b x y) reports;
//                    the wheel gives Up and Down;
//   paste            CSI 200 ~ text CSI 201 ~ (bracketed paste): the text
//                    is one Paste event, whatever bytes it holds.
// Key codes for modified cursor and function keys follow the PC keyboard's
// extended codes (256 + scan code; F-keys -10.. Shift, -20.. Ctrl, -30..
// Alt). F12 unmodified stands in for a lone Alt press (5001).
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/codepage.h"
#include "platform/console/input.h"
#include "platform/console/keys.h"

namespace dovrel {

namespace {

// Modifier bits as the xterm parameter carries them (parameter - 1).
constexpr unsigned kModShift = 1, kModAlt = 2, kModCtrl = 4;

// Longest control sequence taken as real; anything longer is garbage.
constexpr size_t kMaxSequence = 128;

// Extended protocol key numbers (private-use code points).
constexpr int kKpBase = 57399;  // KP_0 .. KP_9, then decimal, divide ...
constexpr int kLeftShift = 57441, kLeftCtrl = 57442, kLeftAlt = 57443;
constexpr int kRightShift = 57447, kRightCtrl = 57448, kRightAlt = 57449;
constexpr int kLastModifier = 57454;

enum Nav { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel };

constexpr int kNavPlain[] = {kKeyUp,  kKeyDown, kKeyLeft, kKeyRight, kKeyHome,
                             kKeyEnd, kKeyPgUp, kKeyPgDn, kKeyIns,   kKeyDel};
constexpr int kNavCtrl[] = {397,         401,          kKeyCtrlLeft, kKeyCtrlRight, kKeyCtrlHome,
                            kKeyCtrlEnd, kKeyCtrlPgUp, kKeyCtrlPgDn, 402,           403};
constexpr int kNavAlt[] = {408, 416, 411, 413, 407, 415, 409, 417, 418, 419};

int navKey(Nav n, unsigned mods) {
    if (mods & kModAlt) return kNavAlt[n];
    if (mods & kModCtrl) return kNavCtrl[n];
    return kNavPlain[n];
}

// Function key n (1..12) with modifiers.
int functionKey(int n, unsigned mods) {
    if (n >= 1 && n <= 10) {
        if (mods & kModAlt) return -30 - (n - 1);
        if (mods & kModCtrl) return -20 - (n - 1);
        if (mods & kModShift) return -10 - (n - 1);
        return kKeyF(n);
    }
    const int i = n - 11;  // 0 for F11, 1 for F12
    if (mods & kModAlt) return -46 - i;
    if (mods & kModCtrl) return -44 - i;
    if (mods & kModShift) return -42 - i;
    return i == 0 ? -40 : kKeyAltAlone;  // plain F12: the lone-Alt stand-in
}

// The keys that CSI and SS3 sequences share by their final byte: the
// arrows, Home, End and F1-F4, with modifiers. 0 for any other final.
int cursorOrFunctionKey(char fin, unsigned mods) {
    switch (fin) {
        case 'A': return navKey(kUp, mods);
        case 'B': return navKey(kDown, mods);
        case 'C': return navKey(kRight, mods);
        case 'D': return navKey(kLeft, mods);
        case 'H': return navKey(kHome, mods);
        case 'F': return navKey(kEnd, mods);
        case 'P': return functionKey(1, mods);
        case 'Q': return functionKey(2, mods);
        case 'R': return functionKey(3, mods);
        case 'S': return functionKey(4, mods);
        default: return 0;
    }
}

// Alt with a character of the main keyboard: letters and digits have their
// own codes, and so do the punctuation keys of the US layout; any other
// character is given as itself.
int altChar(int c) {
    if (c >= 'a' && c <= 'z') return kKeyAlt(static_cast<char>(c));
    if (c >= 'A' && c <= 'Z') return kKeyAlt(static_cast<char>(c));
    if (c >= '1' && c <= '9') return kKeyAltDigit(c - '0');
    switch (c) {
        case '0': return 385;
        case '-': return 386;
        case '=': return 387;
        case '[': return 282;
        case ']': return 283;
        case ';': return 295;
        case '\'': return 296;
        case '`': return 297;
        case '\\': return 299;
        case ',': return 307;
        case '.': return 308;
        case '/': return 309;
        default: return c;
    }
}

// Control with a character, as a DOS keyboard gives it; 0 when the
// combination gives no code of its own (the plain character is used then).
int ctrlChar(int c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
    switch (c) {
        case '[': return 27;
        case '\\': return 28;
        case ']': return 29;
        case '6':
        case '^': return 30;
        case '-':
        case '_': return 31;
        default: return 0;
    }
}

// Unicode to code page 437 for typed text: the printable glyphs only (the
// control-range symbols would read as control keys); with lookAlikes, also
// the usual look-alikes of a few Greek letters.
int unicodeToCp437(char32_t u, bool lookAlikes = true) {
    if (u >= 0x20 && u < 0x7f) return static_cast<int>(u);
    struct Entry {
        char32_t u;
        uint8_t b;
    };
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t;
        for (int b = 0x80; b <= 0xff; ++b)
            t.push_back({cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)});
        std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) { return a.u < b.u; });
        return t;
    }();
    auto it = std::lower_bound(table.begin(), table.end(), u, [](const Entry& e, char32_t v) { return e.u < v; });
    if (it != table.end() && it->u == u) return it->b;
    if (lookAlikes) {
        switch (u) {
            case 0x03B2: return 0xE1;  // beta shares the sharp s cell
            case 0x03BC: return 0xE6;  // mu shares the micro sign cell
            case 0x2126: return 0xEA;  // ohm sign
            case 0x2208: return 0xEE;  // element of
            case 0x2205: return 0xED;  // empty set
            default: break;
        }
    }
    return -1;
}

// The key of a typed character: its code page 437 byte where code page 437
// has exactly that character, else the character itself (kKeyUnicode +
// its code point) for a text entry in a table's code page to take; 0 for
// a control character.
int typedKey(char32_t u) {
    const int b = unicodeToCp437(u, false);
    if (b > 0) return b;
    if (u < 0xA0 || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return 0;
    return kKeyUnicode + static_cast<int>(u);
}

// Ok: a character of len bytes. Bad: len bytes of the right shape that are
// no character (dropped whole). Invalid: the first byte starts no character.
enum class Utf8 { Ok, Incomplete, Invalid, Bad };

// Decodes one UTF-8 character at buf[at]. Overlong forms, surrogates and
// values past U+10FFFF are invalid.
Utf8 decodeUtf8(std::string_view buf, size_t at, char32_t& cp, size_t& len) {
    const auto b0 = static_cast<uint8_t>(buf[at]);
    int need;
    char32_t min;
    // clang-format off
    if (b0 >= 0xC2 && b0 <= 0xDF) { need = 1; cp = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { need = 2; cp = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { need = 3; cp = b0 & 0x07; min = 0x10000; }
    else return Utf8::Invalid;
    // clang-format on
    for (int i = 1; i <= need; ++i) {
        if (at + i >= buf.size()) return Utf8::Incomplete;
        const auto b = static_cast<uint8_t>(buf[at + i]);
        if ((b & 0xC0) != 0x80) return Utf8::Invalid;
        cp = (cp << 6) | (b & 0x3F);
    }
    len = static_cast<size_t>(need) + 1;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Utf8::Bad;
    return Utf8::Ok;
}

// The numeric parameters of a control sequence: groups separated by ';',
// each of sub-parameters separated by ':'. An empty field reads as -1.
using Params = std::vector<std::vector<int>>;

Params parseParams(std::string_view s) {
    Params p(1);
    p.back().push_back(-1);
    for (char c : s) {
        if (c == ';') {
            p.emplace_back(1, -1);
        } else if (c == ':') {
            p.back().push_back(-1);
        } else if (c >= '0' && c <= '9') {
            int& v = p.back().back();
            if (v < 0) v = 0;
            if (v < 10000000) v = v * 10 + (c - '0');
        }
    }
    return p;
}

int param(const Params& p, size_t i, size_t sub = 0, int dflt = -1) {
    if (i >= p.size() || sub >= p[i].size() || p[i][sub] < 0) return dflt;
    return p[i][sub];
}

// Modifier bits of an xterm-style modifier parameter (1 + bits).
unsigned modsOf(int m) { return m >= 1 && m <= 256 ? static_cast<unsigned>(m - 1) : 0u; }

}  // namespace

// ---- event making ---------------------------------------------------------

void KeyDecoder::pushKey(int code, unsigned mods) {
    if (code == 0) return;  // 0 means "no key" to every reader
    InputEvent ev;
    ev.kind = InputEvent::Kind::Key;
    ev.key = code;
    ev.flags = held_;
    if ((mods & kModShift) && !(held_ & (kFlagLeftShift | kFlagRightShift))) ev.flags |= kFlagLeftShift;
    if (mods & kModCtrl) ev.flags |= kFlagCtrl;
    altAlone_ = false;
    ready_.push_back(ev);
}

void KeyDecoder::pushFlags() {
    InputEvent ev;
    ev.kind = InputEvent::Kind::None;
    ev.flags = held_;
    ready_.push_back(ev);
}

void KeyDecoder::mouseReport(int cb, int x, int y, bool release, bool sgr) {
    if (cb < 0 || x < 1 || y < 1) return;  // a damaged report
    unsigned mods = 0;
    if (cb & 4) mods |= kModShift;
    if (cb & 16) mods |= kModCtrl;
    if (cb & 64) {
        // The wheel: one step is one line.
        if (cb & 128) return;  // extra buttons 8..11: nothing of ours
        if (!release) pushKey((cb & 1) ? kKeyDown : kKeyUp, mods);
        return;
    }
    if (cb & 128) return;
    const int btn = cb & 3;
    const int bit = btn == 0 ? kMouseLeft : btn == 1 ? 4 : btn == 2 ? kMouseRight : 0;
    if (cb & 32) {
        // Motion: the report names the (lowest) button held, or none.
        if (btn == 3)
            mouseButtons_ = 0;
        else
            mouseButtons_ |= bit;
    } else if (release || btn == 3) {
        // SGR names the button released; X10 says only that one was.
        if (sgr && btn != 3)
            mouseButtons_ &= ~bit;
        else
            mouseButtons_ = 0;
    } else {
        mouseButtons_ |= bit;
        altAlone_ = false;
    }
    const int row = y - 1, col = x - 1;
    if ((cb & 32) && row == mouseRow_ && col == mouseCol_ && mouseButtons_ == lastMouseButtons_)
        return;  // motion within the same cell tells nothing new
    InputEvent ev;
    ev.kind = InputEvent::Kind::Mouse;
    ev.row = row;
    ev.col = col;
    ev.buttons = mouseButtons_;
    ev.flags = held_;
    if ((mods & kModShift) && !(held_ & (kFlagLeftShift | kFlagRightShift))) ev.flags |= kFlagLeftShift;
    if (mods & kModCtrl) ev.flags |= kFlagCtrl;
    mouseRow_ = row;
    mouseCol_ = col;
    lastMouseButtons_ = mouseButtons_;
    ready_.push_back(ev);
}

// A key report names the modifiers held as it was made: one that the
// protocol reported going down but that the report lacks was let go unseen
// (the window lost the focus meanwhile, say), so it counts as held no more.
void KeyDecoder::settleHeld(unsigned mods) {
    if (!(mods & kModShift)) held_ &= ~(kFlagLeftShift | kFlagRightShift);
    if (!(mods & kModCtrl)) held_ &= ~kFlagCtrl;
    if (!(mods & kModAlt)) held_ &= ~kFlagAlt;
}

// A key of the extended protocol (CSI code[:shifted] ; mods[:event] ; text u)
// or of the modifyOtherKeys form (CSI 27 ; mods ; code ~).
void KeyDecoder::extendedKey(int code, int shifted, unsigned mods, int event, const std::string& text) {
    const bool release = event == 3;
    // The modifier keys on their own.
    if (code >= kLeftShift && code <= kLastModifier) {
        unsigned bit = 0;
        if (code == kLeftShift)
            bit = kFlagLeftShift;
        else if (code == kRightShift)
            bit = kFlagRightShift;
        else if (code == kLeftCtrl || code == kRightCtrl)
            bit = kFlagCtrl;
        else if (code == kLeftAlt || code == kRightAlt)
            bit = kFlagAlt;
        const unsigned before = held_;
        if (bit == kFlagAlt) {
            if (release) {
                held_ &= ~kFlagAlt;
                if (altAlone_) {
                    altAlone_ = false;
                    pushKey(kKeyAltAlone, 0);
                    return;
                }
            } else if (event != 2) {
                held_ |= kFlagAlt;
                // A lone Alt is one pressed with no other modifier held.
                altAlone_ = (held_ & ~kFlagAlt) == 0;
            }
        } else {
            if (bit != 0) {
                if (release)
                    held_ &= ~bit;
                else
                    held_ |= bit;
            }
            if (!release) altAlone_ = false;
        }
        if (held_ != before) pushFlags();
        return;
    }
    settleHeld(mods);
    if (release) return;  // other keys count when they go down (and repeat)
    altAlone_ = false;

    // Keypad keys.
    if (code >= kKpBase && code <= kKpBase + 28) {
        const int k = code - kKpBase;
        static constexpr char kKpChars[] = "0123456789./*-+\r=,";
        if (k < 18 && text.empty() && !(mods & (kModAlt | kModCtrl))) {
            pushKey(static_cast<unsigned char>(kKpChars[k]), mods);
            return;
        }
        if (k == 15) {
            pushKey((mods & kModCtrl) ? kKeyCtrlEnter : kKeyEnter, mods);
            return;
        }
        static constexpr Nav kKpNav[] = {kLeft, kRight, kUp, kDown, kPgUp, kPgDn, kHome, kEnd, kIns, kDel};
        if (k >= 18 && k <= 27) {
            pushKey(navKey(kKpNav[k - 18], mods), mods);
            return;
        }
        if (k < 18)
            code = static_cast<unsigned char>(kKpChars[k]);
        else
            return;
    }
    if (code >= 57344 && code <= 63743) return;  // other private-use keys: lock keys, media keys
    switch (code) {
        case 13: pushKey((mods & kModCtrl) ? kKeyCtrlEnter : (mods & kModAlt) ? 284 : kKeyEnter, mods); return;
        case 9: pushKey((mods & kModShift) ? kKeyShiftTab : (mods & kModCtrl) ? 404 : kKeyTab, mods); return;
        case 27: pushKey(kKeyEsc, mods); return;
        case 127:
        case 8:
            pushKey((mods & kModCtrl) ? kKeyCtrlBackspace : (mods & kModAlt) ? 270 : kKeyBackspace, mods);
            return;
        default: break;
    }
    if (code < 32) {  // a control character given as the key itself
        pushKey(code, mods);
        return;
    }
    if (mods & kModAlt) {
        pushKey(code < 128 ? altChar(code) : std::max(0, unicodeToCp437(static_cast<char32_t>(code))), mods);
        return;
    }
    if (mods & kModCtrl) {
        const int c = code < 128 ? ctrlChar(code) : 0;
        if (c != 0) {
            pushKey(c, mods);
            return;
        }
    }
    // The character typed: the text the terminal reports, else the shifted
    // key, else the key itself.
    std::vector<char32_t> chars;
    if (!text.empty()) {
        const Params t = parseParams(text);
        for (int cp : t[0])
            if (cp > 0) chars.push_back(static_cast<char32_t>(cp));
    }
    if (chars.empty()) {
        if ((mods & kModShift) && shifted > 0)
            chars.push_back(static_cast<char32_t>(shifted));
        else if ((mods & kModShift) && code >= 'a' && code <= 'z')
            chars.push_back(static_cast<char32_t>(code - 32));
        else
            chars.push_back(static_cast<char32_t>(code));
    }
    for (char32_t u : chars) {
        const int k = typedKey(u);
        if (k > 0) pushKey(k, mods);
    }
}

// ---- sequences ------------------------------------------------------------

// A CSI sequence whose "[" is at in_[at].
bool KeyDecoder::decodeCsi(size_t at, bool final, unsigned extraMods, size_t& used) {
    const std::string_view b = in_;
    const size_t n = b.size();
    size_t j = at + 1;
    if (j >= n) {
        if (!final) return false;
        used = at + 1;  // Esc [ alone: Alt-[
        pushKey(altChar('['), 0);
        return true;
    }
    // The Linux console's F1..F5: Esc [ [ A .. E.
    if (b[j] == '[') {
        if (j + 1 >= n) {
            if (!final) return false;
            used = j + 1;
            return true;
        }
        const char c = b[j + 1];
        used = j + 2;
        if (c >= 'A' && c <= 'E') pushKey(functionKey(c - 'A' + 1, extraMods), extraMods);
        return true;
    }
    // X10 mouse: Esc [ M and three bytes.
    if (b[j] == 'M') {
        if (j + 3 >= n) {
            if (!final) return false;
            used = n;  // cut short: dropped
            return true;
        }
        const int cb = static_cast<uint8_t>(b[j + 1]) - 32;
        const int x = static_cast<uint8_t>(b[j + 2]) - 32;
        const int y = static_cast<uint8_t>(b[j + 3]) - 32;
        used = j + 4;
        mouseReport(cb, x, y, false, false);
        return true;
    }
    const size_t pstart = j;
    while (j < n && static_cast<uint8_t>(b[j]) >= 0x30 && static_cast<uint8_t>(b[j]) <= 0x3F) ++j;
    const size_t pend = j;
    // rxvt ends its Shift forms with "$" (ESC [ 2 $); in terminal answers,
    // which carry a private marker, "$" is an intermediate byte as usual.
    const bool privateMarker = pend > pstart && b[pstart] >= 0x3C && b[pstart] <= 0x3F;
    while (j < n && static_cast<uint8_t>(b[j]) >= 0x20 && static_cast<uint8_t>(b[j]) <= 0x2F &&
           (b[j] != '$' || privateMarker))
        ++j;
    if (j >= n) {
        // Longer than any real report: garbage, dropped as far as it goes.
        if (!final && j - at <= kMaxSequence) return false;
        used = n;  // an unfinished sequence: dropped
        return true;
    }
    const auto fin = static_cast<uint8_t>(b[j]);
    if (!(fin >= 0x40 && fin <= 0x7E) && !(fin == '$' && !privateMarker)) {
        used = j;  // broken by a byte that cannot be in it: dropped up to there
        return true;
    }
    used = j + 1;
    if (j - at > kMaxSequence) return true;  // garbage: dropped whole
    const bool inter = pend != j;
    std::string_view ps = b.substr(pstart, pend - pstart);
    char priv = 0;
    if (!ps.empty() && ps[0] >= 0x3C && ps[0] <= 0x3F) {
        priv = ps[0];
        ps.remove_prefix(1);
    }
    const Params p = parseParams(ps);
    if (inter) return true;  // no key has intermediate bytes
    if (priv == '<') {
        if (fin == 'M' || fin == 'm') mouseReport(param(p, 0), param(p, 1), param(p, 2), fin == 'm', true);
        return true;
    }
    if (priv == '?') {
        if (fin == 'u') extended_ = true;  // the extended keyboard protocol is there
        return true;
    }
    if (priv != 0) return true;  // other terminal answers
    const unsigned mods = modsOf(param(p, 1)) | extraMods;
    const int event = param(p, 1, 1, 1);
    // Releases of the cursor and function keys count for nothing; the
    // extended protocol's own keys (final u) sort theirs out themselves.
    if (fin != 'u') settleHeld(modsOf(param(p, 1)));
    if (event == 3 && fin != 'u') return true;
    if (const int key = cursorOrFunctionKey(fin, mods)) {
        pushKey(key, mods);
        return true;
    }
    switch (fin) {
        case 'Z': pushKey(kKeyShiftTab, mods | kModShift); return true;
        // rxvt's Shift with an arrow.
        case 'a': pushKey(navKey(kUp, kModShift), kModShift); return true;
        case 'b': pushKey(navKey(kDown, kModShift), kModShift); return true;
        case 'c': pushKey(navKey(kRight, kModShift), kModShift); return true;
        case 'd': pushKey(navKey(kLeft, kModShift), kModShift); return true;
        case 'u': {
            const int code = param(p, 0);
            if (code < 0) return true;
            std::string text;
            if (p.size() >= 3) {
                // The text field, re-joined for the key's own parser.
                for (size_t i = 0; i < p[2].size(); ++i) {
                    if (i) text += ':';
                    if (p[2][i] >= 0) text += std::to_string(p[2][i]);
                }
            }
            extendedKey(code, param(p, 0, 1), mods, event, text);
            return true;
        }
        case '~':
        case '^':
        case '$': {
            unsigned m = mods;
            if (fin == '^') m |= kModCtrl;   // rxvt Ctrl forms
            if (fin == '$') m |= kModShift;  // rxvt Shift forms
            const int k = param(p, 0);
            // clang-format off
            switch (k) {
                case 1: case 7: pushKey(navKey(kHome, m), m); return true;
                case 2: pushKey(navKey(kIns, m), m); return true;
                case 3: pushKey(navKey(kDel, m), m); return true;
                case 4: case 8: pushKey(navKey(kEnd, m), m); return true;
                case 5: pushKey(navKey(kPgUp, m), m); return true;
                case 6: pushKey(navKey(kPgDn, m), m); return true;
                case 11: case 12: case 13: case 14: case 15:
                    pushKey(functionKey(k - 10, m), m);
                    return true;
                case 17: case 18: case 19: case 20: case 21:
                    pushKey(functionKey(k - 11, m), m);
                    return true;
                case 23: case 24: pushKey(functionKey(k - 12, m), m); return true;
                // The Linux console's Shift-F1 .. Shift-F8.
                case 25: case 26: pushKey(functionKey(k - 24, m | kModShift), m | kModShift); return true;
                case 28: case 29: pushKey(functionKey(k - 25, m | kModShift), m | kModShift); return true;
                case 31: case 32: case 33: case 34:
                    pushKey(functionKey(k - 26, m | kModShift), m | kModShift);
                    return true;
                case 200:
                    // Bracketed paste: everything up to CSI 201 ~ is text.
                    inPaste_ = true;
                    paste_.clear();
                    return true;
                case 27:
                    // modifyOtherKeys: CSI 27 ; mods ; code ~
                    if (param(p, 2) >= 0) extendedKey(param(p, 2), -1, modsOf(param(p, 1)) | extraMods, 1, "");
                    return true;
                default: return true;  // paste brackets and keys of no use here
            }
            // clang-format on
        }
        default: return true;  // focus reports and the like
    }
}

// An SS3 sequence whose "O" is at in_[at].
bool KeyDecoder::decodeSs3(size_t at, bool final, unsigned extraMods, size_t& used) {
    const std::string_view b = in_;
    const size_t n = b.size();
    size_t j = at + 1;
    unsigned mods = extraMods;
    // An old modifier form: Esc O 2 P.
    size_t digits = j;
    while (digits < n && b[digits] >= '0' && b[digits] <= '9' && digits - j < 3) ++digits;
    if (digits >= n) {
        if (!final) return false;
        if (j == n) {
            used = n;  // Esc O alone: Alt-O
            pushKey(altChar('O'), 0);
            return true;
        }
        used = n;
        return true;
    }
    if (digits > j) {
        mods |= modsOf(parseParams(b.substr(j, digits - j))[0][0]);
        j = digits;
    }
    const char c = b[j];
    used = j + 1;
    if (const int key = cursorOrFunctionKey(c, mods)) {
        pushKey(key, mods);
        return true;
    }
    switch (c) {
        case 'M': pushKey((mods & kModCtrl) ? kKeyCtrlEnter : kKeyEnter, mods); return true;
        // rxvt's Ctrl with an arrow.
        case 'a': pushKey(navKey(kUp, kModCtrl), kModCtrl); return true;
        case 'b': pushKey(navKey(kDown, kModCtrl), kModCtrl); return true;
        case 'c': pushKey(navKey(kRight, kModCtrl), kModCtrl); return true;
        case 'd': pushKey(navKey(kLeft, kModCtrl), kModCtrl); return true;
        case 'X': pushKey('=', mods); return true;
        default: break;
    }
    if (c >= 'j' && c <= 'y') {  // the keypad in application mode
        static constexpr char kPad[] = "*+,-./0123456789";
        pushKey(static_cast<unsigned char>(kPad[c - 'j']), mods);
        return true;
    }
    if (digits > at + 1) return true;  // a damaged modifier form: dropped
    // Not a sequence: Alt-O, and the byte after it is read on its own.
    used = at + 1;
    pushKey(altChar('O'), 0);
    return true;
}

bool KeyDecoder::decodeOne(bool final, size_t& used) {
    const std::string_view b = in_;
    const size_t n = b.size();
    const auto c = static_cast<uint8_t>(b[0]);
    used = 1;
    if (c == 0x1B) {
        if (n == 1) {
            if (!final) return false;
            pushKey(kKeyEsc, 0);
            return true;
        }
        const auto d = static_cast<uint8_t>(b[1]);
        if (d == '[') return decodeCsi(1, final, 0, used);
        if (d == 'O') return decodeSs3(1, final, 0, used);
        if (d == 0x1B) {
            // Esc Esc [ ... : Alt with a cursor or function key (some
            // terminals send Alt so); otherwise the first Esc is a key.
            if (n == 2) {
                if (!final) return false;
                pushKey(kKeyEsc, 0);
                return true;
            }
            if (b[2] == '[') return decodeCsi(2, final, kModAlt, used);
            if (b[2] == 'O') return decodeSs3(2, final, kModAlt, used);
            pushKey(kKeyEsc, 0);
            return true;
        }
        if (d >= 0x20 && d < 0x7F) {
            used = 2;
            pushKey(altChar(d), kModAlt);
            return true;
        }
        if (d == 0x7F || d == 0x08) {
            used = 2;
            pushKey(270, kModAlt);  // Alt-Backspace
            return true;
        }
        if (d == 0x0D) {
            used = 2;
            pushKey(284, kModAlt);  // Alt-Enter
            return true;
        }
        if (d >= 0x80) {
            char32_t cp = 0;
            size_t len = 0;
            const Utf8 r = decodeUtf8(b, 1, cp, len);
            if (r == Utf8::Incomplete && !final) return false;
            if (r == Utf8::Bad) {
                used = 1 + len;
                return true;
            }
            if (r == Utf8::Ok) {
                // Alt with a non-ASCII character has no code: the character.
                used = 1 + len;
                const int k = typedKey(cp);
                if (k > 0) pushKey(k, 0);
                return true;
            }
        }
        // Esc before some other control byte: two keys.
        pushKey(kKeyEsc, 0);
        return true;
    }
    if (c < 0x20) {
        if (c != 0) pushKey(c, 0);  // NUL (Ctrl-@, Ctrl-Space) gives no key
        return true;
    }
    if (c == 0x7F) {
        pushKey(kKeyBackspace, 0);
        return true;
    }
    if (c < 0x7F) {
        pushKey(c, 0);
        return true;
    }
    char32_t cp = 0;
    size_t len = 0;
    const Utf8 r = decodeUtf8(b, 0, cp, len);
    if (r == Utf8::Incomplete && !final) return false;
    if (r == Utf8::Bad) {
        used = len;
        return true;
    }
    if (r == Utf8::Ok) {
        used = len;
        const int k = typedKey(cp);
        if (k > 0) pushKey(k, 0);
        return true;
    }
    // Not UTF-8: the meta form, Alt with the low seven bits.
    const int m = c & 0x7F;
    if ((m >= 'a' && m <= 'z') || (m >= 'A' && m <= 'Z') || (m >= '0' && m <= '9')) pushKey(altChar(m), kModAlt);
    return true;
}

namespace {
constexpr std::string_view kPasteEnd = "\x1b[201~";
}  // namespace

void KeyDecoder::endPaste() {
    InputEvent ev;
    ev.kind = InputEvent::Kind::Paste;
    ev.text = pastedKeys(paste_);
    ev.flags = held_;
    inPaste_ = false;
    paste_.clear();
    paste_.shrink_to_fit();
    if (!ev.text.empty()) ready_.push_back(std::move(ev));
}

void KeyDecoder::pasteBytes(bool final, size_t& pos) {
    const std::string_view all(buf_);
    const size_t end = all.find(kPasteEnd, pos);
    size_t upTo = end == std::string_view::npos ? all.size() : end;
    if (end == std::string_view::npos && !final) {
        // The end marker may be cut across reads: its start waits here.
        for (size_t keep = std::min(kPasteEnd.size() - 1, all.size() - pos); keep > 0; --keep) {
            if (all.substr(all.size() - keep) == kPasteEnd.substr(0, keep)) {
                upTo = all.size() - keep;
                break;
            }
        }
    }
    const size_t room = 4 * kPasteLimit - std::min(paste_.size(), 4 * kPasteLimit);
    paste_.append(all.substr(pos, std::min(upTo - pos, room)));
    pos = upTo;
    if (end != std::string_view::npos) {
        pos = end + kPasteEnd.size();
        endPaste();
    } else if (final) {
        endPaste();  // the end never came
    }
}

std::vector<int> pastedKeys(std::string_view utf8) {
    std::vector<int> out;
    bool blank = false;  // a line break or tab waits to become one blank
    auto put = [&](int key) {
        if (blank && !out.empty() && out.size() < kPasteLimit) out.push_back(' ');
        blank = false;
        if (out.size() < kPasteLimit) out.push_back(key);
    };
    size_t i = 0;
    while (i < utf8.size() && out.size() < kPasteLimit) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        if (c < 0x80) {
            if (c >= 0x20 && c < 0x7F)
                put(c);
            else if (c == '\t' || c == '\r' || c == '\n')
                blank = true;
            ++i;
            continue;
        }
        char32_t cp = 0;
        size_t len = 0;
        const Utf8 r = decodeUtf8(utf8, i, cp, len);
        if (r == Utf8::Ok) {
            if (const int k = typedKey(cp); k > 0) put(k);
            i += len;
        } else if (r == Utf8::Bad) {
            i += len;
        } else {
            ++i;
        }
    }
    return out;
}

void KeyDecoder::decodeAll(bool final) {
    const std::string_view all(buf_);
    size_t pos = 0;
    while (pos < all.size()) {
        if (inPaste_) {
            const size_t before = pos;
            pasteBytes(final, pos);
            if (pos == before && inPaste_) break;  // a possible start of the end marker waits
            continue;
        }
        in_ = all.substr(pos);
        size_t used = 0;
        if (!decodeOne(final, used)) break;
        pos += std::max<size_t>(1, std::min(used, in_.size()));
    }
    in_ = {};
    buf_.erase(0, pos);
    if (final && inPaste_) endPaste();  // a paste cut off: what came is the paste
}

// ---- the public face ------------------------------------------------------

void KeyDecoder::feed(std::string_view bytes, int64_t nowMs) {
    buf_.append(bytes);
    decodeAll(false);
    pendingSince_ = buf_.empty() && !inPaste_ ? -1 : nowMs;
}

bool KeyDecoder::next(InputEvent& ev, int64_t nowMs) {
    if (ready_.empty() && pendingSince_ >= 0 && nowMs >= deadline()) {
        decodeAll(true);
        buf_.clear();
        pendingSince_ = -1;
    }
    if (ready_.empty()) return false;
    ev = ready_.front();
    ready_.pop_front();
    flags_ = ev.flags;
    if (ev.kind == InputEvent::Kind::Mouse) buttons_ = ev.buttons;
    return true;
}

int64_t KeyDecoder::deadline() const {
    if (pendingSince_ < 0) return -1;
    return pendingSince_ + (inPaste_ ? kPasteIdleMs : kEscDelayMs);
}

std::optional<uint8_t> typedCharIn(int key, int cp) {
    if (key >= 32 && key < 128) return static_cast<uint8_t>(key);
    char32_t u = 0;
    if (key >= 128 && key <= 255) {
        if (cp == 437 || !codePageKnown(cp)) return static_cast<uint8_t>(key);
        u = cp437ToUnicode(static_cast<uint8_t>(key));
    } else if (isUnicodeKey(key)) {
        u = static_cast<char32_t>(key - kKeyUnicode);
        if (cp == 437 || !codePageKnown(cp)) {
            const int b = unicodeToCp437(u);
            if (b > 0) return static_cast<uint8_t>(b);
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    std::optional<uint8_t> b = unicodeToCodePage(u, cp);
    if (b && *b < 32) return std::nullopt;
    return b;
}

}  // namespace dovrel
