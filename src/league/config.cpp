/*
 * Holds the one global league state and turns a BBS number into a name to show.
 */
#include "league/config.h"

#include <cstdio>

#include "doorlib/opendoor.h"

LeagueState g_league;

void reset_league_state() { g_league = LeagueState(); }

void ReadLeagueConfig() {}

const char* BbsName(int16_t bbs_number) {
  // The returned pointer points into this static string, which the next call overwrites.
  static std::string name;
  // The own BBS takes the door's BBS name; otherwise the first matching link entry is used, and
  // failing both, "BBS n (Unknown)".
  if (bbs_number == g_league.this_bbs_number) {
    name = od_control.bbs_name;
    return name.c_str();
  }
  for (const LinkEntry& e : g_league.info.links) {
    if (e.bbs_number == bbs_number) {
      name = e.name;
      return name.c_str();
    }
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "BBS %d (Unknown)", bbs_number);
  name = buf;
  return name.c_str();
}
