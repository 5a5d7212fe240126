// A rendered terminal against the door's screen model, cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "doorlib/cp437.h"
#include "doorlib/terminal.h"
#include "harness/pty_harness.h"

namespace screen_check {

// A glyph that goes out as a byte a VT-type terminal neither draws nor moves for.
inline bool control_glyph(unsigned char ch) { return (ch > 0 && ch < 32) || ch == 127; }

// Compares every cell of our model with the rendered screen: the glyph, and
// the colours that can be seen (the background of a blank, all of a glyph).
// skip_controls: a terminal that does not draw control bytes shows something
// else in the cells of those glyphs, and the right thing everywhere else.
inline void expect_same(const od::Screen& s, const tw_harness::Renderer& r, const std::string& when,
                        bool skip_controls = false) {
  int bad = 0;
  for (int row = 1; row <= od::Screen::kRows && bad < 5; ++row) {
    for (int col = 1; col <= od::Screen::kCols && bad < 5; ++col) {
      if (row == od::Screen::kRows && col == od::Screen::kCols) continue;  // never drawn (it would scroll)
      const od::Cell& c = s.at(row, col);
      if (skip_controls && control_glyph(c.ch)) continue;
      unsigned want = c.ch == ' ' || c.ch == 0 ? 0x20 : od::cp437_to_unicode(c.ch);
      unsigned got = r.code_point(row, col);
      int attr = r.pc_attr(row, col);
      bool blank = want == 0x20;
      int mask = blank ? 0x70 : 0xFF;
      if (got != want || (attr & mask) != (c.attr & mask)) {
        ++bad;
        ADD_FAILURE() << when << ": cell " << row << "," << col << " model " << std::hex << want << "/" << int(c.attr)
                      << " terminal " << got << "/" << attr;
      }
    }
  }
  if (bad == 0) {
    int rr, rc;
    r.cursor(&rr, &rc);
    if (!s.wrap_pending) {
      EXPECT_EQ(rr, s.row) << when;
      EXPECT_EQ(rc, s.col) << when;
    }
  }
}

// No cell's look depends on the terminal's own default colours.
inline void expect_explicit_colours(const tw_harness::Renderer& r, const std::string& when) {
  int bad = 0;
  for (int row = 1; row <= r.rows() && bad < 5; ++row)
    for (int col = 1; col <= r.cols() && bad < 5; ++col) {
      if (row == r.rows() && col == r.cols()) continue;  // never drawn
      if (!r.uses_default_colours(row, col)) continue;
      ++bad;
      ADD_FAILURE() << when << ": cell " << row << "," << col << " in the terminal's own colours";
    }
}

}  // namespace screen_check
