#include "players/players.h"

PlayerState g_players;

void reset_player_state() { g_players = PlayerState(); }
