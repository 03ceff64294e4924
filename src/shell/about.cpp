// G_ABOUT, G_SUMMARY and the numeric-position skipper of the summary's
// index column.
#include "shell/about.h"

#include <memory>
#include <vector>

#include "desktop/wintable.h"
#include "platform/console/color.h"
#include "platform/console/input.h"
#include "platform/console/screen.h"
#include "platform/files/mounts.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "ui/codepages.h"
#include "ui/registry.h"
#include "ui/params.h"
#include "views/arrayview.h"
#include "platform/files/text.h"

namespace dovrel {

const char* const kAboutCredits[4] = {
    "About Dovrel",
    "Viewer and editor for DBF, DBT and NTX tables",
    "Written by the Dovrel developers",
    "Free for any use",
};

namespace {

// Gives back the whole screen and the colour on every return.
struct ScreenBack {
    ColorGuard colour;
    ModalScreen screen;
};

void writeAt(int row, int col, const std::string& text) {
    SETPOS(row, col);
    DISPOUT(text);
}

}  // namespace

void G_ABOUT() {
    ScreenBack guard;
    QelMouse& mouse = MOUSESYS();
    mouse.Hide();
    SETCOLOR("N/BG");
    WINBOX(5, 13, 19, 66, std::nullopt, Frame(4), true, false);
    // The first credit line sits inset in the top border.
    writeAt(5, 14, "\xB5");
    SETCOLOR("W/RB+");
    DISPOUT(std::string(" ") + kAboutCredits[0] + " ");
    SETCOLOR("N/BG");
    DISPOUT("\xC6");
    writeAt(8, 31, "Dovrel Version 1.0");
    writeAt(10, 16, kAboutCredits[1]);
    writeAt(12, 20, kAboutCredits[2]);
    writeAt(13, 31, kAboutCredits[3]);
    WINBOX(15, 37, 17, 43, std::nullopt, Frame(4), false, false);
    SETCOLOR("W+/RB+");
    writeAt(16, 39, "Esc");
    SETCOLOR("N/BG");

    // Any event while the pointer rests on the button closes the box, as do
    // Esc and the right button.
    for (;;) {
        mouse.MouseRead();
        const bool onButton = mouse.Row() == 16 && mouse.Column() >= 38 && mouse.Column() <= 42;
        if (onButton || mouse.Ascii() == 27 || mouse.Button() == kMouseRight) break;
    }
    while (mouse.Button() != 0 && mouse.ButtonHold(mouse.Button())) mouse.Update();
    mouse.ClearButtons();
}

void G_SUMMARY() {
    ScreenBack guard;
    SETCOLOR(POPUP_COLO());

    std::vector<std::string> slots;
    for (int n = 1; n <= 9; ++n) {
        // An open table names, at the end of the name's blanks, the file
        // system it lies on ("local", "FUSE", "NFS", "SMB") and, before
        // it, its code page when that is not 437 and the name leaves room.
        // A name too long for the file system's name is cut short.
        const std::string name = WINFILENAM(n);
        const WorkArea* area = ALIAS(n).empty() ? nullptr : workArea(n);
        if (!area) {
            slots.push_back(std::to_string(n) + ". " + padRight(name, 30));
            continue;
        }
        const int cp = tableCodePage(n);
        const std::string fsText = fileSystemName(area->mount().kind);
        std::string suffix = cp == 437 ? fsText : "CP" + std::to_string(cp) + " " + fsText;
        if (name.size() + 1 + suffix.size() > 30) suffix = fsText;
        const size_t room = 30 - 1 - suffix.size();
        const std::string shown = name.size() > room ? name.substr(0, room - 3) + "..." : name;
        slots.push_back(std::to_string(n) + ". " + padRight(shown, 30 - suffix.size()) + suffix);
    }

    const int top = MAXROW() / 2 - 6;
    const int bottom = top + 14;
    QelViewit index(top, 38, bottom, 69);
    index.InverseColor = index.StandardColor;  // no highlight bar
    index.StatusBlock = [](std::optional<int>) {};
    index.UserSlot = Value::num(1);

    // The slot whose index files are shown: the list's current item.
    dViewARRAY* list = nullptr;
    auto files = [&]() -> std::vector<std::string> {
        return list ? WININDEXFI(list->CurrentItem) : std::vector<std::string>{};
    };
    auto position = [&] { return static_cast<long>(index.UserSlot.n); };
    const size_t width = static_cast<size_t>(index.RightColumn - index.LeftColumn + 1);
    index.DataBlock = [&, width](bool) -> std::string {
        const std::vector<std::string> f = files();
        if (f.empty() || f[0].empty()) return "";
        const long pos = position();
        if (pos < 1 || pos > static_cast<long>(f.size())) return "";
        return padRight(std::to_string(pos) + ". " + f[static_cast<size_t>(pos - 1)], width);
    };
    index.GoTopBlock = [&] { index.UserSlot = Value::num(1); };
    index.GoBottomBlock = [&] { index.UserSlot = Value::num(static_cast<double>(files().size())); };
    index.WhileBlock = [&] {
        const long pos = position();
        return pos >= 1 && pos <= static_cast<long>(files().size());
    };
    index.SkipBlock = [&](int n) { return SKIPPER(index, n); };

    const std::string caption = "DATABASE FILES" + std::string(10, ' ') + "\xB3" + std::string(12, ' ') +
                                "INDEX FILES" + std::string(4, ' ');
    ARRAYDSP(slots, "Environment Summary", caption, top, 4, bottom, 71, 1, 0, true, {}, [&](dViewARRAY& view) {
        list = &view;
        QelMouse& mouse = MOUSESYS();
        mouse.Hide();
        index.RefreshAll();
        mouse.Show();
        return DVIEW_MOUS(view, top, 4, bottom, 71);
    });
}

void registerAboutCommands() {
    registerCommand({.id = kCmdAbout, .handler = G_ABOUT, .routine = "G_ABOUT", .dispatch = Dispatch::Always});
    registerCommand(
        {.id = kCmdSummary, .handler = G_SUMMARY, .routine = "G_SUMMARY", .dispatch = Dispatch::Greyed});
}

}  // namespace dovrel
