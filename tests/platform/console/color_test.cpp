// Colour specifications: pairs to attributes and back, and the five-slot
// setting with empty pairs keeping their slot.
#include "platform/console/color.h"

#include <gtest/gtest.h>

#include "platform/console/backend.h"

namespace dovrel {
namespace {

// Turns colour text into attribute bytes and back, first for single pairs, then for whole
// settings. The foreground fills the low four bits and the background the high four, so "R/G*+" is
// 4 + 8 with 2 + 8 above it, 0xAC, whichever side the marks stand on. The slot cases share one
// session and run in order, since each SETCOLOR builds on the setting left by the one before.
TEST(Color, PairsToAttributes) {
    struct Case {
        const char* text;
        int want;  // -1: does not parse
    } cases[] = {
        {"W/N", 0x07},   {"N/W", 0x70},  {"W+/B", 0x1F},      {"W+/N*", 0x8F}, {"GR+/R", 0x4E}, {"BG/RB", 0x53},
        {"gb/br", 0x53}, {"RG/N", 0x06}, {"N+/W", 0x78},      {"+W/B", 0x1F},  {"W/B+", 0x1F},  {"N/W*", 0xF0},
        {"W", 0x07},     {"/R", 0x40},   {" W + / B ", 0x1F}, {"R/G*+", 0xAC}, {"", -1},        {"   ", -1},
        {"X/N", -1},     {"W/B/R", -1},  {"W-/B", -1},        {"15/1", -1},
    };
    for (const auto& c : cases) {
        auto a = parseColorPair(c.text);
        if (c.want < 0)
            EXPECT_FALSE(a.has_value()) << c.text;
        else
            EXPECT_EQ(a.value_or(0xFFFF), c.want) << c.text;
    }
}

TEST(Color, SpecificationsAndTheirPairs) {
    EXPECT_EQ(colorPairToAttr("W+/B,N/W"), 0x1F);
    EXPECT_EQ(colorPairToAttr("N/N,N/W"), 0x00);
    // The index counts from 0 and the last argument comes back when that pair is empty or absent.
    // 0x33 is none of the colours named here, so a fallback can't pass for a parsed pair.
    EXPECT_EQ(colorSpecAttr("N/N,N/W", 1, 0x33), 0x70);
    EXPECT_EQ(colorSpecAttr("N/W,,W+/R", 1, 0x33), 0x33);  // an empty pair
    EXPECT_EQ(colorSpecAttr("N/W,,W+/R", 2, 0x33), 0x4F);
    EXPECT_EQ(colorSpecAttr("N/W", 3, 0x33), 0x33);  // no such pair
    EXPECT_EQ(colorPairToAttr("nonsense"), 0x07);
}

TEST(Color, AttributesToText) {
    struct Case {
        int attr;
        const char* text;
    } cases[] = {{0x07, "W/N"}, {0x1F, "W+/B"}, {0x8F, "W+/N*"}, {0x70, "N/W"}, {0x53, "BG/RB"}, {0xE6, "GR/GR*"}};
    for (const auto& c : cases) {
        EXPECT_EQ(attrToColorPair(static_cast<uint8_t>(c.attr)), c.text) << c.attr;
        EXPECT_EQ(parseColorPair(c.text).value_or(0), c.attr) << c.text;
    }
    // A failed parse gives 0xFFFF, which no byte equals, so it can't slip through as attribute 0.
    for (int a = 0; a < 256; ++a)
        EXPECT_EQ(parseColorPair(attrToColorPair(static_cast<uint8_t>(a))).value_or(0xFFFF), a) << a;
}

TEST(Color, SetcolorSlotsAndOldValue) {
    auto session = startHeadless();
    EXPECT_EQ(SETCOLOR(), "W/N,N/W,N/N,N/N,N/W");
    EXPECT_EQ(SETCOLOR("W+/B,GR+/R"), "W/N,N/W,N/N,N/N,N/W");
    EXPECT_EQ(standardAttr(), 0x1F);
    EXPECT_EQ(enhancedAttr(), 0x4E);
    // Empty pairs keep their slot; slots after the last pair keep theirs.
    EXPECT_EQ(SETCOLOR(",N/W,,B/G"), "W+/B,GR+/R,N/N,N/N,N/W");
    EXPECT_EQ(SETCOLOR(), "W+/B,N/W,N/N,B/G,N/W");
    EXPECT_EQ(colorSlotAttr(kColorBackground), 0x21);
    // A pair that does not parse keeps its slot too.
    SETCOLOR("Q/Z,W/R");
    EXPECT_EQ(standardAttr(), 0x1F);
    EXPECT_EQ(enhancedAttr(), 0x47);
    SETCOLOR("N/W,W+/N,,,N/W");
    EXPECT_EQ(colorSlotAttr(kColorUnselected), 0x70);
    SETCOLOR("");
    EXPECT_EQ(SETCOLOR(), "W/N,N/W,N/N,N/N,N/W");
}

TEST(DAttrNum, Cases) {
    struct Case {
        const char* colour;
        int expected;
    };
    const Case cases[] = {
        {"W+/B", 31},         {"GR+*/B", 158}, {"N/W", 112}, {"w/n", 7}, {" R/BG , W/N", 52}, {"BG/RB", 83},
        {"W/B+", 7 + 16 * 9}, {"N+/N", 8},     {"W", 7},     {"", 0},    {"GR/GR", 102},      {"N/W*", 0xF0},
    };
    // Here a plus after the slash lifts the background: "W/B+" is 7 + 16 * 9 = 151, while
    // parseColorPair gives 0x1F for the same text. Empty text gives 0.
    for (const Case& c : cases) EXPECT_EQ(D_ATTR_NUM(c.colour), c.expected) << '"' << c.colour << '"';
}

}  // namespace
}  // namespace dovrel
