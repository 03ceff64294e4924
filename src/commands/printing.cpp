// The Print structure and Print file dialogs.
#include "commands/printing.h"

#include <string>
#include <vector>

#include "commands/printlist.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/expr/expr.h"
#include "platform/files/fileio.h"
#include "platform/getsys/getsys.h"
#include "platform/table/selectedarea.h"
#include "screen/box.h"
#include "ui/codepages.h"
#include "ui/display.h"
#include "ui/notices.h"
#include "ui/params.h"
#include "ui/registry.h"
#include "ui/utils.h"
#include "platform/files/onexit.h"

namespace dovrel {

namespace {

constexpr size_t kEntryLength = 256;

// Gives exactly kEntryLength characters, cutting or padding as needed, so the entry field has room
// to type past its first text: "PRINTER" gets 249 blanks after it.
std::string entryOf(const std::string& text) {
    std::string s = text.substr(0, kEntryLength);
    s.resize(kEntryLength, ' ');
    return s;
}

// The fields the window shows, in display order (the table's own structure
// when the window holds no view structure).
std::vector<ViewField> printFields() { return shownFields(); }

// "File exists   Overwrite (Y/N)" on the row; true when the answer is Y.
bool overwriteAgreed(int row, const std::string& placement) {
    // Replacing a file loses it: only a key pressed after the question answers.
    discardTypeahead();
    QELMESG(kPrintOverwrite, row, placement, std::nullopt, 0.0, "", "save_scrn");
    return LASTKEY() == 'Y' || LASTKEY() == 'y';
}

// The entry gives a destination that may be written to: the printer, a new
// file, or an existing file the user agreed to replace. When the user
// declines, the entry is given back trimmed and upper-cased for the form.
bool destinationAgreed(std::string& entry, PrintDestination& dest, int row, const std::string& placement) {
    // dest is filled in whatever the answer. The name tested is the one that will be written:
    // "notes" becomes "NOTES.", with the point added. The printer is ruled out first because it
    // leaves dest.file empty, and the question comes up only for a file that exists.
    dest = printDestination(entry);
    if (dest.printer || !FILE(dest.file) || overwriteAgreed(row, placement)) return true;
    // Trimming shortens the text, so it is padded to the full entry length again before the form
    // edits it.
    entry = entryOf(upperCase(trimBlanks(entry)));
    return false;
}

void blankRow(int row, int left, int right) { SCROLL(row, left, row, right); }

void outputErrorNotice(int row, const std::string& placement) {
    QELMESG(kPrintOutputError, row, placement, std::nullopt, 0.0, "BELL");
}

void label(int row, int col, const std::string& text) {
    SETPOS(row, col);
    DISPOUT(text);
}

}  // namespace

void G_PRINTSTR() {
    if (ALIAS().empty()) return;
    const int t = MAXROW() / 2 - 1;
    const std::string placement = "center,12,66";
    ScreenStateGuard state;
    ScreenRegion region(t, 12, t + 3, 68);
    SETCOLOR(POPUP_COLO());
    WINBOX(t, 12, t + 2, 66, std::nullopt, Frame(4), true, false);
    QELMESG("[ Print Structure ]", t, placement);

    std::string destiny = entryOf("PRINTER");
    PrintDestination dest;
    for (;;) {
        label(t + 1, 15, "Print to");
        GetList list;
        GETBOUND(list, t + 1, 24, "Destiny",
                 {[&] { return Value::chr(destiny); },
                  [&](const Value& v) {
                      if (v.isChar()) destiny = v.s;
                  }},
                 "@KS40");
        {
            const int cursor = SETCURSOR(kCursorNormal);
            READMODAL(list);
            SETCURSOR(cursor);
        }
        if (LASTKEY() == kKeyEsc || trimBlanks(destiny).empty()) return;
        if (destinationAgreed(destiny, dest, t + 2, placement)) break;
    }

    blankRow(t + 1, 13, 65);
    QELMESG(printingText(dest), t + 1, placement);
    const std::vector<ViewField> fields = printFields();
    const std::string file = WINFILENAM();
    bool cancelled = false;
    auto listing = [&] { printStructure(file, fields); };
    const bool printed = printSafely(dest, listing, &cancelled);
    if (!printed && !cancelled) {
        blankRow(t + 1, 13, 65);
        outputErrorNotice(t + 1, placement);
    }
}

void G_PRINTFIL() {
    if (ALIAS().empty()) return;
    const std::string placement = "center,5,60";
    ScreenStateGuard state;
    ScreenRegion region(3, 5, 17, 62);
    SETCOLOR(POPUP_COLO());
    WINBOX(3, 5, 16, 60, std::nullopt, Frame(4), true, false);
    QELMESG("[ Print File ]", 3, placement);

    Value destiny = Value::chr(entryOf("PRINTER"));
    Value recOn = Value::chr("Y");
    Value forText = Value::chr(std::string(kEntryLength, ' '));
    Value whileText = Value::chr(std::string(kEntryLength, ' '));
    Value scope = Value::num(0);
    PrintDestination dest;
    std::string forCond, whileCond;
    for (;;) {
        label(5, 6, "Print to");
        label(6, 6, "     Printer or Enter File name");
        label(8, 6, "Show Record #");
        label(10, 6, "FOR     ");
        label(11, 6, "WHILE   ");
        label(12, 6, "SCOPE   ");
        label(13, 6, "     0=All or Next # of records");
        GetList list;
        GETVALUE(list, 5, 15, "Destiny", destiny, "@KS40");
        GETVALUE(list, 8, 20, "RecOn", recOn, "!", [](Get& g) {
            const Value v = g.varGet();
            return v.isChar() && (v.s == "Y" || v.s == "N");
        });
        {
            // The conditions compare with the table's bytes: its code page.
            ScreenTextCodePage tableText(tableCodePage(SELECT()));
            GETVALUE(list, 10, 15, "ForCond", forText, "@S40");
            GETVALUE(list, 11, 15, "WhileCond", whileText, "@S40");
        }
        GETVALUE(list, 12, 15, "Scope", scope, "", [](Get& g) {
            const Value v = g.varGet();
            return v.isNum() && v.n >= 0;
        });
        {
            const int cursor = SETCURSOR(kCursorNormal);
            READMODAL(list);
            SETCURSOR(cursor);
        }
        if (LASTKEY() == kKeyEsc) return;

        forCond = trimBlanks(forText.s);
        whileCond = trimBlanks(whileText.s);
        if (!forCond.empty() && TYPE(forCond) != "L") {
            printing::MSG(kPrintForNotLogical);
            continue;
        }
        if (!whileCond.empty() && TYPE(whileCond) != "L") {
            printing::MSG(kPrintWhileNotLogical);
            continue;
        }
        // An empty destination names no file: the command ends, as the
        // structure dialog's does.
        if (trimBlanks(destiny.s).empty()) return;
        std::string entry = destiny.s;
        const bool agreed = destinationAgreed(entry, dest, 15, placement);
        destiny = Value::chr(entry);
        if (agreed) break;
    }

    const long next = static_cast<long>(scope.n);
    const uint32_t start = RECNO();
    // The table goes back to the record it was on: at the end through the
    // usual error handling, on any other way out quietly.
    auto back = onExit([start] {
        try {
            DBGOTO(start);
        } catch (...) {
        }
    });
    if (whileCond.empty() && next == 0) DBGOTOP();
    std::shared_ptr<CodeBlock> forBlock, whileBlock;
    if (!forCond.empty()) forBlock = compileBlock("{||" + forCond + "}");
    if (!whileCond.empty()) whileBlock = compileBlock("{||" + whileCond + "}");
    if ((!forCond.empty() && !forBlock) || (!whileCond.empty() && !whileBlock)) return;

    const DumpLayout layout = DUMPSETUP(printFields());
    QELMESG(printingText(dest), 15, placement);
    const std::string numbers = recOn.s;
    bool cancelled = false;
    auto listing = [&] { printRecords(layout, numbers, forBlock, whileBlock, next); };
    if (!printSafely(dest, listing, &cancelled) && !cancelled) outputErrorNotice(16, placement);
    back.dismiss();
    DBGOTO(start);
}

void registerPrintCommands() {
    registerCommand({.id = kCmdPrintStructure,
                     .handler = [] { G_PRINTSTR(); },
                     .routine = "G_PRINTSTR",
                     .dispatch = Dispatch::Greyed});
    registerCommand({.id = kCmdPrintFile,
                     .handler = [] { G_PRINTFIL(); },
                     .routine = "G_PRINTFIL",
                     .dispatch = Dispatch::Greyed});
}

}  // namespace dovrel
