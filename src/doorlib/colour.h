// Colour names as written between colour delimiters ("bright cyan",
// "red on white", "Bright white on flashing red", "" for plain).
#pragma once

#include <cstdint>
#include <string_view>

namespace od {

constexpr uint8_t kPlainAttribute = 0x07;

// Reads a colour name into a PC attribute byte (bits 0-2 foreground, bit 3
// bright, bits 4-6 background, bit 7 flashing). Words are matched without
// regard to case: the colours black, blue, green, cyan, red, magenta,
// brown, yellow (bright brown), white, grey/gray; the modifiers bright,
// dark and flashing ("dark grey" is the PC's colour 8); "on" separates
// foreground from background. An empty name is plain colour. A word that
// means nothing (a misspelt "brigth") is passed over; returns false only
// when no word of the name means anything, so such a text is shown as it is.
bool parse_colour_name(std::string_view name, uint8_t* attribute);

}  // namespace od
