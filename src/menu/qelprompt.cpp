// QelPrompt construction (hot letter rules) and the colour texts the menus
// derive from the colour setting.
#include "menu/qelprompt.h"

#include <cctype>

#include "menu/menucolor.h"
#include "platform/console/color.h"

namespace dovrel {

QelPrompt::QelPrompt(int id_, std::string_view given, std::optional<bool> active_, bool checked_,
                     std::string message_, std::shared_ptr<QelMenu> submenu_)
    : id(id_),
      active(active_.value_or(!given.empty())),
      checked(checked_),
      submenu(std::move(submenu_)),
      message(std::move(message_)),
      hotkey(0),
      keypos(0) {
    text.reserve(given.size());
    for (char c : given)
        if (c != '~') text.push_back(c);
    // The character after the first "~" is the hot letter; without a mark
    // (or with a mark at the very end) it is the first non-blank character.
    size_t tilde = given.find('~');
    if (tilde != std::string_view::npos && tilde < text.size()) {
        keypos = static_cast<int>(tilde) + 1;
    } else {
        size_t first = text.find_first_not_of(' ');
        if (first != std::string::npos) keypos = static_cast<int>(first) + 1;
    }
    if (keypos > 0) hotkey = static_cast<unsigned char>(text[keypos - 1]);
}

QelPrompt QelPrompt::separator() { return QelPrompt(0, kSeparatorText, false); }

unsigned char keyChar(int key) { return (key >= 1 && key <= 255) ? static_cast<unsigned char>(key) : 0; }

unsigned char hotUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

namespace menucolor {

namespace {
std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

std::vector<std::string> pairs(std::string_view spec) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = spec.find(',', start);
        out.push_back(trimmed(spec.substr(start, comma == std::string_view::npos ? spec.npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string pair(std::string_view spec, size_t n) {
    auto p = pairs(spec);
    return n < p.size() ? p[n] : std::string();
}

std::string fore(std::string_view p) {
    size_t slash = p.find('/');
    return trimmed(p.substr(0, slash));
}

std::string back(std::string_view p) {
    size_t slash = p.find('/');
    return slash == std::string_view::npos ? std::string() : trimmed(p.substr(slash + 1));
}

std::string barInverse(std::string_view spec) {
    return pair(spec, 1) + "," + pair(spec, 0) + "," + pair(spec, 2) + "," + pair(spec, 3);
}

std::string barLetter(std::string_view spec) {
    std::string c = fore(pair(spec, 1)) + "/" + back(pair(spec, 0));
    std::string u = upper(c);
    if (u == "N/N") return "N+/N";
    if (u == "W/W") return "W+/W";
    return c;
}

std::string menuLetter(std::string_view spec) {
    std::string c = fore(pair(spec, 1)) + "/" + back(pair(spec, 0));
    if (upper(c) == "N/N") return "W+/N";
    return c;
}

std::string grayed(std::string_view spec) { return "N+/" + back(pair(spec, 0)); }

unsigned char attrOf(std::string_view spec) { return colorPairToAttr(spec); }

}  // namespace menucolor
}  // namespace dovrel
