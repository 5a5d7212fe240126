#include "painter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace od {

namespace {

constexpr int kRows = Screen::kRows;
constexpr int kCols = Screen::kCols;
constexpr int kImpossible = Encoder::kImpossible;
// Printing over more cells than this is never cheaper than a counted move.
constexpr int kMaxOver = 8;

bool bottom_right(int r, int c) { return r == kRows && c == kCols; }

// One way of moving the cursor: a carriage return or not, a vertical
// part, then a horizontal part.
struct Plan {
  enum V { kNone, kLineFeeds, kDown, kUp, kGoto } v = kNone;
  enum H { kStay, kLeft, kRight, kOver } h = kStay;
  bool cr = false;  // first a carriage return (the horizontal part starts at column 1)
  int cost = 0;
  int vn = 0, hn = 0;
};

// One attempt at painting: a copy of what the terminal shows, our knowledge
// of it and the bytes so far.
class Work {
 public:
  Work(const Encoder& enc, const Screen& want, const RowSet& rows, const Screen& shown, const Knowledge& k)
      : enc_(&enc), want_(&want), shown_(shown), k_(k) {
    std::memset(pending_, 0, sizeof pending_);
    for (int r = 1; r <= kRows; ++r) {
      tail_[r - 1] = kCols + 1;
      row_pending_[r - 1] = false;
      if (!rows[static_cast<size_t>(r - 1)]) continue;
      for (int c = 1; c <= kCols; ++c) {
        if (bottom_right(r, c) || same_look(want.at(r, c), shown.at(r, c))) continue;
        pending_[r - 1][c - 1] = true;
        row_pending_[r - 1] = true;
        ++count_;
      }
      // The blank end of the row, all in one background: a line erase can do it.
      const Cell& last = want.at(r, kCols);
      if (!blank_glyph(last.ch)) continue;
      int t = kCols;
      while (t > 1 && same_look(want.at(r, t - 1), last)) --t;
      tail_[r - 1] = t;
    }
  }

  int count() const { return count_; }
  const std::string& out() const { return out_; }
  const Screen& shown() const { return shown_; }
  const Knowledge& knowledge() const { return k_; }
  bool pending(int r, int c) const { return pending_[r - 1][c - 1]; }

  // Row by row, left to right, changing the colour where a cell needs it.
  void row_by_row() {
    for (int r = 1; r <= kRows; ++r) {
      if (!row_pending_[r - 1]) continue;
      for (int c = 1; c <= kCols; ++c) {
        if (!pending(r, c) || bottom_right(r, c)) continue;
        if (!(k_.pos_known && k_.row == r && k_.col == c)) move(r, c);
        uint8_t a = attr_leading_to(r, c);
        if (!k_.attr_known || k_.attr != a) set_attr(a);
        paint_here();
      }
    }
  }

  // Colour by colour in the given order, then whatever blanks are left.
  // Each colour is painted both nearest run first and row by row, and the
  // shorter is kept.
  void by_colour(const std::vector<uint8_t>& order) {
    for (uint8_t a : order) {
      if (!any_drawable_in(a)) continue;
      set_attr(a);
      best_pass();
    }
    for (;;) {
      int r = 0, c = 0;
      if (!first_pending(&r, &c)) break;
      set_attr(attr_for(want_->at(r, c)));
      best_pass();
    }
  }

  // Moves the cursor the cheapest way.
  void move(int r, int c) {
    Plan p = plan(r, c);
    put(p, r, c);
  }

  // The attributes of the pending cells and how many cells each has.
  std::vector<std::pair<uint8_t, int>> colours() const {
    int n[256] = {};
    for (int r = 1; r <= kRows; ++r) {
      if (!row_pending_[r - 1]) continue;
      for (int c = 1; c <= kCols; ++c)
        if (pending(r, c) && !bottom_right(r, c)) ++n[want_->at(r, c).attr];
    }
    std::vector<std::pair<uint8_t, int>> v;
    for (int a = 0; a < 256; ++a)
      if (n[a]) v.emplace_back(static_cast<uint8_t>(a), n[a]);
    return v;
  }

 private:
  bool drawable_here(int r, int c, uint8_t a) const { return drawable_in(want_->at(r, c), a); }

  bool any_drawable_in(uint8_t a) const {
    for (int r = 1; r <= kRows; ++r) {
      if (!row_pending_[r - 1]) continue;
      for (int c = 1; c <= kCols; ++c)
        if (pending(r, c) && !bottom_right(r, c) && want_->at(r, c).attr == a) return true;
    }
    return false;
  }

  bool first_pending(int* row, int* col) const {
    for (int r = 1; r <= kRows; ++r) {
      if (!row_pending_[r - 1]) continue;
      for (int c = 1; c <= kCols; ++c) {
        if (pending(r, c) && !bottom_right(r, c)) {
          *row = r;
          *col = c;
          return true;
        }
      }
    }
    return false;
  }

  // The cheapest attribute that draws the cell: its own for a glyph, any
  // with its background for a blank.
  uint8_t attr_for(const Cell& w) const {
    if (!blank_glyph(w.ch)) return w.attr;
    if (k_.attr_known && drawable_in(w, k_.attr)) return k_.attr;
    uint8_t best = w.attr;
    int cost = enc_->attr_cost(k_, best);
    for (int fg = 0; fg < 16; ++fg) {
      uint8_t a = static_cast<uint8_t>(background(w.attr) | fg);
      int c = enc_->attr_cost(k_, a);
      if (c < cost) {
        cost = c;
        best = a;
      }
    }
    return best;
  }

  // The attribute to paint cell (r, c) in, row by row: a glyph's own; for
  // blanks before a glyph on the same background, that glyph's (the change
  // costs the same before the blank as after it, and the text stays whole);
  // else the one in force when it draws them.
  uint8_t attr_leading_to(int r, int c) const {
    const Cell& w = want_->at(r, c);
    if (!blank_glyph(w.ch)) return w.attr;
    int x = c;
    while (x <= kCols && pending(r, x) && blank_glyph(want_->at(r, x).ch) && same_look(want_->at(r, x), w)) ++x;
    if (x <= kCols && pending(r, x) && !blank_glyph(want_->at(r, x).ch) && drawable_in(w, want_->at(r, x).attr))
      return want_->at(r, x).attr;
    return attr_for(w);
  }

  void set_attr(uint8_t a) { enc_->put_attr(&out_, &k_, a); }

  void best_pass() {
    Work rows = *this, columns = *this;
    rows.pass(kRowByRow);
    columns.pass(kColumnByColumn);
    pass(kNearest);
    if (rows.out_.size() < out_.size()) *this = rows;
    if (columns.out_.size() < out_.size()) *this = columns;
  }

  enum Order { kNearest, kRowByRow, kColumnByColumn };

  // Paints the pending cells of the attribute in force, nearest run first,
  // row by row or column by column (and other cells it draws where they lie
  // on the way).
  void pass(Order order) {
    std::vector<std::pair<int, int>> cands;
    for (int r = 1; r <= kRows; ++r) {
      if (!row_pending_[r - 1]) continue;
      for (int c = 1; c <= kCols; ++c)
        if (pending(r, c) && !bottom_right(r, c) && want_->at(r, c).attr == k_.attr) cands.emplace_back(r, c);
    }
    if (cands.empty()) {
      // Blanks whose own attribute has no pass: any attribute with their background.
      for (int r = 1; r <= kRows; ++r) {
        if (!row_pending_[r - 1]) continue;
        for (int c = 1; c <= kCols; ++c)
          if (pending(r, c) && !bottom_right(r, c) && drawable_here(r, c, k_.attr)) cands.emplace_back(r, c);
      }
    }
    if (order == kColumnByColumn)
      std::stable_sort(cands.begin(), cands.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (order != kNearest) {
      for (auto [r, c] : cands) {
        if (!pending(r, c)) continue;
        if (!(k_.pos_known && k_.row == r && k_.col == c)) move(r, c);
        paint_here();
      }
      return;
    }
    for (;;) {
      if (k_.pos_known && k_.col <= kCols && pending(k_.row, k_.col) && !bottom_right(k_.row, k_.col) &&
          drawable_here(k_.row, k_.col, k_.attr)) {
        paint_here();
        continue;
      }
      int best = -1, best_cost = kImpossible + 1;
      for (size_t i = 0; i < cands.size(); ++i) {
        auto [r, c] = cands[i];
        if (!pending(r, c)) continue;
        int cost = plan(r, c).cost;
        if (cost < best_cost) {
          best_cost = cost;
          best = static_cast<int>(i);
        }
      }
      if (best < 0) return;
      // From the start of its run, so that the run goes out left to right in one piece.
      auto [r, c] = cands[static_cast<size_t>(best)];
      while (c > 1 && pending(r, c - 1) && drawable_here(r, c - 1, k_.attr)) --c;
      move(r, c);
      paint_here();
    }
  }

  // The cursor stands on a pending cell that the attribute in force draws.
  void paint_here() {
    int r = k_.row, c = k_.col;
    const Cell& w = want_->at(r, c);
    const Capabilities& caps = enc_->caps();
    if (caps.erase_eol && tail_[r - 1] <= c) {
      int n = 0;
      for (int x = c; x <= kCols; ++x) n += pending(r, x);
      if (n >= static_cast<int>(std::strlen(caps.erase_eol))) {
        out_ += caps.erase_eol;
        for (int x = c; x <= kCols; ++x) done(r, x, ' ');
        return;
      }
    }
    if (caps.repeat && enc_->charset().one_byte(w.ch, caps.command_bytes)) {
      // A run of the same glyph, short of the last column; it ends at its last pending cell.
      int run = 0, last = 0;
      for (int x = c; x < kCols; ++x) {
        if (want_->at(r, x).ch != w.ch || !drawable_here(r, x, k_.attr)) break;
        ++run;
        if (pending(r, x)) last = run;
      }
      if (last > static_cast<int>(std::strlen(caps.repeat)) + 2) {
        enc_->put_repeat(&out_, &k_, w.ch, last);
        for (int x = c; x < c + last; ++x) done(r, x, w.ch);
        return;
      }
    }
    bool uncertain = enc_->put_glyph(&out_, &k_, w.ch);
    done(r, c, w.ch, uncertain);
  }

  void done(int r, int c, unsigned char ch, bool uncertain = false) {
    shown_.at(r, c) = Cell{ch, k_.attr, uncertain ? kUncertain : kSure};
    if (pending_[r - 1][c - 1]) --count_;
    pending_[r - 1][c - 1] = false;
  }

  // Cost of printing the cell again with the attribute in force: its own
  // glyph where that draws it, a blank where the cell is still to be
  // painted in another colour.
  int over_cost(int r, int c) const {
    if (!k_.attr_known || c >= kCols) return kImpossible;
    const Cell& w = want_->at(r, c);
    // A glyph after which the column is not known moves nothing for certain.
    if (enc_->uncertain_glyph(w.ch)) return kImpossible;
    if (drawable_in(w, k_.attr)) return enc_->glyph_cost(w.ch);
    return pending(r, c) ? 1 : kImpossible;
  }

  int over_run(int r, int from, int to) const {
    if (to - from > kMaxOver) return kImpossible;
    int sum = 0;
    for (int c = from; c < to; ++c) {
      int x = over_cost(r, c);
      if (x >= kImpossible) return kImpossible;
      sum += x;
    }
    return sum;
  }

  void put_over(int r, int from, int to) {
    for (int c = from; c < to; ++c) {
      const Cell& w = want_->at(r, c);
      if (drawable_in(w, k_.attr)) {
        enc_->put_glyph(&out_, &k_, w.ch);  // never an uncertain glyph (over_cost)
        done(r, c, w.ch);
      } else {
        enc_->put_glyph(&out_, &k_, ' ');
        shown_.at(r, c) = Cell{' ', k_.attr};
      }
    }
  }

  Plan plan(int r, int c) const;
  void consider(int r, int c, bool cr, Plan* best) const;
  void put(const Plan& p, int r, int c);

  const Encoder* enc_;
  const Screen* want_;
  Screen shown_;
  Knowledge k_;
  std::string out_;
  bool pending_[kRows][kCols];
  bool row_pending_[kRows];  // the row had pending cells at the start
  int tail_[kRows];
  int count_ = 0;
};

Plan Work::plan(int r, int c) const {
  Plan best;
  best.v = Plan::kGoto;
  best.cost = enc_->goto_cost(r, c);
  if (!k_.row_known) return best;
  if (k_.pos_known && k_.row == r && k_.col == c) return Plan{};
  // From the column the cursor is in, and after a carriage return.
  if (k_.pos_known) consider(r, c, false, &best);
  consider(r, c, true, &best);
  return best;
}

// The cheapest plan to (r, c) that starts with a carriage return (cr) or
// from the cursor's column, when it is cheaper than *best.
void Work::consider(int r, int c, bool cr, Plan* best) const {
  const Capabilities& caps = enc_->caps();
  Plan p;
  p.cr = cr;
  int from = cr ? 1 : k_.col;
  int cost = cr ? 1 : 0;
  int dr = r - k_.row;
  p.vn = dr < 0 ? -dr : dr;
  if (dr > 0) {
    int steps = enc_->step_cost(caps.down, dr);
    // A line feed only at column 1 and onto a row the caller's screen has.
    bool feeds = caps.line_feed_down && from == 1 && r <= enc_->screen_rows();
    p.v = feeds && dr <= steps ? Plan::kLineFeeds : Plan::kDown;
    cost += p.v == Plan::kLineFeeds ? dr : steps;
  } else if (dr < 0) {
    p.v = Plan::kUp;
    cost += enc_->step_cost(caps.up, -dr);
  }
  int dc = c - from;
  p.hn = dc < 0 ? -dc : dc;
  if (dc < 0) {
    p.h = Plan::kLeft;
    cost += enc_->step_cost(caps.left, -dc);
  } else if (dc > 0) {
    int right = enc_->step_cost(caps.right, dc), over = over_run(r, from, c);
    p.h = over < right ? Plan::kOver : Plan::kRight;
    cost += std::min(right, over);
  }
  p.cost = cost;
  if (p.cost < best->cost) *best = p;
}

void Work::put(const Plan& p, int r, int c) {
  const Capabilities& caps = enc_->caps();
  if (p.v == Plan::kGoto) {
    enc_->put_goto(&out_, &k_, r, c);
    return;
  }
  if (p.cr) {
    out_.push_back('\r');
    k_.col = 1;
  }
  if (p.v == Plan::kLineFeeds) out_.append(static_cast<size_t>(p.vn), '\n');
  if (p.v == Plan::kDown) enc_->put_step(&out_, caps.down, p.vn);
  if (p.v == Plan::kUp) enc_->put_step(&out_, caps.up, p.vn);
  k_.row = r;
  switch (p.h) {
    case Plan::kStay:
      break;
    case Plan::kLeft:
      enc_->put_step(&out_, caps.left, p.hn);
      break;
    case Plan::kRight:
      enc_->put_step(&out_, caps.right, p.hn);
      break;
    case Plan::kOver:
      put_over(r, k_.col, c);
      break;
  }
  k_.col = c;
  k_.pos_known = k_.row_known = true;
}

// Colours in the order of their cell counts, most first: the big groups
// are painted first and print over the cells of the small ones.
std::vector<uint8_t> by_count(std::vector<std::pair<uint8_t, int>> colours) {
  std::stable_sort(colours.begin(), colours.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<uint8_t> order;
  for (auto& [a, n] : colours) order.push_back(a);
  return order;
}

// Colours chained by the cheapest change from one to the next, starting
// from the one in force.
std::vector<uint8_t> by_change(const Encoder& enc, const Knowledge& start,
                               std::vector<std::pair<uint8_t, int>> colours) {
  std::vector<uint8_t> order;
  Knowledge k = start;
  while (!colours.empty()) {
    size_t best = 0;
    int best_cost = kImpossible;
    for (size_t i = 0; i < colours.size(); ++i) {
      int cost = enc.attr_cost(k, colours[i].first);
      if (cost < best_cost || (cost == best_cost && colours[i].second > colours[best].second)) {
        best_cost = cost;
        best = i;
      }
    }
    order.push_back(colours[best].first);
    k.attr_known = true;
    k.attr = colours[best].first;
    colours.erase(colours.begin() + static_cast<long>(best));
  }
  return order;
}

}  // namespace

void Painter::paint(const Screen& want, const RowSet& rows, Screen* shown, Knowledge* k, std::string* out,
                    bool in_order) const {
  Work base(enc_, want, rows, *shown, *k);
  if (base.count() == 0) return;
  if (base.count() < 4 || in_order) {
    // A few cells (a typed key): row by row is as good as any order.
    base.row_by_row();
    *out += base.out();
    *shown = base.shown();
    *k = base.knowledge();
    return;
  }
  Work best = base;
  best.row_by_row();
  auto colours = base.colours();
  if (colours.size() >= 2) {
    for (const std::vector<uint8_t>& order : {by_count(colours), by_change(enc_, *k, colours)}) {
      Work w = base;
      w.by_colour(order);
      if (w.out().size() < best.out().size()) best = w;
    }
  }
  *out += best.out();
  *shown = best.shown();
  *k = best.knowledge();
}

void Painter::move(const Screen& want, Screen* shown, Knowledge* k, int row, int col, std::string* out) const {
  RowSet none{};
  Work w(enc_, want, none, *shown, *k);
  w.move(row, col);
  *out += w.out();
  *shown = w.shown();
  *k = w.knowledge();
}

}  // namespace od
