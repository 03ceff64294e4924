// Help and Key help from the Help menu of the running program, the help
// texts found beside the built program, and a missing help text.
#include "commands/helpview.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/console/backend.h"
#include "platform/console/keys.h"
#include "platform/files/process.h"
#include "shell/eventloop.h"
#include "support/scenario.h"
#include "support/testenv.h"
#include "support/screenread.h"
#include "support/waitsnap.h"
#include "ui/registry.h"

namespace dovrel {
namespace {

class HelpViewTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        snaps_ = std::make_unique<test::WaitSnapshots>();
        // Start-up types "F", "1", the name and Enter; the Open command
        // does nothing here, so the loop waits on the empty desktop.
        registerCommand(
            {.id = kCmdOpenTable, .handler = [] {}, .routine = "G_DATAOPEN", .dispatch = Dispatch::Always});
        registerHelpViewCommands();
        in().pause(50);
    }
    void TearDown() override {
        Scenario::TearDown();
        programDirectory("");
    }
    HeadlessBackend& in() { return session_->backend(); }
    void keys(std::initializer_list<int> codes) {
        for (int c : codes) {
            in().pause(100);
            in().key(c);
        }
    }
    // The lines of a help text as the build placed it beside the program.
    static std::vector<std::string> lines(const char* name) {
        std::ifstream f(test::binaryDir() / name);
        std::vector<std::string> out;
        for (std::string l; std::getline(f, l);) out.push_back(l);
        return out;
    }
    static std::string area(const std::string& shot, int r) { return test::snapshotRow(shot, r).substr(4, 70); }
    static std::string padded(std::string s) {
        s.resize(70, ' ');
        return s;
    }
    std::unique_ptr<test::WaitSnapshots> snaps_;
};

TEST_F(HelpViewTest, TheHelpTextsAreBesideTheBuiltProgramAndFitTheViewer) {
    for (const char* name : {kHelpFile, kKeyHelpFile}) {
        const std::vector<std::string> text = lines(name);
        ASSERT_GT(text.size(), 50u) << name;
        for (size_t i = 0; i < text.size(); ++i) {
            // Each line is read whole within the line length of 100, and
            // shows without panning in the viewer's 70 columns.
            EXPECT_LE(text[i].size(), 70u) << name << " line " << i + 1;
            for (char c : text[i]) EXPECT_TRUE(c >= ' ' && c <= '~') << name << " line " << i + 1;
        }
        EXPECT_EQ(programDirectory(test::binaryDir().string()), test::binaryDir().string());
        EXPECT_EQ(programDataFile(name), (test::binaryDir() / name).string());
    }
}

TEST_F(HelpViewTest, HelpAndKeyHelpFromTheHelpMenuPageToTheirEnds) {
    programDirectory(test::binaryDir().string());
    const std::vector<std::string> help = lines(kHelpFile), keyHelp = lines(kKeyHelpFile);
    ASSERT_FALSE(help.empty());
    ASSERT_FALSE(keyHelp.empty());
    keys({kKeyAlt('H'), 'H', kKeyCtrlPgDn, kKeyEsc, kKeyAlt('H'), 'K', kKeyCtrlPgDn, kKeyCtrlPgUp, kKeyEsc,
          kKeyAlt('X')});
    MAIN({"X"});
    const auto& shots = snaps_->shots();
    auto seen = [&](const std::string& tab, int row, const std::string& text) {
        for (const auto& s : shots)
            if (s.find(tab) != std::string::npos && area(s, row) == padded(text)) return true;
        return false;
    };
    EXPECT_TRUE(seen("File Name: Help Text ", 5, help.front()));
    EXPECT_TRUE(seen("File Name: Help Text ", 20, help.back()));
    EXPECT_TRUE(seen("File Name: Key Help Text ", 5, keyHelp.front()));
    EXPECT_TRUE(seen("File Name: Key Help Text ", 20, keyHelp.back()));
    EXPECT_EQ(in().pending(), 0u);
}

// F1 on the desktop opens Help; F1 again in Help opens Key Help over it,
// where F1 does nothing more; Esc there is back in Help, Esc again on the
// desktop.
TEST_F(HelpViewTest, F1OpensHelpAndAgainKeyHelp) {
    programDirectory(test::binaryDir().string());
    const std::vector<std::string> help = lines(kHelpFile), keyHelp = lines(kKeyHelpFile);
    ASSERT_FALSE(help.empty());
    ASSERT_FALSE(keyHelp.empty());
    keys({kKeyF1, kKeyF1, kKeyF1, kKeyEsc, kKeyEsc, kKeyAlt('X')});
    MAIN({"X"});
    // Each screen the program waited on, by what its viewer showed.
    std::vector<std::string> order;
    for (const auto& s : snaps_->shots()) {
        const char* now = s.find("File Name: Key Help Text ") != std::string::npos ? "key"
                          : s.find("File Name: Help Text ") != std::string::npos   ? "help"
                                                                                   : "desktop";
        if (std::string(now) == "help") {
            EXPECT_EQ(area(s, 5), padded(help.front()));
        } else if (std::string(now) == "key") {
            EXPECT_EQ(area(s, 5), padded(keyHelp.front()));
        }
        if (order.empty() || order.back() != now) order.push_back(now);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"desktop", "help", "key", "help", "desktop"}));
    EXPECT_EQ(in().pending(), 0u);
}

TEST_F(HelpViewTest, AMissingHelpTextGetsTheUnableToOpenBox) {
    test::TempDir empty;
    programDirectory(empty.path().string());
    keys({kKeyAlt('H'), 'K', 'x', kKeyAlt('X')});
    MAIN({"X"});
    EXPECT_TRUE(snaps_->seen("Unable to Open File"));
    EXPECT_FALSE(snaps_->seen("File Name:"));
    EXPECT_EQ(in().pending(), 0u);
}

}  // namespace
}  // namespace dovrel
