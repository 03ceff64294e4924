// QelBar: the menu bar, a one-row strip of prompts that each own a pull-down.
//
// The bar draws itself, decides which keystrokes and clicks are its own
// (Alt alone, the Alt combination of a bar prompt's hot letter, the quick
// keys, clicks on its row), runs the interactive loop while the user moves
// through the menus, and returns the identifier of the prompt finally chosen.
// It knows nothing of what identifiers mean.
//
// Positions: `cur` is 1-based; kUnset means no position was ever chosen and
// 0 means the user left the bar. The path is the chain of current positions
// from the bar down through the open pull-downs; MenuSelection() is the
// identifier at its end.
//
// Guarantees:
//  - Activate never draws when every bar prompt is inactive (the bar greyed)
//    and then returns 0.
//  - A key or click that is not the bar's returns 0 and leaves the screen as
//    it was; the caller offers the event to the other handlers.
//  - A quick key returns its target's identifier without showing any menu,
//    and only when every prompt on the path to the target is active.
//  - Everything the bar draws is restored by Hide: the bar row and any open
//    pull-down go back to what was under them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "menu/qelprompt.h"

namespace dovrel {

class QelMenu;

// The activation key of a hot letter: the Alt combination of a letter A-Z
// (either case), the byte value itself for any other character.
int LETTERASAL(unsigned char letter);

class QelBar {
public:
    static constexpr int kUnset = -1;

    // A bar on screen row `row`; its colours derive from the colour setting
    // current now.
    explicit QelBar(int row = 0);
    QelBar(const QelBar&) = delete;
    QelBar& operator=(const QelBar&) = delete;

    // ---- Exported variables ----
    double winDelay = 0.02;                    // step delay handed to cascades
    bool winExplode = false;                   // cascades opened from the bar explode
    std::vector<int> promptColumns;            // screen column of each bar prompt (laid out by Display)
    bool menusActive = false;                  // the current bar prompt's pull-down is open
    bool MouseActive = false;                  // handed to the mouse's Activate when the loop starts
    std::function<void(QelBar&)> BarReader;    // the interactive loop (default STANDARDRE)
    bool Exception = false;                    // the loop ended because ExceptBlock asked it to
    std::function<bool(QelBar&)> ExceptBlock;  // unhandled event; true ends the loop (default GX)
    int cur = kUnset;                          // current bar prompt, 1-based
    int promptSpace = 0;                       // blank columns between bar prompts
    std::vector<QelPrompt> prompts;            // the bar's prompts
    int row;                                   // screen row of the bar
    std::string StandardColor;                 // the bar
    std::string InverseColor;                  // the highlighted bar prompt
    std::string LetterColor;                   // hot letters
    std::string GrayedColor;                   // inactive prompts

    // ---- Interaction ----
    // Offers one event to the bar: a key code, or no key for a mouse event
    // and for the first turn. Returns the chosen prompt identifier, or 0.
    int Activate(std::optional<int> key = std::nullopt);
    int Show(std::optional<int> key = std::nullopt) { return Activate(key); }
    // True when the event belongs to the bar; it has then been acted on.
    bool findkey(std::optional<int> key = std::nullopt);

    // ---- Drawing ----
    void Display();      // the whole bar, nothing highlighted (saves the row first)
    void Hide();         // the bar and its open menus off the screen
    void Highlight();    // the current prompt highlighted
    void DehighLight();  // the current prompt normal (lays the bar out when needed)
    void Left();         // previous active bar prompt
    void Right();        // next active bar prompt
    void Terminate();    // releases the bar's lists

    // ---- Building ----
    QelBar& AddMenuPrompt(int id, std::string_view text, std::optional<bool> active = std::nullopt,
                          bool checked = false, std::string message = {},
                          std::shared_ptr<QelMenu> submenu = nullptr);
    // Registers a quick key: `key` chooses prompt `id` anywhere in the tree.
    void PromptQuickKey(int id, int key);

    // ---- Positions ----
    // Sets the current bar prompt when n is given (redrawing unless redraw is
    // false); returns cur.
    int BarChoice(std::optional<int> n = std::nullopt, bool redraw = true);
    int BarSelection() const;
    // Sets the current pull-down's position; 0 when there is none.
    int MenuChoice(std::optional<int> n = std::nullopt, bool redraw = true);
    int MenuSelection() const;

    // ---- Prompt accessors (id absent = the current prompt, or the last one
    // when cur is unset). An identifier not on the bar is looked up in the
    // pull-downs. ----
    int PromptId(std::optional<int> id = std::nullopt, std::optional<int> value = std::nullopt);
    // For an identifier in a pull-down, reading answers whether the prompt
    // can be chosen now: it and every prompt leading to it are active.
    bool PromptActive(std::optional<int> id = std::nullopt, std::optional<bool> value = std::nullopt);
    bool PromptCheck(std::optional<int> id = std::nullopt, std::optional<bool> value = std::nullopt);
    std::string PromptMessage(std::optional<int> id = std::nullopt,
                              std::optional<std::string> value = std::nullopt);
    std::shared_ptr<QelMenu> PromptSubMenu(std::optional<int> id = std::nullopt,
                                           std::optional<std::shared_ptr<QelMenu>> value = std::nullopt);

    // ---- Keys ----
    bool isActivateKey(int key) const;
    bool isQuickKey(int key) const;
    // Index of the active bar prompt with that hot letter, or 0.
    int KeySeek(int key) const;
    const std::vector<int>& activateKeys() const { return ActivateKeys_; }
    const std::vector<std::pair<int, int>>& quickKeys() const { return quickkeys_; }

    // Calls fn with the bar, then with every pull-down of the tree,
    // depth-first in prompt order (a pull-down before its cascades). Exactly
    // one of the two pointers is set in each call.
    void BarUpdate(const std::function<void(QelBar*, QelMenu*)>& fn);

    // True while the bar row is saved (the bar is on screen).
    bool onScreen() const { return screenSaved_; }

private:
    bool valid(int i) const { return i >= 1 && i <= static_cast<int>(prompts.size()); }
    QelMenu* menuOf(int i) const;
    void sayPrompt(int i);
    void saveRow();
    std::vector<int> path() const;
    void setPath(const std::vector<int>& p);
    void openCurrent();  // menusActive, MenuChoice(1, false) and Show on cur's pull-down
    bool openCascade(QelMenu& menu, int lastKey);
    friend void STANDARDRE(QelBar& bar);

    bool colset_ = false;                         // the whole bar has been laid out and drawn
    bool screenSaved_ = false;                    // screen_ holds the row under the bar
    std::string screen_;                          // the bar row as it was before the bar was drawn
    std::vector<int> ActivateKeys_{5001};         // [0] Alt alone, [k] bar prompt k
    std::vector<std::pair<int, int>> quickkeys_;  // {prompt id, key code}
};

// The standard reader: the bar's interactive loop (default BarReader).
void STANDARDRE(QelBar& bar);

// The default exception handler. Offers the mouse object's last key to the
// bar's findkey; true ends the calling loop when the bar took the event and
// the key is a quick key, or always when cascade is set (the caller is a
// cascade's reader and must give control back to the bar's loop).
bool GX(QelBar& bar, bool cascade = false);

}  // namespace dovrel
