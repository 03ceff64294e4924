// Shared fixture of the menu tests: a headless 25-row screen with the
// settings the application runs with (wrap on, messages on the last row,
// left-aligned), a fresh mouse, and helpers to read cells and to drive the
// menu bar the way the main loop does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "menu/appmenu.h"
#include "menu/qelbar.h"
#include "menu/qelmenu.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/input.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "screen/qelmouse.h"
#include "support/screenread.h"
#include "support/scenario.h"

namespace dovrel::test {

inline constexpr const char* kBarColor = "R/BG,W+/R,,W+/BG,W+/R";
inline constexpr uint8_t kAttrBar = 0x34;      // R/BG
inline constexpr uint8_t kAttrInverse = 0x4F;  // W+/R
inline constexpr uint8_t kAttrLetter = 0x3F;   // W+/BG
inline constexpr uint8_t kAttrGrayed = 0x38;   // N+/BG

class MenuScreen : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SET(kSetWrap, true);
        SET(kSetMessage, 24);
        SET(kSetMCenter, false);
        MOUSESYS(std::make_shared<QelMouse>());
        // A desktop that differs from everything the menus draw.
        videoScreen().fill(0, 0, 24, 79, 0xB1, 0x17);
    }
    // A fresh screen, settings and mouse, as at the start of a test.
    void restart() {
        TearDown();
        SetUp();
    }

    HeadlessBackend& in() { return session_->backend(); }
    // Mouse events as a hand makes them: a moment passes after each, so the
    // program sees each one before the next arrives (a press that is not
    // yet taken would otherwise be overtaken by the next).
    void click(int row, int col, int button = kMouseLeft) {
        in().click(row, col, button);
        in().pause(200);
    }
    void mouse(int row, int col, int buttons) {
        in().mouse(row, col, buttons);
        in().pause(200);
    }
    // Runs f; the end of the input script inside the menus stops it there
    // (nullopt), leaving the screen as the menus drew it.
    template <class F>
    static std::optional<int> untilScriptEnds(F&& f) {
        try {
            return f();
        } catch (const ScriptEnded&) {
            return std::nullopt;
        }
    }
};

// The application's bar on a desktop, driven as the main loop drives it.
class AppBar : public MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        SETCOLOR(kBarColor);
        bar = G_MENU();
        SETCOLOR("");
        bar->Display();
    }
    // One turn of the main loop's menu step with a key already read.
    std::optional<int> key(int k) {
        return untilScriptEnds([&] { return bar->Activate(k); });
    }
    // The first turn after a start without keystrokes: File pulled down.
    std::optional<int> firstTurn() {
        bar->menusActive = true;
        bar->BarChoice(2, false);
        bar->MenuChoice(1, false);
        return untilScriptEnds([&] { return bar->Activate(); });
    }
    // A turn that reads the next event first, as the main loop does.
    std::optional<int> turn() {
        return untilScriptEnds([&] {
            QelMouse& mouse = MOUSESYS();
            mouse.MouseRead();
            return mouse.Ascii() != 0 ? bar->Activate(mouse.Ascii()) : bar->Activate();
        });
    }

    std::shared_ptr<QelBar> bar;
};

}  // namespace dovrel::test
