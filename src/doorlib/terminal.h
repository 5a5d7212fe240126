// The caller's terminal: two screen models and the bytes between them.
//
// The program draws into one Screen (what it wants the caller to see).
// The other Screen is what the caller's terminal shows, as far as we know.
// Nothing is sent while the program draws: at a flush (the door library
// flushes at every key wait, before every pause, at exit and before a
// child program runs) the Painter sends only the cells that look
// different, with the cheapest moves and colour changes of the caller's
// emulation. A clear screen is sent as one (so that a redraw after it
// repairs whatever the caller's screen showed), and the drawing after it
// is sent as its difference from a blank screen.
//
// A terminal that cannot position the cursor (plain ASCII) is a teletype:
// text goes out in the order it is written, and windows and restores
// change only the model.
#pragma once

#include <cstring>
#include <functional>
#include <string>

#include "caps.h"
#include "charset.h"
#include "encoder.h"
#include "painter.h"
#include "screen.h"

namespace od {

class Terminal {
 public:
  using Sink = std::function<void(const std::string& bytes)>;

  Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void set_sink(Sink sink) { sink_ = std::move(sink); }
  // Called with the screen each time it goes out: at a flush that sends
  // bytes, and before a line feed scrolls it (scrolling true).
  using Observer = std::function<void(const Screen& screen, bool scrolling)>;
  void set_observer(Observer observer) { observer_ = std::move(observer); }
  void set_emulation(Emulation e);
  Emulation emulation() const { return caps_->emulation; }
  // What the caller's emulation can do.
  const Capabilities& capabilities() const { return *caps_; }
  void set_utf8(bool on) { charset_ = Charset(on, charset_.ascii_art()); }
  bool utf8() const { return charset_.utf8(); }
  // A UTF-8 terminal that draws box and suit characters two cells wide:
  // they go out as ASCII look-alikes (see Charset).
  void set_ascii_art(bool on) { charset_ = Charset(charset_.utf8(), on); }
  bool ascii_art() const { return charset_.ascii_art(); }
  // The rows the caller's screen has (24 unless it says otherwise): the
  // cursor reaches lower rows by cursor moves, which never scroll, and the
  // end of a run does not scroll the last screen away.
  void set_screen_rows(int rows) { screen_rows_ = rows > 0 ? rows : 24; }
  int screen_rows() const { return screen_rows_; }
  // The caller's terminal was seen to draw the glyphs of control bytes (a
  // PC-style BBS terminal): after such a glyph the cursor is where it
  // should be. Until then a VT-type terminal is assumed, which does not.
  void set_controls_drawn(bool on) { controls_drawn_ = on; }
  // The glyph goes out as a control byte of its own (a CP437 suit).
  bool sends_control_byte(unsigned char ch) const { return charset_.control_byte(ch, caps_->command_bytes); }
  bool controls_drawn() const { return controls_drawn_; }
  // The caller's screen is unknown (garbled, or never seen): the next
  // flush clears it and sends the whole screen again.
  void invalidate();
  // Cursor position and attribute on the caller's terminal are unknown.
  void forget() { known_ = Knowledge(); }
  // Start again with a blank screen that the terminal is assumed to show.
  void reset();

  // What the program has drawn (and the caller sees after the next flush).
  const Screen& screen() const { return drawn_; }
  // What the caller's terminal shows, as far as we know.
  const Screen& shown() const { return shown_; }

  // Text with control characters: CR, LF, BS, BEL and TAB act as on a
  // terminal; ESC and NUL are dropped; every other byte is a CP437 glyph.
  void write_text(const char* s, size_t n);
  void write_text(const std::string& s) { write_text(s.data(), s.size()); }
  // One glyph at the cursor, whatever its byte (3 is a heart, 5 a club).
  void put_glyph(unsigned char ch);
  // A control byte sent as it is, in its place among the drawing (the ENQ
  // of the answerback test), where the caller's cursor already is; the
  // screen model does not change. Some terminals draw the byte: the cell
  // under it is sent again at the next flush, the cursor placed afresh.
  void send_control(unsigned char ch);
  void bell();
  void repeat(unsigned char ch, int count);
  void set_attr(uint8_t attr) { drawn_.attr = attr; }
  uint8_t attr() const { return drawn_.attr; }
  void move_to(int row, int col);
  void move_relative(int drow, int dcol);
  void clear_screen();
  void clear_to_eol();
  // Clear part of the screen: 0 cursor to end, 1 start to cursor, 2 all (no home).
  void erase_display(int mode);
  void erase_line(int mode);
  // One cell of the model, the cursor left where it is.
  void set_cell(int row, int col, const Cell& cell) {
    drawing_over(row, col);
    Cell& c = drawn_.at(row, col);
    if (c == cell) return;
    c = Cell{cell.ch, cell.attr};
    dirty_[static_cast<size_t>(row - 1)] = true;
  }
  // n cells of a row from col on (all within the row).
  void set_cells(int row, int col, const Cell* cells, int n) {
    for (int i = 0; i < n; ++i) drawing_over(row, col + i);
    Cell* at = &drawn_.at(row, col);
    if (std::memcmp(at, cells, sizeof(Cell) * static_cast<size_t>(n)) == 0) return;
    std::memcpy(at, cells, sizeof(Cell) * static_cast<size_t>(n));
    dirty_[static_cast<size_t>(row - 1)] = true;
  }
  // Makes the cells of a rectangle (1-based, inclusive) equal to `from`;
  // cursor and attribute are left as they were.
  void paint_from(const Screen& from, int top, int left, int bottom, int right);
  // Restores a whole saved screen, cursor and attribute included.
  void restore(const Screen& saved);
  // Raw bytes (RIP scripts), in their place; cursor and attribute are no longer known.
  void write_raw(const std::string& bytes);

  // The end of a run: the screen stays as it is, the cursor goes to the
  // start of the row below the last one that shows anything, in the
  // default colours (a teletype only finishes its line); then a flush.
  void leave();

  // What was drawn since the last flush goes out at the next flush row by
  // row, left to right, whatever is cheaper: a text meant to be read in
  // order (a screen reader, a BBS that rewrites what it relays).
  void send_in_reading_order() { reading_order_ = true; }

  // Encodes the changes so far into bytes waiting to be sent.
  void commit();
  // Sends the changes and puts the caller's cursor where the program's is.
  void flush();

 private:
  bool teletype() const { return !caps_->addressable; }
  void line_feed();
  void scroll();
  void emit_glyph(unsigned char ch);
  void mark_all_dirty() { dirty_.fill(true); }
  Encoder encoder() const { return Encoder(*caps_, charset_, screen_rows_, controls_drawn_); }
  // The program draws cell (row, col): one the terminal may not show as we
  // believe is sent again, whatever is drawn there.
  void drawing_over(int row, int col) {
    Cell& shown = shown_.at(row, col);
    if (shown.doubt != kUncertain) return;
    shown.doubt = kUnknown;
    dirty_[static_cast<size_t>(row - 1)] = true;
  }

  Screen drawn_;
  Screen shown_;
  RowSet dirty_{};
  bool shown_valid_ = true;
  bool clear_pending_ = false;
  bool reading_order_ = false;
  int screen_rows_ = 24;
  bool controls_drawn_ = false;
  uint8_t clear_attr_ = 0x07;
  int flushed_row_ = 1, flushed_col_ = 1;  // the program's cursor at the last flush
  const Capabilities* caps_;
  Charset charset_;
  Knowledge known_;
  std::string out_;
  Sink sink_;
  Observer observer_;
};

}  // namespace od
