// The About box (command 1101) and the environment summary (command 1117):
// two modal, read-only displays. Both save the screen and colour on entry
// and restore them on exit.
//
// The summary lists the nine window slots with their table files and shows,
// beside the highlighted slot, that slot's index files. It is reached with
// Alt-F2 from the main loop (no menu prompt produces it).
#pragma once

#include <string>

#include "menu/appmenu.h"
#include "platform/console/keys.h"
#include "views/qelviewit.h"

namespace dovrel {

// The commands are kCmdAbout and kCmdSummary of the menu tree; the key map
// turns Alt-F2 (kKeyAltF2) into kCmdSummary.

// Shows the About box until Esc, a right click, or any event while the
// pointer rests on its Esc button.
void G_ABOUT();

// Shows the environment summary until Enter or Esc.
void G_SUMMARY();

// SKIPPER, the skipper of list views kept by number, lives with the list
// views (views/arrayview.h).

// The credit lines of the About box: the one on the top border, then the
// three inside it.
extern const char* const kAboutCredits[4];

// Registers G_ABOUT and G_SUMMARY with the command registry.
void registerAboutCommands();

}  // namespace dovrel
