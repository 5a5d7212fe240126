// The web standings written by the BULLETINS run: a valid HTML5 page (checked
// with tidy) whose tables say what the ASC bulletins say, the same standings
// as JSON, every player and BBS text escaped, and files replaced whole.
#include "players/web_standings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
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
  for (const char* colour : {"#000", "#00a", "#0aa", "#aaa", "#77f", "#99f", "#5ff", "#fff"})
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

// ---------------------------------------------------------------- readable

// WCAG 2: the relative luminance of an sRGB colour "#rgb" or "#rrggbb".
double luminance(const std::string& hex) {
  std::string h = hex.substr(1);
  if (h.size() == 3) h = {h[0], h[0], h[1], h[1], h[2], h[2]};
  double sum = 0;
  const double weight[3] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    double c = std::stoi(h.substr(2 * i, 2), nullptr, 16) / 255.0;
    c = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    sum += weight[i] * c;
  }
  return sum;
}

double contrast(const std::string& a, const std::string& b) {
  double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST(WebStandings, EveryTextColourIsReadableOnItsBackground) {
  EXPECT_NEAR(contrast("#00a", "#000"), 1.58, 0.01);  // the palette's blue on black, as it was
  EXPECT_NEAR(contrast("#fff", "#000"), 21.0, 0.01);

  DataDir d;
  league_fixture(d);
  ASSERT_FALSE(players::write_top15_bulletins(d.players, 0).halt);
  std::string page = read_file(players::web_page_path());
  std::smatch style;
  ASSERT_TRUE(std::regex_search(page, style, std::regex("<style>([\\s\\S]*?)</style>")));
  std::string css = style[1];
  // The colours of the page's own style, by name.
  std::map<std::string, std::string> var;
  std::string root = css.substr(css.find(":root{"), css.find('}') - css.find(":root{"));
  std::regex decl("--([a-z-]+):(#[0-9a-f]+)");
  for (std::sregex_iterator v(root.begin(), root.end(), decl), end; v != end; ++v) var[(*v)[1]] = (*v)[2];
  auto value = [&](const std::string& text) {
    return text.rfind("var(--", 0) == 0 ? var[text.substr(6, text.size() - 7)] : text;
  };
  // Each rule's text colour against its own background, or the page's (the body's).
  std::regex rule("([^{}]+)\\{([^{}]*)\\}"), colour("(?:^|;)color:([^;]+)"), background("background:([^;]+)");
  std::string page_background;
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> pairs;
  for (std::sregex_iterator r(css.begin(), css.end(), rule), end; r != end; ++r) {
    std::string selector = (*r)[1], body = (*r)[2];
    std::smatch c, b;
    std::string fg = std::regex_search(body, c, colour) ? value(c[1]) : "";
    std::string bg = std::regex_search(body, b, background) ? value(b[1]) : "";
    if (selector.find("body") != std::string::npos && !bg.empty()) page_background = bg;
    if (!fg.empty()) pairs.push_back({selector, {fg, bg}});
  }
  ASSERT_EQ(page_background, "#000");
  ASSERT_GE(pairs.size(), 10u);  // body, h1, h2, .hi, th and the table's cells
  for (auto& [selector, colours] : pairs) {
    std::string bg = colours.second.empty() ? page_background : colours.second;
    ASSERT_FALSE(colours.first.empty() || bg.empty()) << selector;
    EXPECT_GE(contrast(colours.first, bg), 4.5) << selector << ": " << colours.first << " on " << bg;
  }
}

#ifdef _WIN32
// (A test of Linux's zone rules, left out on Windows; defined so that the file builds.)
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

TEST(WebStandings, TheTitleNamesTheBbsAndTimesCarryTheirZone) {
  DataDir d;
  league_fixture(d);
  od_control.bbs_name = "Home <Board> & Co";
  // A zone of its own, spelt out, so that no zone files are needed.
  std::string old_tz = std::getenv("TZ") ? std::getenv("TZ") : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  ASSERT_FALSE(players::write_top15_bulletins(d.players, 0).halt);
  if (old_tz.empty())
    unsetenv("TZ");
  else
    setenv("TZ", old_tz.c_str(), 1);
  tzset();
  std::string page = read_file(players::web_page_path());
  EXPECT_EQ(tidy_messages(players::web_page_path()), "");
  EXPECT_NE(page.find("<title>Home &lt;Board&gt; &amp; Co: Tarnwick v1.10 - Top 15 of the Current Tournament</title>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<h1>Home &lt;Board&gt; &amp; Co</h1>"), std::string::npos) << page;
  EXPECT_TRUE(
      std::regex_search(page, std::regex("Updated <time datetime=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d\\+0[12]:00\">"
                                         "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d CES?T</time>")))
      << page;
  nlohmann::json j = nlohmann::json::parse(read_file(players::web_json_path()));
  EXPECT_EQ(j["bbs"], "Home <Board> & Co");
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
