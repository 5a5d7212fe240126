// The move rules on hand-built boards, without a terminal.
#include "game/rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "fixtures.h"

using namespace game;
using game_test::board;
using game_test::card;

namespace {

// The table fixes the layout of card codes. Codes 1 to 13 are suit 0, codes 14 to 26 are suit 1,
// and so on. Within a suit, rank counts up from the Two, so a suit's thirteenth code is its Ace.
// Suits 0 and 2 are red. For example, code 27 is the first code of suit 2: rank 1, red, named
// "2D".
TEST(CardCodes, SuitRankAndColourFollowTheCode) {
  struct Case {
    int code;
    int suit, rank;
    bool red;
    const char* name;
  } cases[] = {
      {1, 0, 1, true, "2H"},     {12, 0, 12, true, "KH"},     {13, 0, kAce, true, "AH"},
      {14, 1, 1, false, "2C"},   {26, 1, kAce, false, "AC"},  {27, 2, 1, true, "2D"},
      {39, 2, kAce, true, "AD"}, {51, 3, kKing, false, "KS"}, {52, 3, kAce, false, "AS"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the card code, so the failing row can be found in the loop.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(card_suit(c.code), c.suit);
    EXPECT_EQ(card_rank(c.code), c.rank);
    EXPECT_EQ(card_red(c.code), c.red);
    EXPECT_EQ(card(c.name), c.code);
  }
}

// An empty column and a single-card column both report top 0, so column_count is checked to tell
// them apart. Reading the bottom slot of an empty column gives 0, which stands for no card.
TEST(Columns, TopIsZeroForEmptyAndSingleCardColumns) {
  Board b = board({{"", "5H", "KS QH JC"}});
  EXPECT_EQ(column_top(b, 0), 0);
  EXPECT_EQ(column_top(b, 1), 0);
  EXPECT_EQ(column_top(b, 2), 2);
  EXPECT_EQ(column_count(b, 0), 0);
  EXPECT_EQ(column_count(b, 1), 1);
  EXPECT_EQ(card_at(b, column_place(0)), 0);
  EXPECT_EQ(card_at(b, column_place(2)), card("JC"));
}

// The sixteen keys are the eight columns, then free cells A S D F, then home cells Z X C V. Each
// key maps to a place and back to the same key. Keys outside this set, lower case included, give a
// place of kind kNone.
TEST(Places, KeysNameEveryPlaceBothWays) {
  const std::string keys = "12345678ASDFZXCV";
  for (char k : keys) EXPECT_EQ(key_for_place(place_for_key(k)), k);
  EXPECT_EQ(place_for_key('3'), column_place(2));
  EXPECT_EQ(place_for_key('D'), free_place(2));
  EXPECT_EQ(place_for_key('V'), home_place(3));
  for (char k : std::string(" QRI9a\r")) EXPECT_EQ(place_for_key(k).kind, PlaceKind::kNone) << k;
}

// "." stands for an empty destination. A column takes any card when empty; otherwise it takes only
// a card one rank lower and of the other colour, with the Ace below the Two. A free cell takes a
// card only when empty. A home cell starts with an Ace and then takes the next rank of the same
// suit, with no wrap from King to Ace.
TEST(SingleCardRules, ColumnFreeCellAndHome) {
  enum Rule { kColumn, kFree, kHome };
  struct Case {
    Rule rule;
    const char* c;
    const char* d;
    bool legal;
  } cases[] = {
      {kColumn, "5H", ".", true},   {kColumn, "KH", ".", true},   {kColumn, "5H", "6C", true},
      {kColumn, "5H", "6S", true},  {kColumn, "AS", "2D", true},  {kColumn, "5H", "6D", false},  // same colour
      {kColumn, "5H", "7C", false}, {kColumn, "6C", "5H", false}, {kColumn, "5H", "5C", false},
      {kFree, "5H", ".", true},     {kFree, "5H", "2C", false},   {kHome, "AH", ".", true},
      {kHome, "AS", ".", true},     {kHome, "2H", ".", false},  // only an Ace starts
      {kHome, "2S", ".", false},    {kHome, "2H", "AH", true},    {kHome, "2C", "AH", false},
      {kHome, "3H", "AH", false},   {kHome, "KS", "QS", true},    {kHome, "AH", "KH", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.c) + " onto " + k.d + " rule " + std::to_string(k.rule));
    int c = card(k.c), d = card(k.d);
    // Picks the rule under test from the row's Rule value.
    bool got = k.rule == kColumn ? column_rule(c, d) : k.rule == kFree ? free_cell_rule(c, d) : home_rule(c, d);
    EXPECT_EQ(got, k.legal);
  }
}

// The automatic rule takes the card, its destination home cell and all four home cells. A card of
// rank r moves by itself only when both piles of the other colour have reached r - 1. So the Three
// of spades needs the Twos of hearts and diamonds, and the Five of hearts needs the Fours of clubs
// and spades.
TEST(SingleCardRules, AutomaticHomeWaitsForBothPilesOfTheOtherColour) {
  struct Case {
    const char* c;
    const char* homes;  // Z X C V; the destination is the first cell
    bool moves;
  } cases[] = {
      {"AH", ". . . .", true},     {"2H", "AH . . .", true},     // a Two always follows its Ace
      {"3S", "2S 2H . .", false},                                // one red pile is not enough
      {"3S", "2S 2H 2D .", true},  {"3S", "2S 2H AD .", false},  // the second red pile is below the Two
      {"3S", "2S 3H 5D 2C", true}, {"3S", "2S 5C . .", false},   // piles of its own colour do not count
      {"5H", "4H 4C 4S .", true},  {"5H", "4H 4C 3S .", false}, {"3S", "2C 2H 2D .", false},  // wrong suit
      {"2H", ". . . .", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.c) + " with homes " + k.homes);
    // No columns, empty free cells, and the row's home cells, so the destination is home cell 0.
    Board b = board({{}, ". . . .", k.homes});
    EXPECT_EQ(automatic_home_rule(card(k.c), b.home_cells[0], b.home_cells), k.moves);
    // Whatever the automatic rule says, the player may always move it by hand.
    if (k.moves) {
      EXPECT_TRUE(home_rule(card(k.c), b.home_cells[0]));
    }
  }
  // By hand the Three of spades goes home with only one red pile built up.
  EXPECT_TRUE(home_rule(card("3S"), card("2S")));
}

// The expected table matches (E + 1) * F + 1 + E * (E + 1) / 2, for F empty free cells and E empty
// columns. For E = 2 and F = 1 that is 3 + 1 + 3 = 7, where doubling for each empty column would
// give 8.
TEST(MovableLimit, FollowsTheFormulaNotPowersOfTwo) {
  const int expected[4][5] = {{1, 2, 3, 4, 5}, {2, 4, 6, 8, 10}, {4, 7, 10, 13, 16}, {7, 11, 15, 19, 23}};
  for (int e = 0; e < 4; ++e)
    for (int f = 0; f <= 4; ++f) EXPECT_EQ(movable_limit(f, e), expected[e][f]) << "E=" << e << " F=" << f;
}

// Columns 6 and 7 are empty and two free cells are free. Moving to column 7 leaves only column 6
// to help, so E = 1 and the limit is 2 * 2 + 1 + 1 = 6. Moving to column 0 lets both empty columns
// help, so E = 2 and the limit is 3 * 2 + 1 + 3 = 10.
TEST(MovableLimit, TheDestinationColumnDoesNotCountAsEmpty) {
  Board b = board({{"KS", "KH", "KC", "KD", "QS", "QH", "", ""}, "5H . 6C ."});
  EXPECT_EQ(movable_limit(b, 7), 6);   // E = 1, F = 2
  EXPECT_EQ(movable_limit(b, 0), 10);  // E = 2, F = 2
}

// The question comes only when the source's top run holds more than one card and the destination
// column is empty.
TEST(ColumnMove, QuestionOnlyForARunGoingToAnEmptyColumn) {
  Board b = board({{"9C 8H", "9H 8D", "8H", "", "TH"}});
  EXPECT_TRUE(column_question_needed(b, 0, 3));
  EXPECT_FALSE(column_question_needed(b, 1, 3));  // top does not lie properly
  EXPECT_FALSE(column_question_needed(b, 2, 3));  // a single card
  EXPECT_FALSE(column_question_needed(b, 0, 4));  // destination not empty
}

// base is the source index of the lowest card that moves, count is the number of cards from there
// up, and limit is the movable limit for that destination. In the first row all free cells are
// full and no column is empty, so the limit is 1. 9S fits the Ten of hearts at base 1, but the run
// of 3 exceeds the limit, so the result is kOverLimit. Rows that give no free-cell text have all
// four cells free and no empty column besides the destination, so the limit is 5.
TEST(ColumnMove, PlansTheRunToMove) {
  // "KD" fills the columns that play no part, so they are not empty.
  const std::string kFill = "KD";
  const std::string k15 = "KS QS JS TS 9S 8S 7S 6S 5S 4S 3S 2S KC QC TH";
  const std::string k16 = "KS QS JS TS 9S 8S 7S 6S 5S 4S 3S 2S KC QC JC TH";
  struct Case {
    const char* name;
    game_test::BoardText text;
    int s, d;
    ColumnPlan::Result result;
    int base, count, limit;
  } cases[] = {
      {"a run of 3 with no free cell and no empty column",
       {{"KH 9S 8H 7C", "TH", kFill, kFill, kFill, kFill, kFill, kFill}, "2D 3D 4D 5D"},
       0,
       1,
       ColumnPlan::kOverLimit,
       1,
       3,
       1},
      {"only the upper 6 of 7 go to an empty column",
       {{"8S 7H 6C 5D 4S 3H 2C", "", "", kFill, kFill, kFill, kFill, kFill}, "2D 3D . ."},
       0,
       1,
       ColumnPlan::kMove,
       1,
       6,
       6},
      {"the base is the card that fits the destination",
       {{"9C 8H 7S 6D", "8D", kFill, kFill, kFill, kFill, kFill, kFill}},
       0,
       1,
       ColumnPlan::kMove,
       2,
       2,
       5},
      {"a run whose bottom card fits moves whole",
       {{"9S 8H", "TH", kFill, kFill, kFill, kFill, kFill, kFill}},
       0,
       1,
       ColumnPlan::kMove,
       0,
       2,
       5},
      {"no card of the run fits",
       {{"5H 9S", "4C", kFill, kFill, kFill, kFill, kFill, kFill}},
       0,
       1,
       ColumnPlan::kNotApplicable,
       0,
       0,
       0},
      {"the run ends before a card fits",
       {{"9C 7H 6S", "9D", kFill, kFill, kFill, kFill, kFill, kFill}},
       0,
       1,
       ColumnPlan::kNotApplicable,
       0,
       0,
       0},
      {"to an empty column a broken run moves its top card",
       {{"9C 5H", "", kFill, kFill, kFill, kFill, kFill, kFill}},
       0,
       1,
       ColumnPlan::kMove,
       1,
       1,
       5},
      {"a column onto itself",
       {{"9C 8H", "", kFill, kFill, kFill, kFill, kFill, kFill}},
       0,
       0,
       ColumnPlan::kNotApplicable,
       0,
       0,
       0},
      {"a 17th card is taken",
       {{"KH 9S", k16, kFill, kFill, kFill, kFill, kFill, kFill}},
       0,
       1,
       ColumnPlan::kMove,
       1,
       1,
       5},
      {"an 18th card is refused",
       {{"KH 9S 8H 7C", k15, kFill, kFill, kFill, kFill, kFill, kFill}},
       0,
       1,
       ColumnPlan::kNotApplicable,
       1,
       3,
       5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Board b = board(k.text);
    ColumnPlan plan = plan_column_move(b, k.s, k.d);
    EXPECT_EQ(plan.result, k.result);
    // A kNotApplicable plan's base, count and limit are never compared, so the numbers in those
    // rows are not checked.
    if (k.result == ColumnPlan::kNotApplicable) continue;
    EXPECT_EQ(plan.base, k.base);
    EXPECT_EQ(plan.count, k.count);
    EXPECT_EQ(plan.limit, k.limit);
  }
}

// Applies the second plan row above, base 1: the six cards above the Eight of spades keep their
// order in column 1. memcmp compares the whole Board, so the slots vacated in column 0 must match
// a freshly built board byte for byte.
TEST(ColumnMove, MovesTheRunInItsOrder) {
  Board b = board({{"8S 7H 6C 5D 4S 3H 2C", "", "", "KD", "KD", "KD", "KD", "KD"}, "2D 3D . ."});
  ASSERT_TRUE(apply_column_move(&b, 0, 1, 1));
  Board want = board({{"8S", "7H 6C 5D 4S 3H 2C", "", "KD", "KD", "KD", "KD", "KD"}, "2D 3D . ."});
  EXPECT_EQ(std::memcmp(&b, &want, sizeof b), 0);
}

// Column 1 is at players::kColumnCells, seventeen cards. So the run move, the single-card move and
// the plain acceptance test are all refused even though 9S fits the Ten of hearts, and column 0
// keeps its 4 cards.
TEST(ColumnMove, NeverWritesPastSeventeenCells) {
  Board b = board({{"KH 9S 8H 7C", "KS QS JS TS 9S 8S 7S 6S 5S 4S 3S 2S KC QC JC TC TH"}});
  ASSERT_EQ(column_count(b, 1), players::kColumnCells);
  EXPECT_FALSE(apply_column_move(&b, 0, 1, 3));
  EXPECT_FALSE(apply_card_move(&b, column_place(0), column_place(1)));
  EXPECT_FALSE(column_accepts(b, 1, card("9S")));
  EXPECT_EQ(column_count(b, 0), 4);
}

// The first pass goes through the columns from left to right, then the free cells. AC goes to home
// 1 because home 0 holds AH, AD goes to home 2, and AS goes from free cell A to home 3. 3C and 7S
// have nowhere to go.
TEST(AutomaticHome, PassesRunColumnsThenFreeCellsInOrder) {
  // Column 1's new top, 2H, is tried only against the home cells after the
  // one the Ace of clubs went to, so it waits for the next pass.
  Board b = board({{"2H AC", "AD", "", "7S"}, "AS . . 3C", "AH . . ."});
  std::vector<CardMove> moves = automatic_home_moves(b);
  struct Want {
    Place from, to;
    const char* card;
  } want[] = {
      {column_place(0), home_place(1), "AC"},
      {column_place(1), home_place(2), "AD"},
      {free_place(0), home_place(3), "AS"},
      {column_place(0), home_place(0), "2H"},  // second pass
  };
  ASSERT_EQ(moves.size(), std::size(want));
  for (size_t i = 0; i < moves.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(moves[i].from, want[i].from);
    EXPECT_EQ(moves[i].to, want[i].to);
    EXPECT_EQ(moves[i].card, card(want[i].card));
  }
}

// The Ace of hearts takes home 0. The uncovered Ace of diamonds still has home 1 onward to try, so
// both Aces move in a single pass.
TEST(AutomaticHome, ANewTopCardGoesOnToTheRemainingHomeCells) {
  Board b = board({{"AD AH"}});
  std::vector<CardMove> moves = automatic_home_moves(b);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].to, home_place(0));
  EXPECT_EQ(moves[1].to, home_place(1));
  EXPECT_EQ(moves[1].card, card("AD"));
}

// The board-level counterpart of the automatic rule rows. With only the Two of hearts built among
// the red piles, nothing moves. Once the Two of diamonds is built as well, the Three goes home.
TEST(AutomaticHome, ThreeOfSpadesWaitsForTheSecondRedPile) {
  Board one_red = board({{"3S", "KD"}, ". . . .", "2S 2H . ."});
  EXPECT_TRUE(automatic_home_moves(one_red).empty());
  Board both_red = board({{"3S", "KD"}, ". . . .", "2S 2H 2D ."});
  ASSERT_EQ(automatic_home_moves(both_red).size(), 1u);
}

// Columns whose top cards are all red, free cells all red: nothing moves.
game_test::BoardText dead_end() { return {{"KH", "QH", "JH", "TH", "KD", "QD", "JD", "8D"}, "7H 9D 8H 8D", ". . . ."}; }

// moves_left counts the legal moves and end_of_move classifies the board. No moves gives kLost. In
// by_hand_only the single move, 6H onto 5H, is one the automatic rule refuses because the only
// black pile built is the Ace of clubs; that board gives kCaution. The Ace on top counts 4 moves,
// one per empty home cell.
TEST(EndOfMove, CountsWhatIsLeft) {
  game_test::BoardText one_free = dead_end();
  one_free.free_cells = ". 9D 8H 8D";
  game_test::BoardText by_hand_only = dead_end();  // 6H may go home, but not on its own
  by_hand_only.free_cells = "6H 9D 8H 8D";
  by_hand_only.home_cells = "5H AC . .";
  game_test::BoardText full_column = dead_end();  // 9S would fit the Ten of hearts, but it has 17 cards
  full_column.columns[3] = "KS QS JS TS 9S 8S 7S 6S 5S 4S 3S 2S KC QC JC TC TH";
  full_column.free_cells = "9S 9D 8H 8D";
  game_test::BoardText open = dead_end();
  open.columns = {"KH", "QC", "", "", "", "", "", "JH"};
  open.free_cells = ". . . .";
  game_test::BoardText won = {{}, ". . . .", "KH KC KD KS"};
  game_test::BoardText ace_on_top = dead_end();  // an Ace counts once per empty home cell
  ace_on_top.columns[0] = "KH AS";

  struct Case {
    const char* name;
    game_test::BoardText text;
    int moves;
    EndCheck end;
  } cases[] = {
      {"nothing moves", dead_end(), 0, EndCheck::kLost},
      {"one empty free cell", one_free, 11, EndCheck::kGoOn},
      {"a card that goes home only by hand", by_hand_only, 1, EndCheck::kCaution},
      {"a full column takes nothing", full_column, 0, EndCheck::kLost},
      {"five empty columns, four empty free cells", open, 11 * 9 + 3 * 5 + 2, EndCheck::kGoOn},
      {"an Ace on top", ace_on_top, 4, EndCheck::kGoOn},
      {"all cards home", won, 4 * 11 + 8 * 11, EndCheck::kWon},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Board b = board(k.text);
    EXPECT_EQ(moves_left(b), k.moves);
    EXPECT_EQ(end_of_move(b), k.end);
  }
  // Confirms that the single move counted for by_hand_only is not an automatic one.
  EXPECT_TRUE(automatic_home_moves(board(by_hand_only)).empty());
}

// The nearly won board holds each of the 52 cards once. Each copy breaks one thing: a code out of
// range, a card above an empty slot, the Queen of hearts in two places, clubs on two home piles,
// or the King of hearts removed.
TEST(BoardCheck, TellsAPlayableBoardFromADamagedOne) {
  game_test::BoardText nearly_won = {{"QH", "KH"}, ". . . .", "JH KC KD KS"};
  Board ok = board(nearly_won);
  EXPECT_TRUE(board_consistent(ok));

  Board bad_code = ok;
  bad_code.columns[0][0] = 60;
  Board gap = ok;
  gap.columns[1][0] = 0;
  gap.columns[1][1] = card("KH");
  Board twice = ok;
  twice.free_cells[2] = card("QH");
  Board same_suit_twice = board({{"QH", "KH"}, ". . . .", "JH KC KD KC"});
  Board missing = ok;
  missing.columns[1][0] = 0;
  for (const Board* b : {&bad_code, &gap, &twice, &same_suit_twice, &missing}) EXPECT_FALSE(board_consistent(*b));
}

}  // namespace
