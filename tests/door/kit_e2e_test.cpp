// The default screens under the real program: QAX_FC runs on a data folder
// holding the screens of data/, a terminal emulator shows what a caller
// sees, and every text the door writes over or after a screen must stand
// whole on the rows it belongs to, with the art around it intact.
//
// With TARNWICK_KIT_SNAPSHOTS=<folder> each checked screen is also saved
// there as an .ANS file (for a look with an ANSI viewer).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "harness/pty_harness.h"
#include "support/support.h"

namespace fs = std::filesystem;
using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;

namespace {

const char kBbs[] = "Kit Test BBS";

Options door(const tw_test::TempDir& dir) {
  for (const auto& e : fs::directory_iterator(tw_test::source_dir() + "/data")) {
    std::string ext = e.path().extension().string();
    if (ext == ".ANS" || ext == ".ASC") fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
  }
  tw_test::write_file("QAX_FC.CFG", std::string("SysopName Kit Sysop\nSystemName ") + kBbs +
                                        "\nMaxGames 5\nLength 30\nLeague 001\nTotalNodes 1\n");
  Options o;
  // -C: code page 437 bytes, as a BBS terminal takes them.
  o.argv = {tw_test::bin_dir() + "/QAX_FC", "-L", "-N", "1", "-C"};
  o.cwd = dir.path();
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  return o;
}

// The cells of row r from column `from` to column `to`, as UTF-8.
std::string cells(const Harness& h, int r, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += h.cell(r, c).text;
  return s;
}

std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The door's text at (r, c), followed by blanks up to column `to`: nothing of
// the art on the cells the door writes or leaves empty.
void expect_door_text(const Harness& h, int r, int c, const std::string& text, int to) {
  EXPECT_EQ(cells(h, r, c, to), padded(text, static_cast<size_t>(to - c + 1))) << "row " << r << "\n"
                                                                               << h.screen_text();
}

void expect_art(const Harness& h, int r, const std::string& text) {
  EXPECT_NE(h.row(r).find(text), std::string::npos) << "art on row " << r << " [" << text << "]\n" << h.screen_text();
}

void snapshot(const Harness& h, const std::string& name) {
  const char* dir = std::getenv("TARNWICK_KIT_SNAPSHOTS");
  if (!dir || !*dir) return;
  static std::map<unsigned, unsigned char> to_cp437;
  if (to_cp437.empty()) {
    for (int b = 255; b >= 1; --b) to_cp437[tw_harness::cp437_glyph(static_cast<unsigned char>(b))] = b;
    to_cp437[0x20] = ' ';
  }
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string out;
  for (int r = 1; r <= 25; ++r) {
    out += "\x1b[" + std::to_string(r) + ";1H";
    for (int c = 1; c <= (r == 25 ? 79 : 80); ++c) {
      int a = h.pc_attr(r, c);
      out += "\x1b[0;" + std::string(a & 8 ? "1;" : "") + "3" + std::to_string(kAnsi[a & 7]) + ";4" +
             std::to_string(kAnsi[(a >> 4) & 7]) + "m";
      auto it = to_cp437.find(h.screen().code_point(r, c));
      out += static_cast<char>(it == to_cp437.end() ? '?' : it->second);
    }
  }
  out += "\x1b[0m";
  fs::create_directories(dir);
  tw_test::write_file(std::string(dir) + "/" + name + ".ANS", out);
}

void wait(Harness& h, const std::string& text) {
  ASSERT_TRUE(h.wait_for_text(text)) << text << "\n" << h.screen_text();
}

// Lets the screen settle: waits until `text` is there and no more output comes.
void settle(Harness& h, const std::string& text) {
  wait(h, text);
  for (int i = 0; i < 50; ++i) {
    size_t before = h.raw_output().size();
    if (!h.pump(200) || h.raw_output().size() == before) break;
  }
}

void join(Harness& h) {
  wait(h, "Please enter your name:");
  h.send("Kit Tester\r");
  settle(h, "Would you like to join the Tournament");
}

}  // namespace

TEST(KitE2E, MenusListingsAndTitlesStandClearOfTheArt) {
  tw_test::TempDir dir;
  Harness h(door(dir));
  join(h);
  // Joining: the door's box over rows 8-13, the art above and below it.
  snapshot(h, "01-join");
  EXPECT_EQ(cells(h, 9, 7, 14), "WELCOME!");
  EXPECT_NE(h.cell(8, 5).text, " ");  // the box corners
  EXPECT_NE(h.cell(13, 75).text, " ");
  expect_art(h, 7, "The FreeCell Tournament");
  expect_art(h, 17, "Every player starts at $0.");
  h.send("Y");
  wait(h, "Please enter the handle you want to use:");
  h.send("Kit\r");
  wait(h, "read the instructions");
  h.send("Y");

  // The instructions, then the press-any-key line on the row after them.
  settle(h, "Press any key to continue");
  snapshot(h, "02-instructions");
  expect_art(h, 1, "How to play FreeCell");
  EXPECT_NE(h.row(h.find_row("Press any key to continue") - 1).find("a new tournament starts"), std::string::npos)
      << h.screen_text();
  h.send(" ");

  // Main menu: written over the art from row 1.
  settle(h, "Which:");
  snapshot(h, "03-main-menu");
  const char* menu[] = {"Copyright (C) 2026 The Tarnwick Developers",
                        "Tarnwick v1.10",
                        "",
                        "     C)ompeting BBSs",
                        "     I)nformation and Instructions",
                        "     P)lay the Game",
                        "     L)ist Tournament Players",
                        "     S)end a message",
                        "     V)iew Scores",
                        "",
                        "     Q)uit to Kit Test BBS",
                        "",
                        "     Which:"};
  for (int r = 1; r <= 13; ++r) expect_door_text(h, r, 1, menu[r - 1], 47);
  EXPECT_EQ(h.cell(1, 49).text, "\u2554");
  expect_art(h, 11, "Every card home");
  EXPECT_NE(h.row(18).find("\u2588"), std::string::npos) << h.screen_text();

  // Information submenu: an empty line and the entries after the art.
  h.send("I");
  settle(h, "Which [Q]:");
  snapshot(h, "04-information");
  expect_art(h, 8, "Information and Instructions");
  const char* info[] = {"     I)nformation on Tarnwick v1.10",
                        "     L)ist Instructions",
                        "     R)ules of the Tournament",
                        "",
                        "     Q)uit",
                        "",
                        "     Which [Q]:"};
  for (int i = 0; i < 7; ++i) expect_door_text(h, 11 + i, 1, info[i], 50);
  expect_art(h, 19, "Read the instructions");

  // Rules: the values two rows below the art.
  h.send("R");
  settle(h, "Maximum Games/Day");
  snapshot(h, "05-rules");
  expect_art(h, 1, "Rules of the Tournament");
  expect_art(h, 17, "The following are in effect for this Tournament:");
  EXPECT_EQ(h.row(19), "          Tournament Length : 30 days");
  EXPECT_EQ(h.row(20).substr(0, 30), "          Current Day       : ");
  EXPECT_EQ(h.row(21).substr(0, 31), "          Maximum Games/Day : 5");
  settle(h, "Press any key to continue");
  EXPECT_EQ(h.row(22), "");
  EXPECT_EQ(h.row(23), "                         < Press any key to continue >");
  h.send(" ");
  settle(h, "Which [Q]:");

  // The credits: every line inside the box from column 5 to 75.
  h.send("I");
  settle(h, "Press any key to continue");
  snapshot(h, "05b-credits");
  EXPECT_NE(h.cell(1, 5).text, " ");
  EXPECT_NE(h.cell(13, 75).text, " ");
  for (int r = 2; r <= 12; ++r) {
    EXPECT_NE(h.cell(r, 5).text, " ") << r;
    EXPECT_NE(h.cell(r, 75).text, " ") << r << "\n" << h.screen_text();
    EXPECT_EQ(cells(h, r, 76, 80), "     ") << r << "\n" << h.screen_text();
  }
  EXPECT_EQ(cells(h, 5, 7, 35), "FreeCell for the whole board:");
  EXPECT_EQ(cells(h, 6, 7, 48), "every card home pays, every win pays more.");
  h.send(" ");
  settle(h, "Which [Q]:");

  // The instructions from the submenu: sent as a file, the same screenful.
  h.send("L");
  settle(h, "Press any key to continue");
  expect_art(h, 1, "How to play FreeCell");
  h.send(" ");
  settle(h, "Which [Q]:");
  h.send("Q");
  settle(h, "Which:");

  // View scores: the menu after the header, the trophy beside it.
  h.send("V");
  settle(h, "Which [Q]:");
  snapshot(h, "06-view-scores");
  expect_art(h, 2, "View Scores");
  expect_door_text(h, 6, 1, "          1) All player scores for this tournament", 62);
  expect_door_text(h, 8, 1, "          3) Top 15 players on all BBS's for this tournament", 62);
  expect_door_text(h, 13, 1, "          L)ast tournaments top 15 BBSs and top 15 players", 62);
  expect_door_text(h, 17, 1, "          Which [Q]:", 62);
  expect_art(h, 15, "No. 1");

  // A listing: column head, rule and rows from row 6.
  h.send("1");
  settle(h, "Press any key to continue");
  snapshot(h, "07-listing");
  expect_art(h, 2, "All Players in this Tournament");
  EXPECT_EQ(h.row(6), "  Rank  Player's Handle        Wealth        BBS Name");
  EXPECT_EQ(
      cells(h, 7, 1, 80), std::string() + [] {
        std::string rule;
        for (int i = 0; i < 79; ++i) rule += "\u2500";
        return rule + " ";
      }());
  EXPECT_EQ(h.row(8).substr(0, 30), "    1   Kit                  $");
  h.send(" ");
  settle(h, "Which [Q]:");
  h.send("Q");
  settle(h, "Which:");

  // Competing BBSs without a league.
  h.send("C");
  settle(h, "Press any key to continue");
  snapshot(h, "08-competing");
  EXPECT_EQ(h.row(2), "This tournament is played on this BBS alone: there is no league of BBSs to list.");
  h.send(" ");
  settle(h, "Which:");

  // The game title with the question window over its middle.
  h.send("P");
  settle(h, "Do you need instructions");
  snapshot(h, "09-game-title");
  EXPECT_NE(cells(h, 10, 5, 75).find("Make your choice"), std::string::npos);
  EXPECT_EQ(cells(h, 11, 7, 30), "Do you need instructions");
  expect_art(h, 8, "F R E E C E L L");
  expect_art(h, 22, "Every card you put home pays $1");
  EXPECT_EQ(h.cell(1, 1).text, "\u2554");
  EXPECT_EQ(h.cell(15, 6).text, "K");
  h.send("Q");
  settle(h, "Which:");

  // Goodbye: the press-any-key line on row 10, between the two panels.
  h.send("Q");
  settle(h, "Press any key to continue");
  snapshot(h, "10-goodbye");
  EXPECT_EQ(h.row(10), "                         < Press any key to continue >");
  expect_art(h, 8, "Thanks for playing!");
  expect_art(h, 14, "Your wealth and any saved game are");
  h.send(" ");
  EXPECT_EQ(h.wait_exit(), 0);
}

TEST(KitE2E, MessageScreensLeaveTheHeaderAndTextRowsToTheDoor) {
  tw_test::TempDir dir;
  Harness h(door(dir));
  join(h);
  h.send("Y");
  wait(h, "Please enter the handle you want to use:");
  h.send("Kit\r");
  wait(h, "read the instructions");
  h.send("N");
  settle(h, "Which:");

  // Sending: "To:" on row 7, the editor's box over rows 9-23.
  h.send("S");
  settle(h, "Do you want to view the list of players");
  h.send("N");
  settle(h, "Enter the name of the person");
  h.send("Kit\r");
  settle(h, "Do you mean");
  h.send("Y");
  settle(h, "To: Kit");
  snapshot(h, "11-send");
  expect_art(h, 2, "Send a Message");
  expect_door_text(h, 7, 1, "      To: Kit on Kit Test BBS", 80);
  EXPECT_NE(h.cell(9, 4).text, " ");  // the editor's box
  EXPECT_NE(h.cell(23, 76).text, " ");
  h.send("Hello from the kit.\r");
  h.send("\x1a");
  settle(h, "Save Message");
  h.send("S");

  // Reading: the message waits at the next pass of the main menu.
  settle(h, "From: Kit");
  snapshot(h, "12-read");
  expect_art(h, 2, "A Message for You");
  expect_door_text(h, 6, 1, "      From: Kit on Kit Test BBS", 80);
  EXPECT_EQ(h.row(7), "");
  EXPECT_EQ(h.row(8), "Hello from the kit.");
  h.send(" ");
  settle(h, "Do you want to reply");
  h.send("N");
  settle(h, "Which:");
  h.hang_up();
  EXPECT_EQ(h.wait_exit(), 0);
}
