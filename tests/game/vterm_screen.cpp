/*
 * Wraps a libvterm terminal and its screen so a test can feed in the bytes the door sent and read
 * back each cell's character, colours and boldness. Callers use 1-based rows and columns, and
 * cell_at turns them into libvterm's 0-based positions. The object owns the VTerm and frees it;
 * the screen is obtained from it and is not freed separately.
 */
#include "vterm_screen.h"

#include <vterm.h>

#include "doorlib/cp437.h"

namespace game_test {

namespace {
// Zero-initialised so the cell has defined contents before vterm_screen_get_cell fills it.
VTermScreenCell cell_at(VTermScreen* s, int row, int col) {
  VTermScreenCell cell{};
  VTermPos pos;
  pos.row = row - 1;
  pos.col = col - 1;
  vterm_screen_get_cell(s, pos, &cell);
  return cell;
}

// Default and RGB colours give -1. Bold with index 1 gives 9.
int colour_index(const VTermColor& c, bool bold) {
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
  int i = c.indexed.idx;
  // Bold shows the bright colours of the eight basic ones.
  if (bold && i < 8) i += 8;
  return i;
}
}  // namespace

VtermScreen::VtermScreen(int rows, int cols) {
  vt_ = vterm_new(rows, cols);
  // Incoming bytes are decoded as UTF-8.
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

uint32_t VtermScreen::ch(int row, int col) const {
  VTermScreenCell c = cell_at(screen_, row, col);
  // A cell never written holds 0 in chars[0] and is reported as a blank.
  return c.chars[0] ? c.chars[0] : 0x20;
}

int VtermScreen::fg(int row, int col) const {
  VTermScreenCell c = cell_at(screen_, row, col);
  return colour_index(c.fg, c.attrs.bold);
}

int VtermScreen::bg(int row, int col) const {
  VTermScreenCell c = cell_at(screen_, row, col);
  // The background is never brightened by bold; only the foreground is.
  return colour_index(c.bg, false);
}

bool VtermScreen::bold(int row, int col) const { return cell_at(screen_, row, col).attrs.bold; }

std::string VtermScreen::text(int row, int col, int n) const {
  std::string out;
  for (int i = 0; i < n; ++i) od::append_utf8(&out, ch(row, col + i));
  return out;
}

}  // namespace game_test
