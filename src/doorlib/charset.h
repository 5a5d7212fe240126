// How a CP437 glyph travels to the caller: as its own byte, or as UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace od {

class Charset {
 public:
  // ascii_art: for a UTF-8 terminal that draws box and suit characters two
  // cells wide (East Asian ambiguous width): every glyph outside ASCII goes
  // out as an ASCII look-alike ('+', '-', '|', '#', suits as H, D, C, S).
  explicit Charset(bool utf8 = false, bool ascii_art = false);
  bool utf8() const { return utf8_; }
  bool ascii_art() const { return ascii_art_; }

  // The bytes that show glyph `ch`. A byte the terminal would take as a
  // command (a bit of `command_bytes`) is sent as '?' in CP437; NUL is a blank.
  void append(std::string* out, unsigned char ch, uint32_t command_bytes) const;
  // How many bytes append() writes for `ch`.
  int length(unsigned char ch) const { return utf8_ ? utf8_length_[ch] : 1; }
  // The glyph goes out as one byte that is that glyph itself (a repeat code can carry it).
  bool one_byte(unsigned char ch, uint32_t command_bytes) const;
  // The glyph goes out as a byte below 32 (a CP437 suit) or as 127, which
  // some terminals draw and others ignore.
  bool control_byte(unsigned char ch, uint32_t command_bytes) const {
    return !utf8_ && (ch == 127 || (ch > 0 && ch < 32 && !((command_bytes >> ch) & 1u)));
  }

 private:
  bool utf8_;
  bool ascii_art_;
  uint8_t utf8_length_[256];
};

}  // namespace od
