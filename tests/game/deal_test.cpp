// The random integer helper and the deal.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.h"
#include "game/display.h"
#include "game/game.h"
#include "game/random.h"
#include "players/players.h"

using namespace game;

namespace {

TEST(RandomInteger, ScalesToZeroToNAndNeverGivesNPlusOne) {
  struct Case {
    int r, n, want;
  } cases[] = {
      {0, 51, 0},      {630, 51, 0},    {631, 51, 1},  {16383, 51, 25},
      {32766, 51, 51}, {32767, 51, 51},  // 32767 x 52 / 32767 would be 52
      {16383, 1, 0},   {16384, 1, 1},   {32767, 1, 1}, {32767, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(scale_uniform(c.r, c.n), c.want) << "r=" << c.r << " n=" << c.n;

  set_uniform_source(game_test::cycle({32767}));
  EXPECT_EQ(game::random_integer(51), 51);
  set_uniform_source({});
}

TEST(RandomInteger, BuiltInGeneratorCoversTheWholeRange) {
  game::seed_random(12345);
  int low = 99, high = -1;
  for (int i = 0; i < 200000; ++i) {
    int v = game::random_integer(51);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 51);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 51);
}

TEST(DealOrder, ProbingWalksUpAndStartsAgainPastFiftyTwo) {
  // 32767 draws 52; 0 draws 1. After 52 and 1 are gone, every 32767 runs
  // past 52 and the fresh 0 walks up to the lowest code left.
  set_uniform_source(game_test::cycle({32767, 0}));
  std::array<uint8_t, kCards> codes = deal_codes();
  set_uniform_source({});
  EXPECT_EQ(codes[0], 52);
  for (int step = 1; step < kCards; ++step) EXPECT_EQ(codes[static_cast<size_t>(step)], step) << step;
}

class Deal : public game_test::GameTest {};

TEST_F(Deal, LaysTheCardsRowByRowAndCountsTheGame) {
  // Every draw gives 1, so the probing hands out the codes in order.
  set_uniform_source(game_test::cycle({0}));
  players::PlayerRecord& p = player;
  p.game_count = 4;
  p.free_cells[1] = 7;  // left from an earlier game
  p.home_cells[3] = 51;
  p.columns[7][9] = 3;
  deal_game(player);
  EXPECT_EQ(p.game_count, 5);
  EXPECT_EQ(p.saved_game, 1);
  Board b = board_from_record(p);
  const int heights[players::kColumns] = {7, 7, 7, 7, 6, 6, 6, 6};
  for (int c = 0; c < players::kColumns; ++c) {
    EXPECT_EQ(column_count(b, c), heights[c]) << c;
    for (int i = 0; i < heights[c]; ++i) EXPECT_EQ(b.columns[c][i], 8 * i + c + 1) << c << "/" << i;
  }
  EXPECT_EQ(b.columns[0][0], 1);   // the first card dealt: bottom of column 1
  EXPECT_EQ(b.columns[0][1], 9);   // the ninth: second card of column 1
  EXPECT_EQ(b.columns[3][6], 52);  // the last: top of column 4
  EXPECT_TRUE(board_consistent(b));
  EXPECT_FALSE(board_won(b));
}

TEST_F(Deal, EveryCodeOnceWithTheBuiltInGenerator) {
  for (unsigned seed : {1u, 2u, 977u, 1700000000u}) {
    SCOPED_TRACE(seed);
    game::seed_random(seed);
    deal_game(player);
    Board b = board_from_record(player);
    EXPECT_TRUE(board_consistent(b));
    for (int c = 0; c < players::kColumns; ++c) EXPECT_EQ(column_count(b, c), c < 4 ? 7 : 6);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(b.free_cells[k], 0);
      EXPECT_EQ(b.home_cells[k], 0);
    }
  }
}

}  // namespace
