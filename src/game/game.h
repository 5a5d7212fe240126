// The card game, as the rest of the program sees it.
#pragma once

namespace game {

// Runs games for the current player (g_players.current) until the player
// stops, saves or reaches the daily limit. Writes nothing to disk: the main
// menu writes the record back when this returns.
void game_loop();

// Seeds the card shuffler; called once at start-up with the local time in seconds.
void seed_random(unsigned seed);
// A whole number from 0 to n inclusive.
int random_integer(int n);

}  // namespace game
