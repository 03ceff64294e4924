// The application's menu tree: the eight bar prompts, their pull-downs, the
// two cascades, every text, hot letter, message and initial state, the
// quick keys, and the translation of a chosen prompt into a command.
#include "menu/appmenu.h"

#include "menu/qelbar.h"
#include "menu/qelmenu.h"
#include "platform/console/keys.h"

namespace dovrel {

namespace {

// One pull-down prompt as the tree lists it. A null text is a separator.
struct Item {
    int id;
    const char* text;
    const char* message;
    bool active = true;
    int cascade = -1;  // the cascade this prompt opens (kPrint or kStructure)
};

constexpr int kPrintCascade = 100;
constexpr int kStructureCascade = 101;

std::shared_ptr<QelMenu> build(const std::initializer_list<Item>& items, const QelBar* bar, const QelMenu* parent);

// Every pull-down casts a shadow, is framed in style 4 (single sides, double
// top and bottom) and takes the bar's hot-letter colour; a cascade takes
// these and its frame and message colours from the pull-down it hangs in.
void styleMenu(QelMenu& m, const QelBar* bar, const QelMenu* parent) {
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
        if (bar) m.lettercolor = bar->LetterColor;
    }
}

std::shared_ptr<QelMenu> cascade(int which, const QelMenu& parent) {
    if (which == kPrintCascade)
        return build({{kPromptPrintFile, " File...", "Print File based on criteria"},
                      {kPromptPrintStructure, " file ~Structure...", "Print File structure"}},
                     nullptr, &parent);
    return build({{kPromptDisplayStructure, " Display structure ", "Display Database Structure"},
                  {kPromptModifyStructure, " Modify structure", "Modify Database Structure", false}},
                 nullptr, &parent);
}

std::shared_ptr<QelMenu> build(const std::initializer_list<Item>& items, const QelBar* bar,
                               const QelMenu* parent) {
    auto m = std::make_shared<QelMenu>();
    styleMenu(*m, bar, parent);
    for (const Item& it : items) {
        if (!it.text) {
            m->AddPromptLine();
            continue;
        }
        m->AddPrompt(it.id, it.text, it.active);
        m->PromptMessage(std::nullopt, it.message);
        if (it.cascade >= 0) m->PromptSubMenu(std::nullopt, cascade(it.cascade, *m));
    }
    return m;
}

const Item kLine{0, nullptr, nullptr};

}  // namespace

std::shared_ptr<QelMenu> MENU_(int n, const QelBar& bar) {
    switch (n) {
        case 0: return build({{kPromptAbout, " About ", "About the QEL"}}, &bar, nullptr);
        case 1:
            return build({{kPromptFileNew, " New...", "Create a New Database File", false},
                          {kPromptFileOpen, " Open...                F", "Open a Database File"},
                          {kPromptFileClose, " Close", "Close Database File"},
                          kLine,
                          {kPromptViewText, " View Text File", "View a Text File"},
                          kLine,
                          {kPromptPrint, " Print", "Print...", true, kPrintCascade},
                          kLine,
                          {kPromptExit, " e~Xit               Alt-X", "Quit Dovrel..."}},
                         &bar, nullptr);
        case 2:
            return build(
                {{kPromptIndexNew, " New...", "Create New Index"},
                 {kPromptIndexOpen, " Open...                           I", "Open a Existing Index"},
                 {kPromptIndexClose, " Close...", "Close all Index files"},
                 kLine,
                 {kPromptIndexOrder, " c~Hange index order...        Ctrl-H", "Change Controlling Index order"},
                 {kPromptIndexExpr, " modify index ~Expression...", "Change an index expression"},
                 {kPromptReindex, " Recreate all index files...   Alt-R", "Reindex all index files"}},
                &bar, nullptr);
        case 3:
            return build({{kPromptFieldList, " modify field ~List...   Alt-L", "Modify Fields in Window"},
                          kLine,
                          {kPromptVertical, " Vertical records", "Display records in a Vertical format"},
                          {kPromptHorizontal, " Horizontal records", "Display records in a Horizontal format"},
                          kLine,
                          {kPromptStructure, " str~Ucture", "Database Structure...", true, kStructureCascade}},
                         &bar, nullptr);
        case 4:
            return build(
                {{kPromptChangeRecord, " Change record               Enter", "Edit Current Record"},
                 kLine,
                 {kPromptAddRecord, " Add record                      A", "Add Record to Database"},
                 {kPromptDuplicate, " d~Uplicate record", "Duplicate Current Record"},
                 {kPromptInsertBlank, " Insert blank record           Ins", "Insert Blank Record"},
                 {kPromptDelete, " Delete/undelete record...       D", "Delete/undelete Group of Records"},
                 kLine,
                 {kPromptReplace, " Replace...                      R",
                  "Replace Field values for group of records"},
                 {kPromptPack, " Pack                            P", "Permanently remove deleted records"},
                 {kPromptZap, " Zap                             Z",
                  "Permanently remove all records from current database"}},
                &bar, nullptr);
        case 5:
            return build({{kPromptGoto, " Go to record...  G", "Go to specific record"},
                          {kPromptLocate, " Locate...        L", "Locate a record based on a locate command"},
                          {kPromptSeek, " Seek...          S", "Seek a record based on an Index condition"}},
                         &bar, nullptr);
        case 6:
            return build(
                {{kPromptNextWindow, " Next                Tab", "Change to next window by mouse or keyboard"},
                 {kPromptPrevWindow, " Previous      Shift-Tab", "Change to previous window by mouse or keyboard"},
                 {kPromptMoveResize, " Move/resize       Alt-M",
                  "Change window coordinates or position by mouse or keyboard"},
                 {kPromptZoom, " Zoom              Alt-Z", "Toggle between Full screen and default size window"}},
                &bar, nullptr);
        case 8:
            return build({{kPromptHelpText, " Help ", "Help on Dovrel"},
                          {kPromptKeyHelp, " Key Help ", "Help on Keys in the system"}},
                         &bar, nullptr);
        default: return build({}, &bar, nullptr);
    }
}

std::shared_ptr<QelBar> G_MENU() {
    auto bar = std::make_shared<QelBar>(1);
    bar->MouseActive = true;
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
        bar->PromptSubMenu(it.id, MENU_(it.menu, *bar));
    }
    bar->PromptQuickKey(kPromptChangeRecord, kKeyEnter);
    bar->PromptQuickKey(kPromptFieldList, kKeyAlt('L'));
    bar->PromptQuickKey(kPromptMoveResize, kKeyAlt('M'));
    bar->PromptQuickKey(kPromptExit, kKeyAlt('X'));
    bar->PromptQuickKey(kPromptZoom, kKeyAlt('Z'));
    bar->PromptQuickKey(kPromptIndexOrder, kKeyBackspace);
    return bar;
}

int MENUEVENT(std::optional<int> prompt) {
    if (!prompt) return kCmdNone;
    switch (*prompt) {
        case kPromptDisplayStructure: return kCmdDisplayStructure;
        case kPromptAbout: return kCmdAbout;
        case kPromptFileNew: return kCmdNewTable;
        case kPromptFileOpen: return kCmdOpenTable;
        case kPromptFileClose: return kCmdCloseTable;
        case kPromptIndexNew: return kCmdNewIndex;
        case kPromptIndexOpen: return kCmdOpenIndex;
        case kPromptIndexClose: return kCmdCloseIndexes;
        case kPromptIndexExpr: return kCmdModifyIndexExpr;
        case kPromptIndexOrder: return kCmdIndexOrder;
        case kPromptReindex: return kCmdReindex;
        case kPromptFieldList: return kCmdFieldList;
        case kPromptPrintFile: return kCmdPrintFile;
        case kPromptPrintStructure: return kCmdPrintStructure;
        case kPromptExit: return kCmdExit;
        case kPromptChangeRecord: return kCmdChangeRecord;
        case kPromptAddRecord: return kCmdAddRecord;
        case kPromptDuplicate: return kCmdDuplicate;
        case kPromptInsertBlank: return kCmdInsertBlank;
        case kPromptDelete: return kCmdDelete;
        case kPromptReplace: return kCmdReplace;
        case kPromptPack: return kCmdPack;
        case kPromptZap: return kCmdZap;
        case kPromptGoto: return kCmdGoto;
        case kPromptLocate: return kCmdLocate;
        case kPromptSeek: return kCmdSeek;
        case kPromptNextWindow: return kCmdNextWindow;
        case kPromptPrevWindow: return kCmdPrevWindow;
        case kPromptMoveResize: return kCmdMoveResize;
        case kPromptZoom: return kCmdZoom;
        case kPromptVertical: return kCmdVertical;
        case kPromptHorizontal: return kCmdHorizontal;
        case kPromptHelpText: return kCmdHelp;
        case kPromptKeyHelp: return kCmdKeyHelp;
        case kPromptViewText: return kCmdViewText;
        default: return kCmdNone;
    }
}

}  // namespace dovrel
