// Passing notices of the message line: shown for a few seconds of waiting
// for input, never waited on. The one shown when text is pasted where no
// entry takes it, and any other word the main loop says in passing.
#pragma once

#include <string>

namespace dovrel {

// The message of a dropped paste.
inline constexpr const char* kMsgPasteDropped = "Pasted text is taken only by an entry field: it was not used";

// Installs the console's paste refusal handler: the message line shows
// kMsgPasteDropped (with the bell when SET BELL is on) for a few seconds
// of waiting for input, then gets back what it showed before, unless
// something has written over the message meanwhile. Nothing is read.
void installPasteNotice();

// Shows text on the message line as the paste notice is shown (centred, in
// the message colour, the bell when SET BELL is on and bell is true), for
// the same few seconds of waiting. Nothing is read.
void showPassingNotice(const std::string& text, bool bell = false);

}  // namespace dovrel
