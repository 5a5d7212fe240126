/*
 * Reads ANSI and AVATAR bytes and acts on them against a Terminal. feed runs each byte through a
 * state machine held in state_. Plain bytes gather in a local string that is written out before
 * each control. ESC [ collects parameter bytes in params_ until a final byte, which csi
 * dispatches. ^Y and ^V start AVATAR codes that take the next one to three bytes. The state,
 * params_ and the saved cursor last across feed calls, so a code split between two calls still
 * completes. reset clears the state, the parameters and the ^Z stop.
 */
#include "emu.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace od {

namespace {
// Turns an ANSI colour number 0–7 into the PC attribute's colour number; for example ESC[31m takes
// entry 1 and gives 4.
const int kPcFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An empty field becomes -1, so "5;;7" gives {5,-1,7} and "" gives {-1}. Numbers stop growing at
// 9999, and any byte that is neither a digit nor ';' is skipped.
std::vector<int> split_params(const std::string& s) {
  std::vector<int> v;
  int cur = -1;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      if (cur > 9999) cur = 9999;
    } else if (c == ';') {
      v.push_back(cur);
      cur = -1;
    }
  }
  v.push_back(cur);
  return v;
}

// An index past the end, or a field that was left empty, gives dflt.
int param(const std::vector<int>& v, size_t i, int dflt) { return i < v.size() && v[i] >= 0 ? v[i] : dflt; }
}  // namespace

void EmuInterpreter::reset() {
  state_ = State::kText;
  params_.clear();
  stopped_ = false;
}

void EmuInterpreter::csi(Terminal& t, char final) {
  // Private-mode sequences such as ESC[?25h are dropped whole.
  if (!params_.empty() && (params_[0] == '?' || params_[0] == '=' || params_[0] == '>')) return;
  std::vector<int> p = split_params(params_);
  const Screen& s = t.screen();
  switch (final) {
    case 'H':
    case 'f':
      // A zero row or column counts as 1, so ESC[0;5H goes to row 1, column 5.
      t.move_to(param(p, 0, 1) == 0 ? 1 : param(p, 0, 1), param(p, 1, 1) == 0 ? 1 : param(p, 1, 1));
      break;
    case 'A':
      // A count of 0 still moves one cell.
      t.move_relative(-std::max(1, param(p, 0, 1)), 0);
      break;
    case 'B':
      t.move_relative(std::max(1, param(p, 0, 1)), 0);
      break;
    case 'C':
      t.move_relative(0, std::max(1, param(p, 0, 1)));
      break;
    case 'D':
      t.move_relative(0, -std::max(1, param(p, 0, 1)));
      break;
    case 'J': {
      int mode = param(p, 0, 0);
      if (mode == 2) {
        t.erase_display(2);
        t.move_to(1, 1);  // as the PC's ANSI driver does
      } else {
        t.erase_display(mode);
      }
      break;
    }
    case 'K':
      t.erase_line(param(p, 0, 0));
      break;
    case 's':
      saved_row_ = s.row;
      saved_col_ = s.col;
      break;
    case 'u':
      t.move_to(saved_row_, saved_col_);
      break;
    case 'm': {
      uint8_t a = t.attr();
      for (size_t i = 0; i < p.size(); ++i) {
        // A bare ESC[m parses as {-1} and is read as 0, which resets the attribute to 0x07.
        int v = p[i] < 0 ? 0 : p[i];
        // The low three bits are the foreground, 0x08 is bright, the next three bits are the
        // background and 0x80 is blink. Code 7 swaps foreground and background and keeps bright
        // and blink.
        if (v == 0)
          a = 0x07;
        else if (v == 1)
          a |= 0x08;
        else if (v == 2 || v == 22)
          a &= static_cast<uint8_t>(~0x08);
        else if (v == 5 || v == 6)
          a |= 0x80;
        else if (v == 25)
          a &= 0x7F;
        else if (v == 7)
          a = static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
        else if (v >= 30 && v <= 37)
          a = static_cast<uint8_t>((a & 0xF8) | kPcFromAnsi[v - 30]);
        else if (v == 39)
          a = static_cast<uint8_t>((a & 0xF8) | 7);
        else if (v >= 40 && v <= 47)
          a = static_cast<uint8_t>((a & 0x8F) | (kPcFromAnsi[v - 40] << 4));
        else if (v == 49)
          a &= 0x8F;
      }
      t.set_attr(a);
      break;
    }
    default:
      break;
  }
}

void EmuInterpreter::text_byte(Terminal& t, unsigned char b, std::string* text) {
  // Every byte below 32 other than CR, LF, BS, BEL and TAB counts as a control, as do the listed
  // codes. All other bytes join the text, so a run of them goes out in one write_text.
  bool control = b == 27 || b == 0x1A || b == 12 || b == 25 || b == 22 ||
                 (b < 32 && b != '\r' && b != '\n' && b != 8 && b != 7 && b != 9);
  if (!control) {
    text->push_back(static_cast<char>(b));
    return;
  }
  // Pending text is written first so it reaches the terminal before the control acts.
  if (!text->empty()) {
    t.write_text(*text);
    text->clear();
  }
  if (b == 27) {
    state_ = State::kEsc;
  } else if (b == 0x1A) {
    stopped_ = true;
  } else if (b == 12) {
    t.set_attr(0x03);
    t.clear_screen();
  } else if (b == 25) {
    state_ = State::kAvtRepeatChar;
  } else if (b == 22) {
    state_ = State::kAvtCommand;
  } else {
    // Control bytes not handled above are drawn as glyphs.
    t.put_glyph(b);
  }
}

void EmuInterpreter::avatar_command(Terminal& t, unsigned char b) {
  // Only codes 1 and 8 wait for more bytes; every other code returns to text.
  state_ = State::kText;
  switch (b) {
    case 1:
      state_ = State::kAvtAttr;
      break;
    case 2:
      t.set_attr(static_cast<uint8_t>(t.attr() | 0x80));
      break;
    case 3:
      t.move_relative(-1, 0);
      break;
    case 4:
      t.move_relative(1, 0);
      break;
    case 5:
      t.move_relative(0, -1);
      break;
    case 6:
      t.move_relative(0, 1);
      break;
    case 7:
      t.clear_to_eol();
      break;
    case 8:
      state_ = State::kAvtRow;
      break;
    default:
      break;
  }
}

void EmuInterpreter::feed(Terminal& t, const char* p, size_t n) {
  std::string text;
  // After ^Z, the rest of this call and every later call are dropped until reset.
  for (size_t i = 0; i < n && !stopped_; ++i) {
    unsigned char b = static_cast<unsigned char>(p[i]);
    switch (state_) {
      case State::kText:
        text_byte(t, b, &text);
        break;
      case State::kEsc:
        if (b == '[') {
          params_.clear();
          state_ = State::kCsi;
        } else {
          state_ = State::kText;
        }
        break;
      case State::kCsi:
        // A final byte ends the sequence. Parameters are capped at 32 bytes, and a longer sequence
        // is abandoned, so its remaining bytes are read as text.
        if (b >= 0x40 && b <= 0x7E) {
          csi(t, static_cast<char>(b));
          state_ = State::kText;
        } else if (params_.size() < 32) {
          params_.push_back(static_cast<char>(b));
        } else {
          state_ = State::kText;
        }
        break;
      case State::kAvtRepeatChar:
        repeat_char_ = b;
        state_ = State::kAvtRepeatCount;
        break;
      case State::kAvtRepeatCount:
        t.repeat(repeat_char_, b);
        state_ = State::kText;
        break;
      case State::kAvtCommand:
        avatar_command(t, b);
        break;
      case State::kAvtAttr:
        // Blink is masked off here; only ^V^B sets it.
        t.set_attr(b & 0x7F);
        state_ = State::kText;
        break;
      case State::kAvtRow:
        goto_row_ = b;
        state_ = State::kAvtCol;
        break;
      case State::kAvtCol:
        t.move_to(goto_row_, b);
        state_ = State::kText;
        break;
    }
  }
  if (!text.empty()) t.write_text(text);
}

}  // namespace od
