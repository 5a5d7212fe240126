// The multi-line editor. The text is kept as paragraphs (the pieces between
// hard line ends) and laid out into display lines by word wrap. A key
// changes one paragraph, and only the lines from the change until the
// layout meets the old one again are laid out anew, so the cost of a key
// does not grow with the length of the text.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "door_state.h"
#include "opendoor.h"

namespace {

constexpr int kEscape = 27;

struct Line {
  size_t para, start, len;
  bool last;  // the paragraph's last display line
  bool tail;  // an empty line after a full last line (holds only the cursor)
};

class Editor {
 public:
  Editor(const OdMultiEditOptions& o, unsigned buffer_size)
      : left_(o.area_left), top_(o.area_top), format_(o.text_format), limit_(static_cast<size_t>(buffer_size) - 1) {
    int right = std::min(o.area_right, od::Screen::kCols);
    int bottom = std::min(o.area_bottom, od::Screen::kRows);
    width_ = right - left_ + 1;
    height_ = bottom - top_ + 1;
    cap_ = static_cast<size_t>(std::max(width_ - 1, 1));  // the last column stays free for the cursor
    attr_ = od::state().term.attr();
  }

  // Something else drew on the screen (the menu): every row is written again.
  void screen_touched() { fresh_ = false; }

  bool area_ok() const { return left_ >= 1 && top_ >= 1 && width_ >= 2 && height_ >= 1; }

  void load(const char* text, size_t n) {
    paras_.assign(1, std::string());
    for (size_t i = 0; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        paras_.emplace_back();
      } else if (c == '\t') {
        paras_.back().append(8 - paras_.back().size() % 8, ' ');
      } else if (c >= 32) {
        paras_.back().push_back(static_cast<char>(c));
      }
    }
    chars_ = 0;
    for (const std::string& p : paras_) chars_ += p.size();
    cp_ = paras_.size() - 1;
    co_ = paras_[cp_].size();
    lines_.clear();
    for (size_t p = 0; p < paras_.size(); ++p) wrap(p, 0, &lines_);
    fix_tail();
  }

  // The text in the chosen format, cut to the buffer (at a line end when
  // there is one within it).
  std::string text_for_buffer() const {
    std::string s = serialize();
    if (s.size() > limit_) {
      size_t cut = s.rfind("\r\n", limit_ >= 2 ? limit_ - 2 : 0);
      s.resize(cut != std::string::npos && cut + 2 <= limit_ ? cut + 2 : limit_);
    }
    return s;
  }

  // Acts on one key. A change that would make the text too long for the
  // buffer is refused with a beep.
  void key(int k) {
    bool vertical = false;
    switch (k) {
      case '\r':
        edit_split();
        break;
      case 8:
        if (co_ > 0)
          edit_erase(co_ - 1);
        else if (cp_ > 0)
          edit_join(cp_ - 1);
        break;
      case 127:
      case OD_KEY_DELETE:
        if (co_ < paras_[cp_].size())
          edit_erase(co_);
        else if (cp_ + 1 < paras_.size())
          edit_join(cp_);
        break;
      case 9:
        edit_insert(std::string(static_cast<size_t>(8 - column() % 8), ' '));
        break;
      case OD_KEY_LEFT:
      case 19:  // Ctrl-S
        if (co_ > 0) {
          --co_;
        } else if (cp_ > 0) {
          --cp_;
          co_ = paras_[cp_].size();
        }
        break;
      case OD_KEY_RIGHT:
      case 4:  // Ctrl-D
        if (co_ < paras_[cp_].size()) {
          ++co_;
        } else if (cp_ + 1 < paras_.size()) {
          ++cp_;
          co_ = 0;
        }
        break;
      case OD_KEY_UP:
      case 5:  // Ctrl-E
      case OD_KEY_DOWN:
      case 24:  // Ctrl-X
      case OD_KEY_PGUP:
      case OD_KEY_PGDN:
        move_lines(k == OD_KEY_PGUP ? -height_ : k == OD_KEY_PGDN ? height_ : (k == OD_KEY_UP || k == 5) ? -1 : 1);
        vertical = true;
        break;
      case OD_KEY_HOME:
        co_ = lines_[cursor_line()].start;
        break;
      case OD_KEY_END:
        co_ = line_end(cursor_line());
        break;
      default:
        if (k >= 32 && k <= 255 && k != 127) edit_insert(std::string(1, static_cast<char>(k)));
        break;
    }
    if (!vertical) want_col_ = -1;
    fix_tail();
  }

  // Writes the visible lines into the screen model; the door sends what changed.
  void draw() {
    size_t cl = cursor_line();
    int line = static_cast<int>(cl);
    if (line < scroll_) scroll_ = line;
    if (line >= scroll_ + height_) scroll_ = line - height_ + 1;
    od::Terminal& t = od::state().term;
    od::Cell row[od::Screen::kCols];
    shown_rows_.resize(static_cast<size_t>(height_));
    for (int r = 0; r < height_; ++r) {
      size_t li = static_cast<size_t>(scroll_ + r);
      const Line* l = li < lines_.size() ? &lines_[li] : nullptr;
      size_t len = l ? std::min(l->len, static_cast<size_t>(width_)) : 0;
      const char* text = l ? paras_[l->para].data() + l->start : "";
      // Rows that show what they showed after the last key stay as they are.
      std::string& before = shown_rows_[static_cast<size_t>(r)];
      if (fresh_ && before.size() == len && std::memcmp(before.data(), text, len) == 0) continue;
      before.assign(text, len);
      for (int c = 0; c < width_; ++c)
        row[c] = od::Cell{static_cast<unsigned char>(static_cast<size_t>(c) < len ? text[c] : ' '), attr_};
      t.set_cells(top_ + r, left_, row, width_);
    }
    fresh_ = true;
    t.set_attr(attr_);
    t.move_to(top_ + line - scroll_, left_ + column());
    od::after_output();
  }

 private:
  // ---- edits, each undone when the text would no longer fit the buffer

  void edit_insert(const std::string& s) {
    size_t before = size();
    size_t at = co_;
    change(cp_, at, 0, s);
    co_ = at + s.size();
    if (too_long(before)) {
      change(cp_, at, s.size(), std::string());
      co_ = at;
      refuse();
    }
  }

  void edit_erase(size_t at) {
    size_t before = size();
    std::string gone = paras_[cp_].substr(at, 1);
    change(cp_, at, 1, std::string());
    co_ = at;
    if (too_long(before)) {
      change(cp_, at, 0, gone);
      refuse();
    }
  }

  void edit_split() {
    size_t before = size();
    size_t p = cp_, at = co_;
    split(p, at);
    cp_ = p + 1;
    co_ = 0;
    if (too_long(before)) {
      join(p);
      cp_ = p;
      co_ = at;
      refuse();
    }
  }

  void edit_join(size_t p) {
    size_t before = size();
    size_t at = paras_[p].size();
    size_t keep_cp = cp_, keep_co = co_;
    join(p);
    cp_ = p;
    co_ = at;
    if (too_long(before)) {
      split(p, at);
      cp_ = keep_cp;
      co_ = keep_co;
      refuse();
    }
  }

  bool too_long(size_t before) const {
    size_t after = size();
    return after > limit_ && after > before;
  }

  void refuse() {
    od::state().term.bell();
    od::after_output();
  }

  // Replaces n characters at `at` of paragraph p with s, and lays out the
  // lines from the one before the change until the layout meets the old one.
  void change(size_t p, size_t at, size_t n, const std::string& s) {
    remove_tail();
    paras_[p].replace(at, n, s);
    chars_ = chars_ - n + s.size();
    long delta = static_cast<long>(s.size()) - static_cast<long>(n);
    const auto [first, last] = para_lines(p);
    const size_t end = last;  // a plain variable: clang 14 lambdas cannot capture a structured binding
    auto after = std::upper_bound(lines_.begin() + static_cast<long>(first), lines_.begin() + static_cast<long>(end),
                                  at, [](size_t v, const Line& l) { return v < l.start; });
    size_t k = static_cast<size_t>(after - lines_.begin()) - 1;  // the line that held the change
    size_t from = k > first ? k - 1 : first;
    std::vector<Line> fresh;
    size_t j = from + 1;
    size_t resume = wrap(p, lines_[from].start, &fresh, [&](size_t start, size_t* old) {
      // Past the change, a line that starts where an old line (moved by
      // delta) started is followed by the old lines.
      if (start < at + s.size()) return false;
      while (j < end && static_cast<long>(lines_[j].start) + delta < static_cast<long>(start)) ++j;
      if (j < end && static_cast<long>(lines_[j].start) + delta == static_cast<long>(start)) {
        *old = j;
        return true;
      }
      return false;
    });
    for (size_t j = resume; j < end; ++j)
      lines_[j].start = static_cast<size_t>(static_cast<long>(lines_[j].start) + delta);
    lines_.erase(lines_.begin() + static_cast<long>(from), lines_.begin() + static_cast<long>(resume));
    lines_.insert(lines_.begin() + static_cast<long>(from), fresh.begin(), fresh.end());
  }

  void split(size_t p, size_t at) {
    remove_tail();
    paras_.insert(paras_.begin() + static_cast<long>(p) + 1, paras_[p].substr(at));
    paras_[p].erase(at);
    relayout(p, 1, 2);
  }

  void join(size_t p) {
    remove_tail();
    paras_[p] += paras_[p + 1];
    paras_.erase(paras_.begin() + static_cast<long>(p) + 1);
    relayout(p, 2, 1);
  }

  // The lines of paragraphs p .. p+old-1 are replaced by fresh layouts of
  // paragraphs p .. p+now-1; later lines are renumbered.
  void relayout(size_t p, size_t old, size_t now) {
    size_t first = para_lines(p).first, end = para_lines(p + old - 1).second;
    std::vector<Line> fresh;
    for (size_t q = p; q < p + now; ++q) wrap(q, 0, &fresh);
    lines_.erase(lines_.begin() + static_cast<long>(first), lines_.begin() + static_cast<long>(end));
    lines_.insert(lines_.begin() + static_cast<long>(first), fresh.begin(), fresh.end());
    for (size_t j = first + fresh.size(); j < lines_.size(); ++j) lines_[j].para = lines_[j].para + now - old;
  }

  // Lays out paragraph p from offset `start` into `out`. `meets` may stop
  // it at a line start, giving the index of the old line that starts there;
  // returns that index, or the end of the paragraph's old lines.
  template <typename Meets>
  size_t wrap(size_t p, size_t start, std::vector<Line>* out, Meets meets) {
    const std::string& s = paras_[p];
    size_t n = s.size();
    if (n == 0) {
      out->push_back({p, 0, 0, true, false});
      return para_end(p);
    }
    while (start < n) {
      if (n - start <= cap_) {
        out->push_back({p, start, n - start, true, false});
        break;
      }
      // Break after the last blank that still fits (it may hang just past
      // the last column), or cut a word longer than the line.
      size_t end = start + cap_;
      for (size_t i = start + cap_ + 1; i-- > start;) {
        if (s[i] == ' ') {
          end = i + 1;
          break;
        }
      }
      out->push_back({p, start, end - start, false, false});
      start = end;
      size_t old = 0;
      if (start < n && meets(start, &old)) return old;
    }
    return para_end(p);
  }
  void wrap(size_t p, size_t start, std::vector<Line>* out) {
    wrap(p, start, out, [](size_t, size_t*) { return false; });
  }

  // [first, end) of the lines of paragraph p (the tail included).
  std::pair<size_t, size_t> para_lines(size_t p) const {
    auto lo = std::lower_bound(lines_.begin(), lines_.end(), p, [](const Line& l, size_t v) { return l.para < v; });
    auto hi = std::upper_bound(lo, lines_.end(), p, [](size_t v, const Line& l) { return v < l.para; });
    return {static_cast<size_t>(lo - lines_.begin()), static_cast<size_t>(hi - lines_.begin())};
  }
  size_t para_end(size_t p) const { return para_lines(p).second; }

  // A last line that ends in a blank hanging past the last column gets an
  // empty line below for the cursor, while the cursor is at its end.
  void remove_tail() {
    if (tail_ == kNone) return;
    lines_.erase(lines_.begin() + static_cast<long>(tail_));
    lines_[tail_ - 1].last = true;
    tail_ = kNone;
  }
  void fix_tail() {
    remove_tail();
    size_t end = para_end(cp_);
    Line& last = lines_[end - 1];
    if (last.len > cap_ && co_ == paras_[cp_].size()) {
      last.last = false;
      lines_.insert(lines_.begin() + static_cast<long>(end), Line{cp_, co_, 0, true, true});
      tail_ = end;
    }
  }

  // The display line that holds the cursor.
  size_t cursor_line() const {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), std::make_pair(cp_, co_),
                               [](const std::pair<size_t, size_t>& v, const Line& l) {
                                 return v.first < l.para || (v.first == l.para && v.second < l.start);
                               });
    return it == lines_.begin() ? 0 : static_cast<size_t>(it - lines_.begin()) - 1;
  }

  int column() const { return static_cast<int>(co_ - lines_[cursor_line()].start); }

  // The furthest offset the cursor may take on a display line.
  size_t line_end(size_t li) const {
    const Line& l = lines_[li];
    if (l.last || l.len == 0) return l.start + l.len;
    return l.start + l.len - 1;
  }

  void move_lines(int delta) {
    int cl = static_cast<int>(cursor_line());
    if (want_col_ < 0) want_col_ = column();
    size_t target = static_cast<size_t>(std::clamp(cl + delta, 0, static_cast<int>(lines_.size()) - 1));
    const Line& l = lines_[target];
    cp_ = l.para;
    co_ = std::min(l.start + static_cast<size_t>(want_col_), line_end(target));
  }

  // The size of the text in the buffer's format, kept without building it.
  size_t size() const {
    if (format_ == 0) return chars_ + 2 * (paras_.size() - 1);
    // Every display line ends with CR LF; the tail and an empty last
    // paragraph (the line the cursor went to after the last Enter) add nothing.
    size_t counted = lines_.size() - (tail_ == kNone ? 0 : 1) - (paras_.back().empty() ? 1 : 0);
    return chars_ + 2 * counted;
  }

  std::string serialize() const {
    std::string out;
    if (format_ == 0) {
      for (size_t p = 0; p < paras_.size(); ++p) {
        if (p > 0) out += "\r\n";
        out += paras_[p];
      }
      return out;
    }
    for (const Line& l : lines_) {
      if (l.tail) continue;
      if (l.para + 1 == paras_.size() && paras_[l.para].empty()) continue;
      out.append(paras_[l.para], l.start, l.len);
      out += "\r\n";
    }
    return out;
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

  int left_, top_, width_ = 0, height_ = 0;
  size_t cap_ = 1;
  int format_;
  size_t limit_;
  uint8_t attr_;
  int scroll_ = 0;
  int want_col_ = -1;
  std::vector<std::string> paras_;
  size_t chars_ = 0;
  size_t cp_ = 0, co_ = 0;
  std::vector<Line> lines_;
  size_t tail_ = kNone;
  std::vector<std::string> shown_rows_;  // the text of each row of the area at the last draw
  bool fresh_ = false;                   // shown_rows_ is what the screen holds
};

}  // namespace

int od_multiline_edit(char* buffer, unsigned buffer_size, OdMultiEditOptions* options) {
  if (!buffer || buffer_size == 0) return -1;
  OdMultiEditOptions defaults;
  const OdMultiEditOptions& o = options ? *options : defaults;
  // A full-screen editor needs cursor positioning.
  if (!od::state().term.capabilities().addressable) return -1;
  Editor ed(o, buffer_size);
  if (!ed.area_ok()) return -1;
  ed.load(buffer, strnlen(buffer, buffer_size));
  auto store = [&]() {
    std::string text = ed.text_for_buffer();
    std::memcpy(buffer, text.data(), text.size());
    std::memset(buffer + text.size(), 0, buffer_size - text.size());
  };
  for (;;) {
    ed.draw();
    int k = od_get_input(-1);
    if (k == 0) {
      // No caller to read from any more.
      store();
      return -1;
    }
    if (k == 26 || k == kEscape) {
      // The menu sees the text as it stands; when it ends editing, the
      // buffer stays as the menu left it (empty after an abort).
      store();
      if (!o.menu_callback || o.menu_callback(o.callback_context) != 0) return 0;
      ed.screen_touched();
      continue;
    }
    ed.key(k);
  }
}
