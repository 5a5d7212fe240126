#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "doorlib/opendoor.h"
#include "doorlib/testing.h"

namespace {

OdMultiEditOptions area(int left, int top, int right, int bottom, int format = 0) {
  OdMultiEditOptions o;
  o.area_left = left;
  o.area_top = top;
  o.area_right = right;
  o.area_bottom = bottom;
  o.text_format = format;
  return o;
}

// Edits `initial` with the keys (Ctrl-Z ends, no menu) and returns the text.
std::string edit(const std::string& initial, const std::string& keys, OdMultiEditOptions o) {
  char buffer[400];
  std::memset(buffer, 0, sizeof buffer);
  std::memcpy(buffer, initial.data(), initial.size());
  od_testing::caller().add_input(keys);
  EXPECT_EQ(od_multiline_edit(buffer, sizeof buffer, &o), 0);
  return buffer;
}

TEST(MultilineEdit, WrapsWordsInsideItsArea) {
  od_testing::attach_memory_caller();
  std::string typed = "the quick brown fox jumps over the lazy dog";
  EXPECT_EQ(edit("", typed + "\x1a", area(5, 10, 25, 14)), typed);
  EXPECT_EQ(od_testing::row(10), "    the quick brown fox");
  EXPECT_EQ(od_testing::row(11), "    jumps over the lazy");
  EXPECT_EQ(od_testing::row(12), "    dog");
  EXPECT_EQ(od_testing::row(9), "");
  EXPECT_EQ(od_testing::row(13), "");

  // Text format 1 ends every line as shown with CR LF.
  od_testing::attach_memory_caller();
  EXPECT_EQ(edit("", typed + "\x1a", area(5, 10, 25, 14, 1)),
            "the quick brown fox \r\njumps over the lazy \r\ndog\r\n");

  // A word longer than a line is cut where the line ends.
  od_testing::attach_memory_caller();
  EXPECT_EQ(edit("", "abcdefghijklmnopqrstuvwxyz\x1a", area(1, 1, 11, 5)), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(od_testing::row(1), "abcdefghij");
  EXPECT_EQ(od_testing::row(2), "klmnopqrst");
  EXPECT_EQ(od_testing::row(3), "uvwxyz");

  // A blank that ends a full line takes no line of its own...
  od_testing::attach_memory_caller();
  EXPECT_EQ(edit("abcd efgh \r\nnext", "\x1a", area(1, 1, 10, 5)), "abcd efgh \r\nnext");
  EXPECT_EQ(od_testing::screen_text(), "abcd efgh\nnext\n");
  // ...unless the cursor stands after it.
  od_testing::attach_memory_caller();
  EXPECT_EQ(edit("abcd efgh ", "\x1a", area(1, 1, 10, 5)), "abcd efgh ");
  EXPECT_EQ(od_testing::screen().row, 2);
  EXPECT_EQ(od_testing::screen().col, 1);
  od_testing::attach_memory_caller();
  EXPECT_EQ(edit("abcd efgh ", "x\x1a", area(1, 1, 10, 5)), "abcd efgh x");
  EXPECT_EQ(od_testing::screen_text(), "abcd efgh\nx\n");
}

struct EditCase {
  const char* initial;
  const char* keys;
  const char* expected;
};

TEST(MultilineEdit, EditingKeys) {
  // The cursor starts at the end of the text.
  const EditCase cases[] = {
      {"", "ab\rcd", "ab\r\ncd"},
      {"", "\b\bx", "x"},  // Backspace with nothing before it
      {"abc", "\b\b", "a"},
      {"ab\r\ncd", "\x1b[H\b", "abcd"},             // Home, Backspace joins the lines
      {"abcd", "\x1b[D\x1b[D\x1b[3~", "abd"},       // Delete takes the character under the cursor
      {"abcd", "\x1b[D\x1b[D\x7f", "abd"},          // so does DEL
      {"ab\r\ncd", "\x1b[A\x1b[F\x1b[3~", "abcd"},  // Delete at the end of a line joins the next
      {"abc", "\x1b[H\x1b[CX", "aXbc"},
      {"one\r\ntwo", "\x1b[A\x1b[HZ", "Zone\r\ntwo"},
      {"one\r\ntwo", "\x1b[A\x1b[B\x1b[DX", "one\r\ntwXo"},
      {"abcdef\r\nxy", "\x1b[A\x1b[F\x1b[B!", "abcdef\r\nxy!"},  // down keeps to the shorter line
      {"ab", "\tc", "ab      c"},                                // Tab to the next multiple of 8
      {"one\ntwo\rthree", "", "one\r\ntwo\r\nthree"},            // any line end read, CR LF written
      {"", "\x1b[A\x1b[B\x1b[D\x1b[C\x1b[3~\b", ""},             // keys with nothing to act on
  };
  for (const EditCase& c : cases) {
    od_testing::attach_memory_caller();
    EXPECT_EQ(edit(c.initial, std::string(c.keys) + "\x1a", area(1, 1, 40, 5)), c.expected)
        << "initial " << ::testing::PrintToString(std::string(c.initial)) << " keys "
        << ::testing::PrintToString(std::string(c.keys));
  }
}

TEST(MultilineEdit, ScrollsWhenTheTextIsTallerThanTheArea) {
  od_testing::attach_memory_caller();
  EXPECT_EQ(edit("", "1\r2\r3\r4\r5\x1a", area(1, 1, 20, 3)), "1\r\n2\r\n3\r\n4\r\n5");
  EXPECT_EQ(od_testing::screen_text(), "3\n4\n5\n");
  EXPECT_EQ(od_testing::screen().row, 3);

  od_testing::attach_memory_caller();
  EXPECT_EQ(edit("1\r\n2\r\n3\r\n4\r\n5", "\x1b[A\x1b[A\x1b[A\x1a", area(1, 1, 20, 3)), "1\r\n2\r\n3\r\n4\r\n5");
  EXPECT_EQ(od_testing::screen_text(), "2\n3\n4\n");
  EXPECT_EQ(od_testing::screen().row, 1);

  // Page Down goes a whole area further.
  od_testing::attach_memory_caller();
  edit("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", "\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[6~\x1a", area(1, 1, 20, 3));
  EXPECT_EQ(od_testing::screen_text(), "2\n3\n4\n");
  EXPECT_EQ(od_testing::screen().row, 3);
}

TEST(MultilineEdit, NeverWritesPastTheBufferSize) {
  struct SizeCase {
    unsigned size;
    int format;
    const char* keys;
    const char* expected;
  };
  const SizeCase cases[] = {
      {10, 0, "abcdefghijklmn", "abcdefghi"},
      {10, 1, "abcdefghijklmn", "abcdefg\r\n"},  // the CR LF counts
      {6, 0, "ab\rcd\ref", "ab\r\nc"},
      {1, 0, "abc", ""},
  };
  for (const SizeCase& c : cases) {
    od_testing::attach_memory_caller();
    std::vector<char> buffer(c.size + 8, '#');
    buffer[0] = '\0';
    od_testing::caller().add_input(std::string(c.keys) + "\x1a");
    OdMultiEditOptions o = area(1, 1, 40, 5, c.format);
    EXPECT_EQ(od_multiline_edit(buffer.data(), c.size, &o), 0);
    EXPECT_STREQ(buffer.data(), c.expected) << c.keys;
    EXPECT_EQ(std::string(buffer.data() + c.size, 8), "########") << c.keys;
    EXPECT_NE(od_testing::caller().output().find('\a'), std::string::npos) << "a refused key beeps";
  }

  // A text that had been too long for its format is cut at a line end.
  od_testing::attach_memory_caller();
  char small[12] = "abcd\r\nefgh";
  od_testing::caller().add_input("\x1a");
  OdMultiEditOptions o = area(1, 1, 40, 5, 1);
  od_multiline_edit(small, sizeof small, &o);
  EXPECT_STREQ(small, "abcd\r\n");
}

struct MenuLog {
  std::vector<std::string> seen;
  std::vector<int> answers;
  char* buffer = nullptr;
  bool clear_screen = false;  // on the first call
};

int menu(void* context) {
  auto* log = static_cast<MenuLog*>(context);
  log->seen.emplace_back(log->buffer);
  if (log->clear_screen && log->seen.size() == 1) od_clr_scr();  // draws over the editor
  int answer = log->answers[log->seen.size() - 1];
  if (answer == 2) {
    std::memset(log->buffer, 0, 100);  // an abort empties the buffer
    return 1;
  }
  return answer;
}

TEST(MultilineEdit, MenuCallbackOnCtrlZAndEscape) {
  od_testing::attach_memory_caller();
  char buffer[100] = {};
  MenuLog log;
  log.buffer = buffer;
  log.answers = {0, 1};
  log.clear_screen = true;
  OdMultiEditOptions o = area(3, 3, 40, 6);
  o.menu_callback = menu;
  o.callback_context = &log;
  od_testing::caller().add_input("ab\x1a");
  od_testing::caller().add_input("cd\x1b");
  EXPECT_EQ(od_multiline_edit(buffer, sizeof buffer, &o), 0);
  ASSERT_EQ(log.seen.size(), 2u);
  EXPECT_EQ(log.seen[0], "ab");    // the menu sees the text so far
  EXPECT_EQ(log.seen[1], "abcd");  // editing went on after a 0
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(od_testing::row(3), "  abcd");  // redrawn after the menu cleared the screen

  // Whatever the menu leaves in the buffer when it ends editing stays.
  od_testing::attach_memory_caller();
  char other[100] = {};
  MenuLog abort_log;
  abort_log.buffer = other;
  abort_log.answers = {2};
  o.callback_context = &abort_log;
  od_testing::caller().add_input("some text\x1a");
  od_multiline_edit(other, sizeof other, &o);
  EXPECT_STREQ(other, "");
}

// The display lines of a text laid out from scratch, `cap` characters to a
// line (a blank may hang one past it), as the editor must show them.
std::vector<std::string> fresh_layout(const std::string& text, size_t cap) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (;;) {
    size_t end = text.find("\r\n", from);
    std::string p = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    size_t start = 0;
    if (p.empty()) lines.emplace_back();
    while (start < p.size()) {
      size_t stop = start + cap;
      if (p.size() - start > cap) {
        for (size_t i = start + cap + 1; i-- > start;)
          if (p[i] == ' ') {
            stop = i + 1;
            break;
          }
      } else {
        stop = p.size();
      }
      lines.push_back(p.substr(start, stop - start));
      start = stop;
    }
    if (end == std::string::npos) return lines;
    from = end + 2;
  }
}

struct LayoutCheck {
  char* buffer;
  int checked = 0;
};

// The screen shows 20 lines of the fresh layout, from wherever the view scrolled to.
int compare_layout(void* context) {
  auto* check = static_cast<LayoutCheck*>(context);
  std::vector<std::string> lines = fresh_layout(check->buffer, 20);
  for (std::string& l : lines)
    while (!l.empty() && l.back() == ' ') l.pop_back();
  for (size_t top = 0; top < lines.size(); ++top) {
    bool same = true;
    for (size_t i = 0; i < 20 && same; ++i)
      same = od_testing::row(static_cast<int>(i) + 1) == (top + i < lines.size() ? lines[top + i] : "");
    if (same) {
      ++check->checked;
      return 0;
    }
  }
  ADD_FAILURE() << "the screen shows no part of the layout of [" << check->buffer << "]:\n"
                << od_testing::screen_text();
  return 1;
}

TEST(MultilineEdit, EveryEditShowsTheLayoutAFreshWrapWouldGive) {
  // Keys anywhere in the text; after each one the menu (Ctrl-Z) compares
  // the screen with the whole text wrapped anew.
  od_testing::attach_memory_caller();
  std::mt19937 rng(7);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const char* const kMoves[] = {"\x1b[D", "\x1b[C", "\x1b[A", "\x1b[B", "\x1b[H", "\x1b[F", "\x1b[3~", "\b", "\r"};
  for (int i = 0; i < 1500; ++i) {
    int k = pick(20);
    std::string key = k < 9 ? std::string(1, static_cast<char>('a' + pick(26))) : k < 13 ? " " : kMoves[pick(9)];
    od_testing::caller().add_input(key + "\x1a");
  }
  char buffer[300] = {};
  LayoutCheck check{buffer};
  OdMultiEditOptions o = area(1, 1, 21, 20);
  o.menu_callback = compare_layout;
  o.callback_context = &check;
  // The caller hangs up after the last key.
  EXPECT_THROW(od_multiline_edit(buffer, sizeof buffer, &o), od_testing::ExitCalled);
  EXPECT_EQ(check.checked, 1500);
}

TEST(MultilineEdit, NeedsACursorPositioningTerminal) {
  od_testing::CallerOptions plain;
  plain.ansi = false;
  od_testing::attach_memory_caller(plain);
  char buffer[20] = "keep me";
  od_testing::caller().add_input("xyz\x1a");
  OdMultiEditOptions o;
  EXPECT_EQ(od_multiline_edit(buffer, sizeof buffer, &o), -1);
  EXPECT_STREQ(buffer, "keep me");
}

}  // namespace
