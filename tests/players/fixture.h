// Shared helpers for the player tests: a fresh data directory with a memory
// caller, and small builders for player files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "players/players.h"
#include "support/player_files.h"
#include "support/support.h"

namespace players_test {

using tw_test::make_record;
using tw_test::packed;
using tw_test::Player;
using tw_test::record_in_file;
using tw_test::write_players;

inline std::string day_bytes(int16_t day) {
  return std::string{static_cast<char>(day & 0xFF), static_cast<char>((day >> 8) & 0xFF)};
}

inline std::vector<std::string> roster_handles(const players::Context& ctx) {
  std::vector<std::string> v;
  for (const players::RosterEntry& e : ctx.roster) v.push_back(e.handle);
  return v;
}

// Fresh directory, fresh state of the run (the settings and league file and
// the players' context), a memory caller (ANSI unless told).
class DataDir {
 public:
  explicit DataDir(const od_testing::CallerOptions& options = od_testing::CallerOptions()) {
    od_testing::attach_memory_caller(options);
    od_control.program_name = core::kProgramName;
    od_control.bbs_name = "Home Board";
    od_control.log_support = true;
    od_control.clear_on_exit = false;  // keep the last screen for the checks after od_exit
    od_control.log_file_name = "test.log";
  }
  std::string log() const { return tw_test::read_file("test.log"); }

 private:
  tw_test::TempDir dir_;

 public:
  core::Config config;
  players::Context players{config};
};

}  // namespace players_test
