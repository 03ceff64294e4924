// The numbered settings and where console output goes; the print file and
// the spooler job they switch are printer.cpp's.
#include "platform/console/settings.h"

#include <algorithm>
#include <array>

#include "platform/console/color.h"
#include "platform/console/internal.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/files/error.h"
#include "platform/files/text.h"

namespace dovrel {

// ---- SetValue -------------------------------------------------------------

bool SetValue::logic() const {
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* n = std::get_if<double>(&v)) return *n != 0;
    // Spaces are dropped wherever they stand and a to z raised, so " o n " reads true. Any other
    // text, "OFF" and the empty one included, reads false.
    if (auto* s = std::get_if<std::string>(&v)) {
        std::string u;
        for (char c : *s)
            if (c != ' ') u += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        return u == "ON";
    }
    return false;
}

// Text is not parsed: "12" gives 0, as Nil does.
double SetValue::num() const {
    if (auto* n = std::get_if<double>(&v)) return *n;
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return 0;
}

std::string SetValue::text() const {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

namespace {

enum class Kind { None, Logic, Num, Text };

// Valid indexes are 0 to 47. defaults() indexes the array unchecked, so a new setting number must
// stay below this.
constexpr int kSetCount = 48;

// Decides which numbers exist: SET treats Kind::None as unknown. A new setting needs a case here
// and an entry of the same kind in defaults(); without the entry it stays Nil, and SET then
// returns early and never stores to it.
Kind kindOf(int which) {
    // clang-format off
    switch (which) {
        case kSetExact: case kSetFixed: case kSetExclusive: case kSetSoftSeek: case kSetDeleted:
        case kSetConsole: case kSetPrinter: case kSetBell: case kSetConfirm: case kSetEscape:
        case kSetInsert: case kSetExit: case kSetIntensity: case kSetScoreboard: case kSetWrap:
        case kSetMCenter:
            return Kind::Logic;
        case kSetDecimals: case kSetEpoch: case kSetCursor: case kSetMessage:
            return Kind::Num;
        case kSetDateFormat: case kSetDevice: case kSetPrintFile:
            return Kind::Text;
        default:
            return Kind::None;
    }
    // clang-format on
}

std::array<SetValue, kSetCount> defaults() {
    std::array<SetValue, kSetCount> d;
    d[kSetExact] = false;
    d[kSetFixed] = false;
    d[kSetDecimals] = 2;
    d[kSetDateFormat] = "mm/dd/yy";
    d[kSetEpoch] = 1900;
    d[kSetExclusive] = true;
    d[kSetSoftSeek] = false;
    d[kSetDeleted] = false;
    d[kSetCursor] = kCursorNormal;
    d[kSetConsole] = true;
    d[kSetDevice] = "SCREEN";
    d[kSetPrinter] = false;
    d[kSetPrintFile] = "";
    d[kSetBell] = false;
    d[kSetConfirm] = false;
    d[kSetEscape] = true;
    d[kSetInsert] = false;
    d[kSetExit] = false;
    d[kSetIntensity] = true;
    d[kSetScoreboard] = true;
    d[kSetWrap] = false;
    d[kSetMessage] = 0;
    d[kSetMCenter] = false;
    return d;
}

// The table is built on the first call, so it is ready even for a caller that runs during static
// initialisation.
std::array<SetValue, kSetCount>& values() {
    static std::array<SetValue, kSetCount> v = defaults();
    return v;
}

std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return std::string(s.substr(a, b - a));
}

bool argError(int which) {
    ErrorObject e = baseError(EG_ARG, "Argument error").operation("SET").canDefault();
    (void)which;
    raiseError(e);
    return false;
}

// Turns value into the kind setting `which` holds; false when it cannot be.
bool coerce(int which, const SetValue& value, SetValue& out) {
    switch (kindOf(which)) {
        case Kind::Logic:
            if (value.isLogic() || value.isNum()) {
                out = value.logic();
                return true;
            }
            // Only the two words pass, after outer blanks are trimmed: " on " gives true, while
            // "YES" is refused instead of becoming the false that logic() would return.
            if (value.isText()) {
                std::string u = upperCase(trim(value.text()));
                if (u == "ON" || u == "OFF") {
                    out = (u == "ON");
                    return true;
                }
            }
            return false;
        case Kind::Num:
            // A logical is refused here although num() could turn it into 1 or 0.
            if (!value.isNum()) return false;
            out = value.num();
            return true;
        case Kind::Text:
            if (!value.isText()) return false;
            out = value.text();
            return true;
        case Kind::None: return false;
    }
    return false;
}

}  // namespace

SetValue SET(int which) {
    if (which < 0 || which >= kSetCount || kindOf(which) == Kind::None) return {};
    // The cursor shape is asked of SETCURSOR, since a write to this setting goes there too and
    // leaves the table entry alone.
    if (which == kSetCursor) return SETCURSOR();
    return values()[static_cast<size_t>(which)];
}

SetValue SET(int which, const SetValue& value) { return SET(which, value, false); }

SetValue SET(int which, const SetValue& value, bool additive) {
    SetValue old = SET(which);
    // Nil in old means an unknown number, so this also keeps the table index below within range.
    if (old.isNil() || value.isNil()) return old;
    SetValue v;
    // The conversion goes into a separate v, so a refused value never touches the stored one.
    if (!coerce(which, value, v)) {
        argError(which);
        return old;
    }
    auto& slot = values()[static_cast<size_t>(which)];
    switch (which) {
        case kSetCursor: SETCURSOR(static_cast<int>(v.num())); break;
        case kSetDevice: {
            std::string u = upperCase(trim(v.text()));
            // Only two spellings are ever stored, which lets setDeviceIsPrinter compare exactly: "
            // print" becomes "PRINTER", and "FILE" becomes "SCREEN".
            slot = (u.rfind("PRIN", 0) == 0) ? "PRINTER" : "SCREEN";
            // Settings 20 and 23 share the spooler job, so it is finished only once neither of
            // them routes to the printer. The case for setting 23 makes the same test from its
            // side.
            if (!setPrinterOn() && slot.text() == "SCREEN") console_detail::finishSpool();
            break;
        }
        case kSetPrinter:
            slot = v;
            if (!v.logic()) {
                console_detail::flushPrintFile();
                if (!setDeviceIsPrinter()) console_detail::finishSpool();
            }
            break;
        case kSetPrintFile: {
            std::string name = trim(v.text());
            // Emptied before the old file is closed and the new one tried, so a failed open leaves
            // "" here. The name is stored only after openPrintFile succeeds; a blank name just
            // closes.
            slot = std::string();
            console_detail::closePrintFile();
            if (!name.empty() && console_detail::openPrintFile(name, additive)) slot = name;
            console_detail::homePrinter();
            break;
        }
        default: slot = v;
    }
    return old;
}

bool setConsoleOn() { return values()[kSetConsole].logic(); }
bool setPrinterOn() { return values()[kSetPrinter].logic(); }
bool setDeviceIsPrinter() { return values()[kSetDevice].text() == "PRINTER"; }
bool setBellOn() { return values()[kSetBell].logic(); }

void resetSettings() {
    console_detail::resetPrinter();
    values() = defaults();
}

// ---- console stream output --------------------------------------------------

namespace console_detail {
void resetSettingsState() { resetSettings(); }
}  // namespace console_detail

namespace {
// The two routes are independent: with both on the same bytes go to each, with both off they are
// dropped. The device setting plays no part.
void consoleOut(std::string_view bytes) {
    if (setConsoleOn()) console_detail::screenStream(bytes, standardAttr());
    if (setPrinterOn()) console_detail::printerWrite(bytes);
}
}  // namespace

// The line break comes first, so the line stays open for QQOUT: QOUT("a") then QQOUT("b") sends
// "\r\nab".
void QOUT(std::string_view text) {
    std::string s = "\r\n";
    s.append(text);
    consoleOut(s);
}

void QQOUT(std::string_view text) { consoleOut(text); }

// Either printer route is enough, and with both off nothing is sent.
void EJECT() {
    if (setPrinterOn() || setDeviceIsPrinter()) console_detail::printerWrite("\f");
}

}  // namespace dovrel
