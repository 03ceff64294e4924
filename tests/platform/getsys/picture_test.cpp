// Picture texts: the function letters, the scroll width and the template,
// and what each template position lets through.
#include "platform/getsys/picture.h"

#include <gtest/gtest.h>

#include <string>

namespace dovrel {
namespace {

// The table lists all five parsed parts for each text, so a letter that sets the wrong flag fails
// as surely as one that is missed. In "@S5!K" the width ends at the first character that is no
// digit, which leaves 5, and the letters after it still count.
TEST(Picture, FunctionsAndTemplate) {
    struct Case {
        const char* text;
        bool k, upper, r;
        int scroll;
        const char* templ;
    } cases[] = {
        {"", false, false, false, 0, ""},
        {"@K", true, false, false, 0, ""},
        {"@KS25", true, false, false, 25, ""},
        {"@s67", false, false, false, 67, ""},
        {"@S40", false, false, false, 40, ""},
        {"@!", false, true, false, 0, ""},
        {"@!S5", false, true, false, 5, ""},
        {"@S5!K", true, true, false, 5, ""},
        {"@R 999-999", false, false, true, 0, "999-999"},
        {"@! AAA", false, true, false, 0, "AAA"},
        {"###", false, false, false, 0, "###"},
        {"!", false, false, false, 0, "!"},
        {"@S", false, false, false, 0, ""},  // no width: no scrolling
        {"@S99999999999", false, false, false, kMaxScrollWidth, ""},
        {"@ZBQ", false, false, false, 0, ""},  // unknown letters are skipped
        {"@K ", true, false, false, 0, ""},
        {"@", false, false, false, 0, ""},
    };
    for (const auto& c : cases) {
        Picture p = parsePicture(c.text);
        EXPECT_EQ(p.clearOnKey, c.k) << c.text;
        EXPECT_EQ(p.upper, c.upper) << c.text;
        EXPECT_EQ(p.literalsOut, c.r) << c.text;
        EXPECT_EQ(p.scrollWidth, c.scroll) << c.text;
        EXPECT_EQ(p.templ, c.templ) << c.text;
    }
}

// The size must be exactly kMaxTemplate: a longer template is shortened, neither dropped nor kept
// whole.
TEST(Picture, LongTemplateIsCut) {
    std::string text(kMaxTemplate + 100, 'X');
    EXPECT_EQ(parsePicture(text).templ.size(), kMaxTemplate);
}

// The same character can pass or fail by the entry's type: '-' fits a '9' position when the type
// is 'N' but not when it is 'C'. Byte 132 becomes 142 under '!', so capitals here reach beyond
// ASCII, unlike those of upperCase.
TEST(Picture, WhatEachPositionTakes) {
    struct Case {
        char mask;
        char type;
        bool upper;
        unsigned char ch;
        bool ok;
        // This is compared only when ok is true; the 0 in the refused rows asserts nothing about
        // what acceptMaskChar leaves in out.
        unsigned char out;
    } cases[] = {
        {'9', 'C', false, '5', true, '5'}, {'9', 'C', false, '-', false, 0},
        {'9', 'N', false, '-', true, '-'}, {'9', 'N', false, 'a', false, 0},
        {'#', 'N', false, ' ', true, ' '}, {'#', 'N', false, '+', true, '+'},
        {'#', 'N', false, 'x', false, 0},  {'#', 'C', false, '3', true, '3'},
        {'A', 'C', false, 'q', true, 'q'}, {'A', 'C', false, '1', false, 0},
        {'A', 'C', false, 132, true, 132},  // a umlaut is a letter
        {'N', 'C', false, '7', true, '7'}, {'N', 'C', false, '.', false, 0},
        {'X', 'C', false, '%', true, '%'}, {'X', 'C', true, 'b', true, 'B'},
        {'!', 'C', false, 'z', true, 'Z'}, {'!', 'C', false, 132, true, 142},
        {'L', 'L', false, 'y', true, 'Y'}, {'L', 'L', false, 'f', true, 'F'},
        {'L', 'L', false, 'x', false, 0},  {'Y', 'L', false, 't', false, 0},
        {'Y', 'L', false, 'n', true, 'N'}, {'-', 'C', false, '-', false, 0},  // a literal takes nothing
    };
    for (const auto& c : cases) {
        // A fresh variable for each row keeps a character accepted earlier from passing as this
        // row's result.
        unsigned char out = 0;
        bool ok = acceptMaskChar(c.mask, c.type, c.upper, c.ch, out);
        EXPECT_EQ(ok, c.ok) << c.mask << " " << c.type << " " << int(c.ch);
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.mask << " " << int(c.ch);
        }
    }
}

}  // namespace
}  // namespace dovrel
