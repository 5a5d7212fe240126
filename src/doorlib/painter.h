// Turns the difference between two screens into bytes: what the program
// has drawn, against what the caller's terminal shows. Only cells that look
// different are sent, with the cheapest cursor moves (relative moves, CR,
// CR LF, or printing again cells that already look right) and the
// shortest attribute changes. A line feed goes out only at column 1 and a
// backspace never, so a BBS that turns LF into CR LF changes nothing. Several orders are tried (row by row, and
// colour by colour so that the colour changes as seldom as possible, with
// cells of colours still to come printed over as blanks when that saves a
// move) and the shortest result is sent.
#pragma once

#include <array>
#include <string>

#include "encoder.h"
#include "screen.h"

namespace od {

using RowSet = std::array<bool, Screen::kRows>;

class Painter {
 public:
  explicit Painter(const Encoder& encoder) : enc_(encoder) {}

  // Makes `shown` look like `want` on the rows in `rows`, appending the
  // bytes to `out` and keeping `k` up to date. The bottom-right cell is
  // never written (a terminal may scroll when it is); it stays as it was
  // unless a line erase reaches it. in_order: row by row, left to right,
  // whatever is cheaper (a text meant to be read in order).
  void paint(const Screen& want, const RowSet& rows, Screen* shown, Knowledge* k, std::string* out,
             bool in_order = false) const;
  // Moves the cursor to (row, col) the cheapest way; shown must already
  // look like want.
  void move(const Screen& want, Screen* shown, Knowledge* k, int row, int col, std::string* out) const;

 private:
  const Encoder& enc_;
};

}  // namespace od
