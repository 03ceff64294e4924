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

}  // namespace dovrel
