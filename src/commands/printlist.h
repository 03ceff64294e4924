// The two print listings of a table window, their page layout and where
// they go: the printer (the system's spooler) or a plain file.
//
// Record listing, one record per line in columns (every line ends with
// carriage return and line feed):
//   1      "File: " + the window's file name + " / Dovrel"
//   2      empty
//   3      ["Record" + 3 blanks] then each field name padded with "-" to
//          its column width, the names separated by 3 blanks
//   4      rule: ["------ + "] then column-width dashes joined by " + "
//   5..59  up to 55 record lines: [record number in 6 + " | "] then the
//          columns joined by " | "
//   60     the rule again
// A full page is followed by a form feed with carriage return and line
// feed (bytes 12 13 10) and lines 1 to 4 of the next page; after the last
// record only the rule follows. A column is as wide as the larger of its
// name and its value: C the field, N STR() in the field's width and
// decimals, D the date in the current date format, L ".T." / ".F.", M the
// fixed text "<  memo  >"; values are padded with blanks on the right.
// Record numbers get more than 6 places only in a table of a million
// records or more, so that no number is ever cut.
//
// Structure listing (each line begins with carriage return and line feed):
// "FILE STRUCTURE  /  Dovrel", 14 dashes, the file name, an empty line,
// "Name        Type  Len  Dec", 26 dashes, one line per field (name in 14,
// type in 4, width in 5, decimals), 26 dashes and a form feed.
//
// Text leaves as UTF-8: the table's own text is decoded by the table's code
// page (its language-driver byte, code page 437 when it names none known),
// everything else is screen text (code page 437). Columns are counted in
// characters, so they line up whatever the encoding takes per character.
// A control byte in the data (ESC, BEL, a line end in a field) is written
// as its visible stand-in (U+241B for ESC, as the export shows it on a
// terminal), so the listing never drives the terminal or printer it is
// shown on, and every record stays on its line. A number column shows what
// the browse shows: a value its field cannot show in its width, and the
// overflow mark of asterisks, as stored.
//
// Output goes through the console's output settings: console off, printer
// on and, for a file, the print file set (replacing an existing file).
// printSafely runs a listing under an error block that breaks out of it at
// the first error of any kind (an output error, a failing expression, a
// table error) and always gives back the console output settings and the
// error block it found.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/wintable.h"
#include "platform/value/value.h"

namespace dovrel {

// ---- where the output goes ---------------------------------------------------

struct PrintDestination {
    bool printer = false;  // the spooler; otherwise `file`
    std::string file;      // the print file's name (upper case, with its ".")
    std::string label;     // "PRINTER" or "FILE", for "Printing to <...>..."
};

// The destination an entry names. The entry is trimmed and upper-cased; it
// names the printer when it begins with "PRINTER" (the label is "PRINTER"
// only when it is exactly that); otherwise it is a file name, and a name
// whose last part has no "." gets one, so the file has no extension.
PrintDestination printDestination(std::string_view entry);

// "Printing to <PRINTER>..." or "Printing to <FILE>...".
std::string printingText(const PrintDestination& dest);

// Runs listing with the output going to dest. Returns true when it ran to
// its end and the output was delivered (the print file written and closed,
// the spooler job accepted); false after any error, with nothing left
// switched on and the spooler's job, if one was started, cancelled. The console output settings (17, 23, 24) and the error block
// are given back as they were in every case. A listing the user stopped at
// a printer command that did not take it or did not end (Esc, see
// printer.h) also gives false, with *cancelled set (when given): nothing
// was delivered and there is no error to tell.
bool printSafely(const PrintDestination& dest, const std::function<void()>& listing, bool* cancelled = nullptr);

// ---- what the listings write ---------------------------------------------------

// Writes screen text (code page 437) to the listing as UTF-8.
void printText(std::string_view text);

// The code page the selected area's table text is in (437 when its
// language-driver byte names none known).
int tableCodePage();

// One column of the record layout.
struct DumpColumn {
    std::string name;                  // the field's name
    int width = 0;                     // the column's width in characters
    std::string expr;                  // "padr(...)" text of the value, separator included
    std::shared_ptr<CodeBlock> block;  // expr compiled as a block
    // The table's field the column shows (1-based; 0 when the table has no
    // field of that name and type). Such a column is formatted straight
    // from the record, giving the same text as its block at a fraction of
    // the cost; any other column evaluates its block.
    int pos = 0;
    char type = 'C';
    int len = 0, dec = 0;
};

// The record layout: one column per field, in order, and the code page the
// values are decoded by.
struct DumpLayout {
    std::vector<DumpColumn> columns;
    std::string fileName;  // the window's file name, for line 1 of a page
    int codePage = 437;
    int recnoWidth = 6;  // places of the record-number column
};

// The column width of a field: the larger of its name and its value.
int dumpWidth(const ViewField& field);

// Builds the record layout for the selected area; the blocks are compiled
// once here. A field the table lacks makes the block raise its error when
// evaluated.
DumpLayout DUMPSETUP(const std::vector<ViewField>& fields);

// With full, lines 1 to 3 of a page; in every case then the rule line.
// recOn is "Y" when record numbers are shown.
void HEADDUMP(const DumpLayout& layout, const std::string& recOn, bool full);
// The current record number right-aligned and " | " when recOn is "Y".
void DUMPRECNO(const DumpLayout& layout, const std::string& recOn);
// Every column of the current record, then carriage return and line feed.
void DUMPRECORD(const DumpLayout& layout);
// The count on the screen at row 15, column 43, in the usual display width
// of a number (10), the cursor left where it was.
void SHOWCOUNT(long count);

// Writes the record listing of the records the scope selects (FOR, WHILE,
// the NEXT count when next > 0; see DBEVAL), each shown with SHOWCOUNT, and
// returns how many were written. Esc stops it before the next record; the
// closing rule is written in every case.
long printRecords(const DumpLayout& layout, const std::string& recOn, const std::shared_ptr<CodeBlock>& forBlock,
                  const std::shared_ptr<CodeBlock>& whileBlock, long next);

// Writes the structure listing of the fields under the file name. Esc read
// after a field line stops the field lines; the closing dashes and the form
// feed follow in every case.
void printStructure(const std::string& fileName, const std::vector<ViewField>& fields);

}  // namespace dovrel
