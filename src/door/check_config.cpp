// CHECK: QAX_FC.CFG, read as the door library and the door read it.
#include <cctype>
#include <cstdlib>
#include <map>

#include "core/text.h"
#include "door/check.h"

namespace door::check {

namespace {

constexpr const char* kFile = "QAX_FC.CFG";
// The door library reads a line into 512 bytes; the rest of a longer line is dropped.
constexpr size_t kLineMax = 510;

// The 14 lines the configuration editor writes and reads back by position.
const char* const kEditorOrder[] = {"SysopName", "SystemName",     "BBSDir",     "MaxGames",       "Length",
                                    "League",    "ThisBBSAddress", "NetMailDir", "DisableLogging", "Crash",
                                    "Hold",      "EraseOnSend",    "InboundDir", "TotalNodes"};

// Keywords the program's keyword handler takes.
const char* const kProgramKeywords[] = {"Length", "League", "ThisBBSAddress", "NetMailDir", "InboundDir", "BsoOutbound",
                                        "Crash",  "Hold",   "EraseOnSend",    "MaxGames",   "Max_Games"};

// Splits on LF only; a CR before it stays and is stripped later. A final newline adds no line, but
// empty lines inside the text are kept, so the numbers match the file.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The keyword and value of a line as the door library splits it; false for
// a blank line or a comment.
bool split_setting(std::string line, std::string* keyword, std::string* value) {
  while (!line.empty() && (line.back() == '\r' || blank(line.back()))) line.pop_back();
  size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  if (start == line.size() || line[start] == ';') return false;
  size_t end = start;
  while (end < line.size() && !blank(line[end])) ++end;
  *keyword = line.substr(start, end - start);
  while (end < line.size() && blank(line[end])) ++end;
  *value = line.substr(end);
  return true;
}

bool whole_number(const std::string& v, long low, long high, long* out) {
  // Only plain digits, at most nine, are taken, so strtol cannot overflow a long; "-1", "+5" and
  // "" all fail.
  if (v.empty() || v.size() > 9) return false;
  for (char c : v)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  long n = std::strtol(v.c_str(), nullptr, 10);
  if (n < low || n > high) return false;
  *out = n;
  return true;
}

bool program_keyword(const std::string& keyword) {
  for (const char* k : kProgramKeywords)
    if (core::iequals(keyword, k)) return true;
  return false;
}

// "ERROR in QAX_FC.CFG: <why>" from the keyword handler becomes "QAX_FC.CFG line <n>: <why>".
std::string at_line(int line, const std::string& problem) {
  std::string prefix = std::string("ERROR in ") + kFile + ": ";
  // The handler's prefix is removed only when the text starts with it; any other text is kept
  // whole.
  std::string why = problem.rfind(prefix, 0) == 0 ? problem.substr(prefix.size()) : problem;
  return std::string(kFile) + " line " + std::to_string(line) + ": " + why;
}

// The library's own keywords; false when the keyword is not one.
bool library_setting(ConfigFile& c, int line, const std::string& keyword, const std::string& value, Report& report) {
  // DisableLogging takes no value: the line alone turns logging off. InactivityTimeout and
  // TotalNodes are only checked, not stored, and the three name settings keep the last value
  // given.
  std::string k = core::to_upper(keyword);
  if (k == "SYSOPNAME") {
    c.sysop_name = value;
  } else if (k == "SYSTEMNAME") {
    c.bbs_name = value;
  } else if (k == "BBSDIR") {
    c.bbs_dir = value;
  } else if (k == "DISABLELOGGING") {
    c.logging = false;
    report.note(std::string(kFile) + " line " + std::to_string(line) +
                ": DisableLogging: the door keeps no log (;DisableLogging keeps it)");
  } else if (k == "INACTIVITYTIMEOUT") {
    long n;
    if (!whole_number(value, 0, 86400, &n))
      report.error(at_line(
          line, "InactivityTimeout must be a whole number of seconds from 0 (off) to 86400, not \"" + value + "\""));
  } else if (k == "TOTALNODES") {
    long n;
    if (!whole_number(value, 0, 9999, &n))
      report.error(at_line(line, "TotalNodes must be a whole number of nodes (up to 4 digits), not \"" + value + "\""));
  } else {
    return false;
  }
  return true;
}

// The name a keyword counts under for "given twice": MaxGames and Max_Games are one setting.
std::string setting_name(const std::string& keyword) {
  std::string k = core::to_upper(keyword);
  // MaxGames and Max_Games share one key, so a file with both lines gets a "given again" error.
  return k == "MAX_GAMES" ? std::string("MAXGAMES") : k;
}

void check_order(const std::vector<std::string>& lines, Report& report) {
  // Positions are raw line indexes, blank and comment lines included, and only the first mismatch
  // is noted.
  for (size_t n = 0; n < 14; ++n) {
    std::string expected = kEditorOrder[n];
    std::string word;
    if (n < lines.size()) {
      std::string line = lines[n];
      while (!line.empty() && (line.back() == '\r' || blank(line.back()))) line.pop_back();
      size_t s = line.find_first_not_of(" \t");
      word = s == std::string::npos ? std::string() : line.substr(s, line.find_first_of(" \t", s) - s);
      // The ninth line is compared without a leading ';', so a commented-out ";DisableLogging"
      // still counts as in order.
      if (n == 8 && !word.empty() && word[0] == ';') word.erase(0, 1);
    }
    if (core::iequals(word, expected)) continue;
    std::string what = n < lines.size() ? "line " + std::to_string(n + 1) + " is \"" + word + "\""
                                        : "it ends at line " + std::to_string(lines.size());
    report.note(std::string(kFile) + " is not in the order the configuration editor reads it by position: " + what +
                ", where CONFIG reads " + expected + ". Edit it by hand, or check every value after a CONFIG");
    return;
  }
}

}  // namespace

ConfigFile check_config(const std::string* text, Report& report) {
  ConfigFile c;
  // With no file, the settings keep their defaults except MaxGames, as check_configuration_file
  // does for a door run.
  if (!text) {
    c.settings.max_games = core::kSafeMaxGames;
    report.error(std::string(kFile) + " was not found: the door runs with MaxGames 5 and Length 0 (" +
                 "run QAX_FC CONFIG, or copy the sample of the installation)");
    return c;
  }
  c.found = true;
  std::vector<std::string> lines = split_lines(*text);
  // Maps each setting name to its first line. Later lines are reported but still processed, so the
  // last value wins, as in the door.
  std::map<std::string, int> first_line;
  for (size_t i = 0; i < lines.size(); ++i) {
    int n = static_cast<int>(i) + 1;
    // The long line is still checked whole here, while the door sees only its start.
    if (lines[i].size() > kLineMax)
      report.error(std::string(kFile) + " line " + std::to_string(n) + " is longer than " + std::to_string(kLineMax) +
                   " characters: the door reads only its start");
    std::string keyword, value;
    if (!split_setting(lines[i], &keyword, &value)) continue;
    std::string name = setting_name(keyword);
    auto seen = first_line.find(name);
    if (seen != first_line.end()) {
      report.error(at_line(n, keyword + " is given again (first on line " + std::to_string(seen->second) +
                                  "): the door takes the last one"));
    } else {
      first_line[name] = n;
    }
    // The library's keywords are handled first; an unknown keyword is reported and never reaches
    // the handler.
    if (library_setting(c, n, keyword, value, report)) continue;
    if (!program_keyword(keyword)) {
      report.error(at_line(n, "unknown keyword \"" + keyword + "\": the door ignores the line (a typo?)"));
      continue;
    }
    // Clearing before and after the call ties each problem to this line, while the settings
    // themselves carry over from line to line.
    c.settings.problems.clear();
    core::config_keyword_handler(c.settings, keyword.c_str(), value.c_str());
    for (const std::string& p : c.settings.problems) report.error(at_line(n, p));
    c.settings.problems.clear();
  }
  // An invalid MaxGames line still set max_games_read, so only a missing line reaches here.
  if (!c.settings.max_games_read) {
    c.settings.max_games = core::kSafeMaxGames;
    report.error(std::string(kFile) + " has no MaxGames line: 5 games a day are allowed");
  }
  check_order(lines, report);
  return c;
}

}  // namespace door::check
