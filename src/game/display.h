// Drawing the board on the caller's screen: the frame and labels, the card
// pictures, the wealth, and the deal that draws each card as it goes down.
#pragma once

#include "game/board.h"

namespace game {

// Screen positions (row, column; 1-based) of the places' top-left corners.
inline int column_x(int column) { return 2 + 8 * column; }
inline int cell_y(int cell) { return 3 + cell; }
constexpr int kStackX = 67;
inline int free_y(int k) { return 5 + k; }
inline int home_y(int k) { return 14 + k; }

// The five rows of a card picture at column x, row y. Codes outside 1..52 draw nothing.
void draw_card(int x, int y, int code);
// Blanks the area of a card at column x, row y (black on black).
void blank_card(int x, int y);
// The player's wealth, top right (on the text board: see draw_text_wealth).
void draw_wealth(const players::PlayerRecord& player);

// Free cells k..3 (in A S D F order) and home cells k..3 (Z X C V) that hold a card.
void draw_free_cells(const Board& board, int from);
void draw_home_cells(const Board& board, int from);

// The whole game screen. Redraws the saved game when the player's
// saved-game flag is 1, and deals a new game otherwise. The text board when
// text_board_on().
void draw_board(players::PlayerRecord& player);
// Deals a new game into the player's record, drawing every card the moment
// it is dealt (the text board draws the deal once it is done); counts the
// game and sets the saved-game flag.
void deal_game(players::PlayerRecord& player);

}  // namespace game
