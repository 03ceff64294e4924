// The on-screen clock: seven cells of the screen showing the time of day in
// 12-hour form with a blinking separator, such as "12:05pm" or " 9:30am".
//
// Switched on, it runs as a wait ticker of the console: whenever the
// program waits for input (and at least every 50 ms while it waits) it
// brings the seven cells up to date, and the wait presents them. The
// separator switches between ":" and a blank every nine timer ticks
// (1/18.2 s each, about half a second), the first switch coming at the
// first tick. The cells take the attribute their first cell had when the
// clock was switched on. Whatever the program writes into those cells is
// overwritten at the next tick. Switched off, it writes nothing more.
// Time comes from the console clock, so a test clock drives it exactly.
#pragma once

#include <string>

namespace dovrel {

// Flag not 0: switches the clock on at (row, column), moving the cursor
// there and taking that cell's attribute; when it is already on, it keeps
// its first position and takes the new attribute. Flag 0: switches it off
// (nothing when it is off).
void ASMCLOCK(int on, int row = 0, int column = 0);

// True while the clock is on.
bool clockInstalled();

// The seven characters for a time of day given in minutes since midnight
// (taken modulo one day) with the separator between hours and minutes:
// hours 0 and 12 show as 12, 1-9 with a leading blank, "a" before noon and
// "p" from noon, then "m".
std::string clockText(int minutesOfDay, char separator);

}  // namespace dovrel
