/*
 * Turns configuration values into the fields of a Settings record, taking only values that fit
 * each setting and adding one sentence to its problems list for each value that is refused or cut.
 * config_keyword_handler picks the setter by keyword, compared without regard to case. The
 * MaxGames and Length setters also take a file name: only for QAX_FC.CFG does a bad value fall
 * back to the safe default, and for any other file the earlier value stays. After reading,
 * check_configuration_file supplies the safe MaxGames when the file or its MaxGames line is
 * missing, and report_setting_problems shows the list and empties it.
 */
#include "core/settings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/ids.h"
#include "core/report.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "platform/platform.h"

namespace core {

int16_t read_decimal16(const char* value) {
  // strtol stops at the first character that is not a digit, so "12abc" gives 12, and text with no
  // leading digits gives 0.
  if (!value) return 0;
  // Out of range numbers stop at the ends of the 16-bit range instead of
  // wrapping round (a length of 99999 days must not turn negative).
  long v = std::strtol(value, nullptr, 10);
  if (v > 32767) v = 32767;
  if (v < -32768) v = -32768;
  return static_cast<int16_t>(v);
}

// The digits are summed by hand so that trailing text can be refused. For example, " 42 " gives
// 42, but "4 2" fails: after the blank, the '2' is not the end of the string.
bool parse_setting_number(const char* value, long low, long high, int16_t* out) {
  if (!value) return false;
  const char* p = value;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // A lone sign with no digit after it fails here, so "-" and "+" are refused.
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    v = v * 10 + (*p - '0');
    // Stopping above 99999 keeps v small whatever the number of digits; both setters in this file
    // pass ranges inside -1..32767.
    if (v > 99999) return false;  // far out of range already
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return false;
  if (negative) v = -v;
  // The range is checked on the signed value, so "-1" passes for MaxGames (low -1) and fails for
  // Length (low 0).
  if (v < low || v > high) return false;
  *out = static_cast<int16_t>(v);
  return true;
}

namespace {

constexpr const char* kConfigName = "QAX_FC.CFG";

bool same(const char* a, const char* b) { return iequals(a, b); }

// Problems gather here until report_setting_problems shows them and clears them.
void note(Settings& s, const std::string& text) { s.problems.push_back(text); }

// A bad value in a file: "ERROR in QAX_FC.CFG: ...".
void bad(Settings& s, const std::string& file, const std::string& text) { note(s, "ERROR in " + file + ": " + text); }

void set_flag(Settings& s, int16_t* flag, const char* keyword, const char* value) {
  // Only Yes or No, in any case, changes the flag; anything else keeps the old value, and the note
  // says which value stays.
  if (same(value, "Yes")) {
    *flag = 1;
  } else if (same(value, "No")) {
    *flag = 0;
  } else {
    bad(s, kConfigName,
        std::string(keyword) + " must be Yes or No, not \"" + value + "\"; it stays " + (*flag ? "Yes" : "No"));
  }
}

// A text value cut to the setting's width, as the file format allows; the cut is noted.
std::string fitted(Settings& s, const char* keyword, const char* value, size_t width) {
  std::string v(value);
  // The width counts bytes: a 130-character NetMailDir keeps its first 127, and one problem is
  // noted.
  if (v.size() > width) {
    bad(s, kConfigName,
        std::string("the ") + keyword + " value is longer than " + std::to_string(width) +
            " characters and was cut to \"" + v.substr(0, width) + "\"");
    v.resize(width);
  }
  return v;
}

// The league ID ends the league's archive names: letters and digits only.
void set_league(Settings& s, const char* value) {
  // The cut comes before the character check, so "AB12" becomes "AB1" with a note and is still
  // taken.
  std::string v = fitted(s, "League", value, 3);
  for (char c : v) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      bad(s, kConfigName,
          "League \"" + v + "\" may hold only letters and digits (it ends the league's file names); it is not used");
      // A bad value also clears a league ID set by an earlier line.
      s.league_id.clear();
      return;
    }
  }
  s.league_id = v;
}

// zone:net/node, with .point and @domain allowed: the forms a FidoNet address takes.
bool looks_like_address(const std::string& a) {
  size_t i = 0;
  // Consumes a run of decimal digits starting at i, and is true only when at least one was read.
  auto digits = [&]() {
    size_t start = i;
    while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i;
    return i > start;
  };
  // Zone and net each need at least one digit and their separator: "1:234/5" passes, "1:/5" fails
  // here.
  if (!digits() || i >= a.size() || a[i++] != ':') return false;
  if (!digits() || i >= a.size() || a[i++] != '/') return false;
  if (!digits()) return false;
  // An optional point needs digits after the dot, so "1:2/3." fails.
  if (i < a.size() && a[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  // Any printable, non-blank characters after '@' form the domain, even none: "1:2/3@" passes.
  if (i < a.size() && a[i] == '@') {
    for (++i; i < a.size(); ++i)
      if (!std::isgraph(static_cast<unsigned char>(a[i]))) return false;
  }
  // Anything left over, such as a trailing blank, fails the match.
  return i == a.size();
}

void set_address(Settings& s, const char* value) {
  // The cut value is stored even when it is not an address; only a note is added.
  s.this_bbs_address = fitted(s, "ThisBBSAddress", value, 23);
  if (!looks_like_address(s.this_bbs_address))
    bad(s, kConfigName, "ThisBBSAddress \"" + s.this_bbs_address + "\" is not a FidoNet address such as 1:234/5");
}

}  // namespace

void set_max_games_setting(Settings& s, const char* value, const char* file_name) {
  int16_t v;
  if (parse_setting_number(value, -1, 32767, &v)) {
    s.max_games = v;
    return;
  }
  // The file name is compared without regard to case; a league file passes its own name and so
  // keeps the earlier max_games on a bad value.
  bool main_file = same(file_name, kConfigName);
  if (main_file) s.max_games = kSafeMaxGames;
  bad(s, file_name,
      std::string(main_file ? "MaxGames" : "Max_Games") +
          " must be a whole number from -1 (no limit) to 32767, not \"" + value + "\"; " + std::to_string(s.max_games) +
          " games a day are allowed");
}

void set_length_setting(Settings& s, const char* value, const char* file_name) {
  int16_t v;
  if (parse_setting_number(value, 0, 32767, &v)) {
    s.length = v;
    return;
  }
  // For another file, an earlier Length of 30 stays, and the note ends "stays 30 days".
  if (same(file_name, kConfigName)) s.length = 0;
  bad(s, file_name,
      std::string("Length must be a whole number of days from 0 (no end) to 32767, not \"") + value +
          "\"; the length stays " + std::to_string(s.length) +
          (s.length == 0 ? " (the tournament does not end on its own)" : " days"));
}

void config_keyword_handler(Settings& s, const char* keyword, const char* value) {
  // A null keyword or value is ignored without a note, and a keyword matched by neither test below
  // leaves no trace.
  if (!keyword || !value) return;
  if (same(keyword, "LENGTH")) {
    set_length_setting(s, value, kConfigName);
  } else if (same(keyword, "LEAGUE")) {
    set_league(s, value);
  } else if (same(keyword, "ThisBBSAddress")) {
    set_address(s, value);
  } else if (same(keyword, "NETMAILDIR")) {
    s.netmail_dir = fitted(s, "NetMailDir", value, 127);
  } else if (same(keyword, "INBOUNDDIR")) {
    s.inbound_dir = fitted(s, "InboundDir", value, 127);
  } else if (same(keyword, "BsoOutbound")) {
    s.bso_outbound = fitted(s, "BsoOutbound", value, 255);
  } else if (same(keyword, "CRASH")) {
    set_flag(s, &s.crash, "Crash", value);
  } else if (same(keyword, "Hold")) {
    set_flag(s, &s.hold, "Hold", value);
  } else if (same(keyword, "EraseOnSend")) {
    set_flag(s, &s.erase_on_send, "EraseOnSend", value);
  }
  // MaxGames is checked outside the chain because it has two spellings. max_games_read is set
  // before parsing, so a line with a bad value still counts as present.
  if (same(keyword, "MAX_GAMES") || same(keyword, "MaxGames")) {
    s.max_games_read = true;
    set_max_games_setting(s, value, kConfigName);
  }
}

void check_configuration_file(Settings& s, const std::string& path) {
  // This relies on max_games_read, so it must run after the whole file was read.
  if (!plat::is_regular_file(path)) {
    s.max_games = kSafeMaxGames;
    note(s, "ERROR: " + path + " was not found: the door runs with MaxGames " + std::to_string(kSafeMaxGames) +
                " and Length 0 (run the program with CONFIG to make the file)");
  } else if (!s.max_games_read) {
    s.max_games = kSafeMaxGames;
    note(s, "ERROR: " + path + " has no MaxGames line: " + std::to_string(kSafeMaxGames) + " games a day are allowed");
  }
}

void report_setting_problems(Settings& s) {
  for (const std::string& p : s.problems) {
    report_error(p, "`bright red`%s.\n\r", p.c_str());
  }
  // Sent at once: the next screen may clear it before the next key wait.
  if (!s.problems.empty()) od_sleep(0);
  // Clearing means a second call shows nothing until new problems are noted.
  s.problems.clear();
}

}  // namespace core
