// Saved screens, windows and the pop-up menu.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "door_state.h"
#include "opendoor.h"

namespace {

constexpr int kEnter = '\r';
constexpr int kEscape = 27;

// Decides between the framed menu and the numbered list in od_popup_menu.
bool can_position() { return od::state().term.capabilities().addressable; }

// Removes a window however the function that opened it is left.
class WindowGuard {
 public:
  // close clears the handle, so the destructor after an explicit close removes nothing.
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

// ---------------------------------------------------------------- pop-up menu

struct MenuItem {
  std::string text;  // as shown, without the '^' marks
  int hot = 0;       // hot key in capitals, 0 for none
  int hot_pos = -1;  // position of the hot key in text
};

// Splits on '|'; a '^' is dropped and the character after it becomes the hot key, only the first
// counting. Example: "^Play|e^Xit" gives "Play" with hot 'P' at 0 and "eXit" with hot 'X' at 1. A
// null or empty string yields one empty item, so the list is never empty; a '^' at the very end
// stays as text.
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

// Returns the 1-based number of the first item whose hot key equals the key in capitals, 0 when
// none does; keys outside 1 to 255 never match.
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

// Fills exactly `inner` cells after the left border, padding short text with blanks and cutting
// long text; the hot key's cell gets its own colour.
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
  // A 0 key, Escape or Enter ends with 0; a hot key is tried before a digit, and digits reach only
  // items 1 to 9.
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
  // As wide as the widest item or the title plus four, never wider than the screen less its two
  // border columns; items past kRows - 3 are not shown.
  int inner = static_cast<int>(ttl.size()) + 4;
  for (const MenuItem& it : list) inner = std::max(inner, static_cast<int>(it.text.size()));
  inner = std::min(inner, od::Screen::kCols - 2);
  n = std::min(n, od::Screen::kRows - 3);
  // Keep the whole frame on the screen, off its last row (a terminal
  // scrolls when the bottom-right cell is written).
  left = std::clamp(left, 1, od::Screen::kCols - inner - 1);
  // With n items the frame spans n + 2 rows, so bottom = top + n + 1 is at most kRows - 1; the
  // caps above keep both clamp ranges non-empty.
  top = std::clamp(top, 1, od::Screen::kRows - n - 2);
  int right = left + inner + 1;
  int bottom = top + n + 1;

  od::Terminal& t = od::state().term;
  uint8_t keep_attr = t.attr();
  void* window = od_window_create(left, top, right, bottom, ttl.c_str(), kMenuBorder, kMenuTitle, kMenuText, 0);
  // A window that cannot be created gives 0, the same as Escape.
  if (!window) return 0;
  WindowGuard guard(window);
  int sel = 0;
  for (int i = 0; i < n; ++i) draw_menu_item(list[static_cast<size_t>(i)], top + 1 + i, left, inner, i == sel);
  int chosen = 0;
  for (;;) {
    // The cursor rests on the selected row and output is flushed before each wait.
    t.move_to(top + 1 + sel, left + 1);
    od::after_output();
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
    // The bound keeps items that were cut off from being chosen by their hot keys.
    if (hot != 0 && hot <= n) {
      chosen = hot;
      break;
    }
    // Cursor keys and their keypad digits move the bar, wrapping at both ends: Up on the first of
    // 5 items gives (0 + 4) % 5 = 4. Hot keys are checked first, so an item whose hot key is a
    // digit takes that digit.
    if (k == OD_KEY_UP || k == '8')
      sel = (sel + n - 1) % n;
    else if (k == OD_KEY_DOWN || k == '2')
      sel = (sel + 1) % n;
    else if (k == OD_KEY_HOME || k == '7' || k == OD_KEY_PGUP || k == '9')
      sel = 0;
    else if (k == OD_KEY_END || k == '1' || k == OD_KEY_PGDN || k == '3')
      sel = n - 1;
    // Only the two rows whose highlight changed are redrawn.
    if (sel != old) {
      draw_menu_item(list[static_cast<size_t>(old)], top + 1 + old, left, inner, false);
      draw_menu_item(list[static_cast<size_t>(sel)], top + 1 + sel, left, inner, true);
    }
  }
  // Removal repaints the saved cells and sets the attribute saved with them; keep_attr is set
  // afterwards so the caller's attribute wins.
  guard.close();
  t.set_attr(keep_attr);
  od::after_output();
  return chosen;
}

// ---------------------------------------------------------------- screens and windows

using od::state;

struct OdScreenBuffer {
  od::Screen screen;
};

OdScreenBuffer* od_screen_buffer_new() { return new OdScreenBuffer(); }
void od_screen_buffer_free(OdScreenBuffer* buffer) { delete buffer; }

bool od_save_screen(OdScreenBuffer* buffer) {
  if (!buffer) return false;
  // Copies the terminal's whole screen, cursor and attribute included.
  buffer->screen = state().term.screen();
  return true;
}

bool od_restore_screen(const OdScreenBuffer* buffer) {
  if (!buffer) return false;
  state().term.restore(buffer->screen);
  od::after_output();
  return true;
}

// Rejects a frame that leaves the screen, is narrower than three columns or shorter than two rows.
// The screen as it was is kept in a Window owned by s.windows, and its address is the handle
// od_window_remove looks for.
void* od_window_create(int left, int top, int right, int bottom, const char* title, int border_colour, int title_colour,
                       int inside_colour, int) {
  if (left < 1 || top < 1 || right > od::Screen::kCols || bottom > od::Screen::kRows || right - left < 2 ||
      bottom - top < 1)
    return nullptr;
  od::Terminal& t = state().term;
  od::DoorState& s = state();
  s.windows.push_back(std::make_unique<od::Window>(od::Window{t.screen(), left, top, right, bottom}));
  od::Window* w = s.windows.back().get();
  uint8_t keep_attr = t.attr();
  t.set_attr(static_cast<uint8_t>(border_colour));
  const unsigned char* b = od_control.box_chars;
  std::string ttl = title ? title : "";
  int inner = right - left - 1;
  // The title is cut to the inner width less two so the blanks around it fit, then centred: left
  // 10, right 20 gives inner 9, and " Menu " (6 cells) starts at 11 + (9 - 6) / 2 = 12.
  if (static_cast<int>(ttl.size()) > inner - 2) ttl.resize(static_cast<size_t>(std::max(0, inner - 2)));
  std::string shown = ttl.empty() ? std::string() : " " + ttl + " ";
  int title_start = left + 1 + (inner - static_cast<int>(shown.size())) / 2;
  for (int r = top; r <= bottom; ++r) {
    t.move_to(r, left);
    for (int c = left; c <= right; ++c) {
      if (r == top && !shown.empty() && c >= title_start && c < title_start + static_cast<int>(shown.size())) {
        t.set_attr(static_cast<uint8_t>(title_colour));
        t.put_glyph(static_cast<unsigned char>(shown[static_cast<size_t>(c - title_start)]));
        t.set_attr(static_cast<uint8_t>(border_colour));
        continue;
      }
      unsigned char ch = ' ';
      // box_glyph gives each cell's character and whether it is border; inside cells stay blanks
      // in the inside colour.
      bool border = od::box_glyph(b, r, c, left, top, right, bottom, &ch);
      t.set_attr(static_cast<uint8_t>(border ? border_colour : inside_colour));
      t.put_glyph(ch);
    }
  }
  t.set_attr(keep_attr);
  t.move_to(top + 1, left + 1);
  od::after_output();
  return w;
}

bool od_window_remove(void* window) {
  // Only a window that is open: a stale or doubled handle does nothing.
  od::DoorState& s = state();
  auto it = std::find_if(s.windows.begin(), s.windows.end(),
                         [window](const std::unique_ptr<od::Window>& w) { return w.get() == window; });
  if (it == s.windows.end()) return false;
  od::Window* w = it->get();
  od::Terminal& t = s.term;
  // The frame's rectangle is repainted from the screen saved at creation, then cursor and
  // attribute return to what they were then.
  t.paint_from(w->saved, w->top, w->left, w->bottom, w->right);
  t.move_to(w->saved.row, w->saved.col);
  t.set_attr(w->saved.attr);
  s.windows.erase(it);
  od::after_output();
  return true;
}
