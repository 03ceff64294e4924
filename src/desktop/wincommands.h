// The window commands' entries in the command registry: open and close a
// table window, cycle, zoom, move and resize, and pan the horizontal browse.
#pragma once

namespace dovrel {

// Registers Open (1103, with OPENWINDOW after it), Close (1104), Next and
// Previous window (1134, 1135), Move/resize (1136), Zoom (1137) and the
// panning commands of the horizontal browse (1149, 1150, 1157, 1158).
void registerWindowCommands();

}  // namespace dovrel
