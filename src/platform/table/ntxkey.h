// Index key bytes: how a key value of each type becomes the fixed-size byte
// string an NTX file stores, and how keys compare.
//
// Keys compare as unsigned bytes over their full size. The encodings are
// chosen so that this byte order is the value order:
//   C  the text, cut or right-padded with blanks to the key size;
//   N  the number as right-aligned text of the key size with exactly the key
//      decimals, leading blanks written as "0"; a negative number has its "-"
//      written as "0" and every digit d as the byte 44 - d, so negatives sort
//      below positives and larger magnitudes lower; a number too wide for
//      the key (a value its field cannot show, such as 3.85141393728e+008
//      in N(19,11)) has the key of the largest value the key holds, or of
//      the most negative one, so it sorts after (before) every value that
//      fits and the order stays the order of the values;
//   D  YYYYMMDD, eight blanks for the empty date (sorts first);
//   L  "T" or "F".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace dovrel {

// The key type letter a value gives ('C' for memo text too), 0 for a value
// that cannot be an index key (NIL, array, block).
char ntxKeyTypeOf(const Value& v);

// The key size a value gives when an index is created on it: the text's
// length for C (at least 1, at most kNtxMaxKeySize), the display width for N
// (the STR() default when the number has none), 8 for D, 1 for L. dec
// receives the key decimals (N only).
uint16_t ntxKeySizeOf(const Value& v, uint16_t& dec);

inline constexpr uint16_t kNtxMaxKeySize = 256;

// The numeric key text of x for a key of size `size` with `dec` decimals.
std::string ntxNumericKey(double x, int size, int dec);

// The stored key bytes of v for a key of type `type` (exactly size bytes).
// A value of another type than the key's gives blanks.
std::string ntxEncodeKey(const Value& v, char type, uint16_t size, uint16_t dec);

// The bytes a seek looks for: like ntxEncodeKey, except that a character
// value keeps its own length (a shorter text finds the first key that
// begins with it), and a number the key cannot hold is sought past every
// key on its side of zero, so that it finds no entry of another value. ok
// is false when the value's type does not fit the key.
std::string ntxSeekKey(const Value& v, char type, uint16_t size, uint16_t dec, bool& ok);

// Compares a stored key (size bytes) with sought bytes. When the sought text
// is shorter, only its length is compared (so every key that begins with it
// compares equal); when it is longer, the key counts as padded with blanks.
int ntxCompareSought(const unsigned char* key, uint16_t size, std::string_view sought);

}  // namespace dovrel
