// The window commands' records in the command registry: open and close a
// table window, cycle, zoom, move and resize, go to window n, move through
// the current window and pan the horizontal browse.
#pragma once

namespace dovrel {

// Registers Open (1103, with OPENWINDOW after it), Close (1104), Next and
// Previous window (1134, 1135), Move/resize (1136), Zoom (1137), the
// movements of the current view (1147, 1148, 1151..1156), the panning
// commands of the horizontal browse (1149, 1150, 1157, 1158) and going to
// window n (the Alt-n codes 376..384).
void registerWindowCommands();

}  // namespace dovrel
