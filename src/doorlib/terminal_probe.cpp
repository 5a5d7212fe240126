// What the caller's terminal is like beyond its emulation: the size of its
// window (and changes to it), and how wide it draws box characters.
#include <cstdlib>
#include <string>

#include "cp437.h"
#include "door_state.h"
#include "opendoor.h"
#include "platform/platform.h"

namespace od {

namespace {
constexpr int kProbeMs = 400;  // how long a terminal gets to report where its cursor is

// The column of a cursor position report (ESC [ row ; column R) in `in`, 0
// when there is none (yet).
int reported_column(const std::string& in) {
  for (size_t at = in.find("\x1b["); at != std::string::npos; at = in.find("\x1b[", at + 1)) {
    size_t semi = in.find(';', at);
    size_t end = in.find('R', at);
    if (semi == std::string::npos || end == std::string::npos || semi > end) continue;
    std::string row = in.substr(at + 2, semi - at - 2), col = in.substr(semi + 1, end - semi - 1);
    if (row.empty() || col.empty() || row.size() > 4 || col.size() > 4) continue;
    if (row.find_first_not_of("0123456789") != std::string::npos) continue;
    if (col.find_first_not_of("0123456789") != std::string::npos) continue;
    return std::atoi(col.c_str());
  }
  return 0;
}
}  // namespace

bool follow_caller_size() {
  DoorState& s = state();
  if (!s.channel) return false;
  int rows = 0, cols = 0;
  if (s.channel->size(&rows, &cols) && rows > 0) s.term.set_screen_rows(rows);
  if (!s.channel->take_resize()) return false;
  // Cells lost while the window was small, or moved by the terminal: all
  // of it goes out again.
  s.term.invalidate();
  return true;
}

namespace {

// Writes `glyphs` from column 1 of the row the cursor is on and asks where
// the cursor went: the column reported, 0 when the terminal did not answer
// in time. keep_keys: keys typed meanwhile stay keys; otherwise everything
// read is dropped (a terminal that answers ENQ with an answerback).
int probe_column(const std::string& glyphs, bool keep_keys) {
  DoorState& s = state();
  flush_output(false);
  if (!s.channel->write("\r" + glyphs + "\x1b[6n")) {
    s.hung_up = true;
    return 0;
  }
  std::string in;
  int column = 0;
  long long end = plat::monotonic_ms() + kProbeMs;
  for (long long left = kProbeMs; left > 0 && column == 0; left = end - plat::monotonic_ms()) {
    unsigned char buf[256];
    long n = s.channel->read(buf, sizeof buf, static_cast<int>(left), false);
    if (n < 0) {
      s.hung_up = true;
      break;
    }
    follow_caller_size();
    // The report itself is no key.
    if (keep_keys) s.decoder.feed(buf, static_cast<size_t>(n), &s.keys);
    in.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    column = reported_column(in);
  }
  // What was written is still on the caller's screen.
  s.term.invalidate();
  return column;
}

}  // namespace

void probe_terminal() {
  DoorState& s = state();
  if (!s.channel) return;
  Emulation e = s.term.emulation();
  if (s.term.utf8() && e == Emulation::kAnsi) {
    std::string box;
    append_utf8(&box, cp437_to_unicode(0xC4));
    if (probe_column(box, true) >= 3) {
      s.term.set_ascii_art(true);
      od_control.ambiguous_wide = true;
      od_log_write("The caller's terminal draws box characters two cells wide: ASCII boxes and letter suits");
    }
  } else if (!s.term.utf8() && (e == Emulation::kAnsi || e == Emulation::kAvatar)) {
    std::string controls;
    for (int b = 1; b < 32; ++b)
      if (s.term.sends_control_byte(static_cast<unsigned char>(b))) controls.push_back(static_cast<char>(b));
    s.term.set_controls_drawn(probe_column(controls, false) == 1 + static_cast<int>(controls.size()));
  }
}

}  // namespace od
