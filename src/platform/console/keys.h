// Key codes: the DOS-era codes every part of the program uses.
//
// Characters are their code page 437 byte. Control letters give their DOS
// codes (Ctrl-A 1 ... Ctrl-Z 26), which is why several named keys share a
// code with a control letter: Up is Ctrl-E (5), Home is Ctrl-A (1) and so on.
#pragma once

#include <cstdint>
#include <optional>

namespace dovrel {

// A typed character that code page 437 does not hold (a Cyrillic letter,
// for one) comes as kKeyUnicode + its code point, so that an entry holding
// a table's text in another code page can take it.
inline constexpr int kKeyUnicode = 0x01000000;
constexpr bool isUnicodeKey(int key) { return key >= kKeyUnicode && key <= kKeyUnicode + 0x10FFFF; }
// The byte a typed character key is in code page cp: printable ASCII as it
// is, a code page 437 key by its character, a kKeyUnicode key by its code
// point (in code page 437 also by a look-alike: beta as the sharp s cell).
// nullopt for a key that is no character, or a character cp cannot hold.
std::optional<uint8_t> typedCharIn(int key, int cp);

inline constexpr int kKeyCtrlA = 1;
inline constexpr int kKeyHome = 1;
inline constexpr int kKeyCtrlRight = 2;
inline constexpr int kKeyPgDn = 3;
inline constexpr int kKeyRight = 4;
inline constexpr int kKeyUp = 5;
inline constexpr int kKeyEnd = 6;
inline constexpr int kKeyDel = 7;
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyCtrlJ = 10;
inline constexpr int kKeyCtrlEnter = 10;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyCtrlT = 20;  // delete word right in entry fields
inline constexpr int kKeyCtrlU = 21;  // undo the entry's changes
inline constexpr int kKeyIns = 22;
inline constexpr int kKeyCtrlW = 23;  // ends a form; same code as Ctrl-End
inline constexpr int kKeyCtrlEnd = 23;
inline constexpr int kKeyDown = 24;
inline constexpr int kKeyCtrlY = 25;  // delete to the end of the entry
inline constexpr int kKeyCtrlLeft = 26;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyF1 = 28;
inline constexpr int kKeyCtrlHome = 29;
inline constexpr int kKeyCtrlPgDn = 30;
inline constexpr int kKeyCtrlPgUp = 31;
inline constexpr int kKeyPgUp = 18;
inline constexpr int kKeyLeft = 19;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyShiftTab = 271;
inline constexpr int kKeyCtrlBackspace = 127;

// F2 .. F10 are -1 .. -9: kKeyF(2) == -1.
constexpr int kKeyF(int n) { return n == 1 ? kKeyF1 : 1 - n; }
inline constexpr int kKeyF10 = -9;
inline constexpr int kKeyAltF1 = -30;
inline constexpr int kKeyAltF2 = -31;

// Alt-1 .. Alt-9 are 376 .. 384.
constexpr int kKeyAltDigit(int d) { return 375 + d; }

// Alt-A .. Alt-Z (the keyboard's scan-code order, not the alphabet's).
inline constexpr int kAltLetterCodes[26] = {
    286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,  // A..M
    305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300,  // N..Z
};
constexpr int kKeyAlt(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    return (letter >= 'A' && letter <= 'Z') ? kAltLetterCodes[letter - 'A'] : letter;
}

// Alt pressed and released on its own (the menu bar's first activation key).
inline constexpr int kKeyAltAlone = 5001;

// Text pasted into the terminal (keyboard.h): INKEY gives this code only
// to a reader that takes pastes (a PasteTarget is open), which then takes
// the text with takePastedText(). No key map ever sees it.
inline constexpr int kKeyPaste = 5002;

}  // namespace dovrel
