// The FreeCell move rules as functions over a Board value: the single-card
// tests, the movable-cards limit, the column move's planning, the automatic
// home moves and the end-of-move count. No terminal, no disk.
#pragma once

#include <vector>

#include "game/board.h"

namespace game {

// ---- single-card tests: card c onto the card d lying at the place (0: empty)
// Column: d empty, or c of the other colour and one rank below d.
bool column_rule(int c, int d);
// Free cell: the cell is empty.
bool free_cell_rule(int c, int d);
// Home: an Ace on an empty cell, or the next rank of d's suit.
bool home_rule(int c, int d);
// Automatic home: an Ace on an empty cell; a Two on its Ace; or the next rank
// of d's suit when two home cells hold cards of the other colour ranked at
// least one below c.
bool automatic_home_rule(int c, int d, const uint8_t home_cells[players::kHomeCells]);

// A column can take `cards` more cards without passing its 17 cells.
bool column_has_room(const Board& board, int column, int cards);
// The column rule against a column's top card, with room for the card.
bool column_accepts(const Board& board, int column, int card);

// ---- the movable-cards limit
// 1 + (E + 1) x F + E x (E + 1) / 2 for F empty free cells and E empty columns.
int movable_limit(int empty_free_cells, int empty_columns);
// The limit for a move into `dest`: its own emptiness does not count.
int movable_limit(const Board& board, int dest);

// ---- the column move (source column s onto destination column d)
// True when the player must choose between the run and the single top card:
// d is empty, s holds two cards or more and its top card lies properly on
// the one below it.
bool column_question_needed(const Board& board, int s, int d);

struct ColumnPlan {
  enum Result { kNotApplicable, kOverLimit, kMove };
  Result result = kNotApplicable;
  int base = 0;   // cell of s where the run to move starts
  int count = 0;  // cards from base to the top of s
  int limit = 0;  // movable-cards limit for d
};
// Finds the run to move. kOverLimit carries count and limit for the message.
// A run that would take d past 17 cards is not applicable.
ColumnPlan plan_column_move(const Board& board, int s, int d);
// Moves the cards of s from `base` upward onto d, in their order.
bool apply_column_move(Board* board, int s, int d, int base);

// ---- automatic home moves
struct CardMove {
  Place from;
  Place to;
  uint8_t card = 0;
};
// The moves the automatic home passes make, in the order they are made:
// columns 1-8 against Z X C V (a column's new top card goes on against the
// remaining home cells of the pass), then free cells A S D F against Z X C V;
// passes repeat until one moves nothing. Each move applies to the board as
// left by the moves before it.
std::vector<CardMove> automatic_home_moves(Board board);

// ---- after each move
// 11 for each empty free cell and each empty column, plus one for every
// allowed single move: column tops and free cards home, free cards onto
// columns, column tops onto other columns.
int moves_left(const Board& board);

enum class EndCheck { kWon, kLost, kCaution, kGoOn };
EndCheck end_of_move(const Board& board);

}  // namespace game
