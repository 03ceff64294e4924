// QelMenu on its own: geometry and the right-edge shift, line drawing
// (check marks, cascade marks, greyed prompts), movement past separators and
// inactive prompts, scroll arrows, the message line, the accessors, and the
// cascade reader.
#include <gtest/gtest.h>

#include "menutest.h"

namespace dovrel::test {
namespace {

class Menu : public MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        SETCOLOR(kBarColor);
        menu = std::make_shared<QelMenu>();
        SETCOLOR("");
        menu->shadow = true;
        menu->border = 4;
        menu->MouseActive = true;
    }
    // A, separator, B (inactive), C, D (inactive): the shapes Up and Down
    // must step over.
    void fillMixed() {
        menu->AddPrompt(1, " A")
            .AddPromptLine()
            .AddPrompt(2, " B", false)
            .AddPrompt(3, " C")
            .AddPrompt(4, " D", false);
    }
    std::shared_ptr<QelMenu> menu;
};

TEST_F(Menu, GeometryFromTheLongestTextAndShiftedLeftAtTheRightEdge) {
    struct Case {
        int left;
        bool shadow;
        int expectLeft, expectRight;
    } cases[] = {
        {10, true, 10, 26},   // fits: right = left + 15 + 1
        {70, true, 60, 76},   // frame and shadow end at column 79
        {70, false, 62, 78},  // frame ends at column 79
    };
    const std::string box = R"(
╒═════════════════╕
│  fifteen chars! │
│  short          │
╘═════════════════╛
)";
    for (const Case& c : cases) {
        restart();
        menu->AddPrompt(1, " fifteen chars!").AddPrompt(2, " short");
        menu->TopRow = 3;
        menu->LeftColumn = c.left;
        menu->shadow = c.shadow;
        menu->Show();
        EXPECT_EQ(menu->LeftColumn, c.expectLeft) << c.left << c.shadow;
        EXPECT_EQ(menu->RightColumn, c.expectRight) << c.left << c.shadow;
        EXPECT_EQ(menu->BottomRow, 4);
        EXPECT_EQ(test::picture(2, menu->LeftColumn - 1, 5, menu->RightColumn + 1), box) << c.left << c.shadow;
        // Shown again after its owner put it back at its first column (as
        // the bar does when it lays itself out): the same place and width.
        menu->Hide();
        menu->LeftColumn = c.left;
        menu->Show();
        EXPECT_EQ(menu->LeftColumn, c.expectLeft) << c.left << c.shadow;
        EXPECT_EQ(menu->RightColumn, c.expectRight) << c.left << c.shadow;
        EXPECT_EQ(test::cells(3, menu->LeftColumn + 1, menu->LeftColumn + 15), " fifteen chars!");
    }
}

TEST_F(Menu, AMenuTallerThanTheScreenIsCutAndShowsScrollArrows) {
    for (int i = 1; i <= 8; ++i) menu->AddPrompt(i, " item " + std::to_string(i));
    menu->TopRow = 20;
    menu->LeftColumn = 5;
    menu->Show();
    EXPECT_EQ(menu->BottomRow, 22);  // MAXROW() - 2 with a shadow
    const int arrowCol = menu->RightColumn + 1;
    EXPECT_EQ(test::ch(20, arrowCol), 0xB3);  // at the top: the frame stays
    EXPECT_EQ(test::ch(22, arrowCol), 0x19);  // more below
    for (int i = 0; i < 3; ++i) menu->Down();
    EXPECT_EQ(menu->cur, 4);
    EXPECT_EQ(test::cells(22, 7, 12), "item 4");
    EXPECT_EQ(test::ch(20, arrowCol), 0x18);
    EXPECT_EQ(test::ch(22, arrowCol), 0x19);
    for (int i = 0; i < 4; ++i) menu->Down();
    EXPECT_EQ(menu->cur, 8);
    EXPECT_EQ(test::ch(22, arrowCol), 0xB3);  // the last prompt shown: no arrow below
    menu->Down();                             // wraps to the top
    EXPECT_EQ(menu->cur, 1);
    EXPECT_EQ(test::cells(20, 7, 12), "item 1");
    EXPECT_EQ(test::ch(20, arrowCol), 0xB3);
}

TEST_F(Menu, LinesShowCheckMarksCascadeMarksAndGreyedPrompts) {
    auto sub = std::make_shared<QelMenu>();
    sub->AddPrompt(9, " x");
    menu->AddPrompt(1, " plain")
        .AddPrompt(2, " checked", true, true)
        .AddPrompt(3, " cascade", true, false, "", sub);
    menu->AddPrompt(4, " grey", false, true, "", sub);
    menu->TopRow = 3;
    menu->LeftColumn = 10;
    menu->Show();
    const int right = menu->RightColumn;
    EXPECT_EQ(test::ch(4, 10), 0xFB);
    EXPECT_EQ(test::ch(3, 10), ' ');
    EXPECT_EQ(test::ch(5, right), 0x10);
    EXPECT_EQ(test::ch(3, right), ' ');
    // An inactive prompt shows neither mark, all in the greyed colour.
    EXPECT_EQ(test::ch(6, 10), ' ');
    EXPECT_EQ(test::ch(6, right), ' ');
    EXPECT_EQ(test::cells(6, 11, 15), " grey");
    EXPECT_EQ(test::attr(6, 12), kAttrGrayed);
    // The hot letter stands out on ordinary lines, not on the highlighted one.
    EXPECT_EQ(test::attr(3, 12), kAttrInverse);
    EXPECT_EQ(test::attr(4, 12), kAttrLetter);
    EXPECT_EQ(test::attr(4, 13), kAttrBar);
}

TEST_F(Menu, UpAndDownStepOverSeparatorsAndInactivePrompts) {
    struct Case {
        bool wrap;
        int from;
        bool down;
        int to;
    } cases[] = {
        {true, 1, true, 4},   // A -> C
        {true, 4, true, 1},   // C -> wraps to A
        {true, 1, false, 4},  // A -> wraps to C
        {true, 4, false, 1},  // C -> A
        {false, 4, true, 4},  // no wrap: stays
        {false, 1, false, 1},
    };
    for (const Case& c : cases) {
        restart();
        SET(kSetWrap, c.wrap);
        fillMixed();
        menu->TopRow = 3;
        menu->LeftColumn = 10;
        menu->Show();
        menu->MenuChoice(c.from);
        if (c.down)
            menu->Down();
        else
            menu->Up();
        EXPECT_EQ(menu->cur, c.to) << "wrap " << c.wrap << " from " << c.from << (c.down ? " down" : " up");
        EXPECT_EQ(menu->CurrentRow, 3 + c.to - 1);
        EXPECT_EQ(test::attr(menu->CurrentRow, 11), kAttrInverse);
    }
}

TEST_F(Menu, AMenuOpensOnItsFirstActivePrompt) {
    menu->AddPrompt(1, " off", false).AddPromptLine().AddPrompt(2, " on");
    menu->TopRow = 3;
    menu->LeftColumn = 10;
    EXPECT_EQ(menu->Show(), 2);
    EXPECT_EQ(menu->cur, 3);
    EXPECT_EQ(menu->KeySeek('o'), 3);  // the inactive " off" is passed over
}

TEST_F(Menu, MessageLine) {
    menu->AddPrompt(1, " one", true, false, "first message").AddPrompt(2, " two", true, false, "second");
    menu->TopRow = 3;
    menu->LeftColumn = 10;
    menu->Show();
    EXPECT_EQ(test::cells(24, 0, 12), "first message");
    menu->Down();
    EXPECT_EQ(test::cells(24, 0, 12), "second       ");
    SET(kSetMCenter, true);
    menu->HighLight();
    EXPECT_EQ(test::cells(24, 37, 42), "second");
    menu->Hide();
    EXPECT_EQ(test::cells(24, 30, 50), std::string(21, ' '));
    // Message row 0: no message line is drawn or cleared.
    restart();
    SET(kSetMessage, 0);
    menu->AddPrompt(1, " one", true, false, "first message");
    menu->TopRow = 3;
    menu->LeftColumn = 10;
    menu->Show();
    menu->Hide();
    EXPECT_EQ(test::ch(24, 0), 0xB1);
    EXPECT_EQ(test::ch(0, 0), 0xB1);
}

TEST_F(Menu, HideRestoresFrameAndShadowRegion) {
    fillMixed();
    menu->TopRow = 5;
    menu->LeftColumn = 20;
    const std::string before = SAVESCREEN(0, 0, 23, 79);
    menu->Show();
    EXPECT_NE(SAVESCREEN(0, 0, 23, 79), before);
    menu->Hide();
    EXPECT_EQ(SAVESCREEN(0, 0, 23, 79), before);
    EXPECT_TRUE(menu->active());
    // Shown again with the same geometry.
    menu->Show();
    EXPECT_EQ(menu->LeftColumn, 20);
    menu->Hide();
    EXPECT_EQ(SAVESCREEN(0, 0, 23, 79), before);
    // An exploding menu implodes back to the same screen.
    menu->winExplode = true;
    menu->Show();
    EXPECT_TRUE(menu->winHandle().has_value());
    EXPECT_EQ(test::ch(4, 19), 0xD5);
    menu->Hide();
    EXPECT_FALSE(menu->winHandle().has_value());
    EXPECT_EQ(SAVESCREEN(0, 0, 23, 79), before);
}

TEST_F(Menu, Accessors) {
    menu->AddPrompt(1, " one");
    menu->PromptMessage(std::nullopt, "set on the prompt just added");
    EXPECT_EQ(menu->prompts[0].message, "set on the prompt just added");
    auto sub = std::make_shared<QelMenu>();
    sub->AddPrompt(7, " seven").AddPrompt(8, " eight");
    menu->AddPrompt(2, " two", true, false, "", sub);
    // Unknown identifiers give the defaults and change nothing.
    EXPECT_EQ(menu->PromptId(99), 0);
    EXPECT_FALSE(menu->PromptActive(99, true));
    EXPECT_EQ(menu->PromptMessage(99, std::string("x")), "");
    EXPECT_EQ(menu->PromptSubMenu(99), nullptr);
    // An identifier in a cascade addresses the cascade's own prompt.
    menu->PromptActive(8, false);
    EXPECT_FALSE(sub->prompts[1].active);
    EXPECT_TRUE(menu->prompts[1].active);
    menu->PromptCheck(7, true);
    EXPECT_TRUE(sub->prompts[0].checked);
    // Reading answers whether it can be chosen: its path must be active too.
    EXPECT_TRUE(menu->PromptActive(7));
    menu->PromptActive(2, false);
    EXPECT_FALSE(menu->PromptActive(7));
    // FindId gives the index in this menu and, selecting, moves down the path.
    EXPECT_EQ(menu->FindId(8, true), 2);
    EXPECT_EQ(menu->cur, 2);
    EXPECT_EQ(sub->cur, 2);
    EXPECT_EQ(menu->FindId(0), 0);  // separators have no identity
}

// The reader runs for a menu of its own (a cascade): keys and clicks lead to
// a choice or an escape.
TEST_F(Menu, ReaderPaths) {
    struct Step {
        int key;  // 0: a left click at row
        int row = 0;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::optional<int> result;
        int cur;
    } cases[] = {
        {"Enter chooses", {{kKeyEnter}}, 1, 1},
        {"Down skips to C", {{kKeyDown}, {kKeyEnter}}, 3, 4},
        {"Tab is Down, Shift-Tab is Up", {{kKeyTab}, {kKeyTab}, {kKeyShiftTab}, {kKeyEnter}}, 3, 4},
        {"Esc escapes", {{kKeyEsc}}, 0, 0},
        {"Alt alone escapes", {{kKeyAltAlone}}, 0, 0},
        {"a hot letter chooses", {{'c'}}, 3, 4},
        {"an inactive letter does nothing", {{'b'}}, std::nullopt, 1},
        {"Enter on an inactive prompt does nothing", {{0, 5}, {kKeyEnter}}, std::nullopt, 3},
        {"first click highlights", {{0, 6}}, std::nullopt, 4},
        {"second click chooses", {{0, 6}, {0, 6}}, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        fillMixed();
        menu->TopRow = 3;
        menu->LeftColumn = 10;
        for (const Step& s : c.steps) {
            if (s.key)
                in().key(s.key);
            else
                click(s.row, 12);
        }
        EXPECT_EQ(untilScriptEnds([&] { return menu->Activate(std::nullopt); }), c.result);
        EXPECT_EQ(menu->cur, c.cur);
    }
}

TEST_F(Menu, ExceptBlockEndsTheReader) {
    fillMixed();
    menu->TopRow = 3;
    menu->LeftColumn = 10;
    int offered = 0;
    menu->ExceptBlock = [&](QelMenu&) { return ++offered == 2; };
    in().keys("xy");
    EXPECT_EQ(untilScriptEnds([&] { return menu->Activate(std::nullopt); }), 1);
    EXPECT_TRUE(menu->Exception);
    EXPECT_EQ(offered, 2);
}

}  // namespace
}  // namespace dovrel::test
