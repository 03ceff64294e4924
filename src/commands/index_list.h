// A window's index list and the services every command uses to keep its
// work area's orders in step with it.
//
// A window's index list (WININDEXFI, desktop/wintable.h) holds index file
// names, upper case, ending in ".NTX", with the drive and path the user
// typed; entry 1 controls. A window without indexes holds a list of one
// empty text, never an empty list: adding to it replaces the empty entry,
// adding to any other list appends.
//
// Once ATTACHINDE has run, order n of the work area is entry n of the list.
// It runs after every change of the list, after every index creation (which
// closes the area's other orders) and after a command reopens the table
// (pack, zap, insert): whatever closed the orders, ATTACHINDE puts them back.
//
// Key expressions are never stored: INDEXKEY reads them from the open
// orders, RAWINDEXOP from an index file's header (bytes 22..271).
#pragma once

#include <string>
#include <vector>

namespace dovrel {

// The text RAWINDEXOP gives for a file it cannot read; it never passes
// OPENINDEX.
inline constexpr const char* kUnreadableKey = "!@#$%^&*()";

// Clears the selected area's orders and adds each entry of the list in
// order (empty entries add nothing), inside a recovery point. The first
// entry that cannot be attached (the error handler has told the user, by a
// break or a default answer) ends the attaching: later entries stay
// unattached but remain in the list, so order n is never another entry
// than n. True when every entry was attached.
bool ATTACHINDE(const std::vector<std::string>& files);
// Adds one index file to the selected area's order list; false when the
// table engine refused it (after its error was handled).
bool DBSETINDEX(const std::string& file);
// The key expression of order n of the selected area (none or 0: the
// controlling one); "" when there is no such order.
std::string INDEXKEY(int n = 0);
// The key expression stored in an index file's header (bytes 22..271, up to
// the first NUL; without one, all 250 with trailing blanks removed), or
// kUnreadableKey when the file cannot be opened or is shorter than 272
// bytes.
std::string RAWINDEXOP(const std::string& file);
// True when the header's key expression names only fields and functions the
// selected area's table has (its TYPE holds no "U").
bool OPENINDEX(const std::string& file);

// True for the list of a window without indexes (one empty entry; an empty
// list reads the same).
bool indexListEmpty(const std::vector<std::string>& list);
// The list with name added: replacing the empty entry, else appended.
std::vector<std::string> indexListAdd(std::vector<std::string> list, const std::string& name);
// The number a new index of the current window gets: 1 when its list is
// empty, else the list's length plus 1.
int nextIndexNumber();
// A typed index file name as the list keeps it: trimmed, upper case, ".NTX"
// appended unless it already ends so.
std::string indexListName(const std::string& typed);

}  // namespace dovrel
