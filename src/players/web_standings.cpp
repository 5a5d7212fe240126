/*
 * Gathers the current tournament's top 15 players and BBSs and publishes them as an HTML page and
 * a JSON document. collect_web_standings reads the roster and the league's BBS list into one
 * WebStandings, keeping names as code page 437 bytes, and stamps it with local, zone and UTC time.
 * The HTML and JSON writers each render that same struct and convert names only on output.
 * write_web_standings runs the whole chain: folder, collection, both renderings, temporary files,
 * then renames.
 */
#include "players/web_standings.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/settings.h"
#include "doorlib/cp437.h"
#include "doorlib/opendoor.h"
#include "platform/platform.h"
#include "players/players.h"

namespace players {

namespace {

// Caps both lists; the headings spell out "Top 15" as text, so the two change together.
constexpr size_t kTop = 15;

std::string program_title() {
  return od_control.program_name.empty() ? std::string(core::kProgramName) : od_control.program_name;
}

// "Tarnwick" of "Tarnwick v1.10", as the bulletin banners write it.
std::string bare_title(const std::string& title) {
  // rfind takes the last " v", so "Lost Vale v2.0" gives "Lost Vale"; a title without " v" comes
  // back whole.
  size_t v = title.rfind(" v");
  return v == std::string::npos ? title : title.substr(0, v);
}

// Fills all four time fields from one clock reading. A failed gmtime or localtime leaves its text
// empty; with no zone from the platform, zone and offset stay empty.
void stamp(WebStandings* s) {
  std::time_t now = static_cast<std::time_t>(plat::unix_time_now());
  char utc[32] = "";
  if (const std::tm* u = std::gmtime(&now)) std::strftime(utc, sizeof utc, "%Y-%m-%dT%H:%M:%SZ", u);
  s->utc = utc;
  char local[40] = "", offset[8] = "";
  if (const std::tm* l = std::localtime(&now)) std::strftime(local, sizeof local, "%Y-%m-%d %H:%M", l);
  // The zone from the platform: Windows' strftime gives names, not offsets.
  int seconds = 0;
  std::string zone;
  if (plat::local_zone(now, &seconds, &zone)) {
    // Sign and magnitude are split: -19800 seconds gives 330 minutes and "-0530", and 3600 gives
    // "+0100"; the hour is taken modulo 100 so it stays two digits.
    int minutes = (seconds < 0 ? -seconds : seconds) / 60;
    std::snprintf(offset, sizeof offset, "%c%02d%02d", seconds < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
  }
  s->local = local;
  s->zone = zone;
  s->offset = offset;
}

// "+0100" as a page's time wants it: "+01:00".
std::string offset_text(const std::string& o) {
  // Only "+HHMM" is reformatted, "-0530" becoming "-05:30"; any other text, the empty offset
  // included, gives "Z".
  if (o.size() != 5) return "Z";
  return o.substr(0, 3) + ":" + o.substr(3);
}

// ---------------------------------------------------------------- the page

// The colours of the ANSI bulletins (the PC palette), named for the style.
// Blue text on black is lightened from the palette's (#00a, #55f), which no
// one can read there: every text colour stands at least 4.5 to 1 against
// its background. The palette's blue stays as the heading's background.
constexpr const char* kStyle =
    "<style>\n"
    ":root{--black:#000;--blue:#00a;--blue-text:#77f;--cyan:#0aa;--grey:#aaa;--bright-blue:#99f;--bright-cyan:#5ff;"
    "--bright-white:#fff}\n"
    "body{margin:0;background:var(--black);color:var(--cyan);"
    "font:16px/1.4 \"DejaVu Sans Mono\",Menlo,Consolas,monospace}\n"
    "main{max-width:64em;margin:0 auto;padding:.75em}\n"
    "h1{margin:.25em 0;padding:.3em;text-align:center;font-size:1.25em;color:var(--bright-cyan);"
    "background:var(--blue);border:4px double var(--bright-cyan)}\n"
    "h2{margin:1.5em 0 .5em;padding-top:.4em;text-align:center;font-size:1em;color:var(--bright-cyan);"
    "border-top:4px double var(--cyan)}\n"
    ".hi{color:var(--bright-white)}\n"
    "p{margin:.25em 0;text-align:center}\n"
    ".wide{overflow-x:auto}\n"
    "table{border-collapse:collapse;width:100%}\n"
    "th{color:var(--bright-white);text-align:left;border-bottom:1px solid var(--cyan)}\n"
    "th,td{padding:.15em .5em;vertical-align:top}\n"
    ".num{text-align:right;white-space:nowrap}\n"
    ".players .rank{color:var(--bright-white)}\n"
    ".players .dollar{color:var(--bright-blue)}\n"
    ".players .bbs{color:var(--blue-text)}\n"
    ".bbses .rank{color:var(--grey)}\n"
    ".bbses .dollar{color:var(--blue-text)}\n"
    "@media (max-width:36em){body{font-size:14px}th,td{padding:.15em .3em}}\n"
    "</style>\n";

// "Top 15 Tarnwick Players in the Current Tournament" in the banner's colours.
std::string heading(const WebStandings& s, const char* what) {
  // `what` goes in unescaped, so callers pass fixed text.
  return "<h2>Top 15 <span class=\"hi\">" + html_text(bare_title(s.title)) + " " + what +
         "</span> in the <span class=\"hi\">Current</span> Tournament</h2>\n";
}

std::string th(const char* text, bool num = false) {
  return std::string(num ? "<th class=\"num\">" : "<th>") + text + "</th>";
}

std::string td(const std::string& cls, const std::string& html) {
  return "<td class=\"" + cls + "\">" + html + "</td>";
}

std::string dollars(unsigned long long amount) { return "<span class=\"dollar\">$</span>" + std::to_string(amount); }

// A table; a table without rows says so in one row of its own.
std::string table(const char* cls, const std::string& head, const std::string& rows, const char* none) {
  std::string t =
      "<div class=\"wide\"><table class=\"" + std::string(cls) + "\">\n<thead><tr>" + head + "</tr></thead>\n<tbody>\n";
  // The colspan of 4 matches the four columns of both tables.
  t += rows.empty() ? std::string("<tr><td colspan=\"4\">") + none + "</td></tr>\n" : rows;
  return t + "</tbody>\n</table></div>\n";
}

std::string player_table(const WebStandings& s) {
  std::string rows;
  for (const WebPlayerRow& p : s.players)
    rows += "<tr>" + td("rank num", std::to_string(p.rank)) + td("handle", html_text(p.handle)) +
            td("num", dollars(p.wealth)) + td("bbs", html_text(p.bbs)) + "</tr>\n";
  std::string head = th("Rank", true) + th("Player's Handle") + th("Wealth", true) + th("BBS Name");
  return table("players", head, rows, "No players yet.");
}

std::string bbs_table(const WebStandings& s) {
  std::string rows;
  // A negative average is clamped to 0 before the unsigned cast, so it shows as $0 on the page
  // while the JSON keeps the stored value.
  for (const WebBbsRow& b : s.bbses)
    rows += "<tr>" + td("rank num", std::to_string(b.rank)) + td("name", html_text(b.name)) +
            td("num", std::to_string(b.players)) +
            td("num", dollars(static_cast<unsigned long long>(std::max(0L, b.average)))) + "</tr>\n";
  std::string head = th("Rank", true) + th("BBS Name") + th("Total Players", true) + th("Average Wealth", true);
  return table("bbses", head, rows, "No BBSs in a league.");
}

// Day 3 with length 30 gives "Day 3 of 30"; length 0 gives "Day 3".
std::string day_text(const WebStandings& s) {
  std::string d = "Day " + std::to_string(s.day);
  if (s.length > 0) d += " of " + std::to_string(s.length);
  return d;
}

// ---------------------------------------------------------------- writing

// Writes bytes to a new file; false when any step fails.
bool write_whole(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is checked as well, since buffered bytes are flushed there; it runs even after a short
  // fwrite.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

std::string web_folder_path() { return core::data_path("WEB"); }
std::string web_page_path() { return core::data_path("WEB" DIRSEP "top15.html"); }
std::string web_json_path() { return core::data_path("WEB" DIRSEP "top15.json"); }

std::string cp437_to_utf8(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) od::append_utf8(&out, od::cp437_to_unicode(b));
  return out;
}

std::string html_text(const std::string& cp437) {
  std::string out;
  // Escaping runs over the UTF-8 bytes; bytes of multibyte sequences are all 0x80 or above, so
  // only ASCII characters can match a case.
  for (char c : cp437_to_utf8(cp437)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

core::Result<WebStandings> collect_web_standings(Context& ctx) {
  WebStandings s;
  s.title = program_title();
  // Title and BBS name are set before the roster loads, so a halted result still carries them.
  s.bbs = core::BbsName(ctx.league(), ctx.league().this_bbs_number);
  if (core::Halt halt = load_roster(ctx, RosterOrder::kFile)) return {s, halt};
  s.day = ctx.current_day;
  s.length = ctx.settings().length;
  // roster_top picks up to kTop entries by wealth; each rank is the position in that list plus
  // one, so equal wealth still gets distinct ranks.
  std::vector<RosterEntry> top = roster_top(ctx.roster, RosterOrder::kWealth, kTop);
  for (const RosterEntry& e : top) {
    core::Result<PlayerRecord> listed = listed_record(ctx, e);
    // A halt on any listed record returns the rows gathered so far together with that halt.
    if (listed.halt) return {s, listed.halt};
    const PlayerRecord& rec = listed.value;
    // As the bulletin writes it: the BBS name cut at 35 characters.
    std::string bbs = core::BbsName(ctx.league(), rec.bbs_number).substr(0, 35);
    s.players.push_back(
        {static_cast<int>(s.players.size()) + 1, core::field_text(rec.handle, sizeof rec.handle), rec.wealth, bbs});
  }
  if (core::Halt halt = load_roster(ctx, RosterOrder::kFile)) return {s, halt};  // sums only
  build_bbs_list(ctx, true);
  // BBSs come in the order build_bbs_list leaves in ctx.bbs_list, cut after kTop and ranked by
  // position.
  for (const BbsListEntry& b : ctx.bbs_list) {
    if (s.bbses.size() == kTop) break;
    s.bbses.push_back({static_cast<int>(s.bbses.size()) + 1, core::BbsName(ctx.league(), b.bbs_number),
                       static_cast<long>(b.player_count), static_cast<long>(b.value)});
  }
  // Stamped last, so the times record when collection finished rather than when it began.
  stamp(&s);
  return {s, core::Halt()};
}

std::string web_standings_html(const WebStandings& s) {
  std::string title = html_text(s.title);
  std::string bbs = html_text(s.bbs);
  // When it was written, in the BBS's own time with its zone: the moment
  // itself for the machine, the local time and zone for the reader.
  std::string when =
      s.local.size() >= 16 ? s.local.substr(0, 10) + "T" + s.local.substr(11, 5) + offset_text(s.offset) : s.utc;
  // when joins the local date, "T", the HH:MM and the offset in colon form: local "... 04:00" with
  // "+0100" gives "...T04:00+01:00". Local text under 16 characters falls back to the UTC stamp. A
  // nameless zone shows as "UTC" plus that offset text.
  std::string zone = s.zone.empty() ? "UTC" + offset_text(s.offset) : html_text(s.zone);
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // With a BBS name the title reads "BBS: program title"; without one, the program title alone,
  // and the h1 below makes the same choice.
  h += "<title>" + (bbs.empty() ? title : bbs + ": " + title) + " - Top 15 of the Current Tournament</title>\n";
  h += kStyle;
  h += "</head>\n<body>\n<main>\n<h1>" + (bbs.empty() ? title : bbs) + "</h1>\n";
  if (!bbs.empty()) h += "<p class=\"hi\">" + title + "</p>\n";
  h += "<p>" + day_text(s) + " of the current tournament. Updated <time datetime=\"" + when + "\">" + s.local + " " +
       zone + "</time>.</p>\n";
  h += heading(s, "Players") + player_table(s);
  h += heading(s, "BBS's") + bbs_table(s);
  h += "</main>\n</body>\n</html>\n";
  return h;
}

std::string web_standings_json(const WebStandings& s) {
  // ordered_json keeps keys in insertion order, so the document lists them as written here.
  nlohmann::ordered_json j;
  // Names go in as UTF-8 and are escaped by the library; "updated" is the UTC stamp.
  j["program"] = cp437_to_utf8(s.title);
  j["bbs"] = cp437_to_utf8(s.bbs);
  j["tournament"] = "current";
  j["day"] = s.day;
  j["length"] = s.length;
  j["updated"] = s.utc;
  j["players"] = nlohmann::ordered_json::array();
  for (const WebPlayerRow& p : s.players)
    j["players"].push_back(
        {{"rank", p.rank}, {"handle", cp437_to_utf8(p.handle)}, {"wealth", p.wealth}, {"bbs", cp437_to_utf8(p.bbs)}});
  j["bbses"] = nlohmann::ordered_json::array();
  // average_wealth keeps the raw signed value, unlike the page, which clamps it at zero.
  for (const WebBbsRow& b : s.bbses)
    j["bbses"].push_back(
        {{"rank", b.rank}, {"name", cp437_to_utf8(b.name)}, {"players", b.players}, {"average_wealth", b.average}});
  return j.dump(2) + "\n";
}

core::Result<bool> write_web_standings(Context& ctx) {
  std::string folder = web_folder_path();
  // A missing folder is created; failing that, the error is reported and false is returned with no
  // halt, before anything is collected.
  if (!plat::is_directory(folder) && !plat::make_directory(folder)) {
    core::report_file_error(core::FileStep::kCreating, folder);
    return {false, core::Halt()};
  }
  od_printf("`Cyan`Writing the web standings %s and %s\n\r", web_page_path().c_str(), web_json_path().c_str());
  core::Result<WebStandings> collected = collect_web_standings(ctx);
  // A halt from collecting passes straight up and nothing is written.
  if (collected.halt) return {false, collected.halt};
  const WebStandings& s = collected.value;
  const std::pair<std::string, std::string> files[] = {{web_page_path(), web_standings_html(s)},
                                                       {web_json_path(), web_standings_json(s)}};
  // The process id in the temporary name keeps two processes writing at once from sharing a
  // temporary file.
  std::string suffix = "." + std::to_string(plat::process_id()) + ".tmp";
  // Both written whole first; only then is either put in place.
  bool ok = true;
  for (const auto& [path, bytes] : files) {
    // Once one write fails, ok stays false and the remaining files are neither written nor
    // reported.
    if (ok && !write_whole(path + suffix, bytes)) {
      core::report_file_error(core::FileStep::kWriting, path);
      ok = false;
    }
  }
  for (const auto& [path, bytes] : files) {
    // Renames happen only when every temporary file was written; a failed rename stops the later
    // ones.
    if (ok && !plat::rename_file(path + suffix, path)) {
      core::report_file_error(core::FileStep::kWriting, path);
      ok = false;
    }
    // Removal runs on every path: after a successful rename the temporary name is gone, and after
    // a failure it clears the leftover file.
    plat::remove_file(path + suffix);
  }
  return {ok, core::Halt()};
}

}  // namespace players
