// The caller's screen as we know it, and the encoder that turns changes to
// it into bytes for the caller's terminal.
//
// Screen is the truth about what the caller sees: 80 x 25 cells of a CP437
// character and a PC attribute, a cursor and the current attribute. Terminal
// changes the Screen and sends the fewest bytes that make the caller's
// terminal match: it remembers the attribute and cursor position it last
// sent and sends nothing that changes nothing. Cursor moves and colour
// changes are sent lazily, just before the next character that needs them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace od {

enum class Emulation { kAscii, kAnsi, kAvatar };

struct Cell {
  unsigned char ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell& o) const { return ch == o.ch && attr == o.attr; }
  bool operator!=(const Cell& o) const { return !(*this == o); }
};

struct Screen {
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Cell cells[kRows][kCols];
  int row = 1;  // 1-based cursor
  int col = 1;
  bool wrap_pending = false;  // the last column was just written
  uint8_t attr = 0x07;

  void clear(uint8_t fill_attr);
  Cell& at(int r, int c) { return cells[r - 1][c - 1]; }
  const Cell& at(int r, int c) const { return cells[r - 1][c - 1]; }
  // Row text as CP437 bytes, trailing blanks removed.
  std::string row_text(int r) const;
  void scroll_up();
};

class Terminal {
 public:
  using Sink = std::function<void(const std::string& bytes)>;

  Terminal();
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  void set_emulation(Emulation e);
  Emulation emulation() const { return emu_; }
  void set_utf8(bool on) { utf8_ = on; }
  bool utf8() const { return utf8_; }
  // Forget everything about the caller's terminal (after raw output).
  void invalidate();
  // Start again with a blank screen that the terminal is assumed to show.
  void reset();

  const Screen& screen() const { return scr_; }

  // Text with control characters: CR, LF, BS, BEL and TAB act as on a
  // terminal; ESC and NUL are dropped; every other byte is a CP437 glyph.
  void write_text(const char* s, size_t n);
  void write_text(const std::string& s) { write_text(s.data(), s.size()); }
  // One glyph at the cursor, whatever its byte (3 is a heart, 5 a club).
  void put_glyph(unsigned char ch);
  // A control byte sent as it is (the ENQ of the answerback test); the
  // screen does not change.
  void send_control(unsigned char ch);
  void repeat(unsigned char ch, int count);
  void set_attr(uint8_t attr) { scr_.attr = attr; }
  uint8_t attr() const { return scr_.attr; }
  void move_to(int row, int col);
  void move_relative(int drow, int dcol);
  void clear_screen();
  void clear_to_eol();
  // Clear part of the screen: 0 cursor to end, 1 start to cursor, 2 all (no home).
  void erase_display(int mode);
  void erase_line(int mode);
  // Makes the cells of a rectangle (1-based, inclusive) equal to `from`,
  // sending only the cells that differ; cursor and attribute are left as
  // they were.
  void paint_from(const Screen& from, int top, int left, int bottom, int right);
  // Restores a whole saved screen, cursor and attribute included.
  void restore(const Screen& saved);
  // Raw bytes (RIP scripts); the screen model is no longer trusted.
  void write_raw(const std::string& bytes);

  // Sends what is pending (cursor position included) to the sink.
  void flush();
  // Bytes waiting to be sent.
  size_t pending() const { return out_.size(); }

 private:
  void sync_cursor();
  void sync_attr();
  void emit_glyph(unsigned char ch);
  void line_feed();
  std::string cup(int row, int col) const;
  void move_cursor_bytes(int row, int col);

  Screen scr_;
  Emulation emu_ = Emulation::kAnsi;
  bool utf8_ = false;
  // What the caller's terminal shows, as far as we know.
  bool rpos_known_ = false;
  int rrow_ = 1, rcol_ = 1;
  bool rattr_known_ = false;
  uint8_t rattr_ = 0x07;
  std::string out_;
  Sink sink_;
};

}  // namespace od
