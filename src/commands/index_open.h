// Opening an existing index into the current window.
//
// G_INDEXOPE (command 1107, key "I") asks for the file (a pattern opens the
// file picker), refuses a missing file, one already in the list and one
// whose key expression the table cannot evaluate, each with a notice on the
// message line; otherwise the file joins the list and the list is attached.
// When the table engine cannot attach it after all (a damaged file), its
// error handler tells the user and the list is given back as it was.
#pragma once

#include "commands/index_list.h"

namespace dovrel {

inline constexpr const char* kIndexNotFound = "File not found !!!  Press any key";
inline constexpr const char* kIndexAlreadyOpen = "Index file already opened... Press any key to continue";
inline constexpr const char* kIndexInvalid = "Invalid expression in index:  Possibly the incorrect index file";

// The Open index command for the current window.
void G_INDEXOPE();

}  // namespace dovrel
