// CHECK: INTERBBS.CFG, read as the league file reader reads it, and judged
// by what a working league needs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/league_file.h"
#include "core/text.h"
#include "door/check.h"
#include "league/signature.h"

namespace door::check {

namespace {

constexpr const char* kFile = "INTERBBS.CFG";
// Lines longer than this are cut by read_lines, and door_own_number sizes its two sscanf buffers
// one larger so that a %128s word still has room for its terminator.
constexpr size_t kLineMax = 128;
// split cuts the keyword to this many characters before keyword_index compares it, so a keyword
// that only matches after the cut is still found.
constexpr size_t kKeywordMax = 32;

// The enum values index kKeywords, and the two lists must stay in the same order; keyword_index
// loops up to kLength inclusive, so kLength must remain the last entry.
enum Keyword { kLinkWith, kLinkName, kLinkLocation, kLinkNumber, kLinkHost, kWagon, kDupes, kLinkKey, kMax, kLength };
const char* const kKeywords[] = {"LinkWith",        "LinkName",        "LinkLocation", "LinkNumber", "LinkHost",
                                 "Use_Wagon_Wheel", "Check_For_Dupes", "LinkKey",      "Max_Games",  "Length"};

std::string at(int line) { return std::string(kFile) + " line " + std::to_string(line) + ": "; }

// The cast to unsigned char keeps bytes above 127 from reaching isspace as negative values.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The lines as the reader takes them: at most 128 characters each.
std::vector<std::string> read_lines(const std::string& text, Report& report) {
  // Lines are split on '\n' only, so a '\r' stays on the line until split or door_own_number cuts
  // it. Empty lines are kept so that the index plus one stays the file's line number. A final '\n'
  // adds no empty line: "a\nb\n" gives ["a","b"].
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.size() > kLineMax) {
      // The line is not pushed yet, so lines.size() + 1 is its own number.
      report.error(at(static_cast<int>(lines.size()) + 1) + "longer than 128 characters: the door reads only its " +
                   "first 128");
      line.resize(kLineMax);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// This BBS's number as the door's first look finds it: the first line (not
// starting with ';') that holds "LinkWith" and the address, both as written,
// then the first line after it that holds "LinkNumber". *anchor is the
// number of the anchoring line (0: none).
int16_t door_own_number(const std::vector<std::string>& lines, const std::string& address, int* anchor) {
  *anchor = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Only a ';' in the very first column hides a line here; an indented ';' line can still
    // anchor.
    if (!line.empty() && line[0] == ';') continue;
    if (*anchor == 0) {
      // Both tests are case-sensitive substring searches, so ThisBBSAddress "1:234/5" also anchors
      // on an earlier "LinkWith 1:234/56". An empty address never anchors.
      if (!address.empty() && line.find("LinkWith") != std::string::npos && line.find(address) != std::string::npos)
        *anchor = static_cast<int>(i) + 1;
      continue;
    }
    // The search goes on past the anchor, so if the anchored entry has no LinkNumber, the next
    // member's LinkNumber is taken.
    if (line.find("LinkNumber") == std::string::npos) continue;
    char first[kLineMax + 1] = {}, second[kLineMax + 1] = {};
    // The three-character literal includes the NUL, so the line is cut at the first CR, LF or NUL.
    std::string clean = line.substr(0, line.find_first_of(std::string("\r\n\0", 3)));
    // Only the second word is read; the first only needs to contain "LinkNumber". With fewer than
    // two words, second is cleared.
    if (std::sscanf(clean.c_str(), "%128s %128s", first, second) < 2) second[0] = '\0';
    return core::read_decimal16(second);
  }
  // 0 means no anchor line, or no LinkNumber line after it.
  return 0;
}

// zone:net/node, an optional .point and @domain.
bool fidonet_address(const std::string& a) {
  size_t i = 0;
  auto digits = [&] {
    size_t s = i;
    while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i;
    return i > s;
  };
  // The address must be digits ':' digits '/' digits: "1:234/5" passes and "1:234" fails.
  if (!digits() || i >= a.size() || a[i++] != ':' || !digits() || i >= a.size() || a[i++] != '/' || !digits())
    return false;
  // The comma operator steps past the '.', and digits must then follow it: "1:234/5.6" passes and
  // "1:234/5." fails.
  if (i < a.size() && a[i] == '.' && (++i, !digits())) return false;
  // Whatever follows '@' is not checked, so "1:234/5@anything" passes.
  return i == a.size() || a[i] == '@';
}

bool whole_number(const std::string& w, long low, long high) {
  // At most six digits are allowed, so strtol cannot overflow. Signs fail the digit test, and
  // leading zeros pass: "000012" is 12.
  if (w.empty() || w.size() > 6) return false;
  for (char c : w)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  long n = std::strtol(w.c_str(), nullptr, 10);
  return n >= low && n <= high;
}

// Only spaces separate words, so runs of spaces give no empty words, while "3\t7" stays one word
// that whole_number then rejects.
std::vector<std::string> space_words(const std::string& value) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && value[i] == ' ') ++i;
    size_t s = i;
    while (i < value.size() && value[i] != ' ') ++i;
    if (i > s) words.push_back(value.substr(s, i - s));
  }
  return words;
}

// One keyword line: keyword and value as the reader splits them.
bool split(const std::string& raw, std::string* keyword, std::string* value) {
  // The four-character literal includes the NUL: the line is cut at CR, LF, ';' or NUL, so a
  // trailing ';' comment is dropped from the value.
  std::string line = raw.substr(0, raw.find_first_of(std::string("\r\n;\0", 4)));
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  // Blank or comment-only lines return false, and check_league skips them.
  if (i == line.size()) return false;
  size_t s = i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  *keyword = line.substr(s, std::min(i - s, kKeywordMax));
  while (i < line.size() && is_blank(line[i])) ++i;
  *value = line.substr(i);
  while (!value->empty() && is_blank(value->back())) value->pop_back();
  // The value keeps its inner blanks and loses only its leading and trailing ones.
  return true;
}

// Matching ignores case; -1 marks an unknown keyword.
int keyword_index(const std::string& keyword) {
  for (int k = 0; k <= kLength; ++k)
    if (core::iequals(keyword, kKeywords[k])) return k;
  return -1;
}

// Carries the shared state of one pass over the lines. own_hosts holds the raw LinkHost value of
// the entry numbered own_number, and check_league resolves it after the pass. hosts keeps only the
// valid host words of each member, so check_members can test them against the complete number
// list.
struct Reading {
  League& league;
  core::Settings& settings;
  Report& report;
  std::string own_hosts;
  std::map<int, std::vector<std::string>> hosts;  // member index -> LinkHost words
};

void switch_line(Reading& r, int n, int k, const std::string& value) {
  // Only TRUE (any case) turns the switch on; "yes" turns it off and is reported, while "FALSE"
  // turns it off quietly.
  bool on = core::iequals(value, "TRUE");
  if (!on && !core::iequals(value, "FALSE"))
    r.report.error(at(n) + kKeywords[k] + " \"" + value + "\": only TRUE turns it on, so the door takes it as FALSE");
  (k == kWagon ? r.league.wagon_wheel : r.league.check_dupes) = on;
}

void override_line(Reading& r, int n, int k, const std::string& value) {
  // Clearing the problem list first leaves only this line's messages to report.
  r.settings.problems.clear();
  if (k == kMax)
    core::set_max_games_setting(r.settings, value.c_str(), kFile);
  else
    core::set_length_setting(r.settings, value.c_str(), kFile);
  std::string prefix = std::string("ERROR in ") + kFile + ": ";
  for (const std::string& p : r.settings.problems)
    r.report.error(at(n) + (p.rfind(prefix, 0) == 0 ? p.substr(prefix.size()) : p));
  // Clearing again keeps these messages from staying in settings.problems after this line.
  r.settings.problems.clear();
}

void member_line(Reading& r, int n, int k, const std::string& value) {
  std::vector<Member>& members = r.league.members;
  // LinkWith opens a new member, and every later member keyword attaches to members.back() until
  // the next LinkWith.
  if (k == kLinkWith) {
    Member m;
    m.line = n;
    m.address = value.substr(0, 23);
    if (value.size() > 23) r.report.error(at(n) + "the address is longer than 23 characters and is cut");
    // The check runs on the 23-character cut, while the message shows the full value.
    if (!fidonet_address(m.address))
      r.report.error(at(n) + "LinkWith \"" + value + "\" is no FidoNet address such as 1:234/5");
    members.push_back(m);
    return;
  }
  // LinkLocation reaches this point only before the first LinkWith, because check_league skips it
  // otherwise.
  if (members.empty()) {
    r.report.error(at(n) + kKeywords[k] + " comes before the first LinkWith line: the door ignores it");
    return;
  }
  Member& cur = members.back();
  int index = static_cast<int>(members.size()) - 1;
  if (k == kLinkName) {
    cur.name = value.substr(0, 20);
    if (value.size() > 20) r.report.note(at(n) + "LinkName \"" + value + "\" is cut to 20 characters: " + cur.name);
  } else if (k == kLinkNumber) {
    if (cur.numbered) r.report.error(at(n) + "a second LinkNumber for the member of line " + std::to_string(cur.line));
    if (!whole_number(value, 1, 32767))
      r.report.error(at(n) + "LinkNumber must be a whole number from 1 to 32767, not \"" + value + "\"");
    // The number is stored even when it is invalid or repeated, so a later LinkNumber replaces an
    // earlier one.
    cur.number = core::read_decimal16(value.c_str());
    cur.numbered = true;
  } else if (k == kLinkHost) {
    if (!cur.numbered)
      r.report.error(at(n) + "LinkHost comes before its member's LinkNumber: the door judges it as number 0's");
    for (const std::string& w : space_words(value)) {
      if (!whole_number(w, 1, 32767))
        r.report.error(at(n) + "LinkHost \"" + w + "\" is no BBS number");
      else
        r.hosts[index].push_back(w);
    }
    // As the reader: the own entry's hosts are kept, another's name this BBS or not.
    if (cur.number == r.league.own_number) {
      r.own_hosts = value;
    } else {
      for (const std::string& w : space_words(value))
        if (core::read_decimal16(w.c_str()) == r.league.own_number) cur.partner = true;
    }
  } else if (k == kLinkKey) {
    league::sign::PublicKey key;
    if (!league::sign::parse_key_text(value, &key))
      r.report.error(at(n) + "LinkKey \"" + value + "\" is no key (ed25519: and 64 hexadecimal digits)");
    // The text is kept even when it fails to parse; check_keys parses it again and skips it if it
    // cannot.
    cur.key = value;
  }
}

std::string member_text(const Member& m) {
  // For example "BBS 3 1:234/5 (Name)", with the parenthesised part left out when there is no
  // name.
  return "BBS " + std::to_string(m.number) + " " + m.address + (m.name.empty() ? "" : " (" + m.name + ")");
}

void check_members(Reading& r) {
  const std::vector<Member>& members = r.league.members;
  // Maps each number to the first member that holds it, so every later holder is reported against
  // that first line.
  std::map<int16_t, const Member*> by_number;
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    if (!m.numbered) r.report.error(at(m.line) + "the member " + m.address + " has no LinkNumber");
    if (m.numbered) {
      auto [it, fresh] = by_number.emplace(m.number, &m);
      if (!fresh)
        r.report.error(at(m.line) + "LinkNumber " + std::to_string(m.number) + " is also the number of " +
                       it->second->address + " (line " + std::to_string(it->second->line) +
                       "): the players and messages of the two would be mixed up");
    }
    // Each pair is compared once, and the repeat is reported on the later member's line.
    for (size_t j = 0; j < i; ++j) {
      if (core::same_node_address(members[j].address, m.address))
        r.report.error(at(m.line) + m.address + " is listed twice (also on line " + std::to_string(members[j].line) +
                       ")");
    }
  }
  // This runs after by_number is complete, so a LinkHost may name a member listed further down.
  for (const auto& [index, words] : r.hosts)
    for (const std::string& w : words)
      if (!by_number.count(core::read_decimal16(w.c_str())))
        r.report.error(at(members[static_cast<size_t>(index)].line) + "the LinkHost of " +
                       members[static_cast<size_t>(index)].address + " names " + w + ", which is no member's number");
}

void check_own_entry(Reading& r, const std::vector<std::string>& lines) {
  League& l = r.league;
  const std::string& address = r.settings.this_bbs_address;
  for (size_t i = 0; i < l.members.size(); ++i)
    if (core::same_node_address(l.members[i].address, address)) {
      l.own_entry = static_cast<int>(i);
      break;
    }
  int anchor = 0;
  door_own_number(lines, address, &anchor);
  // A negative own_entry is taken to mean that no member matched.
  if (l.own_entry < 0) {
    r.report.error("ThisBBSAddress \"" + address + "\" of QAX_FC.CFG is none of the members' LinkWith addresses: " +
                   "the door plays a local game and sends nothing (a typo in either file?)");
    return;
  }
  const Member& own = l.members[static_cast<size_t>(l.own_entry)];
  if (!own.numbered) {
    r.report.error(
        at(own.line) + "this BBS's entry has no LinkNumber" +
        (l.own_number ? ": the door takes the next entry's number, " + std::to_string(l.own_number) : std::string()));
  } else if (anchor == 0) {
    r.report.error(at(own.line) + "the door finds this BBS's entry by a line holding the word LinkWith, written so, " +
                   "and ThisBBSAddress exactly as QAX_FC.CFG writes it (" + address +
                   "); no line holds both: " + "this BBS plays as a local game");
  } else if (l.own_number != own.number) {
    r.report.error(at(anchor) + "the door takes this line for this BBS's entry (it holds \"" + address + "\"), " +
                   "so this BBS plays as number " + std::to_string(l.own_number) + " instead of " +
                   std::to_string(own.number) + ": list that member after this BBS, or write ThisBBSAddress as " +
                   "its LinkWith line does");
  }
}

void check_keys(Reading& r, const KeyFacts& key) {
  if (!key.exposure.empty()) r.report.error(league::sign::kKeyFileName + std::string(": ") + key.exposure);
  // The exposure report comes first, and key_facts set both texts.
  if (key.exists && !key.unreadable.empty())
    r.report.error(std::string(league::sign::kKeyFileName) + " cannot be read by this user (" + key.unreadable +
                   "): the league jobs must run as its owner, or nothing is sent");
  const League& l = r.league;
  if (l.own_entry < 0) return;
  const Member& own = l.members[static_cast<size_t>(l.own_entry)];
  league::sign::PublicKey listed, mine;
  // A LinkKey that fails to parse counts as no listed key. member_line already reported it, and
  // the final note needs own.key to be empty.
  bool has_listed = !own.key.empty() && league::sign::parse_key_text(own.key, &listed);
  if (has_listed && !key.exists)
    r.report.error(at(own.line) + "this BBS has a LinkKey but there is no QAX_FC.KEY: the members refuse its packages");
  if (has_listed && !key.public_key.empty() && league::sign::parse_key_text(key.public_key, &mine) && mine != listed)
    r.report.error("QAX_FC.KEY is not the key INTERBBS.CFG names for this BBS: the members refuse its packages");
  if (!has_listed && own.key.empty() && key.exists)
    r.report.note("QAX_FC.KEY signs this BBS's packages, but INTERBBS.CFG lists no LinkKey for it: nobody checks them");
}

void summarise(Reading& r) {
  const League& l = r.league;
  r.report.state("League: " + std::to_string(l.members.size()) + " members, ID " +
                 (r.settings.league_id.empty() ? std::string("(none)") : r.settings.league_id) +
                 (l.wagon_wheel ? ", wagon wheel (the hub is the first member)" : "") +
                 (l.check_dupes ? ", duplicate check on" : ", duplicate check off"));
  // Without an own number the door plays locally, so no destinations are listed.
  if (l.own_number == 0) return;
  std::string to;
  for (const Member* m : l.destinations()) to += (to.empty() ? "" : ", ") + member_text(*m);
  r.report.state("This BBS is number " + std::to_string(l.own_number) + "; its packages go to " +
                 (to.empty() ? std::string("nobody") : to));
  if (to.empty())
    r.report.error("this BBS exchanges packages with no member: no LinkHost line names it and its own names nobody");
  if (r.settings.league_id.empty()) r.report.error("QAX_FC.CFG has no League ID: the league's archives carry it");
}

}  // namespace

std::vector<const Member*> League::destinations() const {
  std::vector<const Member*> out;
  // Wagon wheel: a member other than the hub sends only to the first member, and the hub sends to
  // every other member and to its partners. Without the wagon wheel, only partners are sent to.
  if (own_number == 0 || members.empty()) return out;
  bool hub = members[0].number == own_number;
  if (wagon_wheel && !hub) return {&members[0]};
  for (const Member& m : members)
    if (m.partner || (wagon_wheel && hub && m.number != own_number)) out.push_back(&m);
  return out;
}

League check_league(const std::string& text, core::Settings& settings, const KeyFacts& key, Report& report) {
  League league;
  league.present = true;
  std::vector<std::string> lines = read_lines(text, report);
  int anchor = 0;
  // The own number must be known before the pass, because member_line compares LinkHost words
  // against it.
  league.own_number = door_own_number(lines, settings.this_bbs_address, &anchor);
  Reading r{league, settings, report, std::string(), {}};
  for (size_t i = 0; i < lines.size(); ++i) {
    int n = static_cast<int>(i) + 1;
    std::string keyword, value;
    if (!split(lines[i], &keyword, &value)) continue;
    int k = keyword_index(keyword);
    if (k < 0)
      report.error(at(n) + "unknown keyword \"" + keyword + "\": the door ignores the line (a typo?)");
    else if (k == kWagon || k == kDupes)
      switch_line(r, n, k, value);
    else if (k == kMax || k == kLength)
      override_line(r, n, k, value);
    else if (k != kLinkLocation || league.members.empty())
      member_line(r, n, k, value);
  }
  // The own hosts are resolved only after all members are read, so a host listed before its member
  // still marks it. Any member whose number matches becomes a partner.
  for (const std::string& w : space_words(r.own_hosts))
    for (Member& m : league.members)
      if (m.number == core::read_decimal16(w.c_str())) m.partner = true;
  // check_own_entry sets own_entry, which check_keys needs, and summarise runs last on the
  // finished league.
  check_members(r);
  check_own_entry(r, lines);
  check_keys(r, key);
  summarise(r);
  return league;
}

}  // namespace door::check
