// The game loop: daily limit, saved games, scoring and the questions around a game.
#include "game/loop.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/bytes.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "fixtures.h"
#include "game/game.h"
#include "players/players.h"

using namespace game;
using game_test::plain_output;

namespace {

// The ratio is truncated, not rounded: 2 of 3 gives 66 and 1 of 3 gives 33. Zero games gives 0.
TEST(LoopFigures, WinRatioIsTruncatedPercent) {
  struct Case {
    int16_t wins, games;
    int ratio;
  } cases[] = {{0, 1, 0}, {3, 4, 75}, {1, 3, 33}, {2, 3, 66}, {5, 5, 100}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(win_ratio(c.wins, c.games), c.ratio) << c.wins << "/" << c.games;
}

// today counts games already played: with limit 0 the first game is allowed (0 is not reached) but
// 1 reaches it, so N allows N + 1 games; -1 is never reached, even at 500.
TEST(LoopFigures, DailyLimitOfNAllowsNPlusOneGames) {
  struct Case {
    int16_t today, limit;
    bool reached;
  } cases[] = {{0, 0, false}, {1, 0, true}, {2, 2, false}, {3, 2, true}, {500, -1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(daily_limit_reached(c.today, c.limit), c.reached) << c.today << " of " << c.limit;
}

class Loop : public game_test::GameTest {
 protected:
  // Runs the game loop on the scripted keys; false when the keys ran out first.
  bool run(const std::string& script) {
    // The whole script is queued before the loop starts. When the keys run out, the memory
    // caller's exit surfaces as ExitCalled.
    keys(script);
    try {
      game::game_loop(player, max_games);
      return true;
    } catch (const od_testing::ExitCalled&) {
      return false;
    }
  }
  players::PlayerRecord& p = player;
  // This value is passed to game_loop as the daily limit.
  int16_t max_games = 0;  // the setting of the run
};

// The Queen and King of hearts are in columns 1 and 2, and the Jack of hearts and the three Kings
// are home, so moving the Queen home wins the game.
game_test::BoardText nearly_won() { return {{"QH", "KH"}, ". . . .", "JH KC KD KS"}; }

TEST_F(Loop, ThreeGamesOnLimitTwoThenSorry) {
  // Limit 2 allows three games; after the third Y the Sorry window waits, and "x" closes it.
  max_games = 2;
  // Instructions N; three games forfeited, each followed by Y for another.
  ASSERT_TRUE(
      run("N"
          "QFY"
          "QFY"
          "QFY"
          "x"));
  EXPECT_EQ(p.games_today, 3);
  EXPECT_EQ(p.game_count, 3);
  EXPECT_EQ(p.win_count, 0);
  EXPECT_EQ(p.saved_game, 0);
  std::string out = plain_output();
  EXPECT_NE(out.find("Sorry, you can not play again today."), std::string::npos);
  EXPECT_NE(out.find("Come back tomorrow.  Press any key to continue."), std::string::npos);

  // Coming back the same day: straight to the Sorry window.
  od_testing::caller().clear_output();
  ASSERT_TRUE(run("Nx"));
  EXPECT_EQ(p.games_today, 3);
  EXPECT_EQ(p.game_count, 3);
  EXPECT_NE(plain_output().find("Sorry, you can not play again today."), std::string::npos);
}

TEST_F(Loop, QuitAtTheInstructionsQuestionChangesNothing) {
  p.games_today = 1;
  p.game_count = 7;
  p.wealth = 99;
  uint8_t before[players::kPlayerRecordSize], after[players::kPlayerRecordSize];
  // Comparing the packed bytes checks every field of the record, not only the three set above.
  players::pack_player(p, before);
  ASSERT_TRUE(run("q"));
  players::pack_player(p, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  EXPECT_NE(plain_output().find("Do you need instructions (y/N) or Q)uit?"), std::string::npos);
}

TEST_F(Loop, TitleAndInstructionsScreens) {
  // The files go into the test's temporary directory. "Y" asks for instructions, "x" closes them,
  // and "QFN" forfeits and declines another game.
  tw_test::write_file("FREETITL.ASC", "The title picture\r\n");
  tw_test::write_file("QAX_FC.ASC", "How the cards are played\r\n");
  ASSERT_TRUE(
      run("Yx"
          "QFN"));
  std::string out = plain_output();
  size_t title = out.find("The title picture"), help = out.find("How the cards are played");
  ASSERT_NE(title, std::string::npos);
  ASSERT_NE(help, std::string::npos);
  EXPECT_LT(title, help);
  EXPECT_NE(out.find("< Press any key to continue >"), std::string::npos);
  EXPECT_EQ(p.game_count, 1);
}

TEST_F(Loop, ResumedGameIsNotCountedAgainAndTheWinScores) {
  // Both Y and Enter accept the saved game, because the question defaults to yes; SetUp runs again
  // on each pass to reset the record and the caller.
  for (const char* yes : {"Y", "\r"}) {
    SCOPED_TRACE(yes[0] == 'Y' ? "Y" : "Enter");
    SetUp();
    game_test::load_current(player, game_test::board(nearly_won()));
    p.game_count = 1;  // the deal of this game
    p.wealth = 50;
    // The keys are: N for no instructions, yes to resume, then 1 and z to move the Queen home (the
    // King follows on its own), and n to decline another game.
    ASSERT_TRUE(run(std::string("N") + yes + "1z" + "n"));
    EXPECT_EQ(p.game_count, 1);
    EXPECT_EQ(p.games_today, 1);
    EXPECT_EQ(p.win_count, 1);
    // 50 to start, plus 2 for the two cards that went home, plus 100 for the win: 152, which row 2
    // shows as "$  152".
    EXPECT_EQ(p.wealth, 50u + 2 + 100);
    EXPECT_EQ(p.saved_game, 0);
    std::string out = plain_output();
    EXPECT_NE(out.find("Do you wish to continue your saved game (Y/n)?"), std::string::npos);
    // The first game ever won: the ratio is worked out before the win counts.
    EXPECT_NE(out.find("Congratulations!  You won the game ( 0% Win Ratio)."), std::string::npos);
    EXPECT_NE(out.find("Do you wish to play another game (Y/n)?"), std::string::npos);
    EXPECT_EQ(od_testing::row(2).substr(66, 6), "$  152");
  }
}

TEST_F(Loop, RefusingTheSavedGameDealsANewOne) {
  game_test::load_current(player, game_test::board(nearly_won()));
  p.game_count = 1;
  // The keys are: N for no instructions, N to refuse the saved game, QF to forfeit the fresh deal,
  // and N to decline another game.
  ASSERT_TRUE(
      run("NN"
          "QF"
          "N"));
  EXPECT_EQ(p.game_count, 2);  // the abandoned game stays counted, without a win
  EXPECT_EQ(p.win_count, 0);
  EXPECT_EQ(p.games_today, 1);
  EXPECT_EQ(p.saved_game, 0);
  EXPECT_NE(p.columns[0][1], 0);  // a fresh deal, not the two-card board
  EXPECT_NE(plain_output().find("To bad, you lost that game ( 0% Win Ratio)."), std::string::npos);
}

// 3 wins in 3 games; after the loss it is 3 of 4, so the message shows 75.
TEST_F(Loop, LossAfterThreeWinsInFourGamesShows75) {
  p.win_count = 3;
  p.game_count = 3;
  ASSERT_TRUE(
      run("N"
          "QF"
          "N"));
  EXPECT_EQ(p.game_count, 4);
  EXPECT_EQ(p.win_count, 3);
  EXPECT_NE(plain_output().find("To bad, you lost that game (75% Win Ratio)."), std::string::npos);
}

TEST_F(Loop, SavingKeepsTheGameAndShowsTheFigures) {
  p.win_count = 1;
  p.game_count = 2;
  p.wealth = 1234;
  // Enter takes the default no for instructions, QS saves, and "x" closes the message. The 33%
  // shows that the new deal raised game_count to 3 before the figures were printed: 1 of 3.
  ASSERT_TRUE(
      run("\r"
          "QS"
          "x"));
  EXPECT_EQ(p.saved_game, 1);
  EXPECT_EQ(p.game_count, 3);
  // The saved record must still hold a board that board_consistent accepts.
  EXPECT_TRUE(board_consistent(game_test::current(player)));
  std::string out = plain_output();
  EXPECT_NE(out.find("Come back when you want to continue."), std::string::npos);
  EXPECT_NE(out.find("You currently have a 33% Win Ratio and $1234"), std::string::npos);
  EXPECT_EQ(out.find("Do you wish to play another game"), std::string::npos);
}

TEST_F(Loop, EveryGameThatEndsOrIsPutAsideIsALineInTheDoorLog) {
  // Door logging is switched on and written to GAME.LOG in the temporary directory.
  od_control.log_support = true;
  od_control.log_file_name = "GAME.LOG";
  core::set_field(p.handle, sizeof p.handle, "Ann");
  max_games = 5;
  game_test::load_current(player, game_test::board(nearly_won()));
  p.wealth = 50;
  ASSERT_TRUE(
      run("NY1zY"  // the saved game won, and another one
          "QF"     // forfeited
          "Y"
          "QS"  // and one put aside
          "x"));
  std::string log = tw_test::read_file("GAME.LOG");
  // A won game logs all 52 cards home and the wealth after the win.
  EXPECT_NE(log.find("Ann won a game: 52 cards home, wealth $152\n"), std::string::npos) << log;
  size_t lost = log.find("Ann lost a game: ");
  ASSERT_NE(lost, std::string::npos) << log;
  // The wealth is still $152 after the forfeit, since the lost game earned nothing.
  EXPECT_NE(log.find(" cards home, wealth $152\n", lost), std::string::npos) << log;
  EXPECT_NE(log.find("Ann saved a game for later: ", lost), std::string::npos) << log;
  // Searching again past the first "won a game" makes sure only one win line was written.
  EXPECT_EQ(log.find("Ann won a game", log.find("won a game") + 1), std::string::npos) << log;
}

TEST_F(Loop, DamagedSavedGameIsReplacedNotPlayed) {
  Board b = game_test::board(nearly_won());
  b.columns[2][0] = 60;  // no such card
  game_test::load_current(player, b);
  p.game_count = 1;
  // Because the damaged game is not offered, "N" answers the instructions question, "x" closes the
  // damage message, and the fresh deal is forfeited and another game declined.
  ASSERT_TRUE(
      run("N"
          "x"
          "QF"
          "N"));
  std::string out = plain_output();
  EXPECT_NE(out.find("Your saved game is damaged and cannot be continued."), std::string::npos);
  EXPECT_EQ(out.find("Do you wish to continue your saved game"), std::string::npos);
  // game_count goes from 1 to 2 because the replacement deal is counted.
  EXPECT_EQ(p.game_count, 2);
  EXPECT_TRUE(board_consistent(game_test::current(player)));
}

}  // namespace
