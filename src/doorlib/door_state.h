// The library's own state behind the od_* functions. Internal to doorlib
// (and to tests through testing.h).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "channel.h"
#include "emu.h"
#include "input.h"
#include "terminal.h"

namespace od {

// An open window and what lay beneath it.
struct Window {
  Screen saved;
  int left, top, right, bottom;
};

struct DoorState {
  std::unique_ptr<Channel> channel;
  MemoryChannel* memory = nullptr;  // the channel, when it is a memory channel
  Terminal term;
  KeyDecoder decoder;
  EmuInterpreter emu;
  std::deque<int> keys;
  std::vector<std::unique_ptr<Window>> windows;  // open windows, oldest first
  bool initialised = false;
  bool exiting = false;
  bool hung_up = false;
  bool node_from_cmd_line = false;
  bool dropfile_from_cmd_line = false;
  long long start_ms = 0;
  long long last_key_ms = 0;
  long long settled_ms = 0;  // the last flush, or the end of the last wait
  // Tests: called instead of ending the process (must not return).
  void (*exit_trap)(int code) = nullptr;
};

DoorState& state();
void reset_state();

// ASCII letters in upper case.
std::string upper(std::string s);

// The glyph of a box's frame at row r, column c, from the eight box
// characters of od_control (corners and edges) into *glyph; false (and no
// glyph) inside the frame.
inline bool box_glyph(const unsigned char* b, int r, int c, int left, int top, int right, int bottom,
                      unsigned char* glyph) {
  if (r == top)
    *glyph = c == left ? b[0] : c == right ? b[2] : b[1];
  else if (r == bottom)
    *glyph = c == left ? b[4] : c == right ? b[5] : b[6];
  else if (c == left)
    *glyph = b[3];
  else if (c == right)
    *glyph = b[7];
  else
    return false;
  return true;
}

// Called after every output call: the local console gets it at once, a
// caller's line at the next flush.
void after_output();
// Sends the caller everything drawn so far, cursor included. A caller found
// gone ends the door, unless end_if_gone is false (the next key wait does it).
void flush_output(bool end_if_gone = true);
// Connects the terminal to the current channel and picks the emulation from od_control.
void attach_terminal();
// The caller has gone: ends the door through od_exit.
[[noreturn]] void caller_gone();

// Keeps the terminal up to date with the caller's window after a read: its
// rows, and a change of size, after which the whole screen is sent again.
// True when the size changed (the caller's screen needs that repaint).
bool follow_caller_size();
// At sign-on, for an ANSI caller (AVATAR too in CP437): draws a few glyphs,
// asks for the cursor's place (ESC [ 6 n) and waits a moment for the answer.
// In UTF-8 a box character: a terminal that drew it two cells wide (East
// Asian ambiguous width) gets ASCII look-alikes for boxes and suits from
// then on; no answer means one cell. In CP437 the glyphs of the control
// bytes: a terminal that drew them all is known to (see
// Terminal::set_controls_drawn); no answer means it may not. The screen is
// sent in full after it.
void probe_terminal();

}  // namespace od
