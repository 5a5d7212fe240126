// The standings for the web: the top-15 players and BBSs of the current
// tournament, as the TOP15 bulletins rank them, written by the BULLETINS run
// as a small self-contained HTML page and as JSON into the WEB folder of the
// data directory, for sysops who show their door on their BBS's web site.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/halt.h"
#include "players/players.h"

namespace players {

// Handles and BBS names are kept as stored (code page 437 bytes); the writers
// turn them into UTF-8 and escape them.
struct WebPlayerRow {
  int rank = 0;
  std::string handle;
  uint32_t wealth = 0;
  std::string bbs;
};

struct WebBbsRow {
  int rank = 0;
  std::string name;
  long players = 0;
  long average = 0;  // average wealth
};

struct WebStandings {
  std::string title;   // the program's title, "Tarnwick v1.10"
  std::string bbs;     // this BBS's name (code page 437), "" when it has none
  int day = 0;         // current tournament day
  int length = 0;      // tournament length in days, 0: no end of its own
  std::string local;   // when written, local time: "2026-01-05 04:00"
  std::string zone;    // its time zone's name: "CET" ("" when unknown)
  std::string offset;  // its offset from UTC: "+0100"
  std::string utc;     // the same moment in UTC: "2026-01-05T03:00:00Z"
  std::vector<WebPlayerRow> players;
  std::vector<WebBbsRow> bbses;
};

// WEB/top15.html and WEB/top15.json in the data directory.
std::string web_folder_path();
std::string web_page_path();
std::string web_json_path();

// The standings as the bulletins rank them, read from the player file and
// the league file (at most 15 of each). Halts when the player file cannot
// be opened.
core::Result<WebStandings> collect_web_standings(Context& ctx);

// The HTML5 page (UTF-8, its style inside, no scripts, nothing fetched) and
// the JSON document.
std::string web_standings_html(const WebStandings& s);
std::string web_standings_json(const WebStandings& s);

// Code page 437 bytes as UTF-8, and as HTML text with & < > " ' escaped.
std::string cp437_to_utf8(const std::string& bytes);
std::string html_text(const std::string& cp437);

// Writes both files, each under a temporary name renamed into place once
// both are written whole: a reader sees the old pair or the new one, never
// half a file. Creates the WEB folder. Reports a failure to the screen and
// the door log and gives false; the old files then stay as they were.
core::Result<bool> write_web_standings(Context& ctx);

}  // namespace players
