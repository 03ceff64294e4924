// The notice shown when text is pasted where no entry takes it.
#pragma once

namespace dovrel {

// The message of a dropped paste.
inline constexpr const char* kMsgPasteDropped = "Pasted text is taken only by an entry field: it was not used";

// Installs the console's paste refusal handler: the message line shows
// kMsgPasteDropped (with the bell when SET BELL is on) for a few seconds
// of waiting for input, then gets back what it showed before, unless
// something has written over the message meanwhile. Nothing is read.
void installPasteNotice();

}  // namespace dovrel
