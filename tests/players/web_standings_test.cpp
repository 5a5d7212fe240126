// The web standings written by the BULLETINS run: a valid HTML5 page (checked
// with tidy) whose tables say what the ASC bulletins say, the same standings
// as JSON, every player and BBS text escaped, and files replaced whole.
#include "players/web_standings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "fixture.h"
#include "platform/platform.h"

using namespace players_test;
using tw_test::exists;
using tw_test::read_file;

namespace {

// Texts a page or a JSON document must not take as markup or syntax, and a
// code page 437 letter (0x82, e with an acute accent).
const char kTricky[] = "<b>&\"Q's\"</b>";
const char kAccented[] = "Ren\x82";

void league_fixture(DataDir& d) {
  d.config.league.this_bbs_number = 2;
  core::LinkEntry hub;
  hub.bbs_number = 1;
  hub.name = "Hub <Board> & \"Co\"";
  core::LinkEntry ours;
  ours.bbs_number = 2;
  ours.name = "Ours";  // this BBS shows under its own name
  d.config.league.info.links = {hub, ours};
  d.config.league.info.link_count = 2;
  write_players({{"Ace", "a", 1, 1000}, {kTricky, "b", 2, 500}, {kAccented, "c", 1, 500}, {"Deleted", "d", 1, 9999}});
}

// tidy's verdict on a page: "" when it finds nothing to say, else its messages.
std::string tidy_messages(const std::string& page) {
  std::string tidy = plat::find_program("tidy");
  if (tidy.empty()) return "tidy is not installed (scripts/deps.sh test installs it)";
  int status = -1;
  bool ran = plat::run_program(tidy, {"tidy", "-q", "-e", "-f", "tidy.log", page}, true, &status);
  if (!ran) return "tidy could not be run";
  std::string log = read_file("tidy.log");
  return status == 0 && log.empty() ? "" : "tidy status " + std::to_string(status) + ":\n" + log;
}

std::string unescape(std::string s) {
  s = std::regex_replace(s, std::regex("<[^>]*>"), "");
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) s = std::regex_replace(s, std::regex(from), to);
  return s;
}

// The cells of every row of the page's tables body by body, as text.
std::vector<std::vector<std::vector<std::string>>> page_tables(const std::string& html) {
  std::vector<std::vector<std::vector<std::string>>> tables;
  std::regex body("<tbody>([\\s\\S]*?)</tbody>"), row("<tr>([\\s\\S]*?)</tr>"), cell("<td[^>]*>([\\s\\S]*?)</td>");
  for (std::sregex_iterator b(html.begin(), html.end(), body), end; b != end; ++b) {
    tables.emplace_back();
    std::string rows = (*b)[1];
    for (std::sregex_iterator r(rows.begin(), rows.end(), row); r != end; ++r) {
      std::string cells = (*r)[1];
      std::vector<std::string> texts;
      for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != end; ++c) texts.push_back(unescape((*c)[1]));
      tables.back().push_back(texts);
    }
  }
  return tables;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The rows of an ASC bulletin below its rule, cut at the given columns, as UTF-8.
std::vector<std::vector<std::string>> asc_rows(const std::string& file, const std::vector<std::pair<int, int>>& cols) {
  std::string all = read_file(file);
  size_t rule = all.find(std::string(79, '-'));
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(all.substr(all.find('\n', rule) + 1));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    for (auto [from, n] : cols) cells.push_back(players::cp437_to_utf8(trim(line.substr(from, n))));
    rows.push_back(cells);
  }
  return rows;
}

TEST(WebStandings, PageIsValidHtml5AndSaysWhatTheAscBulletinsSay) {
  DataDir d;
  league_fixture(d);
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 0).halt);
  ASSERT_TRUE(exists(players::web_page_path()));
  std::string page = read_file(players::web_page_path());
  EXPECT_EQ(tidy_messages(players::web_page_path()), "");

  // Self-contained, sized for a phone, in the bulletins' colours.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
  for (const char* outside : {"<script", "<link", "<img", "src=", "url(", "@import"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  for (const char* colour : {"#000", "#00a", "#0aa", "#aaa", "#55f", "#5ff", "#fff"})
    EXPECT_NE(page.find(colour), std::string::npos) << colour;
  EXPECT_NE(page.find("Top 15 <span class=\"hi\">Tarnwick Players</span> in the <span class=\"hi\">Current</span> "
                      "Tournament"),
            std::string::npos);

  // Caller and sysop texts are text, never markup.
  EXPECT_EQ(page.find(kTricky), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;&amp;&quot;Q&#39;s&quot;&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(page.find("Ren\xC3\xA9"), std::string::npos);

  auto tables = page_tables(page);
  ASSERT_EQ(tables.size(), 2u);
  // Players: rank, handle, "$" and wealth, BBS name, as in TOP15PLY.ASC.
  auto players = asc_rows("TOP15PLY.ASC", {{2, 3}, {8, 20}, {29, 11}, {43, 35}});
  ASSERT_EQ(players.size(), 3u);
  for (auto& r : players) r[2] = "$" + trim(r[2].substr(1));
  EXPECT_EQ(tables[0], players);
  EXPECT_EQ(tables[0][2][1], players::cp437_to_utf8(kTricky));
  // BBSs: rank, name, players, "$" and average, as in TOP15BBS.ASC.
  auto bbses = asc_rows("TOP15BBS.ASC", {{2, 3}, {8, 35}, {44, 10}, {62, 11}});
  ASSERT_EQ(bbses.size(), 2u);
  for (auto& r : bbses) r[3] = "$" + trim(r[3].substr(1));
  EXPECT_EQ(tables[1], bbses);
  EXPECT_EQ(tables[1][0][1], "Hub <Board> & \"Co\"");
}

TEST(WebStandings, JsonCarriesTheSameStandings) {
  DataDir d;
  league_fixture(d);
  d.config.settings.length = 30;
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 0).halt);
  nlohmann::json j = nlohmann::json::parse(read_file(players::web_json_path()));
  EXPECT_EQ(j["program"], "Tarnwick v1.10");
  EXPECT_EQ(j["tournament"], "current");
  EXPECT_EQ(j["length"], 30);
  EXPECT_TRUE(
      std::regex_match(j["updated"].get<std::string>(), std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")));
  nlohmann::json players = nlohmann::json::parse(R"([
    {"rank": 1, "handle": "Ace", "wealth": 1000, "bbs": "Hub <Board> & \"Co\""},
    {"rank": 2, "handle": "Ren\u00e9", "wealth": 500, "bbs": "Hub <Board> & \"Co\""},
    {"rank": 3, "handle": "<b>&\"Q's\"</b>", "wealth": 500, "bbs": "Home Board"}])");
  EXPECT_EQ(j["players"], players);
  nlohmann::json bbses = nlohmann::json::parse(R"([
    {"rank": 1, "name": "Hub <Board> & \"Co\"", "players": 2, "average_wealth": 750},
    {"rank": 2, "name": "Home Board", "players": 1, "average_wealth": 500}])");
  EXPECT_EQ(j["bbses"], bbses);
}

TEST(WebStandings, ATournamentWithoutPlayersOrLeague) {
  DataDir d;
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 0).halt);
  EXPECT_EQ(tidy_messages(players::web_page_path()), "");
  std::string page = read_file(players::web_page_path());
  EXPECT_NE(page.find("No players yet."), std::string::npos);
  EXPECT_NE(page.find("No BBSs in a league."), std::string::npos);
  nlohmann::json j = nlohmann::json::parse(read_file(players::web_json_path()));
  EXPECT_TRUE(j["players"].empty());
  EXPECT_TRUE(j["bbses"].empty());
  // The last tournament's bulletins, at the tournament end, leave the page alone.
  std::filesystem::remove_all("WEB");
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 1).halt);
  EXPECT_FALSE(exists("WEB"));
}

TEST(WebStandings, FilesAreReplacedWholeOrNotAtAll) {
  DataDir d;
  league_fixture(d);
  ASSERT_TRUE(players::write_web_standings(d.players).value);
  for (const std::string& name : plat::list_directory("WEB"))
    EXPECT_TRUE(name == "top15.html" || name == "top15.json") << name;

  // The JSON cannot be written: neither file changes.
  tw_test::write_file(players::web_page_path(), "old page");
  tw_test::write_file(players::web_json_path(), "old json");
  std::string blocked = players::web_json_path() + "." + std::to_string(plat::process_id()) + ".tmp";
  std::filesystem::create_directory(blocked);
  EXPECT_FALSE(players::write_web_standings(d.players).value);
  EXPECT_EQ(read_file(players::web_page_path()), "old page");
  EXPECT_EQ(read_file(players::web_json_path()), "old json");
  EXPECT_FALSE(exists(players::web_page_path() + "." + std::to_string(plat::process_id()) + ".tmp"));
  EXPECT_NE(d.log().find("ERROR Writing: " + players::web_json_path()), std::string::npos) << d.log();
}

}  // namespace
