// The expression lexer (see lexer.h).
#include "platform/expr/lexer.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace dovrel::ex {

// The start is clamped to the length of src because substr throws std::out_of_range beyond it; an
// error at the very end yields an empty excerpt.
[[noreturn]] void syntax(const std::string& msg, const std::string& src, size_t pos) {
    throw SyntaxError{msg, src.substr(pos < src.size() ? pos : src.size(), 20)};
}

std::vector<Token> lex(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0, n = s.size();
    // Tells the two meanings of "[" apart by the last token. After an identifier or a closing
    // bracket it is a subscript, so A[1] gives Ident, LBracket, Num, RBracket; anywhere else, as
    // in A = [x], it opens a string.
    auto operandEnded = [&]() {
        if (out.empty()) return false;
        Tok k = out.back().kind;
        return k == Tok::Ident || k == Tok::RParen || k == Tok::RBracket || k == Tok::RBrace;
    };
    while (i < n) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
        // A leading dot starts a number only when a digit follows, which keeps .5 apart from .T.
        // and .AND. further down.
        if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
            size_t j = i;
            while (j < n && isDigit(s[j])) ++j;
            int dec = 0;
            // The dot is taken only with a digit behind it, so 1.AND.2 leaves its dot to the
            // operator branch and reads as 1, AND, 2.
            if (j < n && s[j] == '.' && j + 1 < n && isDigit(s[j + 1])) {
                ++j;
                while (j < n && isDigit(s[j])) {
                    ++j;
                    ++dec;
                }
            }
            t.kind = Tok::Num;
            t.num = 0;
            // from_chars ignores the locale and leaves its target untouched on failure, hence the
            // zero stored first. The range holds just digits and at most one dot, so 1e5 reads as
            // the number 1 and the identifier E5.
            std::from_chars(s.data() + i, s.data() + j, t.num);
            t.dec = dec > 15 ? 15 : dec;
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            t.kind = Tok::Ident;
            // The whole name is kept here; the cut to ten characters happens in normName.
            for (size_t k = i; k < j; ++k)
                t.text += static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
            i = j;
        } else if (c == '"' || c == '\'' || (c == '[' && !operandEnded())) {
            char close = c == '[' ? ']' : c;
            // There is no escape character: the first closing delimiter ends the text, and a quote
            // of the other kind may stand inside, as in "it's".
            size_t j = s.find(close, i + 1);
            if (j == std::string::npos) syntax("Unterminated string", s, i);
            t.kind = Tok::Str;
            t.text = s.substr(i + 1, j - i - 1);
            i = j + 1;
        } else if (c == '.') {
            size_t j = s.find('.', i + 1);
            std::string word;
            // A distance of 4 allows words of up to three letters: .AND. has its dots at offsets 0
            // and 4. Anything longer leaves word empty and ends in the syntax error, so j is valid
            // when i moves past it.
            if (j != std::string::npos && j - i <= 4) {
                for (size_t k = i + 1; k < j; ++k)
                    word += static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
            }
            if (word == "T" || word == "Y")
                t.kind = Tok::True;
            else if (word == "F" || word == "N")
                t.kind = Tok::False;
            else if (word == "AND" || word == "OR" || word == "NOT") {
                t.kind = Tok::Op;
                t.text = word;
            } else {
                syntax("Unknown operator", s, i);
            }
            i = j + 1;
        } else {
            // Pairs are tried before single characters, otherwise <= would come out as < and =.
            auto two = [&](const char* op) { return i + 1 < n && s[i] == op[0] && s[i + 1] == op[1]; };
            t.kind = Tok::Op;
            // clang-format off
            if (two("->")) { t.kind = Tok::Arrow; i += 2; }
            else if (two(":=")) { t.kind = Tok::Assign; t.text = ":="; i += 2; }
            else if (two("+=") || two("-=") || two("*=") || two("/=")) { t.kind = Tok::Assign; t.text = s.substr(i, 2); i += 2; }
            else if (two("==") || two("!=") || two("<>") || two("<=") || two(">=") || two("**")) { t.text = s.substr(i, 2); i += 2; }
            else if (two("++") || two("--")) syntax("Increment operators are not supported", s, i);
            else {
                switch (c) {
                    case '(': t.kind = Tok::LParen; break;
                    case ')': t.kind = Tok::RParen; break;
                    case '[': t.kind = Tok::LBracket; break;
                    case ']': t.kind = Tok::RBracket; break;
                    case '{': t.kind = Tok::LBrace; break;
                    case '}': t.kind = Tok::RBrace; break;
                    case '|': t.kind = Tok::Pipe; break;
                    case ',': t.kind = Tok::Comma; break;
                    case '+': case '-': case '*': case '/': case '%': case '^': case '=': case '<': case '>':
                    case '#': case '$': case '!':
                        // The kind stays Tok::Op as set above; only the text tells these operators
                        // apart.
                        t.text = std::string(1, c);
                        break;
                    case '&': syntax("Macro of a variable that is not a character variable", s, i);
                    default: syntax("Unexpected character", s, i);
                }
                // clang-format on
                ++i;
            }
        }
        // Each branch that gets here has moved i past the token, so the loop advances and [pos,
        // end) covers the delimiters too.
        t.end = i;
        out.push_back(std::move(t));
    }
    // The kind is End by default; an empty source gives this token alone.
    Token e;
    e.pos = e.end = n;
    out.push_back(e);
    return out;
}

}  // namespace dovrel::ex
