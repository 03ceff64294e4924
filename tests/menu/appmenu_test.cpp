// The application's menu tree: bar prompts and their keys, every pull-down
// prompt's shown length, hot letter, state, message and command, the quick
// keys, and the styling every pull-down gets.
#include "menu/appmenu.h"

#include <gtest/gtest.h>

#include "menu/qelbar.h"
#include "menu/qelmenu.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

// Builds the application's menu bar under a known colour string and compares the resulting tree
// with tables of expected values. SetUp() makes a new bar for each test, and find() reaches a
// prompt by its identifier at whatever depth it sits. The tests then read the tree directly, ask
// MENUEVENT() for a prompt's command, or let BarUpdate() visit the menus. Column positions need
// Display() to run first.
constexpr const char* kBarColor = "R/BG,W+/R,,W+/BG,W+/R";

class AppMenuTree : public test::Scenario {
protected:
    int rows() const override { return 0; }
    void SetUp() override {
        Scenario::SetUp();
        resetConsole();
        // Has to come before G_MENU(): the colour test expects the bar to carry the pairs of this
        // string, even though the colour is set again right after the build.
        SETCOLOR(kBarColor);
        bar = G_MENU();
        SETCOLOR("");
    }
    // The pull-down prompt with this identifier, searched through cascades.
    const QelPrompt* find(int id, const QelMenu** holder = nullptr) {
        // A std::function rather than auto, because the lambda calls itself by name to descend
        // into cascades.
        std::function<const QelPrompt*(const QelMenu&)> walk = [&](const QelMenu& m) -> const QelPrompt* {
            for (const QelPrompt& p : m.prompts) {
                if (p.id == id) {
                    // The holder is the menu that directly contains the prompt. For 263 that is a
                    // cascade, since the File pull-down's own list does not include it.
                    if (holder) *holder = &m;
                    return &p;
                }
                if (p.submenu)
                    if (const QelPrompt* q = walk(*p.submenu)) return q;
            }
            return nullptr;
        };
        for (const QelPrompt& p : bar->prompts)
            if (p.submenu)
                if (const QelPrompt* q = walk(*p.submenu)) return q;
        return nullptr;
    }
    std::shared_ptr<QelBar> bar;
};

TEST_F(AppMenuTree, BarPromptsTextsColumnsAndActivationKeys) {
    struct Case {
        int id;
        const char* text;
        // Each prompt starts where the one before it ends: " File " starts at 4 and is 6
        // characters long, so " Index " starts at 10, and its 7 characters put " Fields " at 17.
        int firstColumn;
        int key;
    } cases[] = {{10, " \xF0 ", 1, 240},    {20, " File ", 4, 289},  {30, " Index ", 10, 279},
                 {40, " Fields ", 17, 287}, {50, " Edit ", 25, 274}, {60, " Record ", 31, 275},
                 {70, " Window ", 39, 273}, {90, " Help ", 47, 291}};
    ASSERT_EQ(bar->prompts.size(), std::size(cases));
    bar->Display();  // lays the bar out
    // There is one key more than there are prompts. Entry 0 belongs to no prompt, so the key of
    // prompt i is found at i + 1.
    ASSERT_EQ(bar->activateKeys().size(), std::size(cases) + 1);
    EXPECT_EQ(bar->activateKeys()[0], 5001);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(bar->prompts[i].id, c.id);
        EXPECT_EQ(bar->prompts[i].text, c.text) << c.id;
        EXPECT_EQ(bar->promptColumns[i], c.firstColumn) << c.id;
        EXPECT_EQ(bar->activateKeys()[i + 1], c.key) << c.id;
        ASSERT_NE(bar->prompts[i].submenu, nullptr) << c.id;
        EXPECT_EQ(bar->prompts[i].submenu->TopRow, 3) << c.id;
        // The pull-down's left edge lines up with the first column of its bar prompt, which ties
        // the menus to the bar's text lengths: a longer prompt shifts those to its right.
        EXPECT_EQ(bar->prompts[i].submenu->LeftColumn, c.firstColumn) << c.id;
    }
    EXPECT_TRUE(bar->MouseActive);
    EXPECT_EQ(bar->row, 1);
}

TEST_F(AppMenuTree, EveryPullDownPrompt) {
    struct Case {
        int id;
        int length;
        char hot;
        bool active;
        const char* message;
        // Zero means that MENUEVENT() has no command for the prompt, as for 260, 216 and 214. This
        // is separate from the active state: 211 is inactive and still maps to 1102.
        int command;
    } cases[] = {
        {101, 7, 'A', true, "About the QEL", 1101},
        {211, 7, 'N', false, "Create a New Database File", 1102},
        {212, 25, 'O', true, "Open a Database File", 1103},
        {213, 6, 'C', true, "Close Database File", 1104},
        {217, 15, 'V', true, "View a Text File", 1161},
        {260, 6, 'P', true, "Print...", 0},
        {27, 25, 'X', true, "Quit Dovrel...", 1122},
        {261, 8, 'F', true, "Print File based on criteria", 1118},
        {263, 18, 'S', true, "Print File structure", 1120},
        {221, 7, 'N', true, "Create New Index", 1106},
        {222, 36, 'O', true, "Open a Existing Index", 1107},
        {223, 9, 'C', true, "Close all Index files", 1108},
        {225, 36, 'H', true, "Change Controlling Index order", 1110},
        {224, 27, 'E', true, "Change an index expression", 1109},
        {226, 36, 'R', true, "Reindex all index files", 1111},
        {234, 29, 'L', true, "Modify Fields in Window", 1115},
        {65, 17, 'V', true, "Display records in a Vertical format", 1138},
        {66, 19, 'H', true, "Display records in a Horizontal format", 1139},
        {216, 10, 'U', true, "Database Structure...", 0},
        {215, 19, 'D', true, "Display Database Structure", 1100},
        {214, 17, 'M', false, "Modify Database Structure", 0},
        {31, 34, 'C', true, "Edit Current Record", 1123},
        {32, 34, 'A', true, "Add Record to Database", 1124},
        {33, 17, 'U', true, "Duplicate Current Record", 1125},
        {34, 34, 'I', true, "Insert Blank Record", 1126},
        {35, 34, 'D', true, "Delete/undelete Group of Records", 1127},
        {36, 34, 'R', true, "Replace Field values for group of records", 1128},
        {37, 34, 'P', true, "Permanently remove deleted records", 1129},
        {38, 34, 'Z', true, "Permanently remove all records from current database", 1130},
        {41, 19, 'G', true, "Go to specific record", 1131},
        {42, 19, 'L', true, "Locate a record based on a locate command", 1132},
        {43, 19, 'S', true, "Seek a record based on an Index condition", 1133},
        {61, 24, 'N', true, "Change to next window by mouse or keyboard", 1134},
        {62, 24, 'P', true, "Change to previous window by mouse or keyboard", 1135},
        {63, 24, 'M', true, "Change window coordinates or position by mouse or keyboard", 1136},
        {64, 24, 'Z', true, "Toggle between Full screen and default size window", 1137},
        {81, 6, 'H', true, "Help on Dovrel", 1144},
        {82, 10, 'K', true, "Help on Keys in the system", 1145},
    };
    for (const Case& c : cases) {
        const QelPrompt* p = find(c.id);
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(static_cast<int>(p->text.size()), c.length) << c.id;
        // The '~' marker must be gone from the stored text, so the length above counts shown
        // characters only.
        EXPECT_EQ(p->text.find('~'), std::string::npos) << c.id;
        // The cast keeps a char from being sign-extended when it is compared with the wider key
        // code.
        EXPECT_EQ(p->hotkey, static_cast<unsigned char>(c.hot)) << c.id;
        EXPECT_EQ(p->active, c.active) << c.id;
        EXPECT_EQ(p->message, c.message) << c.id;
        EXPECT_EQ(MENUEVENT(c.id), c.command) << c.id;
    }
}

TEST_F(AppMenuTree, MenuSizesAndSeparators) {
    // Prompt counts including separators, and where the separators stand.
    struct Case {
        // Position in the bar counted from zero, not a prompt identifier: 1 is File, whose nine
        // entries are six prompts and three separators.
        int barIndex;
        std::vector<int> ids;  // 0 = separator
    } cases[] = {
        {0, {101}},
        {1, {211, 212, 213, 0, 217, 0, 260, 0, 27}},
        {2, {221, 222, 223, 0, 225, 224, 226}},
        {3, {234, 0, 65, 66, 0, 216}},
        {4, {31, 0, 32, 33, 34, 35, 0, 36, 37, 38}},
        {5, {41, 42, 43}},
        {6, {61, 62, 63, 64}},
        {7, {81, 82}},
    };
    for (const Case& c : cases) {
        const QelMenu& m = *bar->prompts[c.barIndex].submenu;
        // Sizes are asserted first because the loop below indexes both lists together.
        ASSERT_EQ(m.prompts.size(), c.ids.size()) << c.barIndex;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(m.prompts[i].id, c.ids[i]) << c.barIndex << "/" << i;
            if (c.ids[i] == 0) {
                EXPECT_TRUE(m.prompts[i].isSeparator()) << c.barIndex << "/" << i;
            }
        }
    }
}

TEST_F(AppMenuTree, QuickKeysInOrder) {
    // Pairs of prompt identifier and key code. The vectors are compared whole, so a missing, extra
    // or reordered entry fails. The order does not follow the bar: 31 from Edit comes before 234
    // from Fields.
    std::vector<std::pair<int, int>> expected = {{31, 13},  {234, 294}, {63, 306}, {27, 301},
                                                 {64, 300}, {225, 8},   {226, 305}};
    EXPECT_EQ(bar->quickKeys(), expected);
    // Alt-R opens Record; Recreate all (226) has Alt-N.
    EXPECT_FALSE(bar->isQuickKey(275));
    EXPECT_TRUE(bar->isActivateKey(275));
}

TEST_F(AppMenuTree, PullDownsAndCascadesAreStyledAlike) {
    int menus = 0;
    bar->BarUpdate([&](QelBar* b, QelMenu* m) {
        // BarUpdate() also calls back for the bar itself, with b set. Returning here keeps the bar
        // out of the count and m from being used on that call.
        if (b) return;
        ++menus;
        EXPECT_TRUE(m->shadow);
        EXPECT_EQ(m->border, 4);
        EXPECT_EQ(m->lettercolor, bar->LetterColor);
        EXPECT_TRUE(m->UseStyle);
        EXPECT_FALSE(m->winExplode);
    });
    // The count also proves that the callback ran: with no calls, the expectations inside it would
    // pass unnoticed.
    EXPECT_EQ(menus, 10);  // eight pull-downs and two cascades
    const QelMenu* holder = nullptr;
    ASSERT_NE(find(263, &holder), nullptr);
    // The cascade holding 263 must share its border and message colours with the File pull-down,
    // element 1 of the bar.
    EXPECT_EQ(holder->bordercolor, bar->prompts[1].submenu->bordercolor);
    EXPECT_EQ(holder->MessageColor, bar->prompts[1].submenu->MessageColor);
}

TEST_F(AppMenuTree, ColoursDeriveFromTheBarColour) {
    // An attribute is the background times 16 plus the foreground, and a plus sign adds 8 to the
    // foreground. Red (4) on cyan (3) gives 0x34; bright white (7 + 8) on red (4) gives 0x4F.
    EXPECT_EQ(colorPairToAttr(bar->StandardColor), 0x34);  // R/BG
    EXPECT_EQ(colorPairToAttr(bar->InverseColor), 0x4F);   // W+/R
    EXPECT_EQ(colorPairToAttr(bar->LetterColor), 0x3F);    // W+/BG
    // This pair does not appear in kBarColor. It keeps the bar's cyan background and takes bright
    // black as foreground: 3 times 16 plus 8 is 0x38.
    EXPECT_EQ(colorPairToAttr(bar->GrayedColor), 0x38);    // N+/BG
    const QelMenu& file = *bar->prompts[1].submenu;
    EXPECT_EQ(colorPairToAttr(file.MessageColor), 0x4F);  // the fifth pair
    EXPECT_EQ(colorPairToAttr(file.grayedcolor), 0x38);
}

}  // namespace
}  // namespace dovrel
