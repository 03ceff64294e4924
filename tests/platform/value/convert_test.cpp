// Number and date text: STR widths and rounding, STRZERO, VAL, DTOC/CTOD
// under every date setting, and the reading of numeric field bytes.
#include "platform/value/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <vector>

#include "platform/value/valueset.h"

namespace dovrel {
namespace {

// Checks the conversions between values and their text in both directions, mostly as tables of
// cases run through a loop that prints the failing input. The settings are state shared by the
// whole process: the SET calls change it and later conversions read it, so the order of lines
// inside a date test matters. The fixture therefore puts the settings back around each test. One
// test works differently and compares STR with a second formatter over thousands of generated
// numbers.
class ValueText : public ::testing::Test {
protected:
    void SetUp() override { resetValueSettings(); }
    // Resetting afterwards as well keeps a changed date format or epoch from reaching tests
    // outside this fixture that run in the same process.
    void TearDown() override { resetValueSettings(); }
};

// 2.675 and 1.005 are stored slightly below the written number, so rounding the exact binary value
// would give 2.67 and 1.00; the expected text rounds the decimal number as written. The width is
// checked after rounding: -99.5 becomes -100, four characters, and turns to asterisks in width 3,
// while -99.4 becomes -99 and fits. A negative that rounds to zero loses its sign, and width 0
// gives empty text.
TEST_F(ValueText, StrWithWidthRoundsHalvesAwayAndOverflowsToAsterisks) {
    struct Case {
        double n;
        int width, dec;
        const char* text;
    } cases[] = {
        {3.14159, 6, 2, "  3.14"}, {2.675, 5, 2, " 2.68"},  {1.005, 5, 2, " 1.01"}, {2.5, 3, 0, "  3"},
        {-2.5, 3, 0, " -3"},       {-0.004, 5, 2, " 0.00"}, {12345, 3, 0, "***"},   {-99.5, 3, 0, "***"},
        {-99.4, 3, 0, "-99"},      {0.5, 1, 0, "1"},        {7, 0, 0, ""},          {1e300, 10, 0, "**********"},
        {0.125, 4, 2, "0.13"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(STR(c.n, c.width, c.dec), c.text) << c.n << " " << c.width << "," << c.dec;
}

// STR makes ordinary numbers' digits itself and leaves the rest to the C
// library: both must give the same bytes for every width and decimals,
// across magnitudes, halves at every place, negatives, values that round
// to zero and values whose integer part overflows the width.
TEST_F(ValueText, StrDigitsMatchTheLibraryPrintingByteForByte) {
    std::vector<double> values = {0.0,     -0.0,        0.5,   -0.5,   1.5,    2.5,          -2.5,
                                  0.05,    0.045,       1.005, 2.675,  -2.675, 9.995,        99.95,
                                  -99.95,  999999999.5, 4e15,  4.5e15, -4e15,  3.9999999e15, 123456789012.345,
                                  1e-9,    -1e-9,       1e16,  1e20,   1e300,  -1e300,       7.0,
                                  1e15 / 3};
    // Halves and near-halves at every place, as fields store them.
    for (int d = 0; d <= 15; ++d)
        for (double base : {0.0, 1.0, 12.0, 123456.0, 98765432.0})
            for (double off : {0.5, 0.4999999, 0.5000001}) {
                // Puts the half just past decimal d: base 12 with 0.5 and d = 2 gives 0.125, a tie
                // at two decimals. The offsets 0.4999999 and 0.5000001 fall just either side of
                // the tie and must round apart.
                double v = (base + off) / std::pow(10.0, d);
                values.push_back(v);
                values.push_back(-v);
            }
    // The constant seed repeats the engine's sequence on every run, but the distributions may turn
    // it into different numbers under another standard library. Reproduce a failure from the
    // printed value, not from its position.
    std::mt19937_64 rng(20261222);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-8, 17);
    for (int i = 0; i < 4000; ++i) values.push_back(mant(rng) * std::pow(10.0, expo(rng)));
    // Numbers as numeric fields hold them: a whole number of last-place units.
    std::uniform_int_distribution<int64_t> units(-99999999999LL, 99999999999LL);
    // The divisor cycles through 0 to 5 decimals: 1234567 units at i % 6 == 2 becomes 12345.67.
    for (int i = 0; i < 4000; ++i) values.push_back(static_cast<double>(units(rng)) / std::pow(10.0, i % 6));

    const int widths[] = {1, 2, 3, 5, 8, 10, 12, 15, 18, 20, 25};
    // Nearly a million comparisons, so ASSERT stops at the first mismatch. Decimals run up to the
    // width itself, which includes combinations with no room for a point, and both formatters must
    // agree there too. Seventeen digits are enough to identify the failing double exactly.
    for (double v : values)
        for (int w : widths)
            for (int d = 0; d <= 16 && d <= w; ++d)
                ASSERT_EQ(STR(v, w, d), formatFixedByLibrary(v, w, d))
                    << std::setprecision(17) << v << " width " << w << " decimals " << d;
}

// A number without a width of its own gets 10 places, and decimals add to that: 3.0 with one
// decimal takes 10 + 1 + 1 = 12 characters. A width given with the value, as from a field, is used
// as it is.
TEST_F(ValueText, StrDefaultWidthFollowsTheNumbersOwnWidth) {
    struct Case {
        Value v;
        const char* text;
    } cases[] = {
        {Value::num(42), "        42"},
        {Value::num(-7), "        -7"},
        {Value::num(42, 5, 0), "   42"},      // an N(5,0) field
        {Value::num(3.5, 8, 2), "    3.50"},  // an N(8,2) field
        {Value::num(3.0, -1, 1), "         3.0"},
        {Value::num(10.0 / 3, -1, 2), "         3.33"},
        {Value::num(12345678901.0), "12345678901"},  // wider than 10: grows
        {Value::num(2024, 5, 0), " 2024"},
    };
    for (const Case& c : cases) EXPECT_EQ(STR(c.v), c.text) << c.v.n;
}

// The sign and the point count towards the width: -42 in 5 is a minus and four digits, and 3.5 in
// 6 with two decimals is 003.50.
TEST_F(ValueText, StrzeroPutsTheSignFirst) {
    EXPECT_EQ(STRZERO(42, 5), "00042");
    EXPECT_EQ(STRZERO(-42, 5), "-0042");
    EXPECT_EQ(STRZERO(3.5, 6, 2), "003.50");
    EXPECT_EQ(STRZERO(123456, 3), "***");
}

// Reading skips leading blanks and stops at the first character that cannot continue the number,
// so a comma ends it and "1,5" is 1. Text with no number gives 0. The decimals found travel with
// the value, which is why STR without arguments shows 12.34 again.
TEST_F(ValueText, ValReadsTheLeadingNumberAndKeepsItsDecimals) {
    struct Case {
        const char* text;
        double n;
        int dec;
        const char* str;
    } cases[] = {
        {"12.34", 12.34, 2, "12.34"}, {"  -5", -5, 0, " -5"}, {"7abc", 7, 0, "  7"},
        {"abc", 0, 0, "  0"},         {"", 0, 0, "  0"},      {".5", 0.5, 1, "0.5"},
        {"1,5", 1, 0, "  1"},         {"+3", 3, 0, "  3"},
    };
    for (const Case& c : cases) {
        Value v = VAL(c.text);
        EXPECT_DOUBLE_EQ(v.n, c.n) << '"' << c.text << '"';
        EXPECT_EQ(v.dec, c.dec) << '"' << c.text << '"';
        EXPECT_EQ(STR(v), c.str) << '"' << c.text << '"';
    }
}

TEST_F(ValueText, DtocAndCtodUnderDateSettings) {
    int32_t d = dateFromYmd(2024, 3, 7);
    EXPECT_EQ(DTOC(d), "03/07/24");
    // Day number 0 is the empty date: the separators stay and the digits become blanks, two or
    // four for the year.
    EXPECT_EQ(DTOC(0), "  /  /  ");
    SETCENTURY(true);
    EXPECT_EQ(DTOC(d), "03/07/2024");
    EXPECT_EQ(DTOC(0), "  /  /    ");
    SETDATEFMT("german");
    EXPECT_EQ(DTOC(d), "07.03.2024");
    EXPECT_EQ(CTOD("31.12.2050"), dateFromYmd(2050, 12, 31));
    SETCENTURY(false);
    SETDATEFMT("ANSI");
    EXPECT_EQ(DTOC(d), "24.03.07");
    SETDATEFMT("no such format");
    EXPECT_EQ(SETDATEFMT(), "YY.MM.DD") << "an unknown name leaves the setting";
    // A spelled-out picture is accepted as well as a name, and its yyyy brings four-digit years
    // although the century was switched off above.
    SETDATEFMT("dd-mm-yyyy");
    EXPECT_EQ(DTOC(d), "07-03-2024");
}

// Under the default epoch of 1900, "02/29/24" means 1924, a leap year, so it is valid. An
// impossible day or month, a missing year or a five-digit year gives the empty date.
TEST_F(ValueText, CtodReadsTwoDigitYearsThroughTheEpochAndRefusesNonsense) {
    struct Case {
        const char* text;
        int y, m, d;  // 0 = the empty date
    } cases[] = {
        {"12/31/99", 1999, 12, 31}, {"01/01/05", 1905, 1, 1}, {"1/2/2024", 2024, 1, 2},
        {"02/29/24", 1924, 2, 29},  {"02/30/24", 0, 0, 0},    {"", 0, 0, 0},
        {"        ", 0, 0, 0},      {"  /  /  ", 0, 0, 0},    {"13/01/24", 0, 0, 0},
        {"ab/cd/ef", 0, 0, 0},      {"12/31", 0, 0, 0},       {"12/31/99999", 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t want = c.y ? dateFromYmd(c.y, c.m, c.d) : 0;
        EXPECT_EQ(CTOD(c.text), want) << '"' << c.text << '"';
    }
    // Two-digit years now cover 1950 to 2049: 49 would fall before the epoch as 1949, so it moves
    // to 2049, while 50 stays 1950.
    SETEPOCH(1950);
    EXPECT_EQ(CTOD("01/01/49"), dateFromYmd(2049, 1, 1));
    EXPECT_EQ(CTOD("01/01/50"), dateFromYmd(1950, 1, 1));
}

// Day numbers from a file can be anything up to INT32_MAX (a datetime field's
// day): the calendar arithmetic stays in range and gives the far-off date.
TEST_F(ValueText, DayNumbersUpToTheLargestGiveTheirCalendarDate) {
    int y = 0, m = 0, d = 0;
    ymdFromDate(INT32_MAX, y, m, d);
    EXPECT_EQ(y, 5874898);
    EXPECT_EQ(m, 6);
    EXPECT_EQ(d, 3);
    // Packing the parts as 9999 * 10000 + 12 * 100 + 31 lets one comparison check all three.
    ymdFromDate(dateFromYmd(9999, 12, 31), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 99991231);
}

// A memo shows a placeholder instead of its text, and an array shows nothing. Character values
// keep their trailing blanks.
TEST_F(ValueText, DisplayTextOfEveryType) {
    EXPECT_EQ(DTO_STRING(Value()), "NIL");
    EXPECT_EQ(DTO_STRING(Value::chr("ab ")), "ab ");
    EXPECT_EQ(DTO_STRING(Value::memo("long text")), "<memo field>");
    EXPECT_EQ(DTO_STRING(Value::num(1.5, -1, 1)), "         1.5");
    EXPECT_EQ(DTO_STRING(Value::dateOf(dateFromYmd(1999, 12, 31))), "12/31/99");
    EXPECT_EQ(DTO_STRING(Value::logic(true)), ".T.");
    EXPECT_EQ(DTO_STRING(Value::array()), "");
}

// Partial keeps the number read before the stray bytes: "1.5e" has no exponent digits, so it reads
// as 1.5 with the e left over. Stars and Junk give 0, and so does an exponent too large for a
// double, rather than infinity.
TEST_F(ValueText, NumericFieldBytesReadAsTheTableEngineReadsThem) {
    using R = NumericRead;
    struct Case {
        const char* bytes;
        double n;
        NumericRead how;
    } cases[] = {
        {"    3.50", 3.5, R::Number},
        {"        ", 0, R::Blank},
        {"   -0.25", -0.25, R::Number},
        {"********", 0, R::Stars},
        {"  ******", 0, R::Stars},
        {"  12a4  ", 12, R::Partial},
        {"    .75 ", 0.75, R::Number},
        {"  +7.00 ", 7, R::Number},
        {"-       ", 0, R::Junk},
        {"  abc   ", 0, R::Junk},
        {"**12****", 0, R::Junk},
        {"\0\0\0\0\0\0\0\0", 0, R::Junk},
        // The exponent form of GIS tables, and its edges.
        {"3.85e+08", 3.85e8, R::Number},
        {" 1.5E-02", 0.015, R::Number},
        {" -2.5e3 ", -2500, R::Number},
        {"    1e0 ", 1, R::Number},
        {"  .5e+1 ", 5, R::Number},
        {"  +1E2  ", 100, R::Number},
        {"   1.5e ", 1.5, R::Partial},
        {"  1.5e+ ", 1.5, R::Partial},
        {"  e5    ", 0, R::Junk},
        {" 1e+999 ", 0, R::Junk},
        {"1.5e2x  ", 150, R::Partial},
    };
    for (const Case& c : cases) {
        bool ok;
        NumericRead how;
        EXPECT_DOUBLE_EQ(decodeNumericField(c.bytes, 8, &how), c.n) << '"' << c.bytes << '"';
        EXPECT_EQ(how, c.how) << '"' << c.bytes << '"';
        // The bool form accepts a blank field as a good zero but reports false for Partial, even
        // though a number came back.
        decodeNumericField(c.bytes, 8, ok);
        EXPECT_EQ(ok, c.how == R::Number || c.how == R::Blank) << '"' << c.bytes << '"';
    }
    bool ok;
    EXPECT_DOUBLE_EQ(decodeNumericField("12345678901234567.5", 19, ok), 12345678901234567.5);
    EXPECT_DOUBLE_EQ(decodeNumericField(" 3.85141393728e+008", 19, ok), 385141393.728);
    EXPECT_TRUE(ok);
}

// What a numeric field shows in its own width: its value as STR writes it,
// or the bytes as stored where the field cannot show a value.
TEST_F(ValueText, NumericFieldTextIsTheValueWhereTheFieldCanShowIt) {
    // 3.85e+08 with two decimals needs 12 characters and -1.5e+07 needs 9, so neither fits the 8
    // bytes and the stored text is shown. 1.5e+002 fits as 150.00. A blank field shows as zero.
    struct Case {
        const char* bytes;
        int dec;
        const char* shown;
    } cases[] = {
        {"    3.50", 2, "    3.50"}, {"   3.5  ", 2, "    3.50"}, {"  +7    ", 0, "       7"},
        {"1.5e+002", 2, "  150.00"}, {"3.85e+08", 2, "3.85e+08"}, {"-1.5e+07", 0, "-1.5e+07"},
        {"********", 2, "********"}, {"  12a4  ", 0, "  12a4  "}, {"        ", 2, "    0.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(numericFieldText(c.bytes, 8, c.dec), c.shown) << '"' << c.bytes << '"';
}

// A call with an argument returns the setting it replaces, and one without only reads it. The
// first call of each kind thus also pins the default left by the reset: 2 decimals, exact off,
// epoch 1900, soft seek off.
TEST_F(ValueText, SettingsReturnTheirOldValues) {
    EXPECT_EQ(SETDECIMALS(4), 2);
    EXPECT_EQ(SETDECIMALS(), 4);
    EXPECT_FALSE(SETEXACT(true));
    EXPECT_TRUE(SETEXACT());
    EXPECT_EQ(SETEPOCH(1980), 1900);
    EXPECT_EQ(SETEPOCH(5), 1980) << "an impossible epoch is ignored";
    EXPECT_EQ(SETEPOCH(), 1980);
    EXPECT_FALSE(SETSOFTSEEK(true));
}

}  // namespace
}  // namespace dovrel
