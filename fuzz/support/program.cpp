/*
 * Gives each fuzz input a new door::Program over a new or reused data folder, and scripts the
 * caller's keys. fresh_program makes the scratch data folder with IN, OUT and OUTBOUND and works
 * in it; next_program keeps that folder and its files. Both share g_program and g_data_dir, so
 * program() and data_dir() are meant to be called only after one of them.
 */
#include "program.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/league_file.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "fuzz_support.h"
#include "league/league.h"
#include "messages/messages.h"
#include "players/players.h"

namespace tw_fuzz {

namespace {
// Owned here, so that each fresh_program or next_program can destroy the last input's program.
std::unique_ptr<door::Program> g_program;
std::string g_data_dir;
}  // namespace

door::Program& fresh_program(const od_testing::CallerOptions& caller) {
  // The old program is destroyed before the new caller is attached and before another folder is
  // made the working directory.
  g_program.reset();
  od_testing::attach_memory_caller(caller);
  g_data_dir = fresh_folder("data") + "/";
  for (const char* sub : {"IN", "OUT", "OUTBOUND"}) std::filesystem::create_directory(g_data_dir + sub);
  std::error_code ec;
  // The program reads and writes its files relative to the working directory; if that cannot be
  // set, the input stops through fail.
  std::filesystem::current_path(g_data_dir, ec);
  if (ec) fail("cannot work in %s: %s", g_data_dir.c_str(), ec.message().c_str());
  g_program = std::make_unique<door::Program>();
  return *g_program;
}

door::Program& next_program(const od_testing::CallerOptions& caller) {
  g_program.reset();
  od_testing::attach_memory_caller(caller);
  g_program = std::make_unique<door::Program>();
  return *g_program;
}

door::Program& program() { return *g_program; }

const std::string& data_dir() { return g_data_dir; }

void join_test_league(core::Config& config) {
  config.settings.league_id = "001";
  config.settings.this_bbs_address = "1:1/2";
  config.settings.max_games = 5;
  config.settings.length = 30;
  od_control.bbs_name = "Second Board";
  core::LeagueState& league = config.league;
  league.this_bbs_number = 2;
  const char* names[] = {"Coordinator", "Second Board", "Third Board"};
  for (int16_t n = 1; n <= 3; ++n) {
    core::LinkEntry e;
    e.address = "1:1/" + std::to_string(n);
    e.bbs_number = n;
    e.name = names[n - 1];
    // Only BBS 1 and BBS 3 are marked as partners; BBS 2 is this board.
    e.partner = n != 2;
    league.info.links.push_back(e);
  }
  league.info.link_count = 3;
  league.info.this_node_address = "1:1/2";
}
void type_keys(const std::string& keys) {
  od::MemoryChannel& ch = od_testing::caller();
  size_t i = 0;
  while (i < keys.size()) {
    size_t end = i + 1;
    // An ESC followed by '[' or 'O' takes bytes up to its final byte (0x40..0x7E), at most 16
    // bytes in all. For example, "\x1b[A" stops at 'A' and is sent as one three-byte chunk.
    if (keys[i] == 27 && end < keys.size() && (keys[end] == '[' || keys[end] == 'O')) {
      ++end;
      while (end < keys.size() && end - i < 16 && !(keys[end] >= 0x40 && keys[end] <= 0x7E)) ++end;
      if (end < keys.size()) ++end;
    }
    ch.add_input(keys.substr(i, end - i));
    i = end;
  }
}

}  // namespace tw_fuzz
