#include "caps.h"

namespace od {

namespace {

constexpr uint32_t bit(int b) { return 1u << b; }
// NUL, BEL, BS, TAB, LF, FF, CR and ESC move the cursor, sound or start a
// sequence on every terminal a BBS caller uses; VT moves down a line on
// VT-type terminals (those that do not draw the other C0 glyphs).
constexpr uint32_t kC0Commands = bit(0) | bit(7) | bit(8) | bit(9) | bit(10) | bit(11) | bit(12) | bit(13) | bit(27);
// AVATAR adds ^V (commands) and ^Y (repeat).
constexpr uint32_t kAvatarCommands = kC0Commands | bit(22) | bit(25);

const Capabilities kAscii = {Emulation::kAscii, false,           {},     {},    {},     {},
                             GotoForm::kNone,   AttrForm::kNone, "\x0c", false, -1,     nullptr,
                             nullptr,           kC0Commands,     false,  false, nullptr};

// Every byte below 32 is shown as '?' (unless sent as UTF-8): a text file
// gets no control bytes.
const Capabilities kPlain = {Emulation::kPlain, false,           {},   {},    {},     {},
                             GotoForm::kNone,   AttrForm::kNone, "",   false, -1,     nullptr,
                             nullptr,           0xFFFFFFFFu,     true, false, nullptr};

const Capabilities kAnsi = {Emulation::kAnsi,
                            true,
                            {"\x1b[", 'A', nullptr},
                            {"\x1b[", 'B', nullptr},
                            {"\x1b[", 'D', nullptr},
                            {"\x1b[", 'C', nullptr},
                            GotoForm::kDecimal,
                            AttrForm::kSgr,
                            "\x1b[2J",
                            false,
                            -1,
                            "\x1b[K",
                            nullptr,
                            kC0Commands,
                            false,
                            true,
                            "\x1b[0m"};

const Capabilities kAvatar = {Emulation::kAvatar,
                              true,
                              {nullptr, 0, "\x16\x03"},
                              {nullptr, 0, "\x16\x04"},
                              {nullptr, 0, "\x16\x05"},
                              {nullptr, 0, "\x16\x06"},
                              GotoForm::kBinary,
                              AttrForm::kPcByte,
                              "\x0c",
                              true,
                              0x03,
                              "\x16\x07",
                              "\x19",
                              kAvatarCommands,
                              false,
                              true,
                              nullptr};

// PC colour number to the digit of the ANSI colour (bits 0 and 2 swapped).
const char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

void add(std::string* p, const char* s) {
  if (!p->empty()) p->push_back(';');
  *p += s;
}

void add_colour(std::string* p, char kind, int pc) {
  char s[3] = {kind, kAnsiDigit[pc & 7], 0};
  add(p, s);
}

std::string sgr(const std::string& params) { return "\x1b[" + params + "m"; }

// Old DOS ANSI drivers know no code that turns bright or blink off: those
// changes start again from 0. A reset leaves the terminal's own default
// colours, which are not grey on black everywhere (black on white, a theme
// whose background is no palette colour): every reset therefore names both
// colours, so that no cell's look depends on the defaults.
std::string sgr_change(bool from_known, uint8_t from, uint8_t to) {
  int fg = to & 7, bg = (to >> 4) & 7;
  bool bright = to & 8, blink = to & 0x80;
  std::string reset = "0";
  if (bright) add(&reset, "1");
  if (blink) add(&reset, "5");
  add_colour(&reset, '3', fg);
  add_colour(&reset, '4', bg);
  if (!from_known) return sgr(reset);
  if (from == to) return std::string();
  bool fbright = from & 8, fblink = from & 0x80;
  if ((fbright && !bright) || (fblink && !blink)) return sgr(reset);
  std::string step;
  if (bright && !fbright) add(&step, "1");
  if (blink && !fblink) add(&step, "5");
  if (fg != (from & 7)) add_colour(&step, '3', fg);
  if (bg != ((from >> 4) & 7)) add_colour(&step, '4', bg);
  return step.size() <= reset.size() ? sgr(step) : sgr(reset);
}

std::string pc_byte_change(bool from_known, uint8_t from, uint8_t to) {
  if (from_known && from == to) return std::string();
  // ^V^A takes the attribute with bit 7 clear; blink is a code of its own.
  std::string s = "\x16\x01";
  s.push_back(static_cast<char>(to & 0x7F));
  if (to & 0x80) s += "\x16\x02";
  return s;
}

}  // namespace

const Capabilities& capabilities(Emulation e) {
  switch (e) {
    case Emulation::kAnsi:
      return kAnsi;
    case Emulation::kAvatar:
      return kAvatar;
    case Emulation::kPlain:
      return kPlain;
    case Emulation::kAscii:
      break;
  }
  return kAscii;
}

std::string attribute_change(const Capabilities& caps, bool from_known, uint8_t from, uint8_t to) {
  switch (caps.attr) {
    case AttrForm::kSgr:
      return sgr_change(from_known, from, to);
    case AttrForm::kPcByte:
      return pc_byte_change(from_known, from, to);
    case AttrForm::kNone:
      break;
  }
  return std::string();
}

}  // namespace od
