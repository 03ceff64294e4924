// Opening and closing table windows: the Open dialog, the building of a
// window's browse and the Close command.
//
// G_DATAOPEN asks for a window number (the first free slot by default, the
// current window when all nine are used) and a file name (up to 250
// characters, shown in 25 columns); a name holding
// "*" or "?" opens the file picker until a file is chosen. A table already
// open under the same alias is refused with a notice, a name that names no
// table (neither as typed nor with ".DBF" added, matched without regard to
// case) with "File not Found... Press any key". Otherwise the chosen slot's
// old table is closed and the new one opened shared (asking to retry while
// another user holds it exclusively); a damaged table is refused with the
// error handler's "Unable to Open File". When the chosen slot held a table
// and the new one does not open, the slot stays free and the remaining
// windows are rebuilt as after a close. The dialog restores every cell and
// the colour and cursor setting it changed.
//
// OPENWINDOW builds a window's horizontal browse at the window's normal
// frame, with the window's colour and chosen fields, draws it active and
// paints it; the geometry the current window's last view had (zoomed or
// not) becomes that window's normal frame first.
//
// G_DATACLOS closes the current window's table and rebuilds the remaining
// windows; with none left the desktop is empty and no window is active.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace dovrel {

class dViewDBF;

// Forgets which mounts' risky options have been told (the program's reset):
// a table on a network share mounted with an option that can defeat
// locking is named in the open notice once a run for each mount.
void resetMountNotices();

// Texts of the dialog and its notices.
inline constexpr const char* kOpenWindowLabel = "Open Database Window #";
inline constexpr const char* kOpenFileLabel = "File:";
inline constexpr const char* kAlreadyOpen = "This file is already open in a window.";
inline constexpr const char* kClickOrKey = "Click the mouse or press any key";
inline constexpr const char* kFileNotFound = "File not Found... Press any key";
inline constexpr const char* kIsDirectory = "That is a directory, not a table... Press any key";
// The notice after opening a table that may not be changed, before the reason.
inline constexpr const char* kOpenedReadOnly = "Opened read-only: ";
// Added to the window title of such a table.
inline constexpr const char* kReadOnlyTitle = " [read-only]";

// The Open dialog (command 1103). On success the chosen slot holds the table
// and is the current window; the caller then runs OPENWINDOW() for the
// current window, whether or not the dialog succeeded.
void G_DATAOPEN();

// Builds window n's browse (default: the current window) and makes the
// window current; nullptr when work area n holds no table.
std::shared_ptr<dViewDBF> OPENWINDOW(std::optional<int> n = std::nullopt);

// The Close command (command 1104), without confirmation.
void G_DATACLOS();

// Waits for one key or mouse click, showing the mouse pointer meanwhile;
// the key is consumed.
void waitClickOrKey();

}  // namespace dovrel
