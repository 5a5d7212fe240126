// The league file INTERBBS.CFG: this BBS's league number, the link table,
// the league switches and overrides, LeagueInfo, and BBS names by number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int PATH_CHARS = 80;

struct LinkEntry {
  std::string address;  // at most 23 characters
  int16_t bbs_number = 0;
  std::string name;  // at most 20 characters
  bool partner = false;
};

struct LeagueInfo {
  std::string this_node_address;  // at most 23 characters
  std::string program_name;       // at most 35 characters
  std::string netmail_dir;        // at most PATH_CHARS characters
  int16_t crash = 0;
  int16_t hold = 0;
  int16_t kill_sent = 0;
  int16_t file_attach = 0;
  int16_t kill_file_sent = 0;
  std::string recipient_name;  // at most 35 characters
  std::string sender_name;     // at most 35 characters
  std::string subject;         // at most 71 characters
  int16_t link_count = 0;
  std::vector<LinkEntry> links;
};

struct LeagueState {
  int16_t this_bbs_number = 0;  // 0: local game; 1: the league coordinator
  bool wagon_wheel = false;
  bool check_dupes = true;
  LeagueInfo info;
};

extern LeagueState g_league;
void reset_league_state();

void ReadLeagueConfig();
// The name of a BBS by its number; valid until the next call.
const char* BbsName(int16_t bbs_number);
