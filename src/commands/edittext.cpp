// Text between the screen's code page and a table's, through the platform's
// code page service: each character is carried over by its Unicode meaning.
#include "commands/edittext.h"

#include "platform/console/codepage.h"

namespace dovrel {

namespace {

constexpr char kMemoEnd = '\x1A';

bool passesUnchanged(int cp) { return cp == 437 || !codePageKnown(cp); }

}  // namespace

int editCodePage(int /*area*/) { return 437; }

std::string tableTextToScreen(const std::string& text, int cp) {
    if (passesUnchanged(cp)) return text;
    std::string out = text;
    for (char& c : out) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80) continue;
        if (std::optional<uint8_t> shown = unicodeToCodePage(codePageToUnicode(b, cp), 437))
            c = static_cast<char>(*shown);
    }
    return out;
}

std::optional<std::string> screenTextToTable(const std::string& text, int cp, bool memo, TextRefusal* why) {
    auto refuse = [&](size_t at, std::string message) -> std::optional<std::string> {
        if (why) *why = {at, std::move(message)};
        return std::nullopt;
    };
    std::string out = text;
    if (!passesUnchanged(cp)) {
        for (size_t i = 0; i < out.size(); ++i) {
            const auto b = static_cast<uint8_t>(out[i]);
            if (b < 0x80) continue;
            std::optional<uint8_t> stored = unicodeToCodePage(codePageToUnicode(b, 437), cp);
            if (!stored)
                return refuse(i, std::string("The character ") + text[i] +
                                     " cannot be stored in this table (code page " + std::to_string(cp) + ")");
            out[i] = static_cast<char>(*stored);
        }
    }
    if (memo) {
        const size_t end = out.find(kMemoEnd);
        if (end != std::string::npos)
            return refuse(end, std::string("The character ") + kMemoEnd + " cannot be stored in a memo");
    }
    return out;
}

}  // namespace dovrel
