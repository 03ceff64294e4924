// Entry pictures: the function part ("@K", "@S25", "@!", "@R", combined as
// "@KS25") and the template that says, position by position, what may be
// typed there.
//
// A picture text is "@" followed by function letters, then (after a blank)
// an optional template; a text that does not begin with "@" is a template
// only. Function letters understood:
//   K       the first character typed into the entry clears its old text
//   S<n>    the entry shows n columns and its text scrolls inside them
//   !       every letter typed is upper-cased
//   R       template literals are shown but not stored (character entries)
// Other letters are accepted and ignored, so a picture written for a richer
// form system still works here. Template characters:
//   9  a digit (and a sign in numeric entries)
//   #  a digit, a blank or a sign
//   A  a letter         N  a letter or digit       X  any character
//   L  T, F, Y or N     Y  Y or N                  !  any, upper-cased
//   .  in a numeric entry, the decimal point
// Every other template character is a literal shown as it stands.
//
// Guarantees: parsing never fails and never reads beyond the text; the
// scroll width is kept within 0..kMaxScrollWidth (0 means no scrolling);
// the template is kept at most kMaxTemplate characters long.
#pragma once

#include <string>
#include <string_view>

namespace dovrel {

inline constexpr int kMaxScrollWidth = 1000;
inline constexpr size_t kMaxTemplate = 4096;

struct Picture {
    bool clearOnKey = false;   // @K
    bool upper = false;        // @!
    bool literalsOut = false;  // @R
    int scrollWidth = 0;       // @S<n>; 0 when the entry does not scroll
    std::string templ;         // the template, "" when none
};

Picture parsePicture(std::string_view text);

// Whether a template character is a mask (a position something is typed
// into) rather than a literal. The decimal point counts as a literal: the
// numeric editor treats it on its own.
bool isMaskChar(char c);

// Whether typed character ch may stand at a position of mask m of an entry
// of type letter `type` ('C', 'N', 'D', 'L'), and the character stored
// there (upper-cased for "!", "@!", L, Y). Returns false when refused.
bool acceptMaskChar(char m, char type, bool upper, unsigned char ch, unsigned char& out);

}  // namespace dovrel
