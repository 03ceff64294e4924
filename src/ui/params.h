// Start-up parameters and desktop-wide colours.
//
// Five parameter slots (table, index, switches, view, configuration file)
// are filled from the command-line words and the optional configuration
// file; the desktop colour settings and their monochrome and menu-bar
// palettes live here too. Nothing is ever written back to a file.
//
// Guarantees: the configuration file is read at most 1024 bytes, never
// written, and a missing or unreadable file changes nothing; unknown keys,
// lines without a colon and unknown switches are ignored.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace dovrel {

// ---- Parameter slots 1..5 ----
inline constexpr int kSlotTable = 1;
inline constexpr int kSlotIndex = 2;
inline constexpr int kSlotSwitches = 3;
inline constexpr int kSlotView = 4;
inline constexpr int kSlotConfig = 5;

// All five slots, slot 1 first.
std::array<std::string, 5> DOSPARAMLI();
// One slot's text; nullopt for a slot number outside 1..5.
std::optional<std::string> DOSPARAMLI(int slot);
// Stores a slot's text (a slot outside 1..5 is ignored).
void DOSPARAMLI(int slot, const std::string& value);
// Empties all five slots (a fresh start, used by MAIN and by tests).
void resetParams();

// Sorts one command-line word into the slots: a plain word to slot 1, or to
// slot 2 when slot 1 is taken; "/..." appended to slot 3; "@...INI" (any
// case) to slot 5, any other "@..." to slot 4. An absent word does nothing.
// A "/" word that is an absolute path rather than switches ("/home/a/t.dbf")
// is a plain word: it is a switch word only when all its "/" pieces are known
// switches, or it is one piece without a dot.
void PARAMPLACE(const std::optional<std::string>& word);

// Reads the configuration file named by slot 5 (without its "@"): keys
// FILE:, INDEX:, MODE:, VIEW:, CODEPAGE:, and the date keys CENTURY:ON (or
// OFF: four-digit years on the screen, in entries and in printing) and
// EPOCH:yyyy (two-digit years typed are read in the hundred years from
// yyyy, 100..9899; another value is ignored). Returns false when the file
// cannot be opened, true otherwise.
bool CONFIG();

// The epoch the program starts with (before its configuration file): the
// hundred years ending 20 years after thisYear, so that a two-digit year
// typed is read as the nearest one a business date is likely to be.
int programEpoch(int thisYear);
// programEpoch of the local calendar's current year.
int programEpoch();
// The same parsing over text already read (the first 1024 bytes of a file);
// CONFIG and the fuzz target use it.
void applyConfigText(const std::string& text);

// Whether the run is monochrome: switches contain "/M" (any case) or the
// display cannot show colour.
bool wantsMonochrome(const std::string& switches);
// Applies the monochrome palette to the desktop-wide colours when
// wantsMonochrome(switches); the windows' colours are set by the start-up
// (startupColours, shell/eventloop.h).
void COLORSETUP(const std::string& switches);
// The menu-bar palette of a "/C1".."/C4" switch (the first found in that
// order), or nullopt when the switches hold none.
std::optional<std::string> barPaletteFor(const std::string& switches);

// ---- Colour settings: without an argument return, with one store and
// return the new value. ----
std::string TITLE_COLO();
std::string TITLE_COLO(const std::string& colour);
std::string MESSAGE_CO();
std::string MESSAGE_CO(const std::string& colour);
std::string DESKTOP_CO();
std::string DESKTOP_CO(const std::string& colour);
// The desktop fill character (one code page 437 byte, default 0xB1).
std::string DESKTOP_CH();
std::string DESKTOP_CH(const std::string& ch);
std::string POPUP_COLO();
std::string POPUP_COLO(const std::string& colour);
std::string BAR_COLOR();
std::string BAR_COLOR(const std::string& colour);
// Puts every colour setting back to its built-in default (start of a run).
void resetColours();

}  // namespace dovrel
