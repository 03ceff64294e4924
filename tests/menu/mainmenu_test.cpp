// The menus inside the whole program on the headless screen: the first turn
// after a start without arguments, leaving the program through the menu
// and its quick key, and the bar greyed while a modal command runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "menu/qelbar.h"
#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "ui/registry.h"
#include "shell/eventloop.h"
#include "shell/about.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

class ProgramMenus : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        // The screen as it stood at the last wait for input.
        ticker_ = addWaitTicker([this] { shot_ = videoScreen().cells(); });
        // Only the About box's record, doing nothing unless a test says:
        // the other real commands stay out.
        registerAboutCommands();
        replaceHandler(kCmdAbout, [] {});
    }
    void TearDown() override {
        removeWaitTicker(ticker_);
        Scenario::TearDown();
    }
    HeadlessBackend& in() { return session_->backend(); }
    // Start-up's first look at the mouse takes one key; scripted keys come
    // after it, as a user's would.
    void later() { in().pause(50); }
    Cell at(int r, int c) const { return shot_.at(static_cast<size_t>(r * 80 + c)); }
    std::string text(int r, int a, int b) const {
        std::string s;
        for (int c = a; c <= b; ++c) s.push_back(static_cast<char>(at(r, c).ch));
        return s;
    }

    std::vector<Cell> shot_;
    int ticker_ = 0;
};

TEST_F(ProgramMenus, StartedWithoutArgumentsTheFileMenuIsOpen) {
    MAIN({});
    ASSERT_EQ(shot_.size(), 25u * 80u);
    EXPECT_EQ(text(1, 4, 9), " File ");
    EXPECT_EQ(at(2, 3).ch, 0xD5);  // frame rows 2-12, columns 3-31
    EXPECT_EQ(at(12, 31).ch, 0xBE);
    EXPECT_EQ(text(3, 5, 10), " New..");
    EXPECT_EQ(text(4, 5, 12), " Open...");
    EXPECT_EQ(text(11, 5, 9), " eXit");
    // " Open..." current, " New..." greyed.
    EXPECT_NE(at(4, 6).attr, at(5, 7).attr);
    EXPECT_EQ(at(4, 6).attr, at(4, 29).attr);
    EXPECT_NE(at(3, 6).attr, at(5, 7).attr);
    EXPECT_NE(at(3, 6).attr, at(4, 6).attr);
    // The shadow reaches row 13 and column 33, and no further.
    EXPECT_EQ(at(13, 33).attr, at(3, 32).attr);
    EXPECT_NE(at(13, 34).attr, at(13, 33).attr);
    EXPECT_EQ(text(24, 0, 19), "Open a Database File");
}

TEST_F(ProgramMenus, ExitLeavesTheLoop) {
    struct Case {
        const char* what;
        std::vector<int> keys;
    } cases[] = {
        {"File > eXit", {kKeyUp, kKeyEnter}},
        {"the eXit hot letter", {'x'}},
        {"Alt-X with the menu open", {kKeyAlt('X')}},
        {"Alt-X on the desktop", {kKeyEsc, kKeyEsc, kKeyAlt('X')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        later();
        for (int k : c.keys) in().key(k);
        in().keys("zz");  // never read: the program has ended
        MAIN({});
        int left = 0;
        while (INKEY() == 'z') ++left;
        EXPECT_EQ(left, 2);
    }
}

TEST_F(ProgramMenus, LeavingTheMenusWithoutAChoiceKeepsTheProgramRunning) {
    later();
    in().key(kKeyEsc);
    in().key(kKeyEsc);
    in().key(kKeyEsc);  // Esc on the desktop does nothing
    MAIN({});
    EXPECT_EQ(in().pending(), 0u);
    EXPECT_EQ(at(3, 5).ch, at(20, 40).ch);  // the desktop where the menu was
}

TEST_F(ProgramMenus, TheBarIsGreyedWhileAModalCommandRuns) {
    std::vector<bool> activeDuring;
    replaceHandler(kCmdAbout, [&] {
        for (const QelPrompt& p : MENUSYS().prompts) activeDuring.push_back(p.active);
        // A key read by the command is the command's, not the bar's.
        EXPECT_EQ(MENUSYS().Activate(kKeyAlt('F')), 0);
    });
    later();
    in().key(kKeyLeft);   // File -> the system menu
    in().key(kKeyEnter);  // About
    MAIN({});
    ASSERT_EQ(activeDuring.size(), 8u);
    for (bool a : activeDuring) EXPECT_FALSE(a);
    for (const QelPrompt& p : MENUSYS().prompts) EXPECT_TRUE(p.active);
}

}  // namespace
}  // namespace dovrel
