/*
 * Searches for a winning FreeCell line by running every candidate move through the game library's
 * own checks, so each move it returns is one the door accepts when typed. play_move applies a
 * KeyMove and then the automatic home moves. legal_moves offers moves to home, to other columns
 * and to a free cell, keeping those play_move accepts and that change the board. solve runs a
 * best-first search over them, skipping positions already seen, and rebuilds the line from parent
 * links.
 */
#include "solver.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <string>
#include <unordered_set>

namespace bench {

using namespace game;

namespace {

// Refuses a move onto its own column, onto a card the column rule rejects, or into a column
// without room for one more card; only then is the board changed.
bool single_card_onto_column(Board* b, Place from, Place to, uint8_t card, uint8_t dest) {
  if (!column_rule(card, dest) || !column_has_room(*b, to.index, 1) || from == to) return false;
  return apply_card_move(b, from, to);
}

// The column-to-column move of the game: the run that fits, or the top card.
bool column_to_column(Board* b, const KeyMove& m, Place from, Place to, uint8_t card, uint8_t dest) {
  bool single = false;
  // When the game would ask the question, only 'C' or 'S' is accepted; when it would not, any
  // answer makes the move invalid.
  if (column_question_needed(*b, from.index, to.index)) {
    if (m.answer != 'C' && m.answer != 'S') return false;
    single = m.answer == 'S';
  } else if (m.answer) {
    return false;
  }
  if (!single) {
    ColumnPlan plan = plan_column_move(*b, from.index, to.index);
    if (plan.result == ColumnPlan::kOverLimit) return false;  // a window, not a move
    if (plan.result == ColumnPlan::kMove) return apply_column_move(b, from.index, to.index, plan.base);
  }
  // Reached for 'S', or when the plan is neither a run move nor over the limit: the top card alone
  // is tried.
  return single_card_onto_column(b, from, to, card, dest);
}

// A home cell holds its top card, so its rank plus one counts the cards home; an empty cell counts
// none.
int rank_count(uint8_t home) { return home ? card_rank(home) + 1 : 0; }

// Smaller is closer to a win: cards still out, cards lying on lower ones of
// their column, and full free cells.
int estimate(const Board& b) {
  int out = kCards;
  for (uint8_t h : b.home_cells) out -= rank_count(h);
  int blocked = 0;
  for (int c = 0; c < players::kColumns; ++c) {
    int lowest = 99;
    for (int i = 0; i < players::kColumnCells && b.columns[c][i]; ++i) {
      int rank = card_rank(b.columns[c][i]) == kAce ? 0 : card_rank(b.columns[c][i]);
      // Walking from index 0 upward, a card is blocked when its rank is above the lowest rank
      // beneath it: ranks 5, 3, 7 give one blocked card, the 7.
      if (rank > lowest) ++blocked;
      lowest = std::min(lowest, rank);
    }
  }
  int used = 0;
  for (uint8_t f : b.free_cells) used += f != 0;
  return 3 * out + 2 * blocked + used;
}

// The board with free cells and columns in a fixed order: boards that
// differ only there are the same position.
std::string position(const Board& b) {
  std::vector<std::string> cols;
  for (int c = 0; c < players::kColumns; ++c)
    cols.emplace_back(reinterpret_cast<const char*>(b.columns[c]), players::kColumnCells);
  std::sort(cols.begin(), cols.end());
  std::string key;
  for (const std::string& c : cols) key += c;
  std::string free(reinterpret_cast<const char*>(b.free_cells), players::kFreeCells);
  std::sort(free.begin(), free.end());
  key += free;
  key.append(reinterpret_cast<const char*>(b.home_cells), players::kHomeCells);
  return key;
}

struct Node {
  Board board;
  // Index of the node this one was reached from; -1 only for the start.
  int parent;
  KeyMove move;
  int depth;
};

}  // namespace

bool play_move(Board* board, const KeyMove& m) {
  Place from = place_for_key(m.source), to = place_for_key(m.dest);
  if (from.kind != PlaceKind::kColumn && from.kind != PlaceKind::kFree) return false;
  uint8_t card = card_at(*board, from);
  if (card == 0 || to.kind == PlaceKind::kNone) return false;
  uint8_t dest = card_at(*board, to);
  // Works on a copy, so a refused move leaves the caller's board unchanged.
  Board b = *board;
  bool ok = false;
  switch (to.kind) {
    case PlaceKind::kColumn:
      ok = from.kind == PlaceKind::kColumn ? column_to_column(&b, m, from, to, card, dest)
                                           : !m.answer && single_card_onto_column(&b, from, to, card, dest);
      break;
    case PlaceKind::kFree:
      ok = !m.answer && free_cell_rule(card, dest) && apply_card_move(&b, from, to);
      break;
    case PlaceKind::kHome:
      ok = !m.answer && home_rule(card, dest) && apply_card_move(&b, from, to);
      break;
    case PlaceKind::kNone:
      break;
  }
  if (!ok) return false;
  for (const CardMove& a : automatic_home_moves(b)) apply_card_move(&b, a.from, a.to);
  *board = b;
  return true;
}

std::vector<KeyMove> legal_moves(const Board& b) {
  std::vector<KeyMove> out;
  auto try_move = [&](KeyMove m) {
    Board t = b;
    if (play_move(&t, m) && std::memcmp(&t, &b, sizeof t) != 0) out.push_back(m);
  };
  std::vector<Place> sources;
  for (int c = 0; c < players::kColumns; ++c) sources.push_back(column_place(c));
  for (int k = 0; k < players::kFreeCells; ++k) sources.push_back(free_place(k));
  for (Place from : sources) {
    uint8_t card = card_at(b, from);
    if (!card) continue;
    char s = key_for_place(from);
    for (int k = 0; k < players::kHomeCells; ++k) {
      if (home_rule(card, b.home_cells[k])) {
        try_move({s, key_for_place(home_place(k)), 0});
        // Only the first home cell that takes the card is tried, as only the first empty free cell
        // is below; free cells are filled from columns only.
        break;
      }
    }
    for (int d = 0; d < players::kColumns; ++d) {
      Place to = column_place(d);
      if (to == from) continue;
      if (from.kind == PlaceKind::kColumn && column_question_needed(b, from.index, d)) {
        try_move({s, key_for_place(to), 'C'});
        try_move({s, key_for_place(to), 'S'});
      } else {
        try_move({s, key_for_place(to), 0});
      }
    }
    if (from.kind == PlaceKind::kColumn) {
      for (int k = 0; k < players::kFreeCells; ++k) {
        if (b.free_cells[k] == 0) {
          try_move({s, key_for_place(free_place(k)), 0});
          break;
        }
      }
    }
  }
  return out;
}

std::vector<KeyMove> solve(const Board& start, size_t max_nodes) {
  std::vector<Node> nodes;
  nodes.push_back({start, -1, {}, 0});
  using Item = std::pair<int, int>;  // priority, node
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  open.push({estimate(start), 0});
  std::unordered_set<std::string> seen{position(start)};
  while (!open.empty() && nodes.size() < max_nodes) {
    int at = open.top().second;
    open.pop();
    Board b = nodes[static_cast<size_t>(at)].board;
    // A win is found when a board leaves the heap, not when it is made.
    if (board_won(b)) {
      std::vector<KeyMove> line;
      for (int n = at; nodes[static_cast<size_t>(n)].parent >= 0; n = nodes[static_cast<size_t>(n)].parent)
        line.insert(line.begin(), nodes[static_cast<size_t>(n)].move);
      return line;
    }
    for (const KeyMove& m : legal_moves(b)) {
      Board next = b;
      play_move(&next, m);
      // Boards the game would call lost are dropped, unless they are won.
      if (!board_won(next) && end_of_move(next) == EndCheck::kLost) continue;
      if (!seen.insert(position(next)).second) continue;
      int depth = nodes[static_cast<size_t>(at)].depth + 1;
      nodes.push_back({next, at, m, depth});
      // Twice the score plus a quarter of the depth: score 40 at depth 9 gives 80 + 2 = 82; the
      // smallest comes out first.
      open.push({estimate(next) * 2 + depth / 4, static_cast<int>(nodes.size()) - 1});
    }
  }
  // Empty when the heap runs dry or max_nodes boards are stored.
  return {};
}

}  // namespace bench
