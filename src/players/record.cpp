/*
 * Converts a PlayerRecord to and from its fixed-size byte image at the offsets in player_offset,
 * with numbers going through the core little-endian helpers and texts and card bytes copied raw.
 * pack_player and unpack_player visit the same fields in the same order, so packing then unpacking
 * gives back the record, except that unpacking forces a NUL at the end of handle and real_name.
 */
#include "players/record.h"

#include <cstring>

namespace players {

void pack_player(const PlayerRecord& r, uint8_t out[kPlayerRecordSize]) {
  using namespace player_offset;
  std::memcpy(out + kHandle, r.handle, 21);
  std::memcpy(out + kRealName, r.real_name, 51);
  core::put_i16(out + kBbsNumber, r.bbs_number);
  core::put_i16(out + kLastDay, r.last_day);
  core::put_u32(out + kWealth, r.wealth);
  core::put_i16(out + kRecordNumber, r.record_number);
  // The 8 columns of 17 cells lie back to back: column 2 starts at 82 + 34 = 116, and the last
  // column ends at 82 + 136 = 218, where the free cells begin.
  for (int c = 0; c < players::kColumns; ++c) std::memcpy(out + player_offset::kColumns + 17 * c, r.columns[c], 17);
  std::memcpy(out + player_offset::kFreeCells, r.free_cells, 4);
  std::memcpy(out + player_offset::kHomeCells, r.home_cells, 4);
  core::put_i16(out + kWinCount, r.win_count);
  core::put_i16(out + kGameCount, r.game_count);
  core::put_i16(out + kGamesToday, r.games_today);
  out[kSavedGame] = r.saved_game;
  // The 20 reserved bytes fill places 233 through 252, ending the 253-byte record.
  std::memcpy(out + kReserved, r.reserved, 20);
}

void unpack_player(const uint8_t in[kPlayerRecordSize], PlayerRecord* r) {
  using namespace player_offset;
  std::memcpy(r->handle, in + kHandle, 21);
  std::memcpy(r->real_name, in + kRealName, 51);
  // A damaged or hostile record may lack the terminating NUL.
  r->handle[20] = '\0';
  r->real_name[50] = '\0';
  r->bbs_number = core::get_i16(in + kBbsNumber);
  r->last_day = core::get_i16(in + kLastDay);
  r->wealth = core::get_u32(in + kWealth);
  r->record_number = core::get_i16(in + kRecordNumber);
  for (int c = 0; c < players::kColumns; ++c) std::memcpy(r->columns[c], in + player_offset::kColumns + 17 * c, 17);
  std::memcpy(r->free_cells, in + player_offset::kFreeCells, 4);
  std::memcpy(r->home_cells, in + player_offset::kHomeCells, 4);
  r->win_count = core::get_i16(in + kWinCount);
  r->game_count = core::get_i16(in + kGameCount);
  r->games_today = core::get_i16(in + kGamesToday);
  r->saved_game = in[kSavedGame];
  std::memcpy(r->reserved, in + kReserved, 20);
}

}  // namespace players
