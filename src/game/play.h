// Playing one game on the board of the current player record: the move
// prompt, the moves with their messages, the automatic home moves and the
// end-of-move check. Every change goes into the player's record at once, so a
// door that ends in the middle of a game keeps it.
#pragma once

#include "game/board.h"
#include "game/rules.h"

namespace game {

enum class Outcome { kWon, kLost, kSaved };

// Runs until the game is won, lost or forfeited, or the player saves and leaves.
Outcome play(players::PlayerRecord& player);

// Moves one card whose move is already known to be legal, on the record and
// on the screen. A card put on a home cell earns one dollar.
void move_card(players::PlayerRecord& player, Place from, Place to);
// The column move from column s to column d, with its questions. True when cards moved.
bool column_move(players::PlayerRecord& player, int s, int d);
// The automatic home passes.
void automatic_home(players::PlayerRecord& player);
// Won, lost or go on; shows the caution window when one move is left.
EndCheck end_of_move_check(const players::PlayerRecord& player);

}  // namespace game
