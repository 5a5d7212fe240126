// Builders for player files in tests: players given by handle, real name,
// BBS number and wealth, packed with the program's own record codec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "players/record.h"
#include "support/support.h"

namespace tw_test {

struct Player {
  const char* handle;
  const char* real_name;
  int16_t bbs = 0;
  uint32_t wealth = 0;
};

inline players::PlayerRecord make_record(const Player& p, int16_t number) {
  players::PlayerRecord r;
  core::set_field(r.handle, sizeof r.handle, p.handle);
  core::set_field(r.real_name, sizeof r.real_name, p.real_name);
  r.bbs_number = p.bbs;
  r.wealth = p.wealth;
  r.record_number = number;
  return r;
}

inline std::string packed(const players::PlayerRecord& r) {
  uint8_t b[players::kPlayerRecordSize];
  players::pack_player(r, b);
  return std::string(reinterpret_cast<const char*>(b), players::kPlayerRecordSize);
}

// PLAYER.DAT with these players at record numbers 0, 1, 2, ...
inline void write_players(const std::vector<Player>& players) {
  std::string bytes;
  for (size_t i = 0; i < players.size(); ++i) bytes += packed(make_record(players[i], static_cast<int16_t>(i)));
  write_file("PLAYER.DAT", bytes);
}

// Record n of a player file as it stands on disk.
inline players::PlayerRecord record_in_file(int n, const std::string& path = "PLAYER.DAT") {
  std::string all = read_file(path);
  players::PlayerRecord r;
  if (all.size() >= static_cast<size_t>(n + 1) * players::kPlayerRecordSize)
    players::unpack_player(
        reinterpret_cast<const uint8_t*>(all.data()) + static_cast<size_t>(n) * players::kPlayerRecordSize, &r);
  return r;
}

}  // namespace tw_test
