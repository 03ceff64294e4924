// The xBase value model shared by the table engine and the expression
// services.
//
// A Value is one of: NIL, character (code page 437 bytes), memo (a character
// value whose type letter is "M"), numeric (a double that carries its display
// width and decimals, which STR() without a width uses), date (a day number,
// 0 = the empty date), logical, code block, array. Arrays and code blocks are
// shared by reference, as the family shares them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dovrel {

enum class VType : char {
    Nil = 'U',
    Char = 'C',
    Memo = 'M',
    Num = 'N',
    Date = 'D',
    Logic = 'L',
    Block = 'B',
    Array = 'A',
};

struct Value;
using ValueArray = std::vector<Value>;

// A compiled code block: evaluated with its arguments.
class CodeBlock {
public:
    virtual ~CodeBlock() = default;
    virtual Value eval(std::span<const Value> args) = 0;
    // The block's source text, "{|| ... }", for display.
    virtual std::string text() const { return "{||...}"; }
};

struct Value {
    VType type = VType::Nil;
    // Numeric display width and decimals: -1 width means "not fixed", so
    // STR() uses the family's default (10 integer places plus decimals).
    int16_t width = -1;
    int16_t dec = 0;
    union {
        double n;
        int32_t date;  // day number (see dateFromYmd); 0 = empty date
        bool l;
    };
    std::string s;                     // Char and Memo text
    std::shared_ptr<CodeBlock> block;  // Block
    std::shared_ptr<ValueArray> arr;   // Array (shared by reference)

    Value() : n(0) {}

    static Value nil() { return Value(); }
    static Value chr(std::string text) {
        Value v;
        v.type = VType::Char;
        v.s = std::move(text);
        return v;
    }
    static Value memo(std::string text) {
        Value v;
        v.type = VType::Memo;
        v.s = std::move(text);
        return v;
    }
    static Value num(double x, int width = -1, int decimals = 0) {
        Value v;
        v.type = VType::Num;
        v.n = x;
        v.width = static_cast<int16_t>(width);
        v.dec = static_cast<int16_t>(decimals);
        return v;
    }
    static Value dateOf(int32_t day) {
        Value v;
        v.type = VType::Date;
        v.date = day;
        return v;
    }
    static Value logic(bool b) {
        Value v;
        v.type = VType::Logic;
        v.l = b;
        return v;
    }
    static Value blockOf(std::shared_ptr<CodeBlock> b) {
        Value v;
        v.type = VType::Block;
        v.block = std::move(b);
        return v;
    }
    static Value array(std::shared_ptr<ValueArray> a) {
        Value v;
        v.type = VType::Array;
        v.arr = std::move(a);
        return v;
    }
    static Value array(ValueArray items = {}) { return array(std::make_shared<ValueArray>(std::move(items))); }

    bool isNil() const { return type == VType::Nil; }
    bool isChar() const { return type == VType::Char || type == VType::Memo; }
    bool isNum() const { return type == VType::Num; }
    bool isDate() const { return type == VType::Date; }
    bool isLogic() const { return type == VType::Logic; }
    bool isBlock() const { return type == VType::Block; }
    bool isArray() const { return type == VType::Array; }

    // The type letter VALTYPE() and TYPE() report: "C" "M" "N" "D" "L" "B" "A" "U".
    char typeLetter() const { return static_cast<char>(type); }
};

// Whether two values are the same value, as the exact comparison (==)
// finds them: text by its characters (memo and plain text alike), numbers,
// dates and logicals by value, NIL only as NIL; blocks and arrays never.
inline bool sameValue(const Value& a, const Value& b) {
    if (a.isChar() && b.isChar()) return a.s == b.s;
    if (a.type != b.type) return false;
    switch (a.type) {
        case VType::Num: return a.n == b.n;
        case VType::Date: return a.date == b.date;
        case VType::Logic: return a.l == b.l;
        case VType::Nil: return true;
        default: return false;
    }
}

// Calendar helpers. Day numbers are Julian day numbers (1 Jan 4713 BC = 0,
// so 1 Jan 2000 = 2451545); the empty date is 0.
int32_t dateFromYmd(int year, int month, int day);  // 0 when not a valid date
void ymdFromDate(int32_t date, int& year, int& month, int& day);
bool validYmd(int year, int month, int day);

// "YYYYMMDD" of a date, 8 blanks for the empty date (DTOS).
std::string dateToDtos(int32_t date);
// Parses "YYYYMMDD"; blanks or anything unreadable give the empty date.
int32_t dateFromDtos(std::string_view text);

}  // namespace dovrel
