// The value settings: date picture, century, epoch, decimals, exact
// comparison and soft seek, each a get-or-set accessor over one record.
#include "platform/files/text.h"
#include "platform/value/valueset.h"

#include <algorithm>

namespace dovrel {
namespace {

// Keeps one process-wide record of settings behind paired accessors, where the setting form
// returns what the getter gave before the call. Input is checked on the way in: an unusable date
// picture or epoch leaves the old one standing, while decimals are clamped. A separate counter
// moves on with the date picture and the century, so callers can tell when date text they made
// earlier is stale.
struct ValueSettings {
    std::string datePicture = "MM/DD/YY";
    bool century = false;
    int epoch = 1900;
    int decimals = 2;
    bool exact = false;
    bool softSeek = false;
};

ValueSettings& settings() {
    static ValueSettings s;
    return s;
}

// Held outside ValueSettings, so that resetValueSettings() cannot take it back to a number already
// handed out.
uint64_t& dateShapeCounter() {
    static uint64_t n = 1;
    return n;
}

// A picture is acceptable when it names each of day, month and year once.
bool validPicture(const std::string& p) {
    size_t m = p.find("MM"), d = p.find("DD"), y = p.find("YY");
    if (m == std::string::npos || d == std::string::npos || y == std::string::npos) return false;
    if (p.find("MM", m + 2) != std::string::npos || p.find("DD", d + 2) != std::string::npos) return false;
    return p.size() <= 12;
}

}  // namespace

std::string SETDATEFMT() {
    const ValueSettings& s = settings();
    std::string p = s.datePicture;
    size_t y = p.find("YY");
    bool hasFour = p.find("YYYY") != std::string::npos;
    // Expanded on reading only, the stored picture stays as it was: "DD.MM.YY" reads as
    // "DD.MM.YYYY" with century on and as "DD.MM.YY" once it is off.
    if (s.century && !hasFour && y != std::string::npos) p.replace(y, 2, "YYYY");
    return p;
}

std::string SETDATEFMT(const std::string& formatOrName) {
    std::string old = SETDATEFMT();
    std::string n = upperCase(formatOrName);
    n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
    static const struct {
        const char* name;
        const char* picture;
    } named[] = {
        {"AMERICAN", "MM/DD/YY"}, {"ANSI", "YY.MM.DD"},    {"BRITISH", "DD/MM/YY"}, {"FRENCH", "DD/MM/YY"},
        {"GERMAN", "DD.MM.YY"},   {"ITALIAN", "DD-MM-YY"}, {"JAPAN", "YY/MM/DD"},   {"USA", "MM-DD-YY"},
    };
    for (const auto& e : named) {
        if (n == e.name) {
            settings().datePicture = e.picture;
            ++dateShapeCounter();
            return old;
        }
    }
    if (validPicture(n)) {
        settings().datePicture = n;
        ++dateShapeCounter();
    }
    return old;
}

bool SETCENTURY() { return settings().century; }
bool SETCENTURY(bool on) {
    bool old = settings().century;
    settings().century = on;
    // Setting the same value again leaves the serial alone, so date text made earlier stays
    // usable.
    if (old != on) ++dateShapeCounter();
    return old;
}

int SETEPOCH() { return settings().epoch; }
int SETEPOCH(int year) {
    int old = settings().epoch;
    // Other years are ignored. At the upper limit the window runs from 9899 to 9998, still within
    // the years validYmd accepts.
    if (year >= 100 && year <= 9899) settings().epoch = year;
    return old;
}

int SETDECIMALS() { return settings().decimals; }
int SETDECIMALS(int decimals) {
    int old = settings().decimals;
    settings().decimals = std::clamp(decimals, 0, 15);
    return old;
}

bool SETEXACT() { return settings().exact; }
bool SETEXACT(bool on) {
    bool old = settings().exact;
    settings().exact = on;
    return old;
}

bool SETSOFTSEEK() { return settings().softSeek; }
bool SETSOFTSEEK(bool on) {
    bool old = settings().softSeek;
    settings().softSeek = on;
    return old;
}

void resetValueSettings() {
    settings() = ValueSettings();
    ++dateShapeCounter();
}

uint64_t dateShapeSerial() { return dateShapeCounter(); }

}  // namespace dovrel
