// QelPrompt: one line of a menu, on the menu bar or in a pull-down.
//
// A prompt carries its identifier, the text shown (code page 437 bytes, the
// "~" hot-letter marks already removed), whether it can be chosen, whether a
// check mark stands before it, the message shown while it is highlighted, its
// hot letter with that letter's position, and optionally the pull-down it
// opens (a cascade when the prompt sits in a pull-down itself).
//
// Guarantees: keypos always names a character of text (1-based) and hotkey is
// that character; a text with neither a "~" mark nor a non-blank character
// has keypos 0 and hotkey 0 (no hot letter). A separator is the prompt with identifier 0, text "\xC4" and
// inactive (QelPrompt::separator()).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dovrel {

class QelMenu;

// The one-byte text that marks a separator line (a single horizontal line
// character of code page 437).
inline constexpr std::string_view kSeparatorText = "\xC4";

class QelPrompt {
public:
    // text may mark its hot letter with "~" (" e~Xit" has hot letter X at
    // position 3); without a mark the first non-blank character is the hot
    // letter. active absent means "true when a text is given".
    QelPrompt(int id, std::string_view text, std::optional<bool> active = std::nullopt, bool checked = false,
              std::string message = {}, std::shared_ptr<QelMenu> submenu = nullptr);

    // The separator line: identifier 0, text "\xC4", inactive.
    static QelPrompt separator();

    bool isSeparator() const { return id == 0 && text == kSeparatorText; }

    int id;                            // prompt identifier; 0 for a separator
    std::string text;                  // the text as shown, without "~"
    bool active;                       // can be chosen; shown greyed when false
    bool checked;                      // a check mark is shown before the text
    std::shared_ptr<QelMenu> submenu;  // the pull-down this prompt opens, or none
    std::string message;               // shown on the message line while highlighted
    unsigned char hotkey;              // the hot letter: text[keypos - 1]
    int keypos;                        // the hot letter's position in text, 1-based
};

// The character a key code stands for, for comparing with hot letters: the
// code itself for 1..255, 0 (matches nothing) for every other code.
unsigned char keyChar(int key);

// Upper case of a hot letter or key character (ASCII letters only; other
// code page 437 bytes compare as they are).
unsigned char hotUpper(unsigned char c);

}  // namespace dovrel
