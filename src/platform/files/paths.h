// Path rules for names the user types.
//
// Both "/" and "\" separate directories. A name that does not exist as typed
// is looked up part by part without regard to case, so "data\customer.dbf"
// opens "Data/CUSTOMER.DBF". New files keep the name as typed, and a missing
// extension is added in the case of the rest of the name. There are no drive
// letters: a leading "X:" is dropped and the root stands in for the drive.
// A name holding a NUL byte names no file: resolvePath and newFilePath give
// "" for it.
#pragma once

#include <string>
#include <string_view>

namespace dovrel {

// Turns "\" into "/", drops a drive prefix "C:" (a drive then means the
// root: "C:\x" is "/x", "C:x" is "x"), and folds repeated separators.
std::string normalizeSeparators(std::string_view typed);

// The real path of an existing file or directory the name stands for: the
// name as typed when it exists, else each part looked up without regard to
// case (an exact match wins over others; among several case-insensitive
// matches the first in byte order is taken). Returns "" when nothing matches.
std::string resolvePath(std::string_view typed);

// True when resolvePath finds the name.
bool pathExists(std::string_view typed);

// The path for a new file: the directory part resolved without regard to
// case when it exists, the last part as typed. When the last part has no
// extension, ext (".DBF", with or without the dot) is added in lower case
// when the typed name has lower-case letters and no upper-case ones, in
// upper case otherwise. An empty ext adds nothing. When a file of that name
// exists in another case, its real name is returned instead, so that a file
// is never doubled in two cases.
std::string newFilePath(std::string_view typed, std::string_view ext = {});

// Adds ext when the typed name has no extension, in the case of the name
// (as newFilePath), without resolving anything.
std::string withDefaultExt(std::string_view typed, std::string_view ext);

// Parts of a path (either separator): the directory with its trailing
// separator ("" when none), the last part, the last part without extension,
// and the extension with its dot ("" when none).
std::string pathDir(std::string_view path);
std::string pathName(std::string_view path);
std::string pathStem(std::string_view path);
std::string pathExt(std::string_view path);

}  // namespace dovrel
