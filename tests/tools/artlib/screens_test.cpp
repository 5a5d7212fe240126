// The default screens in data/ leave room for what the door writes over or
// after them, and fit an 80 x 25 screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/support.h"
#include "tools/artlib/screen_snapshot.h"

namespace fs = std::filesystem;
using artlib_test::blank;
using artlib_test::show_on_fresh_caller;

namespace {

struct Area {
  int top, left, bottom, right;
};

struct Rule {
  // ANSI: areas the door writes over (or draws its windows on), which the
  // art must leave empty, and where the art must leave the cursor when the
  // door's text follows it (0: the door moves the cursor itself).
  std::vector<Area> clear;
  int end_row = 0;
  // Plain: the last row the cursor may be on after the screen, so that the
  // door's text after it still fits on the screen.
  int plain_last_row = 24;
};

const int kAll = 80;

// Worked out from what the door writes after each screen.
const std::map<std::string, Rule>& rules() {
  static const std::map<std::string, Rule> r = {
      // Main menu: written over the art from row 1: two title lines, an empty
      // line, six entries at column 6, "Q)uit to <BBS name>" on row 11,
      // "Which: " on row 13. Plain: 13 rows follow the art.
      {"QAX_FC_1", {{{1, 1, 14, 47}}, 0, 12}},
      // Information submenu: an empty line, then seven rows of menu.
      {"QAX_FC_9", {{{10, 1, 18, 50}}, 10, 18}},
      // Rules: two rows down, then three rows of values from column 1, an
      // empty row and the press-any-key line. Plain: a heading line and an
      // empty line come first.
      {"QAX_FC_7", {{{18, 1, 23, kAll}}, 16, 17}},
      // Goodbye: the press-any-key line on row 10.
      {"QAX_FC_8", {{{10, 1, 10, kAll}}, 0, 24}},
      // Game title: the question window, rows 10-13, columns 5-75.
      {"FREETITL", {{{10, 5, 13, 75}}, 0, 23}},
      // Joining: the door's box, rows 8-13, columns 5-75. Plain: the join
      // dialogue takes about seven rows.
      {"QAX_1", {{{8, 5, 13, 75}}, 0, 17}},
      // Listings: column head, rule, 15 rows and the press-any-key line from
      // row 6; the all-players listing's later pages start one row lower.
      {"QAX_3", {{{6, 1, 24, kAll}}, 6, 12}},
      {"QAX_4", {{{6, 1, 24, kAll}}, 6, 6}},
      {"QAX_10", {{{6, 1, 24, kAll}}, 6, 5}},
      {"QAX_12", {{{6, 1, 24, kAll}}, 6, 5}},
      {"QAX_13", {{{6, 1, 24, kAll}}, 6, 5}},
      // View scores: an empty line, then the menu at column 11 up to column
      // 60, twelve rows.
      {"QAX_6", {{{5, 1, 18, 62}}, 5, 13}},
      // Sending: "To:" on row 7, the editor box over rows 9-23, columns 4-76;
      // the question windows at rows 10-13 before that.
      {"QAX_14", {{{7, 1, 24, kAll}}, 0, 6}},
      // Reading: "From:" on row 6, the text from row 8, 15 rows and the
      // press-any-key line.
      {"QAX_15", {{{6, 1, 24, kAll}}, 0, 7}},
      // Instructions: shown after a cleared screen and followed by the
      // press-any-key line: one screenful.
      {"QAX_FC", {{}, 0, 24}},
  };
  return r;
}

std::vector<std::string> screen_names(const char* ext) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tw_test::source_dir() + "/data")) {
    if (e.path().extension() == ext) names.push_back(e.path().stem().string());
  }
  return names;
}

std::string data_dir() { return tw_test::source_dir() + "/data" DIRSEP; }

}  // namespace

TEST(DefaultScreens, EveryScreenTheDoorShowsIsThereInBothForms) {
  for (const char* name : {"QAX_FC_1", "QAX_FC_7", "QAX_FC_8", "QAX_FC_9", "FREETITL", "QAX_1", "QAX_3", "QAX_4",
                           "QAX_6", "QAX_10", "QAX_12", "QAX_13", "QAX_14", "QAX_15", "QAX_FC"}) {
    for (const char* ext : {".ANS", ".ASC"}) {
      EXPECT_TRUE(fs::is_regular_file(data_dir() + name + ext)) << name << ext;
    }
  }
  // Not a file called QAX_FC alone: that is the program's own name.
  EXPECT_FALSE(fs::exists(data_dir() + "QAX_FC"));
}

TEST(DefaultScreens, AnsiArtLeavesTheDoorsPlacesClear) {
  std::vector<std::string> names = screen_names(".ANS");
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    auto rule = rules().find(name);
    if (rule == rules().end()) {
      ADD_FAILURE() << name << ".ANS: no rule says where the door writes on it";
      continue;
    }
    auto snap = show_on_fresh_caller(name, true, data_dir());
    ASSERT_EQ(snap.shown, 1) << name;
    const od::Screen& s = snap.screen;
    for (const Area& a : rule->second.clear) {
      for (int r = a.top; r <= a.bottom; ++r)
        for (int c = a.left; c <= a.right; ++c)
          EXPECT_TRUE(blank(s.at(r, c))) << name << ": the art reaches " << r << "," << c << ": [" << s.row_text(r)
                                         << "]";
    }
    // Drawn from row 1, nothing in column 80 or on row 25: the art never
    // scrolls, and a terminal that wraps at once after column 80 shows it
    // the same.
    EXPECT_FALSE(s.row_text(1).empty()) << name << ": row 1 is empty (did it scroll?)";
    EXPECT_TRUE(s.row_text(25).empty()) << name << ": row 25 is used";
    for (int r = 1; r <= od::Screen::kRows; ++r) EXPECT_TRUE(blank(s.at(r, 80))) << name << ": column 80, row " << r;
    if (rule->second.end_row) {
      EXPECT_EQ(s.row, rule->second.end_row) << name << ": the door's text starts on the wrong row";
      EXPECT_EQ(s.col, 1) << name;
    }
    EXPECT_LE(s.row, 25) << name;
    EXPECT_EQ(s.attr, 0x07) << name << ": the art does not end with its colours reset";
  }
}

TEST(DefaultScreens, PlainFormsLeaveRoomForTheDoorsText) {
  std::vector<std::string> names = screen_names(".ASC");
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    auto rule = rules().find(name);
    if (rule == rules().end()) {
      ADD_FAILURE() << name << ".ASC: no rule says how much room the door needs after it";
      continue;
    }
    std::string bytes = tw_test::read_file(data_dir() + name + ".ASC");
    for (unsigned char b : bytes) {
      EXPECT_TRUE((b >= 32 && b < 127) || b == '\r' || b == '\n') << name << ".ASC holds byte " << int(b);
    }
    auto snap = show_on_fresh_caller(name, false, data_dir());
    ASSERT_EQ(snap.shown, 1) << name;
    EXPECT_FALSE(snap.screen.row_text(1).empty()) << name << ": row 1 is empty (did it scroll?)";
    EXPECT_LE(snap.screen.row, rule->second.plain_last_row) << name << ".ASC is too long";
    EXPECT_EQ(snap.screen.col, 1) << name << ".ASC does not end with a line end";
  }
}

TEST(DefaultScreens, InstructionsFitOneScreenInBothWaysTheDoorSendsThem) {
  // From the information submenu: od_send_file with the bare identifier.
  for (bool ansi : {true, false}) {
    od_testing::CallerOptions o;
    o.ansi = ansi;
    od_testing::attach_memory_caller(o);
    ASSERT_TRUE(od_send_file((data_dir() + core::kProgramId).c_str())) << ansi;
    const od::Screen& s = od_testing::screen();
    EXPECT_NE(s.row_text(1).find("TARNWICK"), std::string::npos) << "scrolled: [" << s.row_text(1) << "]";
    EXPECT_LE(s.row, 24) << ansi;  // the press-any-key line follows on this row
    EXPECT_EQ(s.col, 1) << ansi;
    // The rules it explains, as the game plays them.
    std::string all = od_testing::screen_text();
    for (const char* text : {"1 + (E+1) x F + E x (E+1) / 2", "A S D F", "Z X C V", "$100", "Maximum Games/Day + 1",
                             "-1 means no limit", "F)orfeit", "S)ave"})
      EXPECT_NE(all.find(text), std::string::npos) << text << (ansi ? " (ANSI)" : " (plain)");
  }
}
