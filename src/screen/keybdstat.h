// KEYBD_STAT: one bit of the PC keyboard flag word, as the terminal's
// reports give it.
//
// Bits: 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt (4..15 the lock keys and
// the separate left/right keys, which terminals do not report: always 0).
// The word is the one reported with the last input event the console took:
// after reading a key, the Shift and Ctrl bits are those it was pressed
// with (a terminal reports Shift with the cursor keys as a modifier of the
// key); Alt is 1 only while the terminal's extended keyboard protocol
// reports an Alt key held. Reading the flags takes no input.
#pragma once

#include "platform/value/value.h"

namespace dovrel {

// Bit n (0-15) of the flag word as 0 or 1; -1 gives -1; any other n gives 0.
int KEYBD_STAT(int n = 0);
// The same for an xBase value: a missing or non-numeric argument means bit 0.
int KEYBD_STAT(const Value& n);

}  // namespace dovrel
