// How a CP437 glyph travels to the caller: as its own byte, or as UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace od {

class Charset {
 public:
  explicit Charset(bool utf8 = false);
  bool utf8() const { return utf8_; }

  // The bytes that show glyph `ch`. A byte the terminal would take as a
  // command (a bit of `command_bytes`) is sent as '?' in CP437; NUL is a blank.
  void append(std::string* out, unsigned char ch, uint32_t command_bytes) const;
  // How many bytes append() writes for `ch`.
  int length(unsigned char ch) const { return utf8_ ? utf8_length_[ch] : 1; }
  // The glyph goes out as one byte that is that glyph itself (a repeat code can carry it).
  bool one_byte(unsigned char ch, uint32_t command_bytes) const;

 private:
  bool utf8_;
  uint8_t utf8_length_[256];
};

}  // namespace od
