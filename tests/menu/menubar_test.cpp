// Scenario tests of the application's menu bar on the headless screen:
// what the menus draw, which keys and clicks reach which prompt, and what
// the bar gives back to the main loop.
#include <gtest/gtest.h>

#include <vector>

#include "menutest.h"

namespace dovrel::test {
namespace {

using Script = std::vector<int>;

TEST_F(AppBar, FirstTurnPullsDownTheFileMenu) {
    ASSERT_EQ(firstTurn(), std::nullopt);  // still in the menus when the input ends
    // " File " highlighted on the bar.
    EXPECT_EQ(test::cells(1, 4, 9), " File ");
    for (int c = 4; c <= 9; ++c) EXPECT_EQ(test::attr(1, c), kAttrInverse) << c;
    EXPECT_EQ(test::attr(1, 11), kAttrLetter);  // the I of " Index "
    EXPECT_EQ(test::attr(1, 12), kAttrBar);
    // Frame, style 4 (double top and bottom, single sides), rows 2-12,
    // columns 3-31, with nothing beyond it but the desktop; prompts on rows
    // 3-11, " Print" owning a cascade.
    EXPECT_EQ(test::picture(2, 3, 12, 32), R"(
╒═══════════════════════════╕▒
│  New...                   │▒
│  Open...                F │▒
│  Close                    │▒
│───────────────────────────│▒
│  View Text File           │▒
│───────────────────────────│▒
│  Print                   ►│▒
│───────────────────────────│▒
│  eXit               Alt-X │▒
╘═══════════════════════════╛▒
)");
    EXPECT_EQ(test::attr(3, 5), kAttrGrayed);  // " New..." greyed
    for (int c = 4; c <= 30; ++c) EXPECT_EQ(test::attr(4, c), kAttrInverse) << "Open highlighted, column " << c;
    EXPECT_EQ(test::attr(5, 6), kAttrLetter);  // hot C of " Close"
    EXPECT_EQ(test::attr(5, 7), kAttrBar);
    EXPECT_EQ(test::attr(11, 7), kAttrLetter);  // the marked X
    // Shadow: one row below to row 13, two columns right to column 33.
    const uint8_t shadowAttr = test::attr(13, 33);
    EXPECT_NE(shadowAttr, 0x17);
    EXPECT_EQ(test::attr(13, 5), shadowAttr);
    EXPECT_EQ(test::attr(3, 32), shadowAttr);
    EXPECT_EQ(test::attr(3, 33), shadowAttr);
    EXPECT_EQ(test::attr(13, 34), 0x17);
    EXPECT_EQ(test::attr(14, 10), 0x17);
    EXPECT_EQ(test::attr(2, 33), 0x17);
    // The highlighted prompt's message on the last row.
    EXPECT_EQ(test::cells(24, 0, 19), "Open a Database File");
    EXPECT_EQ(test::attr(24, 0), kAttrInverse);
    EXPECT_EQ(bar->MenuSelection(), kPromptFileOpen);
}

TEST_F(AppBar, EditMenuIsTheTallest) {
    ASSERT_EQ(key(kKeyAlt('E')), std::nullopt);
    EXPECT_EQ(test::picture(2, 24, 13, 61), R"(
╒════════════════════════════════════╕
│  Change record               Enter │
│────────────────────────────────────│
│  Add record                      A │
│  dUplicate record                  │
│  Insert blank record           Ins │
│  Delete/undelete record...       D │
│────────────────────────────────────│
│  Replace...                      R │
│  Pack                            P │
│  Zap                             Z │
╘════════════════════════════════════╛
)");
    EXPECT_EQ(test::cells(24, 0, 18), "Edit Current Record");
}

TEST_F(AppBar, FieldsOpensWithAltSAndTheStructureCascadeWithU) {
    in().keys("u");
    ASSERT_EQ(key(kKeyAlt('S')), std::nullopt);
    // Fields at column 17, width 29 + 2: right column 47. The cascade: two
    // rows below the chosen prompt, four columns left of the pull-down's
    // right edge.
    EXPECT_EQ(test::picture(2, 16, 12, 64), R"(
╒═══════════════════════════════╕▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
│  modify field List...   Alt-L │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
│───────────────────────────────│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
│  Vertical records             │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
│  Horizontal records           │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
│───────────────────────────────│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
│  strUcture                   ►│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
╘═════════════════════════╒═════════════════════╕
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│  Display structure  │
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│  Modify structure   │
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒╘═════════════════════╛
)");
    EXPECT_EQ(test::attr(10, 44), kAttrInverse);
    EXPECT_EQ(test::attr(11, 45), kAttrGrayed);  // " Modify structure" is never active
    EXPECT_EQ(test::cells(24, 0, 25), "Display Database Structure");
}

// Whole paths through the menus: the key given to Activate, the keys that
// follow, and the prompt the bar returns (nullopt: still in the menus when
// the keys ran out).
TEST_F(AppBar, KeyPathsThroughTheMenus) {
    struct Case {
        const char* what;
        int first;
        Script rest;
        std::optional<int> result;
    } cases[] = {
        {"Enter on the first active File prompt", kKeyAlt('F'), {kKeyEnter}, kPromptFileOpen},
        {"Up wraps to the last prompt", kKeyAlt('F'), {kKeyUp, kKeyEnter}, kPromptExit},
        {"Down skips separators", kKeyAlt('F'), {kKeyDown, kKeyDown, kKeyEnter}, kPromptViewText},
        {"Enter opens a cascade",
         kKeyAlt('F'),
         {kKeyUp, kKeyUp, kKeyEnter, kKeyDown, kKeyEnter},
         kPromptPrintStructure},
        {"hot letters choose at once", kKeyAlt('F'), {'p', 's'}, kPromptPrintStructure},
        {"hot letters ignore case", kKeyAlt('I'), {'h'}, kPromptIndexOrder},
        {"an inactive prompt's letter does nothing", kKeyAlt('F'), {'n'}, std::nullopt},
        {"then another letter chooses", kKeyAlt('F'), {'n', 'c'}, kPromptFileClose},
        {"Esc closes only the cascade", kKeyAlt('F'), {'p', kKeyEsc, kKeyUp, kKeyEnter}, kPromptViewText},
        {"Esc twice leaves the bar", kKeyAlt('F'), {kKeyEsc, kKeyEsc}, 0},
        {"Esc, then Enter reopens", kKeyAlt('F'), {kKeyEsc, kKeyEnter, kKeyEnter}, kPromptFileOpen},
        {"Left from the first bar prompt opens Help",
         kKeyAlt('F'),
         {kKeyLeft, kKeyLeft, kKeyEnter},
         kPromptHelpText},
        {"Right from the last wraps to the system menu", kKeyAlt('H'), {kKeyRight, kKeyEnter}, kPromptAbout},
        {"Right opens the next pull-down", kKeyAlt('F'), {kKeyRight, kKeyEnter}, kPromptIndexNew},
        {"Alt alone only highlights", kKeyAltAlone, {kKeyEnter, kKeyEnter}, kPromptAbout},
        {"Alt alone, Right, Enter", kKeyAltAlone, {kKeyRight, kKeyEnter, kKeyEnter}, kPromptFileOpen},
        {"a bar letter with only the bar highlighted", kKeyAltAlone, {'w', 'z'}, kPromptZoom},
        {"Alt alone leaves the bar like Esc", kKeyAlt('F'), {kKeyAltAlone, kKeyAltAlone}, 0},
        {"Alt-R opens Record, not prompt 226", kKeyAlt('R'), {kKeyEnter}, kPromptGoto},
        {"an Alt letter switches pull-downs", kKeyAlt('F'), {kKeyAlt('W'), kKeyEnter}, kPromptNextWindow},
        {"Alt letter from a cascade", kKeyAlt('F'), {'p', kKeyAlt('I'), kKeyEnter}, kPromptIndexNew},
        {"quick key in a pull-down", kKeyAlt('I'), {kKeyAlt('X')}, kPromptExit},
        {"quick key in a cascade", kKeyAlt('F'), {'p', kKeyAlt('X')}, kPromptExit},
        {"Backspace in a pull-down", kKeyAlt('F'), {kKeyBackspace}, kPromptIndexOrder},
        {"Fields: Down lands on Vertical", kKeyAlt('S'), {kKeyDown, kKeyEnter}, kPromptVertical},
        {"the structure cascade", kKeyAlt('S'), {'u', 'd'}, kPromptDisplayStructure},
        {"Modify structure cannot be chosen", kKeyAlt('S'), {'u', 'm'}, std::nullopt},
        {"Tab is no menu key on the bar", kKeyAlt('F'), {kKeyTab, kKeyEnter}, kPromptFileOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        for (int k : c.rest) in().key(k);
        EXPECT_EQ(key(c.first), c.result);
    }
}

TEST_F(AppBar, QuickKeysChooseWithoutShowingMenus) {
    const std::string before = SAVESCREEN(0, 0, 23, 79);
    EXPECT_EQ(key(kKeyEnter), kPromptChangeRecord);
    EXPECT_EQ(MENUEVENT(kPromptChangeRecord), kCmdChangeRecord);
    EXPECT_EQ(key(kKeyBackspace), kPromptIndexOrder);
    EXPECT_EQ(key(kKeyAlt('X')), kPromptExit);
    EXPECT_EQ(MENUEVENT(kPromptExit), kCmdExit);
    EXPECT_EQ(key(kKeyAlt('L')), kPromptFieldList);
    EXPECT_EQ(key(kKeyAlt('N')), kPromptReindex);
    EXPECT_EQ(MENUEVENT(kPromptReindex), kCmdReindex);
    EXPECT_EQ(SAVESCREEN(0, 0, 23, 79), before);
    // A quick key whose prompt is inactive is not the bar's.
    bar->PromptActive(kPromptChangeRecord, false);
    EXPECT_EQ(key(kKeyEnter), 0);
    // Nor is one whose bar prompt is greyed.
    bar->PromptActive(kPromptIndex, false);
    EXPECT_EQ(key(kKeyBackspace), 0);
    EXPECT_EQ(SAVESCREEN(0, 0, 23, 79), before);
}

TEST_F(AppBar, TheLayoutPromptsFollowTheirActiveFlags) {
    // The main loop sets 65 and 66 through the bar each turn.
    EXPECT_FALSE(bar->PromptActive(kPromptVertical, false));
    EXPECT_TRUE(bar->PromptActive(kPromptHorizontal, true));
    EXPECT_FALSE(bar->PromptActive(kPromptVertical));
    in().key(kKeyDown);
    in().key(kKeyEnter);
    EXPECT_EQ(key(kKeyAlt('S')), kPromptHorizontal);  // Down passes the inactive 65
    bar->PromptActive(kPromptVertical, true);
    bar->PromptActive(kPromptHorizontal, false);
    // Down to 65, Down past the inactive 66 to str~Ucture, whose cascade
    // Enter opens, and Enter there chooses Display structure.
    for (int k : {kKeyDown, kKeyDown, kKeyEnter, kKeyEnter}) in().key(k);
    EXPECT_EQ(key(kKeyAlt('S')), kPromptDisplayStructure);
}

TEST_F(AppBar, KeysThatAreNotTheBarsGiveZeroAndDrawNothing) {
    const std::string before = SAVESCREEN(0, 0, 23, 79);
    for (int k :
         {kKeyEsc, kKeyUp, kKeyLeft, static_cast<int>('F'), static_cast<int>('x'), kKeyF10, kKeyAltDigit(1)})
        EXPECT_EQ(key(k), 0) << k;
    EXPECT_EQ(SAVESCREEN(0, 0, 23, 79), before);
}

TEST_F(AppBar, AGreyedBarIgnoresEveryKeyAndClick) {
    for (QelPrompt& p : bar->prompts) p.active = false;
    bar->Display();
    const std::string before = SAVESCREEN(0, 0, 23, 79);
    for (int k : {kKeyAlt('F'), kKeyAltAlone, kKeyEnter, kKeyBackspace, kKeyAlt('X'), 240})
        EXPECT_EQ(key(k), 0) << k;
    click(1, 5);
    EXPECT_EQ(turn(), 0);
    EXPECT_EQ(SAVESCREEN(0, 0, 23, 79), before);
    // The greyed prompts show in the greyed colour, hot letters too.
    EXPECT_EQ(test::attr(1, 5), kAttrGrayed);
}

TEST_F(AppBar, ChoosingPutsBackWhatWasUnderTheMenus) {
    const std::string before = SAVESCREEN(0, 0, 23, 79);
    in().keys("p");
    in().key(kKeyDown);
    in().key(kKeyEnter);
    EXPECT_EQ(key(kKeyAlt('F')), kPromptPrintStructure);
    EXPECT_EQ(SAVESCREEN(0, 0, 23, 79), before);
    bar->Hide();
    // The row under the bar is the desktop again.
    EXPECT_EQ(test::ch(1, 5), 0xB1);
    EXPECT_FALSE(bar->onScreen());
}

TEST_F(AppBar, WrapOffStopsAtTheEnds) {
    SET(kSetWrap, false);
    in().key(kKeyLeft);
    in().key(kKeyEnter);
    in().key(kKeyEnter);
    EXPECT_EQ(key(kKeyAltAlone), kPromptAbout);  // Left on the first prompt does nothing
    in().key(kKeyUp);
    in().key(kKeyEnter);
    EXPECT_EQ(key(kKeyAlt('F')), kPromptFileOpen);  // Up from the first active prompt stays
}

TEST_F(AppBar, WithConfirmOnAHotLetterOnlyMoves) {
    SET(kSetConfirm, true);
    in().keys("c");
    ASSERT_EQ(key(kKeyAlt('F')), std::nullopt);
    EXPECT_EQ(test::attr(5, 10), kAttrInverse);
    restart();
    SET(kSetConfirm, true);
    in().keys("c");
    in().key(kKeyEnter);
    EXPECT_EQ(key(kKeyAlt('F')), kPromptFileClose);
    // A bar letter highlights its prompt without opening the pull-down.
    restart();
    SET(kSetConfirm, true);
    in().keys("e");
    ASSERT_EQ(key(kKeyAltAlone), std::nullopt);
    EXPECT_EQ(test::attr(1, 26), kAttrInverse);
    EXPECT_EQ(test::ch(2, 24), 0xB1);
}

TEST_F(AppBar, FirstClickHighlightsSecondClickChooses) {
    click(5, 10);  // " Close"
    ASSERT_EQ(key(kKeyAlt('F')), std::nullopt);
    EXPECT_EQ(test::attr(5, 10), kAttrInverse);
    EXPECT_EQ(test::attr(4, 10), kAttrBar);
    EXPECT_EQ(test::cells(24, 0, 18), "Close Database File");
    restart();
    click(5, 10);
    click(5, 10);
    EXPECT_EQ(key(kKeyAlt('F')), kPromptFileClose);
}

TEST_F(AppBar, ClicksOnTheBar) {
    // From the desktop a click on a bar prompt opens its pull-down.
    click(1, 12);
    click(4, 14);
    click(4, 14);
    EXPECT_EQ(turn(), kPromptIndexOpen);
    // A click on the bar row away from every prompt is not the bar's.
    click(1, 70);
    EXPECT_EQ(turn(), 0);
    // Inside the loop a click on another bar prompt moves there.
    // A click on the pull-down's highlighted prompt chooses it.
    in().key(kKeyAlt('F'));
    click(1, 27);
    click(3, 30);
    EXPECT_EQ(turn(), kPromptChangeRecord);
    // A click on a cascade prompt: first highlights, second chooses.
    in().key(kKeyAlt('F'));
    in().keys("p");
    click(12, 30);
    click(12, 30);
    EXPECT_EQ(turn(), kPromptPrintStructure);
}

TEST_F(AppBar, RightButtonClosesThenLeaves) {
    click(10, 50, kMouseRight);
    click(10, 50, kMouseRight);
    EXPECT_EQ(key(kKeyAlt('F')), 0);
}

TEST_F(AppBar, DraggingMovesTheHighlightWithoutChoosing) {
    mouse(1, 5, kMouseLeft);   // press on " File "
    mouse(1, 12, kMouseLeft);  // drag along the bar to " Index "
    mouse(5, 12, kMouseLeft);  // and down into its pull-down
    mouse(5, 12, 0);           // release
    ASSERT_EQ(turn(), std::nullopt);
    EXPECT_EQ(test::cells(1, 10, 16), " Index ");
    EXPECT_EQ(test::attr(1, 11), kAttrInverse);
    EXPECT_EQ(test::ch(2, 9), 0xD5);             // Index's frame
    EXPECT_EQ(test::attr(5, 12), kAttrInverse);  // " Close..." highlighted
    EXPECT_EQ(test::ch(3, 5), 0xB1);             // File's pull-down is gone
    EXPECT_EQ(test::cells(24, 0, 20), "Close all Index files");
    // The same drag, then a fresh click on the highlighted prompt chooses it.
    restart();
    mouse(1, 5, kMouseLeft);
    mouse(1, 12, kMouseLeft);
    mouse(5, 12, kMouseLeft);
    mouse(5, 12, 0);
    click(5, 12);
    EXPECT_EQ(turn(), kPromptIndexClose);
}

}  // namespace
}  // namespace dovrel::test
