// The message line (the screen's last row) as the database commands use it:
// a text centred across the whole width in the message colour, and the
// blank line left behind once it has been read.
//
// Each routine restores the colour, cursor position and cursor shape it
// found.
#pragma once

#include <string>

namespace dovrel {

// Blanks the message line and writes text on it, centred in MAXCOL() + 1
// columns; returns the column the text starts at.
int showMessageLine(const std::string& text);
// Blanks the message line in the message colour.
void clearMessageLine();
// Shows text on the message line, waits for a key (consumed), then blanks
// the line.
void messageLineNotice(const std::string& text);

}  // namespace dovrel
