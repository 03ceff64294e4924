// Light-bar prompt menus: quick letters and their colour, the highlight's
// moves with and without wrap, Esc and the lone Alt, messages on the
// message row, key bindings, and the text helpers.
#include "screen/promptmenu.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/input.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

// Standard N/W (0x70), enhanced W+/B (0x1F); quick letters GR+/N, and in a
// highlighted prompt R+/W (0x7C).
constexpr const char* kColour = "N/W,W+/B";
constexpr const char* kQuick = "GR+/N,R+/W";
constexpr uint8_t kPlain = 0x70, kBar = 0x1F, kQuickPlain = 0x0E, kQuickBar = 0x7C;

class PromptMenuTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SETCOLOR(kColour);
        SETQUICK(kQuick);
    }
    HeadlessBackend& h() { return session_->backend(); }
    // The two prompts of the delete dialog.
    void deleteChoice() {
        ATPROMPT(8, 22, " Delete ");
        ATPROMPT(8, 33, " unDelete ");
    }
};

TEST(PromptText, QuickKeysBlanksAndBarColours) {
    struct Case {
        const char* prompt;
        const char* quick;
    } cases[] = {
        {" Delete ", "D"}, {" unDelete ", "U"}, {"E&xit", "XIT"}, {"&&a", "&A"}, {"   ", ""},
        {"", ""},          {"ab&", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QUICKKEY(c.prompt), c.quick) << '"' << c.prompt << '"';
    EXPECT_EQ(NOTBLANK("  x "), 3);
    EXPECT_EQ(NOTBLANK("x"), 1);
    EXPECT_EQ(NOTBLANK("   "), 0);
    EXPECT_EQ(NOTBLANK(""), 0);
    EXPECT_EQ(BARCOLOR("W/N,N/W,GR+/B"), "N/W,GR+/B");
    EXPECT_EQ(BARCOLOR("W/N"), "W/N");
}

TEST_F(PromptMenuTest, PromptsShowTheirQuickLetterInItsOwnColour) {
    deleteChoice();
    // The second prompt three columns after the end of the first.
    EXPECT_EQ(h().rowText(8, 22, 42), " Delete     unDelete ");
    EXPECT_EQ(h().attrRow(8, {{kPlain, 'p'}, {kQuickPlain, 'q'}, {0x07, 'n'}}).substr(22, 21),
              "pqppppppnnnpqpppppppp");
    // The cursor stands just after the last prompt.
    EXPECT_EQ(h().cursorRow(), 8);
    EXPECT_EQ(h().cursorCol(), 43);
}

TEST_F(PromptMenuTest, QuickLetterHighlightsThenSelects) {
    deleteChoice();
    h().keys("u");
    EXPECT_EQ(MENUTO(1, "CHOICE"), 2);
    // The chosen prompt was highlighted before it was taken, and stays so.
    EXPECT_EQ(h().attrRow(8, {{kPlain, 'p'}, {kBar, 'b'}, {kQuickPlain, 'q'}, {kQuickBar, 'Q'}, {0x07, 'n'}})
                  .substr(22, 21),
              "pqppppppnnnbQbbbbbbbb");
    // The colour and cursor are given back, and the prompt list is empty.
    EXPECT_EQ(SETCOLOR().substr(0, 8), "N/W,W+/B");
    ATPROMPT(2, 0, "Only");
    h().key(kKeyEnter);
    EXPECT_EQ(MENUTO(0), 1);
}

TEST_F(PromptMenuTest, MovesWrapOnlyWithTheWrapSetting) {
    struct Case {
        bool wrap;
        int start;
        int key;
        int expected;
    } cases[] = {
        {true, 1, kKeyUp, 3},     {false, 1, kKeyUp, 1},   {true, 3, kKeyDown, 1},
        {false, 3, kKeyRight, 3}, {false, 2, kKeyLeft, 1}, {false, 1, kKeyDown, 2},
        {false, 2, kKeyHome, 1},  {false, 1, kKeyEnd, 3},  {true, 0, kKeyEnter, 1},
    };
    for (const Case& c : cases) {
        SET(kSetWrap, c.wrap);
        ATPROMPT(5, 0, "One");
        ATPROMPT(5, 10, "Two");
        ATPROMPT(5, 20, "Three");
        h().key(c.key);
        if (c.key != kKeyEnter) h().key(kKeyEnter);
        EXPECT_EQ(MENUTO(c.start), c.expected) << "wrap " << c.wrap << " start " << c.start << " key " << c.key;
    }
}

TEST_F(PromptMenuTest, AmpersandMarksTheQuickLetter) {
    ATPROMPT(3, 10, "E&xit");
    ATPROMPT(3, 20, "&Go");
    EXPECT_EQ(h().rowText(3, 10, 13), "Exit");
    EXPECT_EQ(h().attrAt(3, 11), kQuickPlain);
    EXPECT_EQ(h().attrAt(3, 10), kPlain);
    EXPECT_EQ(h().rowText(3, 20, 21), "Go");
    h().keys("x");
    EXPECT_EQ(MENUTO(2), 1);
    ATPROMPT(3, 10, "E&xit");
    ATPROMPT(3, 20, "&Go");
    h().keys("X");
    EXPECT_EQ(MENUTO(2), 1);
}

TEST_F(PromptMenuTest, EscGivesZeroAndUnknownKeysDoNothing) {
    deleteChoice();
    h().keys("q");
    h().key(kKeyEsc);
    EXPECT_EQ(MENUTO(2), 0);
    // The highlight went with the Esc.
    EXPECT_EQ(h().attrAt(8, 35), kPlain);
}

TEST_F(PromptMenuTest, LoneAltGives5001) {
    deleteChoice();
    h().setFlags(kFlagAlt);
    h().pause(100);
    h().setFlags(0);
    EXPECT_EQ(MENUTO(1), kKeyAltAlone);
}

TEST_F(PromptMenuTest, MessagesFollowTheMessageSettings) {
    SET(kSetMessage, 24);
    SET(kSetMCenter, false);
    ATPROMPT(5, 0, "One", "first message");
    ATPROMPT(5, 10, "Two", "two");
    h().key(kKeyDown);
    h().pause(10);
    h().key(kKeyEnter);
    EXPECT_EQ(MENUTO(1), 2);
    // Left-aligned at column 0, padded to the longest message.
    EXPECT_EQ(h().rowText(24, 0, 13), "two           ");

    SET(kSetMCenter, true);
    ATPROMPT(5, 0, "One", "first message");
    ATPROMPT(5, 10, "Two", "two");
    h().key(kKeyEnter);
    EXPECT_EQ(MENUTO(1), 1);
    EXPECT_EQ(h().rowText(24, 79 / 2 - 13 / 2, 79 / 2 - 13 / 2 + 12), "first message");

    // Without any message nothing is written on the message row.
    SCROLL(24, 0, 24, 79);
    videoScreen().write(24, 0, "keep", 0x07);
    ATPROMPT(5, 0, "One");
    h().key(kKeyEnter);
    EXPECT_EQ(MENUTO(1), 1);
    EXPECT_EQ(h().rowText(24, 0, 3), "keep");

    // With the message row 0 nothing is written either.
    SET(kSetMessage, 0);
    ATPROMPT(5, 0, "One", "a message");
    h().key(kKeyEnter);
    EXPECT_EQ(MENUTO(1), 1);
    EXPECT_EQ(h().rowText(24, 0, 3), "keep");
}

TEST_F(PromptMenuTest, KeyBindingsRunWithTheVariableName) {
    std::string seen;
    SETKEY(kKeyF1, [&](const std::string&, int, const std::string& var) { seen = var; });
    deleteChoice();
    h().key(kKeyF1);
    h().key(kKeyEnter);
    EXPECT_EQ(MENUTO(2, "CHOICE"), 2);
    EXPECT_EQ(seen, "CHOICE");
    SETKEY(kKeyF1, nullptr);
}

TEST_F(PromptMenuTest, QuickColourIsTakenFromTheFirstPrompt) {
    resetPromptMenus();
    SETCOLOR("W/B,GR+/R");
    ATPROMPT(1, 0, "A");
    SETCOLOR(kColour);
    EXPECT_EQ(SETQUICK().substr(0, 9), "W/B,GR+/R");
    ATPROMPT(1, 5, "B");
    EXPECT_EQ(h().attrAt(1, 5), colorPairToAttr("W/B"));
    h().key(kKeyEsc);
    MENUTO(1);
}

}  // namespace
}  // namespace dovrel
