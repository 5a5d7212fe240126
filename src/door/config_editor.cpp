// The sysop's configuration editor (the CONFIG run mode).
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/ids.h"
#include "core/report.h"
#include "core/text.h"
#include "door/app.h"
#include "doorlib/opendoor.h"
#include "platform/platform.h"

namespace door {

namespace {

// Input limits of the editor's items.
constexpr size_t kNameMax = 80;
constexpr size_t kBbsDirMax = 128;
constexpr size_t kDigits4 = 4;
constexpr size_t kDigits5 = 5;
constexpr size_t kLeagueMax = 3;
constexpr size_t kAddressMax = 15;
constexpr size_t kDirMax = 127;

// The value of a line read by position: what follows the first word and the blanks after it.
std::string value_of(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i);
}

bool ends_in_separator(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

// A directory read from the file keeps room for its closing separator.
std::string cut_directory(const std::string& s, size_t limit) {
  if (s.size() <= limit) return s;
  std::string c = s.substr(0, limit);
  if (ends_in_separator(s) && !ends_in_separator(c)) c.back() = s.back();
  return c;
}

const char* yes_no(bool b) { return b ? "Yes" : "No"; }

void rule() {
  od_printf("`dark red`");
  if (od_control.ansi_capable || od_control.avatar_capable)
    od_repeat(0xC4, 79);
  else
    od_repeat('-', 79);
  od_printf("\n\r`dark cyan`");
}

bool graphics() { return od_control.ansi_capable || od_control.avatar_capable || od_control.rip_capable; }

std::string input(size_t max, unsigned char lo, unsigned char hi) {
  std::vector<char> buf(max + 1, '\0');
  od_input_str(buf.data(), static_cast<int>(max), lo, hi);
  return std::string(buf.data());
}

std::string input_directory(size_t limit) {
  if (graphics())
    od_set_cursor(15, 7);
  else
    od_printf("\n\r");
  return close_directory(input(limit, 32, 127), limit);
}

void advanced_menu(EditorConfig* c) {
  for (;;) {
    od_clr_scr();
    od_printf("`bright cyan`                    %s `cyan`Configuration\n\r", od_control.program_name.c_str());
    od_printf("`dark cyan`                    %s\n\r", od_control.program_notice.c_str());
    rule();
    od_printf("`dark cyan`  [`bright cyan`A`dark cyan`] %-35s`bright cyan`%s\n\r",
              "Crash Mail ALL Messages: ", yes_no(c->crash));
    od_printf("`dark cyan`  [`bright cyan`B`dark cyan`] %-35s`bright cyan`%s\n\r",
              "Hold ALL Messages: ", yes_no(c->hold));
    od_printf("`dark cyan`  [`bright cyan`C`dark cyan`] %-35s`bright cyan`%s\n\r",
              "Erase Messages After Sending: ", yes_no(c->erase));
    od_printf("`dark cyan`  [`bright cyan`Q`dark cyan`] Quit Back to Main Configuration\n\r\n\r");
    od_printf("`bright white`Press the key corresponding to the option of your choice: `dark cyan`");
    switch (od_get_answer("ABCQ")) {
      case 'A':
        c->crash = !c->crash;
        break;
      case 'B':
        c->hold = !c->hold;
        break;
      case 'C':
        c->erase = !c->erase;
        break;
      default:
        return;
    }
  }
}

void save_question(const EditorConfig& c) {
  od_printf("`cyan`Save any changes (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)? ");
  char k = od_get_answer("YN\r");
  if (k == 'N') return;
  FILE* f = std::fopen(od_control.config_file_name.c_str(), "wb");
  std::string text = write_editor_config(c);
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    core::report_error("ERROR: Couldn't write " + od_control.config_file_name,
                       "\n\r`bright red`ERROR: Couldn't write %s\n\r", od_control.config_file_name.c_str());
    od_get_key(true);
  }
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
  std::vector<std::string> lines;
  std::string cur;
  for (char ch : text) {
    if (ch == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (ch != '\r') {
      cur.push_back(ch);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  auto field = [&](size_t n, std::string* dst, size_t limit, bool dir) {
    if (n > lines.size()) return;
    std::string v = value_of(lines[n - 1]);
    *dst = dir ? cut_directory(v, limit) : core::cut(v, limit);
  };
  field(1, &c.sysop_name, kNameMax, false);
  field(2, &c.bbs_name, kNameMax, false);
  field(3, &c.bbs_dir, kBbsDirMax, true);
  field(4, &c.max_games, kDigits4, false);
  field(5, &c.length, kDigits5, false);
  field(6, &c.league, kLeagueMax, false);
  field(7, &c.address, kAddressMax, false);
  field(8, &c.netmail_dir, kDirMax, true);
  if (lines.size() >= 9) c.logging = !core::iequals(lines[8], "DisableLogging");
  if (lines.size() >= 10) c.crash = core::iequals(value_of(lines[9]), "YES");
  if (lines.size() >= 11) c.hold = core::iequals(value_of(lines[10]), "YES");
  if (lines.size() >= 12) c.erase = !core::iequals(value_of(lines[11]), "NO");
  field(13, &c.inbound_dir, kDirMax, true);
  field(14, &c.total_nodes, kDigits4, false);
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

namespace {

EditorConfig load_editor_config() {
  EditorConfig c;
  FILE* f = std::fopen(od_control.config_file_name.c_str(), "rb");
  if (f) {
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
    std::fclose(f);
    c = read_editor_config(text);
  }
  return c;
}

void main_items(const EditorConfig& c) {
  od_clr_scr();
  od_printf("`bright white`                    %s `dark cyan`Configuration\n\r", od_control.program_name.c_str());
  od_printf("`dark cyan`                    %s\n\r", od_control.program_notice.c_str());
  rule();
  auto item = [](char letter, const char* label, const std::string& value) {
    od_printf("`dark cyan`  [`bright cyan`%c`dark cyan`] %-30s`bright cyan`%s\n\r", letter, label, value.c_str());
  };
  auto dir_item = [](char letter, const char* label, const std::string& value) {
    od_printf("`dark cyan`  [`bright cyan`%c`dark cyan`] %-30s`bright cyan`%-40.40s\n\r", letter, label, value.c_str());
  };
  item('A', "SysOp Name: ", c.sysop_name);
  item('B', "BBS Name: ", c.bbs_name);
  dir_item('D', "Dropfile Directory: ", c.bbs_dir);
  item('E', "Use Logging: ", yes_no(c.logging));
  item('F', "Total Nodes: ", c.total_nodes);
  item('G', "Maximum Games per Day: ", c.max_games);
  item('H', "Tournament Length: ", c.length);
  item('I', "Inter-BBS League ID: ", c.league);
  item('J', "NetMail Address: ", c.address);
  dir_item('K', "Inbound File Directory: ", c.inbound_dir);
  dir_item('L', "NetMail Directory (*.MSG): ", c.netmail_dir);
  od_printf("`dark cyan`  [`bright cyan`M`dark cyan`] Advanced Inter-BBS Options\n\r");
  od_printf("`dark cyan`  [`bright cyan`Q`dark cyan`] Quit Configuration\n\r");
  od_printf("`bright white`Press the key corresponding to the option of your choice: `dark cyan`");
}

// Acts on one key of the main menu; false after Q (and the save question).
bool edit_item(EditorConfig* c, char k) {
  switch (k) {
    case 'A':
      od_printf("`bright cyan`Enter the SysOp Name: `bright white`");
      c->sysop_name = input(kNameMax, 32, 127);
      break;
    case 'B':
      od_printf("`bright cyan`Enter the BBS Name: `bright white`");
      c->bbs_name = input(kNameMax, 32, 127);
      break;
    case 'D':
      od_printf("`bright cyan`Enter the Directory to your drop files: `bright white`");
      c->bbs_dir = input_directory(kBbsDirMax);
      break;
    case 'E':
      c->logging = !c->logging;
      break;
    case 'F':
      od_printf("`bright cyan`Enter the Total Number of Nodes: `bright white`");
      c->total_nodes = input(kDigits4, '0', '9');
      break;
    case 'G':
      od_printf("`bright cyan`Enter the Maximum number of games a user can play per day: `bright white`");
      c->max_games = input(kDigits4, '0', '9');
      break;
    case 'H':
      od_printf("`bright cyan`Enter the length of the Tournament in days (0 disables reset): `bright white`");
      c->length = input(kDigits5, '0', '9');
      break;
    case 'I':
      od_printf("`bright cyan`Enter the Inter-BBS League ID: `bright white`");
      c->league = input(kLeagueMax, 32, 127);
      break;
    case 'J':
      od_printf("`bright cyan`Enter your BBS Fidonet Address: `bright white`");
      c->address = input(kAddressMax, 32, 127);
      break;
    case 'K':
      od_printf("`bright cyan`Enter the path to your inbound file directory: `bright white`");
      c->inbound_dir = input_directory(kDirMax);
      break;
    case 'L':
      od_printf("`bright cyan`Enter the path to your netmail directory: `bright white`");
      c->netmail_dir = input_directory(kDirMax);
      break;
    case 'M':
      advanced_menu(c);
      break;
    case 'Q':
      save_question(*c);
      return false;
    default:
      break;
  }
  return true;
}

}  // namespace

void config_editor() {
  od_control.force_local = true;
  od_control.no_library_banner = true;
  od_control.log_support = true;
  // The library reads SysopName (the log names who configures) and DisableLogging.
  od_control.config_support = true;
  od_init();
  od_set_statusline(STATUS_NONE);
  od_clr_scr();
  od_control.status_help_text = std::string(core::kProgramNotice) + " - [F1]=User Info [F10]=Disable Status Line";
  const unsigned char box[8] = {0xDA, 0xC4, 0xB7, 0xB3, 0xD4, 0xBC, 0xCD, 0xBA};
  std::memcpy(od_control.box_chars, box, sizeof box);

  EditorConfig c = load_editor_config();
  for (;;) {
    main_items(c);
    char k = od_get_answer("ABDEFGHIJKLMQ");
    if (graphics()) {
      od_draw_box(5, 12, 75, 16);
      od_set_cursor(14, 7);
    } else {
      od_printf("\n\r");
    }
    if (!edit_item(&c, k)) return;
  }
}

}  // namespace door
