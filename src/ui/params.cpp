// Start-up parameter slots, the configuration file and the desktop colours.
//
// The configuration file is opened read-only in shared mode, at most its
// first 1024 bytes are read, and it is closed again at once; nothing is ever
// written to it. Its lines end in CR LF; a line is "KEY:value" with the key
// compared in upper case.
#include "ui/params.h"

#include <ctime>

#include "platform/console/screen.h"
#include "platform/files/fileio.h"
#include "platform/value/valueset.h"
#include "ui/codepages.h"
#include "ui/utils.h"

namespace dovrel {

namespace {

std::array<std::string, 5> gSlots;

struct Colours {
    std::string title = "W+/B";
    std::string message = "W+/R";
    std::string desktop = "W+/N*";
    std::string desktopChar = "\xB1";
    std::string popup = "W+/RB,W+/B,,W+/RB";
    std::string bar = "R/BG,W+/R,,W+/BG,W+/R";
};
Colours gColours;

constexpr size_t kConfigBytes = 1024;

// On Linux a word beginning with "/" may be an absolute path as well as a
// display switch. It is a switch when every "/"-separated piece of it is a
// switch the program knows (so "/25", "/m/C3" stay switches), or when it is
// a single unknown piece without a dot ("/X", kept in slot 3 and ignored as
// before); anything else ("/home/ann/cust.dbf", "/data/cust") names a file.
bool isSwitchWord(const std::string& w) {
    static const char* const known[] = {"25", "43", "50", "M", "C1", "C2", "C3", "C4"};
    size_t pieces = 0;
    bool allKnown = true;
    size_t i = 0;
    while (i < w.size()) {
        if (w[i] == '/') {
            ++i;
            continue;
        }
        size_t j = w.find('/', i);
        if (j == std::string::npos) j = w.size();
        std::string piece = upperCase(w.substr(i, j - i));
        ++pieces;
        bool isKnown = false;
        for (const char* k : known) isKnown = isKnown || piece == k;
        allKnown = allKnown && isKnown;
        i = j;
    }
    if (allKnown) return true;
    return pieces == 1 && w.find('.') == std::string::npos;
}

}  // namespace

std::array<std::string, 5> DOSPARAMLI() { return gSlots; }

std::optional<std::string> DOSPARAMLI(int slot) {
    if (slot < 1 || slot > 5) return std::nullopt;
    return gSlots[static_cast<size_t>(slot - 1)];
}

void DOSPARAMLI(int slot, const std::string& value) {
    if (slot < 1 || slot > 5) return;
    gSlots[static_cast<size_t>(slot - 1)] = value;
}

void resetParams() {
    gSlots = {};
    setConfiguredCodePage(0);
}

void PARAMPLACE(const std::optional<std::string>& word) {
    if (!word) return;
    const std::string& w = *word;
    char first = w.empty() ? '\0' : w[0];
    if (first == '/' && isSwitchWord(w)) {
        gSlots[kSlotSwitches - 1] += w;
    } else if (first == '@') {
        if (upperCase(w).find(".INI") != std::string::npos)
            gSlots[kSlotConfig - 1] = w;
        else
            gSlots[kSlotView - 1] = w;
    } else {
        // A plain word: the table first, then the index (a third plain word
        // replaces the second).
        if (gSlots[kSlotTable - 1].empty())
            gSlots[kSlotTable - 1] = w;
        else
            gSlots[kSlotIndex - 1] = w;
    }
}

namespace {

void applyCentury(const std::string& value) {
    if (value == "ON")
        SETCENTURY(true);
    else if (value == "OFF")
        SETCENTURY(false);
}

// A year of one to four digits from 100 to 9899 (its hundred years end
// inside the calendar's 9999).
void applyEpoch(const std::string& value) {
    if (value.empty() || value.size() > 4) return;
    int year = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return;
        year = year * 10 + (c - '0');
    }
    if (year >= 100 && year <= 9899) SETEPOCH(year);
}

}  // namespace

int programEpoch(int thisYear) { return thisYear + 20 - 99; }

int programEpoch() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return programEpoch(tm.tm_year + 1900);
}

void applyConfigText(const std::string& raw) {
    std::string text = raw.substr(0, kConfigBytes);
    text = rtrimBlanks(text);
    // Lines end in CR LF as written on DOS, or in LF alone as written on
    // Linux; a CR before the LF is part of the line end either way.
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i];
    }
    for (const std::string& line : STRTOARRAY(lines, "\n", false)) {
        // CODEPAGE: (or CODEPAGE=) the code page of tables whose header
        // names none; a value that names no known code page is ignored.
        const std::string head = upperCase(line.substr(0, 9));
        if (head == "CODEPAGE:" || head == "CODEPAGE=") {
            if (std::optional<int> cp = parseCodePage(trimBlanks(line.substr(9)))) setConfiguredCodePage(*cp);
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = upperCase(line.substr(0, colon + 1));
        std::string value = upperCase(line.substr(colon + 1));
        if (key == "FILE:")
            gSlots[kSlotTable - 1] = value;
        else if (key == "INDEX:")
            gSlots[kSlotIndex - 1] = value;
        else if (key == "MODE:")
            gSlots[kSlotSwitches - 1] += value;
        else if (key == "VIEW:")
            gSlots[kSlotView - 1] = "@" + value;
        else if (key == "CENTURY:")
            applyCentury(trimBlanks(value));
        else if (key == "EPOCH:")
            applyEpoch(trimBlanks(value));
    }
}

bool CONFIG() {
    std::string name = gSlots[kSlotConfig - 1];
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    if (name.empty()) return false;
    int h = FOPEN(name, kFoRead | kFoShared);
    if (h < 0) return false;
    std::string buffer;
    FREAD(h, buffer, static_cast<int64_t>(kConfigBytes));
    FCLOSE(h);
    applyConfigText(buffer);
    return true;
}

bool wantsMonochrome(const std::string& switches) {
    return upperCase(switches).find("/M") != std::string::npos || !ISCOLOR();
}

void COLORSETUP(const std::string& switches) {
    if (!wantsMonochrome(switches)) return;
    gColours.title = "N/W";
    gColours.desktop = "N/N,N/W";
    gColours.popup = "N/W,W+/N,,,N/W";
    gColours.bar = "N/W,W/N,,N+/W,W+/N";
    gColours.message = "W+/N";
}

std::optional<std::string> barPaletteFor(const std::string& switches) {
    std::string s = upperCase(switches);
    if (s.find("/C1") != std::string::npos) return std::string("N/BG*,GR+/RB");
    if (s.find("/C2") != std::string::npos) return std::string("N/W*,R+/BG*");
    if (s.find("/C3") != std::string::npos) return std::string("W+/B*,G+/N");
    if (s.find("/C4") != std::string::npos) return std::string("N/G*, GR+/GR");
    return std::nullopt;
}

std::string TITLE_COLO() { return gColours.title; }
std::string TITLE_COLO(const std::string& c) { return gColours.title = c; }
std::string MESSAGE_CO() { return gColours.message; }
std::string MESSAGE_CO(const std::string& c) { return gColours.message = c; }
std::string DESKTOP_CO() { return gColours.desktop; }
std::string DESKTOP_CO(const std::string& c) { return gColours.desktop = c; }
std::string DESKTOP_CH() { return gColours.desktopChar; }
std::string DESKTOP_CH(const std::string& ch) { return gColours.desktopChar = ch; }
std::string POPUP_COLO() { return gColours.popup; }
std::string POPUP_COLO(const std::string& c) { return gColours.popup = c; }
std::string BAR_COLOR() { return gColours.bar; }
std::string BAR_COLOR(const std::string& c) { return gColours.bar = c; }
void resetColours() { gColours = Colours{}; }

}  // namespace dovrel
