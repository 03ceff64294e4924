// Colour texts the menus derive from the colour setting in force when a bar
// or a pull-down is created. Internal to the menu system.
//
// A colour specification is comma-separated pairs "fore/back"; the console's
// colour grammar (color.h) splits it, and these helpers build the derived
// colours. A missing pair or side gives "" (which the colour service reads
// as "keep" or as black).
#pragma once

#include <string>
#include <string_view>

namespace dovrel::menucolor {

// Pair n (0-based), "" when absent (colorSpecPair of the console's colour
// grammar, which also splits a pair into its sides).
std::string pair(std::string_view spec, size_t n);

// The bar's highlight: second, first, third and fourth pairs.
std::string barInverse(std::string_view spec);
// Hot letters: the second pair's foreground on the first pair's background;
// a letter colour that would vanish (N/N or W/W) becomes its bright form.
std::string barLetter(std::string_view spec);
std::string menuLetter(std::string_view spec);
// Inactive prompts: bright black on the first pair's background.
std::string grayed(std::string_view spec);

// The attribute of a colour text's first pair.
unsigned char attrOf(std::string_view spec);

}  // namespace dovrel::menucolor
