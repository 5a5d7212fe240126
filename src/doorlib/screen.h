// The screen model: 80 x 25 cells of a CP437 character and a PC attribute,
// with a cursor and the attribute in force. The door library keeps two of
// them: what the program has drawn, and what the caller's terminal shows as
// far as we know.
#pragma once

#include <cstdint>
#include <string>

namespace od {

// How sure we are of a cell of the caller's screen (the program's own
// screen is always sure).
enum : uint8_t {
  kSure = 0,
  // Sent as a byte that some terminals do not draw (a CP437 suit): taken as
  // shown, but sent again whenever the program draws the cell again.
  kUncertain = 1,
  // Anything may be there (a control byte went out over it): sent again at the next flush.
  kUnknown = 2,
};

struct Cell {
  unsigned char ch = ' ';
  uint8_t attr = 0x07;
  uint8_t doubt = kSure;
  // The glyph and colours; doubt is not compared.
  bool operator==(const Cell& o) const { return ch == o.ch && attr == o.attr; }
  bool operator!=(const Cell& o) const { return !(*this == o); }
};

// A cell that shows nothing but its background.
inline bool blank_glyph(unsigned char ch) { return ch == ' ' || ch == 0; }
// The colour of a blank cell that can be seen: its background.
inline uint8_t background(uint8_t attr) { return attr & 0x70; }
// Two cells that look the same on the caller's screen: the same glyph in
// the same colours, or two blanks on the same background.
inline bool same_look(const Cell& a, const Cell& b) {
  if (a.doubt == kUnknown || b.doubt == kUnknown) return false;
  if (blank_glyph(a.ch) && blank_glyph(b.ch)) return background(a.attr) == background(b.attr);
  return a == b;
}
// A cell that printing `attr` makes look right when its glyph is sent.
inline bool drawable_in(const Cell& c, uint8_t attr) {
  return blank_glyph(c.ch) ? background(c.attr) == background(attr) : c.attr == attr;
}

struct Screen {
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Cell cells[kRows][kCols];
  int row = 1;  // 1-based cursor
  int col = 1;
  bool wrap_pending = false;  // the last column was just written
  uint8_t attr = 0x07;

  void clear(uint8_t fill_attr);
  Cell& at(int r, int c) { return cells[r - 1][c - 1]; }
  const Cell& at(int r, int c) const { return cells[r - 1][c - 1]; }
  // Row text as CP437 bytes, trailing blanks removed.
  std::string row_text(int r) const;
  // Moves every row up by one; the new last row is blank in `fill_attr`'s background.
  void scroll_up(uint8_t fill_attr);
  void scroll_up() { scroll_up(attr); }
};

}  // namespace od
