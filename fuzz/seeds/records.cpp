/*
 * Builds valid records for the seed generators: players (optionally with a saved, freshly dealt
 * game), whole player files, player and league messages, routing records and the reset marker.
 * Each is packed through the program's own functions, so the bytes match what the door writes.
 * Dealt boards draw on the game's random generator, so repeatable seeds need it seeded first.
 */
#include "records.h"

#include <cstdio>

#include "core/bytes.h"
#include "game/board.h"
#include "game/game.h"
#include "league/league.h"

namespace seeds {

using core::put_i16;
using core::set_field;
using league::kResetMarker;
using league::kRoutingRecordSize;
using league::RoutingRecord;
using messages::LeagueMessage;
using messages::PlayerMessage;
using players::kColumns;
using players::kPlayerRecordSize;
using players::PlayerRecord;

PlayerRecord player(const char* handle, const char* real_name, int16_t bbs, uint32_t wealth, bool with_game) {
  PlayerRecord r;
  set_field(r.handle, sizeof r.handle, handle);
  set_field(r.real_name, sizeof r.real_name, real_name);
  r.bbs_number = bbs;
  r.last_day = 3;
  r.wealth = wealth;
  r.win_count = 2;
  r.game_count = 5;
  r.games_today = 1;
  if (with_game) {
    auto codes = game::deal_codes();
    game::Board b;
    // Deals round-robin: card s goes to column s % kColumns, row s / kColumns, so card kColumns
    // starts the second row of column 0.
    for (int s = 0; s < game::kCards; ++s) b.columns[s % kColumns][s / kColumns] = codes[static_cast<size_t>(s)];
    game::board_to_record(b, &r);
    r.saved_game = 1;
  }
  return r;
}

std::string player_file(const std::vector<PlayerRecord>& records) {
  std::string out;
  int16_t n = 0;
  for (PlayerRecord r : records) {
    // Record numbers follow position (0, 1, 2, …) whatever the records held, keeping them
    // non-negative as the roster check requires.
    r.record_number = n++;
    uint8_t b[kPlayerRecordSize];
    pack_player(r, b);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return out;
}

PlayerMessage message(const char* handle, const char* real_name, int16_t bbs, const std::string& text) {
  PlayerMessage m;
  m.sender_handle = handle;
  m.sender_real_name = real_name;
  m.sender_bbs = bbs;
  m.text = text;
  return m;
}

std::string league_message(const char* to_handle, const char* to_real, const PlayerMessage& m) {
  LeagueMessage l;
  l.recipient_handle = to_handle;
  l.recipient_real_name = to_real;
  l.message = m;
  return pack_league_message(l);
}

// Date, time and version are fixed text; only the origin and creation time vary.
std::string routing_record(int16_t origin, int32_t created) {
  RoutingRecord r;
  std::snprintf(r.date, sizeof r.date, "03/05/26");
  std::snprintf(r.time, sizeof r.time, "07:08:09");
  r.created = created;
  std::snprintf(r.version, sizeof r.version, "1.10");
  r.origin = origin;
  uint8_t b[kRoutingRecordSize];
  league::pack_routing_record(r, b);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

std::string reset_marker() {
  uint8_t b[6];
  // The three 16-bit values of kResetMarker, written back to back into 6 bytes.
  for (int i = 0; i < 3; ++i) put_i16(b + 2 * i, kResetMarker[i]);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

}  // namespace seeds
