// The application's menu tree and the two numberings it joins.
//
// Prompt identifiers name prompts of the tree (bar prompts 10-90, pull-down
// prompts 27-263, separators 0); the bar's Activate returns one. Command
// identifiers (1100-1161, and the Alt-1..Alt-9 key codes 376-384 for the
// window switches) name what the main loop dispatches. MENUEVENT turns the
// first into the second.
//
// The tree is data: each prompt is one MenuItem naming the command it gives,
// so MENU_ builds the pull-downs and MENUEVENT reads the commands from the
// same lines.
//
// Guarantees: G_MENU builds the same tree on every call, its colours derived
// from the colour setting current at the call; MENUEVENT gives 0 for every
// prompt that only opens a menu, for separators, for prompts that can never
// be chosen without a command, and for unknown values.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dovrel {

class QelBar;
class QelMenu;

// ---- Prompt identifiers ----
// Bar prompts.
inline constexpr int kPromptSystem = 10;
inline constexpr int kPromptFile = 20;
inline constexpr int kPromptIndex = 30;
inline constexpr int kPromptFields = 40;
inline constexpr int kPromptEdit = 50;
inline constexpr int kPromptRecord = 60;
inline constexpr int kPromptWindow = 70;
inline constexpr int kPromptHelp = 90;
// System menu.
inline constexpr int kPromptAbout = 101;
// File.
inline constexpr int kPromptFileNew = 211;
inline constexpr int kPromptFileOpen = 212;
inline constexpr int kPromptFileClose = 213;
inline constexpr int kPromptViewText = 217;
inline constexpr int kPromptPrint = 260;  // opens the Print cascade
inline constexpr int kPromptPrintFile = 261;
inline constexpr int kPromptPrintStructure = 263;
inline constexpr int kPromptExit = 27;
// Index.
inline constexpr int kPromptIndexNew = 221;
inline constexpr int kPromptIndexOpen = 222;
inline constexpr int kPromptIndexClose = 223;
inline constexpr int kPromptIndexOrder = 225;
inline constexpr int kPromptIndexExpr = 224;
inline constexpr int kPromptReindex = 226;
// Fields.
inline constexpr int kPromptFieldList = 234;
inline constexpr int kPromptVertical = 65;    // active while the window is horizontal
inline constexpr int kPromptHorizontal = 66;  // active while the window is vertical
inline constexpr int kPromptStructure = 216;  // opens the Structure cascade
inline constexpr int kPromptDisplayStructure = 215;
inline constexpr int kPromptModifyStructure = 214;  // always inactive
// Edit.
inline constexpr int kPromptChangeRecord = 31;
inline constexpr int kPromptAddRecord = 32;
inline constexpr int kPromptDuplicate = 33;
inline constexpr int kPromptInsertBlank = 34;
inline constexpr int kPromptDelete = 35;
inline constexpr int kPromptReplace = 36;
inline constexpr int kPromptPack = 37;
inline constexpr int kPromptZap = 38;
// Record.
inline constexpr int kPromptGoto = 41;
inline constexpr int kPromptLocate = 42;
inline constexpr int kPromptSeek = 43;
// Window.
inline constexpr int kPromptNextWindow = 61;
inline constexpr int kPromptPrevWindow = 62;
inline constexpr int kPromptMoveResize = 63;
inline constexpr int kPromptZoom = 64;
// Help.
inline constexpr int kPromptHelpText = 81;
inline constexpr int kPromptKeyHelp = 82;

// ---- Command identifiers ----
inline constexpr int kCmdNone = 0;
inline constexpr int kCmdDisplayStructure = 1100;
inline constexpr int kCmdAbout = 1101;
inline constexpr int kCmdNewTable = 1102;
inline constexpr int kCmdOpenTable = 1103;
inline constexpr int kCmdCloseTable = 1104;
inline constexpr int kCmdNewIndex = 1106;
inline constexpr int kCmdOpenIndex = 1107;
inline constexpr int kCmdCloseIndexes = 1108;
inline constexpr int kCmdModifyIndexExpr = 1109;
inline constexpr int kCmdIndexOrder = 1110;
inline constexpr int kCmdReindex = 1111;
inline constexpr int kCmdFieldList = 1115;
inline constexpr int kCmdSummary = 1117;
inline constexpr int kCmdPrintFile = 1118;
inline constexpr int kCmdPrintStructure = 1120;
inline constexpr int kCmdExit = 1122;
inline constexpr int kCmdChangeRecord = 1123;
inline constexpr int kCmdAddRecord = 1124;
inline constexpr int kCmdDuplicate = 1125;
inline constexpr int kCmdInsertBlank = 1126;
inline constexpr int kCmdDelete = 1127;
inline constexpr int kCmdReplace = 1128;
inline constexpr int kCmdPack = 1129;
inline constexpr int kCmdZap = 1130;
inline constexpr int kCmdGoto = 1131;
inline constexpr int kCmdLocate = 1132;
inline constexpr int kCmdSeek = 1133;
inline constexpr int kCmdNextWindow = 1134;
inline constexpr int kCmdPrevWindow = 1135;
inline constexpr int kCmdMoveResize = 1136;
inline constexpr int kCmdZoom = 1137;
inline constexpr int kCmdVertical = 1138;
inline constexpr int kCmdHorizontal = 1139;
inline constexpr int kCmdHelp = 1144;
inline constexpr int kCmdKeyHelp = 1145;
inline constexpr int kCmdUp = 1147;
inline constexpr int kCmdDown = 1148;
inline constexpr int kCmdLeft = 1149;
inline constexpr int kCmdRight = 1150;
inline constexpr int kCmdHome = 1151;
inline constexpr int kCmdEnd = 1152;
inline constexpr int kCmdTop = 1153;
inline constexpr int kCmdBottom = 1154;
inline constexpr int kCmdPageUp = 1155;
inline constexpr int kCmdPageDown = 1156;
inline constexpr int kCmdPanEnd = 1157;
inline constexpr int kCmdPanHome = 1158;
inline constexpr int kCmdQuickDelete = 1159;
inline constexpr int kCmdInsertKey = 1160;
inline constexpr int kCmdViewText = 1161;
// Going to window n (1-9) is the Alt-n key code itself.
constexpr int kCmdGotoWindow(int n) { return 375 + n; }
inline constexpr int kCmdAltF1 = -30;  // after the memory report; dispatches to nothing

// ---- The tree ----
// One prompt of a pull-down or cascade, and the command it gives.
struct MenuItem {
    int prompt = 0;
    const char* text = nullptr;  // a ~ marks the hot letter; nullptr: a separator line
    const char* message = nullptr;
    // The command the prompt gives when chosen; kCmdNone for a prompt that
    // opens a cascade or can never be chosen.
    int command = kCmdNone;
    bool active = true;
    int cascade = -1;  // the cascade this prompt opens
};

// Adds a prompt at the end of pull-down `menu` (the numbers of MENU_); the
// bar G_MENU builds from then on shows it, and MENUEVENT gives its command.
// The program's own prompts are written in the tree itself (appmenu.cpp);
// this is for a module or a test that brings a prompt of its own.
void addMenuItem(int menu, const MenuItem& item);
// The tree as built in again (resetCommandSet, shell/modules.h).
void resetMenuTree();
// Every prompt that gives a command, with that command: {prompt, command}.
std::vector<std::pair<int, int>> menuCommands();

// The application's menu bar on row 1, with every pull-down, cascade and
// quick key. Call it with the menu-bar colour set.
std::shared_ptr<QelBar> G_MENU();

// The pull-down for menu number n (0 system, 1 File, 2 Index, 3 Fields,
// 4 Edit, 5 Record, 6 Window, 8 Help); any other number gives an empty
// pull-down. The bar lends its hot-letter colour.
std::shared_ptr<QelMenu> MENU_(int n, const QelBar& bar);

// The command identifier of a chosen prompt; 0 for any other value.
int MENUEVENT(std::optional<int> prompt = std::nullopt);

}  // namespace dovrel
