// The one place where text passes between the screen and a table's bytes
// in the record editor.
//
// The screen holds code page 437 bytes. A table's text is held in the code
// page the window shows it in; today every window shows its table's bytes
// as they are (code page 437), so text passes through unchanged and what
// the screen shows is exactly what is stored. The conversion is already
// written for any code page the program knows: a character is carried over
// by its meaning (through its Unicode character), never by its byte, and a
// character the table's code page has no byte for is refused, never
// replaced.
//
// Whatever the code page, a memo text cannot hold the byte 0x1A: it ends a
// memo in the memo file, so the rest would be lost to every reader.
#pragma once

#include <optional>
#include <string>

namespace dovrel {

// The code page the window of work area `area` shows its table's text in.
int editCodePage(int area);

// A table's text as the screen shows it (code page cp to code page 437).
// A byte the screen has no character for stays as it is.
std::string tableTextToScreen(const std::string& text, int cp);

// What refusing a text says.
struct TextRefusal {
    size_t at = 0;          // the position of the first character refused
    std::string message;    // for the message line
};

// The screen's text as the table's bytes; nullopt (and *why filled) when
// a character cannot be held: one code page cp has no byte for, or the
// memo end mark in a memo text.
std::optional<std::string> screenTextToTable(const std::string& text, int cp, bool memo,
                                             TextRefusal* why = nullptr);

}  // namespace dovrel
