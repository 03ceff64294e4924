// G_FVIEW: the box, the view, the two scroll bars and the key and mouse loop
// of the text viewer.
#include "views/fview.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "platform/console/color.h"
#include "platform/console/input.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/files/fileio.h"
#include "platform/files/paths.h"
#include "platform/files/text.h"
#include "platform/value/convert.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/popup.h"
#include "views/dirpick.h"
#include "views/dviewtxt.h"
#include "views/scrollbar.h"

namespace dovrel {

namespace {

// The fixed layout: the box, and inside it the data area with the scroll
// bars on the right and bottom border.
constexpr int kBoxTop = 4, kBoxLeft = 3, kBoxBottom = 21, kBoxRight = 74;
constexpr int kAreaTop = 5, kAreaLeft = 4, kAreaBottom = 20, kAreaRight = 73;
constexpr int kVBarColumn = 74, kHBarRow = 21;
// The file picker's box column.
constexpr int kPickerLeft = 44;
// Cells between the tab's two ends on the top border (columns 5..73).
constexpr size_t kTabWidth = static_cast<size_t>(kBoxRight - 1 - (kBoxLeft + 2));

const char* const kUnableToOpen = "\\nUnable to Open File\\nPress any key to continue...\\n";

// Takes the mouse pointer off the screen when it goes out of scope, so
// that a screen region guarded before it is put back without the pointer.
class PointerHidden {
public:
    PointerHidden() = default;
    ~PointerHidden() { MOUSESYS().Hide(); }
    PointerHidden(const PointerHidden&) = delete;
    PointerHidden& operator=(const PointerHidden&) = delete;
};

// Closes the viewed file on every way out.
class FileCloser {
public:
    explicit FileCloser(int handle) : handle_(handle) {}
    ~FileCloser() { FCLOSE(handle_); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int handle_;
};

// Puts the mouse's pause back as it was found.
class DelayGuard {
public:
    explicit DelayGuard(QelMouse& mouse) : mouse_(mouse), delay_(mouse.Delay) {}
    ~DelayGuard() { mouse_.Delay = delay_; }
    DelayGuard(const DelayGuard&) = delete;
    DelayGuard& operator=(const DelayGuard&) = delete;

private:
    QelMouse& mouse_;
    double delay_;
};

// A number given as text, as VAL reads it; absent gives the default. The
// result is held to 1..the largest row a view reads.
int numberOf(const std::optional<std::string>& text, int fallback) {
    if (!text) return fallback;
    const double v = VAL(*text).n;
    if (!std::isfinite(v) || v < 1) return 1;
    return v > 1 << 20 ? 1 << 20 : static_cast<int>(v);
}

// Opens a plain file read-only (a device, pipe or directory would hang or
// mean nothing here); -1 when that fails.
int openPlain(const std::string& name) {
    if (name.empty()) return -1;
    const std::string path = resolvePath(name);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return FOPEN(name, kFoRead);
}

void unableToOpen() { QELPOPUP(kUnableToOpen, POPUP_COLO(), 5); }

// The user picks a file, starting from all files of the current directory.
// Returns false when the choice was cancelled (Esc).
bool pickFile(std::string& result) {
    ColorGuard colour;
    SETCOLOR(POPUP_COLO());
    std::string pattern = "*.*";
    do {
        result = DIRPICK(pattern, std::nullopt, kPickerLeft);
        pattern = result;
    } while (result.find_first_of("*?") != std::string::npos);
    return LASTKEY() != kKeyEsc;
}

}  // namespace

std::string fileViewTab(const std::string& title) {
    const std::string shown = looksUtf8(title) ? utf8ToScreen(title) : title;
    std::string tab = " File Name: " + shown;
    if (tab.size() > kTabWidth) tab = " File Name: ..." + shown.substr(shown.size() - (kTabWidth - 15));
    return tab;
}

void G_FVIEW(const std::string& fileName, const std::string& title, const std::optional<std::string>& lineLength,
             const std::optional<std::string>& panStep) {
    ScreenStateGuard state;
    QelMouse& mouse = MOUSESYS();
    mouse.Hide();
    SETCURSOR(kCursorNone);
    // Every row below the menu bar comes back, whatever the row count.
    ScreenRegion screen(2, 0, MAXROW(), MAXCOL());
    PointerHidden pointer;
    SHOWBACKGR();

    const int lineLen = numberOf(lineLength, 512);
    const int step = numberOf(panStep, 10);

    std::string shownTitle = title;
    int handle = openPlain(fileName);
    if (handle < 0) {
        if (!fileName.empty()) {
            unableToOpen();
            return;
        }
        std::string picked;
        if (!pickFile(picked)) return;
        shownTitle = trimBlanks(picked);
        handle = openPlain(shownTitle);
        // A name that really begins or ends in blanks: the picker's own name
        // (it adds five blanks after a file's name).
        const std::string exact = picked.size() >= 5 && picked.compare(picked.size() - 5, 5, "     ") == 0
                                      ? picked.substr(0, picked.size() - 5)
                                      : picked;
        if (handle < 0 && exact != shownTitle && (handle = openPlain(exact)) >= 0) shownTitle = exact;
        if (handle < 0) {
            unableToOpen();
            return;
        }
    }
    FileCloser closer(handle);

    const bool colour = ISCOLOR();
    const std::string boxColour = colour ? "W+/B" : "N/W";
    const std::string barColour = colour ? "W+/R" : "N/W";
    const std::string vThumb = colour ? "GR+" : "N";
    const std::string hThumb = colour ? "G" : "N";

    SETCOLOR(boxColour);
    WINBOX(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight, std::nullopt, Frame(4), true, false);
    SETPOS(kBoxTop, kBoxLeft + 1);
    DISPOUT("\xB5");
    DISPOUT(fileViewTab(shownTitle), "W/RB+");
    DISPOUT("\xC6");

    FSEEK(handle, 0, 0);
    dViewTXT view(kAreaTop, kAreaLeft, kAreaBottom, kAreaRight, handle);
    view.StatusBlock = [](std::optional<int>) {};
    view.InverseColor = boxColour;  // the cursor row looks like every other row
    view.TabDisplacement = step;
    view.MaxLineLen = lineLen;
    // The vertical bar shows the end once the last line is the current one.
    auto position = [&view] { return static_cast<long>(view.onLastRow() ? view.FileLen() : view.FilePos()); };

    SETCOLOR(barColour);
    QelVBar vbar(kAreaTop, kVBarColumn, kAreaBottom, kVBarColumn, static_cast<long>(view.FileLen()));
    vbar.InverseColor = vThumb;
    QelHBar hbar(kHBarRow, kAreaLeft, kHBarRow, kAreaRight, view.MaxLineLen - view.Width);
    hbar.InverseColor = hThumb;

    SETCOLOR(boxColour);
    view.Activate();
    vbar.Activate(position());
    hbar.Activate(view.LeftPosition);
    SETPOS(MAXROW(), 0);
    DISPOUT(std::string(" Use the \x18\x19 or PGUP/PGDN keys to Navigate or use the mouse on the corner arrows"),
            "w+/r");

    // Activating the mouse takes a look at the keyboard: a key typed ahead
    // is the first one handled, not lost.
    mouse.Activate();
    int typedAhead = mouse.Ascii();
    DelayGuard delay(mouse);
    mouse.Delay = 0;

    for (;;) {
        view.Stabilize();
        vbar.Update(position());
        hbar.Update(view.LeftPosition);
        int key = typedAhead;
        typedAhead = 0;
        if (key == 0) {
            mouse.MouseRead();
            key = mouse.Ascii();
        }
        if (key != 0) {
            // A key bound with SETKEY runs its block, as in the other wait
            // states (F1 in Help opens Key Help over it).
            if (runSetKey(key, "G_FVIEW", 0, "")) continue;
            if (key == kKeyEsc) break;
            switch (key) {
                // The cursor goes to the edge first, so the text scrolls as
                // in a pager.
                case kKeyDown:
                case kKeyCtrlPgDn:
                case kKeyPgDn: view.End(); break;
                case kKeyUp:
                case kKeyCtrlPgUp:
                case kKeyPgUp: view.Home(); break;
                // With the pan of StandardKeys, one press pans twice.
                case kKeyLeft: view.Left(); break;
                case kKeyRight: view.Right(); break;
                default: break;
            }
            view.StandardKeys(key);
            continue;
        }
        const int row = mouse.Row(), col = mouse.Column();
        if (mouse.Button() == kMouseRight) {
            // Leave once the button is up, so the click reaches nothing else.
            while (mouse.Button() != 0 && mouse.ButtonHold(mouse.Button())) mouse.Update();
            mouse.ClearButtons();
            break;
        }
        if (mouse.Button() != kMouseLeft) continue;
        if (row == kAreaTop && col == kVBarColumn) {
            view.Home();
            view.Up();
            vbar.Update(position());
        } else if (row == kAreaBottom && col == kVBarColumn) {
            view.End();
            view.Down();
            vbar.Update(position());
        } else if (row == kHBarRow && col == kAreaLeft) {
            view.Left();
            hbar.Update(view.LeftPosition);
        } else if (row == kHBarRow && col == kAreaRight) {
            view.Right();
            hbar.Update(view.LeftPosition);
        }
    }
}

}  // namespace dovrel
