// QAX_FC.CFG as the configuration editor reads and writes it: by keyword,
// as the door reads it at start-up, so that a line the editor does not edit
// (a comment, BsoOutbound, InactivityTimeout, a keyword it does not know)
// stays where it stood, and a line whose value did not change stays as it
// was written.
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/text.h"
#include "door/app.h"

namespace door {

namespace {

// Input limits of the editor's items (a longer value read from the file is cut).
constexpr size_t kNameMax = 80;
constexpr size_t kBbsDirMax = 128;
constexpr size_t kDigits4 = 4;
constexpr size_t kDigits5 = 5;
constexpr size_t kLeagueMax = 3;
constexpr size_t kAddressMax = 15;
constexpr size_t kDirMax = 127;

bool blank(char c) { return c == ' ' || c == '\t'; }

// A line as the editor reads it: without its carriage returns (DOS line
// ends) and the blanks before its first word.
std::string trim(const std::string& s) {
  std::string t;
  for (char c : s)
    if (c != '\r') t.push_back(c);
  size_t b = 0;
  while (b < t.size() && blank(t[b])) ++b;
  return t.substr(b);
}

// The first word of a line (the keyword), "" for a comment or an empty line.
std::string keyword_of(const std::string& line) {
  std::string t = trim(line);
  if (t.empty() || t[0] == ';') return "";
  size_t end = 0;
  while (end < t.size() && !blank(t[end])) ++end;
  return t.substr(0, end);
}

// What follows the first word and the blanks after it.
std::string value_of(const std::string& line) {
  std::string t = trim(line);
  size_t i = 0;
  while (i < t.size() && !blank(t[i])) ++i;
  while (i < t.size() && blank(t[i])) ++i;
  return t.substr(i);
}

bool ends_in_separator(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

// A directory read from the file keeps room for its closing separator.
std::string cut_directory(const std::string& s, size_t limit) {
  if (s.size() <= limit) return s;
  std::string c = s.substr(0, limit);
  if (ends_in_separator(s) && !ends_in_separator(c)) c.back() = s.back();
  return c;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

// A text item of the editor and its keyword (the door also takes the second one).
struct TextItem {
  const char* keyword;
  const char* also;
  std::string EditorConfig::*value;
  size_t limit;
  bool directory;
};

const TextItem kTextItems[] = {
    {"SysopName", nullptr, &EditorConfig::sysop_name, kNameMax, false},
    {"SystemName", nullptr, &EditorConfig::bbs_name, kNameMax, false},
    {"BBSDir", nullptr, &EditorConfig::bbs_dir, kBbsDirMax, true},
    {"MaxGames", "Max_Games", &EditorConfig::max_games, kDigits4, false},
    {"Length", nullptr, &EditorConfig::length, kDigits5, false},
    {"League", nullptr, &EditorConfig::league, kLeagueMax, false},
    {"ThisBBSAddress", nullptr, &EditorConfig::address, kAddressMax, false},
    {"NetMailDir", nullptr, &EditorConfig::netmail_dir, kDirMax, true},
    {"InboundDir", nullptr, &EditorConfig::inbound_dir, kDirMax, true},
    {"TotalNodes", nullptr, &EditorConfig::total_nodes, kDigits4, false},
};

// A yes/no item: "Crash Yes" sets the flag; EraseOnSend is on unless "No".
struct FlagItem {
  const char* keyword;
  bool EditorConfig::*value;
  bool on_unless_no;
};

const FlagItem kFlagItems[] = {
    {"Crash", &EditorConfig::crash, false},
    {"Hold", &EditorConfig::hold, false},
    {"EraseOnSend", &EditorConfig::erase, true},
};

bool is_item(const TextItem& item, const std::string& keyword) {
  return core::iequals(keyword, item.keyword) || (item.also && core::iequals(keyword, item.also));
}

std::string read_text(const TextItem& item, const std::string& line) {
  std::string v = value_of(line);
  return item.directory ? cut_directory(v, item.limit) : core::cut(v, item.limit);
}

bool read_flag(const FlagItem& item, const std::string& line) {
  std::string v = value_of(line);
  return item.on_unless_no ? !core::iequals(v, "NO") : core::iequals(v, "YES");
}

bool is_logging_line(const std::string& line) {
  std::string t = trim(line);
  while (!t.empty() && blank(t.back())) t.pop_back();
  return core::iequals(t, ";DisableLogging") || core::iequals(keyword_of(line), "DisableLogging");
}

}  // namespace

std::string close_directory(const std::string& typed, size_t limit) {
  if (ends_in_separator(typed)) return typed;
  std::string d = typed;
  // A full-length entry leaves no room for the separator: its last character gives way.
  if (d.size() >= limit) d.resize(limit - 1);
  return d + DIRSEP;
}

EditorConfig read_editor_config(const std::string& text) {
  EditorConfig c;
  // As at start-up: of two lines with one keyword, the later one counts.
  for (const std::string& line : split_lines(text)) {
    std::string keyword = keyword_of(line);
    if (keyword.empty()) continue;
    if (core::iequals(keyword, "DisableLogging")) c.logging = false;
    for (const TextItem& item : kTextItems)
      if (is_item(item, keyword)) c.*item.value = read_text(item, line);
    for (const FlagItem& item : kFlagItems)
      if (core::iequals(keyword, item.keyword)) c.*item.value = read_flag(item, line);
  }
  return c;
}

std::string write_editor_config(const EditorConfig& c) {
  std::string s;
  s += "SysopName " + c.sysop_name + "\n";
  s += "SystemName " + c.bbs_name + "\n";
  s += "BBSDir " + c.bbs_dir + "\n";
  s += "MaxGames " + c.max_games + "\n";
  s += "Length " + c.length + "\n";
  s += "League " + c.league + "\n";
  s += "ThisBBSAddress " + c.address + "\n";
  s += "NetMailDir " + c.netmail_dir + "\n";
  s += c.logging ? ";DisableLogging\n" : "DisableLogging\n";
  s += c.crash ? "Crash Yes\n" : "Crash No\n";
  s += c.hold ? "Hold Yes\n" : "Hold No\n";
  s += c.erase ? "EraseOnSend Yes\n" : "EraseOnSend No\n";
  s += "InboundDir " + c.inbound_dir + "\n";
  s += "TotalNodes " + c.total_nodes + "\n";
  return s;
}

std::string update_editor_config(const std::string& text, const EditorConfig& c) {
  std::vector<std::string> lines = split_lines(text);
  const std::string end = text.find("\r\n") != std::string::npos ? "\r" : "";
  std::vector<std::string> added;
  // The line that counts for each item: the last with its keyword.
  auto last_line = [&](auto matches) {
    int found = -1;
    for (size_t i = 0; i < lines.size(); ++i)
      if (matches(keyword_of(lines[i]))) found = static_cast<int>(i);
    return found;
  };
  auto put = [&](int at, const std::string& keyword, const std::string& value) {
    if (at < 0)
      added.push_back(keyword + " " + value + end);
    else
      lines[static_cast<size_t>(at)] = keyword_of(lines[static_cast<size_t>(at)]) + " " + value + end;
  };
  for (const TextItem& item : kTextItems) {
    int at = last_line([&](const std::string& k) { return is_item(item, k); });
    if (at < 0 || read_text(item, lines[static_cast<size_t>(at)]) != c.*item.value)
      put(at, item.keyword, c.*item.value);
  }
  for (const FlagItem& item : kFlagItems) {
    int at = last_line([&](const std::string& k) { return core::iequals(k, item.keyword); });
    if (at < 0 || read_flag(item, lines[static_cast<size_t>(at)]) != c.*item.value)
      put(at, item.keyword, c.*item.value ? "Yes" : "No");
  }
  // Logging: every DisableLogging line counts at start-up.
  bool logging_line = false;
  for (std::string& line : lines) {
    if (!is_logging_line(line)) continue;
    logging_line = true;
    bool disables = core::iequals(keyword_of(line), "DisableLogging");
    if (disables == !c.logging) continue;
    line = (c.logging ? ";DisableLogging" : "DisableLogging") + end;
    if (!c.logging) break;  // one line that disables is enough
  }
  if (!logging_line && !c.logging) added.push_back("DisableLogging" + end);
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  for (const std::string& line : added) out += line + "\n";
  return out;
}

std::string start_up_problem(const char* keyword, const std::string& value) {
  core::Settings scratch;
  core::config_keyword_handler(scratch, keyword, value.c_str());
  if (scratch.problems.empty()) return "";
  std::string problem = scratch.problems.front();
  // "ERROR in QAX_FC.CFG: Length must be ..., not "abc"; the length stays 0": the
  // reason, without what start-up would do instead.
  size_t colon = problem.find(": ");
  if (problem.compare(0, 9, "ERROR in ") == 0 && colon != std::string::npos) problem.erase(0, colon + 2);
  size_t semicolon = problem.find("; ");
  if (semicolon != std::string::npos) problem.resize(semicolon);
  return problem;
}

}  // namespace door
