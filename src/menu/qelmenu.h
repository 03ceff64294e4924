// QelMenu: a pull-down menu, a framed and shadowed column of prompts that
// drops below a menu-bar prompt or cascades beside a prompt of another
// pull-down.
//
// It is a view (QelViewit) over its list of QelPrompt items: the base class
// scrolls, redraws and highlights lines through MenuLine, MenuSkipper and
// MenuStatus. On top of that it keeps the frame, the shadow and the screen
// saved under them, greyed and check-marked prompts, separators, hot
// letters, the message line and a reader of its own, which runs for
// cascades. A top-level pull-down never runs its reader: the bar's loop
// drives it through Up, Down, MenuChoice, Show, Hide and the mouse.
//
// Positions: `cur` is 1-based; kUnset means none was chosen yet, 0 means the
// user escaped. Geometry left at kUnsetGeometry is computed at the first
// Activate (TopRow 1, LeftColumn 1, width from the longest text, height from
// the number of prompts, cut to the screen).
//
// Guarantees:
//  - Up, Down and hot letters never land on a separator or an inactive
//    prompt; Enter and clicks never choose one.
//  - Hide puts back exactly what was under the frame and shadow.
//  - A menu never reaches past the screen: it is shifted left so its frame
//    and shadow end at the last column, and cut at the bottom.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu/qelprompt.h"
#include "views/qelviewit.h"

namespace dovrel {

class QelMenu : public QelViewit {
public:
    static constexpr int kUnset = -1;
    static constexpr int kUnsetGeometry = INT_MIN;

    // Geometry of the prompt area; absent parts are computed at the first
    // Activate. Colours derive from the colour setting current now.
    QelMenu(std::optional<int> top = std::nullopt, std::optional<int> left = std::nullopt,
            std::optional<int> bottom = std::nullopt, std::optional<int> right = std::nullopt);

    // ---- Read-only outside the class ----
    // True once the menu has been activated (its geometry computed); stays
    // true after Hide.
    bool active() const { return active_; }
    // True while the screen under the menu is saved (the menu is on screen).
    bool onScreen() const { return screenSaved_; }
    // The handle of the exploded frame (only with winExplode).
    std::optional<int> winHandle() const { return winHandle_; }

    // ---- Exported variables ----
    double winDelay = 0.02;                     // step delay of the exploding frame
    bool winExplode = false;                    // the frame explodes and implodes
    bool shadow = false;                        // the frame casts a shadow
    bool MouseActive = false;                   // handed to the mouse's Activate when the reader starts
    int cur = kUnset;                           // current prompt, 1-based
    std::function<void(QelMenu&)> MenuReader;   // the interactive reader (default STANDARDRE)
    bool Exception = false;                     // the reader ended through ExceptBlock
    std::function<bool(QelMenu&)> ExceptBlock;  // unhandled event; true ends the reader
    std::vector<QelPrompt> prompts;
    // The frame: a style number (1-5) or, when borderText is not empty, that
    // frame text.
    int border = 1;
    std::string borderText;
    std::string bordercolor;   // frame and separator lines
    std::string lettercolor;   // hot letters on lines not highlighted
    std::string grayedcolor;   // inactive prompts
    std::string MessageColor;  // the message line

    // ---- Building ----
    QelMenu& AddPrompt(int id, std::string_view text, std::optional<bool> active = std::nullopt,
                       bool checked = false, std::string message = {}, std::shared_ptr<QelMenu> submenu = nullptr);
    QelMenu& AddPromptLine();

    // ---- Prompt accessors: id absent = cur, or the last prompt when cur is
    // unset. An identifier held in a cascade addresses that cascade's prompt.
    // Not found: the default (0, false, "", none) and nothing changes. ----
    int PromptId(std::optional<int> id = std::nullopt, std::optional<int> value = std::nullopt);
    // Reading with an identifier held in a cascade answers whether it can be
    // chosen: it and the prompts leading to it are all active.
    bool PromptActive(std::optional<int> id = std::nullopt, std::optional<bool> value = std::nullopt);
    bool PromptCheck(std::optional<int> id = std::nullopt, std::optional<bool> value = std::nullopt);
    std::string PromptMessage(std::optional<int> id = std::nullopt,
                              std::optional<std::string> value = std::nullopt);
    std::shared_ptr<QelMenu> PromptSubMenu(std::optional<int> id = std::nullopt,
                                           std::optional<std::shared_ptr<QelMenu>> value = std::nullopt);

    // ---- Showing ----
    // Computes the geometry, draws the menu and, with runReader, runs
    // MenuReader. Returns MenuSelection(). (Hides the base class's
    // Activate(row) on purpose: a menu is always shown through its prompts.)
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    int Activate(std::optional<int> id, bool runReader = true);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    // Draws the menu (activating it the first time) without running the
    // reader. Returns MenuSelection().
    int Show(std::optional<int> id = std::nullopt);
    QelMenu& Hide();
    void Terminate() override;

    // ---- Moving ----
    QelViewit& Up(int count = 1) override;
    QelViewit& Down(int count = 1) override;
    // Paging has no meaning in a menu: these do nothing.
    QelViewit& PageUp() override;
    QelViewit& PageDown() override;
    QelViewit& Home() override;
    QelViewit& End() override;
    // The base highlight plus the current prompt's message on the message row.
    QelViewit& HighLight(bool flag = true) override;
    // The base de-highlight, then the message row cleared.
    QelViewit& DehighLight() override;

    // Sets cur when n is given and redraws around it unless redraw is false.
    int MenuChoice(std::optional<int> n = std::nullopt, bool redraw = true);
    // Identifier at the end of the path through this menu's cascades, or 0.
    int MenuSelection() const;
    // Index of the first active, non-separator prompt with that hot letter.
    int KeySeek(int key) const;
    // Index of the prompt holding id or leading to it through a cascade, 0
    // when none; with select, cur (and the cascades' cur) move to it.
    int FindId(int id, bool select = false);

    // The base class's callbacks.
    void MenuStatus(std::optional<int> status);
    int MenuSkipper(int n);
    std::string MenuLine(bool draw);

    bool validIndex(int i) const { return i >= 1 && i <= static_cast<int>(prompts.size()); }
    QelPrompt* current() { return validIndex(cur) ? &prompts[cur - 1] : nullptr; }
    const QelPrompt* current() const { return validIndex(cur) ? &prompts[cur - 1] : nullptr; }

    // Opens the current prompt's cascade beside this menu and runs its
    // reader; true when this menu's reader must end (a choice or an
    // exception).
    bool runCascade();

private:
    int firstActive() const;
    int rows() const { return BottomRow - TopRow + 1; }
    int seekActive(int step) const;
    void clampCur();
    void fitColumns();
    QelPrompt* addressed(std::optional<int> id);
    bool FindIdConst(int id) const;
    bool pathActive(int id) const;
    void saveUnder();
    void drawFrame();
    void clearMessage();

    bool active_ = false;
    bool screenSaved_ = false;
    std::string screen_;  // what lies under the frame and shadow
    int savedTop_ = 0, savedLeft_ = 0, savedBottom_ = 0, savedRight_ = 0;
    std::string st_, sb_;  // the frame cells where the scroll arrows go
    bool stSaved_ = false;
    std::optional<int> winHandle_;
};

// The standard reader of a menu (default MenuReader): runs until a choice,
// an escape (cur 0) or an exception.
void STANDARDRE(QelMenu& menu);

}  // namespace dovrel
