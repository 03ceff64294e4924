// The commands that page through text: Help (1144) and Key help (1145) show
// the program's own help texts, View text file (1161) a file the user picks.
//
// The help texts, help.txt and keyhelp.txt, are plain text files kept with
// the program: beside it (the build folder) or in ../share/dovrel from it
// (an installed prefix; programDataFile). A missing one gets the viewer's
// "Unable to Open File" box.
#pragma once

namespace dovrel {

inline constexpr const char* kHelpFile = "help.txt";
inline constexpr const char* kKeyHelpFile = "keyhelp.txt";

// The three commands as the main loop dispatches them.
void G_HELP();
void G_KEYHELP();
void G_VIEWTEXT();

// Registers 1144, 1145 and 1161.
void registerHelpViewCommands();

}  // namespace dovrel
