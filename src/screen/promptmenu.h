// Light-bar prompt menus: a few prompts placed anywhere on the screen, one of
// them highlighted at a time and chosen with Enter or its quick letter.
//
// A caller writes the prompts one by one with ATPROMPT, each at a row and
// column of its choosing, then calls MENUTO, which runs the menu over them
// and returns the number of the chosen prompt. The family spells these two
// with two leading underscores, which C++ reserves.
//
// Prompt text: an "&" marks the next character as the quick letter; every
// "&" is dropped when the text is shown. Without "&" the quick letter is the
// first non-blank character; a text of blanks has none. The quick key is
// the text after the first "&" (or from the first non-blank on), upper case;
// only its first character is compared with keys.
//
// Colours: the quick letter is drawn in the first pair of the quick-letter
// colour, which the first ATPROMPT of the run takes from the colour in force
// (unless SETQUICK gave one first) and which stays for the run. The bar
// colour of a specification is the text after its first comma, so that its
// first pair is the given specification's enhanced pair; the highlighted
// prompt is drawn in it.
//
// Guarantees: MENUTO gives back the colour setting and the cursor (shape and
// position) on every way out, and empties the prompt list, so the next menu
// starts with no prompts. It reads keys only (no mouse).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace dovrel {

// Places a prompt: takes the current colour as the quick-letter colour when
// none is set, shows the prompt with PROMPTSAY in the current colour and adds
// it to the prompt list with its message (shown on the message row while
// the prompt is highlighted).
void ATPROMPT(int row, int col, const std::string& prompt, const std::string& message = "");

// Runs the menu over the prompts placed since the last menu. current gives
// the caller's variable's value (0 counts as 1); varName is what key bindings
// (SETKEY) receive as the variable being read. Keys: Home, End, Up/Left and
// Down/Right (wrapping at the ends when the menu-wrap setting 35 is on),
// Enter, a quick letter (highlights its prompt, then selects it), Esc (0)
// and the lone-Alt report (5001). The caller must have placed at least one
// prompt and pass a value between 0 and the number of prompts.
int MENUTO(const std::function<int()>& current, const std::string& varName = "");
int MENUTO(int current, const std::string& varName = "");

// Writes the prompt without "&" at (row, col) in colour's first pair, then
// its quick letter again in the first pair of quickColour; the cursor ends
// just after the text.
void PROMPTSAY(int row, int col, const std::string& prompt, const std::string& colour,
               const std::string& quickColour);
// The highlighted form: the prompt in the current colour's first pair, its
// quick letter in the first pair of the bar colour of the quick-letter
// colour; the cursor ends just after the text.
void PROMPT_HIL(int row, int col, const std::string& prompt);

// The quick key of a prompt text (see above); "" when it has none.
std::string QUICKKEY(const std::string& prompt);
// The 1-based position of the first character that is not a blank, 0 when
// there is none.
int NOTBLANK(const std::string& text);
// The text after the first comma; the whole text when there is none.
std::string BARCOLOR(const std::string& colour);
// With a colour: makes it the quick-letter colour and returns it. Without:
// the quick-letter colour, or the current colour when none is set yet.
std::string SETQUICK();
std::string SETQUICK(const std::string& colour);

// Forgets the prompt list and the quick-letter colour (a fresh run; tests).
void resetPromptMenus();

}  // namespace dovrel
