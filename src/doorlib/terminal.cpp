#include "terminal.h"

#include <algorithm>
#include <cstring>

#include "cp437.h"

namespace od {

namespace {

// PC colour number to the digit of the ANSI colour (bits 0 and 2 swapped).
const char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

std::string num(int n) { return std::to_string(n); }

}  // namespace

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
  s.resize(end == std::string::npos ? 0 : end + 1);
  return s;
}

void Screen::scroll_up() {
  std::memmove(&cells[0][0], &cells[1][0], sizeof(Cell) * kCols * (kRows - 1));
  for (int c = 0; c < kCols; ++c) cells[kRows - 1][c] = Cell{' ', static_cast<uint8_t>(attr & 0x70)};
}

Terminal::Terminal() { reset(); }

void Terminal::set_emulation(Emulation e) {
  emu_ = e;
  invalidate();
}

void Terminal::invalidate() {
  rpos_known_ = false;
  rattr_known_ = false;
}

void Terminal::reset() {
  scr_.clear(0x07);
  scr_.attr = 0x07;
  invalidate();
}

// ---------------------------------------------------------------- text

void Terminal::write_text(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case 0:
      case 27:
        break;
      case '\r':
        scr_.col = 1;
        scr_.wrap_pending = false;
        if (emu_ == Emulation::kAscii) out_.push_back('\r');
        break;
      case '\n':
        line_feed();
        break;
      case 8:
        scr_.wrap_pending = false;
        if (scr_.col > 1) --scr_.col;
        if (emu_ == Emulation::kAscii) out_.push_back('\b');
        break;
      case 7:
        out_.push_back('\a');
        break;
      case 9: {
        int next = ((scr_.col - 1) / 8 + 1) * 8 + 1;
        scr_.col = std::min(next, Screen::kCols);
        scr_.wrap_pending = false;
        if (emu_ == Emulation::kAscii) out_.push_back('\t');
        break;
      }
      default:
        put_glyph(c);
        break;
    }
  }
}

void Terminal::line_feed() {
  scr_.wrap_pending = false;
  if (emu_ == Emulation::kAscii) {
    out_.push_back('\n');
    if (scr_.row < Screen::kRows)
      ++scr_.row;
    else
      scr_.scroll_up();
    return;
  }
  if (scr_.row < Screen::kRows) {
    ++scr_.row;
    return;
  }
  // A line feed on the last row scrolls: the terminal must see it now, in
  // the current background, which fills the new row.
  if (!rattr_known_ || ((rattr_ ^ scr_.attr) & 0x70)) sync_attr();
  if (!(rpos_known_ && rrow_ == Screen::kRows)) {
    out_ += cup(Screen::kRows, scr_.col);
    rpos_known_ = true;
    rrow_ = Screen::kRows;
    rcol_ = scr_.col;
  }
  out_.push_back('\n');
  scr_.scroll_up();
}

void Terminal::put_glyph(unsigned char ch) {
  if (scr_.wrap_pending) {
    scr_.wrap_pending = false;
    if (emu_ == Emulation::kAscii) {
      // The terminal wrapped on its own.
      if (scr_.row < Screen::kRows)
        ++scr_.row;
      else
        scr_.scroll_up();
    } else {
      line_feed();
    }
    scr_.col = 1;
  }
  bool drawn = true;
  if (emu_ != Emulation::kAscii) {
    // The bottom-right cell is never written: some terminals scroll the
    // moment it is. The model keeps what the caller really sees there.
    bool last_cell = scr_.row == Screen::kRows && scr_.col == Screen::kCols;
    sync_cursor();
    if (!last_cell) {
      sync_attr();
      emit_glyph(ch);
    } else {
      drawn = false;
    }
  } else {
    emit_glyph(ch);
  }
  if (drawn) scr_.at(scr_.row, scr_.col) = Cell{ch, scr_.attr};
  if (scr_.col < Screen::kCols) {
    ++scr_.col;
    ++rcol_;
  } else {
    scr_.wrap_pending = true;
    // Terminals differ on where the cursor is after the last column.
    if (!(scr_.row == Screen::kRows)) rpos_known_ = false;
  }
}

void Terminal::emit_glyph(unsigned char ch) {
  if (ch >= 32 && ch < 127) {
    out_.push_back(static_cast<char>(ch));
    return;
  }
  if (utf8_) {
    append_utf8(&out_, cp437_to_unicode(ch));
    return;
  }
  // Raw CP437: a few bytes below 32 are commands to every terminal, and
  // AVATAR adds three more; show those glyphs as a neutral character.
  bool unsafe = ch == 0 || ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 13 || ch == 27;
  if (emu_ == Emulation::kAvatar && (ch == 12 || ch == 22 || ch == 25)) unsafe = true;
  out_.push_back(unsafe ? '?' : static_cast<char>(ch));
}

void Terminal::send_control(unsigned char ch) {
  sync_cursor();
  out_.push_back(static_cast<char>(ch));
}

void Terminal::repeat(unsigned char ch, int count) {
  if (count <= 0) return;
  if (emu_ == Emulation::kAvatar && !utf8_ && count >= 3 && ch >= 32 && !scr_.wrap_pending &&
      scr_.col + count - 1 < Screen::kCols && ch != 0x16 && ch != 0x19 && ch != 0x0C) {
    sync_cursor();
    sync_attr();
    out_.push_back(0x19);
    out_.push_back(static_cast<char>(ch));
    out_.push_back(static_cast<char>(count));
    for (int i = 0; i < count; ++i) scr_.at(scr_.row, scr_.col + i) = Cell{ch, scr_.attr};
    scr_.col += count;
    rcol_ += count;
    return;
  }
  for (int i = 0; i < count; ++i) put_glyph(ch);
}

// ---------------------------------------------------------------- cursor

void Terminal::move_to(int row, int col) {
  scr_.row = std::clamp(row, 1, Screen::kRows);
  scr_.col = std::clamp(col, 1, Screen::kCols);
  scr_.wrap_pending = false;
}

void Terminal::move_relative(int drow, int dcol) { move_to(scr_.row + drow, scr_.col + dcol); }

std::string Terminal::cup(int row, int col) const {
  if (emu_ == Emulation::kAvatar) {
    std::string s = "\x16\x08";
    s.push_back(static_cast<char>(row));
    s.push_back(static_cast<char>(col));
    return s;
  }
  if (row == 1 && col == 1) return "\x1b[H";
  if (col == 1) return "\x1b[" + num(row) + "H";
  return "\x1b[" + num(row) + ";" + num(col) + "H";
}

void Terminal::sync_cursor() {
  if (emu_ == Emulation::kAscii) return;
  if (rpos_known_ && rrow_ == scr_.row && rcol_ == scr_.col) return;
  move_cursor_bytes(scr_.row, scr_.col);
  rpos_known_ = true;
  rrow_ = scr_.row;
  rcol_ = scr_.col;
}

void Terminal::move_cursor_bytes(int row, int col) {
  std::string best = cup(row, col);
  if (rpos_known_) {
    bool ansi = emu_ == Emulation::kAnsi;
    // Horizontal part from a column to another on the same row.
    auto horizontal = [&](int from, int to, int on_row) -> std::string {
      if (from == to) return "";
      if (to == 1) return "\r";
      if (to < from) {
        int n = from - to;
        std::string bs(static_cast<size_t>(n), '\b');
        if (!ansi) return n <= 3 ? bs : std::string();
        std::string seq = "\x1b[" + (n == 1 ? std::string() : num(n)) + "D";
        std::string cr = "\r\x1b[" + (to - 1 == 1 ? std::string() : num(to - 1)) + "C";
        std::string b = n <= 3 ? bs : seq;
        return cr.size() < b.size() ? cr : b;
      }
      int n = to - from;
      // Printing the characters already there costs one byte each.
      if (n <= 4 && rattr_known_) {
        std::string again;
        bool ok = true;
        for (int c = from; c < to; ++c) {
          const Cell& cell = scr_.at(on_row, c);
          if (cell.attr != rattr_ || cell.ch < 32 || cell.ch >= 127) {
            ok = false;
            break;
          }
          again.push_back(static_cast<char>(cell.ch));
        }
        if (ok) return again;
      }
      if (!ansi) return std::string();
      return "\x1b[" + (n == 1 ? std::string() : num(n)) + "C";
    };
    std::string cand;
    bool have = false;
    if (row == rrow_) {
      cand = horizontal(rcol_, col, row);
      have = !cand.empty();
    } else if (row > rrow_) {
      int k = row - rrow_;
      std::string down =
          k <= 4 ? std::string(static_cast<size_t>(k), '\n') : (ansi ? "\x1b[" + num(k) + "B" : std::string());
      if (!down.empty()) {
        std::string h = (col == rcol_) ? std::string() : horizontal(rcol_, col, row);
        if (col == rcol_ || !h.empty()) {
          // Carriage return first keeps the bytes in the familiar "\r\n" order.
          if (h == "\r")
            cand = "\r" + down;
          else
            cand = down + h;
          have = true;
        }
      }
    } else if (ansi) {
      int k = rrow_ - row;
      std::string up = "\x1b[" + (k == 1 ? std::string() : num(k)) + "A";
      std::string h = (col == rcol_) ? std::string() : horizontal(rcol_, col, row);
      if (col == rcol_ || !h.empty()) {
        cand = up + h;
        have = true;
      }
    }
    if (have && cand.size() < best.size()) best = cand;
  }
  out_ += best;
}

// ---------------------------------------------------------------- colour

void Terminal::sync_attr() {
  if (emu_ == Emulation::kAscii) return;
  uint8_t a = scr_.attr;
  if (rattr_known_ && rattr_ == a) return;
  if (emu_ == Emulation::kAvatar) {
    out_ += "\x16\x01";
    out_.push_back(static_cast<char>(a & 0x7F));
    if (a & 0x80) out_ += "\x16\x02";
  } else {
    int fg = a & 7, bg = (a >> 4) & 7;
    bool bright = a & 8, blink = a & 0x80;
    std::string p;
    auto add = [&p](const std::string& s) {
      if (!p.empty()) p.push_back(';');
      p += s;
    };
    bool rbright = rattr_ & 8, rblink = rattr_ & 0x80;
    if (!rattr_known_ || (rbright && !bright) || (rblink && !blink)) {
      add("0");
      if (bright) add("1");
      if (blink) add("5");
      add(std::string("3") + kAnsiDigit[fg]);
      add(std::string("4") + kAnsiDigit[bg]);
    } else {
      if (bright && !rbright) add("1");
      if (blink && !rblink) add("5");
      if (fg != (rattr_ & 7)) add(std::string("3") + kAnsiDigit[fg]);
      if (bg != ((rattr_ >> 4) & 7)) add(std::string("4") + kAnsiDigit[bg]);
    }
    out_ += "\x1b[" + p + "m";
  }
  rattr_known_ = true;
  rattr_ = a;
}

// ---------------------------------------------------------------- clearing

void Terminal::clear_screen() {
  if (emu_ == Emulation::kAnsi) {
    sync_attr();
    out_ += "\x1b[2J\x1b[H";
  } else {
    out_.push_back('\x0c');
    if (emu_ == Emulation::kAvatar) {
      rattr_known_ = true;
      rattr_ = 0x03;
    }
  }
  scr_.clear(scr_.attr);
  rpos_known_ = emu_ != Emulation::kAscii;
  rrow_ = rcol_ = 1;
}

void Terminal::clear_to_eol() { erase_line(0); }

void Terminal::erase_line(int mode) {
  int from = mode == 0 ? scr_.col : 1;
  int to = mode == 1 ? scr_.col : Screen::kCols;
  if (emu_ == Emulation::kAnsi) {
    sync_cursor();
    sync_attr();
    out_ += mode == 0 ? "\x1b[K" : "\x1b[" + num(mode) + "K";
    for (int c = from; c <= to; ++c) scr_.at(scr_.row, c) = Cell{' ', scr_.attr};
    return;
  }
  if (emu_ == Emulation::kAvatar && mode == 0) {
    sync_cursor();
    sync_attr();
    out_ += "\x16\x07";
    for (int c = from; c <= to; ++c) scr_.at(scr_.row, c) = Cell{' ', scr_.attr};
    return;
  }
  Screen want = scr_;
  for (int c = from; c <= to; ++c) want.at(want.row, c) = Cell{' ', scr_.attr};
  paint_from(want, scr_.row, from, scr_.row, to);
}

void Terminal::erase_display(int mode) {
  if (mode == 2 && emu_ == Emulation::kAnsi) {
    int r = scr_.row, c = scr_.col;
    sync_attr();
    out_ += "\x1b[2J";
    for (auto& row : scr_.cells)
      for (auto& cell : row) cell = Cell{' ', scr_.attr};
    scr_.row = r;
    scr_.col = c;
    return;
  }
  Screen want = scr_;
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      bool before = r < scr_.row || (r == scr_.row && c < scr_.col);
      bool at_or_after = !before;
      bool at = r == scr_.row && c == scr_.col;
      if (mode == 2 || (mode == 0 && at_or_after) || (mode == 1 && (before || at)))
        want.at(r, c) = Cell{' ', scr_.attr};
    }
  }
  paint_from(want, 1, 1, Screen::kRows, Screen::kCols);
}

// ---------------------------------------------------------------- repaint

void Terminal::paint_from(const Screen& from, int top, int left, int bottom, int right) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, Screen::kRows);
  right = std::min(right, Screen::kCols);
  if (emu_ == Emulation::kAscii) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) scr_.at(r, c) = from.at(r, c);
    return;
  }
  int save_row = scr_.row, save_col = scr_.col;
  bool save_wrap = scr_.wrap_pending;
  uint8_t save_attr = scr_.attr;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const Cell& want = from.at(r, c);
      if (scr_.at(r, c) == want) continue;
      scr_.row = r;
      scr_.col = c;
      scr_.wrap_pending = false;
      scr_.attr = want.attr;
      put_glyph(want.ch);
    }
  }
  scr_.row = save_row;
  scr_.col = save_col;
  scr_.wrap_pending = save_wrap;
  scr_.attr = save_attr;
}

void Terminal::restore(const Screen& saved) {
  paint_from(saved, 1, 1, Screen::kRows, Screen::kCols);
  scr_.row = saved.row;
  scr_.col = saved.col;
  scr_.wrap_pending = saved.wrap_pending;
  scr_.attr = saved.attr;
}

void Terminal::write_raw(const std::string& bytes) {
  out_ += bytes;
  invalidate();
}

void Terminal::flush() {
  if (!scr_.wrap_pending) sync_cursor();
  if (out_.empty()) return;
  std::string bytes;
  bytes.swap(out_);
  if (sink_) sink_(bytes);
}

}  // namespace od
