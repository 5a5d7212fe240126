// The frame the door sends, against a real terminal: drawing operations
// decoded from the input (text, colours, cursor, windows, boxes, clears,
// ANSI text interpreted, control bytes, line noise on the caller's screen)
// go through the od_* calls; at every flush the bytes the caller received
// are fed to libvterm (BbsTerminal) and its screen must be the door's
// model, cell for cell. Input: one byte choosing the caller (bits 0-1:
// ASCII, ANSI, AVATAR; bit 2: UTF-8), then the operations (see Op).
//
// What is compared:
//   ANSI, AVATAR  every cell: its glyph (a blank or NUL shows as a blank; in
//                 code page 437 a byte the terminal takes as a command shows
//                 as '?'), its colours (of a blank only the background),
//                 and the cursor unless a wrap is pending;
//   ASCII         a teletype has no colours and no positioning: its glyphs
//                 and cursor are compared while everything since the last
//                 clear was text (text, repeats, line ends, colour changes);
//                 a cursor move, window, box, restore, interpreted ANSI
//                 text, control byte or line noise leaves the screen unknown
//                 until the next clear.
// Line noise is bytes fed to the terminal only, after which the door clears
// and draws its screen again: the clear must repair whatever was shown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bbs_terminal.h"
#include "doorlib/opendoor.h"
#include "doorlib/screen.h"
#include "doorlib/testing.h"
#include "fuzz_support.h"
#include "program.h"

namespace {

// On: the cell where od_send_control sent its byte is compared like any
// other, and control bytes are sent also while a wrap is pending (the model
// holds that cell as unknown and repaints it whatever is drawn there next).
// TW_FUZZ_FRAME_CONTROL_CELLS=0 leaves the cell out until the next clear.
constexpr bool kCompareControlCells = true;

bool compare_control_cells() {
  const char* env = std::getenv("TW_FUZZ_FRAME_CONTROL_CELLS");
  return env && *env ? *env == '1' : kCompareControlCells;
}

enum Op {
  kText,
  kColourText,
  kPrintf,
  kPutch,
  kAttr,
  kColour,
  kCursor,
  kRepeat,
  kClear,
  kSave,
  kRestore,
  kWindow,
  kWindowRemove,
  kBox,
  kEmu,
  kControl,
  kLineEnd,
  kFlush,
  kKeyCheck,
  kNoise,
  kBoxChars,
  kOpCount
};

const char* const kOpNames[kOpCount] = {
    "text",      "colour text", "printf",   "putch",   "attribute", "colour",        "cursor",
    "repeat",    "clear",       "save",     "restore", "window",    "window remove", "box",
    "ANSI text", "control",     "line end", "flush",   "key check", "line noise",    "box characters"};

// The input, read a byte at a time (zeros past its end).
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string text(size_t n) {
    std::string s;
    while (n-- > 0 && at_ < size_) s.push_back(static_cast<char>(data_[at_++]));
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

enum class Caller { kAscii, kAnsi, kAvatar };

class Frame {
 public:
  Frame(Caller caller, bool utf8) : caller_(caller), utf8_(utf8), term_(caller == Caller::kAvatar, utf8) {
    std::fill(&unknown_[0][0], &unknown_[0][0] + sizeof unknown_, false);
  }

  void run(Reader& in);

 private:
  bool teletype() const { return caller_ == Caller::kAscii; }
  void apply(unsigned op, Reader& in);
  bool draw_text(unsigned op, Reader& in);
  // Sends what is pending (key check or pause) and compares.
  void flush_and_compare(bool key_check);
  void compare();
  void cleared() {
    teletype_known_ = true;
    std::fill(&unknown_[0][0], &unknown_[0][0] + sizeof unknown_, false);
  }
  uint32_t expected_glyph(unsigned char ch) const;

  Caller caller_;
  bool utf8_;
  tw_fuzz::BbsTerminal term_;
  od::ScreenBuffer saved_ = od::new_screen_buffer();
  std::vector<void*> windows_;
  bool teletype_known_ = true;
  bool unknown_[od::Screen::kRows][od::Screen::kCols];
  unsigned last_op_ = kOpCount;
  int ops_ = 0;
};

uint32_t Frame::expected_glyph(unsigned char ch) const {
  if (ch == 0 || ch == ' ') return 0x20;
  if (!utf8_ && ch < 32) {
    // The bytes every BBS terminal obeys (VT too: VT-type terminals move
    // down a line for it), and AVATAR's command and repeat.
    bool command = ch == 0 || ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 11 || ch == 12 || ch == 13 || ch == 27 ||
                   (caller_ == Caller::kAvatar && (ch == 22 || ch == 25));
    if (command) return '?';
  }
  return tw_fuzz::pc_glyph(ch);
}

void Frame::compare() {
  if (teletype() && !teletype_known_) return;
  const od::Screen& model = od_testing::screen();
  for (int r = 1; r <= od::Screen::kRows; ++r) {
    for (int c = 1; c <= od::Screen::kCols; ++c) {
      if (unknown_[r - 1][c - 1]) continue;
      const od::Cell& cell = model.at(r, c);
      uint32_t want = expected_glyph(cell.ch), got = term_.code_point(r, c);
      int attr = term_.pc_attr(r, c);
      int mask = teletype() ? 0 : want == 0x20 ? 0x70 : 0xFF;
      if (got != want || (attr & mask) != (cell.attr & mask))
        tw_fuzz::fail(
            "after operation %d (%s): row %d column %d shows U+%04X in %02x, the door believes U+%04X in %02x", ops_,
            last_op_ < kOpCount ? kOpNames[last_op_] : "exit", r, c, static_cast<unsigned>(got), attr & 0xFF,
            static_cast<unsigned>(want), cell.attr);
    }
  }
  if (model.wrap_pending) return;
  int row = 0, col = 0;
  term_.cursor(&row, &col);
  if (row != model.row || col != model.col)
    tw_fuzz::fail("after operation %d (%s): the cursor is at %d,%d, the door believes %d,%d", ops_,
                  last_op_ < kOpCount ? kOpNames[last_op_] : "exit", row, col, model.row, model.col);
}

void Frame::flush_and_compare(bool key_check) {
  if (key_check)
    od_get_key(false);
  else
    od_sleep(0);
  od::MemoryChannel& caller = od_testing::caller();
  term_.feed(caller.received());
  caller.clear_output();
  compare();
}

// Text and colours: what a teletype shows too.
bool Frame::draw_text(unsigned op, Reader& in) {
  static const char* const kFormats[] = {"`bright white on blue`%s``", "`red`%s", "%s\r\n",
                                         "`Bright cyan`%-8.8s`cyan`|"};
  static const char* const kLineEnds[] = {"\r\n", "\n", "\r", "\b", "\t", "\a"};
  switch (op) {
    case kText:
      od_disp_str(in.text(in.byte() % 48 + 1).c_str());
      break;
    case kColourText:
      od_disp_colour(in.text(in.byte() % 48 + 1).c_str());
      break;
    case kPrintf: {
      const char* format = kFormats[in.byte() % 4];
      od_printf(format, in.text(in.byte() % 24 + 1).c_str());
      break;
    }
    case kPutch:
      od_putch(static_cast<int>(in.byte()));
      break;
    case kAttr:
      od_set_attrib(static_cast<int>(in.byte()));
      break;
    case kColour: {
      unsigned b = in.byte();
      od_set_color(static_cast<int>(b & 15), static_cast<int>(b >> 4));
      break;
    }
    case kRepeat: {
      unsigned char ch = static_cast<unsigned char>(in.byte());
      od_repeat(ch, static_cast<int>(in.byte() % 100));
      break;
    }
    case kLineEnd:
      od_disp_str(kLineEnds[in.byte() % 6]);
      break;
    case kBoxChars: {
      unsigned b = in.byte();
      od_control.box_chars[b % 8] = static_cast<unsigned char>(in.byte());
      break;
    }
    default:
      return false;
  }
  return true;
}

void Frame::apply(unsigned op, Reader& in) {
  if (draw_text(op, in)) return;
  switch (op) {
    case kCursor: {
      int row = static_cast<int>(in.byte() % 27), col = static_cast<int>(in.byte() % 82);
      od_set_cursor(row, col);
      teletype_known_ = false;
      break;
    }
    case kClear:
      od_clr_scr();
      cleared();
      break;
    case kSave:
      od_save_screen(saved_.get());
      break;
    case kRestore:
      od_restore_screen(saved_.get());
      teletype_known_ = false;
      break;
    case kWindow: {
      int left = static_cast<int>(in.byte() % 80) + 1, top = static_cast<int>(in.byte() % 25) + 1;
      int right = left + static_cast<int>(in.byte() % 24), bottom = top + static_cast<int>(in.byte() % 10);
      std::string title = in.text(in.byte() % 12);
      int border = static_cast<int>(in.byte()), heading = static_cast<int>(in.byte()),
          inside = static_cast<int>(in.byte());
      if (windows_.size() < 8) {
        void* w = od_window_create(left, top, right, bottom, title.c_str(), border, heading, inside, 0);
        if (w) windows_.push_back(w);
      }
      teletype_known_ = false;
      break;
    }
    case kWindowRemove:
      if (!windows_.empty()) {
        od_window_remove(windows_.back());
        windows_.pop_back();
      }
      teletype_known_ = false;
      break;
    case kBox: {
      int left = static_cast<int>(in.byte() % 82), top = static_cast<int>(in.byte() % 27);
      int right = static_cast<int>(in.byte() % 82), bottom = static_cast<int>(in.byte() % 27);
      od_draw_box(left, top, right, bottom);
      teletype_known_ = false;
      break;
    }
    case kEmu:
      od_disp_emu(in.text(in.byte() % 24 + 1).c_str(), true);
      teletype_known_ = false;
      break;
    case kControl: {
      unsigned b = in.byte() % 33;
      int ch = b == 32 ? 127 : static_cast<int>(b);
      const od::Screen& model = od_testing::screen();
      bool exact = compare_control_cells();
      if (!exact && model.wrap_pending) break;
      int row = model.row, col = model.col;
      if (od_send_control(ch)) {
        teletype_known_ = false;
        if (!exact) unknown_[row - 1][col - 1] = true;
      }
      break;
    }
    case kFlush:
    case kKeyCheck:
      flush_and_compare(op == kKeyCheck);
      break;
    case kNoise: {
      // The caller's screen garbled (line noise), then redrawn after a clear.
      od_sleep(0);
      term_.feed(od_testing::caller().received());
      od_testing::caller().clear_output();
      // Printable text in colours at a few places: what noise draws, not
      // the terminal's modes.
      std::string noise = in.text(in.byte() % 32);
      for (char& c : noise)
        if (c < 32 || c == 127) c = '.';
      term_.feed("\x1b[0;1;33;44m" + noise + "\x1b[3;7Hnoise\x1b[0;5;35m\x1b[25;78Hnoise\x1b[0m");
      // The door repairs it as a redraw does: a clear, then its screen again
      // (a teletype only clears).
      od::ScreenBuffer shown = od::new_screen_buffer();
      od_save_screen(shown.get());
      od_clr_scr();
      cleared();
      if (!teletype()) od_restore_screen(shown.get());
      flush_and_compare(false);
      break;
    }
    default:
      break;
  }
}

void Frame::run(Reader& in) {
  tw_fuzz::run_door([&] {
    while (!in.done()) {
      unsigned op = in.byte() % kOpCount;
      ++ops_;
      last_op_ = op;
      apply(op, in);
    }
    flush_and_compare(false);
  });
  last_op_ = kOpCount;
  // The end of the visit: the caller's screen is cleared.
  tw_fuzz::run_door([] { od_exit(0, false); });
  od::MemoryChannel& caller = od_testing::caller();
  term_.feed(caller.received());
  caller.clear_output();
  cleared();
  compare();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0];
  Caller caller = (mode & 3) == 2 ? Caller::kAvatar : (mode & 3) == 0 ? Caller::kAscii : Caller::kAnsi;
  od_testing::CallerOptions options;
  options.ansi = caller == Caller::kAnsi;
  options.avatar = caller == Caller::kAvatar;
  options.utf8 = (mode & 4) != 0;
  od_testing::attach_memory_caller(options).hang_up_at_end = false;
  Frame frame(caller, options.utf8);
  Reader in(data + 1, size - 1);
  frame.run(in);
  return 0;
}
