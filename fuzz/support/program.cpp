#include "program.h"

#include <filesystem>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "fuzz_support.h"
#include "league/league.h"
#include "messages/messages.h"
#include "players/players.h"

namespace tw_fuzz {

std::string fresh_program(const od_testing::CallerOptions& caller) {
  reset_settings();
  reset_run_state();
  reset_league_state();
  reset_league_run_state();
  reset_player_state();
  reset_message_state();
  od_testing::attach_memory_caller(caller);
  std::string data = fresh_folder("data") + "/";
  for (const char* sub : {"IN", "OUT", "OUTBOUND"}) std::filesystem::create_directory(data + sub);
  g_run.data_dir = data;
  return data;
}

void join_test_league() {
  g_settings.league_id = "001";
  g_settings.this_bbs_address = "1:1/2";
  g_settings.max_games = 5;
  g_settings.length = 30;
  od_control.bbs_name = "Second Board";
  g_league.this_bbs_number = 2;
  const char* names[] = {"Coordinator", "Second Board", "Third Board"};
  for (int16_t n = 1; n <= 3; ++n) {
    LinkEntry e;
    e.address = "1:1/" + std::to_string(n);
    e.bbs_number = n;
    e.name = names[n - 1];
    e.partner = n != 2;
    g_league.info.links.push_back(e);
  }
  g_league.info.link_count = 3;
  g_league.info.this_node_address = "1:1/2";
}

void type_keys(const std::string& keys) {
  od::MemoryChannel& ch = od_testing::caller();
  size_t i = 0;
  while (i < keys.size()) {
    size_t end = i + 1;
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
