// Field text conversions: numbers as other programs of the family store and
// read them, dates, logicals and memo block numbers.
#include "platform/table/fieldcodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace dovrel {
namespace {

TEST(FieldCodec, NumbersAreStoredRightAlignedWithExactDecimalsAndHalvesAwayFromZero) {
    struct Case {
        double x;
        uint32_t len;
        int dec;
        const char* text;  // nullptr = refused
        // clang-format off
    } cases[] = {
        {0, 6, 2, "  0.00"},        {0.5, 6, 2, "  0.50"},      {-1689.7, 10, 2, "  -1689.70"},
        {2.675, 6, 2, "  2.68"},    {2.5, 3, 0, "  3"},         {-2.5, 3, 0, " -3"},
        {1.005, 6, 2, "  1.01"},    {-0.004, 6, 2, "  0.00"},   {-0.005, 6, 2, " -0.01"},
        {42, 5, 0, "   42"},        {99999, 5, 0, "99999"},     {100000, 5, 0, nullptr},
        {-9999, 5, 0, "-9999"},     {-10000, 5, 0, nullptr},    {1234.5, 6, 2, nullptr},
        {-99.999, 6, 2, nullptr},   {0.1, 5, 3, "0.100"}, {0.1, 4, 3, nullptr},       {123456789012.34, 15, 2, "123456789012.34"},
        {NAN, 8, 2, nullptr},       {INFINITY, 8, 2, nullptr},  {1e300, 19, 2, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The # filler shows whether a refused call wrote anything, and whether an accepted one
        // padded the whole width.
        std::string out(c.len, '#');
        bool ok = fieldcodec::encodeNumber(c.x, c.len, c.dec, out.data());
        if (!c.text) {
            EXPECT_FALSE(ok) << c.x << " in N(" << c.len << "," << c.dec << ") gave " << out;
            EXPECT_EQ(out, std::string(c.len, '#')) << "a refused number must leave the field as it was";
        } else {
            EXPECT_TRUE(ok) << c.x;
            EXPECT_EQ(out, c.text) << c.x << " in N(" << c.len << "," << c.dec << ")";
        }
    }
}

// Reading stops at the first character that cannot continue the number, so "12a4" is 12 and an
// exponent without digits is ignored. Text with no number, or one too large for a double, gives 0.
TEST(FieldCodec, NumberTextOfEveryWriterReadsBack) {
    struct Case {
        const char* text;
        double x;
    } cases[] = {
        {"  0.50", 0.5},  {"      ", 0},   {"-1.25 ", -1.25}, {"  +7.0", 7},   {"   .75", 0.75},
        {"******", 0},    {"12a4  ", 12},  {" -    ", 0},     {"1e5   ", 1e5}, {"\0\0\0\0\0\0", 0},
        {"-2.E-1", -0.2}, {"1.5e+0", 1.5}, {"  1e  ", 1},     {"1e+999", 0},
    };
    for (const Case& c : cases) {
        Value v = fieldcodec::decodeNumber(c.text, 6, 2);
        EXPECT_TRUE(v.isNum());
        EXPECT_DOUBLE_EQ(v.n, c.x) << '"' << c.text << '"';
        // Width and decimals come from the arguments, whatever the text holds: "1e5" still reports
        // 2 decimals.
        EXPECT_EQ(v.width, 6);
        EXPECT_EQ(v.dec, 2);
    }
}

TEST(FieldCodec, DatesLogicalsAndBlockNumbers) {
    EXPECT_EQ(fieldcodec::decodeDate("20240229").date, dateFromYmd(2024, 2, 29));
    EXPECT_EQ(fieldcodec::decodeDate("        ").date, 0);
    EXPECT_EQ(fieldcodec::decodeDate("NotAYear").date, 0);
    // Exactly eight bytes with no terminator, hence the explicit length in the comparisons.
    char d[8];
    fieldcodec::encodeDate(dateFromYmd(1999, 12, 31), d);
    EXPECT_EQ(std::string(d, 8), "19991231");
    fieldcodec::encodeDate(0, d);
    EXPECT_EQ(std::string(d, 8), "        ");

    for (char c : std::string("TtYy")) EXPECT_TRUE(fieldcodec::decodeLogical(c).l) << c;
    for (char c : std::string("FfNn ?")) EXPECT_FALSE(fieldcodec::decodeLogical(c).l) << c;

    // Unlike numbers, a stray character voids the whole block number: "12x" gives 0. So does
    // 9999999999, which exceeds 32 bits, while NULs after the digits are accepted as padding.
    struct Case {
        const char* text;
        uint32_t block;
    } blocks[] = {{"         5", 5}, {"          ", 0}, {"0000000012", 12},
                  {"    12x   ", 0}, {"9999999999", 0}, {"   7\0\0\0\0\0\0", 7}};
    for (const Case& c : blocks) EXPECT_EQ(fieldcodec::decodeBlock(c.text, 10), c.block) << '"' << c.text << '"';
    char b[10];
    fieldcodec::encodeBlock(123, 10, b);
    EXPECT_EQ(std::string(b, 10), "       123");
    // Block 0 is stored as blanks, which decodeBlock reads back as 0.
    fieldcodec::encodeBlock(0, 10, b);
    EXPECT_EQ(std::string(b, 10), "          ");
}

}  // namespace
}  // namespace dovrel
