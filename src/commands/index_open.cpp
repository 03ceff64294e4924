// The Open index command and the index-list services.
//
// Geometry, r being the last screen row: a box over rows r-5 to r-2,
// columns 3 to 34; "Open Index #" on row r-4 and the file entry on row r-3
// from column 10 (23 columns shown of 250); rows r-5 to r-1, columns 3 to
// 36 are saved and put back. Notices go to the message line (row r) in the
// message colour, which is blanked again once a key acknowledges them.
#include "commands/index_open.h"

#include <algorithm>

#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/files/fileio.h"
#include "platform/getsys/getsys.h"
#include "platform/table/orders.h"
#include "platform/table/workarea.h"
#include "screen/box.h"
#include "ui/registry.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/utils.h"
#include "views/dirpick.h"
#include "views/qelviewit.h"

namespace dovrel {

namespace {

constexpr size_t kKeyOffset = 22;
constexpr size_t kKeyBytes = 250;
constexpr size_t kEntryLength = 250;

bool listIsEmpty(const std::vector<std::string>& list) {
    return list.empty() || (list.size() == 1 && list[0].empty());
}

bool endsWithNtx(const std::string& upper) {
    return upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".NTX") == 0;
}

// A notice on the message line, acknowledged by a key, then the line blank.
void messageLineNotice(const std::string& text) {
    ScreenStateGuard state;
    const int r = MAXROW();
    SETCOLOR(MESSAGE_CO());
    SCROLL(r, 0, r, MAXCOL());
    QELMESG(text, r, "center");
    INKEY(0);
    SCROLL(r, 0, r, MAXCOL());
}

}  // namespace

void DBSETINDEX(const std::string& file) { ORDLISTADD(file); }

void ATTACHINDE(const std::vector<std::string>& files) {
    try {
        ORDLISTCLE();
        for (const std::string& f : files)
            if (!trimBlanks(f).empty()) DBSETINDEX(f);
    } catch (const Break&) {
        // The error handler has told the user; the rest stays unattached.
    }
}

std::string INDEXKEY(int n) { return ORDKEY(n < 0 ? 0 : n); }

std::string RAWINDEXOP(const std::string& file) {
    const int h = FOPEN(file, kFoRead | kFoShared);
    if (h < 0) return kUnreadableKey;
    std::string buf;
    const bool positioned = FSEEK(h, static_cast<int64_t>(kKeyOffset), 0) == static_cast<int64_t>(kKeyOffset);
    const int64_t got = positioned ? FREAD(h, buf, static_cast<int64_t>(kKeyBytes)) : 0;
    FCLOSE(h);
    if (got < static_cast<int64_t>(kKeyBytes)) return kUnreadableKey;
    const size_t nul = buf.find('\0');
    if (nul != std::string::npos) return buf.substr(0, nul);
    return rtrimBlanks(buf);
}

bool OPENINDEX(const std::string& file) {
    const std::string key = RAWINDEXOP(file);
    if (key == kUnreadableKey || trimBlanks(key).empty()) return false;
    return TYPE(key).find('U') == std::string::npos;
}

int nextIndexNumber() {
    const std::vector<std::string> list = WININDEXFI();
    return listIsEmpty(list) ? 1 : static_cast<int>(list.size()) + 1;
}

void G_INDEXOPE() {
    const int r = MAXROW();
    ScreenStateGuard state;
    const std::string saved = SAVESCREEN(r - 5, 3, r - 1, 36);
    struct Back {
        int r;
        const std::string& saved;
        ~Back() { RESTSCREEN(r - 5, 3, r - 1, 36, saved); }
    } back{r, saved};

    std::string file = "*.NTX" + std::string(kEntryLength - 5, ' ');
    bool escaped = false;
    {
        ScreenStateGuard form;
        SETCOLOR(POPUP_COLO());
        WINBOX(r - 5, 3, r - 2, 34, std::nullopt, Frame(4), true, false);
        SETPOS(r - 4, 4);
        DISPOUT("Open Index #" + std::to_string(nextIndexNumber()));
        SETPOS(r - 3, 4);
        DISPOUT("File:");
        GetList list;
        GETBOUND(list, r - 3, 10, "i_file",
                 {[&] { return Value::chr(file); }, [&](const Value& v) { file = v.isChar() ? v.s : file; }},
                 "@KS23");
        SETCURSOR(kCursorNormal);
        READMODAL(list);
        escaped = LASTKEY() == kKeyEsc;
    }
    if (escaped) return;

    file = trimBlanks(file);
    while (file.find_first_of("*?") != std::string::npos) {
        ScreenStateGuard picker;
        SETCOLOR(POPUP_COLO());
        file = DIRPICK(file, std::nullopt, 44);
    }
    if (LASTKEY() == kKeyEsc) return;

    file = trimBlanks(file);
    if (file.empty() || (!FILE(file) && !FILE(file + ".NTX"))) {
        messageLineNotice(kIndexNotFound);
        return;
    }
    std::string name = upperCase(file);
    if (!endsWithNtx(name)) name += ".NTX";

    std::vector<std::string> list = WININDEXFI();
    if (std::find(list.begin(), list.end(), name) != list.end()) {
        messageLineNotice(kIndexAlreadyOpen);
    } else if (!OPENINDEX(name)) {
        messageLineNotice(kIndexInvalid);
    } else {
        if (listIsEmpty(list))
            list = {name};
        else
            list.push_back(name);
        WININDEXFI(CURRENT_WI(), list);
        ATTACHINDE(list);
        if (std::shared_ptr<QelViewit> view = WINOBJ()) view->Refresh = true;
    }
}

void registerIndexOpenCommands() {
    registerCommand(kCmdOpenIndex, [] { G_INDEXOPE(); });
}

}  // namespace dovrel
