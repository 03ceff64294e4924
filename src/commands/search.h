// The Record menu's movement commands: go to a record number (G_GOTO, key
// "G"), locate the next record for which a condition holds (G_LOCATE, key
// "L") and seek a value of the controlling index key (G_SEEK, key "S").
//
// Each asks for its input in a small box, moves the current window's record
// pointer and marks the window's view for redrawing; when nothing suitable
// is found, or the search is abandoned, the pointer goes back to the record
// the command started on and a notice says why. A notice is its text
// framed by bytes 16 16 before and 17 17 after, centred on the box's bottom
// frame line, and stays for up to 4 seconds or until a key (consumed).
//
// The last seek text and the last locate condition are kept for the whole
// run and shared by all windows. The seek text is one text for every key
// type: a numeric seek leaves STR of its number, a date seek DTOC of its
// date. A locate condition is remembered only once it was found to be of
// logical type.
//
// Locate looks for a pending Esc at every record it tests through the
// console's cheap check (escapePending), so it costs no system call per
// record and Esc still stops it within a fraction of a second.
#pragma once

#include <string>

namespace dovrel {

inline constexpr const char* kNoticeOutOfScope = " Out of Scope ";
inline constexpr const char* kNoticeLocateError = " Locate error ";
inline constexpr const char* kNoticeSearching = " Searching ";
inline constexpr const char* kNoticeAborted = " ABORTED ";
inline constexpr const char* kNoticeNotFound = " Not found ! ";
inline constexpr const char* kIndexNotOpen = "Index file not open";

// The framed form of a notice text.
std::string noticeText(const std::string& text);

// The last seek text and the last locate condition (get, or set and get).
std::string lastSeekText();
std::string lastSeekText(const std::string& text);
std::string lastLocateCondition();
std::string lastLocateCondition(const std::string& condition);
// Forgets both (a fresh start).
void resetSearchMemory();

void G_GOTO();
void G_LOCATE();
void G_SEEK();

// Registers Go to (1131), Locate (1132) and Seek (1133).
void registerSearchCommands();

}  // namespace dovrel
