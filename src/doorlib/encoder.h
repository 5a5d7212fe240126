// The bytes of one emulation: cursor moves, attribute changes, glyphs,
// clearing, all read from the emulation's capability table, together with
// what we know of the caller's terminal (cursor and attribute in force).
#pragma once

#include <cstdint>
#include <string>

#include "caps.h"
#include "charset.h"

namespace od {

// What the caller's terminal is known to hold apart from its cells.
struct Knowledge {
  bool pos_known = false;
  // The row alone is known: a byte the terminal may or may not draw went
  // out (a card suit as a CP437 control byte), so the column is one of two.
  bool row_known = false;
  int row = 1, col = 1;
  bool attr_known = false;
  uint8_t attr = 0x07;
};

class Encoder {
 public:
  static constexpr int kImpossible = 1 << 20;

  // screen_rows: the rows the caller's screen has (line feeds go no lower);
  // controls_drawn: the caller's terminal is known to draw the glyphs of
  // control bytes (and move on), so none is uncertain.
  Encoder(const Capabilities& caps, const Charset& charset, int screen_rows = 24, bool controls_drawn = false)
      : caps_(&caps), cs_(&charset), screen_rows_(screen_rows), controls_drawn_(controls_drawn) {}
  const Capabilities& caps() const { return *caps_; }
  const Charset& charset() const { return *cs_; }
  int screen_rows() const { return screen_rows_; }
  // The glyph goes out as a byte below 32 that some terminals draw and
  // others ignore (without moving the cursor).
  bool uncertain_glyph(unsigned char ch) const {
    return !controls_drawn_ && cs_->control_byte(ch, caps_->command_bytes);
  }

  // ---- costs in bytes (kImpossible when the emulation cannot)
  int goto_cost(int row, int col) const;
  int step_cost(const StepCode& code, int n) const;
  int attr_cost(const Knowledge& k, uint8_t to) const;
  int glyph_cost(unsigned char ch) const { return cs_->length(ch); }

  // ---- bytes, appended to out; each keeps `k` up to date
  void put_goto(std::string* out, Knowledge* k, int row, int col) const;
  // n cells up, down, left or right (the caller moves k).
  void put_step(std::string* out, const StepCode& code, int n) const;
  void put_attr(std::string* out, Knowledge* k, uint8_t to) const;
  // The glyph at the cursor, which moves one cell right; after the last
  // column terminals differ, so the position is no longer known. Returns
  // true for an uncertain glyph: the cell may still show what it showed, and
  // only the row is known.
  bool put_glyph(std::string* out, Knowledge* k, unsigned char ch) const;
  // The glyph sent `count` times with the repeat code (the caller checks it can).
  void put_repeat(std::string* out, Knowledge* k, unsigned char ch, int count) const;
  // Clears the screen; returns the attribute of the blank cells it leaves.
  uint8_t put_clear(std::string* out, Knowledge* k) const;
  // The terminal's own default colours (the end of a run); the attribute
  // in force is then unknown.
  void put_default_attr(std::string* out, Knowledge* k) const;

 private:
  const Capabilities* caps_;
  const Charset* cs_;
  int screen_rows_;
  bool controls_drawn_;
};

}  // namespace od
