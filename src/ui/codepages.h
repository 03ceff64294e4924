// The code page each table's text is in, for everything that shows or
// stores it: the table windows, their entries, searches and expressions.
//
// A table's code page is, first to last:
//   1. the code page chosen when the table was opened (the Open dialog's
//      "/CPnnn" word after the file name, or the command line's switch);
//   2. the one its language-driver byte names, when this program has that
//      code page;
//   3. the configuration file's CODEPAGE line;
//   4. the environment variable DOVREL_CODEPAGE;
//   5. code page 437.
// A choice naming a code page without a table here is refused where it is
// made (the dialog says so); in the configuration file or the environment
// it is ignored, as the file's unknown lines are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dovrel {

class WorkArea;

// "866", "cp866" or "CP866" as the code page it names; nullopt when the text
// names none this program has a table for.
std::optional<int> parseCodePage(std::string_view text);

// The configuration file's CODEPAGE value (0 forgets it).
void setConfiguredCodePage(int cp);
// The code page for tables that name none: configuration, environment, 437.
int defaultCodePage();

// The code page chosen for the table file at path when it was opened (0
// forgets the choice). Kept by the file's path for the run, so that a
// table opened again (exclusively, say) keeps its code page.
void chooseCodePage(const std::string& path, int cp);

// The code page of the table open in a work area (437 for a free area).
int tableCodePage(const WorkArea& area);
int tableCodePage(int area);

// The switch word "/CPnnn" at the end of text (after a blank): the code
// page it names and text without it. cp is 0 when there is no such word;
// -1 when the word names no code page this program has.
struct CodePageWord {
    std::string rest;
    int cp = 0;
};
CodePageWord splitCodePageWord(const std::string& text);

}  // namespace dovrel
