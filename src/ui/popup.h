// Message boxes: the centred popup (QELPOPUP), the one-line question box
// used by the locking routines (TELL_MESG) and the choice box (ALERT).
//
// Guarantees: each box saves the screen region it covers (with its shadow)
// and restores it, together with the colour and the cursor, before it
// returns.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dovrel {

// The line separator of popup texts: backslash followed by "n" (two
// characters, not a newline).
inline constexpr const char* kPopupLineBreak = "\\n";

// Shows text (lines separated by backslash-n) centred in a solid-framed box
// with a shadow, margin blank columns on each side, in colour (absent: the
// current colour), runs wait while it is shown (absent: one key, INKEY(0))
// and returns wait's result.
int QELPOPUP(const std::string& text, const std::optional<std::string>& colour = std::nullopt,
             std::optional<int> margin = std::nullopt, const std::function<int()>& wait = nullptr);

// A one-line question or notice in a box on rows 3..5; waits for one key,
// which the caller reads with LASTKEY(). Type-ahead is discarded first so no
// earlier key answers the question.
void TELL_MESG(const std::string& text);
// The same question with a second line beneath it (such as who holds what
// was asked for), in a box on rows 3..6.
void TELL_MESG(const std::string& text, const std::string& detail);

// A centred box: message lines split at ";", the choices as buttons below.
// Left/Right (and Tab) move between buttons, a choice's first letter or
// Enter chooses; Esc answers 0. Returns the 1-based choice. An empty list of
// choices shows a single "Ok". colour absent: the popup colour.
int ALERT(const std::string& message, const std::vector<std::string>& choices = {},
          const std::optional<std::string>& colour = std::nullopt);

}  // namespace dovrel
