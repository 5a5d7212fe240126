// Code page 437 glyphs and their Unicode equivalents.
#pragma once

#include <cstdint>
#include <string>

namespace od {

// Unicode code point of the CP437 glyph for a byte (0-31 and 127 give the
// IBM picture characters, 0 gives a blank).
uint32_t cp437_to_unicode(unsigned char byte);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string* out, uint32_t code_point);

// An ASCII character that looks like the glyph ('+' for a box corner, '-'
// and '|' for its edges, '#' for a block, H D C S for the suits), for a
// terminal that cannot show the glyph in one cell; ASCII stays as it is.
char ascii_look_alike(unsigned char byte);

// The CP437 byte for a Unicode code point, or 0 when there is none.
unsigned char unicode_to_cp437(uint32_t code_point);

}  // namespace od
