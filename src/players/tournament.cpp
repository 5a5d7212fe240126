// The tournament day: the daily check, the day advance, the date file and
// the tournament end.
#include <cstdio>

#include "core/byte_file.h"
#include "core/dos_text.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/record_store.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "players/players.h"

namespace players {

namespace {

void report_date_file_not_created(const std::string& path) {
  core::report_error(std::string("ERROR Creating: ") + core::kProgramId + "_D.DAT file",
                     "`BRIGHT RED`ERROR CREATING %s\n\r", path.c_str());
}

// Creates or overwrites the date file with today's date; false when it cannot be created.
// Whole or not at all: a date file left empty would make every start
// maintain (and advance the day) again.
bool store_date(const std::string& path) {
  core::DosTextFile f(path);
  f.raw(today_date_text() + "\n");
  return f.commit();
}

// Today's date written over the old date in place, when no new file can be
// made (a full disk): the file keeps the room it has. False when that fails
// too, or there is no old file.
bool overwrite_date(const std::string& path) {
  int h = plat::open_shared(path, plat::kWrite, plat::Share::kExclusive, nullptr);
  if (h < 0) return false;
  std::string text = today_date_text() + "\n";
  long long length = plat::handle_length(h);
  bool ok = plat::write_handle_at(h, text.data(), text.size(), 0) == static_cast<long>(text.size());
  // A longer old file would keep a tail after the date's line end; the
  // first word is all that is read.
  if (ok && length > static_cast<long long>(text.size())) plat::truncate_handle(h, static_cast<long long>(text.size()));
  ok = plat::sync_handle(h) && ok;
  plat::close_handle(h);
  return ok;
}

void remove_if_present(const std::string& path) {
  if (plat::file_exists(path)) plat::remove_file(path);
}

}  // namespace

std::string today_date_text() {
  plat::LocalTime t = plat::local_time_now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.month % 100, t.day % 100, t.year % 100);
  return text;
}

std::string date_file_path() { return core::data_path(std::string(core::kProgramId) + "_D.DAT"); }

bool daily_check() {
  std::string today = today_date_text();
  std::string path = date_file_path();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f) {
    char word[12] = {};
    if (std::fscanf(f, "%11s", word) != 1) word[0] = '\0';
    std::fclose(f);
    return !core::iequals(word, today);
  }
  // The very first run has no date file yet: nothing is wrong.
  od_printf("`cyan`No %s yet: the first daily maintenance starts the tournament.\n\r", path.c_str());
  od_log_write((std::string(core::kProgramId) + "_D.DAT not found: the first daily maintenance is due").c_str());
  if (!store_date(path)) report_date_file_not_created(path);
  return true;
}

bool maintenance_pending() {
  FILE* f = std::fopen(date_file_path().c_str(), "rb");
  if (!f) return true;
  char word[12] = {};
  if (std::fscanf(f, "%11s", word) != 1) word[0] = '\0';
  std::fclose(f);
  return !core::iequals(word, today_date_text());
}

bool advance_day(Context& ctx) {
  std::string path = current_day_path();
  FILE* f = core::share_fopen(path, core::SH_BINARY, core::SH_REQ_UPDATE);
  if (!f) {
    core::report_error("ERROR Opening: " + path + " to update current day",
                       "`bright red`ERROR OPENING %s to update current day.\n\r", path.c_str());
    return false;
  }
  core::HandleFile file(plat::stream_handle(f));
  core::RecordStore day(file, 2);  // the day is the file's first two bytes
  uint8_t b[2];
  if (day.read(0, b))
    ctx.current_day = static_cast<int16_t>(core::get_i16(b) + 1);
  else
    ctx.current_day = 1;
  od_printf("`cyan`Advancing current day to `bright cyan`%d`cyan`.\n\r", ctx.current_day);
  core::put_i16(b, ctx.current_day);
  // A write cut short is cut back: never half a day.
  bool ok = day.write(0, b);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    core::report_error("ERROR Writing: " + path + " to update current day",
                       "`bright red`ERROR WRITING %s to update current day.\n\r", path.c_str());
  }
  return ok;
}

bool write_date_file() {
  std::string path = date_file_path();
  if (store_date(path)) return true;
  // Without today's date every first visit of the day would run the
  // maintenance again and advance the day once more.
  if (overwrite_date(path)) {
    od_log_write(
        (std::string(core::kProgramId) + "_D.DAT could not be replaced; today's date was written into it").c_str());
    return true;
  }
  report_date_file_not_created(path);
  return false;
}

void remove_all_message_files() {
  for (const std::string& name : plat::list_directory(core::kDataDir)) {
    size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 5) continue;
    std::string ext = name.substr(dot);
    if (!core::iequals(ext, ".MSG") && !core::iequals(ext, ".TMP") && !core::iequals(ext, ".TM$")) continue;
    if (name.find_first_not_of("0123456789") != dot) continue;
    plat::remove_file(core::data_path(name));
  }
}

namespace {

// The message files of the players and the league messages waiting in OUT.
void remove_message_files_of_tournament(const Context& ctx) {
  od_printf("`Cyan`Removing player message files..");
  for (size_t i = 0; i < ctx.roster.size(); ++i) od_printf(".");
  // Every player's messages go, deleted players' too: a message file must
  // never pass to the next holder of its number.
  remove_all_message_files();
  od_printf("\n\r");

  od_printf("\n\r`Bright cyan`Removing Outbound Inter-BBS Message Files..");
  for (const core::LinkEntry& link : ctx.league().info.links) {
    od_printf(".");
    char name[64];
    std::snprintf(name, sizeof name, "OUT" DIRSEP "%s_M.%d", core::kProgramId, link.bbs_number);
    remove_if_present(core::data_path(name));
  }
  od_printf("\n\r");
}

// PLAYER.DAT goes; CURRENT.DAY starts again at day 0.
void start_new_player_files(Context& ctx) {
  std::string player_file = record_file_path(RecordFile::kPlayer);
  if (plat::file_exists(player_file)) {
    plat::remove_file(player_file);
    od_printf("`Cyan`Removing player data file...\n\r");
  }
  std::string day_path = current_day_path();
  if (plat::file_exists(day_path)) {
    plat::remove_file(day_path);
    od_printf("`Cyan`Resetting the current day file...\n\r");
  }

  ctx.current_day = 0;
  int h = core::share_open(day_path, core::SH_CREATE | core::SH_WRONLY);
  if (h < 0) {
    core::report_error("Error creating CURRENT.DAY", "\n\r`bright red`Error creating CURRENT.DAY\r\n");
    return;
  }
  uint8_t b[2];
  core::put_i16(b, 0);
  core::HandleFile file(h);
  // A day cut short would read as no day at all: nothing rather than a piece.
  bool ok = core::RecordStore(file, 2).write(0, b);
  core::share_close(h);
  if (!ok) core::report_file_error(core::FileStep::kWriting, day_path);
}

}  // namespace

core::Result<bool> tournament_end(Context& ctx) {
  int16_t length = ctx.settings().length;
  if (!(ctx.current_day > length && length != 0)) return {true, core::Halt()};
  od_log_write("Tournament end, game automatically reset.");
  const char* title = od_control.program_name.empty() ? core::kProgramName : od_control.program_name.c_str();
  od_printf("`Bright Cyan`The %s game has ended, the game will be reset.\n\r\n\r", title);

  // The last standings are all that is kept of the players: without them
  // nothing is removed, and the next maintenance tries again.
  core::Result<bool> standings = write_top15_bulletins(ctx, 1);
  if (standings.halt) return standings;
  if (!standings.value) {
    core::report_error("ERROR: the last standings could not be written; the tournament end is put off",
                       "`bright red`The last standings could not be written: the tournament end is put off.\n\r");
    return {false, core::Halt()};
  }
  // Only counted: the order does not matter.
  if (core::Halt halt = load_roster(ctx, RosterOrder::kFile)) return {false, halt};
  remove_message_files_of_tournament(ctx);
  start_new_player_files(ctx);
  if (core::Halt halt = load_roster(ctx, RosterOrder::kWealth)) return {false, halt};
  od_printf("`Bright Cyan`FINISHED resetting.\n\r");
  return {true, core::Halt()};
}

}  // namespace players
