// The Index menu's commands that build index files: New (G_INDEXCRE),
// modify index Expression (G_INDEXONE) and Recreate all (G_REINDEX), and the
// expression form they share (INDEXCREAT).
//
// What they guarantee:
//  - an index is built only from a key expression of character, numeric,
//    date or logical type that the table can evaluate and that names no
//    memo field (whose text would give every record a key of its own
//    length); anything else gets
//    "< Illegal Expression ... Press any key >" and nothing is written;
//  - whatever happens (Esc, a refused expression, a file the engine cannot
//    create, a break out of the engine's error handler), the window's list
//    is attached again before the command returns, so order n of the work
//    area stays entry n of the list;
//  - New adds a name to the list only after its index was built, and adds
//    it once: a name already in the list is rebuilt in its place;
//  - Rebuild and New-expression never change the list's entries or order;
//  - the window stays on the record it was on (a build leaves the engine on
//    the first record of the new order).
//
// While an index is built the message line shows "< ...Creating Index... >"
// and, once the build has run for a tenth of a second, how far it has gone
// in percent, redrawn at most ten times a second.
#pragma once

#include <string>

namespace dovrel {

inline constexpr const char* kCreatingIndex = "< ...Creating Index... >";
inline constexpr const char* kIllegalExpression = "< Illegal Expression ... Press any key >";
inline constexpr const char* kAbortRestQuestion = "Abort rest of index files (Y/N) ";
// New refuses a name that is still a pattern ("*.NTX" accepted as offered).
inline constexpr const char* kIndexNameInvalid = "Not a file name: type the index file's name ... Press any key";

// The expression form for index file `file`, offering `offered` (the first
// key typed replaces it, unless it moves the cursor); builds the index when
// the form is accepted with a usable expression. An expression refused as
// "Illegal Expression" brings the form back with the text as typed when
// mendable (the user's own forms), and ends the form otherwise (Recreate
// all, which answers the form itself). True when an index was created. The
// caller removes the box (its screen region) and attaches the window's
// list afterwards.
bool INDEXCREAT(const std::string& file, const std::string& offered = "", bool mendable = true);

void G_INDEXCRE();
void G_INDEXONE();
// Recreate all; with only (an index file's path), that one of the window's
// index files alone.
void G_REINDEX(const std::string& only = "");

// Registers the Index menu's commands: new, open, close, change order,
// modify expression and recreate all (1106..1111).
void registerIndexCommands();

}  // namespace dovrel
