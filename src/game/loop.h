// The game loop's figures, as plain functions.
#pragma once

#include <cstdint>

namespace game {

// Wins per game in whole percent, truncated; 0 while no game is counted.
int win_ratio(int16_t wins, int16_t games);
// True when the player may not start another game today: a limit of N
// allows N + 1 games a day, -1 means no limit.
bool daily_limit_reached(int16_t games_today, int16_t max_games);

}  // namespace game
