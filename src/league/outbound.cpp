// Outbound packages: the player records and routing record put into OUT,
// the package made of OUT's files, and one copy of it per destination
// member attached by a netmail message (outbound_job.cpp, outbound_send.cpp).
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/dos_text.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/share.h"
#include "doorlib/opendoor.h"
#include "gamesdk/netmail.h"
#include "league/common.h"
#include "league/inbound_detail.h"
#include "league/league.h"
#include "league/outbound_job.h"
#include "league/outbound_send.h"
#include "players/players.h"

namespace league {

using namespace detail;

namespace {

constexpr size_t kCopyBufferSize = 5000;
constexpr size_t kCopyPiece = 1000;
constexpr long long kLargeFile = 5000;

// A file of OUT written whole under a temporary name and renamed into
// place: the package never carries a piece of it. Made as the door makes its
// data files (for the BBS's users only).
bool put_in_out(const std::string& name, const std::string& bytes, std::string* why) {
  std::string path = out_path(name), temp = path + "." + std::to_string(plat::process_id()) + ".TMP";
  plat::remove_file(temp);
  int h = plat::open_shared(temp, plat::kWrite | plat::kCreate | plat::kTruncate, plat::Share::kExclusive, nullptr);
  bool ok = h >= 0 && plat::write_handle(h, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()) &&
            plat::sync_handle(h);
  if (!ok) *why = plat::last_error_text();
  plat::close_handle(h);
  if (ok && !plat::rename_file(temp, path)) {
    *why = plat::last_error_text();
    ok = false;
  }
  if (!ok) plat::remove_file(temp);
  return ok;
}

void routing_record_step(Context& ctx) {
  plat::LocalTime t = local_time(ctx);
  RoutingRecord r;
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.month % 100, t.day % 100, t.year % 100);
  core::set_field(r.date, sizeof r.date, text);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  core::set_field(r.time, sizeof r.time, text);
  r.created = static_cast<int32_t>(unix_time(ctx));
  r.arrived = 0;
  r.routing_time = 0;
  std::snprintf(r.version, sizeof r.version, "%s", core::kVersionText);
  r.origin = ctx.league().this_bbs_number;
  r.reserved = 1;

  od_printf("`Cyan`     - Creating routing time information...\n\r");
  od_printf("`cyan`       Current Date: `bright cyan`%s`cyan`  Time: `bright cyan`%s`cyan`\n\r", r.date, r.time);
  uint8_t b[kRoutingRecordSize];
  pack_routing_record(r, b);
  std::string why;
  // Whole or not at all: a receiver takes a piece of a record for damage.
  if (!put_in_out(std::string(core::kProgramId) + "_R.DAT", std::string(reinterpret_cast<char*>(b), sizeof b), &why)) {
    core::report_error("ERROR: Couldn't create/open the OUT" DIRSEP "GAME_R.DAT file: " + why,
                       "`bright red`ERROR: Couldn't create/open the OUT" DIRSEP "%s_R.DAT file\n\r", core::kProgramId);
    note_failure(ctx, 1);
  }
}

core::Halt player_package_step(Context& ctx) {
  od_printf("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  od_printf("`cyan`Reading list of players\n\r");
  if (core::Halt halt = players::load_roster(*ctx.players, players::RosterOrder::kWealth)) return halt;
  const int16_t me = ctx.league().this_bbs_number;
  std::vector<players::RosterEntry> roster = ctx.players->roster;
  std::string records;
  for (const players::RosterEntry& e : roster) {
    if (e.bbs_number != me && e.bbs_number != 0) continue;
    players::RecordRead read = players::read_record(*ctx.players, e.record_number, players::RecordFile::kPlayer);
    if (read.halt) return read.halt;
    if (!read.value) continue;
    players::PlayerRecord rec = *read.value;
    od_printf("`cyan`Writing `bright cyan`%s`cyan`'s Information to OUT" DIRSEP "%s_P.DAT file\n\r",
              core::field_text(rec.handle, sizeof rec.handle).c_str(), core::kProgramId);
    if (rec.bbs_number == 0) {
      rec.bbs_number = me;
      if (core::Halt halt = players::write_record(rec, e.record_number, players::RecordFile::kPlayer).halt) return halt;
    }
    uint8_t b[players::kPlayerRecordSize];
    players::pack_player(rec, b);
    records.append(reinterpret_cast<char*>(b), sizeof b);
  }
  // Written whole and then put into OUT: a run cut off sends no piece of it.
  std::string path = players::record_file_path(players::RecordFile::kLeagueOut), why;
  if (!records.empty() && !put_in_out(std::string(core::kProgramId) + "_P.DAT", records, &why)) {
    core::report_file_error(core::FileStep::kWriting, path, why);
    note_failure(ctx, 1);
  }
  return core::Halt();
}

}  // namespace

std::string make_archive_name(const Context& ctx, int16_t bbs_number) {
  plat::LocalTime t = local_time(ctx);
  int start = (t.second % 60) * 100 + t.hundredths % 100;
  // Two archives for one member in the same hundredth of a second would
  // share a name: a name still waiting in OUTBOUND moves on by hundredths.
  std::string name;
  for (int step = 0; step < 6000; ++step) {
    int v = (start + step) % 6000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2s%02d%02d%02d.%s", core::kGameCode, bbs_number, v / 100, v % 100,
                  ctx.settings().league_id.c_str());
    name = outbound_path(buf);
    if (!plat::file_exists(name)) break;
  }
  return name;
}

namespace {

// Copies source into temp as packages have always been copied: in pieces, or by the
// shell's copy command for a large file. 0, -1 (reported), or a halt.
core::Result<int> copy_into(const char* source, const std::string& temp, bool large) {
  std::vector<char> buffer;
  try {
    buffer.resize(kCopyBufferSize);
  } catch (const std::bad_alloc&) {
    core::report_error("ERROR: Unable to allocate memory for copy buffer",
                       "`bright red`ERROR: Unable to allocate memory for copy buffer\r\n");
    return {-1, core::Halt::kArchiver};
  }
  FILE* in = std::fopen(source, "rb");
  if (!in) {
    core::report_error("ERROR: Opening from file for copying", "`bright red`ERROR: Opening file: %s.\n\r", source);
    return {-1, core::Halt()};
  }
  std::string qs, qt;
  if (large && quote_argument(source, &qs) && quote_argument(temp, &qt)) {
    std::fclose(in);
    // The door library's copy command always runs: a failure is one of
    // the copy itself (a full disk), which the next run tries again.
    if (!od_spawn(("copy " + qs + " " + qt + " >NUL").c_str())) {
      core::report_error("ERROR: Copying file for routing.", "`bright red`ERROR: Copying file for routing.\n\r");
      return {-1, core::Halt()};
    }
    return {0, core::Halt()};
  }
  FILE* out = std::fopen(temp.c_str(), "wbx");
  if (!out) {
    std::fclose(in);
    core::report_error("ERROR: Opening to file for copying", "`bright red`ERROR: Opening file: %s.\n\r", temp.c_str());
    return {-1, core::Halt()};
  }
  bool ok = true;
  size_t n;
  while (ok && (n = std::fread(buffer.data(), 1, kCopyPiece, in)) > 0) ok = std::fwrite(buffer.data(), 1, n, out) == n;
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  if (!ok)
    core::report_error("ERROR: Writing file for copying", "`bright red`ERROR: Writing file: %s.\n\r", temp.c_str());
  return {ok ? 0 : -1, core::Halt()};
}

}  // namespace

core::Result<int> CopyPackageFile(const char* source, const char* target) {
  bool large = plat::file_length(source) > kLargeFile || plat::file_length(target) > kLargeFile;
  // Made whole beside the target and renamed over it: a copy cut short
  // never stands under the target's name, and a failed one leaves it alone.
  std::string temp = std::string(target) + "." + std::to_string(plat::process_id()) + ".TMP";
  plat::remove_file(temp);
  core::Result<int> copied = copy_into(source, temp, large);
  if (!copied.halt && copied.value == 0 &&
      !(plat::file_length(temp) == plat::file_length(source) && plat::sync_file(temp) &&
        plat::rename_file(temp, target))) {
    core::report_error("ERROR: Writing file for copying", "`bright red`ERROR: Writing file: %s.\n\r", target);
    copied.value = -1;
  }
  plat::remove_file(temp);
  return copied;
}

namespace {

// Finishes, under the league lock, what killed or failed runs left: a
// package half applied, then packages half sent.
core::Halt finish_leftovers(Context& ctx) {
  if (core::Halt halt = finish_inbound_leftover(ctx)) return halt;
  return finish_leftover_jobs(ctx);
}

void take_message_setup(Context& ctx) {
  core::LeagueInfo& info = ctx.league().info;
  info.program_name = program_name(ctx.settings());
  info.recipient_name = info.program_name;
  info.sender_name = info.program_name;
  take_message_switches(ctx.league().info, ctx.settings());
}

// A new package of what waits in OUT, sent to every destination.
core::Halt send_new_package(Context& ctx) {
  write_frombbs(ctx);
  OutboundJob job;
  if (job_destinations(ctx, false, ctx.league().this_bbs_number, 0).empty()) {
    gamesdk::ReportNetmailResult(gamesdk::NETMAIL_OK);
    return core::Halt();
  }
  if (!start_new_job(ctx, &job)) {
    od_printf("`bright cyan`     - No Data to Send\n\r");
    return core::Halt();
  }
  core::Result<int> sent = run_job(ctx, job);
  if (sent.halt) return sent.halt;
  if (sent.value >= 0) gamesdk::ReportNetmailResult(sent.value);
  return core::Halt();
}

}  // namespace

core::Result<bool> detail::send_received_package(Context& ctx, const std::string& job_name, int16_t from_bbs,
                                                 void (*on_made)(Context&, const std::string&)) {
  take_message_setup(ctx);
  const std::string received = ctx.inbound.archive;
  if (received.empty() || job_destinations(ctx, true, from_bbs, ctx.inbound.maker).empty()) {
    gamesdk::ReportNetmailResult(gamesdk::NETMAIL_OK);
    return {true, core::Halt()};
  }
  OutboundJob job;
  core::Result<bool> made =
      start_pass_job(ctx, job_name.empty() ? next_job_name() : job_name, received, from_bbs, ctx.inbound.maker, &job);
  if (made.halt || !made.value) return made;
  if (on_made) on_made(ctx, job.name);
  core::Result<int> sent = run_job(ctx, job);
  if (sent.halt) return {true, sent.halt};
  gamesdk::ReportNetmailResult(sent.value < 0 ? gamesdk::NETMAIL_OK : sent.value);
  return {true, core::Halt()};
}

core::Halt SendPackage(Context& ctx, bool pass_on, int16_t from_bbs) {
  enter_data_directory();
  LeagueLock lock(ctx);
  core::Result<bool> held = lock.take();
  if (held.halt || !held.value) return held.halt;
  if (core::Halt halt = finish_leftovers(ctx)) return halt;
  take_message_setup(ctx);
  if (!pass_on) return send_new_package(ctx);
  const std::string received = ctx.inbound.archive;
  core::Result<bool> passed = send_received_package(ctx, "", from_bbs, nullptr);
  // Sent on (or no destination wants it): the received archive is done.
  if (passed.value && !received.empty()) plat::remove_file(received);
  return passed.halt;
}

core::Halt MakeOutboundPackages(Context& ctx, bool with_players) {
  ensure_folder("OUT");
  ensure_folder("OUTBOUND");
  enter_data_directory();
  LeagueLock lock(ctx);
  core::Result<bool> held = lock.take();
  if (held.halt || !held.value) return held.halt;
  if (core::Halt halt = finish_leftovers(ctx)) return halt;
  od_printf("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  if (with_players) {
    od_printf("`Cyan`     - Creating outbound player information.\n\r");
    if (core::Halt halt = player_package_step(ctx)) return halt;
    routing_record_step(ctx);
  } else {
    od_printf("`Cyan`     - Will ONLY send message information in OUTBOUND mode...\n\r");
    // A reset order carries a routing record too: a member that gets it
    // passed on by another member can tell that the coordinator made it.
    bool reset_order = plat::file_exists(out_path(std::string(core::kProgramId) + "_N.DAT"));
    if (reset_order || !plat::find_files(core::data_path("OUT"), std::string(core::kProgramId) + "_M.*").empty())
      routing_record_step(ctx);
  }
  const int16_t me = ctx.league().this_bbs_number;
  if (me != 1) {
    for (const char* name : {"PLAYINFO.DAT", "NEWDATA.DAT"})
      if (plat::file_exists(core::data_path(name))) plat::rename_file(core::data_path(name), out_path(name));
  } else if (with_players && plat::file_exists(core::data_path("INTERBBS.CFG"))) {
    core::Result<int> copied =
        CopyPackageFile(core::data_path("INTERBBS.CFG").c_str(), out_path("INTERBBS.CFG").c_str());
    if (copied.halt) return copied.halt;
  }
  take_message_setup(ctx);
  return send_new_package(ctx);
}

}  // namespace league
