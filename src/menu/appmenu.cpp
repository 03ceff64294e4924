// The application's menu tree: the eight bar prompts, their pull-downs, the
// two cascades, every text, hot letter, message, command and initial state,
// the quick keys, and the translation of a chosen prompt into its command.
#include "menu/appmenu.h"

#include <map>
#include <vector>

#include "menu/qelbar.h"
#include "menu/qelmenu.h"
#include "platform/console/keys.h"

namespace dovrel {

namespace {

// Cascades share the tree's key space with the MENU_ numbers, so these keys must differ from every
// pull-down number and from each other.
constexpr int kPrintCascade = 100;
constexpr int kStructureCascade = 101;

// A separator is recognised by its null text, which build, menuCommands and MENUEVENT all test
// before using an item. Its prompt id is 0.
const MenuItem kLine{0, nullptr, nullptr};

// The tree as built in: each pull-down (by its MENU_ number) and each
// cascade, its prompts in order.
std::map<int, std::vector<MenuItem>> builtInTree() {
    // Each row gives prompt id, text, message and command, then optionally the initial active
    // state and the key of a cascade. Prompts that open a cascade carry kCmdNone. The key names
    // inside the texts are only display; G_MENU binds the quick keys separately, so a change to
    // one needs the other checked. There is no menu 7.
    return {
        {0, {{kPromptAbout, " About ", "About the QEL", kCmdAbout}}},
        {1,
         {{kPromptFileNew, " New...", "Create a New Database File", kCmdNewTable, false},
          {kPromptFileOpen, " Open...                F", "Open a Database File", kCmdOpenTable},
          {kPromptFileClose, " Close", "Close Database File", kCmdCloseTable},
          kLine,
          {kPromptViewText, " View Text File", "View a Text File", kCmdViewText},
          kLine,
          {kPromptPrint, " Print", "Print...", kCmdNone, true, kPrintCascade},
          kLine,
          {kPromptExit, " e~Xit               Alt-X", "Quit Dovrel...", kCmdExit}}},
        {kPrintCascade,
         {{kPromptPrintFile, " File...", "Print File based on criteria", kCmdPrintFile},
          {kPromptPrintStructure, " file ~Structure...", "Print File structure", kCmdPrintStructure}}},
        {2,
         {{kPromptIndexNew, " New...", "Create New Index", kCmdNewIndex},
          {kPromptIndexOpen, " Open...                           I", "Open a Existing Index", kCmdOpenIndex},
          {kPromptIndexClose, " Close...", "Close all Index files", kCmdCloseIndexes},
          kLine,
          {kPromptIndexOrder, " c~Hange index order...        Ctrl-H", "Change Controlling Index order",
           kCmdIndexOrder},
          {kPromptIndexExpr, " modify index ~Expression...", "Change an index expression", kCmdModifyIndexExpr},
          {kPromptReindex, " Recreate all index files...   Alt-N", "Reindex all index files", kCmdReindex}}},
        {3,
         {{kPromptFieldList, " modify field ~List...   Alt-L", "Modify Fields in Window", kCmdFieldList},
          kLine,
          {kPromptVertical, " Vertical records", "Display records in a Vertical format", kCmdVertical},
          {kPromptHorizontal, " Horizontal records", "Display records in a Horizontal format", kCmdHorizontal},
          kLine,
          {kPromptStructure, " str~Ucture", "Database Structure...", kCmdNone, true, kStructureCascade}}},
        {kStructureCascade,
         {{kPromptDisplayStructure, " Display structure ", "Display Database Structure", kCmdDisplayStructure},
          {kPromptModifyStructure, " Modify structure", "Modify Database Structure", kCmdNone, false}}},
        {4,
         {{kPromptChangeRecord, " Change record               Enter", "Edit Current Record", kCmdChangeRecord},
          kLine,
          {kPromptAddRecord, " Add record                      A", "Add Record to Database", kCmdAddRecord},
          {kPromptDuplicate, " d~Uplicate record", "Duplicate Current Record", kCmdDuplicate},
          {kPromptInsertBlank, " Insert blank record           Ins", "Insert Blank Record", kCmdInsertBlank},
          {kPromptDelete, " Delete/undelete record...       D", "Delete/undelete Group of Records", kCmdDelete},
          kLine,
          {kPromptReplace, " Replace...                      R", "Replace Field values for group of records",
           kCmdReplace},
          {kPromptPack, " Pack                            P", "Permanently remove deleted records", kCmdPack},
          {kPromptZap, " Zap                             Z",
           "Permanently remove all records from current database", kCmdZap}}},
        {5,
         {{kPromptGoto, " Go to record...  G", "Go to specific record", kCmdGoto},
          {kPromptLocate, " Locate...        L", "Locate a record based on a locate command", kCmdLocate},
          {kPromptSeek, " Seek...          S", "Seek a record based on an Index condition", kCmdSeek}}},
        {6,
         {{kPromptNextWindow, " Next                Tab", "Change to next window by mouse or keyboard",
           kCmdNextWindow},
          {kPromptPrevWindow, " Previous      Shift-Tab", "Change to previous window by mouse or keyboard",
           kCmdPrevWindow},
          {kPromptMoveResize, " Move/resize       Alt-M",
           "Change window coordinates or position by mouse or keyboard", kCmdMoveResize},
          {kPromptZoom, " Zoom              Alt-Z", "Toggle between Full screen and default size window",
           kCmdZoom}}},
        {8,
         {{kPromptHelpText, " Help ", "Help on Dovrel", kCmdHelp},
          {kPromptKeyHelp, " Key Help ", "Help on Keys in the system", kCmdKeyHelp}}},
    };
}

// Built on first use, so it is ready even for a caller that runs during static initialisation. The
// map can be changed, and addMenuItem and resetMenuTree work on this same copy.
std::map<int, std::vector<MenuItem>>& tree() {
    static std::map<int, std::vector<MenuItem>> t = builtInTree();
    return t;
}

// Looks up with find because indexing the map would insert an empty menu for an unknown number. An
// unknown number gives the shared empty list.
const std::vector<MenuItem>& itemsOf(int menu) {
    static const std::vector<MenuItem> none;
    auto it = tree().find(menu);
    return it == tree().end() ? none : it->second;
}

std::shared_ptr<QelMenu> build(int menu, const QelBar* bar, const QelMenu* parent);

// Every pull-down casts a shadow, is framed in style 4 (single sides, double
// top and bottom) and takes the bar's hot-letter colour; a cascade takes
// these and its frame and message colours from the pull-down it hangs in.
void styleMenu(QelMenu& m, const QelBar* bar, const QelMenu* parent) {
    // A parent takes precedence over the bar. The values are copied once, so recolouring a
    // pull-down later does not reach a cascade already built.
    if (parent) {
        m.shadow = parent->shadow;
        m.border = parent->border;
        m.borderText = parent->borderText;
        m.bordercolor = parent->bordercolor;
        m.lettercolor = parent->lettercolor;
        m.MessageColor = parent->MessageColor;
    } else {
        m.shadow = true;
        m.border = 4;
        // Without a bar the menu keeps QelMenu's own default letter colour.
        if (bar) m.lettercolor = bar->LetterColor;
    }
}

// Builds a new menu on each call and calls itself for cascades. The style is set before the loop
// because a cascade copies it from this menu while the loop runs. A cascade must not lead back to
// a menu above it, or the recursion would never end.
std::shared_ptr<QelMenu> build(int menu, const QelBar* bar, const QelMenu* parent) {
    auto m = std::make_shared<QelMenu>();
    styleMenu(*m, bar, parent);
    for (const MenuItem& it : itemsOf(menu)) {
        if (!it.text) {
            m->AddPromptLine();
            continue;
        }
        m->AddPrompt(it.prompt, it.text, it.active);
        // No id is given here or for the cascade below, so both calls must directly follow the
        // AddPrompt they belong to.
        m->PromptMessage(std::nullopt, it.message);
        // Zero is a real menu number, so only a negative value means no cascade. The child gets no
        // bar and takes its letter colour from this menu.
        if (it.cascade >= 0) m->PromptSubMenu(std::nullopt, build(it.cascade, nullptr, m.get()));
    }
    return m;
}

}  // namespace

// Appends at the end of the menu and creates the menu if the number is new. The item's texts are
// held as pointers, so they must outlive the tree. Menus already built do not change; add items
// before calling G_MENU.
void addMenuItem(int menu, const MenuItem& item) { tree()[menu].push_back(item); }

// Drops everything added with addMenuItem. Menus built earlier keep their prompts.
void resetMenuTree() { tree() = builtInTree(); }

// Pairs of prompt id and command, by ascending menu number, so the cascades at 100 and 101 come
// last. Separators and prompts with kCmdNone, such as Print, are left out; prompts that start
// inactive, such as New, are included.
std::vector<std::pair<int, int>> menuCommands() {
    std::vector<std::pair<int, int>> out;
    for (const auto& [menu, items] : tree())
        for (const MenuItem& it : items)
            if (it.text && it.command != kCmdNone) out.emplace_back(it.prompt, it.command);
    return out;
}

// A cascade's key is turned into -1, which is not in the built-in tree, so the result is a styled
// menu without prompts. An unknown number such as 7 gives the same.
std::shared_ptr<QelMenu> MENU_(int n, const QelBar& bar) {
    // Only the pull-downs have MENU_ numbers; a cascade hangs in its prompt.
    if (n == kPrintCascade || n == kStructureCascade) return build(-1, &bar, nullptr);
    return build(n, &bar, nullptr);
}

std::shared_ptr<QelBar> G_MENU() {
    auto bar = std::make_shared<QelBar>(1);
    bar->MouseActive = true;
    // Ties a bar prompt to the number of its pull-down. The two are listed separately because the
    // menu numbers are not consecutive: Help is the eighth prompt and uses menu 8, while 7 is
    // skipped.
    struct BarItem {
        int id;
        const char* text;
        int menu;
    };
    static const BarItem items[] = {
        {kPromptSystem, " \xF0 ", 0},    {kPromptFile, " File ", 1}, {kPromptIndex, " Index ", 2},
        {kPromptFields, " Field~s ", 3}, {kPromptEdit, " Edit ", 4}, {kPromptRecord, " Record ", 5},
        {kPromptWindow, " Window ", 6},  {kPromptHelp, " Help ", 8},
    };
    for (const BarItem& it : items) {
        bar->AddMenuPrompt(it.id, it.text);
        // The pull-down copies the bar's LetterColor at this moment, so a different colour has to
        // be set on the bar before this loop.
        bar->PromptSubMenu(it.id, MENU_(it.menu, *bar));
    }
    // These ids belong to prompts inside the pull-downs, not to the bar's own prompts. Letters
    // shown in other texts, such as F or A, are not bound here.
    bar->PromptQuickKey(kPromptChangeRecord, kKeyEnter);
    bar->PromptQuickKey(kPromptFieldList, kKeyAlt('L'));
    bar->PromptQuickKey(kPromptMoveResize, kKeyAlt('M'));
    bar->PromptQuickKey(kPromptExit, kKeyAlt('X'));
    bar->PromptQuickKey(kPromptZoom, kKeyAlt('Z'));
    // The prompt shows Ctrl-H, which is the same control character as Backspace in ASCII, hence
    // this key constant.
    bar->PromptQuickKey(kPromptIndexOrder, kKeyBackspace);
    bar->PromptQuickKey(kPromptReindex, kKeyAlt('N'));
    return bar;
}

// Translates a prompt id by searching the whole tree, cascades included. No choice and 0 both
// return kCmdNone at once. If an id occurs twice, the lowest menu number wins, and within a menu
// the earlier item, so an added item needs an id of its own.
int MENUEVENT(std::optional<int> prompt) {
    if (!prompt || *prompt == 0) return kCmdNone;
    for (const auto& [menu, items] : tree())
        for (const MenuItem& it : items)
            if (it.text && it.prompt == *prompt) return it.command;
    // An id that no item carries is answered like a prompt without a command, so the caller cannot
    // tell the two apart.
    return kCmdNone;
}

}  // namespace dovrel
