// Text of a table's code page turned into UTF-8 for the batch export.
//
// A table's text is stored as bytes of the writer's code page; the
// language-driver byte (header offset 29) names it where the writer set it.
// Bytes below 0x80 are ASCII in every code page read here; a byte the code
// page leaves undefined becomes U+FFFD, so the output is always valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel {

// The code page a language-driver byte names; 0 when the byte names none
// (0x00) or one without a table here.
int codePageOfDriver(uint8_t driver);
// Whether a table for code page cp is built in.
bool codePageKnown(int cp);
// The code pages with a table, ascending ("437, 737, ..." for messages).
std::vector<int> knownCodePages();
std::string knownCodePagesText();
// Appends bytes, read as code page cp (which must be known), as UTF-8.
void appendAsUtf8(std::string& out, std::string_view bytes, int cp);

}  // namespace dovrel
