// Which code page a table's text is in: the choice at open, the table's
// language-driver byte, the configuration and the environment.
#include "ui/codepages.h"

#include <cstdlib>
#include <map>

#include "platform/console/codepage.h"
#include "platform/table/workarea.h"

namespace dovrel {

namespace {

// Zero means no page is configured, so defaultCodePage goes on to the environment.
int gConfigured = 0;

std::map<std::string, int>& chosen() {
    static std::map<std::string, int> m;
    return m;
}

}  // namespace

std::optional<int> parseCodePage(std::string_view text) {
    if (text.size() >= 2 && (text[0] == 'c' || text[0] == 'C') && (text[1] == 'p' || text[1] == 'P'))
        text.remove_prefix(2);
    // A bare "cp" is empty by now and is refused; five digits at most keep cp at or below 99999,
    // so the sum cannot overflow.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int cp = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        cp = cp * 10 + (c - '0');
    }
    if (!codePageKnown(cp)) return std::nullopt;
    return cp;
}

// An unknown page stores 0, which also drops the page configured before.
void setConfiguredCodePage(int cp) { gConfigured = codePageKnown(cp) ? cp : 0; }

int defaultCodePage() {
    if (gConfigured) return gConfigured;
    if (const char* env = std::getenv("DOVREL_CODEPAGE"))
        if (std::optional<int> cp = parseCodePage(env)) return *cp;
    return 437;
}

void chooseCodePage(const std::string& path, int cp) {
    if (path.empty()) return;
    // Only known pages enter the map, so tableCodePage returns a found entry without checking it
    // again.
    if (codePageKnown(cp))
        chosen()[path] = cp;
    else
        chosen().erase(path);
}

int tableCodePage(const WorkArea& area) {
    if (!area.used()) return 437;
    if (!chosen().empty()) {
        // The lookup matches the exact path text, so a differently spelled path to the same file
        // misses the choice.
        auto it = chosen().find(area.path());
        if (it != chosen().end()) return it->second;
    }
    const int byDriver = codePageOfDriver(area.languageDriver());
    if (codePageKnown(byDriver)) return byDriver;
    return defaultCodePage();
}

int tableCodePage(int area) {
    const WorkArea* a = workArea(area);
    return a ? tableCodePage(*a) : 437;
}

// For "CUST.DBF /CP866 ", end is 14 and blank is 8, so word is "/CP866" and the result is
// {"CUST.DBF", 866}.
CodePageWord splitCodePageWord(const std::string& text) {
    const size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos) return {text, 0};
    const size_t blank = text.find_last_of(' ', end);
    if (blank == std::string::npos) return {text, 0};
    const std::string_view word = std::string_view(text).substr(blank + 1, end - blank);
    if (word.size() < 3 || word[0] != '/' || (word[1] != 'c' && word[1] != 'C') ||
        (word[2] != 'p' && word[2] != 'P'))
        return {text, 0};
    const std::optional<int> cp = parseCodePage(word.substr(1));
    std::string rest = text.substr(0, blank);
    // When rest is all blanks, npos + 1 wraps to 0 and the whole string is erased.
    rest.erase(rest.find_last_not_of(' ') + 1);
    return {rest, cp ? *cp : -1};
}

}  // namespace dovrel
