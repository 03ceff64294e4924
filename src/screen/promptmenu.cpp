// Light-bar prompt menus (ATPROMPT / MENUTO) and their drawing helpers.
#include "screen/promptmenu.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/files/process.h"
#include "screen/kwait.h"
#include "platform/files/text.h"

namespace dovrel {

namespace {

struct Prompt {
    int row = 0, col = 0;
    std::string text;  // as given, "&" included
    std::string message;
    std::string quick;  // QUICKKEY(text)
};

struct MenuState {
    std::vector<Prompt> prompts;
    std::optional<std::string> quickColour;
};

MenuState& st() {
    static MenuState s;
    return s;
}

// The text as shown: every "&" removed.
std::string shown(const std::string& prompt) {
    std::string out;
    out.reserve(prompt.size());
    for (char ch : prompt)
        if (ch != '&') out += ch;
    return out;
}

// Where the quick letter stands in the shown text (0-based), -1 when the
// prompt has none. The first "&" is at the letter's own place once the
// "&" is removed, since no "&" precedes it.
int quickPlace(const std::string& prompt) {
    const size_t amp = prompt.find('&');
    if (amp != std::string::npos) {
        const std::string rest = shown(prompt);
        return amp < rest.size() ? static_cast<int>(amp) : -1;
    }
    return NOTBLANK(prompt) - 1;
}

unsigned char upper(unsigned char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<unsigned char>(ch - 32) : ch; }

// The prompt text with its quick letter drawn over in letterAttr.
void drawPrompt(int row, int col, const std::string& prompt, uint8_t textAttr, uint8_t letterAttr) {
    const std::string text = shown(prompt);
    CellScreen& s = videoScreen();
    s.write(row, col, text, textAttr);
    const int at = quickPlace(prompt);
    if (at >= 0) s.put(row, col + at, static_cast<uint8_t>(text[static_cast<size_t>(at)]), letterAttr);
    SETPOS(row, col + static_cast<int>(text.size()));
}

// The message of the highlighted prompt on the message row (setting 36):
// centred on the screen (setting 37) or from column 0, always padded to the
// longest message so that a shorter one covers a longer one. With no
// message texts at all nothing is written.
void showMessage(const Prompt& p, size_t longest) {
    const int row = static_cast<int>(SET(kSetMessage).num());
    if (row == 0 || longest == 0) return;
    if (SET(kSetMCenter).logic()) {
        const int col = MAXCOL() / 2 - static_cast<int>(longest) / 2;
        videoScreen().write(row, col, padCentre(p.message, longest), standardAttr());
    } else {
        videoScreen().write(row, 0, padRight(p.message, longest), standardAttr());
    }
}

// Restores the current colour and cursor when the menu ends, and empties
// the prompt list on every way out (a key binding may throw).
struct MenuEnd {
    ScreenStateGuard state;
    ~MenuEnd() { st().prompts.clear(); }
};

}  // namespace

int NOTBLANK(const std::string& text) {
    const size_t at = text.find_first_not_of(' ');
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

std::string BARCOLOR(const std::string& colour) {
    const size_t comma = colour.find(',');
    return comma == std::string::npos ? colour : colour.substr(comma + 1);
}

std::string QUICKKEY(const std::string& prompt) {
    const size_t amp = prompt.find('&');
    std::string key;
    if (amp != std::string::npos) {
        key = prompt.substr(amp + 1);
    } else {
        const int nb = NOTBLANK(prompt);
        if (nb > 0) key = prompt.substr(static_cast<size_t>(nb - 1), 1);
    }
    for (char& ch : key) ch = static_cast<char>(upper(static_cast<unsigned char>(ch)));
    return key;
}

std::string SETQUICK() { return st().quickColour ? *st().quickColour : SETCOLOR(); }

std::string SETQUICK(const std::string& colour) {
    st().quickColour = colour;
    return colour;
}

void PROMPTSAY(int row, int col, const std::string& prompt, const std::string& colour,
               const std::string& quickColour) {
    drawPrompt(row, col, prompt, colorPairToAttr(colour), colorPairToAttr(quickColour));
}

void PROMPT_HIL(int row, int col, const std::string& prompt) {
    drawPrompt(row, col, prompt, standardAttr(), colorPairToAttr(BARCOLOR(SETQUICK())));
}

void ATPROMPT(int row, int col, const std::string& prompt, const std::string& message) {
    const std::string colour = SETCOLOR();
    if (!st().quickColour) st().quickColour = colour;
    PROMPTSAY(row, col, prompt, colour, *st().quickColour);
    st().prompts.push_back({row, col, prompt, message, QUICKKEY(prompt)});
}

int MENUTO(int current, const std::string& varName) {
    return MENUTO([current] { return current; }, varName);
}

int MENUTO(const std::function<int()>& current, const std::string& varName) {
    MenuEnd end;
    const std::vector<Prompt> prompts = st().prompts;
    const int n = static_cast<int>(prompts.size());
    if (n == 0) return 0;
    int c = current ? current() : 0;
    c = std::clamp(c == 0 ? 1 : c, 1, n);
    size_t longest = 0;
    for (const Prompt& p : prompts) longest = std::max(longest, p.message.size());

    applyColorSpec(BARCOLOR(SETCOLOR()));
    SETCURSOR(kCursorNone);
    const bool wrap = SET(kSetWrap).logic();

    bool quickMatched = false;
    for (;;) {
        const Prompt& p = prompts[static_cast<size_t>(c - 1)];
        const int width = static_cast<int>(p.text.size());
        ScreenRegion under(p.row, p.col, p.row, p.col + width);
        PROMPT_HIL(p.row, p.col, p.text);
        showMessage(p, longest);

        int k;
        if (quickMatched) {
            // A quick letter selects its prompt once it has been highlighted.
            k = kKeyEnter;
            under.keep();
        } else {
            k = QEL_K_WAIT(0);
            under.restore();
        }
        quickMatched = false;

        if (runSetKey(k, PROCNAME(1), PROCLINE(1), varName)) continue;
        switch (k) {
            case kKeyHome: c = 1; break;
            case kKeyEnd: c = n; break;
            case kKeyUp:
            case kKeyLeft: c = c > 1 ? c - 1 : (wrap ? n : 1); break;
            case kKeyDown:
            case kKeyRight: c = c < n ? c + 1 : (wrap ? 1 : n); break;
            case kKeyAltAlone: return kKeyAltAlone;
            case kKeyEsc: return 0;
            case kKeyEnter: return c;
            default:
                if (k > 0 && k < 256) {
                    const char ch = static_cast<char>(upper(static_cast<unsigned char>(k)));
                    for (int i = 0; i < n; ++i) {
                        const std::string& q = prompts[static_cast<size_t>(i)].quick;
                        if (!q.empty() && q[0] == ch) {
                            c = i + 1;
                            quickMatched = true;
                            break;
                        }
                    }
                }
                break;
        }
    }
}

void resetPromptMenus() {
    st().prompts.clear();
    st().quickColour.reset();
}

}  // namespace dovrel
