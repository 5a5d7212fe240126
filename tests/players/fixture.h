// Shared helpers for the player tests: a fresh data directory with a memory
// caller, and small builders for player files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/ids.h"
#include "door/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "league/config.h"
#include "players/players.h"
#include "support/support.h"

namespace players_test {

struct Player {
  const char* handle;
  const char* real_name;
  int16_t bbs = 0;
  uint32_t wealth = 0;
};

inline PlayerRecord make_record(const Player& p, int16_t number) {
  PlayerRecord r;
  set_field(r.handle, sizeof r.handle, p.handle);
  set_field(r.real_name, sizeof r.real_name, p.real_name);
  r.bbs_number = p.bbs;
  r.wealth = p.wealth;
  r.record_number = number;
  return r;
}

inline std::string packed(const PlayerRecord& r) {
  uint8_t b[kPlayerRecordSize];
  pack_player(r, b);
  return std::string(reinterpret_cast<const char*>(b), kPlayerRecordSize);
}

// PLAYER.DAT with these players at record numbers 0, 1, 2, ...
inline void write_players(const std::vector<Player>& players) {
  std::string bytes;
  for (size_t i = 0; i < players.size(); ++i) bytes += packed(make_record(players[i], static_cast<int16_t>(i)));
  tw_test::write_file("PLAYER.DAT", bytes);
}

inline PlayerRecord record_in_file(int n, const std::string& path = "PLAYER.DAT") {
  std::string all = tw_test::read_file(path);
  PlayerRecord r;
  unpack_player(reinterpret_cast<const uint8_t*>(all.data()) + static_cast<size_t>(n) * kPlayerRecordSize, &r);
  return r;
}

inline std::string day_bytes(int16_t day) {
  return std::string{static_cast<char>(day & 0xFF), static_cast<char>((day >> 8) & 0xFF)};
}

inline std::vector<std::string> roster_handles() {
  std::vector<std::string> v;
  for (const RosterEntry& e : g_players.roster) v.push_back(e.handle);
  return v;
}

// Fresh directory, fresh global state, a memory caller (ANSI unless told).
class DataDir {
 public:
  explicit DataDir(const od_testing::CallerOptions& options = od_testing::CallerOptions()) {
    od_testing::attach_memory_caller(options);
    od_control.program_name = kProgramName;
    od_control.bbs_name = "Home Board";
    od_control.log_support = true;
    od_control.clear_on_exit = false;   // keep the last screen for the checks after od_exit
    od_control.log_file_name = "test.log";
    reset_run_state();
    reset_settings();
    reset_player_state();
    reset_league_state();
  }
  std::string log() const { return tw_test::read_file("test.log"); }

 private:
  tw_test::TempDir dir_;
};

}  // namespace players_test
