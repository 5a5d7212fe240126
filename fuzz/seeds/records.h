// Valid records for the seeds, made by the program's own writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/records.h"
#include "players/record.h"

namespace seeds {

// A player of day 3 with 2 wins of 5 games; with_game: a freshly dealt
// saved game (the random generator seeded by the caller).
players::PlayerRecord player(const char* handle, const char* real_name, int16_t bbs, uint32_t wealth, bool with_game);
// PLAYER.DAT of these records, numbered from 0.
std::string player_file(const std::vector<players::PlayerRecord>& records);
messages::PlayerMessage message(const char* handle, const char* real_name, int16_t bbs, const std::string& text);
// A league message record: the addressee, then the player message.
std::string league_message(const char* to_handle, const char* to_real, const messages::PlayerMessage& m);
// A routing record made on 5 March 2026 at 07:08:09.
std::string routing_record(int16_t origin, int32_t created);
// QAX_FC_N.DAT's reset marker.
std::string reset_marker();

}  // namespace seeds
