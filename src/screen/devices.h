// Small device routines: a timed pause, the stopwatch that survives
// midnight, one character put on the screen, and the reversed attribute
// the mouse pointer is drawn in.
//
// Guarantees: PAUSE returns after at least the given time on the console
// clock (so tests run at once on a manual clock) and sleeps rather than
// spinning; STOPWATCH never goes negative across midnight; PUTCHAR changes
// only the character of one screen cell; REVERSE always gives an attribute
// that differs from the one it was given.
#pragma once

#include <cstdint>
#include <string_view>

namespace dovrel {

// Waits until more than `seconds` seconds have passed (nothing for 0 or
// less). Waits longer than a day are cut to just under one day, the most
// the seconds-of-day clock can measure.
void PAUSE(double seconds);

// Seconds from start to now, both seconds since midnight; a start later
// than now means midnight passed in between.
double STOPWATCH(double start, double now);

// Writes the character (the first byte of the text; a blank when empty) into
// the screen cell at (row, column), keeping the cell's attribute; the
// cursor does not move. Outside the screen nothing happens.
void PUTCHAR(int row, int column, std::string_view character);
void PUTCHAR(int row, int column, uint8_t character);

// The attribute with foreground and background exchanged; with blinking on
// the blink bit is dropped; black on black, grey on grey and their blinking
// form become black on white (112); an attribute that would come out
// unchanged is lowered by 7.
int REVERSE(int attribute);

}  // namespace dovrel
