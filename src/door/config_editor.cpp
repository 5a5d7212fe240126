// The sysop's configuration editor (the CONFIG run mode).
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/dos_text.h"
#include "core/ids.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/text.h"
#include "door/app.h"
#include "doorlib/opendoor.h"
#include "platform/platform.h"

namespace door {

namespace {

// Input limits of the editor's items.
constexpr size_t kNameMax = 80;
constexpr size_t kBbsDirMax = 128;
// The digit counts cap numbers: four digits allow up to 9999 nodes or games, and five allow a
// Length of up to 99999 days.
constexpr size_t kDigits4 = 4;
constexpr size_t kDigits5 = 5;
constexpr size_t kLeagueMax = 3;
constexpr size_t kAddressMax = 15;
// Ordinary directories get one character less than BBSDir.
constexpr size_t kDirMax = 127;

const char* yes_no(bool b) { return b ? "Yes" : "No"; }

// Draws a 79-column divider in dark red. It uses a graphics character when the terminal takes ANSI
// or AVATAR and hyphens otherwise, then leaves the colour at dark cyan for the lines that follow.
void rule() {
  od_printf("`dark red`");
  if (od_control.ansi_capable || od_control.avatar_capable)
    od_repeat(0xC4, 79);
  else
    od_repeat('-', 79);
  od_printf("\n\r`dark cyan`");
}

// Unlike the divider, this test also counts RIP. It decides whether prompts go inside the box at
// fixed cursor positions or onto a new line.
bool graphics() { return od_control.ansi_capable || od_control.avatar_capable || od_control.rip_capable; }

std::string input(size_t max, unsigned char lo, unsigned char hi) {
  // The buffer holds max characters plus a terminator and is zero-filled, so the result ends even
  // when the library writes less. lo and hi bound the characters accepted.
  std::vector<char> buf(max + 1, '\0');
  od_input_str(buf.data(), static_cast<int>(max), lo, hi);
  return std::string(buf.data());
}

std::string input_directory(size_t limit) {
  // Row 15, column 7 is the second line inside the box the main loop draws, below the prompt at
  // row 14.
  if (graphics())
    od_set_cursor(15, 7);
  else
    od_printf("\n\r");
  // The typed path always ends in a separator. An entry shorter than the limit gets one appended,
  // and an entry of full length loses its last character to make room.
  return close_directory(input(limit, 32, 127), limit);
}

// Each key toggles a flag in the caller's EditorConfig and redraws the menu. Nothing is written
// here: the flags reach the file only through the main menu's save question. Q, the only other
// accepted key, returns.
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

// Shows why a value was refused and waits for a key.
void refuse_value(const std::string& problem) {
  od_printf("\n\r`bright red`%s.\n\r`cyan`Press any key to continue", problem.c_str());
  od_get_key(true);
}

// The first value start-up would not accept, with the reason; "" when all pass.
std::string first_problem(const EditorConfig& c) {
  // Only these four items are tested, in this order, so a bad MaxGames is reported before a bad
  // address; the other items go unchecked.
  const std::pair<const char*, const std::string*> checked[] = {
      {"MaxGames", &c.max_games}, {"Length", &c.length}, {"League", &c.league}, {"ThisBBSAddress", &c.address}};
  for (const auto& [keyword, value] : checked) {
    // Each value goes through start-up's keyword handler on scratch settings, so the editor
    // refuses what start-up would refuse.
    std::string problem = start_up_problem(keyword, *value);
    if (!problem.empty()) return problem;
  }
  return "";
}

// The save question. False when the editor goes on: a value start-up would
// refuse is to be mended first. *written false when saving failed.
bool save_question(const EditorConfig& c, const std::string& original, bool had_file, bool* written) {
  od_printf("`cyan`Save any changes (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)? ");
  // Enter counts as yes. Only N leaves without saving, and it returns true with *written
  // untouched.
  char k = od_get_answer("YN\r");
  if (k == 'N') return true;
  std::string problem = first_problem(c);
  // A refused value keeps the editor open so the sysop can correct it; nothing is written.
  if (!problem.empty()) {
    refuse_value(problem + "; mend it before saving");
    return false;
  }
  // Written whole under a temporary name and renamed into place: a full
  // disk leaves the old file as it was.
  std::string text = had_file ? update_editor_config(original, c) : write_editor_config(c);
  std::string why;
  if (!core::replace_file(od_control.config_file_name, text, &why)) {
    core::report_error("ERROR: Couldn't write " + od_control.config_file_name + ": " + why,
                       "\n\r`bright red`ERROR: Couldn't write %s: %s\n\r", od_control.config_file_name.c_str(),
                       why.c_str());
    // The editor still ends after a failed write; the false in *written becomes config_editor's
    // result.
    od_get_key(true);
    *written = false;
  }
  return true;
}

}  // namespace

namespace {

// The file as it is (its text, and whether there is one) and the values it holds.
struct EditorFile {
  std::string text;
  bool exists = false;
  // Without a file, these stay at their default values.
  EditorConfig values;
};

EditorFile load_editor_config() {
  EditorFile file;
  FILE* f = std::fopen(od_control.config_file_name.c_str(), "rb");
  if (f) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && file.text.size() < (1u << 20)) file.text.append(buf, n);
    std::fclose(f);
    // A missing file leaves exists false and the default values, so a later save writes a fresh
    // file instead of updating.
    file.exists = true;
    file.values = read_editor_config(file.text);
  }
  return file;
}

// A typed value start-up would refuse is refused here too, with the reason;
// the old value stays.
void take_checked(std::string* value, const char* keyword, const std::string& typed) {
  std::string problem = start_up_problem(keyword, typed);
  if (problem.empty()) {
    *value = typed;
    return;
  }
  refuse_value(problem);
}

void main_items(const EditorConfig& c) {
  od_clr_scr();
  od_printf("`bright white`                    %s `dark cyan`Configuration\n\r", od_control.program_name.c_str());
  od_printf("`dark cyan`                    %s\n\r", od_control.program_notice.c_str());
  rule();
  // Plain items pad the label to 30 columns. Directory items also cut the value to 40 characters,
  // so a long path stays on one row.
  auto item = [](char letter, const char* label, const std::string& value) {
    od_printf("`dark cyan`  [`bright cyan`%c`dark cyan`] %-30s`bright cyan`%s\n\r", letter, label, value.c_str());
  };
  auto dir_item = [](char letter, const char* label, const std::string& value) {
    od_printf("`dark cyan`  [`bright cyan`%c`dark cyan`] %-30s`bright cyan`%-40.40s\n\r", letter, label, value.c_str());
  };
  // There is no C item; the letters listed here match the keys the main loop accepts.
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

// Acts on one key of the main menu; false after Q and the save question.
bool edit_item(EditorConfig* c, char k, const EditorFile& file, bool* written) {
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
      // BBSDir takes 128 characters, the other directories 127.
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
      // Checked items keep their old value when start-up would refuse the typed one. Unchecked
      // items, such as the names and TotalNodes, take whatever was typed, even an empty entry.
      take_checked(&c->max_games, "MaxGames", input(kDigits4, '0', '9'));
      break;
    case 'H':
      od_printf("`bright cyan`Enter the length of the Tournament in days (0 disables reset): `bright white`");
      take_checked(&c->length, "Length", input(kDigits5, '0', '9'));
      break;
    case 'I':
      od_printf("`bright cyan`Enter the Inter-BBS League ID: `bright white`");
      take_checked(&c->league, "League", input(kLeagueMax, 32, 127));
      break;
    case 'J':
      od_printf("`bright cyan`Enter your BBS Fidonet Address: `bright white`");
      take_checked(&c->address, "ThisBBSAddress", input(kAddressMax, 32, 127));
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
      // The menu ends only when the save question returns true: saved, declined, or failed to
      // write. A value it refused keeps the loop going.
      return !save_question(*c, file.text, file.exists, written);
    default:
      break;
  }
  return true;
}

}  // namespace

bool config_editor() {
  // The editor always runs at the local console, without the library's banner, with logging on.
  od_control.force_local = true;
  od_control.no_library_banner = true;
  od_control.log_support = true;
  // The library reads SysopName (the log names who configures) and DisableLogging.
  od_control.config_support = true;
  od_init();
  od_set_statusline(STATUS_NONE);
  od_clr_scr();
  od_control.status_help_text = std::string(core::kProgramNotice) + " - [F1]=User Info [F10]=Disable Status Line";
  // These are the same box characters startup_sequence sets for the door.
  const unsigned char box[8] = {0xDA, 0xC4, 0xB7, 0xB3, 0xD4, 0xBC, 0xCD, 0xBA};
  std::memcpy(od_control.box_chars, box, sizeof box);

  // The file is read once; on save, the changes are merged into this text as it was when the
  // editor started.
  EditorFile file = load_editor_config();
  // Edits go to this copy; only the save question turns it into file text.
  EditorConfig c = file.values;
  bool written = true;
  for (;;) {
    main_items(c);
    char k = od_get_answer("ABDEFGHIJKLMQ");
    // On graphics terminals, prompts land inside a box drawn beneath the menu, at row 14, column
    // 7; plain terminals just start a new line. Keys that only toggle, such as E or M, draw the
    // box too.
    if (graphics()) {
      od_draw_box(5, 12, 75, 16);
      od_set_cursor(14, 7);
    } else {
      od_printf("\n\r");
    }
    // The returned flag is false only when saving failed.
    if (!edit_item(&c, k, file, &written)) return written;
  }
}

}  // namespace door
