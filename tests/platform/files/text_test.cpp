// The shared text helpers: ASCII-only upper case and blank trimming.
#include "platform/files/text.h"

#include <gtest/gtest.h>

namespace dovrel {
namespace {

TEST(Text, UpperCaseChangesOnlyAsciiLetters) {
    // Code page bytes above 0x7F (here 0x82 and 0xE9) stay as they are,
    // whatever the locale the terminal set.
    EXPECT_EQ(upperCase("cust.dbf"), "CUST.DBF");
    EXPECT_EQ(upperCase("M\x82nage caf\xE9 z{`@"), "M\x82NAGE CAF\xE9 Z{`@");
    EXPECT_EQ(upperCase(""), "");
}

TEST(Text, TrimmingTakesBlanksOnly) {
    struct Case {
        const char* text;
        const char *both, *left, *right;
    } cases[] = {
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"    ", "", "", ""},
        {"", "", "", ""},
        {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},  // a tab is not a blank
        {"x", "x", "x", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimBlanks(c.text), c.both) << '"' << c.text << '"';
        EXPECT_EQ(ltrimBlanks(c.text), c.left) << '"' << c.text << '"';
        EXPECT_EQ(rtrimBlanks(c.text), c.right) << '"' << c.text << '"';
    }
}

TEST(Text, PaddingFitsTheWidthExactly) {
    struct Case {
        const char* text;
        size_t width;
        char fill;
        const char *right, *centre, *left;
    } cases[] = {
        {"ab", 5, ' ', "ab   ", " ab  ", "   ab"},  // the odd fill goes after a centred text
        {"ab", 6, '-', "ab----", "--ab--", "----ab"},
        {"abcdef", 4, ' ', "abcd", "abcd", "cdef"},  // cut; a left-padded text keeps its right end
        {"abc", 3, ' ', "abc", "abc", "abc"},
        {"", 2, '.', "..", "..", ".."},
        {"abc", 0, ' ', "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(padRight(c.text, c.width, c.fill), c.right) << c.text << " in " << c.width;
        EXPECT_EQ(padCentre(c.text, c.width, c.fill), c.centre) << c.text << " in " << c.width;
        EXPECT_EQ(padLeft(c.text, c.width, c.fill), c.left) << c.text << " in " << c.width;
    }
}

}  // namespace
}  // namespace dovrel
