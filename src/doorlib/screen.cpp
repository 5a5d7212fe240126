/*
 * Fills, reads and scrolls the 80 x 25 cell grid; callers use 1-based rows and columns, the array
 * is 0-based.
 */
#include "screen.h"

#include <cstring>

namespace od {

void Screen::clear(uint8_t fill_attr) {
  for (auto& r : cells)
    for (auto& c : r) c = Cell{' ', fill_attr};
  row = col = 1;
  wrap_pending = false;
}

std::string Screen::row_text(int r) const {
  std::string s;
  for (int c = 1; c <= kCols; ++c) s.push_back(static_cast<char>(at(r, c).ch));
  size_t end = s.find_last_not_of(' ');
  // A row of nothing but spaces gives npos and so an empty string.
  s.resize(end == std::string::npos ? 0 : end + 1);
  return s;
}

void Screen::scroll_up(uint8_t fill_attr) {
  std::memmove(&cells[0][0], &cells[1][0], sizeof(Cell) * kCols * (kRows - 1));
  for (int c = 0; c < kCols; ++c) cells[kRows - 1][c] = Cell{' ', background(fill_attr)};
}

}  // namespace od
