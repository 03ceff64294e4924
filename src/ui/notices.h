// The two boxless notices of the group commands and of printing. Each is a
// separate routine named MSG inside its own module namespace, so that a
// module sees only its own.
#pragma once

#include <string>

namespace dovrel {

namespace groupcmd {
// Two lines on rows 15 and 16 between columns 12 and 67, the text and
// " Press any key ", in the current colour; waits for a key and restores
// both rows.
void MSG(const std::string& text);
}  // namespace groupcmd

namespace printing {
// One line on row 15 between columns 5 and 60 in the current colour; waits
// for a key; the row is saved before and restored after.
void MSG(const std::string& text);
}  // namespace printing

}  // namespace dovrel
