#include "encoder.h"

#include <cstring>

namespace od {

namespace {
int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// AVATAR's codes carry binary bytes. A BBS that turns every LF into CR LF
// would break one that carries 10: such a row or column is reached from
// its neighbour with one step more, and a repeat is one shorter. (The
// attribute bright green on black is 10 and has no other form.)
constexpr int kLineFeedByte = 10;
}  // namespace

int Encoder::goto_cost(int row, int col) const {
  switch (caps_->go) {
    case GotoForm::kDecimal:
      // ESC [ H, ESC [ r H, ESC [ r ; c H
      if (row == 1 && col == 1) return 3;
      if (col == 1) return 3 + digits(row);
      return 4 + digits(row) + digits(col);
    case GotoForm::kBinary:
      return 4 + (row == kLineFeedByte ? 2 : 0) + (col == kLineFeedByte ? 2 : 0);
    case GotoForm::kNone:
      break;
  }
  return kImpossible;
}

void Encoder::put_goto(std::string* out, Knowledge* k, int row, int col) const {
  if (caps_->go == GotoForm::kDecimal) {
    *out += "\x1b[";
    if (!(row == 1 && col == 1)) {
      *out += std::to_string(row);
      if (col != 1) *out += ";" + std::to_string(col);
    }
    out->push_back('H');
  } else if (caps_->go == GotoForm::kBinary) {
    *out += "\x16\x08";
    out->push_back(static_cast<char>(row == kLineFeedByte ? row - 1 : row));
    out->push_back(static_cast<char>(col == kLineFeedByte ? col - 1 : col));
    if (row == kLineFeedByte) *out += caps_->down.single;
    if (col == kLineFeedByte) *out += caps_->right.single;
  }
  k->pos_known = k->row_known = true;
  k->row = row;
  k->col = col;
}

int Encoder::step_cost(const StepCode& code, int n) const {
  int best = kImpossible;
  if (code.counted) best = static_cast<int>(std::strlen(code.counted)) + (n == 1 ? 0 : digits(n)) + 1;
  if (code.single) {
    int each = static_cast<int>(std::strlen(code.single));
    if (each * n < best) best = each * n;
  }
  return best;
}

void Encoder::put_step(std::string* out, const StepCode& code, int n) const {
  int counted = code.counted ? static_cast<int>(std::strlen(code.counted)) + (n == 1 ? 0 : digits(n)) + 1 : kImpossible;
  int single = code.single ? static_cast<int>(std::strlen(code.single)) * n : kImpossible;
  if (counted <= single) {
    *out += code.counted;
    if (n != 1) *out += std::to_string(n);
    out->push_back(code.final);
  } else {
    for (int i = 0; i < n; ++i) *out += code.single;
  }
}

int Encoder::attr_cost(const Knowledge& k, uint8_t to) const {
  if (k.attr_known && k.attr == to) return 0;
  return static_cast<int>(attribute_change(*caps_, k.attr_known, k.attr, to).size());
}

void Encoder::put_attr(std::string* out, Knowledge* k, uint8_t to) const {
  *out += attribute_change(*caps_, k->attr_known, k->attr, to);
  k->attr_known = true;
  k->attr = to;
}

bool Encoder::put_glyph(std::string* out, Knowledge* k, unsigned char ch) const {
  cs_->append(out, ch, caps_->command_bytes);
  bool uncertain = uncertain_glyph(ch);
  if (k->col >= 80) {
    k->pos_known = k->row_known = false;
  } else if (uncertain) {
    k->pos_known = false;
  } else {
    ++k->col;
  }
  return uncertain;
}

void Encoder::put_repeat(std::string* out, Knowledge* k, unsigned char ch, int count) const {
  // A count of 10 would be a line feed byte (see above): one less, and the glyph.
  int n = count == kLineFeedByte ? count - 1 : count;
  *out += caps_->repeat;
  out->push_back(static_cast<char>(ch));
  out->push_back(static_cast<char>(n));
  if (n != count) cs_->append(out, ch, caps_->command_bytes);
  k->col += count;
}

uint8_t Encoder::put_clear(std::string* out, Knowledge* k) const {
  *out += caps_->clear;
  if (caps_->clear_attr >= 0) {
    k->attr_known = true;
    k->attr = static_cast<uint8_t>(caps_->clear_attr);
  }
  k->pos_known = k->row_known = caps_->clear_homes;
  k->row = k->col = 1;
  return k->attr_known ? k->attr : 0x07;
}

void Encoder::put_default_attr(std::string* out, Knowledge* k) const {
  if (!caps_->reset_attr) {
    k->attr_known = false;
    put_attr(out, k, 0x07);
    return;
  }
  *out += caps_->reset_attr;
  k->attr_known = false;
}

}  // namespace od
