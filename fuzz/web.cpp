// The web standings (WEB/top15.html and WEB/top15.json) written by the
// BULLETINS run's writer from a player file and a league file. Input,
// separated by kPartSeparator: PLAYER.DAT, INTERBBS.CFG, CURRENT.DAY and
// this BBS's name (the texts are code page 437, as stored).
//
// The page must pass tidy (an HTML5 parser of its own) without a word and
// the strict reader of support/html_page.h (only the page's elements, each
// where it belongs, every text escaped, UTF-8 without control characters);
// the JSON must parse; its player rows must be a top 15 of PLAYER.DAT's
// live players (wealth order, of equal wealth any order), each with its
// handle, wealth and BBS name in UTF-8, and its BBS rows the league's BBSs
// by average wealth with their player counts; the page's tables must say
// what the JSON says, cell by cell.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bbs_terminal.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "fuzz_support.h"
#include "html_page.h"
#include "platform/platform.h"
#include "players/players.h"
#include "players/record.h"
#include "players/web_standings.h"
#include "program.h"

namespace {

using nlohmann::json;

constexpr size_t kTop = 15;

// Code page 437 as UTF-8, by the harness's own table.
std::string utf8_of(const std::string& cp437) {
  std::string out;
  for (unsigned char b : cp437) {
    uint32_t cp = tw_fuzz::pc_glyph(b);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct Player {
  std::string handle;  // UTF-8
  uint32_t wealth;
  int16_t bbs;
  bool used = false;
};

// The live players of a player file: whole records whose handle is not
// "Deleted" (in any case).
std::vector<Player> live_players(const std::string& file) {
  std::vector<Player> out;
  for (size_t at = 0; at + players::kPlayerRecordSize <= file.size(); at += players::kPlayerRecordSize) {
    players::PlayerRecord r;
    players::unpack_player(reinterpret_cast<const uint8_t*>(file.data() + at), &r);
    std::string field(file.data() + at, 21);
    field.resize(std::min(field.find('\0'), field.size()));
    if (lower(field) == "deleted") continue;
    out.push_back({utf8_of(r.handle), r.wealth, r.bbs_number});
  }
  return out;
}

// A BBS's name as the rows give it: a player's BBS cut at 35 characters,
// as the bulletin writes it; in the BBSs' rows whole.
std::string bbs_name(const core::LeagueState& league, int16_t bbs, size_t width = std::string::npos) {
  return utf8_of(core::BbsName(league, bbs).substr(0, width));
}

void check_player_rows(const json& rows, std::vector<Player> live, const core::LeagueState& league) {
  if (!rows.is_array()) tw_fuzz::fail("the JSON players are no array");
  std::vector<uint32_t> wealth;
  for (const Player& p : live) wealth.push_back(p.wealth);
  std::sort(wealth.rbegin(), wealth.rend());
  size_t want = std::min(kTop, live.size());
  if (rows.size() != want) tw_fuzz::fail("the JSON has %zu player rows for %zu live players", rows.size(), live.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const json& row = rows[i];
    if (row.value("rank", 0) != static_cast<int>(i) + 1) tw_fuzz::fail("player row %zu has another rank", i + 1);
    if (row.value("wealth", 0ull) != wealth[i])
      tw_fuzz::fail("player row %zu has wealth %llu, the %zu. richest player %u", i + 1, row.value("wealth", 0ull),
                    i + 1, wealth[i]);
    auto it = std::find_if(live.begin(), live.end(), [&](const Player& p) {
      return !p.used && p.wealth == wealth[i] && row.value("handle", std::string()) == p.handle &&
             row.value("bbs", std::string()) == bbs_name(league, p.bbs, 35);
    });
    if (it == live.end())
      tw_fuzz::fail("player row %zu (%s of %s) is no player of PLAYER.DAT", i + 1,
                    row.value("handle", std::string()).c_str(), row.value("bbs", std::string()).c_str());
    it->used = true;
  }
}

// The BBSs of the link table with their players and average wealth (the
// sum in unsigned 32-bit arithmetic, as the listings add it).
void check_bbs_rows(const json& rows, const std::vector<Player>& live, const core::LeagueState& league) {
  if (!rows.is_array()) tw_fuzz::fail("the JSON BBSs are no array");
  struct Bbs {
    std::string name;
    long players;
    long average;
    bool used = false;
  };
  std::vector<Bbs> bbses;
  for (const core::LinkEntry& l : league.info.links) {
    uint32_t sum = 0, count = 0;
    for (const Player& p : live)
      if (p.bbs == l.bbs_number) sum += p.wealth, ++count;
    bbses.push_back(
        {bbs_name(league, l.bbs_number), static_cast<long>(count), static_cast<long>(count ? sum / count : 0)});
  }
  if (rows.size() != std::min(kTop, bbses.size()))
    tw_fuzz::fail("the JSON has %zu BBS rows for %zu BBSs", rows.size(), bbses.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const json& row = rows[i];
    long average = row.value("average_wealth", -1L);
    if (row.value("rank", 0) != static_cast<int>(i) + 1) tw_fuzz::fail("BBS row %zu has another rank", i + 1);
    if (i > 0 && rows[i - 1].value("average_wealth", -1L) < average) tw_fuzz::fail("BBS rows not by average wealth");
    auto it = std::find_if(bbses.begin(), bbses.end(), [&](const Bbs& b) {
      return !b.used && b.name == row.value("name", std::string()) && b.players == row.value("players", -1L) &&
             b.average == average;
    });
    if (it == bbses.end()) tw_fuzz::fail("BBS row %zu is no BBS of the league with its players", i + 1);
    it->used = true;
  }
  // Every BBS ranked higher than the ones left out.
  for (const Bbs& b : bbses)
    if (!b.used && !rows.empty() && b.average > rows.back().value("average_wealth", -1L))
      tw_fuzz::fail("the BBS %s is left out of the top 15 BBSs", b.name.c_str());
}

// The page's tables say what the JSON says; a table without rows says so
// in one cell.
void check_table(const tw_fuzz::HtmlTable& table, const json& rows, const char* what,
                 std::vector<std::string> (*cells)(const json&)) {
  if (rows.empty()) {
    if (table.rows.size() != 1 || table.rows[0].size() != 1) tw_fuzz::fail("the empty %s table has rows", what);
    return;
  }
  if (table.rows.size() != rows.size())
    tw_fuzz::fail("the %s table has %zu rows, the JSON %zu", what, table.rows.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    if (table.rows[i] != cells(rows[i])) tw_fuzz::fail("row %zu of the %s table is not the JSON's", i + 1, what);
}

std::vector<std::string> player_cells(const json& r) {
  return {std::to_string(r.value("rank", 0)), r.value("handle", std::string()),
          "$" + std::to_string(r.value("wealth", 0ull)), r.value("bbs", std::string())};
}

std::vector<std::string> bbs_cells(const json& r) {
  return {std::to_string(r.value("rank", 0)), r.value("name", std::string()), std::to_string(r.value("players", 0L)),
          "$" + std::to_string(std::max(0L, r.value("average_wealth", 0L)))};
}

const std::string& tidy() {
  static const std::string path = plat::find_program("tidy");
  if (path.empty()) tw_fuzz::fail("tidy is not installed (scripts/deps.sh test installs it)");
  return path;
}

void check_with_tidy(const std::string& page) {
  std::string log = tw_fuzz::scratch() + "/tidy.log";
  int status = -1;
  if (!plat::run_program(tidy(), {"tidy", "-q", "-e", "-f", log, page}, true, &status))
    tw_fuzz::fail("tidy could not be run");
  std::string said = tw_fuzz::read_file(log);
  if (status != 0 || !said.empty()) tw_fuzz::fail("tidy (status %d) says of the page:\n%s", status, said.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 4);
  door::Program& program = tw_fuzz::fresh_program();
  const std::string& dir = tw_fuzz::data_dir();
  tw_fuzz::write_file(dir + "PLAYER.DAT", parts[0]);
  if (!parts[1].empty()) tw_fuzz::write_file(dir + "INTERBBS.CFG", parts[1]);
  if (!parts[2].empty()) tw_fuzz::write_file(dir + "CURRENT.DAY", parts[2]);
  od_control.program_name = "Tarnwick v1.10";
  od_control.bbs_name = parts[3].substr(0, parts[3].find('\0'));  // a C string in the drop file
  program.config.settings.league_id = "001";
  program.config.settings.this_bbs_address = "1:1/2";
  program.config.settings.length = 30;

  bool written = false;
  tw_fuzz::run_door([&] {
    core::ReadLeagueConfig(program.config);
    core::Result<bool> r = players::write_web_standings(program.players);
    written = !r.halt && r.value;
  });
  if (!written) tw_fuzz::fail("the web standings were not written");

  std::string page_path = players::web_page_path(), json_path = players::web_json_path();
  tw_fuzz::HtmlPage page;
  std::string problem = tw_fuzz::read_html_page(tw_fuzz::read_file(page_path), &page);
  if (!problem.empty()) tw_fuzz::fail("the page: %s", problem.c_str());
  if (page.tables.size() != 2) tw_fuzz::fail("the page has %zu tables", page.tables.size());
  check_with_tidy(page_path);

  json j;
  try {
    j = json::parse(tw_fuzz::read_file(json_path));
  } catch (const json::exception& e) {
    tw_fuzz::fail("the JSON does not parse: %s", e.what());
  }
  if (!j.is_object() || !j.contains("players") || !j.contains("bbses")) tw_fuzz::fail("the JSON lacks its rows");
  std::vector<Player> live = live_players(parts[0]);
  try {
    check_player_rows(j["players"], live, program.config.league);
    check_bbs_rows(j["bbses"], live, program.config.league);
    check_table(page.tables[0], j["players"], "players", player_cells);
    check_table(page.tables[1], j["bbses"], "BBSs", bbs_cells);
  } catch (const json::exception& e) {
    tw_fuzz::fail("a JSON row holds a value of another type: %s", e.what());
  }
  return 0;
}
