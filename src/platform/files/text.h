// Text helpers every layer shares: upper case and blank trimming as the
// xBase family means them. Upper case is ASCII only (a..z), so bytes of a
// table's code page above 0x7F are never changed whatever the locale; a
// blank is the space character alone.
#pragma once

#include <string>
#include <string_view>

namespace dovrel {

std::string upperCase(std::string_view s);
std::string trimBlanks(std::string_view s);  // blanks on both sides
std::string rtrimBlanks(std::string_view s);
std::string ltrimBlanks(std::string_view s);

// Text laid out in exactly `width` characters, as PADR(), PADC() and PADL()
// lay it out: longer text is cut to width (padLeft keeps its right end),
// shorter text is filled with `fill` after it, on both sides (the odd one
// after it), or before it.
std::string padRight(std::string_view text, size_t width, char fill = ' ');
std::string padCentre(std::string_view text, size_t width, char fill = ' ');
std::string padLeft(std::string_view text, size_t width, char fill = ' ');

}  // namespace dovrel
