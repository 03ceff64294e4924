// File-name rules for tables: a name that does not exist as typed is looked
// up without regard to case; a missing extension is added in the case of
// the rest of the name; a table's memo file is found beside it whatever the
// case of its name.
#pragma once

#include <string>

namespace dovrel::tablepath {

// The real path of the table the typed name stands for ("" when none).
std::string findTable(const std::string& typed);
// True when no table answers to the typed name but a directory does (the
// name as typed, or with ".DBF" added), so that messages can say so.
bool namesDirectory(const std::string& typed);
// The path for a new table (extension added as needed).
std::string newTable(const std::string& typed);
// The memo file of the table at dbfPath: the existing one in any case, else
// the name a new one gets (ext, ".DBT" or ".FPT", in the case of the table's
// base name).
std::string memoFor(const std::string& dbfPath, bool& exists, const char* ext);
// The default alias of a table: its base name in upper case, made a valid
// name (letters, digits, underscore; not starting with a digit).
std::string aliasFor(const std::string& path);

}  // namespace dovrel::tablepath
