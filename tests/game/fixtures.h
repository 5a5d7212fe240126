// Helpers for the card game tests: boards written as card names, a memory
// caller with the game's state reset, and the caller's output as plain text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/board.h"
#include "players/record.h"
#include "support/support.h"

namespace game_test {

// "AH" Ace of hearts, "TC" Ten of clubs, "QD", "KS", "7H"...; "." or "" is no card.
uint8_t card(const std::string& name);

// Columns bottom card first, each a blank-separated list of card names;
// free and home cells as four names in A S D F / Z X C V order, "." for empty.
struct BoardText {
  std::vector<std::string> columns;  // up to 8
  std::string free_cells = ". . . .";
  std::string home_cells = ". . . .";
};
game::Board board(const BoardText& text);

// The board read back from the text board's lines "Free: ...", "Home: ..."
// and "1: ..." to "8: ..." (in that order); false when a line does not read
// as the text board writes it.
bool parse_text_board(const std::vector<std::string>& lines, game::Board* out);

// The board fields of the player's record set from `b`, with the saved-game
// flag 1.
void load_current(players::PlayerRecord& player, const game::Board& b);
game::Board current(const players::PlayerRecord& player);

// A source of uniform values that plays the given values again and again.
std::function<int()> cycle(std::vector<int> values);

// The text the caller was shown (the screens at each flush), so that texts
// can be searched for whatever bytes drew them.
std::string plain_output();

// True when n cells of a row from column col show nothing: blanks on black,
// or anything black on black (what blanking a card leaves).
bool invisible(int row, int col, int n);

// Memory caller (ANSI), a fresh player record, a temporary data directory.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Queues each key as its own chunk, delivered when the door waits.
  void keys(const std::string& keys);
  tw_test::TempDir dir_;
  players::PlayerRecord player;  // the caller's record the game plays on
};

}  // namespace game_test
