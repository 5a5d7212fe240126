// The card game through the real program: drop file, player file, keys in,
// the screen read back from a terminal emulator, PLAYER.DAT checked after.
#include <gtest/gtest.h>

#include <cstring>

#include "harness/pty_harness.h"
#include "players/record.h"
#include "support/support.h"

using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;

namespace {

// Card codes: within a suit (hearts, clubs, diamonds, spades) Two to King
// come first and the Ace last.
uint8_t code(int suit, int rank /* 1 Ace ... 13 King */) {
  return static_cast<uint8_t>(suit * 13 + (rank == 1 ? 13 : rank - 1));
}
constexpr int kHearts = 0, kClubs = 1, kDiamonds = 2, kSpades = 3;

std::string door_sys(const std::string& name) {
  std::string s =
      "COM1:\n38400\n8\n1\n38400\nY\nN\nY\nY\n" + name + "\nTown\n1\n2\n\n10\n1\n01/01/26\n3600\n60\nGR\n25\nN\n";
  for (int i = 23; i <= 52; ++i) s += "0\n";
  return s;
}

players::PlayerRecord player() {
  players::PlayerRecord p;
  core::set_field(p.handle, sizeof p.handle, "Cardsharp");
  core::set_field(p.real_name, sizeof p.real_name, "Grace Hopper");
  p.wealth = 500;
  p.win_count = 2;
  p.game_count = 5;
  p.saved_game = 1;
  return p;
}

void write_player(const players::PlayerRecord& p) {
  uint8_t bytes[players::kPlayerRecordSize];
  players::pack_player(p, bytes);
  tw_test::write_file("PLAYER.DAT", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
}

players::PlayerRecord read_player() {
  std::string bytes = tw_test::read_file("PLAYER.DAT");
  players::PlayerRecord p;
  EXPECT_GE(bytes.size(), players::kPlayerRecordSize);
  if (bytes.size() >= players::kPlayerRecordSize)
    players::unpack_player(reinterpret_cast<const uint8_t*>(bytes.data()), &p);
  return p;
}

Options door(const tw_test::TempDir& dir) {
  // Without settings the door says so and waits for a key.
  tw_test::write_file("QAX_FC.CFG", "SysopName Sysop\nSystemName Test BBS\nMaxGames 5\nLength 0\n");
  Options o;
  o.argv = {tw_test::bin_dir() + "/QAX_FC", "-D", dir.path() + "/DOOR.SYS"};
  o.cwd = dir.path();
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  o.transport = Transport::kPipes;
  return o;
}

// From the main menu to the saved board on screen.
void open_saved_game(Harness& h) {
  ASSERT_TRUE(h.wait_for_text("Which:")) << h.screen_text() << h.stderr_text();
  h.send("P");
  ASSERT_TRUE(h.wait_for_text("Do you need instructions")) << h.screen_text();
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Do you wish to continue your saved game")) << h.screen_text();
  h.send("Y");
  ASSERT_TRUE(h.wait_for_text("KEYS: Q)uit R)edraw I)nstructions T)ext or choose a card.")) << h.screen_text();
  ASSERT_TRUE(h.wait_for_text("Move: ? to ?")) << h.screen_text();
}

TEST(GameE2E, ContinueASavedGameAndWinIt) {
  tw_test::TempDir dir;
  tw_test::write_file("DOOR.SYS", door_sys("Grace Hopper"));
  players::PlayerRecord p = player();
  p.columns[0][0] = code(kHearts, 12);  // Queen of hearts
  p.columns[1][0] = code(kHearts, 13);  // King of hearts
  p.home_cells[0] = code(kHearts, 11);
  p.home_cells[1] = code(kClubs, 13);
  p.home_cells[2] = code(kDiamonds, 13);
  p.home_cells[3] = code(kSpades, 13);
  write_player(p);

  Harness h(door(dir));
  open_saved_game(h);
  // The saved board as the caller sees it: the two hearts in columns 1 and
  // 2, the four piles on the home cells (the King of spades whole on V).
  EXPECT_EQ(h.row(1).find("Tarnwick v1.10"), h.row(1).find("\u2500\u2500\u2500") + 28 * 3) << h.row(1);
  EXPECT_NE(h.row(2).find("1       2       3       4       5       6       7       8"), std::string::npos) << h.row(2);
  EXPECT_NE(h.row(3).find("Q\u2502   \u2502  K\u2502   \u2502"), std::string::npos) << h.row(3);
  EXPECT_NE(h.row(4).find("\u2665\u2502\u2552\u2550\u2555\u2502  \u2665\u2502\u2502\u2552\u255b\u2502"),
            std::string::npos)
      << h.row(4);
  EXPECT_NE(h.row(14).find("ZJ\u2502   \u2502"), std::string::npos) << h.row(14);
  EXPECT_NE(h.row(21).find("\u2502   \u2502K"), std::string::npos) << h.row(21);
  EXPECT_EQ(h.pc_attr(3, 2), 0x74);  // red on white
  EXPECT_EQ(h.pc_attr(3, 3), 0x78);  // the border, bright black on white

  // Queen home by hand, the King follows on its own: won.
  h.send("1");
  ASSERT_TRUE(h.wait_for_text("Move: 1 to ?")) << h.screen_text();
  h.send("Z");
  ASSERT_TRUE(h.wait_for_text("Congratulations!  You won the game (40% Win Ratio).")) << h.screen_text();
  ASSERT_TRUE(h.wait_for_text("Do you wish to play another game (Y/n)?")) << h.screen_text();
  EXPECT_TRUE(h.contains("$  602"));
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Which:")) << h.screen_text();

  players::PlayerRecord after = read_player();
  EXPECT_EQ(after.wealth, 602u);
  EXPECT_EQ(after.win_count, 3);
  EXPECT_EQ(after.game_count, 5);
  EXPECT_EQ(after.games_today, 1);
  EXPECT_EQ(after.saved_game, 0);
  EXPECT_EQ(after.home_cells[0], code(kHearts, 13));

  h.send("Q");
  for (int i = 0; i < 3 && h.running(); ++i) {
    h.pump(500);
    h.send(" ");
  }
  EXPECT_EQ(h.wait_exit(), 0);
}

TEST(GameE2E, HangingUpMidGameKeepsTheBoard) {
  tw_test::TempDir dir;
  tw_test::write_file("DOOR.SYS", door_sys("Grace Hopper"));
  players::PlayerRecord p = player();
  // Hearts home to the Nine, clubs to the Five: nothing goes home on its own.
  const int c0[] = {6, 7, 8, 9}, c1[] = {10, 11, 12, 13};
  for (int i = 0; i < 4; ++i) {
    p.columns[0][i] = code(kClubs, c0[i]);
    p.columns[1][i] = code(kClubs, c1[i]);
  }
  p.columns[2][0] = code(kHearts, 10);
  p.columns[2][1] = code(kHearts, 11);
  p.columns[3][0] = code(kHearts, 12);
  p.columns[3][1] = code(kHearts, 13);
  p.home_cells[0] = code(kHearts, 9);
  p.home_cells[1] = code(kClubs, 5);
  p.home_cells[2] = code(kDiamonds, 13);
  p.home_cells[3] = code(kSpades, 13);
  write_player(p);

  Harness h(door(dir));
  open_saved_game(h);
  h.send("3");
  ASSERT_TRUE(h.wait_for_text("Move: 3 to ?")) << h.screen_text();
  h.send("A");  // the Jack of hearts to free cell A
  ASSERT_TRUE(h.wait_for_text("AJ\u2502   \u2502")) << h.screen_text();
  ASSERT_TRUE(h.wait_for_text("Move: ? to ?")) << h.screen_text();
  h.hang_up();
  EXPECT_EQ(h.wait_exit(), 0);

  players::PlayerRecord after = read_player();
  EXPECT_EQ(after.saved_game, 1);
  EXPECT_EQ(after.free_cells[0], code(kHearts, 11));
  EXPECT_EQ(after.columns[2][0], code(kHearts, 10));
  EXPECT_EQ(after.columns[2][1], 0);
  EXPECT_EQ(after.game_count, 5);
  EXPECT_EQ(after.games_today, 1);
  EXPECT_EQ(after.wealth, 500u);
}

}  // namespace
