// A FreeCell solver that plays by the door's own rules (the game library's
// move rules, its column moves and its automatic home moves), so that its
// line can be typed into the real program key by key.
#pragma once

#include <vector>

#include "game/board.h"
#include "game/rules.h"

namespace bench {

// One move as the caller types it: the source key, the destination key and,
// when the game asks "C)olumn or s)ingle card?", the answer ('C' or 'S').
struct KeyMove {
  char source = 0;
  char dest = 0;
  char answer = 0;
};

// Plays a move the way the game does (including the automatic home moves
// after it). False when the game would refuse it with a window, or when
// nothing would change.
bool play_move(game::Board* board, const KeyMove& move);

// The moves the caller may make on a board.
std::vector<KeyMove> legal_moves(const game::Board& board);

// A winning line from `board`, or an empty one when none was found within
// `max_nodes` boards.
std::vector<KeyMove> solve(const game::Board& board, size_t max_nodes = 400000);

}  // namespace bench
