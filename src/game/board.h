// The FreeCell board as a plain value: card codes, places and their keys,
// and the conversion to and from the board fields of a player record.
// Nothing here touches the terminal or the disk.
#pragma once

#include <array>
#include <cstdint>

#include "players/record.h"

namespace game {

// A card code is 1 to 52, 0 means no card. Within a suit the first twelve
// codes are Two to King and the thirteenth is the Ace.
constexpr int kCards = 52;
constexpr int kRanks = 13;
constexpr int kAce = 0, kTen = 9, kJack = 10, kQueen = 11, kKing = 12;

inline int card_suit(int code) { return (code - 1) / kRanks; }  // 0 hearts, 1 clubs, 2 diamonds, 3 spades
inline int card_rank(int code) { return code % kRanks; }        // 0 Ace, 1 Two ... 12 King
inline bool suit_red(int suit) { return suit == 0 || suit == 2; }
inline bool card_red(int code) { return suit_red(card_suit(code)); }
inline bool valid_card(int code) { return code >= 1 && code <= kCards; }
// The code of a card by suit and rank index.
inline uint8_t make_card(int suit, int rank) {
  return static_cast<uint8_t>(suit * kRanks + (rank == kAce ? kRanks : rank));
}

struct Board {
  uint8_t columns[players::kColumns][players::kColumnCells] = {};  // cell 0 is the bottom card
  uint8_t free_cells[players::kFreeCells] = {};                    // A S D F
  uint8_t home_cells[players::kHomeCells] = {};                    // Z X C V, the top card of each pile
};

Board board_from_record(const players::PlayerRecord& rec);
void board_to_record(const Board& board, players::PlayerRecord* rec);

// ---- places, named by the keys that choose them
enum class PlaceKind : uint8_t { kNone, kColumn, kFree, kHome };

struct Place {
  PlaceKind kind = PlaceKind::kNone;
  int index = 0;
  bool operator==(const Place&) const = default;
};

inline Place column_place(int c) { return {PlaceKind::kColumn, c}; }
inline Place free_place(int k) { return {PlaceKind::kFree, k}; }
inline Place home_place(int k) { return {PlaceKind::kHome, k}; }

// '1'-'8', 'A' 'S' 'D' 'F', 'Z' 'X' 'C' 'V' (capitals); anything else gives kNone.
Place place_for_key(char key);
char key_for_place(Place place);

// ---- columns
// Index of the highest non-zero cell, looking from cell 16 down; 0 when the
// column is empty (test cell 0 to tell that from a single card).
int column_top(const Board& board, int column);
// Number of cards in a column (the cells are filled from 0 without gaps).
int column_count(const Board& board, int column);
// The card a place offers: a column's top card, a free or home cell's card; 0 when empty.
uint8_t card_at(const Board& board, Place place);

// All columns and free cells empty.
bool board_won(const Board& board);

// True when the board is a game that can be played on: codes 0 to 52,
// columns without gaps, home piles of four different suits, and every card
// exactly once (a home cell stands for its whole pile).
bool board_consistent(const Board& board);

// ---- moving cards on the value (no checks of the game rules)
// Takes the card off `from` and puts it on `to`. False, with the board
// unchanged, when `from` has no card, `to` is a full column or an occupied
// free cell, or a place is not a place.
bool apply_card_move(Board* board, Place from, Place to);

// ---- the deal
// The 52 codes in the order they are dealt: step s goes to column s mod 8,
// cell s / 8. Draws from random_integer(51).
std::array<uint8_t, kCards> deal_codes();

}  // namespace game
