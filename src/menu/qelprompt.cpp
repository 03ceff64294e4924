// QelPrompt construction (hot letter rules) and the colour texts the menus
// derive from the colour setting.
#include "menu/qelprompt.h"

#include "menu/menucolor.h"
#include "platform/console/color.h"
#include "platform/files/text.h"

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

std::string pair(std::string_view spec, size_t n) { return colorSpecPair(spec, static_cast<int>(n)); }

std::string barInverse(std::string_view spec) {
    return pair(spec, 1) + "," + pair(spec, 0) + "," + pair(spec, 2) + "," + pair(spec, 3);
}

std::string barLetter(std::string_view spec) {
    std::string c = colorPairFore(pair(spec, 1)) + "/" + colorPairBack(pair(spec, 0));
    std::string u = upperCase(c);
    if (u == "N/N") return "N+/N";
    if (u == "W/W") return "W+/W";
    return c;
}

std::string menuLetter(std::string_view spec) {
    std::string c = colorPairFore(pair(spec, 1)) + "/" + colorPairBack(pair(spec, 0));
    if (upperCase(c) == "N/N") return "W+/N";
    return c;
}

std::string grayed(std::string_view spec) { return "N+/" + colorPairBack(pair(spec, 0)); }

unsigned char attrOf(std::string_view spec) { return colorPairToAttr(spec); }

}  // namespace menucolor
}  // namespace dovrel
