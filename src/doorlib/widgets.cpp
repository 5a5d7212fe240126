// Pop-up menu and multi-line editor.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door_state.h"
#include "opendoor.h"

namespace {

constexpr int kEnter = '\r';
constexpr int kEscape = 27;

bool can_position() { return od::state().term.emulation() != od::Emulation::kAscii; }

// Removes a window however the function that opened it is left.
class WindowGuard {
 public:
  explicit WindowGuard(void* window) : window_(window) {}
  ~WindowGuard() { close(); }
  WindowGuard(const WindowGuard&) = delete;
  WindowGuard& operator=(const WindowGuard&) = delete;
  void close() {
    if (window_) od_window_remove(window_);
    window_ = nullptr;
  }

 private:
  void* window_;
};

void beep() {
  od::state().term.write_text("\a", 1);
  od::send_output(false);
}

// ---------------------------------------------------------------- pop-up menu

struct MenuItem {
  std::string text;  // as shown, without the '^' marks
  int hot = 0;       // hot key in capitals, 0 for none
  int hot_pos = -1;  // position of the hot key in text
};

std::vector<MenuItem> parse_items(const char* items) {
  std::vector<MenuItem> out;
  std::string all = items ? items : "";
  size_t start = 0;
  for (;;) {
    size_t bar = all.find('|', start);
    std::string raw = all.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    MenuItem item;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '^' && i + 1 < raw.size()) {
        if (item.hot == 0) {
          item.hot = std::toupper(static_cast<unsigned char>(raw[i + 1]));
          item.hot_pos = static_cast<int>(item.text.size());
        }
        continue;
      }
      item.text.push_back(raw[i]);
    }
    out.push_back(item);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

int hot_key_item(const std::vector<MenuItem>& items, int key) {
  if (key <= 0 || key > 255) return 0;
  int u = std::toupper(key);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].hot != 0 && items[i].hot == u) return static_cast<int>(i) + 1;
  return 0;
}

constexpr uint8_t kMenuBorder = 0x09;
constexpr uint8_t kMenuTitle = 0x0B;
constexpr uint8_t kMenuText = 0x03;
constexpr uint8_t kMenuHot = 0x0E;
constexpr uint8_t kMenuBar = 0x30;
constexpr uint8_t kMenuBarHot = 0x3E;

void draw_menu_item(const MenuItem& item, int row, int left, int inner, bool selected) {
  od::Terminal& t = od::state().term;
  t.move_to(row, left + 1);
  for (int c = 0; c < inner; ++c) {
    unsigned char ch = c < static_cast<int>(item.text.size()) ? static_cast<unsigned char>(item.text[c]) : ' ';
    bool hot = c == item.hot_pos;
    t.set_attr(selected ? (hot ? kMenuBarHot : kMenuBar) : (hot ? kMenuHot : kMenuText));
    t.put_glyph(ch);
  }
}

// Plain callers get a numbered list and answer with a hot key or a number.
int plain_menu(const char* title, const std::vector<MenuItem>& items) {
  od_disp_str("\r\n");
  if (title && *title) {
    od_disp_str(title);
    od_disp_str("\r\n");
  }
  for (size_t i = 0; i < items.size(); ++i) {
    char num[16];
    std::snprintf(num, sizeof num, "%2d) ", static_cast<int>(i) + 1);
    od_disp_str(num);
    od_disp_str(items[i].text.c_str());
    od_disp_str("\r\n");
  }
  od_disp_str("Choice (Escape to close): ");
  int chosen = 0;
  for (;;) {
    int k = od_get_input(-1);
    if (k == 0 || k == kEscape || k == kEnter) break;
    chosen = hot_key_item(items, k);
    if (chosen == 0 && k >= '1' && k <= '9' && k - '0' <= static_cast<int>(items.size())) chosen = k - '0';
    if (chosen != 0) break;
  }
  od_disp_str("\r\n");
  return chosen;
}

}  // namespace

// `level` and `flags` are accepted for the interface's sake: menus are not
// nested here, and every menu restores the screen beneath it.
int od_popup_menu(const char* title, const char* items, int left, int top, int, unsigned) {
  std::vector<MenuItem> list = parse_items(items);
  int n = static_cast<int>(list.size());
  if (!can_position()) return plain_menu(title, list);

  std::string ttl = title ? title : "";
  int inner = static_cast<int>(ttl.size()) + 4;
  for (const MenuItem& it : list) inner = std::max(inner, static_cast<int>(it.text.size()));
  inner = std::min(inner, od::Screen::kCols - 2);
  n = std::min(n, od::Screen::kRows - 3);
  // Keep the whole frame on the screen, off its last row (a terminal
  // scrolls when the bottom-right cell is written).
  left = std::clamp(left, 1, od::Screen::kCols - inner - 1);
  top = std::clamp(top, 1, od::Screen::kRows - n - 2);
  int right = left + inner + 1;
  int bottom = top + n + 1;

  od::Terminal& t = od::state().term;
  uint8_t keep_attr = t.attr();
  void* window = od_window_create(left, top, right, bottom, ttl.c_str(), kMenuBorder, kMenuTitle, kMenuText, 0);
  if (!window) return 0;
  WindowGuard guard(window);
  int sel = 0;
  for (int i = 0; i < n; ++i) draw_menu_item(list[static_cast<size_t>(i)], top + 1 + i, left, inner, i == sel);
  int chosen = 0;
  for (;;) {
    t.move_to(top + 1 + sel, left + 1);
    od::send_output(false);
    int k = od_get_input(-1);
    int old = sel;
    if (k == 0 || k == kEscape) {
      chosen = 0;
      break;
    }
    if (k == kEnter) {
      chosen = sel + 1;
      break;
    }
    int hot = hot_key_item(list, k);
    if (hot != 0 && hot <= n) {
      chosen = hot;
      break;
    }
    if (k == OD_KEY_UP || k == '8')
      sel = (sel + n - 1) % n;
    else if (k == OD_KEY_DOWN || k == '2')
      sel = (sel + 1) % n;
    else if (k == OD_KEY_HOME || k == '7' || k == OD_KEY_PGUP || k == '9')
      sel = 0;
    else if (k == OD_KEY_END || k == '1' || k == OD_KEY_PGDN || k == '3')
      sel = n - 1;
    if (sel != old) {
      draw_menu_item(list[static_cast<size_t>(old)], top + 1 + old, left, inner, false);
      draw_menu_item(list[static_cast<size_t>(sel)], top + 1 + sel, left, inner, true);
    }
  }
  guard.close();
  t.set_attr(keep_attr);
  od::send_output(false);
  return chosen;
}

// ---------------------------------------------------------------- multi-line editor

namespace {

// The text is kept as paragraphs (the pieces between hard line ends) and
// laid out into display lines by word wrap after every change.
class Editor {
 public:
  Editor(const OdMultiEditOptions& o, unsigned buffer_size)
      : left_(o.area_left), top_(o.area_top), format_(o.text_format), limit_(static_cast<size_t>(buffer_size) - 1) {
    int right = std::min(o.area_right, od::Screen::kCols);
    int bottom = std::min(o.area_bottom, od::Screen::kRows);
    width_ = right - left_ + 1;
    height_ = bottom - top_ + 1;
    cap_ = width_ - 1;  // the last column stays free for the cursor
    attr_ = od::state().term.attr();
  }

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
    cp_ = paras_.size() - 1;
    co_ = paras_[cp_].size();
    layout();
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
    Snapshot before{paras_, cp_, co_};
    size_t size_before = serialize().size();
    bool vertical = false;
    switch (k) {
      case '\r':
        paras_.insert(paras_.begin() + static_cast<long>(cp_) + 1, paras_[cp_].substr(co_));
        paras_[cp_].erase(co_);
        ++cp_;
        co_ = 0;
        break;
      case 8:
        if (co_ > 0) {
          paras_[cp_].erase(--co_, 1);
        } else if (cp_ > 0) {
          co_ = paras_[cp_ - 1].size();
          paras_[cp_ - 1] += paras_[cp_];
          paras_.erase(paras_.begin() + static_cast<long>(cp_));
          --cp_;
        }
        break;
      case 127:
      case OD_KEY_DELETE:
        if (co_ < paras_[cp_].size()) {
          paras_[cp_].erase(co_, 1);
        } else if (cp_ + 1 < paras_.size()) {
          paras_[cp_] += paras_[cp_ + 1];
          paras_.erase(paras_.begin() + static_cast<long>(cp_) + 1);
        }
        break;
      case 9: {
        int col = column();
        paras_[cp_].insert(co_, static_cast<size_t>(8 - col % 8), ' ');
        co_ += static_cast<size_t>(8 - col % 8);
        break;
      }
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
        move_lines(-1);
        vertical = true;
        break;
      case OD_KEY_DOWN:
      case 24:  // Ctrl-X
        move_lines(1);
        vertical = true;
        break;
      case OD_KEY_PGUP:
        move_lines(-height_);
        vertical = true;
        break;
      case OD_KEY_PGDN:
        move_lines(height_);
        vertical = true;
        break;
      case OD_KEY_HOME:
        co_ = lines_[static_cast<size_t>(cursor_line())].start;
        break;
      case OD_KEY_END:
        co_ = line_end(static_cast<size_t>(cursor_line()));
        break;
      default:
        if (k >= 32 && k <= 255 && k != 127) {
          paras_[cp_].insert(co_, 1, static_cast<char>(k));
          ++co_;
        }
        break;
    }
    if (!vertical) want_col_ = -1;
    layout();
    size_t size_after = serialize().size();
    if (size_after > limit_ && size_after > size_before) {
      // Would not fit the buffer: the change is refused.
      paras_ = std::move(before.paras);
      cp_ = before.cp;
      co_ = before.co;
      layout();
      beep();
    }
  }

  void draw() {
    int cl = cursor_line();
    if (cl < scroll_) scroll_ = cl;
    if (cl >= scroll_ + height_) scroll_ = cl - height_ + 1;
    od::Terminal& t = od::state().term;
    od::Screen want = t.screen();
    for (int r = 0; r < height_; ++r) {
      size_t li = static_cast<size_t>(scroll_ + r);
      const Line* line = li < lines_.size() ? &lines_[li] : nullptr;
      for (int c = 0; c < width_; ++c) {
        unsigned char ch = ' ';
        if (line && static_cast<size_t>(c) < line->len)
          ch = static_cast<unsigned char>(paras_[line->para][line->start + static_cast<size_t>(c)]);
        want.at(top_ + r, left_ + c) = od::Cell{ch, attr_};
      }
    }
    t.paint_from(want, top_, left_, top_ + height_ - 1, left_ + width_ - 1);
    t.set_attr(attr_);
    t.move_to(top_ + cl - scroll_, left_ + column());
    od::send_output(false);
  }

 private:
  struct Line {
    size_t para, start, len;
    bool last;  // the paragraph's last display line
    bool tail;  // an empty line after a full last line (holds only the cursor)
  };
  struct Snapshot {
    std::vector<std::string> paras;
    size_t cp, co;
  };

  void layout() {
    lines_.clear();
    const size_t cap = static_cast<size_t>(cap_);
    for (size_t p = 0; p < paras_.size(); ++p) {
      const std::string& s = paras_[p];
      size_t n = s.size(), start = 0;
      if (n == 0) lines_.push_back({p, 0, 0, false, false});
      while (start < n) {
        if (n - start <= cap) {
          lines_.push_back({p, start, n - start, false, false});
          break;
        }
        // Break after the last blank that still fits (it may hang just
        // past the last column), or cut a word longer than the line.
        size_t k = s.rfind(' ', start + cap);
        size_t end = (k != std::string::npos && k >= start) ? k + 1 : start + cap;
        lines_.push_back({p, start, end - start, false, false});
        start = end;
      }
      // A last line that ends in a blank hanging past the last column gets an
      // empty line below for the cursor, while the cursor is at its end.
      if (lines_.back().len > cap && p == cp_ && co_ == n) lines_.push_back({p, n, 0, false, true});
      lines_.back().last = true;
    }
  }

  int cursor_line() const {
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Line& l = lines_[i];
      if (l.para != cp_) continue;
      if (co_ >= l.start && (co_ < l.start + l.len || (l.last && co_ == l.start + l.len))) return static_cast<int>(i);
    }
    return static_cast<int>(lines_.size()) - 1;
  }

  int column() const { return static_cast<int>(co_ - lines_[static_cast<size_t>(cursor_line())].start); }

  // The furthest offset the cursor may take on a display line.
  size_t line_end(size_t li) const {
    const Line& l = lines_[li];
    if (l.last || l.len == 0) return l.start + l.len;
    return l.start + l.len - 1;
  }

  void move_lines(int delta) {
    int cl = cursor_line();
    if (want_col_ < 0) want_col_ = column();
    int target = std::clamp(cl + delta, 0, static_cast<int>(lines_.size()) - 1);
    const Line& l = lines_[static_cast<size_t>(target)];
    cp_ = l.para;
    co_ = std::min(l.start + static_cast<size_t>(want_col_), line_end(static_cast<size_t>(target)));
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
    // Every display line ends with CR LF; an empty last paragraph (the
    // line the cursor went to after the last Enter) adds nothing.
    for (const Line& l : lines_) {
      if (l.tail) continue;
      if (l.para + 1 == paras_.size() && paras_[l.para].empty()) continue;
      out.append(paras_[l.para], l.start, l.len);
      out += "\r\n";
    }
    return out;
  }

  int left_, top_, width_ = 0, height_ = 0, cap_ = 0;
  int format_;
  size_t limit_;
  uint8_t attr_;
  int scroll_ = 0;
  int want_col_ = -1;
  std::vector<std::string> paras_;
  size_t cp_ = 0, co_ = 0;
  std::vector<Line> lines_;
};

}  // namespace

int od_multiline_edit(char* buffer, unsigned buffer_size, OdMultiEditOptions* options) {
  if (!buffer || buffer_size == 0) return -1;
  OdMultiEditOptions defaults;
  const OdMultiEditOptions& o = options ? *options : defaults;
  // A full-screen editor needs cursor positioning.
  if (!can_position()) return -1;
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
      continue;
    }
    ed.key(k);
  }
}
