// An independent terminal for the harnesses: libvterm fed the door's bytes
// the way a BBS caller's terminal takes them.
//
// In code page 437 the terminal obeys the few control bytes every BBS
// terminal obeys (BEL, BS, TAB, LF, CR, ESC; NUL is nothing; FF clears the
// screen and homes the cursor) and draws every other byte below 32 or from
// 127 up as its PC glyph (the low pictures and DEL from a table here, the
// upper half through iconv's CP437, not the door's own table). In UTF-8 the
// bytes go to libvterm as they are, FF still clearing. An AVATAR terminal
// also obeys ^L (clear in cyan), ^V commands and ^Y repeats.
#pragma once

#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

namespace tw_fuzz {

// The Unicode code point of a CP437 byte as the PC shows it (0 a blank).
uint32_t pc_glyph(unsigned char byte);

class BbsTerminal {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  BbsTerminal(bool avatar, bool utf8);
  ~BbsTerminal();
  BbsTerminal(const BbsTerminal&) = delete;
  BbsTerminal& operator=(const BbsTerminal&) = delete;

  void feed(const std::string& bytes);

  // The cell's character (0x20 for an empty cell), 1-based.
  uint32_t code_point(int row, int col) const;
  // The cell's colours as a PC attribute: bits 0-2 foreground, 3 bright
  // (bold or a bright colour), 4-6 background, 7 blink; the terminal's
  // default colours count as grey on black.
  int pc_attr(int row, int col) const;
  void cursor(int* row, int* col) const;

 private:
  void feed_byte(unsigned char b, std::string* out);
  void glyph(unsigned char b, std::string* out) const;

  bool avatar_, utf8_;
  int avatar_state_ = 0;
  unsigned char avatar_arg_ = 0;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace tw_fuzz
