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
  int row = 1, col = 1;
  bool attr_known = false;
  uint8_t attr = 0x07;
};

class Encoder {
 public:
  static constexpr int kImpossible = 1 << 20;

  Encoder(const Capabilities& caps, const Charset& charset) : caps_(&caps), cs_(&charset) {}
  const Capabilities& caps() const { return *caps_; }
  const Charset& charset() const { return *cs_; }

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
  // column terminals differ, so the position is no longer known.
  void put_glyph(std::string* out, Knowledge* k, unsigned char ch) const;
  // The glyph sent `count` times with the repeat code (the caller checks it can).
  void put_repeat(std::string* out, Knowledge* k, unsigned char ch, int count) const;
  // Clears the screen; returns the attribute of the blank cells it leaves.
  uint8_t put_clear(std::string* out, Knowledge* k) const;

 private:
  const Capabilities* caps_;
  const Charset* cs_;
};

}  // namespace od
