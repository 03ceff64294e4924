// The one place where text passes between the record editor's entries and
// a table's bytes.
//
// An entry of a table's text holds the table's own bytes and shows them in
// the table's code page (editCodePage); a typed character is turned into
// its byte in that code page as it is typed, and one the code page has no
// byte for is refused there, never replaced. So what an entry holds is
// what is stored, byte for byte, and a field that is not edited keeps
// every byte it had, including those its code page leaves undefined.
//
// Whatever the code page, a memo text cannot hold the byte 0x1A: it ends a
// memo in the memo file, so the rest would be lost to every reader.
#pragma once

#include <optional>
#include <string>

namespace dovrel {

// The code page the window of work area `area` shows its table's text in.
int editCodePage(int area);

// What refusing a text says.
struct TextRefusal {
    size_t at = 0;        // the position of the first character refused
    std::string message;  // for the message line
};

// An entry's text as the table's bytes; nullopt (and *why filled) when it
// cannot be held: the memo end mark in a memo text.
std::optional<std::string> entryTextToTable(const std::string& text, bool memo, TextRefusal* why = nullptr);

}  // namespace dovrel
