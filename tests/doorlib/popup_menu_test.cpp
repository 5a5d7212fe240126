#include <gtest/gtest.h>

#include <string>

#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "doorlib/watching_caller.h"

namespace {

const char* kItems = " /^S Save Message | /^A Abort Message | /^C Color Help | /^? Display Help ";
const char* kTitle = "Editor Help (Use NumPad or Arrows)";

int run_menu(const std::string& keys) {
  od_testing::caller().add_input(keys);
  return od_popup_menu(kTitle, kItems, 1, 1, 1, 1);
}

struct Choice {
  const char* keys;
  int item;
};

TEST(PopupMenu, ChoosesByHotKeyArrowsAndEnter) {
  const Choice cases[] = {
      {"\r", 1},  // Enter takes the highlighted first item
      {"c", 3},   // hot key, either case
      {"C", 3},
      {"?", 4},
      {"\x1b[B\x1b[B\r", 3},  // two down, Enter
      {"\x1b[A\r", 4},        // up from the first wraps to the last
      {"\x1b[B\x1b[A\r", 1},
      {"22\r", 3},       // the number pad's 2 and 8 move too
      {"x\x1b[B\r", 2},  // an unknown key changes nothing
      {"\x1b", 0},       // Escape cancels
      {"\x1b[B\x1b", 0},
  };
  for (const Choice& c : cases) {
    od_testing::attach_memory_caller();
    EXPECT_EQ(run_menu(c.keys), c.item) << "keys " << ::testing::PrintToString(std::string(c.keys));
  }
}

TEST(PopupMenu, DrawsAFramedMenuAndRestoresTheScreenBeneath) {
  od_testing::attach_memory_caller();
  for (int r = 1; r <= 8; ++r) {
    od_set_cursor(r, 1);
    od_printf("row %d underneath the menu, some text that is long enough", r);
  }
  od_set_cursor(20, 5);
  std::string before = od_testing::screen_text();
  EXPECT_EQ(run_menu("a"), 2);
  EXPECT_EQ(od_testing::screen_text(), before);
  EXPECT_EQ(od_testing::screen().row, 20);
  EXPECT_EQ(od_testing::screen().col, 5);

  // What the caller sees while the menu waits.
  od_testing::attach_memory_caller();
  widgets_test::WatchingCaller& w = widgets_test::watch({});
  EXPECT_THROW(od_popup_menu(kTitle, kItems, 1, 1, 1, 1), od_testing::ExitCalled);
  ASSERT_EQ(w.seen.size(), 1u);
  const od::Screen& menu = w.seen[0];
  EXPECT_NE(menu.row_text(1).find(kTitle), std::string::npos);
  EXPECT_EQ(menu.row_text(2).substr(1, 15), " /S Save Messag");
  EXPECT_NE(menu.row_text(5).find("/? Display Help"), std::string::npos);
  EXPECT_EQ(menu.at(6, 1).ch, 0xC0);  // bottom-left corner
  EXPECT_EQ(menu.row_text(7), "");
  // The first item is highlighted, the others are not; hot keys stand out.
  EXPECT_NE(menu.at(2, 3).attr, menu.at(3, 3).attr);
  EXPECT_NE(menu.at(3, 4).attr, menu.at(3, 3).attr);
  // Left by a caller who hung up, the menu still gives the screen back.
  EXPECT_EQ(od_testing::screen_text(), "");
}

TEST(PopupMenu, StaysOnTheScreenNearTheEdges) {
  od_testing::attach_memory_caller();
  widgets_test::WatchingCaller& w = widgets_test::watch({});
  EXPECT_THROW(od_popup_menu("T", "^One|^Two", 78, 25, 1, 0), od_testing::ExitCalled);
  ASSERT_EQ(w.seen.size(), 1u);
  // Moved left and up so that the whole frame fits, off the last row.
  EXPECT_NE(w.seen[0].row_text(23).find("Two"), std::string::npos);
  EXPECT_EQ(w.seen[0].at(24, 80).ch, 0xD9);
  EXPECT_EQ(w.seen[0].row_text(25), "");
}

TEST(PopupMenu, PlainCallerAnswersByHotKeyOrNumber) {
  od_testing::CallerOptions plain;
  plain.ansi = false;
  od_testing::attach_memory_caller(plain);
  EXPECT_EQ(run_menu("a"), 2);
  std::string out = od_testing::caller().output();
  EXPECT_NE(out.find(kTitle), std::string::npos);
  EXPECT_NE(out.find(" 3)  /C Color Help"), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);

  od_testing::attach_memory_caller(plain);
  EXPECT_EQ(run_menu("9q4"), 4);  // keys that choose nothing are passed over
  od_testing::attach_memory_caller(plain);
  EXPECT_EQ(run_menu("\x1b"), 0);
}

}  // namespace
