// Code pages: decoding a table's bytes to UTF-8, and encoding back with
// refusal of what a code page cannot hold.
#include "platform/console/codepage.h"

#include <gtest/gtest.h>

namespace dovrel {
namespace {

TEST(CodePage, BytesBecomeUtf8) {
    struct Case {
        int cp;
        std::string bytes, utf8;
    } cases[] = {
        {437, "A\x82\xB0\xE1", "A\xC3\xA9\xE2\x96\x91\xC3\x9F"},
        {850, "\x9B\xA2", "\xC3\xB8\xC3\xB3"},
        {852, "\xA5\xE4", "\xC4\x85\xC5\x84"},
        {866, "\x80\xE0", "\xD0\x90\xD1\x80"},
        {1250, "\x8A\xB9", "\xC5\xA0\xC4\x85"},
        {1251, "\xC0\xFF", "\xD0\x90\xD1\x8F"},
        {1252, "\x80\xE9\x81", "\xE2\x82\xAC\xC3\xA9\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendAsUtf8(out, c.bytes, c.cp);
        EXPECT_EQ(out, c.utf8) << c.cp;
    }
    struct Driver {
        uint8_t byte;
        int cp;
    } drivers[] = {{0x00, 0},   {0x01, 437}, {0x02, 850},  {0x03, 1252}, {0x57, 1252}, {0x26, 866},
                   {0x65, 866}, {0x64, 852}, {0xC8, 1250}, {0xC9, 1251}, {0x69, 0}};
    for (const Driver& d : drivers) EXPECT_EQ(codePageOfDriver(d.byte), d.cp) << int(d.byte);
}

TEST(CodePage, EveryDefinedByteEncodesBackToItself) {
    for (int cp : knownCodePages()) {
        for (int b = 0; b < 256; ++b) {
            char32_t u = codePageToUnicode(static_cast<uint8_t>(b), cp);
            if (u == 0xFFFD) {
                EXPECT_GE(b, 0x80) << cp;
                continue;
            }
            std::optional<uint8_t> back = unicodeToCodePage(u, cp);
            ASSERT_TRUE(back) << cp << " byte " << b;
            EXPECT_EQ(*back, b) << cp;
        }
        std::string all;
        for (int b = 0x20; b < 256; ++b)
            if (codePageToUnicode(static_cast<uint8_t>(b), cp) != 0xFFFD) all += static_cast<char>(b);
        EXPECT_EQ(utf8ToCodePage(codePageToUtf8(all, cp), cp), all) << cp;
    }
}

TEST(CodePage, EncodingRefusesWhatThePageCannotHold) {
    struct Case {
        const char* utf8;
        int cp;
        size_t badAt;
    } cases[] = {
        {"ab\xE2\x82\xAC", 437, 2},     // the euro sign is not in 437
        {"\xC3\xA9\xD0\x90", 1252, 2},  // Cyrillic A is not in 1252
        {"x\xEF\xBF\xBD", 1252, 1},     // U+FFFD stands for an undefined byte
        {"ok\xC3", 437, 2},             // cut sequence
        {"\xC0\xAF", 437, 0},           // over-long form of "/"
        {"a\xED\xA0\x80", 437, 1},      // a surrogate
        {"\x80", 437, 0},               // a lone continuation byte
        {"abc", 9999, 0},               // unknown code page
    };
    for (const Case& c : cases) {
        size_t bad = 99;
        EXPECT_FALSE(utf8ToCodePage(c.utf8, c.cp, &bad)) << c.utf8;
        EXPECT_EQ(bad, c.badAt) << c.utf8;
    }
    EXPECT_EQ(utf8ToCodePage("Caf\xC3\xA9 \xE2\x82\xAC", 1252), std::string("Caf\xE9 \x80"));
    EXPECT_EQ(utf8ToCodePage("", 866), std::string());
}

}  // namespace
}  // namespace dovrel
