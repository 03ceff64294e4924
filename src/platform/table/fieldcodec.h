// Field values to and from their stored bytes in a DBF record.
//
//   C  text, left-aligned, blank-padded; read as stored (not trimmed)
//   N  right-aligned decimal text with exactly `dec` decimals and a digit
//      before the point; read as decodeNumericField reads it (other
//      writers' spellings and the exponent form as their value); blank
//      reads as 0; all '*' (the overflow mark of other writers: the field
//      holds no number) reads as 0, as a blank does, so that sums and
//      conditions over such a field go on; it stays stars on disk and on
//      screen until the field is given a value
//   D  YYYYMMDD, 8 blanks for the empty date; unreadable text reads empty
//   L  T t Y y true; anything else (F, N, blank, '?') false
//   M  block number, 10 digits right-aligned; blanks = no memo
// Storing rounds numbers decimally, halves away from zero; a number whose
// text does not fit the width is refused (never cut).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace dovrel::fieldcodec {

Value decodeNumber(const char* p, uint32_t len, int dec);
Value decodeDate(const char* p);
Value decodeLogical(char c);

// Formats x for an N field of width len with dec decimals into out (len
// bytes). Returns false (out unchanged) when the text does not fit or x is
// not finite.
bool encodeNumber(double x, uint32_t len, int dec, char* out);
void encodeDate(int32_t day, char* out);

// The memo block number a field holds; 0 for blanks or unreadable text.
uint32_t decodeBlock(const char* p, uint32_t len);
void encodeBlock(uint32_t block, uint32_t len, char* out);

}  // namespace dovrel::fieldcodec
