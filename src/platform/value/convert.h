// Conversions between values and text, as the xBase family performs them:
// STR and its rounding, VAL, DTOC/CTOD under the date settings, and the
// display text of any value.
//
// Guarantees:
//   - rounding is decimal, halves away from zero (2.675 -> 2.68, -2.5 -> -3),
//     with a small tolerance for binary representation;
//   - a number whose integer part does not fit the width gives asterisks,
//     never a cut-off number;
//   - no text makes CTOD or VAL fail: what cannot be read is the empty date
//     or zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace dovrel {

// Rounds x to `decimals` places, halves away from zero. Negative decimals
// round to tens, hundreds, ...
double roundHalfAway(double x, int decimals);

// The width STR() uses for n without an explicit length: the number's own
// width when it carries one (a field value, YEAR(), RECNO() ...), else 10
// integer positions (more when the integer part needs them) plus the point
// and decimals when it has decimals.
int defaultStrWidth(const Value& n);

// STR(n): right-aligned in defaultStrWidth with the number's decimals.
std::string STR(const Value& n);
// STR(n, width): rounded to an integer. STR(n, width, decimals). A width
// below 1 gives "" ; asterisks when the integer part does not fit.
std::string STR(double n, int width, int decimals = 0);
// The same text as STR(n, width, decimals), always made by the C library's
// fixed-point printing of the rounded value: the reference the digit-making
// fast path of STR must match byte for byte.
std::string formatFixedByLibrary(double n, int width, int decimals = 0);
// STRZERO: as STR with leading blanks turned into zeros (the sign first).
std::string STRZERO(double n, int width, int decimals = 0);

// VAL(text): reads leading blanks, a sign, digits, a point and digits; stops
// at the first other character. The result keeps the decimals it was
// written with and a width of at least 3.
Value VAL(std::string_view text);

// DTOC(date): the date in the current date picture; the empty date gives the
// picture with blanks for its digits ("  /  /  ").
std::string DTOC(int32_t date);
// CTOD(text): reads a date in the current picture; two-digit years follow
// the epoch. Blank, empty or invalid text gives the empty date (0).
int32_t CTOD(std::string_view text);

// The text a value shows as: character itself, number STR default, date
// DTOC, logical ".T."/".F.", NIL "NIL", memo "<memo field>", others "".
std::string DTO_STRING(const Value& v);

// How a numeric field's stored bytes read. Other writers leave more than
// one spelling of a number: no digit before the point, a trailing point, a
// plus sign, leading zeros, and the exponent form ("3.85141393728e+008",
// common in GIS tables); all of them read as their value. A field filled
// with asterisks is the mark other programs write when a value overflowed
// the field: it holds no number.
enum class NumericRead : uint8_t {
    Blank,    // nothing but blanks: reads as 0
    Number,   // a whole number, exponent form included
    Stars,    // all asterisks (after leading blanks): reads as 0
    Partial,  // a number followed by other text: reads as the number before it
    Junk,     // no number at all: reads as 0
};

// Reads a numeric field's stored text (right-aligned ASCII): blanks, a
// sign, digits, a point, digits, optionally an exponent ("e" or "E", a
// sign, digits), then blanks. Reading stops at anything else (a NUL too:
// zero bytes in a number are what an unfinished write leaves, so the
// verifier calls them damage).
// Independent of the locale. how (when given) receives which of the forms
// above the bytes hold. An exponent out of a double's range reads as Junk.
double decodeNumericField(const char* bytes, uint32_t len, NumericRead* how = nullptr);
// The same; ok is false when the bytes are neither blank nor a whole number.
double decodeNumericField(const char* bytes, uint32_t len, bool& ok);

// The text a numeric field shows in a column of its own width: the bytes
// as they stand when they are already STR's text of their value, else STR
// of the value in the field's width and decimals when that fits (so other
// writers' spellings, the exponent form included, show as their value),
// else the bytes as stored: a value the field cannot show in its width, the
// overflow mark of asterisks and unreadable text are never shown as a
// number they are not.
std::string numericFieldText(const char* bytes, uint32_t len, int dec);

// True when a numeric field's bytes are the very text STR gives for its value
// at the field's width and decimals: blanks, a sign only before a value that
// is not zero, integer digits without a leading zero, then the point and
// exactly the field's decimals; at most 15 digits, so the value read back
// prints as these digits. Such bytes can be shown as they stand.
bool numericFieldIsStrText(const char* bytes, uint32_t len, int dec);

}  // namespace dovrel
