// Finding the caller's record, joining a newcomer, looking players up by
// part of a handle, and the sysop's DELETE run mode.
#include <cstdio>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/screens.h"
#include "core/settings.h"
#include "core/text.h"
#include "doorlib/format.h"
#include "doorlib/opendoor.h"
#include "players/players.h"

namespace players {

namespace {

// A handle or name put into a colour text for the question window is shown
// as it is: a colour delimiter inside it would start a colour name.
std::string shown(std::string_view value) {
  std::string s(value);
  for (char& c : s)
    if (c == od_control.colour_delimiter) c = '\'';
  return s;
}

bool boxed() { return od_control.ansi_capable || od_control.avatar_capable || od_control.rip_capable; }

const char* program_title() {
  return od_control.program_name.empty() ? core::kProgramName : od_control.program_name.c_str();
}

// A caller whose name plays on another BBS of the league is told so and leaves.
core::Halt refuse_duplicate(Context& ctx, const RosterEntry& match) {
  std::string bbs = core::BbsName(ctx.league(), match.bbs_number);
  const char* league = ctx.settings().league_id.c_str();
  const char* name = od_control.caller_name.c_str();
  od_clr_scr();
  core::show_screen("QAX_1");
  if (boxed()) {
    od_printf("`bright blue`");
    od_draw_box(5, 8, 75, 13);
    od_set_cursor(9, 7);
    od_printf("`bright red`WARNING! `cyan`Duplicate player name found in the Inter-BBS League `bright cyan`%s", league);
    od_set_cursor(10, 7);
    od_printf("`bright cyan`%s`cyan` was already found in the database on", name);
    od_set_cursor(11, 7);
    od_printf("`bright cyan`%s`cyan`.  If you are not playing on that BBS, then", bbs.c_str());
    od_set_cursor(12, 7);
    od_printf("`cyan`you need to have the sysop change your name to play this game.");
    od_set_cursor(13, 20);
    od_printf("`bright blue`< `bright cyan`Press any key to return to the BBS `bright blue`>");
    od_get_key(true);
  } else {
    od_printf("`bright red`WARNING! `cyan`Duplicate player name found in the Inter-BBS League `bright cyan`%s\n\r",
              league);
    od_printf("`bright cyan`%s`cyan` was already found in the database on \n\r", name);
    od_printf("`bright cyan`%s`cyan`.  If you are not playing on that BBS,\n\r", bbs.c_str());
    od_printf("`cyan`then you need to have the sysop change your name to play this game.\n\r");
    core::press_any_key();
  }
  char line[300];
  std::snprintf(line, sizeof line, "%s was found playing on BBS %s and rejected from playing here", name, bbs.c_str());
  od_log_write(line);
  return core::Halt::kCallerLeaves;
}

// One player on one node: when another running node has this player in the
// door, the caller is told where and leaves (nothing is written).
core::Halt go_online_or_leave(Context& ctx, const PlayerRecord& rec) {
  core::Result<int> claimed = claim_online(ctx, rec, od_control.node_number);
  if (claimed.halt) return claimed.halt;
  int elsewhere = claimed.value;
  if (elsewhere < 0) return core::Halt();
  if (elsewhere > 0)
    od_printf("\n\r`bright red`You are already playing %s on node %d.\n\r", program_title(), elsewhere);
  else  // a door without a node number
    od_printf("\n\r`bright red`You are already playing %s on another node.\n\r", program_title());
  od_printf("`cyan`One visit at a time: finish that one first.\n\r");
  core::press_any_key();
  char line[200];
  std::snprintf(line, sizeof line, "%s is already in the door on node %d: this login was refused",
                od_control.caller_name.c_str(), elsewhere);
  od_log_write(line);
  return core::Halt::kCallerLeaves;
}

// Makes the new player's record in the current player record and adds it to
// PLAYER.DAT; a caller whose record could not be written does not play.
core::Halt add_new_player(Context& ctx, const char* handle, bool box) {
  PlayerRecord& rec = ctx.current;
  rec = PlayerRecord();
  core::set_field(rec.handle, sizeof rec.handle, handle);
  core::set_field(rec.real_name, sizeof rec.real_name, od_control.caller_name);
  rec.bbs_number = ctx.league().this_bbs_number;
  rec.last_day = ctx.current_day;
  // What the write has to say stands under the box.
  if (box) od_set_cursor(15, 1);
  core::Result<int16_t> written = write_new_record(ctx, &rec);
  if (written.halt) return written.halt;
  int16_t number = written.value;
  if (number == kNewRecordFull) return core::Halt::kCallerLeaves;
  if (number < 0) {
    od_printf("\n\r`bright red`Your record could not be saved, so you cannot join the tournament now.\n\r");
    od_printf("`bright red`Please tell the sysop.\n\r");
    core::press_any_key();
    od_log_write("Join failed: the new player's record could not be written");
    return core::Halt::kNotJoined;
  }
  if (core::Halt halt = load_roster(ctx, RosterOrder::kWealth)) return halt;
  ctx.skip_record_save = 0;
  char line[200];
  std::snprintf(line, sizeof line, "%s joining the tournament\n", od_control.caller_name.c_str());
  od_log_write(line);
  return core::Halt();
}

// A newcomer who does not join now: a word, a key, and back to the BBS.
core::Halt come_back_later(bool box) {
  if (box) {
    od_set_cursor(12, 7);
    od_printf("`cyan`Come back when you are ready to play %s.", program_title());
    od_set_cursor(13, 20);
    od_printf("`bright blue`< `bright cyan`Press any key to return to the BBS `bright blue`>");
    od_get_key(true);
  } else {
    od_printf("`cyan`Come back when you are ready to play %s.\n\r", program_title());
    core::press_any_key();
  }
  return core::Halt::kCallerLeaves;
}

// The join dialogue: the caller leaves when he declines; otherwise makes the
// new record in the current player record and writes it.
core::Halt join_dialogue(Context& ctx) {
  bool box = boxed();
  od_clr_scr();
  core::show_screen("QAX_1");
  od_printf("`bright blue`");
  if (box) {
    od_draw_box(5, 8, 75, 13);
    od_set_cursor(9, 7);
    od_printf("`bright cyan`WELCOME!  `cyan`You were not found in the player database.");
    od_set_cursor(10, 7);
  } else {
    od_printf("`bright cyan`WELCOME!  `cyan`You were not found in the player database.\n\r");
  }
  od_printf(
      "`cyan`Would you like to join the Tournament (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)? : `bright yellow`");
  char answer = od_get_answer("YN\r");
  if (box)
    od_printf("%c", answer);
  else
    od_printf("%c\n\r", answer);

  if (answer == 'N') return come_back_later(box);

  char handle[21] = {};
  do {
    if (box) {
      od_set_cursor(11, 7);
      od_printf("`cyan`Please enter the handle you want to use:                       `bright cyan`");
      od_set_cursor(11, 48);
    } else {
      od_printf("\n\r`cyan`Please enter the handle you want to use: `bright cyan`");
    }
    od_input_str(handle, 20, 32, 127);
    // Enter alone (or blanks) backs out of joining, as N did.
    if (core::icompare(handle, std::string(20, ' ').c_str()) <= 0) {
      if (!box) od_printf("\n\r");
      return come_back_later(box);
    }
    core::Result<int> checked = handle_check(ctx, handle);
    if (checked.halt) return checked.halt;
    if (checked.value == 0) break;
  } while (true);

  if (box) {
    od_set_cursor(12, 7);
    od_printf(
        "`cyan`Would you like to read the instructions (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)? : `bright yellow`");
    answer = od_get_answer("YN\r");
    od_printf("%c", answer);
  } else {
    od_printf(
        "\n\r`cyan`Would you like to read the instructions (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)? : "
        "`bright yellow`");
    answer = od_get_answer("YN\r");
    od_printf("%c\n\r", answer);
  }
  if (answer != 'N') {
    od_clr_scr();
    od_printf("`Bright Cyan`");
    core::show_screen(core::kProgramId);
    core::press_any_key();
  }

  return add_new_player(ctx, handle, box);
}

}  // namespace

core::Halt caller_lookup(Context& ctx) {
  // One scan finds the first match in wealth order: no sort for one name.
  // The number a new player gets is counted while PLAYER.DAT is held
  // (write_new_record).
  if (core::Halt halt = load_roster(ctx, RosterOrder::kFile)) return halt;
  const RosterEntry* match = first_by_real_name(ctx.roster, od_control.caller_name);
  if (match) {
    RosterEntry entry = *match;
    bool own = entry.bbs_number == ctx.league().this_bbs_number || entry.bbs_number == 0 || !ctx.league().check_dupes;
    if (!own) return refuse_duplicate(ctx, entry);
    RecordRead read = read_record(ctx, entry.record_number, RecordFile::kPlayer);
    if (read.halt) return read.halt;
    if (read.value) {
      ctx.current = *read.value;
      // Nothing is written while the player is in the door on another node.
      if (core::Halt halt = go_online_or_leave(ctx, ctx.current)) return halt;
      core::Result<SaveResult> taken = claim_own_record(ctx, entry.record_number, od_control.caller_name.c_str());
      if (taken.halt) return taken.halt;
      if (taken.value == SaveResult::kSaved || taken.value == SaveResult::kFailed) {
        ctx.skip_record_save = 0;
        return core::Halt();
      }
      release_online(ctx, od_control.node_number);
    }
    // The record went away since the roster was read (the tournament ended
    // on another node): writing back what was not read would put an empty
    // record there, so the caller joins afresh instead.
  }
  if (core::Halt halt = join_dialogue(ctx)) return halt;
  return go_online_or_leave(ctx, ctx.current);
}

core::Result<int> handle_check(Context& ctx, const char* handle) {
  std::string h = handle ? handle : "";
  if (core::icompare(h, std::string(20, ' ')) <= 0) return {-1, core::Halt()};
  if (core::iequals(h, kDeletedHandle)) return {-1, core::Halt()};
  // Any player of this BBS with the handle refuses it: no order needed.
  if (core::Halt halt = load_roster(ctx, RosterOrder::kFile)) return {-1, halt};
  for (const RosterEntry& e : ctx.roster) {
    if (core::iequals(e.handle, h) && e.bbs_number == ctx.league().this_bbs_number) {
      core::question_window(
          od::sformat("`bright cyan`%s`cyan` is already in use by a player on this BBS.", shown(h).c_str()),
          "Press any key to continue", "ANY", 0);
      return {-1, core::Halt()};
    }
  }
  return {0, core::Halt()};
}

bool handle_match(const char* handle, const char* typed) {
  return core::icontains(handle ? handle : "", typed ? typed : "");
}

core::Result<int> player_lookup(Context& ctx, const char* typed) {
  if (core::Halt halt = load_roster(ctx, RosterOrder::kWealth)) return {-1, halt};
  const std::vector<RosterEntry> roster = ctx.roster;
  for (const RosterEntry& e : roster) {
    if (!handle_match(e.handle, typed)) continue;
    std::string bbs = core::BbsName(ctx.league(), e.bbs_number);
    char key = core::question_window(
        od::sformat("`cyan`Do you mean `bright cyan`%s `cyan`on `bright cyan`%s`cyan` (`bright cyan`Y`cyan`/"
                    "`bright cyan`n`cyan`) ?",
                    shown(e.handle).c_str(), shown(bbs).c_str()),
        "", "YN\r\n", 0);
    if (key == 'N') continue;
    ctx.looked_up = e;
    return {0, core::Halt()};
  }
  core::question_window(od::sformat("`Bright cyan`%s`cyan` is an Invalid Name!  List the players for valid names.",
                                    shown(typed ? typed : "").c_str()),
                        "Press any key to continue", "ANY", 0);
  return {-1, core::Halt()};
}

core::Halt delete_mode(Context& ctx) {
  core::screen_clear();
  for (;;) {
    char key = core::question_window(
        "`cyan`Do you want to view the list of players (`bright cyan`y`cyan`/`bright cyan`N`cyan`) or "
        "`bright cyan`q`cyan`)uit",
        "", "YNQ\r\n", 0);
    if (key == 'Q') return core::Halt();
    if (key == 'Y') {
      if (core::Halt halt = player_listing(ctx, kListAllPlayers)) return halt;
      core::press_any_key();
    }

    char typed[21] = {};
    core::input_window("Enter the handle of the person you want to delete:`bright cyan`", typed, 20);

    core::Result<int> looked = player_lookup(ctx, typed);
    if (looked.halt) return looked.halt;
    if (looked.value != 0) continue;
    const RosterEntry& who = ctx.looked_up;
    key = core::question_window(
        od::sformat("Handle: %s,  Real Name: %s", shown(who.handle).c_str(), shown(who.real_name).c_str()),
        "`cyan`Do you want to delete this player (`bright cyan`y`cyan`/`bright cyan`N`cyan`)", "YN\r\n", 0);
    if (key != 'Y') continue;
    RecordRead read = read_record(ctx, who.record_number, RecordFile::kPlayer);
    if (read.halt) return read.halt;
    if (!read.value) continue;
    PlayerRecord& rec = ctx.scratch;
    rec = *read.value;
    core::set_field(rec.handle, sizeof rec.handle, kDeletedHandle);
    // The player's messages go with the record: the next holder of the number must not read them.
    core::Result<bool> written = write_record(rec, who.record_number, RecordFile::kPlayer);
    if (written.halt) return written.halt;
    if (!written.value) continue;
    remove_message_files(who.record_number);
    std::string line =
        od::sformat("Player %s (%s) deleted by the sysop", core::field_text(who.handle, sizeof who.handle).c_str(),
                    core::field_text(who.real_name, sizeof who.real_name).c_str());
    od_log_write(line.c_str());
  }
}

}  // namespace players
