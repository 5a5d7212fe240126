// Helpers for the screen tests: show a screen on a fresh memory caller and
// keep what the caller's screen holds afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/screens.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"

namespace artlib_test {

struct Snapshot {
  od::Screen screen;
  int shown = 0;
};

// A fresh caller (ANSI or plain), the screen shown from `data_dir` (the
// data directory of the run, for the time of the showing).
inline Snapshot show_on_fresh_caller(const std::string& name, bool ansi, const std::string& data_dir) {
  std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(data_dir);
  od_testing::CallerOptions o;
  o.ansi = ansi;
  od_testing::attach_memory_caller(o);
  od_testing::caller().hang_up_at_end = false;
  Snapshot s;
  s.shown = core::show_screen(name.c_str());
  s.screen = od_testing::screen();
  std::filesystem::current_path(back);
  return s;
}

inline bool blank(const od::Cell& c) { return c.ch == ' ' && (c.attr & 0x70) == 0; }

// Glyph 0 and the blank both draw an empty cell (code page 437).
inline bool same_cell(od::Cell a, od::Cell b) {
  if (a.ch == 0) a.ch = ' ';
  if (b.ch == 0) b.ch = ' ';
  return a == b;
}

// Every cell and the cursor must match; reports the first cell that differs.
inline void expect_same_screen(const od::Screen& a, const od::Screen& b, const std::string& what) {
  for (int r = 1; r <= od::Screen::kRows; ++r) {
    for (int c = 1; c <= od::Screen::kCols; ++c) {
      if (!same_cell(a.at(r, c), b.at(r, c))) {
        ADD_FAILURE() << what << ": cell " << r << "," << c << " differs: '" << a.at(r, c).ch << "'/"
                      << int(a.at(r, c).attr) << " against '" << b.at(r, c).ch << "'/" << int(b.at(r, c).attr)
                      << "\nrow " << r << ": [" << a.row_text(r) << "]\n    against [" << b.row_text(r) << "]";
        return;
      }
    }
  }
  EXPECT_EQ(a.row, b.row) << what << ": cursor row";
  EXPECT_EQ(a.col, b.col) << what << ": cursor column";
  EXPECT_EQ(a.attr, b.attr) << what << ": colour";
}

}  // namespace artlib_test
