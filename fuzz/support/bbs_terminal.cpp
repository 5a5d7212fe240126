/*
 * Turns the door's bytes into text libvterm reads, then asks libvterm's screen what a caller would
 * see. feed passes each byte to feed_byte, which runs the AVATAR state machine when that mode is
 * on and otherwise hands the byte to glyph. glyph keeps the bytes libvterm should obey and
 * rewrites the others as UTF-8 of pc_glyph's code point. The whole chunk then goes to libvterm,
 * and code_point, pc_attr and cursor read back its screen. avatar_state_ and avatar_arg_ persist
 * between feed calls, so a command split across two chunks carries on.
 */
#include "bbs_terminal.h"

#include <iconv.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>

namespace tw_fuzz {

namespace {

// The PC's pictures for the bytes below 32 (0 shows nothing).
constexpr uint32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Bytes 128 to 255 through the C library's CP437 converter.
struct UpperHalf {
  // Filled once per process through pc_glyph's static. A byte iconv cannot convert keeps 0.
  uint32_t cp[128] = {};
  UpperHalf() {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "fuzz: iconv knows no CP437\n");
      std::abort();
    }
    for (int b = 128; b < 256; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[4] = {};
      char* ip = &in;
      char* op = reinterpret_cast<char*>(out);
      size_t il = 1, ol = sizeof out;
      iconv(cd, &ip, &il, &op, &ol);
      // Assembles the four little-endian UTF-32LE bytes into one code point.
      cp[b - 128] = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
    }
    iconv_close(cd);
  }
};

// Writes one to three bytes, which covers the code points pc_glyph returns: 0x263A gives E2 98 BA.
void put_utf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
    return;
  }
  if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  }
  out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

// The SGR sequence that sets a PC attribute from scratch.
std::string sgr_of(unsigned attr) {
  // kAnsi turns PC colour bits (blue 1, red 4) into ANSI digits, so attribute 0x1F gives
  // ESC[0;1;37;44m. The leading 0 resets the colours, so no earlier bold or blink survives.
  static const char kAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string s = "\x1b[0";
  if (attr & 8) s += ";1";
  if (attr & 0x80) s += ";5";
  s += ";3";
  s += kAnsi[attr & 7];
  s += ";4";
  s += kAnsi[(attr >> 4) & 7];
  return s + "m";
}

constexpr const char* kClearHome = "\x1b[2J\x1b[H";

enum AvatarState { kText, kCommand, kAttr, kRow, kCol, kRepeatChar, kRepeatCount };

}  // namespace

uint32_t pc_glyph(unsigned char byte) {
  static const UpperHalf upper;
  if (byte < 32) return kLow[byte];
  if (byte == 127) return 0x2302;
  return byte < 128 ? byte : upper.cp[byte - 128];
}

BbsTerminal::BbsTerminal(bool avatar, bool utf8) : avatar_(avatar), utf8_(utf8) {
  vt_ = vterm_new(kRows, kCols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

BbsTerminal::~BbsTerminal() { vterm_free(vt_); }

void BbsTerminal::feed(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) feed_byte(static_cast<unsigned char>(c), &text);
  vterm_input_write(vt_, text.data(), text.size());
  // Answers (cursor reports) go nowhere.
  char sink[256];
  // Drained after every feed so that replies do not pile up.
  while (vterm_output_read(vt_, sink, sizeof sink) > 0) {
  }
}

void BbsTerminal::glyph(unsigned char b, std::string* out) const {
  if (b == 0x0C) {
    *out += kClearHome;
  } else if (utf8_ || (b >= 32 && b < 127) || b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27) {
    out->push_back(static_cast<char>(b));
  } else {
    put_utf8(out, pc_glyph(b));
  }
}

// ^V and ^Y start multi-byte commands, whose later bytes are taken according to avatar_state_. ^V
// ^H 10 5 gives ESC[10;5H. A ^V code outside 1 to 8 returns to text without output.
void BbsTerminal::feed_byte(unsigned char b, std::string* out) {
  if (!avatar_) {
    glyph(b, out);
    return;
  }
  switch (avatar_state_) {
    case kText:
      if (b == 0x0C)
        *out += sgr_of(0x03) + kClearHome;
      else if (b == 0x16)
        avatar_state_ = kCommand;
      else if (b == 0x19)
        avatar_state_ = kRepeatChar;
      else
        glyph(b, out);
      return;
    case kCommand: {
      static const char* const kCodes[] = {"\x1b[5m", "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[K"};
      avatar_state_ = b == 1 ? kAttr : b == 8 ? kRow : kText;
      if (b >= 2 && b <= 7) *out += kCodes[b - 2];
      return;
    }
    case kAttr:
      *out += sgr_of(b);
      avatar_state_ = kText;
      return;
    case kRow:
      avatar_arg_ = b;
      avatar_state_ = kCol;
      return;
    case kCol:
      *out += "\x1b[" + std::to_string(avatar_arg_) + ";" + std::to_string(b) + "H";
      avatar_state_ = kText;
      return;
    case kRepeatChar:
      avatar_arg_ = b;
      avatar_state_ = kRepeatCount;
      return;
    // This is the kRepeatCount state. A count of 0 draws nothing. Each copy goes through glyph, so
    // a repeated 0x0C clears the screen without AVATAR's cyan.
    default:
      avatar_state_ = kText;
      for (int i = 0; i < b; ++i) glyph(avatar_arg_, out);
      return;
  }
}

uint32_t BbsTerminal::code_point(int row, int col) const {
  VTermScreenCell cell;
  // Off-screen positions and empty cells read as a blank; only the cell's first character is
  // returned.
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell) || cell.chars[0] == 0) return 0x20;
  return cell.chars[0];
}

int BbsTerminal::pc_attr(int row, int col) const {
  VTermScreenCell cell;
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell)) return 0x07;
  // ANSI colour numbers to PC ones (red and blue swapped); -1 the default.
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  auto index = [](const VTermColor& c, bool bg) {
    if (bg ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return static_cast<int>(c.indexed.idx);
    return -2;  // a colour no BBS code makes
  };
  int fg = index(cell.fg, false), bg = index(cell.bg, true);
  // Colours given as RGB have no PC attribute, so the result is -1. For example, ESC[1;31;44m
  // gives 4 | 8 | 1 << 4 = 0x1C.
  if (fg == -2 || bg == -2) return -1;
  if (fg < 0) fg = 7;
  if (bg < 0) bg = 0;
  // Indexes 8 to 15 count as bright; the background keeps only its low three bits.
  bool bright = cell.attrs.bold || fg >= 8;
  return kPc[fg & 7] | (bright ? 8 : 0) | (kPc[bg & 7] << 4) | (cell.attrs.blink ? 0x80 : 0);
}

void BbsTerminal::cursor(int* row, int* col) const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  *row = pos.row + 1;
  *col = pos.col + 1;
}

}  // namespace tw_fuzz
