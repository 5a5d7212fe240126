// Playing moves by keys through the memory caller.
#include "game/play.h"

#include <gtest/gtest.h>

#include <cstring>

#include "doorlib/testing.h"
#include "fixtures.h"
#include "game/display.h"
#include "harness/pty_harness.h"
#include "players/players.h"

using namespace game;
using game_test::board;
using game_test::card;
using game_test::plain_output;

namespace {

bool same_board(const Board& a, const Board& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Play : public game_test::GameTest {
 protected:
  // Puts the board on screen and plays the scripted keys. Returns true with
  // the outcome, or false when the keys ran out (the caller hung up).
  bool run(const game_test::BoardText& text, const std::string& script, Outcome* outcome = nullptr) {
    game_test::load_current(player, board(text));
    draw_board(player);
    keys(script);
    try {
      Outcome o = play(player);
      if (outcome) *outcome = o;
      return true;
    } catch (const od_testing::ExitCalled&) {
      return false;
    }
  }
};

// Everything but the hearts from the Queen up is home.
game_test::BoardText nearly_won() { return {{"QH", "KH"}, ". . . .", "JH KC KD KS"}; }

TEST_F(Play, WinningTheLastCards) {
  Outcome o;
  // 1 then Z puts the Queen home by hand; the King follows on its own.
  ASSERT_TRUE(run(nearly_won(), "1z", &o));
  EXPECT_EQ(o, Outcome::kWon);
  EXPECT_EQ(player.wealth, 2u);
  EXPECT_TRUE(board_won(game_test::current(player)));
  EXPECT_EQ(player.home_cells[0], card("KH"));
  EXPECT_EQ(od_testing::row(14).substr(66, 7), "K\xB3   \xB3 ");
  EXPECT_EQ(od_testing::row(2).substr(66, 6), "$    2");
}

TEST_F(Play, IllegalMovesShowTheirMessageAndChangeNothing) {
  const char* column_1 = "ILLEGAL MOVE: You can only move a card into a column";
  const char* column_2 = "if it is empty, or if it is the opposite color and one smaller.";
  struct Case {
    const char* name;
    game_test::BoardText text;
    const char* keys;  // ends with the key that closes the message
    const char* first;
    const char* second;
  } cases[] = {
      {"a home cell as source",
       {{"5H", "9C"}},
       "Zx",
       "ILLEGAL MOVE: You cannot move cards out of the Home Cells.",
       "Press any key to continue"},
      {"a free cell onto itself",
       {{"5H", "9C"}, "7D . . ."},
       "AAx",
       "ILLEGAL MOVE: You can only move a card into a Free Cell",
       "if it is empty.  Press any key to continue"},
      {"an occupied free cell",
       {{"5H", "9C"}, "7D . . ."},
       "1Ax",
       "ILLEGAL MOVE: You can only move a card into a Free Cell",
       "if it is empty.  Press any key to continue"},
      {"a column onto itself", {{"5H", "9C"}}, "11x", column_1, column_2},
      {"same colour onto a column", {{"5H", "6D"}}, "12x", column_1, column_2},
      {"a free card onto a wrong column", {{"5H", "9C"}, "7D . . ."}, "A2x", column_1, column_2},
      {"a Two onto an empty home cell",
       {{"2S", "9C"}},
       "1Zx",
       "ILLEGAL MOVE: All cards in a Home Cell must be the same",
       "suit and in order starting with an Ace."},
      {"out of order onto home",
       {{"3H", "9C"}, ". . . .", "AH . . ."},
       "1Zx",
       "ILLEGAL MOVE: All cards in a Home Cell must be the same",
       "suit and in order starting with an Ace."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    Board before = board(k.text);
    EXPECT_FALSE(run(k.text, k.keys));
    std::string out = plain_output();
    EXPECT_NE(out.find(k.first), std::string::npos);
    EXPECT_NE(out.find(k.second), std::string::npos);
    EXPECT_TRUE(same_board(game_test::current(player), before));
    // Play went on with an empty move.
    EXPECT_EQ(od_testing::row(22).substr(59, 14), " Move: ? to ? ");
    EXPECT_EQ(player.wealth, 0u);
  }
}

TEST_F(Play, EmptySourceIsIgnoredAndHomeCellIsADestination) {
  // Column 3 is empty: pressing it first chooses nothing; 1 then becomes the
  // source, and Z its destination.
  Outcome o;
  EXPECT_FALSE(run({{"AH", "9C", "", "KD"}}, "3", &o));
  EXPECT_EQ(od_testing::row(22).substr(59, 14), " Move: ? to ? ");
  SetUp();
  EXPECT_FALSE(run({{"AH", "9C", "", "KD"}}, "31"));
  EXPECT_EQ(od_testing::row(22).substr(59, 14), " Move: 1 to ? ");
  SetUp();
  EXPECT_FALSE(run({{"AH", "9C", "", "KD"}}, "31z"));
  EXPECT_EQ(player.home_cells[0], card("AH"));
  EXPECT_EQ(player.wealth, 1u);
}

TEST_F(Play, BlankClearsTheMoveAndIRQKeepIt) {
  game_test::BoardText text = {{"5H", "6C", "KD", "KS"}};
  // Blank drops the source: 1, blank, 2 makes 2 the source, then 3 refuses
  // (6C onto KD); the screen shows the column message.
  EXPECT_FALSE(run(text, "1 23x"));
  EXPECT_NE(plain_output().find("ILLEGAL MOVE: You can only move a card into a column"), std::string::npos);
  EXPECT_EQ(game_test::current(player).columns[1][0], card("6C"));

  // I (and a key), R, Q then G all keep the chosen 1: the 5 of hearts goes onto the 6 of clubs.
  SetUp();
  EXPECT_FALSE(run(text, "1IxRQG2"));
  Board b = game_test::current(player);
  EXPECT_EQ(b.columns[0][0], 0);
  EXPECT_EQ(b.columns[1][1], card("5H"));
  EXPECT_NE(plain_output().find("Press any key to continue"), std::string::npos);
  EXPECT_EQ(player.game_count, 0);  // R redrew, it did not deal
  EXPECT_EQ(od_testing::row(4).substr(9, 7), "5\xB3\x03 \x03\xB3 ");
}

TEST_F(Play, QuitQuestion) {
  struct Case {
    const char* keys;
    bool ends;
    Outcome outcome;
  } cases[] = {
      {"QS", true, Outcome::kSaved}, {"Qs", true, Outcome::kSaved},  {"QF", true, Outcome::kLost},
      {"QG", false, Outcome::kLost}, {"Q\r", false, Outcome::kLost},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    SetUp();
    game_test::BoardText text = {{"5H", "9C"}};
    Outcome o = Outcome::kWon;
    EXPECT_EQ(run(text, k.keys, &o), k.ends);
    if (k.ends) {
      EXPECT_EQ(o, k.outcome);
    }
    EXPECT_NE(plain_output().find("G)o back to the game, s)ave or f)orfiet?"), std::string::npos);
    // Saving or forfeiting leaves the board and the flag to the game loop.
    EXPECT_TRUE(same_board(game_test::current(player), board(text)));
    EXPECT_EQ(player.saved_game, 1);
  }
}

TEST_F(Play, ColumnQuestionAndTheLimitOntoAnEmptyColumn) {
  // 2 empty free cells and one other empty column: a run of 7 onto an empty
  // column moves its upper 6 after C or Enter; S moves the top card only.
  game_test::BoardText text = {{"8S 7H 6C 5D 4S 3H 2C", "", "", "KD", "KD", "KD", "KD", "KD"}, "2D 3D . ."};
  for (const char* answer : {"C", "\r"}) {
    SetUp();
    EXPECT_FALSE(run(text, std::string("12") + answer));
    Board b = game_test::current(player);
    EXPECT_EQ(column_count(b, 0), 1);
    EXPECT_EQ(column_count(b, 1), 6);
    EXPECT_EQ(b.columns[1][0], card("7H"));
    EXPECT_EQ(b.columns[1][5], card("2C"));
    EXPECT_NE(plain_output().find("Do you want to move the C)olumn or a s)ingle card?"), std::string::npos);
    // Drawn as it now lies: column 2 from row 3, its last card whole.
    EXPECT_EQ(od_testing::row(3).substr(9, 7), "7\xB3\x03 \x03\xB3 ");
    EXPECT_EQ(od_testing::row(12).substr(9, 7), " \xB3 \x05 \xB3\x32");
    // Column 1 keeps its 8 of spades, whole again, and nothing shows below it.
    EXPECT_EQ(od_testing::row(4).substr(1, 7), "\x06\xB3 \x06 \xB3 ");
    EXPECT_EQ(od_testing::row(7).substr(1, 7), " \xB3\x06 \x06\xB3\x38");
    EXPECT_TRUE(game_test::invisible(8, 2, 7));
  }
  SetUp();
  EXPECT_FALSE(run(text, "12S"));
  Board b = game_test::current(player);
  EXPECT_EQ(column_count(b, 0), 6);
  EXPECT_EQ(b.columns[1][0], card("2C"));
}

TEST_F(Play, TooLongARunGivesTheLimitThenTheColumnMessage) {
  // No empty free cell, no empty column; the two 8 of diamonds keep moves left.
  const std::string fill = "KD";
  game_test::BoardText text = {{"KH 9S 8H 7C", "TH", "8D", "8D", fill, fill, fill, fill}, "2D 3D 4D 5D"};
  EXPECT_FALSE(run(text, "12xx"));
  std::string out = plain_output();
  size_t limit = out.find("That requires moving 3 cards.  You could only move 1.");
  size_t column = out.find("ILLEGAL MOVE: You can only move a card into a column");
  ASSERT_NE(limit, std::string::npos);
  ASSERT_NE(column, std::string::npos);
  EXPECT_LT(limit, column);
  EXPECT_TRUE(same_board(game_test::current(player), board(text)));
}

TEST_F(Play, EighteenthCardIsRefusedWithTheColumnMessage) {
  const std::string k17 = "KS QS JS TS 9S 8S 7S 6S 5S 4S 3S 2S KC QC JC TC TH";
  game_test::BoardText text = {{"KH 9S", k17}};
  EXPECT_FALSE(run(text, "12x"));
  EXPECT_NE(plain_output().find("ILLEGAL MOVE: You can only move a card into a column"), std::string::npos);
  EXPECT_TRUE(same_board(game_test::current(player), board(text)));
}

TEST_F(Play, AutomaticHomeEarnsADollarACardAndSkipsTheEmptiedColumn) {
  // Moving the 9 of clubs to a free cell lets the Ace of spades (column 3,
  // alone) and then the Two of spades under the 9 go home on their own.
  EXPECT_FALSE(run({{"2S 9C", "KD", "AS", "KH"}}, "1A"));
  Board b = game_test::current(player);
  EXPECT_EQ(b.home_cells[0], card("2S"));
  EXPECT_EQ(column_count(b, 0), 0);
  EXPECT_EQ(column_count(b, 2), 0);
  EXPECT_EQ(player.wealth, 2u);
  EXPECT_EQ(od_testing::row(2).substr(66, 6), "$    2");
}

TEST_F(Play, CautionWhenOneMoveIsLeft) {
  // After 5 to S the only move left is the 6 of hearts home by hand, which
  // the automatic passes leave alone.
  game_test::BoardText text = {{"KH", "QH", "JH", "TH", "KD 9D", "QD", "JD", "8D"}, "6H . 8H 8D", "5H AC . ."};
  EXPECT_FALSE(run(text, "5Sx"));
  // The screen as it stood when the window was complete: low on the board.
  const std::string& out = od_testing::caller().output();
  size_t caution = out.find("Caution, there is only one legal move left!");
  ASSERT_NE(caution, std::string::npos);
  const std::string second = "Press any key to continue";
  size_t end = out.find(second, caution);
  ASSERT_NE(end, std::string::npos);
  tw_harness::Renderer vt;
  vt.feed(out.substr(0, end + second.size()));
  EXPECT_NE(vt.row(20).find("Make your choice"), std::string::npos) << vt.screen_text();
  EXPECT_NE(vt.row(21).find("Caution, there is only one legal move left!"), std::string::npos);
  EXPECT_NE(vt.row(22).find("Press any key to continue"), std::string::npos);
  EXPECT_EQ(player.free_cells[1], card("9D"));

  // After a key the game goes on; the last move by hand leaves a free cell.
  SetUp();
  EXPECT_FALSE(run(text, "5SxAZ"));
  EXPECT_EQ(player.home_cells[0], card("6H"));
  EXPECT_EQ(player.wealth, 1u);
}

TEST_F(Play, NoMovesLeftLosesTheGame) {
  game_test::BoardText text = {{"KH", "QH", "JH", "TH", "KD 9D", "QD", "JD", "8D"}, "7H . 8H 8D"};
  Outcome o = Outcome::kWon;
  ASSERT_TRUE(run(text, "5S", &o));
  EXPECT_EQ(o, Outcome::kLost);
}

TEST_F(Play, HangingUpMidGameKeepsTheBoardInTheRecord) {
  game_test::BoardText text = {{"5H", "6C", "KD", "KS"}};
  EXPECT_FALSE(run(text, "12"));
  players::PlayerRecord& p = player;
  EXPECT_EQ(p.saved_game, 1);
  EXPECT_EQ(p.columns[1][1], card("5H"));
  EXPECT_EQ(p.columns[0][0], 0);
}

}  // namespace
