#include "terminal.h"

#include <algorithm>

namespace od {

Terminal::Terminal() : caps_(&od::capabilities(Emulation::kAnsi)) { reset(); }

void Terminal::set_emulation(Emulation e) {
  caps_ = &od::capabilities(e);
  invalidate();
}

void Terminal::invalidate() {
  shown_valid_ = false;
  forget();
}

void Terminal::reset() {
  drawn_.clear(0x07);
  drawn_.attr = 0x07;
  shown_ = drawn_;
  shown_valid_ = true;
  clear_pending_ = false;
  dirty_.fill(false);
  flushed_row_ = flushed_col_ = 1;
  forget();
}

// ---------------------------------------------------------------- drawing

void Terminal::write_text(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case 0:
      case 27:
        break;
      case '\r':
        drawn_.col = 1;
        drawn_.wrap_pending = false;
        // A line feed already went out as CR LF.
        if (teletype() && !caps_->stream && !(out_.size() >= 2 && out_.compare(out_.size() - 2, 2, "\r\n") == 0))
          out_.push_back('\r');
        break;
      case '\n':
        line_feed();
        break;
      case 8:
        drawn_.wrap_pending = false;
        if (drawn_.col > 1) --drawn_.col;
        if (teletype() && !caps_->stream) out_.push_back('\b');
        break;
      case 7:
        bell();
        break;
      case 9:
        drawn_.col = std::min(((drawn_.col - 1) / 8 + 1) * 8 + 1, Screen::kCols);
        drawn_.wrap_pending = false;
        if (teletype()) out_.push_back('\t');
        break;
      default:
        put_glyph(c);
        break;
    }
  }
}

void Terminal::line_feed() {
  drawn_.wrap_pending = false;
  if (teletype()) {
    // A teletype's lines end with CR LF (a text stream's with LF): the next
    // line starts at its first column however the line feed is relayed.
    if (!caps_->stream && (out_.empty() || out_.back() != '\r')) out_.push_back('\r');
    out_.push_back('\n');
    drawn_.col = 1;
  }
  if (drawn_.row < Screen::kRows) {
    ++drawn_.row;
    return;
  }
  if (teletype())
    drawn_.scroll_up();
  else
    scroll();
}

// A line feed on the last row scrolls the caller's screen: everything
// drawn so far goes out first, then the line feed, in the background in
// force, which fills the new row. It goes out at column 1 (a BBS may turn
// it into CR LF); the program's cursor comes back at the next flush.
void Terminal::scroll() {
  commit();
  if (observer_) observer_(drawn_, true);
  Encoder enc = encoder();
  Painter(enc).move(drawn_, &shown_, &known_, Screen::kRows, 1, &out_);
  if (!known_.attr_known || background(known_.attr) != background(drawn_.attr))
    enc.put_attr(&out_, &known_, drawn_.attr);
  out_.push_back('\n');
  drawn_.scroll_up();
  shown_.scroll_up(known_.attr);
}

void Terminal::put_glyph(unsigned char ch) {
  if (drawn_.wrap_pending) {
    drawn_.wrap_pending = false;
    if (!teletype()) {
      line_feed();
    } else if (drawn_.row < Screen::kRows) {
      ++drawn_.row;  // the terminal wrapped on its own
    } else {
      drawn_.scroll_up();
    }
    drawn_.col = 1;
  }
  if (teletype()) {
    emit_glyph(ch);
    drawn_.at(drawn_.row, drawn_.col) = Cell{ch, drawn_.attr};
  } else if (!(drawn_.row == Screen::kRows && drawn_.col == Screen::kCols)) {
    // The bottom-right cell is never written: some terminals scroll the
    // moment it is. The model keeps what the caller really sees there.
    set_cell(drawn_.row, drawn_.col, Cell{ch, drawn_.attr});
  }
  if (drawn_.col < Screen::kCols)
    ++drawn_.col;
  else
    drawn_.wrap_pending = true;
}

void Terminal::emit_glyph(unsigned char ch) { charset_.append(&out_, ch, caps_->command_bytes); }

void Terminal::send_control(unsigned char ch) {
  if (caps_->stream) return;
  if (!teletype()) {
    commit();
    // Where the cursor is, unless we do not know where that is or it is in
    // the last column (a terminal that draws the byte there may wrap).
    if (!known_.pos_known || known_.col == Screen::kCols) {
      bool in_row = !drawn_.wrap_pending && drawn_.col < Screen::kCols;
      Painter(encoder()).move(drawn_, &shown_, &known_, drawn_.row, in_row ? drawn_.col : 1, &out_);
    }
    shown_.at(known_.row, known_.col).doubt = kUnknown;
    dirty_[static_cast<size_t>(known_.row - 1)] = true;
    known_.pos_known = false;  // one cell on, or not: the row alone is known
  }
  out_.push_back(static_cast<char>(ch));
}

void Terminal::bell() {
  if (caps_->stream) return;
  if (!teletype()) commit();
  out_.push_back('\a');
}

void Terminal::repeat(unsigned char ch, int count) {
  for (int i = 0; i < count; ++i) put_glyph(ch);
}

void Terminal::move_to(int row, int col) {
  drawn_.row = std::clamp(row, 1, Screen::kRows);
  drawn_.col = std::clamp(col, 1, Screen::kCols);
  drawn_.wrap_pending = false;
}

void Terminal::move_relative(int drow, int dcol) { move_to(drawn_.row + drow, drawn_.col + dcol); }

// ---------------------------------------------------------------- clearing

void Terminal::clear_screen() {
  // On a teletype (and in a text stream, which cannot clear) what follows
  // starts a line of its own, also where the clear is not obeyed.
  if (teletype() && (drawn_.col != 1 || drawn_.wrap_pending)) write_text("\r\n", 2);
  if (teletype()) out_ += caps_->clear;
  erase_display(2);
  drawn_.row = drawn_.col = 1;
}

void Terminal::clear_to_eol() { erase_line(0); }

void Terminal::erase_line(int mode) {
  int from = mode == 0 ? drawn_.col : 1;
  int to = mode == 1 ? drawn_.col : Screen::kCols;
  for (int c = from; c <= to; ++c) set_cell(drawn_.row, c, Cell{' ', drawn_.attr});
}

void Terminal::erase_display(int mode) {
  if (mode == 2) {
    for (auto& row : drawn_.cells)
      for (auto& cell : row) cell = Cell{' ', drawn_.attr};
    drawn_.wrap_pending = false;
    if (!teletype()) {
      clear_pending_ = true;
      clear_attr_ = drawn_.attr;
    }
    mark_all_dirty();
    return;
  }
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      bool before = r < drawn_.row || (r == drawn_.row && c < drawn_.col);
      bool at = r == drawn_.row && c == drawn_.col;
      if ((mode == 0 && !before) || (mode == 1 && (before || at))) set_cell(r, c, Cell{' ', drawn_.attr});
    }
  }
}

// ---------------------------------------------------------------- copies

void Terminal::paint_from(const Screen& from, int top, int left, int bottom, int right) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, Screen::kRows);
  right = std::min(right, Screen::kCols);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) set_cell(r, c, from.at(r, c));
}

void Terminal::restore(const Screen& saved) {
  paint_from(saved, 1, 1, Screen::kRows, Screen::kCols);
  drawn_.row = saved.row;
  drawn_.col = saved.col;
  drawn_.wrap_pending = saved.wrap_pending;
  drawn_.attr = saved.attr;
}

void Terminal::write_raw(const std::string& bytes) {
  if (caps_->stream) return;
  if (!teletype()) commit();
  out_ += bytes;
  forget();
}

// ---------------------------------------------------------------- the end

void Terminal::leave() {
  if (teletype()) {
    if (drawn_.col != 1 || drawn_.wrap_pending) write_text("\r\n", 2);
    return;
  }
  int last = 0;
  for (int r = Screen::kRows; r >= 1 && last == 0; --r)
    for (int c = 1; c <= Screen::kCols; ++c) {
      const Cell& cell = drawn_.at(r, c);
      if (!blank_glyph(cell.ch) || background(cell.attr) != 0) {
        last = r;
        break;
      }
    }
  commit();
  drawn_.attr = 0x07;
  // The row below, when the caller's screen has one: a line end on its
  // last row would scroll the last screen up.
  bool room_below = last < screen_rows_;
  int row = last == 0 ? 1 : room_below ? std::min(last + 1, Screen::kRows) : std::min(last, screen_rows_);
  move_to(row, 1);
  Encoder enc = encoder();
  Painter(enc).move(drawn_, &shown_, &known_, drawn_.row, drawn_.col, &out_);
  // The terminal's own colours for whatever comes after us.
  enc.put_default_attr(&out_, &known_);
  // A screen taller than ours has a row below our last one.
  if (room_below && last == Screen::kRows) out_ += "\r\n";
  flush();
}

// ---------------------------------------------------------------- sending

void Terminal::commit() {
  if (teletype()) return;
  Encoder enc = encoder();
  if (!shown_valid_ || clear_pending_) {
    // A clear starts afresh: whatever the caller's terminal was doing, its
    // attribute is set in full and the whole screen follows.
    forget();
    if (caps_->clear_attr < 0) enc.put_attr(&out_, &known_, static_cast<uint8_t>(background(clear_attr_) | 0x07));
    uint8_t fill = enc.put_clear(&out_, &known_);
    shown_.clear(fill);
    shown_valid_ = true;
    clear_pending_ = false;
    mark_all_dirty();
  }
  bool in_order = reading_order_;
  reading_order_ = false;
  bool any = std::any_of(dirty_.begin(), dirty_.end(), [](bool d) { return d; });
  if (!any) return;
  Painter(enc).paint(drawn_, dirty_, &shown_, &known_, &out_, in_order);
  dirty_.fill(false);
  // The bottom-right cell is never written: the model keeps what the caller sees.
  Cell& corner = drawn_.at(Screen::kRows, Screen::kCols);
  const Cell& there = shown_.at(Screen::kRows, Screen::kCols);
  if (!same_look(corner, there)) corner = Cell{there.ch, there.attr};
}

void Terminal::flush() {
  if (!teletype()) {
    commit();
    // The cursor goes where the program left it, unless nothing happened at all.
    bool moved = drawn_.row != flushed_row_ || drawn_.col != flushed_col_;
    if (!drawn_.wrap_pending && (moved || !out_.empty()) &&
        !(known_.pos_known && known_.row == drawn_.row && known_.col == drawn_.col))
      Painter(encoder()).move(drawn_, &shown_, &known_, drawn_.row, drawn_.col, &out_);
    flushed_row_ = drawn_.row;
    flushed_col_ = drawn_.col;
  }
  if (out_.empty()) return;
  if (observer_) observer_(drawn_, false);
  std::string bytes;
  bytes.swap(out_);
  if (sink_) sink_(bytes);
}

}  // namespace od
