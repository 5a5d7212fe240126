// Interpreter for ANSI and AVATAR text shown with od_disp_emu and
// od_send_file: the codes are acted on against the Terminal, which then
// speaks the caller's own emulation (so ANSI art reaches an AVATAR caller as
// AVATAR and a plain caller as plain text).
#pragma once

#include <cstddef>
#include <string>

#include "terminal.h"

namespace od {

class EmuInterpreter {
 public:
  void feed(Terminal& t, const char* p, size_t n);
  void reset();

 private:
  enum class State { kText, kEsc, kCsi, kAvtRepeatChar, kAvtRepeatCount, kAvtCommand, kAvtAttr, kAvtRow, kAvtCol };
  void csi(Terminal& t, char final);
  // A byte of plain text: kept in *text, or (a control) acted on after *text is written.
  void text_byte(Terminal& t, unsigned char b, std::string* text);
  // The byte after an AVATAR ^V.
  void avatar_command(Terminal& t, unsigned char b);
  State state_ = State::kText;
  std::string params_;
  unsigned char repeat_char_ = 0;
  int goto_row_ = 1;
  int saved_row_ = 1, saved_col_ = 1;
  bool stopped_ = false;  // after ^Z (end of file mark before a SAUCE record)
};

}  // namespace od
