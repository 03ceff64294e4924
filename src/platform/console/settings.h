// The numbered settings (SET) and where console output goes.
//
// SET(n) returns setting n; SET(n, v) stores v and returns the old value.
// Values are a small variant: logical, number or text. A logical setting
// also accepts the texts "ON"/"OFF" (any case) and numbers (non-zero is
// true), as the family allows. A value of the wrong kind raises an argument
// error (EG_ARG) and leaves the setting as it was; a Nil value only reads.
// An unknown setting number reads as Nil and stores nothing. Output
// routing follows the settings:
//   17 console  - QOUT/QQOUT reach the screen,
//   20 device   - "SCREEN" or "PRINTER": where DEVPOS/DEVOUT go,
//   23 printer  - QOUT/QQOUT also go to the printer and the print file,
//   24 print file (text, additive flag) - a plain file that receives the
//      printer output; additive appends to an existing file, otherwise the
//      file is replaced; "" closes it. A name without an extension gets
//      ".prn"; a name ending in "." has none. Setting it while printing is
//      off still opens (creates) it so that a failure is reported at once.
//   20 "PRINTER" and 23 on: output goes to the print file when one is set,
//      else to the printer.
// A print file that cannot be created, or a write to it or to the printer
// that fails, raises an error object (EG_CREATE / EG_WRITE / EG_PRINT) that
// can be retried; the setting is then left closed. The print file and the
// spooler job themselves are printer.h's.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace dovrel {

// Settings held for the services that read them (the expression and table
// services): exact comparison, fixed decimals, decimals, date format,
// century epoch, exclusive opens, soft seek, hiding deleted records.
inline constexpr int kSetExact = 1;
inline constexpr int kSetFixed = 2;
inline constexpr int kSetDecimals = 3;
inline constexpr int kSetDateFormat = 4;
inline constexpr int kSetEpoch = 5;
inline constexpr int kSetExclusive = 8;
inline constexpr int kSetSoftSeek = 9;
inline constexpr int kSetDeleted = 11;
// Settings the console acts on, and those the form and menu services read.
inline constexpr int kSetCursor = 16;
inline constexpr int kSetConsole = 17;
inline constexpr int kSetDevice = 20;
inline constexpr int kSetPrinter = 23;
inline constexpr int kSetPrintFile = 24;
inline constexpr int kSetBell = 26;
inline constexpr int kSetConfirm = 27;
inline constexpr int kSetEscape = 28;
inline constexpr int kSetInsert = 29;
inline constexpr int kSetExit = 30;
inline constexpr int kSetIntensity = 31;
inline constexpr int kSetScoreboard = 32;
inline constexpr int kSetWrap = 35;
inline constexpr int kSetMessage = 36;
inline constexpr int kSetMCenter = 37;

// A setting's value. Nil is what an unknown setting number returns.
struct SetValue {
    std::variant<std::monostate, bool, double, std::string> v;

    SetValue() = default;
    SetValue(bool b) : v(b) {}
    SetValue(int n) : v(static_cast<double>(n)) {}
    SetValue(double n) : v(n) {}
    SetValue(const char* s) : v(std::string(s)) {}
    SetValue(std::string s) : v(std::move(s)) {}
    SetValue(std::string_view s) : v(std::string(s)) {}

    bool isNil() const { return v.index() == 0; }
    bool isLogic() const { return v.index() == 1; }
    bool isNum() const { return v.index() == 2; }
    bool isText() const { return v.index() == 3; }
    // Conversions: a logical reads true, a number non-zero, a text "ON".
    bool logic() const;
    double num() const;
    std::string text() const;
    bool operator==(const SetValue&) const = default;
};

SetValue SET(int which);
SetValue SET(int which, const SetValue& value);
// Setting 24 with the additive flag (true appends to an existing file).
SetValue SET(int which, const SetValue& value, bool additive);

// Typed readers for the settings the console itself acts on.
bool setConsoleOn();
bool setPrinterOn();
bool setDeviceIsPrinter();
bool setBellOn();

// Resets every setting to its start-up value and closes the print file and
// the printer job without writing what is still pending and without raising
// errors (used by tests and at start-up; ordinary output ends with SET).
void resetSettings();

}  // namespace dovrel
