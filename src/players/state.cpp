/*
 * Holds the global player state and resets it to defaults.
 */
#include "players/players.h"

namespace players {

PlayerState g_players;

void reset_player_state() { g_players = PlayerState(); }

}  // namespace players
