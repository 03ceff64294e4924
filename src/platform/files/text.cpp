// Text helpers (see text.h).
#include "platform/files/text.h"

namespace dovrel {

std::string upperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ltrimBlanks(std::string_view s) {
    size_t i = s.find_first_not_of(' ');
    // An empty or all-blank string yields npos, and substr would throw on that start position, so
    // it is answered first.
    return i == std::string_view::npos ? std::string() : std::string(s.substr(i));
}

std::string rtrimBlanks(std::string_view s) {
    size_t i = s.find_last_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(s.substr(0, i + 1));
}

std::string trimBlanks(std::string_view s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return std::string();
    // The last non-blank is an index, hence the + 1 for a length: "  ab " has a = 2 and last = 3,
    // giving 2 characters.
    return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

std::string padRight(std::string_view text, size_t width, char fill) {
    std::string out(text.substr(0, width));
    // The text is already cut to width here, so this can only add fill.
    out.resize(width, fill);
    return out;
}

std::string padCentre(std::string_view text, size_t width, char fill) {
    if (text.size() >= width) return std::string(text.substr(0, width));
    // Unsigned subtraction, kept from wrapping by the early return above. Width 7 with 4
    // characters gives 1 before and 2 after.
    const size_t left = (width - text.size()) / 2;
    return std::string(left, fill) + std::string(text) + std::string(width - text.size() - left, fill);
}

std::string padLeft(std::string_view text, size_t width, char fill) {
    // "12345" in width 3 starts at index 2 and gives "345".
    if (text.size() >= width) return std::string(text.substr(text.size() - width));
    return std::string(width - text.size(), fill) + std::string(text);
}

}  // namespace dovrel
