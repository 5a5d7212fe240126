// The answerback test, the main menu, the information screens and goodbye.
#include <cstdio>

#include "core/ids.h"
#include "core/screens.h"
#include "core/settings.h"
#include "core/share.h"
#include "door/app.h"
#include "doorlib/opendoor.h"
#include "game/game.h"
#include "messages/messages.h"
#include "players/players.h"

namespace door {

namespace {
// has_ansi decides only whether ANSI screens need the cursor placed; has_graphics, which also
// takes AVATAR or RIP, decides whether the credits are drawn in a box at cursor positions.
bool has_ansi() { return od_control.ansi_capable; }
bool has_graphics() { return od_control.ansi_capable || od_control.avatar_capable || od_control.rip_capable; }
}  // namespace

// Sends Ctrl-E and waits half a second; any key that arrives in that time is taken as the
// terminal's answerback.
void answerback_test() {
  // In UTF-8 the club goes out as its Unicode character, never as ENQ: an
  // answerback means nothing there (and every PuTTY answers).
  if (od_control.utf8_output) return;
  // Cleared first so that a key the caller typed earlier is not mistaken for an answerback.
  od_clear_keybuffer();
  od_send_control(5);
  core::pause_ms(500);
  // No reply means the terminal ignores ENQ, and nothing is shown.
  if (od_get_key(false) == 0) return;
  // Drains the rest of the answerback string so that it does not land in the next prompt as
  // keystrokes.
  while (od_get_key(false) != 0) {
  }
  od_printf("\r\n`Bright red flashing`*** ATTENTION ***`Bright white`\r\n");
  od_printf("\r\n%s uses Ctrl-E (ENQ) for the 'club' card symbol.", od_control.program_name.c_str());
  od_printf("\r\nYour terminal responded to this control character with an answerback string.");
  od_printf(
      "\r\nYou will need to disable all Ctrl-E (ENQ) answerback strings (Including \r\nCompuserve Quick B "
      "transfers) if you wish to toggle card symbols on.\r\n\r\n");
  // Waits for a key, so the warning stays on screen until it has been read.
  od_get_key(true);
}

// Warns when the terminal reports fewer than 80 columns or 24 rows. The static pair keeps the last
// size told, so calling this on each pass through the main menu speaks only when the size changes:
// 60 x 20 is told once, and 70 x 20 after it is told again.
void terminal_size_note() {
  static int told_rows = 0, told_columns = 0;  // the size the caller was last told of
  int rows = 0, columns = 0;
  // An unknown size or one of at least 80 x 24 says nothing and stores nothing, so going from 60 x
  // 20 to 80 x 24 and back to 60 x 20 is not told a second time.
  if (!od_caller_size(&rows, &columns) || (columns >= 80 && rows >= 24)) return;
  if (rows == told_rows && columns == told_columns) return;
  told_rows = rows;
  told_columns = columns;
  od_printf("\r\n`bright yellow`Your terminal reports %d x %d; this door is drawn for 80 x 24 and may not fit.\r\n",
            columns, rows);
  // The menu's clear would take it away before it is read.
  core::press_any_key();
}

namespace {

// Nothing more of this visit can be kept: the caller is told and leaves.
[[noreturn]] void record_lost(Program& program, players::SaveResult saved) {
  // Set before od_exit, so that the record is flagged as not to be saved while the program ends.
  program.players.skip_record_save = 1;
  od_printf("\n\r");
  // The default reason covers kRecordGone and any other result passed in.
  const char* why = "the record was removed meanwhile";
  if (saved == players::SaveResult::kFileReplaced) {
    od_printf(
        "`bright red`The tournament was reset on another node while you were playing: this visit could not be "
        "saved.\n\r");
    od_printf("`cyan`Call again to join the new tournament.\n\r");
    why = "the tournament was reset meanwhile";
  } else if (saved == players::SaveResult::kTakenOver) {
    od_printf(
        "`bright red`The BBS gave this node to another caller while you were playing: this visit could not be "
        "saved.\n\r");
    why = "another door took this node over";
  } else {
    od_printf("`bright red`Your player record was removed while you were playing: this visit could not be saved.\n\r");
  }
  // snprintf cuts a long caller name short to fit the 200-byte line rather than overrunning it.
  char line[200];
  std::snprintf(line, sizeof line, "%s's record was not written back: %s", od_control.caller_name.c_str(), why);
  od_log_write(line);
  core::press_any_key();
  od_exit(0, false);
}

// Only these three results mean the record on disk is no longer this caller's; with any other
// result this returns and the visit goes on.
void leave_if_lost(Program& program, players::SaveResult r) {
  if (r == players::SaveResult::kFileReplaced || r == players::SaveResult::kRecordGone ||
      r == players::SaveResult::kTakenOver)
    record_lost(program, r);
}

}  // namespace

// A halt from the save is passed up untouched and a lost record ends the program, so an empty Halt
// back means the save gave some other result.
core::Halt save_player_or_leave(Program& program) {
  core::Result<players::SaveResult> saved = players::save_current_player(program.players);
  if (saved.halt) return saved.halt;
  leave_if_lost(program, saved.value);
  return core::Halt();
}

void credits_screen() {
  od_clr_scr();
  od_printf("`bright blue`");
  const char* name = od_control.program_name.c_str();
  const char* notice = od_control.program_notice.c_str();
  if (has_graphics()) {
    // The box spans columns 5 to 75 and rows 1 to 13; the text rows below sit inside it at column
    // 7.
    od_draw_box(5, 1, 75, 13);
    od_set_cursor(2, 7);
    od_printf("`bright white`%s\n\r", name);
    od_set_cursor(4, 7);
    od_printf("`cyan`%s.\n\r", notice);
    // The tagline takes two rows: on one it would run past the box's edge.
    od_set_cursor(5, 7);
    od_printf("`bright cyan`FreeCell for the whole board:\n\r");
    od_set_cursor(6, 7);
    od_printf("`bright cyan`every card home pays, every win pays more.\n\r");
    od_set_cursor(7, 7);
    od_printf("`bright cyan`Creation Team:\n\r");
    od_set_cursor(8, 7);
    od_printf("`cyan`Program: `bright cyan`the Tarnwick developers\n\r");
    od_set_cursor(9, 7);
    od_printf("`cyan`Art and screens: `bright cyan`the Tarnwick developers\n\r");
    od_set_cursor(11, 7);
    od_printf("`cyan`Thank you to all the beta testers, users and friends.\n\r");
    // Row 15 is below the box's bottom row 13, so the key prompt that follows lands outside it.
    od_set_cursor(15, 1);
  } else {
    od_printf("`bright white`%s\n\r", name);
    od_printf("`cyan`%s.\n\r", notice);
    od_printf("`bright cyan`FreeCell for the whole board: every card home pays, every win pays more.\n\r");
    od_printf("\n\r");
    od_printf("`bright cyan`Creation Team:\n\r");
    od_printf("`cyan`Program: `bright cyan`the Tarnwick developers\n\r");
    od_printf("`cyan`Art and screens: `bright cyan`the Tarnwick developers\n\r");
    od_printf("\n\r");
    od_printf("`cyan`Thank you to all the beta testers, users and friends.\n\r");
    od_printf("\n\r\n\r");
  }
}

// Loops until a key other than I, L or R. T, Q and Enter are all accepted by od_get_answer and all
// fall to the default case, which leaves the menu.
void information_menu(const Program& program) {
  for (;;) {
    od_clr_scr();
    core::show_screen("QAX_FC_9");
    if (has_ansi()) od_printf("\n\r");
    od_printf("     `bright cyan`I`bright blue`)nformation on %s\r\n", od_control.program_name.c_str());
    od_printf("     `bright cyan`L`bright blue`)ist Instructions\r\n");
    od_printf("     `bright cyan`R`bright blue`)ules of the Tournament\r\n");
    od_printf("\n\r     `bright red`Q`bright blue`)uit\r\n");
    od_printf("\r\n     `Bright Yellow`Which [`bright white`Q`bright yellow`]: ``");
    char k = od_get_answer("ILRTQ\r");
    switch (k) {
      case 'I':
        od_clr_scr();
        credits_screen();
        core::press_any_key();
        break;
      case 'L':
        od_clr_scr();
        od_printf("`Bright Cyan`");
        // The instructions are the file named after the program id.
        od_send_file(core::kProgramId);
        core::press_any_key();
        break;
      case 'R':
        od_clr_scr();
        core::show_screen("QAX_FC_7");
        if (has_ansi())
          od_printf("\n\r\n\r");
        else
          od_printf("`Bright cyan`The following are in effect for this Tournament:\n\r\n\r");
        // The values are read when the screen is shown, so the current day reflects the last
        // maintenance.
        od_printf("`Cyan`\r\n          Tournament Length : `Bright Cyan`%d days", program.config.settings.length);
        od_printf("`Cyan`\r\n          Current Day       : `Bright Cyan`%d", program.players.current_day);
        od_printf("`Cyan`\r\n          Maximum Games/Day : `Bright Cyan`%d", program.config.settings.max_games);
        // On a row of its own: after the values it would wrap.
        od_printf("\r\n\r\n");
        core::press_any_key();
        break;
      default:
        return;
    }
  }
}

void goodbye_screen() {
  od_clr_scr();
  core::show_screen("QAX_FC_8");
  // AVATAR-only and plain callers get the timed pause instead of a key prompt.
  if (od_control.ansi_capable || od_control.rip_capable) {
    od_set_cursor(10, 1);
    core::press_any_key();
  } else {
    od_printf("\n\r\n\r");
    core::pause_ms(3000);
  }
}

namespace {

void main_menu_text() {
  od_clr_scr();
  core::show_screen("QAX_FC_1");
  if (has_ansi()) od_set_cursor(1, 1);
  od_printf("`CYAN`%s\r\n", od_control.program_notice.c_str());
  od_printf("`Cyan`%s\r\n\n\r", od_control.program_name.c_str());
  od_printf("     `bright cyan`C`bright blue`)ompeting BBSs\r\n");
  od_printf("     `bright cyan`I`bright blue`)nformation and Instructions\r\n");
  od_printf("     `bright cyan`P`bright blue`)lay the Game\r\n");
  od_printf("     `bright cyan`L`bright blue`)ist Tournament Players\r\n");
  od_printf("     `bright cyan`S`bright blue`)end a message\r\n");
  od_printf("     `bright cyan`V`bright blue`)iew Scores\r\n");
  od_printf("\n\r     `bright red`Q`bright blue`)uit to `bright cyan`%s\r\n", od_control.bbs_name.c_str());
  od_printf("\r\n     `Bright Yellow`Which: ``");
}

// The record is checked before the game so that a game whose result could not be kept is never
// started; afterwards the record is saved or the caller is sent off.
core::Halt play(Program& program) {
  od_clr_scr();
  leave_if_lost(program, players::check_current_player(program.players));  // no game that could not be kept
  game::game_loop(program.players.current, program.config.settings.max_games);
  return save_player_or_leave(program);
}

}  // namespace

// Each pass through the loop checks the record, shows waiting messages, warns of a small terminal
// and redraws the menu before taking a key.
core::Halt main_menu(Program& program) {
  od_clr_scr();
  od_printf("`Cyan`%s\r\n", od_control.program_name.c_str());
  od_printf("`CYAN`%s\r\n", od_control.program_notice.c_str());
  for (;;) {
    // Another node may have ended the tournament meanwhile: the messages
    // of this record number may be a newcomer's now.
    leave_if_lost(program, players::check_current_player(program.players));
    // Messages are read before the menu is drawn, so ones that arrived during a game appear on the
    // next return here.
    if (core::Halt halt = messages::read_messages(program.messages)) return halt;
    terminal_size_note();  // again after the window was made smaller
    main_menu_text();
    // Empty for the choices that set nothing, so only a failure from P, L, S or V ends the loop.
    core::Halt halt;
    // R, T, | and ! are accepted but fall to the default case, which only redraws the menu.
    switch (od_get_answer("CILPRSTVQ|!")) {
      case 'C':
        players::competing_bbs_list(program.players);
        core::press_any_key();
        break;
      case 'I':
        information_menu(program);
        break;
      case 'P':
        halt = play(program);
        break;
      case 'L':
        halt = players::player_listing(program.players, players::kListAllPlayers);
        // The key prompt follows only a listing that finished; after a halt the loop ends at once.
        if (!halt) core::press_any_key();
        break;
      case 'S':
        halt = messages::send_message(program.messages, messages::SendMode::kNew);
        break;
      case 'V':
        halt = players::view_scores_menu(program.players);
        break;
      case 'Q':
        leave_if_lost(program, players::check_current_player(program.players));  // told, rather than quietly not saved
        goodbye_screen();
        // Quitting returns an empty Halt, the same value as a normal end.
        return core::Halt();
      default:
        break;
    }
    if (halt) return halt;
  }
}

}  // namespace door
