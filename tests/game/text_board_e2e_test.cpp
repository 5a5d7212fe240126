// A plain-ASCII caller plays a game on the text board through the real
// program: after every move the board on screen is read back and must show
// all 52 cards where they are, and every prompt starts a line of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness/pty_harness.h"
#include "players/record.h"
#include "support/player_files.h"
#include "support/support.h"

using game_test::BoardText;
using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;

namespace {

// A stdio door run from a DOOR32.SYS: emulation 0 is a plain-ASCII caller, 1 ANSI.
Options door(const tw_test::TempDir& dir, bool ansi) {
  tw_test::write_file("DOOR32.SYS", std::string("0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n1\r\nGrace Hopper\r\nGrace\r\n") +
                                        "10\r\n60\r\n" + (ansi ? "1" : "0") + "\r\n1\r\n");
  // Without settings the door says so and waits for a key.
  tw_test::write_file("QAX_FC.CFG", "SysopName Sysop\nSystemName Test BBS\nMaxGames 5\nLength 0\n");
  Options o;
  o.argv = {tw_test::bin_dir() + "/QAX_FC", "-N", "1", "-D", dir.path() + "/DOOR32.SYS"};
  o.cwd = dir.path();
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  o.transport = Transport::kPipes;
  return o;
}

// Everything up to the Nines is home; the sixteen cards left take six moves.
BoardText saved_game() {
  return {{"TH KS QD", "TC KH QC", "JH TS", "JC TD", "JD KC QH JS", "KD QS", "", ""}, ". . . .", "9H 9C 9D 9S"};
}

void write_player(const BoardText& text) {
  players::PlayerRecord p = tw_test::make_record({"Cardsharp", "Grace Hopper", 0, 500}, 0);
  p.win_count = 2;
  p.game_count = 5;
  game::board_to_record(game_test::board(text), &p);
  p.saved_game = 1;
  tw_test::write_file("PLAYER.DAT", tw_test::packed(p));
}

size_t count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// Reads until the program has gone quiet for a moment.
void settle(Harness& h) {
  for (int i = 0; i < 50; ++i) {
    size_t before = h.raw_output().size();
    if (!h.pump(300) || h.raw_output().size() == before) return;
  }
}

// Waits until the program has drawn the text board `boards` times in all and
// then gone quiet.
bool wait_for_board(Harness& h, size_t boards) {
  for (int waited = 0; waited < 10000; waited += 50) {
    if (count(h.raw_output(), "KEYS: ") >= boards) {
      settle(h);
      return true;
    }
    if (!h.pump(50) && h.finished()) return false;
  }
  return false;
}

// The text board lowest on the screen, read back; its keys line's row in *keys.
bool board_on_screen(const Harness& h, game::Board* b, int* keys) {
  *keys = 0;
  for (int r = 1; r <= 25; ++r)
    if (h.row(r).rfind("KEYS: ", 0) == 0) *keys = r;
  if (*keys < 12) return false;
  std::vector<std::string> lines;
  for (int r = *keys - 10; r < *keys; ++r) lines.push_back(h.row(r));
  return game_test::parse_text_board(lines, b);
}

void expect_board(const Harness& h, const BoardText& want, const char* prompt) {
  game::Board shown;
  int keys = 0;
  ASSERT_TRUE(board_on_screen(h, &shown, &keys)) << h.screen_text();
  game::Board expected = game_test::board(want);
  EXPECT_EQ(std::memcmp(&shown, &expected, sizeof shown), 0) << h.screen_text();
  EXPECT_TRUE(game::board_consistent(shown)) << "not all 52 cards:\n" << h.screen_text();
  EXPECT_EQ(h.row(keys - 11).rfind("Tarnwick v1.10   Wealth: $", 0), 0u) << h.screen_text();
  EXPECT_EQ(h.row(keys), "KEYS: Q)uit, R)edraw, I)nstructions or choose a card.");
  if (prompt) {
    EXPECT_EQ(h.row(keys + 1), prompt) << h.screen_text();
  }
}

// A question or message: on screen with its text at the start of a row.
void expect_at_line_start(Harness& h, const std::string& text) {
  ASSERT_TRUE(h.wait_for_text(text)) << h.screen_text();
  int r = h.find_row(text);
  EXPECT_EQ(h.row(r).rfind(text, 0), 0u) << "row " << r << ": " << h.row(r) << "\n" << h.screen_text();
}

TEST(TextBoardE2E, PlainCallerPlaysAGameByKeys) {
  tw_test::TempDir dir;
  write_player(saved_game());
  Harness h(door(dir, false));
  ASSERT_TRUE(h.wait_for_text("Which:")) << h.screen_text() << h.stderr_text();
  h.send("P");
  expect_at_line_start(h, "Do you need instructions (y/N) or Q)uit?");
  // The next question comes on a line of its own, not after "< Press any key ... >".
  h.send("Y");
  ASSERT_TRUE(h.wait_for_text("< Press any key to continue >")) << h.screen_text();
  h.send(" ");
  expect_at_line_start(h, "Do you wish to continue your saved game (Y/n)?");
  h.send("Y");
  size_t boards = 1;
  ASSERT_TRUE(wait_for_board(h, boards));
  expect_board(h, saved_game(), "Move: ? to ?");

  // An empty column offers no card; the prompt is written over in place.
  h.send("7");
  h.send("1");
  ASSERT_TRUE(h.wait_for_text("Move: 1 to ?")) << h.screen_text();
  EXPECT_FALSE(h.contains("Move: ? to ?")) << h.screen_text();
  h.send("A");
  // The Queen of diamonds to a free cell; the Tens of spades and diamonds go home.
  ASSERT_TRUE(wait_for_board(h, ++boards));
  expect_board(h, {{"TH KS", "TC KH QC", "JH", "JC", "JD KC QH JS", "KD QS", "", ""}, "QD . . .", "9H 9C TD TS"},
               "Move: ? to ?");

  struct Step {
    const char* keys;
    const char* question;  // shown before the board comes again, answered with `answer`
    const char* answer;
    BoardText after;
  } steps[] = {
      // The King of spades to an empty column: the Ten of hearts and the Jack of spades go home.
      {"17",
       nullptr,
       nullptr,
       {{"", "TC KH QC", "JH", "JC", "JD KC QH", "KD QS", "KS", ""}, "QD . . .", "TH 9C TD JS"}},
      // A Queen onto a Jack is refused with the column message, then the same board.
      {"23",
       "ILLEGAL MOVE: You can only move a card into a column",
       " ",
       {{"", "TC KH QC", "JH", "JC", "JD KC QH", "KD QS", "KS", ""}, "QD . . .", "TH 9C TD JS"}},
      // The Jack of hearts home by hand.
      {"3Z", nullptr, nullptr, {{"", "TC KH QC", "", "JC", "JD KC QH", "KD QS", "KS", ""}, "QD . . .", "JH 9C TD JS"}},
      // King and Queen as a column onto an empty column; three cards follow home.
      {"28",
       "Do you want to move the C)olumn or a s)ingle card?",
       "C",
       {{"", "", "", "", "JD KC", "KD QS", "KS", "KH QC"}, "QD . . .", "QH JC TD JS"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    h.send(s.keys);
    if (s.question) {
      expect_at_line_start(h, s.question);
      h.send(s.answer);
    }
    ASSERT_TRUE(wait_for_board(h, ++boards));
    expect_board(h, s.after, "Move: ? to ?");
    // The prompt showed the whole move before the board came again.
    EXPECT_NE(h.raw_output().find(std::string("Move: ") + s.keys[0] + " to " + s.keys[1]), std::string::npos);
  }
  const BoardText& now = steps[3].after;

  // R draws the board again; I shows the instructions (none in this data
  // directory) and the press-any-key line, then the board again.
  h.send("R");
  ASSERT_TRUE(wait_for_board(h, ++boards));
  expect_board(h, now, "Move: ? to ?");
  h.send("I");
  ASSERT_TRUE(h.wait_for_text("< Press any key to continue >")) << h.screen_text();
  h.send(" ");
  ASSERT_TRUE(wait_for_board(h, ++boards));
  expect_board(h, now, "Move: ? to ?");

  // Q asks on a line of its own; G goes back to the same prompt.
  h.send("Q");
  expect_at_line_start(h, "G)o back to the game, s)ave or f)orfiet?");
  h.send("G");
  settle(h);
  int r = 0, c = 0;
  h.cursor(&r, &c);
  EXPECT_EQ(h.row(r), "Move: ? to ?") << h.screen_text();

  // The King of clubs to an empty column: every card goes home, the game is won.
  h.send("51");
  ASSERT_TRUE(wait_for_board(h, ++boards));
  expect_board(h, {{"", "", "", "", "", "", "", ""}, ". . . .", "KH KC KD KS"}, nullptr);
  expect_at_line_start(h, "Congratulations!  You won the game (40% Win Ratio).");
  expect_at_line_start(h, "Do you wish to play another game (Y/n)?");
  EXPECT_TRUE(h.contains("Wealth: $616")) << h.screen_text();
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Which:")) << h.screen_text();

  players::PlayerRecord after = tw_test::record_in_file(0);
  EXPECT_EQ(after.wealth, 616u);
  EXPECT_EQ(after.win_count, 3);
  EXPECT_EQ(after.saved_game, 0);
  h.hang_up();
  EXPECT_EQ(h.wait_exit(), 0);
}

}  // namespace
