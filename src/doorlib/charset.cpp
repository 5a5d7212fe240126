/*
 * Sends each CP437 byte in one form. Printable ASCII goes as it is; otherwise a look-alike
 * (ascii_art), UTF-8, or the raw byte. NUL becomes a blank and command bytes become '?'. The
 * constructor precomputes lengths so length() matches append().
 */
#include "charset.h"

#include "cp437.h"

namespace od {

Charset::Charset(bool utf8, bool ascii_art) : utf8_(utf8), ascii_art_(utf8 && ascii_art) {
  for (int b = 0; b < 256; ++b) {
    std::string s;
    append_utf8(&s, cp437_to_unicode(static_cast<unsigned char>(b)));
    // In ascii_art mode every glyph is one byte, as append() sends it.
    utf8_length_[b] = static_cast<uint8_t>(ascii_art_ ? 1 : s.size());
  }
}

void Charset::append(std::string* out, unsigned char ch, uint32_t command_bytes) const {
  if (ch >= 32 && ch < 127) {
    out->push_back(static_cast<char>(ch));
  } else if (ascii_art_) {
    out->push_back(ascii_look_alike(ch));
  } else if (utf8_) {
    append_utf8(out, cp437_to_unicode(ch));
  } else if (ch == 0) {
    out->push_back(' ');
  } else if (ch < 32 && (command_bytes >> ch) & 1u) {
    out->push_back('?');
  } else {
    out->push_back(static_cast<char>(ch));
  }
}

bool Charset::one_byte(unsigned char ch, uint32_t) const {
  if (ch >= 32 && ch < 127) return true;
  // Bytes below 32 are left out too: a terminal may not draw them.
  return !utf8_ && ch >= 128;
}

}  // namespace od
