// Hot letters of prompts, Alt-letter activation keys and the translation of
// chosen prompts into commands.
#include "menu/qelprompt.h"

#include <gtest/gtest.h>

#include "menu/appmenu.h"
#include "menu/menucolor.h"
#include "menu/qelbar.h"

namespace dovrel {
namespace {

TEST(QelPrompt, HotLetterComesFromTheMarkOrTheFirstNonBlank) {
    struct Case {
        const char* given;
        const char* shown;
        int keypos;
        unsigned char hotkey;
    } cases[] = {
        {" e~Xit               Alt-X", " eXit               Alt-X", 3, 'X'},
        {" Close", " Close", 2, 'C'},
        {" Field~s ", " Fields ", 7, 's'},
        {"   Open", "   Open", 4, 'O'},
        {"~Go", "Go", 1, 'G'},
        {"a~~b", "ab", 2, 'b'},     // only the first mark counts
        {" end~", " end", 2, 'e'},  // a mark with nothing after it is no mark
        {"   ", "   ", 0, 0},       // nothing to mark
        {"", "", 0, 0},
        {" \xF0 ", " \xF0 ", 2, 0xF0},
    };
    for (const Case& c : cases) {
        QelPrompt p(7, c.given);
        EXPECT_EQ(p.text, c.shown) << c.given;
        EXPECT_EQ(p.keypos, c.keypos) << c.given;
        EXPECT_EQ(p.hotkey, c.hotkey) << c.given;
    }
}

TEST(QelPrompt, ActiveDefaultsToWhetherATextWasGiven) {
    EXPECT_TRUE(QelPrompt(1, "x").active);
    EXPECT_FALSE(QelPrompt(1, "").active);
    EXPECT_FALSE(QelPrompt(1, "x", false).active);
    EXPECT_TRUE(QelPrompt(1, "", true).active);
    QelPrompt sep = QelPrompt::separator();
    EXPECT_TRUE(sep.isSeparator());
    EXPECT_EQ(sep.id, 0);
    EXPECT_FALSE(sep.active);
    EXPECT_EQ(sep.text, "\xC4");
}

TEST(QelPrompt, KeyCharactersForHotLetterComparison) {
    EXPECT_EQ(keyChar('a'), 'a');
    EXPECT_EQ(keyChar(240), 240);
    // Codes that are not characters match no hot letter, even when their low
    // byte would be one (Alt-F is 289 = 256 + '!').
    for (int key : {0, 256, 289, 5001, -1, -30}) EXPECT_EQ(keyChar(key), 0) << key;
    EXPECT_EQ(hotUpper('s'), 'S');
    EXPECT_EQ(hotUpper(0x87), 0x87);  // non-ASCII bytes compare as they are
}

TEST(LetterAsAlt, LettersGiveAltCodesOtherCharactersThemselves) {
    struct Case {
        unsigned char c;
        int code;
    } cases[] = {{'A', 286}, {'a', 286}, {'F', 289}, {'I', 279}, {'s', 287}, {'E', 274},  {'R', 275}, {'W', 273},
                 {'H', 291}, {'X', 301}, {'Z', 300}, {'M', 306}, {'1', '1'}, {0xF0, 240}, {' ', ' '}};
    for (const Case& c : cases) EXPECT_EQ(LETTERASAL(c.c), c.code) << int(c.c);
}

TEST(MenuColours, DerivedFromTheColourAtCreation) {
    struct Case {
        const char* spec;
        const char* inverse;
        const char* barLetter;
        const char* menuLetter;
        const char* grayed;
    } cases[] = {
        {"R/BG,W+/R,N,W+/BG,W+/R", "W+/R,R/BG,N,W+/BG", "W+/BG", "W+/BG", "N+/BG"},
        // A hot letter that would vanish into its background is made bright.
        {"N/W,W/N,,N+/W,W+/N", "W/N,N/W,,N+/W", "W+/W", "W/W", "N+/W"},
        {"W/N,N/W", "N/W,W/N,,", "N+/N", "W+/N", "N+/N"},
        {"N/G*, GR+/GR", "GR+/GR,N/G*,,", "GR+/G*", "GR+/G*", "N+/G*"},
        {"W", ",W,,", "/", "/", "N+/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menucolor::barInverse(c.spec), c.inverse) << c.spec;
        EXPECT_EQ(menucolor::barLetter(c.spec), c.barLetter) << c.spec;
        EXPECT_EQ(menucolor::menuLetter(c.spec), c.menuLetter) << c.spec;
        EXPECT_EQ(menucolor::grayed(c.spec), c.grayed) << c.spec;
    }
}

TEST(MenuEvent, PromptsWithoutACommandGiveZero) {
    for (int prompt : {0, 10, 20, 90, 214, 216, 260, 999, -1}) EXPECT_EQ(MENUEVENT(prompt), 0) << prompt;
    EXPECT_EQ(MENUEVENT(), 0);
}

}  // namespace
}  // namespace dovrel
