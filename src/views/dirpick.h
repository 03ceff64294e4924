// The file picker: LOADDIR lists the entries a pattern matches (files and
// directories, "." and ".." among them) in a list chooser, and DIRPICK turns
// the choice into a file name, or into a new pattern when a directory was
// chosen.
//
// Patterns use "/" between directories; a "\" typed by the user is read as
// "/", and a drive prefix ("C:") stands for the root. Names match the
// pattern without regard to case ("*.DBF" lists customer.dbf); a chosen
// name is returned exactly as it is on disk, however long it is.
//
// Guarantees:
//  - A pattern that matches nothing returns "" from LOADDIR without drawing
//    anything; LOADDIR restores every cell it covered.
//  - A directory choice always gives an absolute pattern ending in "*.*":
//    the chosen directory, its parent for "..", the same directory for ".";
//    the parent of the root is the root.
#pragma once

#include <optional>
#include <string>

namespace dovrel {

// The chosen entry: its name followed by "<dir>" for a directory or five
// blanks for a file; "" when nothing was chosen or nothing matched. The
// box's top-left corner is (top, left), by default (4, 26).
std::string LOADDIR(const std::string& pattern, std::optional<int> top = std::nullopt,
                    std::optional<int> left = std::nullopt);

// The chosen file's name with the pattern's directory part before it (and
// five blanks after it); a new pattern ending in "*.*" when a directory was
// chosen; the directory part alone when nothing was chosen (LASTKEY() is
// then 27 after Esc). Callers call it again while the result holds "*" or
// "?".
std::string DIRPICK(const std::string& pattern, std::optional<int> top = std::nullopt,
                    std::optional<int> left = std::nullopt);

// The directory part of a pattern (after "\" is read as "/" and a drive
// prefix dropped): the text before the first wildcard or after the last
// "/", whichever comes first; "" when the pattern holds no "/".
std::string patternDirectory(const std::string& pattern);

}  // namespace dovrel
