// The two print commands of the File menu's Print submenu: the current
// window's field structure (command 1120) and its records chosen by FOR,
// WHILE and scope (command 1118), each to the printer or to a text file.
//
// Both end at once when the current work area has no table. Both ask first
// where the output goes (the destination rules, the overwrite question and
// the output itself: printlist.h). An output error of any kind ends the
// listing with " Output Access Error " and the bell on the dialog, and the
// command ends after a key. Each command saves the screen region it covers,
// the colour and the cursor, and gives them back; the record listing also
// gives the table back its current record. Nothing is kept between uses.
//
// Structure dialog, T = INT(r / 2 - 1) for the last screen row r: a box
// over rows T to T+2, columns 12 to 66 titled "[ Print Structure ]";
// "Print to" and the destination entry on row T+1 (40 columns shown of
// 256). Esc or an empty entry ends the command; the overwrite question and
// the notices use row T+2 and row T+1.
//
// Record dialog: a box over rows 3 to 16, columns 5 to 60 titled
// "[ Print File ]": the destination (row 5), "Show Record #" Y or N
// (row 8), FOR and WHILE (rows 10 and 11, 40 columns shown of 256) and
// SCOPE, 0 for all or the count of records from the current one (row 12).
// A FOR or WHILE that is not a logical expression is named on row 15 and
// the form comes back with the entries kept. The count of records written
// shows on row 15; the error notice uses row 16.
#pragma once

namespace dovrel {

inline constexpr const char* kPrintOutputError = " Output Access Error ";
inline constexpr const char* kPrintOverwrite = "File exists   Overwrite (Y/N)";
inline constexpr const char* kPrintForNotLogical = "FOR condition must be a Logical expression";
inline constexpr const char* kPrintWhileNotLogical = "WHILE condition must be a Logical expression";

void G_PRINTSTR();
void G_PRINTFIL();

// Registers both commands with the command registry.
void registerPrintCommands();

}  // namespace dovrel
