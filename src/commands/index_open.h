// Opening an existing index into the current window, and the index-list
// services it needs: attaching a window's index list to its work area,
// reading an index file's key expression from its header and checking it
// against the table.
//
// A window's index list (WININDEXFI) holds upper-case file names ending in
// ".NTX", entry 1 controlling; a window without indexes holds a list of one
// empty text. Order n of the work area is always entry n of the list once
// ATTACHINDE has run.
//
// G_INDEXOPE (command 1107, key "I") asks for the file (a pattern opens the
// file picker), refuses a missing file, one already in the list and one
// whose key expression the table cannot evaluate, each with a notice on the
// message line; otherwise the file joins the list and the list is attached.
#pragma once

#include <string>
#include <vector>

namespace dovrel {

// The text RAWINDEXOP gives for a file it cannot read; it never passes
// OPENINDEX.
inline constexpr const char* kUnreadableKey = "!@#$%^&*()";

inline constexpr const char* kIndexNotFound = "File not found !!!  Press any key";
inline constexpr const char* kIndexAlreadyOpen = "Index file already opened... Press any key to continue";
inline constexpr const char* kIndexInvalid = "Invalid expression in index:  Possibly the incorrect index file";

// Clears the selected area's orders and adds each entry of the list in
// order (empty entries add nothing). An entry that cannot be attached ends
// the attaching; later entries stay unattached but remain in the list.
void ATTACHINDE(const std::vector<std::string>& files);
// Adds one index file to the selected area's order list.
void DBSETINDEX(const std::string& file);
// The key expression of order n of the selected area (0: the controlling
// one); "" when there is no such order.
std::string INDEXKEY(int n = 0);
// The key expression stored in an index file's header (bytes 22..271, up to
// the first NUL; without one, all 250 with trailing blanks removed), or
// kUnreadableKey when the file cannot be opened or is shorter than 272
// bytes.
std::string RAWINDEXOP(const std::string& file);
// True when the header's key expression names only fields and functions the
// selected area's table has (its TYPE holds no "U").
bool OPENINDEX(const std::string& file);

// The number a new index of the current window gets: 1 when its list is
// empty, else the list's length plus 1.
int nextIndexNumber();

// The Open index command for the current window.
void G_INDEXOPE();

}  // namespace dovrel
