/*
 * Pure tests over Board values and card codes, where 0 means an empty place. The single-card rules
 * feed column_accepts and moves_left. plan_column_move finds the run and checks it against
 * movable_limit before apply_column_move shifts it. automatic_home_moves works on its own copy of
 * the board, so each move it lists assumes all the earlier ones.
 */
#include "game/rules.h"

namespace game {

bool column_rule(int c, int d) {
  if (d == 0) return true;
  return card_red(c) != card_red(d) && card_rank(c) == card_rank(d) - 1;
}

bool free_cell_rule(int, int d) { return d == 0; }

bool home_rule(int c, int d) {
  if (d == 0) return card_rank(c) == kAce;
  return card_suit(c) == card_suit(d) && card_rank(c) == card_rank(d) + 1;
}

bool automatic_home_rule(int c, int d, const uint8_t home_cells[players::kHomeCells]) {
  if (d == 0) return card_rank(c) == kAce;
  if (card_suit(c) != card_suit(d) || card_rank(c) != card_rank(d) + 1) return false;
  // A Two goes home on its Ace without the colour test.
  if (card_rank(c) == 1) return true;  // a Two on its Ace
  // Both piles of the other colour must be built up to one rank below c.
  int ready = 0;
  for (int k = 0; k < players::kHomeCells; ++k) {
    int h = home_cells[k];
    // A red Five (rank 4) needs two black piles at rank 3 or more, that is Fours.
    if (h != 0 && card_red(h) != card_red(c) && card_rank(h) >= card_rank(c) - 1) ++ready;
  }
  return ready >= 2;
}

bool column_has_room(const Board& board, int column, int cards) {
  return column_count(board, column) + cards <= players::kColumnCells;
}

bool column_accepts(const Board& board, int column, int card) {
  return column_rule(card, card_at(board, column_place(column))) && column_has_room(board, column, 1);
}

int movable_limit(int empty_free_cells, int empty_columns) {
  int f = empty_free_cells, e = empty_columns;
  // Two empty free cells and one empty column give 1 + 2 x 2 + 1 = 6; four free cells and no empty
  // column give 5.
  return 1 + (e + 1) * f + e * (e + 1) / 2;
}

int movable_limit(const Board& board, int dest) {
  int f = 0, e = 0;
  for (int k = 0; k < players::kFreeCells; ++k)
    if (board.free_cells[k] == 0) ++f;
  for (int c = 0; c < players::kColumns; ++c)
    if (c != dest && board.columns[c][0] == 0) ++e;
  return movable_limit(f, e);
}

bool column_question_needed(const Board& board, int s, int d) {
  if (s == d || column_count(board, d) != 0) return false;
  int n = column_count(board, s);
  return n >= 2 && column_rule(board.columns[s][n - 1], board.columns[s][n - 2]);
}

ColumnPlan plan_column_move(const Board& board, int s, int d) {
  ColumnPlan plan;
  int n = column_count(board, s);
  if (s == d || n == 0) return plan;
  int dn = column_count(board, d);
  bool d_empty = dn == 0;
  int d_top = d_empty ? 0 : board.columns[d][dn - 1];

  // Walk down the run from the top card until a card fits d (d not empty)
  // or the run ends (d empty).
  int i = n - 1;
  for (;;) {
    int card = board.columns[s][i];
    // For a destination with cards, the walk stops at the first card of the run that fits its top
    // card.
    if (!d_empty && column_rule(card, d_top)) break;
    if (i == 0) {
      // The bottom card is reached without a fit, so no run can go.
      if (!d_empty) return plan;
      break;
    }
    if (column_rule(card, board.columns[s][i - 1])) {
      --i;
      continue;
    }
    // The run breaks before any card fits, so the plan stays kNotApplicable.
    if (!d_empty) return plan;
    break;
  }
  plan.base = i;
  plan.count = n - i;
  plan.limit = movable_limit(board, d);
  // A run of six with a limit of four into an empty column moves only the top four, from n - 4.
  if (d_empty && plan.count > plan.limit) {
    // Only the upper part of the run goes into an empty column.
    plan.base = n - plan.limit;
    plan.count = plan.limit;
  }
  if (plan.count > plan.limit) {
    plan.result = ColumnPlan::kOverLimit;
    return plan;
  }
  // Too little room leaves the result kNotApplicable.
  if (!column_has_room(board, d, plan.count)) return plan;
  plan.result = ColumnPlan::kMove;
  return plan;
}

bool apply_column_move(Board* board, int s, int d, int base) {
  int n = column_count(*board, s);
  // base must name a card of s; the count is every card from base to the top.
  if (s == d || base < 0 || base >= n) return false;
  int count = n - base;
  if (!column_has_room(*board, d, count)) return false;
  int dn = column_count(*board, d);
  for (int j = 0; j < count; ++j) {
    board->columns[d][dn + j] = board->columns[s][base + j];
    board->columns[s][base + j] = 0;
  }
  return true;
}

std::vector<CardMove> automatic_home_moves(Board board) {
  std::vector<CardMove> moves;
  // board is this function's own copy, so each test sees the moves made before it.
  auto try_move = [&](Place from, int h) {
    uint8_t card = card_at(board, from);
    if (card == 0 || !automatic_home_rule(card, board.home_cells[h], board.home_cells)) return false;
    apply_card_move(&board, from, home_place(h));
    moves.push_back({from, home_place(h), card});
    return true;
  };
  for (;;) {
    bool moved = false;
    for (int c = 0; c < players::kColumns; ++c)
      for (int h = 0; h < players::kHomeCells && board.columns[c][0] != 0; ++h) moved |= try_move(column_place(c), h);
    for (int f = 0; f < players::kFreeCells; ++f)
      for (int h = 0; h < players::kHomeCells && board.free_cells[f] != 0; ++h) moved |= try_move(free_place(f), h);
    if (!moved) break;
  }
  return moves;
}

int moves_left(const Board& board) {
  int count = 0;
  for (int f = 0; f < players::kFreeCells; ++f)
    if (board.free_cells[f] == 0) count += 11;
  for (int c = 0; c < players::kColumns; ++c)
    if (board.columns[c][0] == 0) count += 11;
  for (int c = 0; c < players::kColumns; ++c) {
    uint8_t top = card_at(board, column_place(c));
    if (top == 0) continue;
    for (int h = 0; h < players::kHomeCells; ++h)
      if (home_rule(top, board.home_cells[h])) ++count;
  }
  for (int f = 0; f < players::kFreeCells; ++f) {
    uint8_t card = board.free_cells[f];
    if (card == 0) continue;
    for (int h = 0; h < players::kHomeCells; ++h)
      if (home_rule(card, board.home_cells[h])) ++count;
    for (int c = 0; c < players::kColumns; ++c)
      if (column_accepts(board, c, card)) ++count;
  }
  for (int c = 0; c < players::kColumns; ++c) {
    uint8_t top = card_at(board, column_place(c));
    if (top == 0) continue;
    for (int d = 0; d < players::kColumns; ++d)
      if (d != c && column_accepts(board, d, top)) ++count;
  }
  return count;
}

EndCheck end_of_move(const Board& board) {
  if (board_won(board)) return EndCheck::kWon;
  int n = moves_left(board);
  if (n == 0) return EndCheck::kLost;
  // Exactly one counted move shows the caution.
  if (n == 1) return EndCheck::kCaution;
  return EndCheck::kGoOn;
}

}  // namespace game
