// Text between the record editor's entries and a table's bytes.
#include "commands/edittext.h"

#include "ui/codepages.h"

namespace dovrel {

namespace {

constexpr char kMemoEnd = '\x1A';

}  // namespace

int editCodePage(int area) { return tableCodePage(area); }

std::optional<std::string> entryTextToTable(const std::string& text, bool memo, TextRefusal* why) {
    if (memo) {
        const size_t end = text.find(kMemoEnd);
        if (end != std::string::npos) {
            if (why) *why = {end, std::string("The character ") + kMemoEnd + " cannot be stored in a memo"};
            return std::nullopt;
        }
    }
    return text;
}

}  // namespace dovrel
