// The card game, as the rest of the program sees it.
#pragma once

#include <cstdint>

#include "players/record.h"

namespace game {

// Runs games for the player (the caller's record) until he stops, saves or
// reaches the daily limit of max_games (-1: none). Writes nothing to disk:
// the main menu writes the record back when this returns.
void game_loop(players::PlayerRecord& player, int16_t max_games);

// Seeds the card shuffler; called once at start-up with the local time in seconds.
void seed_random(unsigned seed);
// A whole number from 0 to n inclusive.
int random_integer(int n);

}  // namespace game
