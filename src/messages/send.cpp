// Sending a message: the recipient, quoting, the editor, and the append to
// the recipient's message file or to the outbound league message file.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/byte_file.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/record_store.h"
#include "core/report.h"
#include "core/screens.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "players/players.h"

namespace messages {

namespace {

// A quote too long for the buffer and the reply together lost its last lines.
void show_quote_cut_note() { od_printf("`bright red`The quote was cut short to leave room for your reply.`cyan`"); }

// Asks until the caller picks a player (true) or quits (false).
core::Result<bool> choose_recipient(Context& ctx) {
  for (;;) {
    char k = core::question_window(
        "`cyan`Do you want to view the list of players (`bright cyan`y`cyan`/`bright cyan`N`cyan`) or "
        "`bright cyan`q`cyan`)uit",
        "", "QYN\n\r", 0);
    if (k == 'Q') return {false, core::Halt()};
    if (k == 'Y') {
      if (core::Halt halt = players::player_listing(*ctx.players, players::kListAllPlayers)) return {false, halt};
      core::press_any_key();
    }
    char name[21] = {};
    core::input_window("Enter the name of the person you want to send mail to:`bright cyan`", name, 20);
    core::Result<int> looked = players::player_lookup(*ctx.players, name);
    if (looked.halt) return {false, looked.halt};
    if (looked.value != -1) return {true, core::Halt()};
  }
}

void show_to_line(const Context& ctx) {
  const players::RosterEntry& to = ctx.players->looked_up;
  std::string handle = core::field_text(to.handle, sizeof to.handle);
  od_printf("`cyan`To: `bright cyan`%s`cyan` on `bright cyan`%s`cyan`\n\r\n\r", handle.c_str(),
            core::BbsName(ctx.league(), home_bbs(ctx.league(), to.bbs_number)).c_str());
}

// The quote shown above the line editor, line by line as it will be stored.
void show_quote(const std::string& quote) {
  od_disp_str("\r\n");
  size_t start = 0;
  while (start <= quote.size()) {
    size_t lf = quote.find('\n', start);
    std::string line = quote.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    od_disp_str(line.c_str());
    od_disp_str("\r\n");
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
}

// The door log's line for a message sent: who to whom and how long, never the text.
void log_message_sent(const std::string& from, const std::string& to, int bbs, size_t length) {
  char line[160];
  std::snprintf(line, sizeof line, "Message sent from %s to %s (BBS %d), %zu bytes", from.c_str(), to.c_str(), bbs,
                length);
  od_log_write(line);
}

// Where the recipient was chosen: the player file of that moment.
struct Chosen {
  plat::FileId file;
  bool known = false;
};

Chosen chosen_now() {
  Chosen c;
  c.known = plat::file_id(players::record_file_path(players::RecordFile::kPlayer), &c.file);
  return c;
}

// The recipient is still the player he was when chosen: the player file is
// still that one (no tournament end or reset came meanwhile) and, for a
// player of this BBS, his number still holds him, alive. (A league player's
// message is addressed by name; the BBS that has him delivers it.)
bool recipient_still_there(const Context& ctx, const Chosen& chosen) {
  const players::RosterEntry& to = ctx.players->looked_up;
  std::string path = players::record_file_path(players::RecordFile::kPlayer);
  plat::FileId now;
  bool there_now = plat::file_id(path, &now);
  if (chosen.known && (!there_now || !(now == chosen.file))) return false;
  if (home_bbs(ctx.league(), to.bbs_number) != ctx.league().this_bbs_number) return true;
  if (!there_now) return false;
  int h = core::share_open(path, core::SH_RDONLY);
  if (h < 0) return true;  // cannot be looked at now: as chosen
  core::HandleFile file(h);
  uint8_t b[players::kPlayerRecordSize];
  bool read = to.record_number >= 0 && core::RecordStore(file, players::kPlayerRecordSize).read(to.record_number, b);
  core::share_close(h);
  if (!read) return false;
  players::PlayerRecord there;
  players::unpack_player(b, &there);
  std::string handle = core::field_text(there.handle, sizeof there.handle);
  return !core::iequals(handle, players::kDeletedHandle) &&
         core::iequals(handle, core::field_text(to.handle, sizeof to.handle)) &&
         core::iequals(core::field_text(there.real_name, sizeof there.real_name),
                       core::field_text(to.real_name, sizeof to.real_name));
}

// Writes the message in the buffer to the recipient; reports a failure.
// True when it was stored.
bool store_message(Context& ctx) {
  const players::RosterEntry& to = ctx.players->looked_up;
  const players::PlayerRecord& from = ctx.players->current;
  PlayerMessage msg;
  msg.sender_handle = core::field_text(from.handle, sizeof from.handle);
  msg.sender_real_name = core::field_text(from.real_name, sizeof from.real_name);
  // Never 0 in a league: the receiving BBS would take the sender for one of its own.
  msg.sender_bbs = home_bbs(ctx.league(), from.bbs_number);
  msg.text.assign(ctx.buffer, message_length(ctx));

  std::string to_handle = core::field_text(to.handle, sizeof to.handle);
  int to_bbs = home_bbs(ctx.league(), to.bbs_number);
  if (to_bbs == ctx.league().this_bbs_number) {
    if (append_message_record(player_message_path(to.record_number), pack_player_message(msg)) != 0) {
      core::report_error("ERROR: Couldn't create/open the Player's .MSG file",
                         "`bright red`ERROR: Couldn't create/open the Player's %d.MSG file\n\r", to.record_number);
      core::press_any_key();
      return false;
    }
    log_message_sent(msg.sender_handle, to_handle, to_bbs, msg.text.size());
    return true;
  }
  LeagueMessage league;
  league.recipient_handle = core::field_text(to.handle, sizeof to.handle);
  league.recipient_real_name = core::field_text(to.real_name, sizeof to.real_name);
  league.message = msg;
  std::string out = core::data_path("OUT");
  if (!plat::is_directory(out)) plat::make_directory(out);
  if (append_message_record(outbound_league_message_path(to.bbs_number), pack_league_message(league)) != 0) {
    core::report_error("ERROR: Couldn't create/open the GAME_M.[BBS] file",
                       "`bright red`ERROR: Couldn't create/open the OUT\\%s_M.%d file\n\r", core::kProgramId,
                       to.bbs_number);
    core::press_any_key();
    return false;
  }
  log_message_sent(msg.sender_handle, to_handle, to.bbs_number, msg.text.size());
  return true;
}

// Told, so the caller knows it went, with a moment to read it before the
// menu clears the screen: on the editor's hint line, or on a line of its own.
void tell_sent() {
  if (od_control.ansi_capable) {
    od_set_cursor(24, 5);
    od_printf("`bright cyan`%-60s", "Message sent.");
  } else {
    core::start_own_line();
    od_printf("`bright cyan`Message sent.\n\r");
  }
  core::pause_ms(1500);
}

}  // namespace

int append_message_record(const std::string& path, const std::string& record) {
  return append_message_record(path, record, nullptr, nullptr);
}

int append_message_record(const std::string& path, const std::string& record, BeforeAppend before_write,
                          void* context) {
  // A reader renames a message file (while holding it) before it reads it.
  // An append whose open raced with that rename finds its handle no longer
  // names the path, and opens again: the record then starts the new file.
  for (int attempt = 0; attempt < 10; ++attempt) {
    int h = core::share_open(path, core::SH_APPEND | core::SH_CREATE | core::SH_WRONLY);
    if (h < 0) return -1;
    if (!plat::handle_is_path(h, path)) {
      core::share_close(h);
      continue;
    }
    long long before = core::share_length(h);
    plat::FileId id;
    if (before_write && (before < 0 || !plat::handle_file_id(h, &id) || !before_write(context, id, before))) {
      core::share_close(h);
      return -1;
    }
    long written = core::share_write(h, record.data(), record.size());
    bool ok = written >= 0 && static_cast<size_t>(written) == record.size();
    // Never leave half a record behind: it would spoil every record after it.
    if (!ok && before >= 0) plat::truncate_handle(h, before);
    core::share_close(h);
    return ok ? 0 : -1;
  }
  return -1;
}

namespace {

// The message is not stored: its recipient belongs to a tournament that
// ended while it was written.
void tell_recipient_gone(const Context& ctx) {
  const players::RosterEntry& to = ctx.players->looked_up;
  std::string handle = core::field_text(to.handle, sizeof to.handle);
  core::start_own_line();
  od_printf(
      "`bright red`The tournament ended while you wrote this message: %s is no player of the new one, and the "
      "message was not sent.\n\r",
      handle.c_str());
  std::string from = core::field_text(ctx.players->current.handle, sizeof ctx.players->current.handle);
  od_log_write(("Message from " + from + " to " + handle + " not sent: the tournament ended meanwhile").c_str());
  core::press_any_key();
}

}  // namespace

core::Halt send_message(Context& ctx, SendMode mode) {
  // A reply goes to the player the reader found in the player file as it is now.
  Chosen place = chosen_now();
  bool quote_cut = false;
  od_clr_scr();
  core::show_screen("QAX_14");
  if (mode == SendMode::kNew) {
    core::Result<bool> chosen = choose_recipient(ctx);
    if (chosen.halt) return chosen.halt;
    if (!chosen.value) return core::Halt();
    place = chosen_now();
    clear_message_buffer(ctx);
  } else {
    char k = core::question_window(
        "Do you want to quote the original message (`bright cyan`y`cyan`/`bright cyan`N`cyan`)?", "", "YN\n\r", 0);
    if (k == 'Y')
      quote_cut = quote_message_buffer(ctx, kMaxQuote, od_control.ansi_capable);
    else
      clear_message_buffer(ctx);
  }
  od_clr_scr();
  core::show_screen("QAX_14");

  if (od_control.ansi_capable) {
    od_set_cursor(7, 7);
    show_to_line(ctx);
    if (quote_cut) {
      od_set_cursor(8, 7);
      show_quote_cut_note();
    }
    od_set_cursor(8, 1);
    edit_message_in_box(ctx);
    if (ctx.buffer[0] == '\0') return core::Halt();
  } else {
    // The line editor starts from an empty buffer: a quote the caller asked
    // for is shown above it and kept in front of what he writes.
    std::string quote(ctx.buffer, message_length(ctx));
    od_printf("\n\rUse Ctrl-Z, Ctrl-K, or Escape to save message, Ctrl-C to abort (15 line Max)\n\r");
    show_to_line(ctx);
    if (quote_cut) {
      show_quote_cut_note();
      od_printf("\n\r");
    }
    if (!quote.empty()) show_quote(quote);
    if (line_editor(ctx, 75, 15) == 0) return core::Halt();
    if (!quote.empty()) {
      std::string text = quote + "\r\n" + std::string(ctx.buffer, message_length(ctx));
      set_message_text(ctx, text.data(), text.size());
    }
  }
  // Written after a tournament end, it would reach whoever holds the
  // recipient's number now.
  if (!recipient_still_there(ctx, place)) {
    tell_recipient_gone(ctx);
    return core::Halt();
  }
  if (store_message(ctx)) tell_sent();
  return core::Halt();
}

void edit_message_in_box(Context& ctx) {
  od_printf("`bright cyan`");
  od_draw_box(4, 9, 76, 23);
  // The save menu is not to be guessed: the line editor says it too.
  od_set_cursor(24, 5);
  od_printf("`cyan`Esc or Ctrl-Z: save menu (save, abort, colour help)");
  od_printf("`cyan`");
  OdMultiEditOptions options;
  options.area_left = 5;
  options.area_top = 10;
  options.area_right = 75;
  options.area_bottom = 22;
  options.text_format = 1;
  options.menu_callback = editor_menu_callback;
  options.callback_context = &ctx;
  od_multiline_edit(ctx.buffer, kMessageBufferSize, &options);
}

}  // namespace messages
