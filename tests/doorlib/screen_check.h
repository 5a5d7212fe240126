// A rendered terminal against the door's screen model, cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "doorlib/cp437.h"
#include "doorlib/terminal.h"
#include "harness/pty_harness.h"

namespace screen_check {

// Compares every cell of our model with the rendered screen: the glyph, and
// the colours that can be seen (the background of a blank, all of a glyph).
inline void expect_same(const od::Screen& s, const tw_harness::Renderer& r, const std::string& when) {
  int bad = 0;
  for (int row = 1; row <= od::Screen::kRows && bad < 5; ++row) {
    for (int col = 1; col <= od::Screen::kCols && bad < 5; ++col) {
      if (row == od::Screen::kRows && col == od::Screen::kCols) continue;  // never drawn (it would scroll)
      const od::Cell& c = s.at(row, col);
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

}  // namespace screen_check
