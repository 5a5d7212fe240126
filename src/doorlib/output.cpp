// The od_* output operations: formatted and plain text, colours, boxes,
// screens sent from files.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "door_state.h"
#include "format.h"
#include "opendoor.h"
#include "platform/platform.h"

using od::state;

namespace {
od::FormatSink terminal_sink() {
  od::FormatSink sink;
  sink.text = [](const std::string& t) { state().term.write_text(t); };
  sink.colour = [](uint8_t a) { state().term.set_attr(a); };
  return sink;
}
}  // namespace

void od_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  od::format_colours(format, ap, od_control.colour_delimiter, terminal_sink());
  va_end(ap);
  od::after_output();
}

void od_disp_str(const char* text) {
  state().term.write_text(text, std::strlen(text));
  od::after_output();
}

void od_disp_colour(const char* text) {
  od::colour_text(text, od_control.colour_delimiter, terminal_sink());
  od::after_output();
}

void od_disp_emu(const char* text, bool) {
  od::DoorState& s = state();
  s.emu.feed(s.term, text, std::strlen(text));
  od::after_output();
}

void od_clr_scr() {
  state().term.clear_screen();
  od::after_output();
}

void od_set_cursor(int row, int column) { state().term.move_to(row, column); }

void od_send_in_reading_order() { state().term.send_in_reading_order(); }

void od_get_cursor(int* row, int* column) {
  const od::Screen& screen = state().term.screen();
  // After the last column the next glyph starts the next row.
  bool wrapped = screen.wrap_pending;
  // When a glyph has just filled the last column, the cursor is reported at column 1 of the next
  // row, where the next glyph will go. For example, row 5 column 80 is reported as row 6 column 1.
  // On the last row the row stays kRows.
  if (row) *row = wrapped ? std::min(screen.row + 1, od::Screen::kRows) : screen.row;
  if (column) *column = wrapped ? 1 : screen.col;
}

bool od_caller_size(int* rows, int* columns) {
  od::DoorState& s = state();
  int r = 0, c = 0;
  // A size of zero or less counts as no report. On false, *rows and *columns are left untouched.
  if (!s.channel || !s.channel->size(&r, &c) || r <= 0 || c <= 0) return false;
  if (rows) *rows = r;
  if (columns) *columns = c;
  return true;
}

void od_set_attrib(int attribute) { state().term.set_attr(static_cast<uint8_t>(attribute)); }

void od_set_color(int foreground, int background) {
  // The foreground goes in the low nibble and the background in the high nibble, and any higher
  // bits of either are dropped. For example, L_CYAN (11) on D_BLUE (1) gives 0x1B.
  state().term.set_attr(static_cast<uint8_t>((foreground & 0x0F) | ((background & 0x0F) << 4)));
}

void od_repeat(unsigned char ch, int count) {
  state().term.repeat(ch, count);
  od::after_output();
}

void od_putch(int ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  od::DoorState& s = state();
  // These five bytes go through write_text so that they act as terminal controls. Every other byte
  // is drawn as a CP437 glyph.
  if (c == '\r' || c == '\n' || c == 8 || c == 7 || c == 9)
    s.term.write_text(reinterpret_cast<const char*>(&c), 1);
  else
    s.term.put_glyph(c);
  od::after_output();
}

bool od_send_control(int ch) {
  // Bytes that move the cursor, clear or start a sequence would leave the
  // screen model behind; they have od_* calls of their own.
  static constexpr unsigned char kRefused[] = {8, 9, 10, 11, 12, 13, 22, 25, 27};
  // Only 0..31 and 127 get past this check. For example, 5 (ENQ) is sent, while 27 passes this
  // test and is then refused by the list.
  if (ch < 0 || (ch >= 32 && ch != 127)) return false;
  for (unsigned char r : kRefused)
    if (ch == r) return false;
  state().term.send_control(static_cast<unsigned char>(ch));
  od::after_output();
  return true;
}

void od_draw_box(int left, int top, int right, int bottom) {
  od::Terminal& t = state().term;
  // An inverted rectangle draws nothing. When left equals right, the box is one column wide.
  if (right < left || bottom < top) return;
  const unsigned char* b = od_control.box_chars;
  for (int r = top; r <= bottom; ++r) {
    t.move_to(r, left);
    for (int c = left; c <= right; ++c) {
      unsigned char ch = ' ';
      // ch starts as a blank, and box_glyph replaces it with the right box_chars entry where (r,
      // c) lies on the frame.
      od::box_glyph(b, r, c, left, top, right, bottom, &ch);
      t.put_glyph(ch);
    }
  }
  od::after_output();
}

bool od_send_file(const char* path) {
  if (!path || !*path) return false;
  std::string p(path);
  std::string found;
  size_t slash = p.find_last_of("/\\");
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  // Only the last path component is checked for a dot, so a dot in a directory name does not
  // count. For example, for "menus/MAIN" with only ansi_capable set, MAIN.ANS is tried first, then
  // MAIN.ASC.
  if (base.find('.') == std::string::npos) {
    // No extension: the richest form the caller can show.
    std::vector<std::string> exts;
    if (od_control.rip_capable) exts.push_back(".RIP");
    if (od_control.avatar_capable) exts.push_back(".AVT");
    if (od_control.ansi_capable || od_control.rip_capable) exts.push_back(".ANS");
    exts.push_back(".ASC");
    for (const std::string& e : exts) {
      if (plat::is_regular_file(p + e)) {
        found = p + e;
        break;
      }
    }
  } else if (plat::is_regular_file(p)) {
    found = p;
  }
  if (found.empty()) return false;
  FILE* f = std::fopen(found.c_str(), "rb");
  if (!f) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 22)) text.append(buf, n);
  std::fclose(f);
  od::DoorState& s = state();
  // The type comes from the last four characters, upper-cased. A file named explicitly as "x.rip"
  // is therefore also sent raw.
  std::string ext = od::upper(found.size() >= 4 ? found.substr(found.size() - 4) : std::string());
  if (ext == ".RIP") {
    // RIP data goes out byte for byte, past the ANSI/AVATAR emulator and without line-end changes.
    s.term.write_raw(text);
    od::after_output();
    return true;
  }
  // Files written on Unix end lines with LF alone: show them as CR LF.
  std::string fixed;
  fixed.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    // Only an LF that has no CR before it gets one, so "a\nb" becomes "a\r\nb" and an existing CR
    // LF is left as it is.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) fixed.push_back('\r');
    fixed.push_back(text[i]);
  }
  // Resetting the emulator keeps state left by an earlier od_disp_emu, such as an unfinished
  // sequence, from affecting the file.
  s.emu.reset();
  s.emu.feed(s.term, fixed.data(), fixed.size());
  od::after_output();
  return true;
}

void od_set_statusline(int) {}
