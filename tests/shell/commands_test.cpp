// The program's command records: every record the modules register, with
// the routine name, dispatch group and marks the main loop acts on; every
// command the menu tree and the key map name has a record; and a command
// brought by a test (one record, one prompt, one key) is chosen from the
// menu and by its key and runs as its record says.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "menu/qelbar.h"
#include "platform/console/keys.h"
#include "platform/files/process.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "shell/eventloop.h"
#include "shell/modules.h"
#include "support/scenario.h"
#include "support/testenv.h"
#include "support/waitsnap.h"
#include "ui/registry.h"

namespace dovrel {
namespace {

using test::Scenario;

// The commands the menu tree and the key map name that have no record.
// Exit is the loop's own (it ends the loop and is never dispatched) and
// File > New can never be chosen (its prompt is always inactive).
std::vector<std::string> mappedWithoutRecord() {
    std::vector<std::string> missing;
    auto check = [&](const std::string& where, int command) {
        if (command == kCmdExit || command == kCmdNewTable || findCommand(command)) return;
        missing.push_back(where + " -> " + std::to_string(command));
    };
    for (const auto& [prompt, command] : menuCommands()) check("prompt " + std::to_string(prompt), command);
    for (const KeyBinding& b : keyBindings()) check("key " + std::to_string(b.key), b.command);
    return missing;
}

class CommandRecords : public Scenario {};

TEST_F(CommandRecords, EveryRecordAsTheMainLoopDispatchesIt) {
    registerAllCommands();
    constexpr Dispatch A = Dispatch::Always, G = Dispatch::Greyed, P = Dispatch::Plain,
                       H = Dispatch::HorizontalOnly;
    struct Case {
        int id;
        const char* routine;
        Dispatch dispatch;
        bool changesTable;
        bool opensWindow;
    };
    // clang-format off
    std::vector<Case> cases = {
        {kCmdAbout, "G_ABOUT", A, false, false},          {kCmdHelp, "G_FVIEW", A, false, false},
        {kCmdKeyHelp, "G_FVIEW", A, false, false},        {kCmdViewText, "G_FVIEW", A, false, false},
        {kCmdOpenTable, "G_DATAOPEN", A, false, true},
        {kCmdDisplayStructure, "G_DISPSTRU", G, false, false}, {kCmdPrintStructure, "G_PRINTSTR", G, false, false},
        {kCmdPrintFile, "G_PRINTFIL", G, false, false},   {kCmdNewIndex, "G_INDEXCRE", G, false, false},
        {kCmdOpenIndex, "G_INDEXOPE", G, false, false},   {kCmdIndexOrder, "G_INDEXORD", G, false, false},
        {kCmdCloseIndexes, "G_INDEXCLO", G, false, false}, {kCmdReindex, "G_REINDEX", G, false, false},
        {kCmdModifyIndexExpr, "G_INDEXONE", G, false, false}, {kCmdSummary, "G_SUMMARY", G, false, false},
        {kCmdGoto, "G_GOTO", G, false, false},            {kCmdLocate, "G_LOCATE", G, false, false},
        {kCmdSeek, "G_SEEK", G, false, false},            {kCmdFieldList, "G_VIEWCREA", G, false, true},
        {kCmdInsertKey, "G_INSERT", G, true, false},      {kCmdInsertBlank, "G_INSERT", G, true, false},
        {kCmdDuplicate, "G_DUPLICAT", G, true, false},    {kCmdChangeRecord, "G_EDITREC", G, true, false},
        {kCmdAddRecord, "G_ADD", G, true, false},         {kCmdQuickDelete, "G_QUICKDEL", G, true, false},
        {kCmdDelete, "G_DELETE", G, true, false},         {kCmdReplace, "G_REPLACE", G, true, false},
        {kCmdPack, "G_PACK", G, true, false},             {kCmdZap, "G_ZAP", G, true, false},
        {kCmdCloseTable, "G_DATACLOS", P, false, false},  {kCmdNextWindow, "WINNEXT", P, false, false},
        {kCmdPrevWindow, "WINPREV", P, false, false},     {kCmdZoom, "WINZOOM", P, false, false},
        {kCmdMoveResize, "WINRESIZE", P, false, false},   {kCmdVertical, "G_RECORD", P, false, false},
        {kCmdHorizontal, "G_BROWSE", P, false, false},
        {kCmdUp, "", P, false, false},   {kCmdDown, "", P, false, false},     {kCmdHome, "", P, false, false},
        {kCmdEnd, "", P, false, false},  {kCmdTop, "", P, false, false},      {kCmdBottom, "", P, false, false},
        {kCmdPageUp, "", P, false, false}, {kCmdPageDown, "", P, false, false},
        {kCmdLeft, "", H, false, false}, {kCmdRight, "", H, false, false},    {kCmdPanHome, "", H, false, false},
        {kCmdPanEnd, "", H, false, false},
    };
    // clang-format on
    for (int n = 1; n <= kWindowSlots; ++n) cases.push_back({kCmdGotoWindow(n), "", P, false, false});
    for (const Case& c : cases) {
        const Command* r = findCommand(c.id);
        ASSERT_NE(r, nullptr) << c.id;
        EXPECT_TRUE(static_cast<bool>(r->handler)) << c.id;
        EXPECT_STREQ(r->routine, c.routine) << c.id;
        EXPECT_EQ(r->dispatch, c.dispatch) << c.id;
        EXPECT_EQ(r->changesTable, c.changesTable) << c.id;
        EXPECT_EQ(r->opensWindow, c.opensWindow) << c.id;
    }
    EXPECT_EQ(registeredCommands().size(), cases.size()) << "a record the table above does not know";
}

TEST_F(CommandRecords, EveryCommandTheMenuAndTheKeysNameHasARecord) {
    registerAllCommands();
    EXPECT_EQ(mappedWithoutRecord(), std::vector<std::string>{});
    // The check finds a prompt or key whose command nobody registered.
    addMenuItem(4, {299, " Orphan", "A prompt without its command", 1990});
    bindKey('t', 1991);
    EXPECT_EQ(mappedWithoutRecord(), (std::vector<std::string>{"prompt 299 -> 1990", "key 84 -> 1991"}));
    resetCommandSet();
    registerAllCommands();
    EXPECT_EQ(mappedWithoutRecord(), std::vector<std::string>{});
}

// A command added as a new one is: its handler, one record, one prompt in
// the Edit pull-down and one key of the main loop.
constexpr int kCmdTally = 1990;
constexpr int kPromptTally = 299;

class NewCommand : public Scenario {
protected:
    void SetUp() override {
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        Scenario::SetUp();
        ASSERT_TRUE(DBCREATE("t.dbf", std::vector<FieldSpec>{{"NAME", 'C', 8, 0}}));
    }
    void TearDown() override {
        Scenario::TearDown();
        std::filesystem::current_path(oldCwd_);
    }
    test::TempDir dir_;
    std::filesystem::path oldCwd_;
};

TEST_F(NewCommand, OneRecordAPromptAndAKeyAreAllItTakes) {
    struct Run {
        bool greyed;
        std::string routine;
    };
    std::vector<Run> runs;
    registerAllCommands();
    registerCommand({.id = kCmdTally,
                     .handler =
                         [&] {
                             bool greyed = true;
                             for (const QelPrompt& p : MENUSYS().prompts) greyed = greyed && !p.active;
                             runs.push_back({greyed, PROCNAME(0)});
                         },
                     .routine = "G_TALLY",
                     .dispatch = Dispatch::Greyed});
    addMenuItem(4, {kPromptTally, " Tally records", "Count the records", kCmdTally});
    bindKey('T', kCmdTally);

    test::WaitSnapshots snaps;
    backend().pause(50);
    backend().key(kKeyAlt('E'));  // the Edit pull-down, with the new prompt at its end
    backend().pause(5);
    backend().key('T');  // its hot letter chooses it
    backend().key('t');  // the key map's letter, either case
    MAIN({"t.dbf"});

    ASSERT_EQ(runs.size(), 2u);
    for (const Run& r : runs) {
        EXPECT_TRUE(r.greyed) << "a greyed command runs with the bar greyed";
        EXPECT_EQ(r.routine, "G_TALLY");
    }
    EXPECT_TRUE(snaps.seen("Tally records")) << "shown in the pull-down";

    // Without its record the same prompt and key do nothing.
    runs.clear();
    registerCommand({.id = kCmdTally});
    EXPECT_EQ(findCommand(kCmdTally), nullptr);
    WINDOW_ACT(true);
    EVENTPROCE(KEYBOARDEV('t'));
    EVENTPROCE(MENUEVENT(kPromptTally));
    EXPECT_TRUE(runs.empty());
    // And the program's own tree and keys come back.
    resetCommandSet();
    EXPECT_EQ(MENUEVENT(kPromptTally), kCmdNone);
    EXPECT_EQ(KEYBOARDEV('T'), 0);
}

}  // namespace
}  // namespace dovrel
