// The text board: card names, its lines, and the drawing path for a plain
// caller and for an ANSI caller who switches to it with T and back.
#include "game/text_board.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/ids.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "fixtures.h"
#include "game/display.h"
#include "game/play.h"
#include "players/players.h"

using namespace game;
using game_test::board;
using game_test::card;

namespace {

bool same_board(const Board& a, const Board& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CardName, RankAndSuitInLetters) {
  const struct {
    const char* fixture;
    const char* shown;
  } cases[] = {{"AH", "AH"}, {"2C", "2C"}, {"9D", "9D"}, {"TS", "10S"},
               {"JH", "JH"}, {"QC", "QC"}, {"KD", "KD"}, {"AS", "AS"}};
  for (const auto& c : cases) EXPECT_EQ(card_name(card(c.fixture)), c.shown) << c.fixture;
  EXPECT_EQ(card_name(0), "");
  EXPECT_EQ(card_name(53), "");
}

TEST(TextBoardLines, EveryPlaceOnAShortLine) {
  // Column 8 holds 17 cards, the most a column can hold.
  Board b = board({{"9C 8H", "KD", "", "", "", "", "", "TH 9S 8D 7C 6H 5S 4H 3C 2D 2S 2C 3S 4S 5D 6C 7D KS"},
                   "KS . QD .",
                   "5H 3C . ."});
  TextBoardView view{"Tarnwick v1.10", 1234, false};
  std::vector<std::string> want = {
      "Tarnwick v1.10   Wealth: $1234",
      "Free: A KS, S empty, D QD, F empty",
      "Home: Z 5H, X 3C, C empty, V empty",
      "1: 9C 8H",
      "2: KD",
      "3: empty",
      "4: empty",
      "5: empty",
      "6: empty",
      "7: empty",
      "8: 10H 9S 8D 7C 6H 5S 4H 3C 2D 2S 2C 3S 4S 5D 6C 7D KS",
      "KEYS: Q)uit, R)edraw, I)nstructions or choose a card.",
  };
  EXPECT_EQ(text_board_lines(b, view), want);
  for (const std::string& line : want) EXPECT_LE(line.size(), 79u) << line;

  view.can_switch = true;
  EXPECT_EQ(text_board_lines(b, view).back(),
            "KEYS: Q)uit, R)edraw, I)nstructions, T) card pictures or choose a card.");
}

class TextBoard : public game_test::GameTest {
 protected:
  // The text board lowest on the memory caller's screen, read back.
  bool board_on_screen(Board* b, int* keys_row = nullptr) {
    int keys = 0;
    for (int r = 1; r <= od::Screen::kRows; ++r)
      if (od_testing::row(r).rfind("KEYS: ", 0) == 0) keys = r;
    if (keys < 12) return false;
    if (keys_row) *keys_row = keys;
    std::vector<std::string> lines;
    for (int r = keys - 10; r < keys; ++r) lines.push_back(od_testing::row(r));
    return game_test::parse_text_board(lines, b);
  }

  // Plays the keys; false when they ran out (the caller hung up).
  bool play_keys(const std::string& k) {
    keys(k);
    try {
      play(player);
      return true;
    } catch (const od_testing::ExitCalled&) {
      od_testing::resume_after_exit();
      return false;
    }
  }
};

TEST_F(TextBoard, PlainCallerGetsTheDealAsText) {
  od_testing::CallerOptions plain;
  plain.ansi = false;
  od_testing::attach_memory_caller(plain);
  od_control.program_name = core::kProgramName;
  ASSERT_TRUE(text_board_on());
  EXPECT_FALSE(board_choice_offered());
  player.wealth = 42;
  draw_board(player);

  EXPECT_EQ(player.saved_game, 1);
  EXPECT_EQ(player.game_count, 1);
  Board shown;
  int keys_row = 0;
  ASSERT_TRUE(board_on_screen(&shown, &keys_row)) << od_testing::screen_text();
  EXPECT_TRUE(board_consistent(shown));
  EXPECT_TRUE(same_board(shown, game_test::current(player))) << od_testing::screen_text();
  EXPECT_EQ(od_testing::row(keys_row - 11), "Tarnwick v1.10   Wealth: $42");
  EXPECT_EQ(od_testing::row(keys_row), "KEYS: Q)uit, R)edraw, I)nstructions or choose a card.");
  // Nothing of the card pictures went out: no border characters, no positioning.
  const std::string& out = od_testing::caller().output();
  EXPECT_EQ(out.find('\xB3'), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST_F(TextBoard, AnsiCallerSwitchesWithTAndBack) {
  game_test::BoardText text{{"9C 8H", "KD"}, ". . . .", "5H 3C . ."};
  game_test::load_current(player, board(text));
  draw_board(player);
  EXPECT_FALSE(text_board_on());
  EXPECT_NE(od_testing::row(22).find("T)ext"), std::string::npos);

  // T: the text board from row 1; the move 1 to A is drawn as text.
  EXPECT_FALSE(play_keys("T1A"));
  EXPECT_TRUE(text_board_on());
  Board shown;
  int keys_row = 0;
  ASSERT_TRUE(board_on_screen(&shown, &keys_row)) << od_testing::screen_text();
  EXPECT_EQ(keys_row, 12);
  EXPECT_EQ(od_testing::row(1), "Tarnwick v1.10   Wealth: $0");
  EXPECT_EQ(od_testing::row(2), "Free: A 8H, S empty, D empty, F empty");
  EXPECT_EQ(od_testing::row(12), "KEYS: Q)uit, R)edraw, I)nstructions, T) card pictures or choose a card.");
  EXPECT_EQ(od_testing::row(13), "Move: ? to ?");
  EXPECT_TRUE(same_board(shown, game_test::current(player)));

  // T again: the card pictures, the Eight of hearts in free cell A.
  EXPECT_FALSE(play_keys("T"));
  EXPECT_FALSE(text_board_on());
  EXPECT_EQ(od_testing::row(22).substr(2, 57), "KEYS: Q)uit R)edraw I)nstructions T)ext or choose a card.");
  EXPECT_EQ(od_testing::row(5).substr(66, 7), "8\xB3\x03 \x03\xB3 ");
  EXPECT_EQ(od_testing::row(22).substr(59, 14), " Move: ? to ? ");
}

}  // namespace
