// Small text, colour and list helpers shared by many parts of the program.
// They keep no state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files/text.h"
#include "platform/value/value.h"

namespace dovrel {

// The window-title form of a path: the name after the last "\" or "/"
// (else after the first ":"), upper case, with defaultExt (upper case)
// added when the name has no "."; a path ending in a separator gives "".
// No path gives 12 blanks.
std::string FILEBASE(const std::optional<std::string>& path, const std::string& defaultExt = "");

// DTO_STRING, the value-as-text conversion, lives with the value
// conversions (platform/value/convert.h).

// D_ATTR_NUM, the attribute of a colour text, lives with the colour
// grammar (platform/console/color.h).

// text without any of the characters in chars.
std::string STRIP(const std::string& chars, const std::string& text);

// Cuts text at every separator; each piece is trimmed of blanks on both
// sides and, when clean, loses every CR and LF.
std::vector<std::string> STRTOARRAY(const std::string& text, const std::string& separator = ",",
                                    bool clean = true);

// A deep copy of an array value (nested arrays copied too); a value that
// is not an array gives NIL.
Value ACLONE(const Value& v);

// upperCase, trimBlanks, rtrimBlanks and ltrimBlanks are the shared text
// helpers of platform/files/text.h.

}  // namespace dovrel
