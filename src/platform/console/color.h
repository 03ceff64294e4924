// Colour specifications and attribute bytes.
//
// A colour specification is a text of comma-separated pairs "fore/back".
// Colour letters: N 0, B 1, G 2, BG (or GB) 3, R 4, RB (or BR) 5, GR (or RG)
// 6, W 7; "+" anywhere in a pair makes the foreground bright, "*" anywhere
// makes the background bright (bit 7; blinking is off for the run). Letters
// are case-insensitive and blanks are ignored. An attribute is
// background * 16 + foreground.
//
// The current setting has five slots: standard, enhanced, border,
// background and unselected. SETCOLOR with a text sets the slots it names;
// an empty pair ("W/B,,N/W") keeps its slot as it was, and slots after the
// last pair keep theirs too. SETCOLOR() returns the setting as a text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovrel {

enum ColorSlot : int {
    kColorStandard = 0,
    kColorEnhanced = 1,
    kColorBorder = 2,
    kColorBackground = 3,
    kColorUnselected = 4,
};
inline constexpr int kColorSlots = 5;

// Parses one pair ("W+/B", "N/W*", "GR+", "/R"). Returns nothing when the
// text holds anything that is not a colour letter, "+", "*", "/" or blank,
// or more than one "/". A missing foreground or background counts as N.
// An empty text (or only blanks) returns nothing too: callers treat an
// empty pair as "keep".
std::optional<uint8_t> parseColorPair(std::string_view pair);

// The attribute of the first pair of a specification (the text up to the
// first ","). Text that does not parse gives 0x07 (W/N).
uint8_t colorPairToAttr(std::string_view spec);
// The attribute of pair n (0-based) of a specification; fallback when the
// pair is absent, empty or does not parse.
uint8_t colorSpecAttr(std::string_view spec, int n, uint8_t fallback);

// The screen attribute (0..255) of the first pair of a colour text, as the
// window and shadow colours of the family's own code compute it: foreground
// + 16 * background, "+" adds 8 to its side, "*" on either side sets the
// bright-background bit. Unlike parseColorPair it never refuses: unknown
// letters count as 0.
int D_ATTR_NUM(std::string_view colour);

// The texts of a specification's parts, for code that derives colours from
// others: pair n (0-based) trimmed of blanks ("" when absent), and the part
// of a pair before and after its "/", trimmed (a pair without "/" is all
// foreground). "" reads as "keep" for a pair and as black for a side.
std::string colorSpecPair(std::string_view spec, int n);
std::string colorPairFore(std::string_view pair);
std::string colorPairBack(std::string_view pair);

// The canonical text of an attribute: "W+/B", "N/W*", "GR+/BG".
std::string attrToColorPair(uint8_t attr);

// Get or set the current colour setting; setting returns the old text.
// An empty text sets the defaults "W/N,N/W,N/N,N/N,N/W".
std::string SETCOLOR();
std::string SETCOLOR(std::string_view spec);

// Sets the colour as SETCOLOR(text) does, without making the old setting's
// text: for drawing code that switches colours on every row.
void applyColorSpec(std::string_view spec);
// The five attributes of the current setting, and putting exactly those
// back: the same as SETCOLOR() and SETCOLOR(text) without the texts.
std::array<uint8_t, kColorSlots> colorSlots();
void setColorSlots(const std::array<uint8_t, kColorSlots>& attrs);

// The attribute of one slot of the current setting.
uint8_t colorSlotAttr(int slot);
// The standard colour attribute, the one output is drawn in.
inline uint8_t standardAttr() { return colorSlotAttr(kColorStandard); }
inline uint8_t enhancedAttr() { return colorSlotAttr(kColorEnhanced); }

// Restores, when it goes out of scope, the colour setting it found: for
// drawing routines that leave the cursor to their caller.
class ColorGuard {
public:
    ColorGuard() : saved_(colorSlots()) {}
    ~ColorGuard() { setColorSlots(saved_); }
    ColorGuard(const ColorGuard&) = delete;
    ColorGuard& operator=(const ColorGuard&) = delete;

private:
    std::array<uint8_t, kColorSlots> saved_;
};

// Restores, when it goes out of scope, the colour setting, the cursor
// position and the cursor shape it found: what every drawing routine must
// give back.
class ScreenStateGuard {
public:
    ScreenStateGuard();
    ~ScreenStateGuard();
    ScreenStateGuard(const ScreenStateGuard&) = delete;
    ScreenStateGuard& operator=(const ScreenStateGuard&) = delete;

private:
    std::string color_;
    int row_, col_, shape_;
};

}  // namespace dovrel
