// The text board: the game as a few short lines of card names. Callers whose
// terminal cannot place the cursor (plain ASCII) always get it; it is also
// what a screen reader can read. Callers with ANSI may switch to it with T,
// for a slow link, and back to the card pictures with T again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/board.h"
#include "players/record.h"

namespace game {

// "AH", "10C", "QS": the rank (A, 2-10, J, Q, K) then the suit (H hearts,
// C clubs, D diamonds, S spades), both in letters. "" for no card.
std::string card_name(int code);

struct TextBoardView {
  std::string title;
  uint32_t wealth = 0;
  bool can_switch = false;  // the key line offers T (back to the card pictures)
};

// The board's lines, without line ends: the title and the wealth, the free
// cells, the home cells (each pile by its top card), one line per column
// with its cards from the bottom card to the top card (the one that moves),
// and the keys. An empty place reads "empty".
std::vector<std::string> text_board_lines(const Board& board, const TextBoardView& view);

// ---- the drawing path

// True when the game is drawn as text: always for a caller whose terminal
// cannot place the cursor, for others after they chose it with T.
bool text_board_on();
// True when the caller can switch between the two boards (key T).
bool board_choice_offered();
// The T key: the other board from now on, for the rest of the visit.
void toggle_text_board();
// Back to the caller's natural board (a new caller; tests).
void reset_text_board();

// Draws the text board of the player's record: for a plain caller below
// what is on screen, for others on a cleared screen.
void draw_text_board(const players::PlayerRecord& player);
// The wealth after it changed outside a move (the win): a line of its own for
// a plain caller, the board again for others.
void draw_text_wealth(const players::PlayerRecord& player);
// The move prompt at the start of its own line, written over again in place.
void text_move_prompt(char source, char destination);

// A question of the game ("Make your choice"): a plain caller gets it at the
// start of a line of its own, not after the text that went before.
char ask(const std::string& first, const std::string& second, const char* keys, int lower);
// Says that the plain caller's cursor is no longer at the start of a line
// (after the press-any-key line, for instance).
void plain_line_open();

}  // namespace game
