// Text between the screen's code page and a table's.
#include "commands/edittext.h"

#include <array>
#include <map>
#include <mutex>

#include "commands/batchcodepage.h"
#include "platform/console/backend.h"

namespace dovrel {

namespace {

constexpr char kMemoEnd = '\x1A';

// The Unicode character of the single byte b read as code page cp.
char32_t unicodeOf(uint8_t b, int cp) {
    if (b < 0x80) return b;
    if (cp == 437 || !codePageKnown(cp)) return cp437ToUnicode(b);
    std::string utf8;
    appendAsUtf8(utf8, std::string_view(reinterpret_cast<const char*>(&b), 1), cp);
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    if (utf8.size() == 2) return static_cast<char32_t>(((s[0] & 0x1F) << 6) | (s[1] & 0x3F));
    if (utf8.size() == 3)
        return static_cast<char32_t>(((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
    return 0xFFFD;
}

// Byte by byte, the character of code page `from` as a byte of code page
// `to`; -1 where `to` has no byte for it.
using ByteMap = std::array<int, 256>;

const ByteMap& mapBetween(int from, int to) {
    static std::mutex lock;
    static std::map<std::pair<int, int>, ByteMap> maps;
    std::lock_guard<std::mutex> hold(lock);
    auto [it, fresh] = maps.try_emplace({from, to});
    if (fresh) {
        std::map<char32_t, int> bytesOfTo;
        for (int b = 0xFF; b >= 0x80; --b) {
            const char32_t u = unicodeOf(static_cast<uint8_t>(b), to);
            if (u != 0xFFFD) bytesOfTo[u] = b;
        }
        for (int b = 0; b < 256; ++b) {
            if (b < 0x80) {
                it->second[static_cast<size_t>(b)] = b;
                continue;
            }
            auto found = bytesOfTo.find(unicodeOf(static_cast<uint8_t>(b), from));
            it->second[static_cast<size_t>(b)] = found == bytesOfTo.end() ? -1 : found->second;
        }
    }
    return it->second;
}

bool passesUnchanged(int cp) { return cp == 437 || !codePageKnown(cp); }

}  // namespace

int editCodePage(int /*area*/) { return 437; }

std::string tableTextToScreen(const std::string& text, int cp) {
    if (passesUnchanged(cp)) return text;
    const ByteMap& m = mapBetween(cp, 437);
    std::string out = text;
    for (char& c : out) {
        const int b = m[static_cast<unsigned char>(c)];
        if (b >= 0) c = static_cast<char>(b);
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
        const ByteMap& m = mapBetween(437, cp);
        for (size_t i = 0; i < out.size(); ++i) {
            const int b = m[static_cast<unsigned char>(out[i])];
            if (b < 0) {
                return refuse(i, std::string("The character ") + text[i] +
                                     " cannot be stored in this table (code page " + std::to_string(cp) + ")");
            }
            out[i] = static_cast<char>(b);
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
