#include "core/league_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "core/ids.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/text.h"
#include "doorlib/opendoor.h"

namespace core {

namespace {

constexpr size_t kLineMax = 128;    // characters kept of one line of the league file
constexpr size_t kKeywordMax = 32;  // characters kept of a keyword
constexpr size_t kAddressMax = 23;
constexpr size_t kNameMax = 20;
constexpr size_t kProgramNameMax = 35;

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Splits a value at spaces (only the space character separates); empty words
// between two spaces are no words.
std::vector<std::string> space_words(const std::string& value) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && value[i] == ' ') ++i;
    size_t start = i;
    while (i < value.size() && value[i] != ' ') ++i;
    if (i > start) words.push_back(value.substr(start, i - start));
  }
  return words;
}

// The value of a blank-separated word as a 16-bit decimal number (0 when not a number).
int16_t decimal(const std::string& word) { return read_decimal16(word.c_str()); }

// One line of the league file with its line end; false at the end of the file.
bool read_league_line(FILE* f, std::string* line) {
  line->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') {
      line->push_back('\n');
      break;
    }
    // An over-long line keeps its first characters; the rest of it is dropped
    // rather than read as a line of its own.
    if (line->size() < kLineMax) line->push_back(static_cast<char>(c));
  }
  return any;
}

// A league-file keyword handler gets the keyword's position in its list and the value.
using KeywordHandler = std::function<void(int index, const std::string& value)>;

bool read_keywords(const std::string& path, const char* const* keywords, int count, const KeywordHandler& handler) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string line;
  while (read_league_line(f, &line)) {
    size_t end = line.find_first_of(std::string("\r\n;\0", 4));
    if (end != std::string::npos) line.resize(end);
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) continue;
    size_t kw_start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    std::string keyword = line.substr(kw_start, i - kw_start);
    if (keyword.size() > kKeywordMax) keyword.resize(kKeywordMax);
    while (i < line.size() && is_blank(line[i])) ++i;
    std::string value = line.substr(i);
    while (!value.empty() && is_blank(value.back())) value.pop_back();
    for (int k = 0; k < count; ++k)
      if (iequals(keyword, keywords[k])) handler(k, value);
  }
  std::fclose(f);
  return true;
}

// ---- second pass: the link table
const char* const kLinkKeywords[] = {"LinkWith", "LinkName",        "LinkLocation",    "LinkNumber",
                                     "LinkHost", "Use_Wagon_Wheel", "Check_For_Dupes", "LinkKey"};
enum { kLinkWith, kLinkName, kLinkLocation, kLinkNumber, kLinkHost, kUseWagonWheel, kCheckForDupes, kLinkKey };

// The link table as the second pass reads it.
struct LinkPass {
  LeagueState& league;
  std::string own_hosts;    // the last LinkHost line of this BBS's own entry
  bool links_full = false;  // a LinkWith line past kMaxLinks was seen
};

void link_keyword(LinkPass& pass, int index, const std::string& value) {
  LeagueState& league = pass.league;
  std::vector<LinkEntry>& links = league.info.links;
  switch (index) {
    case kLinkWith: {
      if (links.size() >= kMaxLinks) {
        // The lines of an entry that is not kept must not change the last kept one.
        pass.links_full = true;
        return;
      }
      LinkEntry e;
      e.address = cut(value, kAddressMax);
      try {
        links.push_back(std::move(e));
      } catch (const std::bad_alloc&) {
        // The entry is dropped; the lines that follow apply to the entry before it.
      }
      return;
    }
    case kUseWagonWheel:
      league.wagon_wheel = iequals(value, "TRUE");
      return;
    case kCheckForDupes:
      league.check_dupes = iequals(value, "TRUE");
      return;
    default:
      break;
  }
  // The member keywords apply to the entry of the latest LinkWith line.
  if (links.empty() || pass.links_full) return;
  LinkEntry& cur = links.back();
  switch (index) {
    case kLinkName:
      cur.name = cut(value, kNameMax);
      break;
    case kLinkNumber:
      cur.bbs_number = decimal(value);
      break;
    case kLinkHost:
      if (cur.bbs_number == league.this_bbs_number) {
        pass.own_hosts = value;
      } else {
        for (const std::string& w : space_words(value))
          if (decimal(w) == league.this_bbs_number) cur.partner = true;
      }
      break;
    case kLinkKey:
      cur.key = value;  // judged where packages are checked
      break;
    default:
      break;  // LinkLocation: accepted and ignored
  }
}

// ---- third pass: the league-wide overrides
const char* const kOverrideKeywords[] = {"Max_Games", "Length"};

void override_keyword(Settings& settings, int index, const std::string& value) {
  if (index == 0)
    set_max_games_setting(settings, value.c_str(), "INTERBBS.CFG");
  else
    set_length_setting(settings, value.c_str(), "INTERBBS.CFG");
}

// ---- first pass: this BBS's number. Its tests respect case: the anchor is a
// line holding both "LinkWith" and this node's address, and the first line
// after it holding "LinkNumber" gives the number.
int16_t find_own_number(FILE* f, const std::string& address) {
  std::string line;
  bool anchored = false;
  while (read_league_line(f, &line)) {
    if (!line.empty() && line[0] == ';') continue;
    if (!anchored) {
      // An empty address would be found in every line: no anchor then.
      if (!address.empty() && line.find("LinkWith") != std::string::npos && line.find(address) != std::string::npos)
        anchored = true;
      continue;
    }
    if (line.find("LinkNumber") == std::string::npos) continue;
    char first[kLineMax + 1] = {}, second[kLineMax + 1] = {};
    std::string clean = line.substr(0, line.find_first_of(std::string("\r\n\0", 3)));
    if (std::sscanf(clean.c_str(), "%128s %128s", first, second) < 2) second[0] = '\0';
    return decimal(second);
  }
  return 0;
}

}  // namespace

namespace {

// LeagueInfo's fields that come from the settings.
void info_from_settings(const Settings& settings, LeagueInfo& info) {
  info.this_node_address = cut(settings.this_bbs_address, kAddressMax);
  char name[128];
  std::snprintf(name, sizeof name, "%s League %s", kProgramId, settings.league_id.c_str());
  info.program_name = cut(name, kProgramNameMax);
  if (settings.netmail_dir.size() > static_cast<size_t>(PATH_CHARS)) {
    // A cut path would point somewhere else: leave it out and say so.
    info.netmail_dir.clear();
    report_error("ERROR: NetMailDir is longer than 80 characters",
                 "`bright red`NetMailDir is longer than %d characters; league mail cannot be sent.\n\r", PATH_CHARS);
  } else {
    info.netmail_dir = settings.netmail_dir;
  }
}

// The second pass: the link table and the switches. False when the file cannot be read.
bool read_links(const std::string& path, LeagueState& league) {
  league.wagon_wheel = false;
  league.check_dupes = true;
  LinkPass pass{league, std::string(), false};
  auto handler = [&pass](int index, const std::string& value) { link_keyword(pass, index, value); };
  if (!read_keywords(path, kLinkKeywords, 8, handler)) return false;
  if (pass.links_full) {
    report_error("ERROR: INTERBBS.CFG lists more than 32767 members; the rest are ignored",
                 "`bright red`%s lists more than %d members; the rest are ignored.\n\r", path.c_str(),
                 static_cast<int>(kMaxLinks));
  }
  for (const std::string& w : space_words(pass.own_hosts)) {
    int16_t n = decimal(w);
    for (LinkEntry& e : league.info.links)
      if (e.bbs_number == n) e.partner = true;
  }
  league.info.link_count = static_cast<int16_t>(league.info.links.size());
  return true;
}

}  // namespace

void ReadLeagueConfig(Config& config) {
  LeagueState& league = config.league;
  LeagueInfo& info = league.info;
  info_from_settings(config.settings, info);
  info.links.clear();
  info.link_count = 0;
  league.this_bbs_number = 0;

  std::string path = data_path("INTERBBS.CFG");
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    od_printf("`bright red`Unable to open %s, forcing local game.\n\r", path.c_str());
  } else {
    league.this_bbs_number = find_own_number(f, info.this_node_address);
    std::fclose(f);
  }

  if (!read_links(path, league)) return;
  Settings& settings = config.settings;
  read_keywords(path, kOverrideKeywords, 2,
                [&settings](int index, const std::string& value) { override_keyword(settings, index, value); });
}

std::string BbsName(const LeagueState& league, int16_t bbs_number) {
  if (bbs_number == league.this_bbs_number) return od_control.bbs_name;
  for (const LinkEntry& e : league.info.links)
    if (e.bbs_number == bbs_number) return e.name;
  char buf[32];
  std::snprintf(buf, sizeof buf, "BBS %d (Unknown)", bbs_number);
  return buf;
}

namespace {

// An address reduced to what names the node. `text` is set when the address
// is not of the form [zone:]net/node[.point].
struct NodeAddress {
  bool parsed = false;
  bool has_zone = false;
  unsigned long zone = 0, net = 0, node = 0, point = 0;
  std::string text;
};

// Reads decimal digits at `*p`; false when there are none or the number
// does not fit 16 bits (FidoNet's numbers are 16-bit).
bool read_number(const char** p, unsigned long* value) {
  const char* s = *p;
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  unsigned long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    v = v * 10 + static_cast<unsigned long>(*s - '0');
    if (v > 65535) return false;
    ++s;
  }
  *p = s;
  *value = v;
  return true;
}

NodeAddress parse_node_address(const std::string& raw) {
  NodeAddress a;
  std::string s = raw;
  size_t at = s.find('@');
  if (at != std::string::npos) s.resize(at);
  while (!s.empty() && is_blank(s.back())) s.pop_back();
  size_t lead = 0;
  while (lead < s.size() && is_blank(s[lead])) ++lead;
  s.erase(0, lead);
  a.text = to_upper(s);

  const char* p = s.c_str();
  unsigned long first = 0;
  if (!read_number(&p, &first)) return a;
  if (*p == ':') {
    ++p;
    a.has_zone = true;
    a.zone = first;
    if (!read_number(&p, &a.net)) return a;
  } else {
    a.net = first;
  }
  if (*p != '/') return a;
  ++p;
  if (!read_number(&p, &a.node)) return a;
  if (*p == '.') {
    ++p;
    if (!read_number(&p, &a.point)) return a;
  }
  if (*p != '\0') return a;
  a.parsed = true;
  return a;
}

}  // namespace

bool same_node_address(const std::string& a, const std::string& b) {
  NodeAddress x = parse_node_address(a), y = parse_node_address(b);
  if (!x.parsed || !y.parsed) return !x.text.empty() && x.text == y.text;
  if (x.has_zone && y.has_zone && x.zone != y.zone) return false;
  return x.net == y.net && x.node == y.node && x.point == y.point;
}

const LinkEntry* find_link_by_address(const LeagueState& league, const std::string& address) {
  for (const LinkEntry& e : league.info.links)
    if (same_node_address(e.address, address)) return &e;
  return nullptr;
}

const LinkEntry* find_link_by_number(const LeagueState& league, int16_t bbs_number) {
  for (const LinkEntry& e : league.info.links)
    if (e.bbs_number == bbs_number) return &e;
  return nullptr;
}

}  // namespace core
