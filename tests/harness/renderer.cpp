// The harness's screen: what a program sends, rendered by libvterm as a
// PC terminal shows it (CP437 glyphs, AVATAR codes, telnet answers).
#include <iconv.h>
#include <vterm.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "harness/pty_harness.h"

namespace tw_harness {

namespace {

// Picks one to four bytes by the code point's size; U+263A, for example, becomes E2 98 BA.
void append_utf8(std::string* out, unsigned cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The PC's glyphs for the control range (the C library's CP437 table maps
// these to control characters, so they are listed here).
const unsigned kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Code points for CP437 bytes 128 to 255, asked of iconv one byte at a time as UTF-32LE; a byte
// iconv does not convert stays 0.
struct HighTable {
  unsigned cp[128];
  HighTable() {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP437");
    for (int b = 128; b < 256; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[4] = {0, 0, 0, 0};
      char* ip = &in;
      char* op = reinterpret_cast<char*>(out);
      size_t il = 1, ol = 4;
      iconv(cd, &ip, &il, &op, &ol);
      cp[b - 128] = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned>(out[3]) << 24);
    }
    iconv_close(cd);
  }
};

}  // namespace

unsigned cp437_glyph(unsigned char byte) {
  // Built once, on the first call. Below 32 the hand-made table applies, 127 is the house glyph,
  // and 32 to 126 stay ASCII.
  static const HighTable high;
  if (byte < 32) return kLowGlyphs[byte];
  if (byte == 127) return 0x2302;
  if (byte < 128) return byte;
  return high.cp[byte - 128];
}

Renderer::Renderer(int rows, int cols, bool utf8, bool telnet)
    : rows_(rows), cols_(cols), utf8_(utf8), telnet_(telnet) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);  // CP437 output is turned into UTF-8 before it is fed
  screen_ = vterm_obtain_screen(vt_);
  // A full reset, so the screen starts blank.
  vterm_screen_reset(screen_, 1);
}

Renderer::~Renderer() { vterm_free(vt_); }

void Renderer::set_odd_default_colours() {
  VTermColor fg, bg;
  // Colours unlike any palette entry, so a test can tell cells in the default colours from
  // explicitly coloured ones.
  vterm_color_rgb(&fg, 10, 200, 90);
  vterm_color_rgb(&bg, 90, 10, 200);
  vterm_state_set_default_colors(vterm_obtain_state(vt_), &fg, &bg);
  vterm_screen_reset(screen_, 1);
}

bool Renderer::uses_default_colours(int r, int c) const {
  VTermPos pos;
  pos.row = r - 1;
  pos.col = c - 1;
  VTermScreenCell vc;
  // A default background is enough; otherwise only a visible character in the default foreground
  // counts, since a blank shows no foreground.
  if (!vterm_screen_get_cell(screen_, pos, &vc)) return false;
  if (VTERM_COLOR_IS_DEFAULT_BG(&vc.bg)) return true;
  bool blank = vc.chars[0] == 0 || vc.chars[0] == ' ' || vc.chars[0] == 0xA0;
  return !blank && VTERM_COLOR_IS_DEFAULT_FG(&vc.fg);
}

void Renderer::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // row, screen_text and find_row loop over rows_ and cols_.
  vterm_set_size(vt_, rows, cols);
}

std::string Renderer::take_answers() {
  std::string all;
  char buf[256];
  size_t got;
  while ((got = vterm_output_read(vt_, buf, sizeof buf)) > 0) all.append(buf, got);
  return all;
}

void Renderer::feed(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  // The IAC flags persist across calls, so a sequence split between two feeds is still removed.
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (telnet_) {
      // Telnet: the door sends a data byte 255 twice.
      if (option_pending_) {
        option_pending_ = false;  // the option of a DO, DONT, WILL or WONT
        continue;
      }
      if (iac_pending_) {
        iac_pending_ = false;
        // WILL, WONT, DO and DONT (251 to 254) also swallow the option byte that follows; IAC IAC
        // falls through as data byte 255.
        option_pending_ = b >= 251 && b <= 254;
        if (b != 0xFF) continue;  // a command of the door's own: not shown
      } else if (b == 0xFF) {
        iac_pending_ = true;
        continue;
      }
    }
    // With crlf_, a CR goes before each LF, so bare LF line ends still return to column 1.
    if (crlf_ && b == '\n') feed_byte('\r', &text);
    feed_byte(b, &text);
  }
  vterm_input_write(vt_, text.data(), text.size());
}

namespace {
// The SGR of a PC attribute, from a reset.
std::string sgr_of(unsigned a) {
  // PC colour bits are blue 1, green 2, red 4, while the ANSI digits are red 1, green 2, blue 4;
  // 0x1E (bright yellow on blue) gives ESC[0;1;33;44m.
  static const char kDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string s = "\x1b[0";
  if (a & 8) s += ";1";
  if (a & 0x80) s += ";5";
  s += ";3";
  s += kDigit[a & 7];
  s += ";4";
  s += kDigit[(a >> 4) & 7];
  return s + "m";
}
}  // namespace

// AVATAR/0 codes become their ANSI equivalents for libvterm.
void Renderer::feed_byte(unsigned char b, std::string* text) {
  // avt_state_ and avt_arg_ persist across calls, so a code split over feeds resumes.
  enum { kText, kCommand, kAttr, kRow, kCol, kRepeatChar, kRepeatCount };
  if (!avatar_) {
    feed_glyph(b, text);
    return;
  }
  switch (avt_state_) {
    case kText:
      // 0x0C clears, homes and sets attribute 3 (cyan on black).
      if (b == 0x0C)
        *text += sgr_of(0x03) + "\x1b[2J\x1b[H";
      else if (b == 0x16)
        avt_state_ = kCommand;
      else if (b == 0x19)
        avt_state_ = kRepeatChar;
      else
        feed_glyph(b, text);
      return;
    case kCommand: {
      avt_state_ = kText;
      static const char* const kMoves[] = {"\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[K"};
      // 1 takes an attribute, 2 blinks, 3 to 7 move up, down, left, right and clear to line end,
      // and 8 takes a row and a column; other command bytes are dropped.
      if (b == 1) avt_state_ = kAttr;
      if (b == 2) *text += "\x1b[5m";
      if (b >= 3 && b <= 7) *text += kMoves[b - 3];
      if (b == 8) avt_state_ = kRow;
      return;
    }
    case kAttr:
      *text += sgr_of(b & 0x7F);
      avt_state_ = kText;
      return;
    case kRow:
      avt_arg_ = b;
      avt_state_ = kCol;
      return;
    case kCol:
      *text += "\x1b[" + std::to_string(avt_arg_) + ";" + std::to_string(b) + "H";
      avt_state_ = kText;
      return;
    case kRepeatChar:
      avt_arg_ = b;
      avt_state_ = kRepeatCount;
      return;
    default:
      avt_state_ = kText;
      // A count of 0 draws nothing; the repeated byte goes through feed_glyph like any other.
      for (int i = 0; i < b; ++i) feed_glyph(avt_arg_, text);
      return;
  }
}

namespace {
// Characters of East Asian ambiguous width among those a door sends: box
// drawing, blocks, the card suits and other pictures, and the Latin-1 and
// Greek letters of CP437.
bool ambiguous_width(unsigned cp) {
  return (cp >= 0x2500 && cp <= 0x25FF) || (cp >= 0x2600 && cp <= 0x266F) || (cp >= 0x00A1 && cp <= 0x00FF) ||
         (cp >= 0x0391 && cp <= 0x03C9) || (cp >= 0x2190 && cp <= 0x2199) || cp == 0x2022 || cp == 0x203C;
}
}  // namespace

// UTF-8 as a terminal decodes it; an ambiguous-width character takes two
// cells on an East Asian terminal (drawn here as the character and a blank).
void Renderer::feed_utf8(unsigned char b, std::string* text) {
  // Bytes pass unchanged; decoding only decides where a blank goes. A lead byte sets the
  // continuation count and keeps its payload bits.
  text->push_back(static_cast<char>(b));
  if (!ambiguous_wide_) return;
  if (b < 0x80) {
    utf8_left_ = 0;
    return;
  }
  if (b >= 0xC0) {
    utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    utf8_code_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
    return;
  }
  utf8_code_ = (utf8_code_ << 6) | (b & 0x3F);
  // E2 94 80, for example, builds 0x2, then 0x94, then 0x2500, a box-drawing line, so a blank
  // follows it.
  if (--utf8_left_ == 0 && ambiguous_width(utf8_code_)) text->push_back(' ');
}

void Renderer::feed_glyph(unsigned char b, std::string* text) {
  if (utf8_) {
    feed_utf8(b, text);
    return;
  }
  // A BBS terminal: PC glyphs for everything but the few control codes it obeys.
  if (b == 12) {
    *text += "\x1b[2J\x1b[H";
  } else if (b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27 || (b == 11 && !draws_controls_)) {
    // These controls reach libvterm as such, ESC so ANSI sequences work; 11 does too unless
    // draws_controls_ is set.
    text->push_back(static_cast<char>(b));
  } else if (!draws_controls_ && (b < 32 || b == 127)) {
    // A VT-type terminal: no glyph, no move.
  } else if (b < 32 || b >= 127) {
    // Other controls and 127 become glyphs only with draws_controls_; bytes from 128 always do.
    append_utf8(text, cp437_glyph(b));
  } else {
    text->push_back(static_cast<char>(b));
  }
}

// ---------------------------------------------------------------- screen

CellInfo Renderer::cell(int r, int c) const {
  CellInfo info;
  VTermPos pos;
  pos.row = r - 1;
  pos.col = c - 1;
  VTermScreenCell vc;
  if (!vterm_screen_get_cell(screen_, pos, &vc)) return info;
  info.text.clear();
  // Base and combining code points are joined; an empty cell reads as one space.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) append_utf8(&info.text, vc.chars[i]);
  if (info.text.empty()) info.text = " ";
  auto colour = [](const VTermColor& col, bool bg) {
    // -1 for the default, the index when indexed, 0 to 7 for an RGB in the table below, and -2
    // otherwise.
    if (bg ? VTERM_COLOR_IS_DEFAULT_BG(&col) : VTERM_COLOR_IS_DEFAULT_FG(&col)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&col)) return static_cast<int>(col.indexed.idx);
    // An RGB colour: match the standard palette's eight colours.
    static const unsigned char pal[8][3] = {{0, 0, 0},   {224, 0, 0},   {0, 224, 0},   {224, 224, 0},
                                            {0, 0, 224}, {224, 0, 224}, {0, 224, 224}, {224, 224, 224}};
    for (int i = 0; i < 8; ++i)
      if (col.rgb.red == pal[i][0] && col.rgb.green == pal[i][1] && col.rgb.blue == pal[i][2]) return i;
    return -2;
  };
  info.fg = colour(vc.fg, false);
  info.bg = colour(vc.bg, true);
  info.bold = vc.attrs.bold;
  info.blink = vc.attrs.blink;
  info.reverse = vc.attrs.reverse;
  return info;
}

int Renderer::pc_attr(int r, int c) const {
  CellInfo i = cell(r, c);
  static const int pc_from_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Default or unmatched colours become light grey on black. A cell read back as bold index 3 on
  // index 4 gives 6|8|1<<4 = 0x1E, the attribute sgr_of turns into that SGR.
  int fg = i.fg < 0 ? 7 : i.fg;
  int bg = i.bg < 0 ? 0 : i.bg;
  bool bright = i.bold || fg >= 8;
  int attr = pc_from_ansi[fg & 7] | (bright ? 8 : 0) | (pc_from_ansi[bg & 7] << 4) | (i.blink ? 0x80 : 0);
  return attr;
}

std::string Renderer::row(int r) const {
  std::string s;
  for (int c = 1; c <= cols_; ++c) {
    VTermPos pos;
    pos.row = r - 1;
    pos.col = c - 1;
    VTermScreenCell vc;
    // Empty cells become spaces and trailing spaces are cut, so a blank row comes back empty.
    if (!vterm_screen_get_cell(screen_, pos, &vc) || vc.chars[0] == 0) {
      s.push_back(' ');
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) append_utf8(&s, vc.chars[i]);
  }
  size_t end = s.find_last_not_of(' ');
  s.resize(end == std::string::npos ? 0 : end + 1);
  return s;
}

std::string Renderer::screen_text() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= rows_; ++r) rows.push_back(row(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  return all;
}

int Renderer::find_row(const std::string& text) const {
  for (int r = 1; r <= rows_; ++r)
    if (row(r).find(text) != std::string::npos) return r;
  return 0;
}

unsigned Renderer::code_point(int r, int c) const {
  VTermPos pos;
  pos.row = r - 1;
  pos.col = c - 1;
  VTermScreenCell vc;
  // Off-screen or empty cells read as 0x20; only a cell's first code point is returned.
  if (!vterm_screen_get_cell(screen_, pos, &vc) || vc.chars[0] == 0) return 0x20;
  return vc.chars[0];
}

void Renderer::cursor(int* r, int* c) const {
  VTermPos pos;
  // libvterm counts from 0; callers get 1-based values.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  *r = pos.row + 1;
  *c = pos.col + 1;
}

}  // namespace tw_harness
