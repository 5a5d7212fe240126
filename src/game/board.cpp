/*
 * Works on the Board value alone: copying its arrays to and from a player record, mapping keys to
 * places, reading columns, checking that a stored board is whole, moving a card without the game's
 * rules, and producing a deal order. Columns hold cards from cell 0 upward with no gaps;
 * column_count, board_won and board_consistent rely on that, and apply_card_move keeps it by
 * taking the top card and placing after the last.
 */
#include "game/board.h"

#include <cstring>

#include "game/game.h"

namespace game {

// memcpy uses the Board arrays' sizes, so the record's fields must be at least as large.
Board board_from_record(const players::PlayerRecord& rec) {
  Board b;
  std::memcpy(b.columns, rec.columns, sizeof b.columns);
  std::memcpy(b.free_cells, rec.free_cells, sizeof b.free_cells);
  std::memcpy(b.home_cells, rec.home_cells, sizeof b.home_cells);
  return b;
}

void board_to_record(const Board& board, players::PlayerRecord* rec) {
  std::memcpy(rec->columns, board.columns, sizeof board.columns);
  std::memcpy(rec->free_cells, board.free_cells, sizeof board.free_cells);
  std::memcpy(rec->home_cells, board.home_cells, sizeof board.home_cells);
}

namespace {
// A key's position in its string is the place's index; key_for_place indexes these strings
// directly, so an index must be below the string's length.
constexpr char kColumnKeys[] = "12345678";
constexpr char kFreeKeys[] = "ASDF";
constexpr char kHomeKeys[] = "ZXCV";

// Matching is exact: lower-case letters give -1 and so no place.
int key_index(const char* keys, char key) {
  for (int i = 0; keys[i]; ++i)
    if (keys[i] == key) return i;
  return -1;
}
}  // namespace

Place place_for_key(char key) {
  if (key == 0) return {};
  int i;
  if ((i = key_index(kColumnKeys, key)) >= 0) return column_place(i);
  if ((i = key_index(kFreeKeys, key)) >= 0) return free_place(i);
  if ((i = key_index(kHomeKeys, key)) >= 0) return home_place(i);
  return {};
}

char key_for_place(Place place) {
  switch (place.kind) {
    case PlaceKind::kColumn:
      return kColumnKeys[place.index];
    case PlaceKind::kFree:
      return kFreeKeys[place.index];
    case PlaceKind::kHome:
      return kHomeKeys[place.index];
    case PlaceKind::kNone:
      break;
  }
  return '?';
}

// Scans from the highest cell down and stops before cell 0: cards in cells 0 to 3 give 3, and both
// an empty column and a single card give 0.
int column_top(const Board& board, int column) {
  for (int i = players::kColumnCells - 1; i > 0; --i)
    if (board.columns[column][i] != 0) return i;
  return 0;
}

int column_count(const Board& board, int column) {
  int n = 0;
  while (n < players::kColumnCells && board.columns[column][n] != 0) ++n;
  return n;
}

uint8_t card_at(const Board& board, Place place) {
  switch (place.kind) {
    case PlaceKind::kColumn:
      return board.columns[place.index][column_top(board, place.index)];
    case PlaceKind::kFree:
      return board.free_cells[place.index];
    case PlaceKind::kHome:
      return board.home_cells[place.index];
    case PlaceKind::kNone:
      break;
  }
  return 0;
}

// Testing cell 0 is enough because columns have no gaps; home cells are not looked at.
bool board_won(const Board& board) {
  for (int c = 0; c < players::kColumns; ++c)
    if (board.columns[c][0] != 0) return false;
  for (int k = 0; k < players::kFreeCells; ++k)
    if (board.free_cells[k] != 0) return false;
  return true;
}

bool board_consistent(const Board& board) {
  bool seen[kCards + 1] = {};
  auto see = [&seen](int code) {
    if (!valid_card(code) || seen[code]) return false;
    seen[code] = true;
    return true;
  };
  for (int k = 0; k < players::kHomeCells; ++k) {
    int top = board.home_cells[k];
    if (top == 0) continue;
    if (!valid_card(top)) return false;
    int suit = card_suit(top);
    // A pile's top stands for every card below it: hearts Five (code 4, rank 4) marks codes 13, 1,
    // 2, 3 and 4, the Ace to the Five.
    for (int r = kAce; r <= card_rank(top); ++r)
      if (!see(make_card(suit, r))) return false;  // a second pile of the same suit
  }
  for (int k = 0; k < players::kFreeCells; ++k)
    if (board.free_cells[k] != 0 && !see(board.free_cells[k])) return false;
  for (int c = 0; c < players::kColumns; ++c) {
    int n = column_count(board, c);
    for (int i = 0; i < n; ++i)
      if (!see(board.columns[c][i])) return false;
    for (int i = n; i < players::kColumnCells; ++i)
      if (board.columns[c][i] != 0) return false;  // a gap
  }
  // This last pass requires all 52 codes to be present, not only no duplicates.
  for (int code = 1; code <= kCards; ++code)
    if (!seen[code]) return false;
  return true;
}

bool apply_card_move(Board* board, Place from, Place to) {
  uint8_t card = card_at(*board, from);
  // All checks come before any change, so false leaves the board as it was.
  if (card == 0 || to.kind == PlaceKind::kNone || from == to) return false;
  switch (to.kind) {
    case PlaceKind::kColumn:
      if (column_count(*board, to.index) >= players::kColumnCells) return false;
      break;
    case PlaceKind::kFree:
      if (board->free_cells[to.index] != 0) return false;
      break;
    default:
      break;
  }
  switch (from.kind) {
    case PlaceKind::kColumn:
      board->columns[from.index][column_top(*board, from.index)] = 0;
      break;
    case PlaceKind::kFree:
      board->free_cells[from.index] = 0;
      break;
    case PlaceKind::kHome:
      board->home_cells[from.index] = 0;
      break;
    case PlaceKind::kNone:
      break;
  }
  switch (to.kind) {
    case PlaceKind::kColumn:
      board->columns[to.index][column_count(*board, to.index)] = card;
      break;
    case PlaceKind::kFree:
      board->free_cells[to.index] = card;
      break;
    // A home cell is written without looking at what it holds; the moved card replaces its top.
    case PlaceKind::kHome:
      board->home_cells[to.index] = card;
      break;
    case PlaceKind::kNone:
      break;
  }
  return true;
}

// Each step starts from a random code and walks up to the next one not yet taken, so no code
// appears twice in the result.
std::array<uint8_t, kCards> deal_codes() {
  std::array<uint8_t, kCards> order{};
  bool available[kCards + 2];
  for (bool& a : available) a = true;
  for (int step = 0; step < kCards; ++step) {
    int v = random_integer(kCards - 1) + 1;
    // Walk up to the next code still available; past 52 start from a fresh number.
    for (;;) {
      if (v > kCards) {
        v = random_integer(kCards - 1) + 1;
        continue;
      }
      if (available[v]) {
        available[v] = false;
        break;
      }
      ++v;
    }
    order[static_cast<size_t>(step)] = static_cast<uint8_t>(v);
  }
  return order;
}

}  // namespace game
