/*
 * Turns a BBS drop file into a DropInfo. find_drop_file picks the file and its kind, and
 * read_drop_file loads the text and hands it to the parser for that kind. Each parser splits the
 * text into cleaned lines with split_lines and reads fields by their 1-based line number through
 * line() and number(), so missing fields come out empty or zero. A parser writes *out only when it
 * returns true; otherwise it sets *error to a reason.
 */
#include "dropfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace od {

namespace {

// Minutes (at most 2^30) as seconds, within an int.
int seconds_of(long minutes) { return static_cast<int>(std::min(minutes * 60, 1L << 30)); }

// Lines end at LF, and a Ctrl-Z ends the text early; a last line without LF is kept only when it
// is not empty. Each line then loses its control bytes (CR among them), has tabs turned to blanks
// and is trimmed at both ends, so "  Bob\t\r" becomes "Bob".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c == '\x1a') {
      break;  // DOS end-of-file mark
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  // Strip CR, trailing blanks, and any other control characters.
  for (std::string& l : lines) {
    std::string clean;
    for (char c : l) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u >= 32 || c == '\t') clean.push_back(c == '\t' ? ' ' : c);
    }
    size_t end = clean.find_last_not_of(' ');
    clean.resize(end == std::string::npos ? 0 : end + 1);
    size_t start = clean.find_first_not_of(' ');
    l = start == std::string::npos ? std::string() : clean.substr(start);
  }
  return lines;
}

std::string line(const std::vector<std::string>& lines, size_t one_based) {
  return one_based >= 1 && one_based <= lines.size() ? lines[one_based - 1] : std::string();
}

// Leading integer of a field that may carry decimals or padding; clamped.
long number(const std::string& s, long lo, long hi) {
  const char* p = s.c_str();
  while (*p == ' ') ++p;
  char* end = nullptr;
  // strtod takes a leading decimal and ignores the rest, so " 30.7 min" gives 30. An empty or
  // non-numeric field gives 0. Clamping before the cast keeps the value within long.
  double v = std::strtod(p, &end);
  // "nan" is no number: it would pass the clamps below.
  if (end == p || std::isnan(v)) return 0;
  if (v < static_cast<double>(lo)) return lo;
  if (v > static_cast<double>(hi)) return hi;
  return static_cast<long>(v);
}

std::string upper(std::string s) {
  // The byte goes through unsigned char because toupper is undefined for negative values other
  // than EOF, which bytes above 127 would be as plain char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Names longer than a caller name field are cut; control characters are gone already.
std::string name_field(const std::string& s) { return s.substr(0, 35); }

}  // namespace

bool parse_door32(const std::string& text, DropInfo* out, std::string* error) {
  auto lines = split_lines(text);
  if (lines.size() < 7) {
    *error = "DOOR32.SYS is too short";
    return false;
  }
  DropInfo d;
  d.kind = DropKind::kDoor32;
  d.comm_type = static_cast<int>(number(line(lines, 1), 0, 9));
  d.socket_handle = static_cast<int>(number(line(lines, 2), -1, 1 << 20));
  std::string software = line(lines, 4);
  d.caller_alias = name_field(line(lines, 7));
  d.caller_name = name_field(line(lines, 6));
  if (d.caller_name.empty()) d.caller_name = d.caller_alias;
  if (d.caller_name.empty()) {
    *error = "DOOR32.SYS holds no caller name";
    return false;
  }
  long minutes = number(line(lines, 9), 0, 1L << 30);
  long seconds = seconds_of(minutes);
  // WWIV writes seconds here.
  if (upper(software).rfind("WWIV", 0) == 0 || minutes > 24 * 60 * 2) {
    seconds = minutes;
    minutes /= 60;
  }
  d.minutes_left = static_cast<int>(minutes);
  d.seconds_left = static_cast<int>(seconds);
  // 1 to 9 all count as ANSI; 2 also marks AVATAR and 3 also marks RIP.
  long emu = number(line(lines, 10), 0, 9);
  d.ansi = emu >= 1;
  d.avatar = emu == 2;
  d.rip = emu == 3;
  d.node = static_cast<int>(number(line(lines, 11), 0, 32767));
  *out = d;
  return true;
}

bool parse_door_sys(const std::string& text, DropInfo* out, std::string* error) {
  auto lines = split_lines(text);
  DropInfo d;
  d.kind = DropKind::kDoorSys;
  std::string first = upper(line(lines, 1));
  // A first line naming a COM port selects the long form, and anything else is read as the short
  // form.
  if (first.rfind("COM", 0) == 0) {
    // The GAP family: 31 or 52 lines.
    if (lines.size() < 10) {
      *error = "DOOR.SYS is too short";
      return false;
    }
    d.node = static_cast<int>(number(line(lines, 4), 0, 32767));
    d.caller_name = name_field(line(lines, 10));
    long secs = number(line(lines, 18), 0, 1L << 30);
    long mins = number(line(lines, 19), 0, 1L << 30);
    d.minutes_left = static_cast<int>(mins > 0 ? mins : secs / 60);
    // Less than a minute in seconds alone is still a limit.
    d.seconds_left = mins > 0 ? seconds_of(mins) : static_cast<int>(secs);
    std::string g = upper(line(lines, 20));
    d.ansi = g == "GR" || g == "RIP";
    d.rip = g == "RIP";
    d.rows = static_cast<int>(number(line(lines, 21), 0, 255));
    d.sysop_name = line(lines, 35);
    d.caller_alias = name_field(line(lines, 36));
  } else {
    // The six-line form: name, port, baud, minutes, G/M, A/S.
    if (lines.size() < 5) {
      *error = "DOOR.SYS is too short";
      return false;
    }
    d.caller_name = name_field(line(lines, 1));
    d.minutes_left = static_cast<int>(number(line(lines, 4), 0, 1L << 30));
    d.seconds_left = seconds_of(d.minutes_left);
    // Any value starting with G, such as "GR", means ANSI.
    d.ansi = upper(line(lines, 5)).rfind("G", 0) == 0;
  }
  if (d.caller_name.empty()) {
    *error = "DOOR.SYS holds no caller name";
    return false;
  }
  *out = d;
  return true;
}

bool parse_dorinfo(const std::string& text, int node_from_name, DropInfo* out, std::string* error) {
  auto lines = split_lines(text);
  if (lines.size() < 7) {
    *error = "DORINFO file is too short";
    return false;
  }
  DropInfo d;
  d.kind = DropKind::kDorinfo;
  d.bbs_name = line(lines, 1);
  d.sysop_name = line(lines, 2);
  if (!line(lines, 3).empty()) d.sysop_name += " " + line(lines, 3);
  std::string first = line(lines, 7), last = line(lines, 8);
  // A last name of "NLN" in any case is dropped, so the caller name is the first name alone.
  if (upper(last) == "NLN") last.clear();
  d.caller_name = name_field(last.empty() ? first : first + " " + last);
  if (d.caller_name.empty()) {
    *error = "DORINFO file holds no caller name";
    return false;
  }
  d.ansi = number(line(lines, 10), 0, 9) != 0;
  d.minutes_left = static_cast<int>(number(line(lines, 12), 0, 1L << 30));
  d.seconds_left = seconds_of(d.minutes_left);
  // The node comes from the file name, since the file text is not read for it.
  d.node = node_from_name;
  *out = d;
  return true;
}

bool parse_chain_txt(const std::string& text, DropInfo* out, std::string* error) {
  auto lines = split_lines(text);
  if (lines.size() < 3) {
    *error = "CHAIN.TXT is too short";
    return false;
  }
  DropInfo d;
  d.kind = DropKind::kChainTxt;
  d.caller_alias = name_field(line(lines, 2));
  d.caller_name = name_field(line(lines, 3));
  if (d.caller_name.empty()) d.caller_name = d.caller_alias;
  if (d.caller_name.empty()) {
    *error = "CHAIN.TXT holds no caller name";
    return false;
  }
  d.cols = static_cast<int>(number(line(lines, 9), 0, 255));
  d.rows = static_cast<int>(number(line(lines, 10), 0, 255));
  d.ansi = number(line(lines, 14), 0, 9) == 1;
  long seconds = number(line(lines, 16), 0, 1L << 30);
  // CHAIN.TXT gives seconds, so seconds_left is exact and minutes_left is rounded down.
  d.minutes_left = static_cast<int>(seconds / 60);
  d.seconds_left = static_cast<int>(seconds);
  d.bbs_name = line(lines, 22);
  d.sysop_name = line(lines, 23);
  *out = d;
  return true;
}

std::string find_drop_file(const std::string& path, int node, DropKind* kind) {
  *kind = DropKind::kNone;
  auto kind_of = [](const std::string& name) {
    std::string u = upper(name);
    if (u == "DOOR32.SYS") return DropKind::kDoor32;
    if (u == "DOOR.SYS") return DropKind::kDoorSys;
    if (u == "CHAIN.TXT") return DropKind::kChainTxt;
    if (u.rfind("DORINFO", 0) == 0) return DropKind::kDorinfo;
    return DropKind::kNone;
  };
  if (path.empty()) return "";
  // A named file is used as it is, even if a directory search would have found something else.
  if (plat::is_regular_file(path)) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    *kind = kind_of(name);
    // A file whose name is not a known drop file name is read as DOOR32.SYS.
    if (*kind == DropKind::kNone) *kind = DropKind::kDoor32;  // a named file of unknown name
    return path;
  }
  if (!plat::is_directory(path)) return "";
  std::vector<std::string> wanted = {"DOOR32.SYS", "DOOR.SYS"};
  if (node > 0) {
    char buf[32];
    // The node is tried in hex and then in decimal, so node 12 tries DORINFOC.DEF before
    // DORINFO12.DEF.
    std::snprintf(buf, sizeof buf, "DORINFO%X.DEF", node);
    wanted.push_back(buf);
    std::snprintf(buf, sizeof buf, "DORINFO%d.DEF", node);
    wanted.push_back(buf);
  }
  wanted.push_back("DORINFO1.DEF");
  wanted.push_back("CHAIN.TXT");
  auto names = plat::list_directory(path);
  // The outer loop runs over the wanted names, so the order of wanted sets the priority, not the
  // order of the directory listing.
  for (const std::string& w : wanted) {
    for (const std::string& n : names) {
      if (upper(n) != w) continue;
      std::string full = path;
      // back() is safe here because an empty path returned earlier; a separator is added only when
      // the path does not already end in one.
      if (full.back() != '/' && full.back() != '\\') full += DIRSEP;
      full += n;
      // A directory whose name matches is skipped, and the search goes on.
      if (!plat::is_regular_file(full)) continue;
      *kind = kind_of(n);
      return full;
    }
  }
  return "";
}

bool read_drop_file(const std::string& path, DropKind kind, DropInfo* out, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 65536) text.append(buf, n);
  std::fclose(f);
  switch (kind) {
    case DropKind::kDoor32:
      return parse_door32(text, out, error);
    case DropKind::kDoorSys:
      return parse_door_sys(text, out, error);
    case DropKind::kChainTxt:
      return parse_chain_txt(text, out, error);
    case DropKind::kDorinfo: {
      size_t slash = path.find_last_of("/\\");
      std::string name = upper(slash == std::string::npos ? path : path.substr(slash + 1));
      int node = 0;
      // The eighth character of the name is read as one hex digit, so DORINFOB.DEF gives 11, and
      // anything else leaves node 0. Only that one character counts.
      if (name.size() > 7) {
        char c = name[7];
        if (c >= '0' && c <= '9') node = c - '0';
        if (c >= 'A' && c <= 'F') node = c - 'A' + 10;
      }
      return parse_dorinfo(text, node, out, error);
    }
    default:
      *error = "unknown drop file kind";
      return false;
  }
}

}  // namespace od
