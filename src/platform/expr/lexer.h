// The expression lexer: source text to tokens. Identifiers come out in
// upper case, strings without their delimiters, numbers with the decimals
// they were written with; every token keeps its offsets in the source, so
// the parser can point a syntax error at the place it was found.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/expr/exprimpl.h"

namespace dovrel::ex {

// clang-format off
enum class Tok {
    End, Num, Str, Ident, True, False, Op, LParen, RParen, LBracket, RBracket, LBrace, RBrace,
    Pipe, Comma, Arrow, Assign,
};
// clang-format on

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier (upper case), string contents or operator
    double num = 0;
    int dec = 0;
    size_t pos = 0, end = 0;  // offsets in the source
};

// Throws SyntaxError with msg and up to 20 characters of src from pos.
[[noreturn]] void syntax(const std::string& msg, const std::string& src, size_t pos);

// The tokens of s, ended by one Tok::End token at its end.
std::vector<Token> lex(const std::string& s);

}  // namespace dovrel::ex
