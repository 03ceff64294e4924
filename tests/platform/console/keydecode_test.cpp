// The key decoder against the bytes real terminals send: xterm, tmux, GNU
// screen and the Linux console, typed UTF-8, the Esc delay, mouse reports,
// the extended keyboard protocol, bracketed paste, and damaged input.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/console/input.h"
#include "platform/console/keys.h"

namespace dovrel {
namespace {

// Feeds terminal bytes to a KeyDecoder at chosen times and compares the events that come out. Time
// is an argument of feed and next, so the Esc delay and the paste wait are tried without sleeping.
// Table cases pass through decode, which feeds and then drains, and keysOf or split reduces the
// events to what is compared. The decoder remembers held modifiers, mouse buttons and an open
// paste, so unrelated cases get a fresh one, while tests of that memory keep one across calls.
std::string hex(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// Feeds bytes at time 0 and takes every event after the Esc delay.
std::vector<InputEvent> decode(KeyDecoder& d, const std::string& bytes) {
    // The caller owns the decoder, so modifiers or buttons left held by one call are still held in
    // the next. Draining at 1000 also settles bytes that could have begun a longer sequence, such
    // as a lone Esc.
    d.feed(bytes, 0);
    std::vector<InputEvent> out;
    InputEvent ev;
    while (d.next(ev, 1000)) out.push_back(ev);
    return out;
}

// Mouse, paste and None events are left out, so an empty result doesn't mean that the decoder gave
// no events.
std::vector<int> keysOf(const std::vector<InputEvent>& evs) {
    std::vector<int> keys;
    for (const auto& e : evs)
        if (e.kind == InputEvent::Kind::Key) keys.push_back(e.key);
    return keys;
}

// A new decoder for each call keeps an unfinished sequence or a held key from reaching the next
// case.
std::vector<int> decodeKeys(const std::string& bytes) {
    KeyDecoder d;
    return keysOf(decode(d, bytes));
}

// The first field is only a label for failure messages: the decoder isn't told which terminal sent
// the bytes, so the forms of all of them must be recognised side by side.
struct KeyCase {
    const char* term;
    // A std::string rather than a C string, because one case starts with a NUL byte, which would
    // end a C string at once.
    std::string bytes;
    std::vector<int> want;
};

// Kept apart and joined with + because a hex escape takes in as many hex digits as follow: written
// in one literal, Esc and "a" would become the single escape \x1ba.
const std::string E = "\x1b";

// Covers cursor, editing and function keys, and Alt sent either as an Esc prefix or as the eighth
// bit. Several inputs are the start of something longer: Esc O alone is Alt-O, Esc O A is the up
// arrow, and Esc O z falls back to Alt-O followed by z.
TEST(KeyDecoder, KeysOfEachTerminal) {
    // The second parameter of a modified key is 1 plus Shift 1, Alt 2 and Ctrl 4. So "[1;5D" is 1
    // + 4, Ctrl-Left, and "[21;3~" is 1 + 2, Alt-F10, which gives -39. F12 without a modifier
    // comes as kKeyAltAlone, but with Shift as -43. For the eighth-bit form the high bit is taken
    // off: 0xE1 becomes 0x61, "a", and so Alt-A.
    const std::vector<KeyCase> cases = {
        // Plain bytes, the same everywhere.
        {"any", "a", {'a'}},
        {"any", "Z9 ~", {'Z', '9', ' ', '~'}},
        {"any", "\r", {kKeyEnter}},
        {"any", "\t", {kKeyTab}},
        {"any", "\x7f", {kKeyBackspace}},
        {"any", "\x08", {kKeyBackspace}},
        {"any", "\n", {kKeyCtrlEnter}},
        {"any", "\x01\x05\x17\x1a", {1, 5, 23, 26}},
        {"any", "\x1c\x1d\x1e\x1f", {28, 29, 30, 31}},
        {"any", std::string(1, '\0') + "x", {'x'}},
        // xterm-256color, normal and application cursor modes.
        {"xterm", E + "[A" + E + "[B" + E + "[C" + E + "[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
        {"xterm", E + "OA" + E + "OB" + E + "OC" + E + "OD", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
        {"xterm", E + "[H" + E + "[F" + E + "OH" + E + "OF", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
        {"xterm", E + "[2~" + E + "[3~" + E + "[5~" + E + "[6~", {kKeyIns, kKeyDel, kKeyPgUp, kKeyPgDn}},
        {"xterm", E + "[1;5D" + E + "[1;5C", {kKeyCtrlLeft, kKeyCtrlRight}},
        {"xterm", E + "[1;5H" + E + "[1;5F", {kKeyCtrlHome, kKeyCtrlEnd}},
        {"xterm", E + "[5;5~" + E + "[6;5~", {kKeyCtrlPgUp, kKeyCtrlPgDn}},
        {"xterm", E + "OP" + E + "OQ" + E + "OR" + E + "OS", {kKeyF1, -1, -2, -3}},
        {"xterm",
         E + "[15~" + E + "[17~" + E + "[18~" + E + "[19~" + E + "[20~" + E + "[21~",
         {-4, -5, -6, -7, -8, -9}},
        {"xterm", E + "[1;3P", {kKeyAltF1}},
        {"xterm", E + "[1;2P" + E + "[1;5P" + E + "[21;3~", {-10, -20, -39}},
        {"xterm", E + "[24~", {kKeyAltAlone}},
        {"xterm", E + "[23~" + E + "[24;2~", {-40, -43}},
        {"xterm", E + "[Z", {kKeyShiftTab}},
        {"xterm", E + "[1;2A" + E + "[1;2B", {kKeyUp, kKeyDown}},
        {"xterm", E + "[1;3A" + E + "[1;5A" + E + "[3;5~", {408, 397, 403}},
        {"xterm", E + "a" + E + "f" + E + "F" + E + "z", {kKeyAlt('A'), 289, 289, kKeyAlt('Z')}},
        {"xterm", E + "1" + E + "9" + E + "0", {376, 384, 385}},
        {"xterm", E + "\x7f" + E + "\r", {270, 284}},
        {"xterm meta sends 8th bit", "\xe1", {kKeyAlt('A')}},
        {"xterm meta sends 8th bit", "\xe6x", {kKeyAlt('F'), 'x'}},
        {"xterm meta sends 8th bit", "\xb1\xb9", {376, 384}},
        {"xterm meta sends 8th bit", "\xc1", {kKeyAlt('A')}},
        // tmux-256color.
        {"tmux", E + "[1~" + E + "[4~", {kKeyHome, kKeyEnd}},
        {"tmux", E + "OA" + E + "[1;2A" + E + "[1;5D" + E + "[1;5H", {kKeyUp, kKeyUp, kKeyCtrlLeft, kKeyCtrlHome}},
        {"tmux", E + "[5;5~" + E + "[1;3P" + E + "[Z", {kKeyCtrlPgUp, kKeyAltF1, kKeyShiftTab}},
        {"tmux extended-keys", E + "[27;5;97~" + E + "[27;3;102~", {1, 289}},
        // screen-256color.
        {"screen", E + "[1~" + E + "[4~" + E + "OP" + E + "[15~", {kKeyHome, kKeyEnd, kKeyF1, -4}},
        {"screen", E + "OB" + E + "[1;5C" + E + "[3~", {kKeyDown, kKeyCtrlRight, kKeyDel}},
        // The Linux console.
        {"linux", E + "[[A" + E + "[[B" + E + "[[E", {kKeyF1, -1, -4}},
        {"linux", E + "[17~" + E + "[21~", {-5, -9}},
        {"linux", E + "[1~" + E + "[4~" + E + "[2~" + E + "[6~", {kKeyHome, kKeyEnd, kKeyIns, kKeyPgDn}},
        {"linux", E + "[25~" + E + "[34~", {-10, -17}},
        {"linux", E + "x" + E + "[A", {kKeyAlt('X'), kKeyUp}},
        // rxvt's own forms.
        {"rxvt",
         E + "[7~" + E + "[8~" + E + "Od" + E + "[a" + E + "[5^",
         {kKeyHome, kKeyEnd, kKeyCtrlLeft, kKeyUp, kKeyCtrlPgUp}},
        // Alt with a cursor key sent as Esc and the key.
        {"Esc-prefixed Alt", E + E + "[A", {408}},
        {"two Esc presses", E + E, {kKeyEsc, kKeyEsc}},
        {"Esc before a control key", E + "\x01", {kKeyEsc, 1}},
        {"Alt-O alone", E + "O", {kKeyAlt('O')}},
        {"Alt-O then a byte", E + "Oz", {kKeyAlt('O'), 'z'}},
        {"keypad in application mode", E + "Op" + E + "Oy" + E + "OM" + E + "Ok", {'0', '9', kKeyEnter, '+'}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeKeys(c.bytes), c.want) << c.term << ": " << hex(c.bytes);
}

// A character code page 437 holds exactly becomes its byte; any other
// printable character comes as its own key (kKeyUnicode + code point), so
// an entry in a table's code page can take it.
TEST(KeyDecoder, TypedUtf8BecomesCodePage437OrTheCharactersOwnKey) {
    constexpr int U = kKeyUnicode;
    // Malformed UTF-8 and C1 controls give no key at all, and Alt with an accented letter gives
    // the letter without its Alt. The euro literal is split in two because "\xac" followed
    // directly by "a" would be read as one longer escape.
    const std::vector<KeyCase> cases = {
        {"e acute", "\xc3\xa9", {0x82}},
        {"u umlaut, then ASCII", "\xc3\xbcx", {0x81, 'x'}},
        {"box drawing", "\xe2\x94\x80", {0xC4}},
        {"light shade", "\xe2\x96\x91", {0xB0}},
        {"sharp s", "\xc3\x9f", {0xE1}},
        {"beta is not the sharp s", "\xce\xb2", {U + 0x3B2}},
        {"Cyrillic", "\xd0\x96\xd0\xb0", {U + 0x416, U + 0x430}},
        {"no-break space", "\xc2\xa0", {0xFF}},
        // clang-format off
        {"euro sign has no cell", "\xe2\x82\xac" "a", {U + 0x20AC, 'a'}},
        // clang-format on
        {"smiley never reads as Ctrl-A", "\xe2\x98\xba", {U + 0x263A}},
        {"emoji", "\xf0\x9f\x98\x80!", {U + 0x1F600, '!'}},
        {"C1 control", "\xc2\x85", {}},
        {"overlong slash", "\xc0\xaf", {}},
        {"surrogate", "\xed\xa0\x80", {}},
        {"Alt with an accented letter", E + "\xc3\xa9", {0x82}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeKeys(c.bytes), c.want) << c.term << ": " << hex(c.bytes);
}

// A typed key as a byte of an entry's code page: by its character, never
// by its byte; a character the code page cannot hold gives nothing.
TEST(KeyDecoder, TypedKeysAsBytesOfACodePage) {
    constexpr int U = kKeyUnicode;
    struct Case {
        int key, cp;
        std::optional<uint8_t> want;
    };
    // A key below kKeyUnicode is first read as a code page 437 character and then looked up in the
    // target page: 0x84 is a umlaut, U+00E4, which 1252 holds at 0xE4. Beta arrives from the
    // decoder as its own key, yet a 437 entry still takes it as 0xE1.
    const std::vector<Case> cases = {
        {'a', 866, 'a'},
        {0x82, 437, 0x82},       // é in 437
        {0x82, 850, 0x82},       // é is 0x82 in 850 too
        {0x84, 1252, 0xE4},      // ä: 437 0x84, 1252 0xE4
        {U + 0x416, 866, 0x86},  // Ж
        {U + 0x416, 1251, 0xC6},
        {U + 0x416, 850, std::nullopt},
        {0x82, 866, std::nullopt},  // é: no byte in 866
        {U + 0x3B2, 437, 0xE1},     // β takes the sharp s cell in 437 only
        {U + 0x3B2, 1253, 0xE2},
        {U + 0x20AC, 1252, 0x80},
        {U + 0x263A, 437, std::nullopt},  // the smiley's cell is a control key
        {kKeyUp, 866, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(typedCharIn(c.key, c.cp), c.want) << c.key << " in " << c.cp;
}

// A sequence split anywhere between reads gives the same keys as whole.
TEST(KeyDecoder, SequencesSplitAcrossReads) {
    // Holds six events of different shapes: a CSI key with a modifier, a two-byte character, an
    // SS3 key, a mouse press, a tilde key and an Alt letter. The list of keys below has five,
    // because the mouse press isn't a key.
    const std::string stream = E + "[1;5D" + "\xc3\xa9" + E + "OP" + E + "[<0;10;5M" + E + "[24~" + E + "f";
    KeyDecoder whole;
    const auto want = decode(whole, stream);
    ASSERT_EQ(keysOf(want), (std::vector<int>{kKeyCtrlLeft, 0x82, kKeyF1, kKeyAltAlone, 289}));
    // The cut runs from 1 to size - 1, so neither piece is empty and each boundary inside a
    // sequence is tried once.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        KeyDecoder d;
        std::vector<InputEvent> got;
        InputEvent ev;
        d.feed(stream.substr(0, cut), 0);
        while (d.next(ev, 10)) got.push_back(ev);  // before the Esc delay
        // The rest arrives at 10, while an Esc left at the end of the first piece is still
        // waiting. If the delay had run out, that Esc would be handed out alone and "[1;5D" would
        // follow as typed characters.
        d.feed(stream.substr(cut), 10);
        while (d.next(ev, 1000)) got.push_back(ev);
        // Must stop the test on a mismatch, since the loop below indexes want by the size of got.
        ASSERT_EQ(got.size(), want.size()) << "cut at " << cut;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, want[i].kind) << "cut at " << cut << " event " << i;
            EXPECT_EQ(got[i].key, want[i].key) << "cut at " << cut << " event " << i;
        }
    }
}

TEST(KeyDecoder, LoneEscWaitsOnlyTheEscDelay) {
    KeyDecoder d;
    InputEvent ev;
    d.feed(E, 100);
    EXPECT_FALSE(d.next(ev, 100));
    // The deadline is an absolute time, counted from when the Esc was fed, so a caller can work
    // out how long it may sleep. The two calls after it pin the boundary: one millisecond earlier
    // gives nothing, the deadline itself gives Esc.
    EXPECT_EQ(d.deadline(), 100 + KeyDecoder::kEscDelayMs);
    EXPECT_FALSE(d.next(ev, 100 + KeyDecoder::kEscDelayMs - 1));
    ASSERT_TRUE(d.next(ev, 100 + KeyDecoder::kEscDelayMs));
    EXPECT_EQ(ev.key, kKeyEsc);
    // -1 means that nothing is waiting on time.
    EXPECT_EQ(d.deadline(), -1);
    EXPECT_FALSE(d.next(ev, 10000));

    // Esc followed in time by a letter is Alt with it, never Esc and the letter.
    d.feed(E, 200);
    d.feed("x", 210);
    // The pair is settled as soon as the letter is there, without waiting for the rest of the
    // delay. The empty look at 1000 shows that the Esc was used up by it.
    ASSERT_TRUE(d.next(ev, 210));
    EXPECT_EQ(ev.key, kKeyAlt('X'));
    EXPECT_FALSE(d.next(ev, 1000));

    // A complete sequence needs no waiting.
    d.feed(E + "[A", 300);
    ASSERT_TRUE(d.next(ev, 300));
    EXPECT_EQ(ev.key, kKeyUp);
    EXPECT_EQ(d.deadline(), -1);
}

TEST(KeyDecoder, ShiftAndCtrlWithKeysSetTheFlags) {
    // "[1;6C" carries 6 = 1 + Shift 1 + Ctrl 4, so both flags are set. These forms don't say which
    // Shift is down, and it is reported as the left one.
    struct Case {
        std::string bytes;
        int key;
        unsigned flags;
    } cases[] = {
        {E + "[1;2A", kKeyUp, kFlagLeftShift},
        {E + "[1;2D", kKeyLeft, kFlagLeftShift},
        {E + "[a", kKeyUp, kFlagLeftShift},
        {E + "[A", kKeyUp, 0},
        {E + "[1;6C", kKeyCtrlRight, kFlagLeftShift | kFlagCtrl},
        {E + "[1;5C", kKeyCtrlRight, kFlagCtrl},
        // Alt is never claimed held by forms that report no release.
        {E + "[1;3A", 408, 0},
        {E + "f", 289, 0},
    };
    for (const auto& c : cases) {
        KeyDecoder d;
        auto evs = decode(d, c.bytes);
        ASSERT_EQ(evs.size(), 1u) << hex(c.bytes);
        EXPECT_EQ(evs[0].key, c.key) << hex(c.bytes);
        EXPECT_EQ(evs[0].flags, c.flags) << hex(c.bytes);
        // The decoder's own flags must agree with those of the event just handed out, as a caller
        // may read either.
        EXPECT_EQ(d.flags(), c.flags) << hex(c.bytes);
    }
    // The flags are those of the last event handed out.
    KeyDecoder d;
    decode(d, E + "[1;2A" + E + "[A");
    EXPECT_EQ(d.flags(), 0u);
}

TEST(KeyDecoder, MouseReports) {
    // Row and column count from 0. The buttons are the set held after the event, left 1 and right
    // 2, not the button that changed: pressing left, then right, then releasing them in that order
    // gives 1, 3, 2, 0.
    struct Ev {
        int row, col, buttons;
    };
    // SGR reports send the column first and count from 1, so "10;5" is row 4, column 9. X10
    // reports add 32 to each value: 0x2A is 42 - 32 = 10, again column 9. Their release, 0x23,
    // doesn't name a button. A column of 0 would fall off the screen to the left, so that report
    // is dropped.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Ev> want;
    } cases[] = {
        {"SGR left click", E + "[<0;10;5M" + E + "[<0;10;5m", {{4, 9, 1}, {4, 9, 0}}},
        {"SGR right click", E + "[<2;1;1M" + E + "[<2;1;1m", {{0, 0, 2}, {0, 0, 0}}},
        {"SGR both buttons",
         E + "[<0;3;3M" + E + "[<2;3;3M" + E + "[<0;3;3m" + E + "[<2;3;3m",
         {{2, 2, 1}, {2, 2, 3}, {2, 2, 2}, {2, 2, 0}}},
        {"SGR drag",
         E + "[<0;5;5M" + E + "[<32;6;5M" + E + "[<32;7;6M" + E + "[<0;7;6m",
         {{4, 4, 1}, {4, 5, 1}, {5, 6, 1}, {5, 6, 0}}},
        {"SGR motion in the same cell says nothing", E + "[<0;5;5M" + E + "[<32;5;5M", {{4, 4, 1}}},
        {"SGR wide screen", E + "[<0;300;200M", {{199, 299, 1}}},
        {"X10 click",
         E + "[M" + std::string("\x20\x2a\x25") + E + "[M" + std::string("\x23\x2a\x25"),
         {{4, 9, 1}, {4, 9, 0}}},
        {"X10 drag", E + "[M !!" + E + "[M@\"!" + E + "[M#\"!", {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
        {"damaged SGR report", E + "[<0;0;5M" + E + "[<;;M", {}},
    };
    for (const auto& c : cases) {
        // Motion is reported only when the cell changes, which depends on the previous position,
        // so a case must not inherit another's.
        KeyDecoder d;
        std::vector<Ev> got;
        for (const auto& e : decode(d, c.bytes)) {
            EXPECT_EQ(e.kind, InputEvent::Kind::Mouse) << c.what;
            got.push_back({e.row, e.col, e.buttons});
        }
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].row, c.want[i].row) << c.what << " event " << i;
            EXPECT_EQ(got[i].col, c.want[i].col) << c.what << " event " << i;
            EXPECT_EQ(got[i].buttons, c.want[i].buttons) << c.what << " event " << i;
        }
        // back() on an empty vector is undefined, and the damaged reports expect no events.
        if (!c.want.empty()) {
            EXPECT_EQ(d.buttons(), c.want.back().buttons) << c.what;
        }
    }
    // The wheel scrolls like the cursor keys.
    EXPECT_EQ(decodeKeys(E + "[<64;5;5M" + E + "[<65;5;5M"), (std::vector<int>{kKeyUp, kKeyDown}));
}

TEST(KeyDecoder, ExtendedKeyboardProtocol) {
    // The fields are key code with an optional shifted alternate, then modifiers with an event
    // type after a colon, then text. Type 2 is a repeat and counts as a key, while 3 is a release.
    // "[97;2;65u" gives "A" from its text, "[97:65;2u" from its alternate. A lone Alt can be known
    // only at its release: "[57443;3u" then "[57443;1:3u" gives kKeyAltAlone, but a letter, a
    // Shift or a click in between cancels it.
    const std::vector<KeyCase> cases = {
        {"letter", E + "[97u", {'a'}},
        {"shifted letter with text", E + "[97;2;65u", {'A'}},
        {"shifted letter with alternate key", E + "[97:65;2u", {'A'}},
        {"accented text", E + "[233;;233u", {0x82}},
        {"Ctrl-A", E + "[97;5u", {1}},
        {"Alt-A", E + "[97;3u", {kKeyAlt('A')}},
        {"Alt-1", E + "[49;3u", {376}},
        {"Enter, Esc, Tab, Backspace",
         E + "[13u" + E + "[27u" + E + "[9u" + E + "[127u",
         {kKeyEnter, kKeyEsc, kKeyTab, kKeyBackspace}},
        {"Ctrl-Enter, Shift-Tab, Ctrl-Backspace",
         E + "[13;5u" + E + "[9;2u" + E + "[127;5u",
         {kKeyCtrlEnter, kKeyShiftTab, kKeyCtrlBackspace}},
        {"releases give nothing", E + "[97;1:3u" + E + "[1;1:3A", {}},
        {"repeats are keys", E + "[97;1:2u" + E + "[1;1:2B", {'a', kKeyDown}},
        {"arrow with event type", E + "[1;5:1D", {kKeyCtrlLeft}},
        {"keypad digit and enter", E + "[57400u" + E + "[57414u", {'1', kKeyEnter}},
        {"caps lock key alone", E + "[57358u", {}},
        {"lone Alt", E + "[57443;3u" + E + "[57443;1:3u", {kKeyAltAlone}},
        {"right Alt alone", E + "[57449;3u" + E + "[57449;1:3u", {kKeyAltAlone}},
        {"Alt held for a letter is no lone Alt",
         E + "[57443;3u" + E + "[102;3u" + E + "[102;3:3u" + E + "[57443;1:3u",
         {289}},
        {"Alt held with Shift is no lone Alt",
         E + "[57441;2u" + E + "[57443;4u" + E + "[57443;2:3u" + E + "[57441;1:3u",
         {}},
        {"Alt held while clicking is no lone Alt", E + "[57443;3u" + E + "[<8;1;1M" + E + "[57443;1:3u", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeKeys(c.bytes), c.want) << c.term << ": " << hex(c.bytes);

    // Modifier keys held are flags while they are held, with their side.
    KeyDecoder d;
    InputEvent ev;
    d.feed(E + "[57443;3u", 0);
    // A modifier going down is still an event, of kind None, so next returns true and the caller
    // gets a chance to read the changed flags.
    ASSERT_TRUE(d.next(ev, 0));
    EXPECT_EQ(ev.kind, InputEvent::Kind::None);
    EXPECT_EQ(d.flags(), kFlagAlt);
    d.feed(E + "[57443;1:3u", 0);
    ASSERT_TRUE(d.next(ev, 0));
    EXPECT_EQ(ev.key, kKeyAltAlone);
    EXPECT_EQ(d.flags(), 0u);
    // Both reports are fed together but the flags advance with next, one event at a time. The
    // arrow's own modifier field can't name a side, so the right Shift already known to be held
    // must not turn into the left one.
    d.feed(E + "[57447;2u" + E + "[1;2A", 0);
    ASSERT_TRUE(d.next(ev, 0));
    EXPECT_EQ(d.flags(), kFlagRightShift);
    ASSERT_TRUE(d.next(ev, 0));
    EXPECT_EQ(ev.key, kKeyUp);
    EXPECT_EQ(ev.flags, kFlagRightShift);
    // Neither release is a key: the first only clears the flag, and the second, of the arrow,
    // gives no event.
    d.feed(E + "[57447;1:3u" + E + "[1;1:3A", 0);
    ASSERT_TRUE(d.next(ev, 0));
    EXPECT_EQ(d.flags(), 0u);
    EXPECT_FALSE(d.next(ev, 1000));

    // Alt let go while the window had no focus: the next key report, made
    // without Alt, shows it is up, and no lone Alt comes of it.
    KeyDecoder f;
    decode(f, E + "[57443;3u");
    EXPECT_EQ(f.flags(), kFlagAlt);
    auto evs = decode(f, E + "[97u");
    ASSERT_EQ(keysOf(evs), (std::vector<int>{'a'}));
    EXPECT_EQ(evs.back().flags, 0u);
    EXPECT_EQ(f.flags(), 0u);
    // The late release finds Alt already cleared by the plain letter, so it doesn't count as a tap
    // of Alt.
    EXPECT_TRUE(keysOf(decode(f, E + "[57443;1:3u")).empty());
    decode(f, E + "[57441;2u");
    EXPECT_EQ(f.flags(), kFlagLeftShift);
    // An arrow without a modifier field is evidence enough that Shift is up, just as the letter
    // was for Alt.
    decode(f, E + "[B");
    EXPECT_EQ(f.flags(), 0u);

    // The terminal's answer to the query marks the protocol present.
    KeyDecoder q;
    EXPECT_FALSE(q.extendedKeyboard());
    // The answer is swallowed without an event, and its only effect is the changed result of
    // extendedKeyboard.
    EXPECT_TRUE(decode(q, E + "[?31u").empty());
    EXPECT_TRUE(q.extendedKeyboard());
}

// Damaged and unknown input is consumed whole; the keys after it still come.
TEST(KeyDecoder, GarbageIsDroppedAndDecodingGoesOn) {
    // The trailing q, where there is one, shows that the damage swallowed neither too much nor too
    // little. A control byte inside a sequence abandons it and is a key itself. Overlong
    // parameters lose the whole sequence, while two merely huge numbers still give Up. "$" ends
    // rxvt's "[3$" but is an intermediate byte in the mode answer. In the cut UTF-8 character 0xE2
    // loses its high bit and reads as Alt-B, and the 0x94 after it is dropped.
    const std::vector<KeyCase> cases = {
        {"unknown final", E + "[99zq", {'q'}},
        {"unknown tilde key", E + "[99~q", {'q'}},
        {"intermediate bytes", E + "[1 qq", {'q'}},
        {"control byte inside", E + "[12\x01q", {1, 'q'}},
        {"endless parameters", E + "[" + std::string(500, '1') + "Aq", {'q'}},
        {"huge numbers", E + "[99999999999999;99999999999A", {kKeyUp}},
        {"unfinished at the end", E + "[1;5", {}},
        {"X10 report cut short", E + "[M!", {}},
        {"focus report", E + "[I" + E + "[Oq", {'q'}},
        {"a paste end with no start", E + "[201~q", {'q'}},
        {"terminal answer", E + "[?62;22cq", {'q'}},
        {"mode report answer", E + "[?2026;2$yq", {'q'}},
        {"rxvt Shift-Del", E + "[3$q", {kKeyDel, 'q'}},
        {"stray continuation bytes", "\x80\x81q", {'q'}},
        {"stray high bytes", "\xff\xfeq", {'q'}},
        {"extended report naming key 0", E + "[0u" + E + "[0;5uq", {'q'}},
        {"lead byte cut short reads as meta", "\xe2\x94q", {kKeyAlt('B'), 'q'}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeKeys(c.bytes), c.want) << c.term << ": " << hex(c.bytes);
}

// ---- bracketed paste --------------------------------------------------------

std::string pasted(const std::string& text) { return E + "[200~" + text + E + "[201~"; }

// The keys and the texts of the pastes, in the order they came: a paste
// shows in keys as kKeyPaste.
struct Decoded {
    std::vector<int> keys;
    // Matches the kKeyPaste entries of keys by position: the first entry belongs to the first
    // text, and so on.
    std::vector<std::vector<int>> pastes;
};
// Keys and pastes share one list so that their order can be compared, for instance that a key
// typed before a paste stays before it. Other event kinds are ignored.
Decoded split(const std::vector<InputEvent>& evs) {
    Decoded out;
    for (const auto& e : evs) {
        if (e.kind == InputEvent::Kind::Key) out.keys.push_back(e.key);
        if (e.kind == InputEvent::Kind::Paste) {
            out.keys.push_back(kKeyPaste);
            out.pastes.push_back(e.text);
        }
    }
    return out;
}
// Meant for ASCII only: where char is signed, a byte above 0x7F would become a negative number, so
// the accented case lists its codes directly.
std::vector<int> chars(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }

TEST(KeyDecoder, APasteIsOneEventOfCharactersAndNeverKeys) {
    // Control bytes are taken out but what follows them stays, so an arrow's Esc disappears and
    // "[B" is left as text. A run of line breaks and tabs becomes one blank between words and
    // nothing at either end, and a paste with no characters left gives no event. Backspace is
    // written in octal because "\x08" before "d" would take the letter into the escape.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> keys;
        std::vector<std::vector<int>> pastes;
    } cases[] = {
        {"z and Enter", pasted("z\r"), {kKeyPaste}, {chars("z")}},
        {"keys around it stay keys", "a" + pasted("b") + "c", {'a', kKeyPaste, 'c'}, {chars("b")}},
        {"Esc, arrows, Ctrl-C, DEL and Backspace inside are dropped",
         pasted("a" + E + "[Bb\x03" + E + "c\x7f\010d" + E + "x"),
         {kKeyPaste},
         {chars("a[Bbcdx")}},
        {"line breaks and tabs between words become one blank",
         pasted("\r\none\r\n\r\ntwo\tthree\n"),
         {kKeyPaste},
         {chars("one two three")}},
        {"UTF-8 text; C1 controls and bad bytes dropped",
         pasted("\xc3\xa9\xe2\x82\xac\xc2\x85\xff!"),
         {kKeyPaste},
         {{0x82, kKeyUnicode + 0x20AC, '!'}}},
        {"a mouse report inside is text", pasted(E + "[<0;3;4M"), {kKeyPaste}, {chars("[<0;3;4M")}},
        {"a paste start inside is text", pasted(E + "[200~x"), {kKeyPaste}, {chars("[200~x")}},
        {"only control bytes: nothing at all", pasted("\r\n" + E), {}, {}},
        {"two pastes", pasted("x") + pasted("y"), {kKeyPaste, kKeyPaste}, {chars("x"), chars("y")}},
    };
    for (const auto& c : cases) {
        KeyDecoder d;
        const Decoded got = split(decode(d, c.bytes));
        EXPECT_EQ(got.keys, c.keys) << c.what;
        EXPECT_EQ(got.pastes, c.pastes) << c.what;
        // The end marker must close the paste even when its text came to nothing, or later typing
        // would be taken as more of it.
        EXPECT_FALSE(d.inPaste()) << c.what;
    }
}

TEST(KeyDecoder, APasteCutAcrossReadsAnywhereGivesTheSameEvents) {
    // The text holds a false start of the end marker.
    const std::string stream = "a" + pasted("x" + E + "[20y" + E + "[201") + "~b";
    KeyDecoder whole;
    const Decoded want = split(decode(whole, stream));
    // The text ends in Esc "[201" and the real marker follows at once, so matching has to begin
    // again at the second Esc. The "~" after the marker is then an ordinary key, not part of the
    // paste.
    ASSERT_EQ(want.keys, (std::vector<int>{'a', kKeyPaste, '~', 'b'}));
    ASSERT_EQ(want.pastes, (std::vector<std::vector<int>>{chars("x[20y[201")}));
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        // The second cut starts at the first, which makes the middle piece empty once per round:
        // feeding nothing must change nothing. Steps of 3 keep the number of pairs down.
        for (size_t cut2 = cut; cut2 < stream.size(); cut2 += 3) {
            KeyDecoder d;
            std::vector<InputEvent> evs;
            InputEvent ev;
            d.feed(stream.substr(0, cut), 0);
            while (d.next(ev, 10)) evs.push_back(ev);
            d.feed(stream.substr(cut, cut2 - cut), 10);
            while (d.next(ev, 20)) evs.push_back(ev);
            // The earlier looks at 10 and 20 come too soon for a waiting Esc or an open paste to
            // be given up, so only this last one may settle what is left by time.
            d.feed(stream.substr(cut2), 20);
            while (d.next(ev, 5000)) evs.push_back(ev);
            const Decoded got = split(evs);
            ASSERT_EQ(got.keys, want.keys) << "cuts at " << cut << ", " << cut2;
            ASSERT_EQ(got.pastes, want.pastes) << "cuts at " << cut << ", " << cut2;
        }
    }
}

TEST(KeyDecoder, APasteWithoutItsEndClosesAfterTheIdleWaitAndAHugeOneIsCut) {
    KeyDecoder d;
    InputEvent ev;
    d.feed(E + "[200~abc", 100);
    // True straight after feed, before any call of next: the start marker is recognised as the
    // bytes come in.
    EXPECT_TRUE(d.inPaste());
    d.feed("d\r", 150);
    // Counted from the latest bytes, at 150, not from the start at 100, so a slow paste stays open
    // as long as pieces keep coming.
    EXPECT_EQ(d.deadline(), 150 + KeyDecoder::kPasteIdleMs);
    EXPECT_FALSE(d.next(ev, 150 + KeyDecoder::kPasteIdleMs - 1));
    ASSERT_TRUE(d.next(ev, 150 + KeyDecoder::kPasteIdleMs));
    EXPECT_EQ(ev.kind, InputEvent::Kind::Paste);
    // Closing by time cleans the text as the end marker would: the final line break is gone.
    EXPECT_EQ(ev.text, chars("abcd"));
    EXPECT_FALSE(d.inPaste());
    EXPECT_EQ(d.deadline(), -1);
    d.feed("q", 5000);  // typed after it: a key again
    ASSERT_TRUE(d.next(ev, 5000));
    EXPECT_EQ(ev.kind, InputEvent::Kind::Key);
    EXPECT_EQ(ev.key, 'q');

    // Far more than a paste keeps, fed in pieces: cut at the limit, and the
    // key after the end is a key.
    KeyDecoder big;
    big.feed(E + "[200~", 0);
    // 64 pieces of 4096 make 262144 characters, with no call of next in between, so the limit has
    // to hold while the bytes are being fed.
    for (int i = 0; i < 64; ++i) big.feed(std::string(4096, 'x'), 0);
    big.feed(E + "[201~q", 0);
    // Feeds nothing new and only drains what the decoder already holds.
    const Decoded got = split(decode(big, ""));
    ASSERT_EQ(got.pastes.size(), 1u);
    EXPECT_EQ(got.pastes[0].size(), kPasteLimit);
    // What lies beyond the limit is dropped, not handed out as typed "x" keys, and the end marker
    // is still found after it.
    EXPECT_EQ(got.keys, (std::vector<int>{kKeyPaste, 'q'}));
}

}  // namespace
}  // namespace dovrel
