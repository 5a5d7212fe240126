// Reading the waiting messages page by page, with replies.
#include <algorithm>
#include <string>

#include "core/league_file.h"
#include "core/screens.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "players/players.h"

namespace {

constexpr size_t kShownTextMax = 1126;
constexpr int kPageLines = 15;

void show_header(const PlayerMessage& msg, bool continued) {
  std::string bbs = BbsName(msg.sender_bbs);
  if (od_control.ansi_capable) {
    od_set_cursor(6, 7);
    if (continued)
      od_printf("`cyan`From: `bright cyan`%s`cyan` on `bright cyan`%s`cyan` <`bright cyan`Continued`cyan`>\n\r\n\r",
                msg.sender_handle.c_str(), bbs.c_str());
    else
      od_printf("`cyan`From: `bright cyan`%s`cyan` on `bright cyan`%s`cyan`\n\r\n\r", msg.sender_handle.c_str(),
                bbs.c_str());
    od_set_cursor(8, 1);
  } else {
    od_printf("`cyan`From: `bright cyan`%s`cyan` on `bright cyan`%s`cyan`\n\r\n\r", msg.sender_handle.c_str(),
              bbs.c_str());
  }
}

// The text in the buffer, at most its first 1,126 characters, 15 lines a
// page. Colour names in it act; every other character is shown as it is.
void show_text(const PlayerMessage& msg) {
  size_t n = std::min(message_length(), kShownTextMax);
  const char* text = g_messages.buffer;
  std::string line;
  int count = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      line.push_back(c);
      continue;
    }
    od_disp_colour(line.c_str());
    od_disp_str("\r\n");
    line.clear();
    if (++count == kPageLines) {
      press_any_key();
      od_clr_scr();
      show_screen("QAX_15");
      show_header(msg, true);
      count = 0;
    }
  }
  od_disp_colour(line.c_str());
  od_disp_str("\r\n");
}

void reply() {
  RosterEntry& to = g_players.looked_up;
  if (to.bbs_number == g_league.this_bbs_number) {
    // A local sender is found again by handle: he may have been deleted.
    std::string wanted = field_text(to.handle, sizeof to.handle);
    to.handle[0] = '\0';
    load_roster(RosterOrder::kWealth);
    bool found = false;
    for (const RosterEntry& e : g_players.roster) {
      if (iequals(field_text(e.handle, sizeof e.handle), wanted)) {
        to = e;
        found = true;
      }
    }
    if (!found) {
      question_window("The user was not found in the database, unable to respond.", "Press any key to continue", "ANY",
                      0);
      return;
    }
  }
  send_message(SendMode::kReply);
}

void report_open_failure() {
  od_printf("`bright red`ERROR: Couldn't open the Player's .MSG file\n\r");
  od_log_write("ERROR: Couldn't open the Player's .MSG file\n\r");
}

}  // namespace

void read_messages() {
  int16_t number = g_players.current.record_number;
  std::string path = player_message_path(number);
  std::string temp = player_message_temp_path(number);
  if (!plat::file_exists(path)) return;
  if (plat::file_exists(temp)) plat::remove_file(temp);

  // The file is held exclusively across the rename and the reading: an
  // append that started before the rename finishes first (and is read), one
  // that comes later starts a new message file.
  int h = share_open(path, SH_RDWR);
  if (h < 0) {
    if (plat::file_exists(path)) report_open_failure();
    return;
  }
  if (!plat::rename_file(path, temp)) {
    share_close(h);
    report_open_failure();
    return;
  }

  ByteReader in = handle_reader(h);
  for (;;) {
    PlayerMessage msg;
    MessageRead r = read_player_message(in, &msg);
    if (r == MessageRead::kEnd) break;
    if (r == MessageRead::kDamaged) {
      od_printf("\n\r`bright red`ERROR: The rest of the Player's %d.MSG file is damaged and was skipped\n\r", number);
      od_log_write("ERROR: Damaged record in the Player's .MSG file, rest skipped");
      press_any_key();
      break;
    }
    RosterEntry& from = g_players.looked_up;
    from = RosterEntry();
    set_field(from.handle, sizeof from.handle, msg.sender_handle);
    set_field(from.real_name, sizeof from.real_name, msg.sender_real_name);
    from.bbs_number = msg.sender_bbs;
    set_message_text(msg.text.data(), msg.text.size());

    od_clr_scr();
    show_screen("QAX_15");
    show_header(msg, false);
    show_text(msg);
    press_any_key();
    char k = question_window("`cyan`Do you want to reply to this message (`bright cyan`y`cyan`/`bright cyan`N`cyan`) ?",
                             "", "YN\n\r", 0);
    if (k == 'Y') reply();
  }
  plat::remove_file(temp);
  share_close(h);
}
