// Colour specifications: parsing pairs into attribute bytes and back, and
// the current five-slot colour setting.
#include "platform/console/color.h"

#include <array>
#include <string>

#include "platform/console/internal.h"
#include "platform/console/screen.h"
#include "platform/files/text.h"

namespace dovrel {

namespace {

// Turns colour texts such as "W+/B,N/W" into attribute bytes and back, and holds the five
// attributes now in force in one static array that the rest of the code reaches through slots(). A
// text is cut at its commas by pairAt, each piece is parsed by parseColorPair, and applyColorSpec
// writes the results into the array, leaving alone the slots the text does not set. Parsed texts
// are kept in a small cache, so drawing with a repeated text skips the parsing. D_ATTR_NUM stands
// apart: it has its own, more lenient parsing and never touches the slots.
constexpr std::array<uint8_t, kColorSlots> kDefaultSlots = {0x07, 0x70, 0x00, 0x00, 0x70};

// Returns a reference, so assigning through it changes the setting itself. The array is built on
// the first call, which makes it usable even from another file's static initialiser.
std::array<uint8_t, kColorSlots>& slots() {
    static std::array<uint8_t, kColorSlots> s = kDefaultSlots;
    return s;
}

// One side of a pair: the OR of its letters' colour bits (B 1, G 2, R 4,
// W 7, N 0). false when a character is not a colour letter.
bool sideColor(std::string_view side, int& color) {
    // An empty side stays 0 and succeeds, so "/W" parses as black on white, 0x70. Since bits are
    // ORed, letter order and repeats do not matter: "GR" and "RG" both give 6.
    color = 0;
    for (char c : side) {
        // clang-format off
        switch (c) {
            case 'N': case 'n': break;
            case 'B': case 'b': color |= 1; break;
            case 'G': case 'g': color |= 2; break;
            case 'R': case 'r': color |= 4; break;
            case 'W': case 'w': color |= 7; break;
            default: return false;
        }
        // clang-format on
    }
    return true;
}

// Finds the n-th piece, counted from 0, by skipping n commas. present tells a missing piece from
// an empty one: for n = 1, "W/N" has none, while "W/N,,N/W" has an empty one. The result points
// into spec and must not outlive its text.
std::string_view pairAt(std::string_view spec, int n, bool& present) {
    present = false;
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        size_t comma = spec.find(',', start);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
    size_t end = spec.find(',', start);
    present = true;
    return spec.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

std::optional<uint8_t> parseColorPair(std::string_view pair) {
    std::string fore, back;
    bool bright = false, blink = false, slash = false, any = false;
    for (char c : pair) {
        if (c == ' ' || c == '\t') continue;
        any = true;
        // Marks count wherever they stand: "W/B+" gives 0x1F just as "W+/B" does, because "+"
        // always brightens the foreground and "*" always sets the background's high bit.
        if (c == '+') {
            bright = true;
        } else if (c == '*') {
            blink = true;
        } else if (c == '/') {
            if (slash) return std::nullopt;
            slash = true;
        } else {
            (slash ? back : fore) += c;
        }
    }
    if (!any) return std::nullopt;
    int f = 0, b = 0;
    if (!sideColor(fore, f) || !sideColor(back, b)) return std::nullopt;
    if (bright) f |= 8;
    if (blink) b |= 8;
    // "W+/B*" gives f = 7 | 8 = 15 and b = 1 | 8 = 9, so 9 * 16 + 15 = 0x9F.
    return static_cast<uint8_t>(b * 16 + f);
}

uint8_t colorSpecAttr(std::string_view spec, int n, uint8_t fallback) {
    bool present;
    std::string_view p = pairAt(spec, n, present);
    if (!present) return fallback;
    auto a = parseColorPair(p);
    return a ? *a : fallback;
}

uint8_t colorPairToAttr(std::string_view spec) { return colorSpecAttr(spec, 0, 0x07); }

// A missing pair and an empty one both come back as an empty string here, since present is
// dropped.
std::string colorSpecPair(std::string_view spec, int n) {
    bool present = false;
    return trimBlanks(pairAt(spec, n, present));
}

std::string colorPairFore(std::string_view pair) { return trimBlanks(pair.substr(0, pair.find('/'))); }

std::string colorPairBack(std::string_view pair) {
    size_t slash = pair.find('/');
    return slash == std::string_view::npos ? std::string() : trimBlanks(pair.substr(slash + 1));
}

// The name table is indexed by the same bits sideColor sets, so parseColorPair reads the text back
// to the same byte: 0x9F becomes "W+/B*" and returns as 0x9F.
std::string attrToColorPair(uint8_t attr) {
    static const char* const names[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};
    std::string s = names[attr & 7];
    if (attr & 8) s += '+';
    s += '/';
    s += names[(attr >> 4) & 7];
    if (attr & 0x80) s += '*';
    return s;
}

std::string SETCOLOR() {
    std::string s;
    for (int i = 0; i < kColorSlots; ++i) {
        if (i) s += ',';
        s += attrToColorPair(slots()[static_cast<size_t>(i)]);
    }
    return s;
}

namespace {

// What one colour specification does to the slots: every view and menu
// applies the same few specifications on every row it draws, so each is
// parsed once and its effect kept.
struct SpecEffect {
    std::string spec;
    bool blank = false;  // resets every slot
    std::array<uint8_t, kColorSlots> value{};
    // Kept apart from value because 0x00 (black on black) is a valid attribute and cannot mean
    // "unchanged".
    std::array<bool, kColorSlots> sets{};  // the slots it changes
};

SpecEffect parseSpec(std::string_view spec) {
    SpecEffect e;
    e.spec.assign(spec);
    e.blank = true;
    for (char c : spec)
        if (c != ' ') e.blank = false;
    if (e.blank) return e;
    for (int i = 0; i < kColorSlots; ++i) {
        bool present;
        std::string_view p = pairAt(spec, i, present);
        if (!present) break;
        // An empty pair, or one that does not parse, keeps its slot.
        if (auto a = parseColorPair(p)) {
            e.value[static_cast<size_t>(i)] = *a;
            e.sets[static_cast<size_t>(i)] = true;
        }
    }
    return e;
}

// Entries are replaced in turn, whether or not they were used lately: the ninth distinct text
// overwrites the first. The reference holds only until its entry is overwritten, so use it at
// once.
const SpecEffect& specEffect(std::string_view spec) {
    constexpr size_t kKept = 8;
    static std::array<SpecEffect, kKept> kept;
    static std::array<bool, kKept> filled{};
    static size_t next = 0;
    // Without the filled test, an empty text would match an unused entry, whose blank is false,
    // and the reset to the defaults would be lost.
    for (size_t i = 0; i < kKept; ++i)
        if (filled[i] && kept[i].spec == spec) return kept[i];
    const size_t at = next;
    next = (next + 1) % kKept;
    kept[at] = parseSpec(spec);
    filled[at] = true;
    return kept[at];
}

void applyEffect(const SpecEffect& e) {
    if (e.blank) {
        slots() = kDefaultSlots;
        return;
    }
    for (size_t i = 0; i < static_cast<size_t>(kColorSlots); ++i)
        if (e.sets[i]) slots()[i] = e.value[i];
}

}  // namespace

void applyColorSpec(std::string_view spec) {
    // Only the short specifications of daily use are kept.
    if (spec.size() > 64)
        applyEffect(parseSpec(spec));
    else
        applyEffect(specEffect(spec));
}

// The old setting is read before the new one is applied. It names all five slots, so passing it
// back restores each of them.
std::string SETCOLOR(std::string_view spec) {
    std::string old = SETCOLOR();
    applyColorSpec(spec);
    return old;
}

std::array<uint8_t, kColorSlots> colorSlots() { return slots(); }

void setColorSlots(const std::array<uint8_t, kColorSlots>& attrs) { slots() = attrs; }

// A slot number outside 0 to 4 answers with slot 0, the standard colour.
uint8_t colorSlotAttr(int slot) {
    if (slot < 0 || slot >= kColorSlots) return slots()[0];
    return slots()[static_cast<size_t>(slot)];
}

ScreenStateGuard::ScreenStateGuard() : color_(SETCOLOR()), row_(ROW()), col_(COL()), shape_(SETCURSOR()) {}

ScreenStateGuard::~ScreenStateGuard() {
    SETCOLOR(color_);
    SETPOS(row_, col_);
    SETCURSOR(shape_);
}

namespace console_detail {
// The cache can stay as it is, since an entry depends only on its text and not on the slots.
void resetColorState() { slots() = kDefaultSlots; }
}  // namespace console_detail

int D_ATTR_NUM(std::string_view colour) {
    std::string t = upperCase(colour.substr(0, colour.find(',')));
    size_t slash = t.find('/');
    std::string fore = slash == std::string::npos ? t : t.substr(0, slash);
    std::string back = slash == std::string::npos ? std::string() : t.substr(slash + 1);
    // Takes the marks ("+", "*") out of one side and the blanks off its ends;
    // says which marks it held.
    auto strip = [](std::string& side, bool& plus, bool& star) {
        std::string letters;
        for (char c : side) {
            if (c == '+')
                plus = true;
            else if (c == '*')
                star = true;
            else
                letters += c;
        }
        side = trimBlanks(letters);
    };
    // "+" is noted per side, but both calls share bright, so a "*" on either side raises the
    // background. "W/B+" therefore gives 7 + 16 * 9 = 0x97 here, against 0x1F from parseColorPair.
    bool forePlus = false, backPlus = false, bright = false;
    strip(fore, forePlus, bright);
    strip(back, backPlus, bright);
    // Whole names are matched, not single letters, and an unknown one counts as black instead of
    // failing: "WB" gives 0 here but 7 in sideColor.
    auto letters = [](const std::string& k) {
        if (k == "N" || k.empty()) return 0;
        if (k == "B") return 1;
        if (k == "G") return 2;
        if (k == "BG" || k == "GB") return 3;
        if (k == "R") return 4;
        if (k == "RB" || k == "BR") return 5;
        if (k == "GR" || k == "RG") return 6;
        if (k == "W") return 7;
        return 0;
    };
    int f = (forePlus ? 8 : 0) + letters(fore);
    int b = (backPlus || bright ? 8 : 0) + letters(back);
    return (f + 16 * b) & 0xFF;
}

}  // namespace dovrel
