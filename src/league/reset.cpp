// The league reset (RESET mode) and the sysop broadcast (SENDALL mode).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/dos_text.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/screens.h"
#include "core/settings.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "gamesdk/netmail.h"
#include "league/common.h"
#include "league/league.h"
#include "messages/messages.h"
#include "players/players.h"
#include "players/record.h"

namespace league {

using namespace detail;

namespace {

// The tournament end of the day advance, made to act whatever the day.
core::Halt forced_tournament_end(Context& ctx) {
  // The change to length is made in the shared settings and is not undone after the tournament
  // end.
  ctx.settings().length = -5;
  return players::tournament_end(*ctx.players).halt;
}

void write_reset_marker(Context& ctx) {
  std::string path = out_path(std::string(core::kProgramId) + "_N.DAT");
  uint8_t b[6];
  // put_i16 writes each of the three kResetMarker values in two bytes, which fills the six bytes.
  for (int i = 0; i < 3; ++i) core::put_i16(b + 2 * i, kResetMarker[i]);
  std::string why;
  // Whole or not at all: a package never carries a piece of it.
  if (!core::replace_file(path, std::string(reinterpret_cast<char*>(b), sizeof b), &why)) {
    // The members will not reset; the coordinator's own reset still goes on.
    core::report_error("ERROR: Couldn't create/open the OUT" DIRSEP "GAME_N.DAT file",
                       "`bright red`ERROR: Couldn't create/open the OUT" DIRSEP "%s_N.DAT file\n\r", core::kProgramId);
    // No value is returned: ResetLeague goes on to process packages and to reset its own game.
    note_failure(ctx, 1);
  }
}

}  // namespace

core::Halt ResetLeague(Context& ctx) {
  ensure_folder("OUT");
  const int16_t me = ctx.league().this_bbs_number;
  // Three cases: BBS 2 and up may only reset its local game after a question, BBS 1 resets the
  // league, and a number below 1 resets locally without asking.
  if (me >= 2) {
    od_printf("`bright red`You are not the League Coordinator (BBS #1).\n\r");
    od_printf("`cyan`You can not reset the Inter-BBS Tournament.\n\r\n\r");
    od_printf("`cyan`You may reset your local game, if you want.\n\r");
    od_printf("`bright cyan`NOTE: Your players information will not be deleted from the other BBSs\n\r");
    od_printf("`cyan`Do you wish to reset your local game (y/N)? ");
    // Any answer but Y, Enter included, leaves everything untouched.
    if (od_get_answer("YN\r\r") != 'Y') return core::Halt();
    od_printf("\n\r`bright cyan`Resetting the local game\n\r");
    od_log_write("Resetting local game");
    return forced_tournament_end(ctx);
  }
  if (me == 1) {
    od_printf("`cyan`Are you sure you want to reset the league (y/N)? ");
    if (od_get_answer("YN\r\r") != 'Y') return core::Halt();
    od_printf("`cyan`     - Resetting the Inter-BBS League\n\r");
    od_log_write("Resetting the League");
    // One league run from the marker to the package that carries it.
    LeagueLock lock(ctx);
    core::Result<bool> held = lock.take();
    // When the lock is not taken, the halt (possibly none) is returned before anything is written.
    if (held.halt || !held.value) return held.halt;
    // The marker goes into OUT before MakeOutboundPackages, which takes the files waiting there
    // into a new package; inbound packages are applied first.
    write_reset_marker(ctx);
    // A halt from either step stops the reset before the coordinator's own tournament end.
    if (core::Halt halt = ProcessInboundPackages(ctx)) return halt;
    if (core::Halt halt = MakeOutboundPackages(ctx, false)) return halt;
    return forced_tournament_end(ctx);
  }
  // Reached only with a BBS number below 1.
  od_printf("`cyan`     - Resetting the local game\n\r");
  od_log_write("Resetting local game");
  return forced_tournament_end(ctx);
}

void SendToAllMembers(Context& ctx) {
  core::LeagueInfo& info = ctx.league().info;
  core::screen_clear();
  std::string subject;

  od_printf("`cyan`Do you wish to attach a file (`bright cyan`y`cyan`/`bright cyan`N`cyan`)?\n\r");
  char key = od_get_answer("YN\n\r");
  char entry[72] = {};
  if (key == 'Y') {
    info.file_attach = 1;
    // kill_file_sent is 0, so the sysop's file is kept after it is sent, unlike package copies,
    // which attach_by_netmail sends with 1.
    info.kill_file_sent = 0;
    od_printf("\n\r`cyan`Enter FULL path to File: `bright cyan`");
    od_input_str(entry, 70, 32, 128);
    if (core::icompare(entry, std::string(10, ' ')) < 0) return;
    // The path typed is used as the subject, so it must name an existing regular file.
    if (!plat::is_regular_file(entry)) {
      od_printf("\n\r%s does not exist!\n\r", entry);
      core::press_any_key();
      return;
    }
  } else {
    info.file_attach = 0;
    info.kill_file_sent = 0;
    od_printf("\n\r`cyan`Enter Subject: `bright cyan`");
    od_input_str(entry, 70, 32, 128);
  }
  subject = entry;
  // The subject, either the path or the typed text, must compare at least equal to fourteen
  // spaces, or the broadcast is aborted.
  if (core::icompare(subject, std::string(14, ' ')) < 0) {
    od_printf("\n\r`bright red`Aborted!\n\r\n\r");
    return;
  }

  // The message buffer is cleared before editing, so an empty result after the editor means the
  // sysop aborted.
  messages::clear_message_buffer(*ctx.messages);
  od_printf("\n\r\n\r`bright cyan`Use [CTRL]-[Z] or [ESC] for pop-up menu (Save, or Abort)`cyan`\n\r");
  messages::edit_message_in_box(*ctx.messages);
  if (messages::message_length(*ctx.messages) == 0) {
    od_printf("\n\r\n\r`bright red`Aborted!\n\r\n\r");
    core::press_any_key();
    return;
  }

  core::screen_clear();
  od_printf("`cyan`Sending the message to ALL league members\n\r");
  od_log_write("Sending Message to all League Members");
  info.recipient_name = "Sysop";
  info.sender_name = "Sysop";
  info.subject = subject;
  take_message_switches(ctx.league().info, ctx.settings());
  int code = gamesdk::SendNetmailToAll(&info, ctx.messages->buffer,
                                       static_cast<int16_t>(messages::message_length(*ctx.messages)),
                                       ctx.league().this_bbs_number);
  gamesdk::ReportNetmailResult(code);
  // Any result other than NETMAIL_OK is noted as a failure after the result has been reported.
  if (code != gamesdk::NETMAIL_OK) note_failure(ctx, 1);
  core::press_any_key();
}

}  // namespace league
