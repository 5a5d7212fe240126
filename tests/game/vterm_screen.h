// A real terminal emulator (libvterm) fed with the bytes the door sent, to
// see the board as a modern UTF-8 terminal shows it.
#pragma once

#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

namespace game_test {

class VtermScreen {
 public:
  VtermScreen(int rows = 25, int cols = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(const std::string& bytes);
  // Code point at a cell (1-based); 0x20 for an empty cell.
  uint32_t ch(int row, int col) const;
  // Foreground and background palette indexes (0-15) of a cell, -1 for a default colour.
  int fg(int row, int col) const;
  int bg(int row, int col) const;
  bool bold(int row, int col) const;
  // The characters of cells col .. col + n - 1 as UTF-8.
  std::string text(int row, int col, int n) const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace game_test
