// Picture parsing and the per-position rules of entry templates. Parsing
// reads the text once, front to back, and never fails: unknown function
// letters are skipped, an "@S" width is capped, an over-long template cut.
#include "platform/getsys/picture.h"

#include <cctype>

namespace dovrel {

namespace {

// Upper case for code page 437 text: ASCII letters and the accented
// lower-case letters that have an upper-case form in the code page.
unsigned char upper437(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    switch (c) {
        case 129: return 154;  // u umlaut
        case 130: return 144;  // e acute
        case 132: return 142;  // a umlaut
        case 134: return 143;  // a ring
        case 135: return 128;  // c cedilla
        case 145: return 146;  // ae
        case 148: return 153;  // o umlaut
        case 164: return 165;  // n tilde
        default: return c;
    }
}

bool isLetter437(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return (c >= 128 && c <= 154) || (c >= 160 && c <= 165);
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

Picture parsePicture(std::string_view text) {
    Picture p;
    size_t i = 0;
    if (!text.empty() && text[0] == '@') {
        i = 1;
        while (i < text.size() && text[i] != ' ') {
            char f = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
            ++i;
            switch (f) {
                case 'K': p.clearOnKey = true; break;
                case '!': p.upper = true; break;
                case 'R': p.literalsOut = true; break;
                case 'S': {
                    long w = 0;
                    while (i < text.size() && isDigit(static_cast<unsigned char>(text[i]))) {
                        if (w <= kMaxScrollWidth) w = w * 10 + (text[i] - '0');
                        ++i;
                    }
                    p.scrollWidth = static_cast<int>(w > kMaxScrollWidth ? kMaxScrollWidth : w);
                    break;
                }
                default: break;  // a function this form system does not need
            }
        }
        if (i < text.size()) ++i;  // the blank before the template
    }
    std::string_view rest = text.substr(i);
    if (rest.size() > kMaxTemplate) rest = rest.substr(0, kMaxTemplate);
    p.templ.assign(rest);
    return p;
}

bool isMaskChar(char c) {
    // clang-format off
    switch (c) {
        case '9': case '#': case 'A': case 'N': case 'X': case 'L': case 'Y': case '!':
            return true;
        default:
            return false;
    }
    // clang-format on
}

bool acceptMaskChar(char m, char type, bool upper, unsigned char ch, unsigned char& out) {
    out = upper ? upper437(ch) : ch;
    bool sign = ch == '+' || ch == '-';
    switch (m) {
        case '9':
            if (type == 'N') return isDigit(ch) || sign || ch == ' ';
            return isDigit(ch);
        case '#': return isDigit(ch) || sign || ch == ' ';
        case 'A': return isLetter437(ch);
        case 'N': return isLetter437(ch) || isDigit(ch);
        case 'X': return ch >= 32;
        case '!': out = upper437(ch); return ch >= 32;
        case 'L': out = upper437(ch); return out == 'T' || out == 'F' || out == 'Y' || out == 'N';
        case 'Y': out = upper437(ch); return out == 'Y' || out == 'N';
        default: return false;
    }
}

}  // namespace dovrel
