// Outbound packages: the player records and routing record put into OUT,
// the archive made of OUT, and one copy of it per destination member with a
// netmail message attaching it.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "core/share.h"
#include "doorlib/opendoor.h"
#include "gamesdk/netmail.h"
#include "league/bso.h"
#include "league/common.h"
#include "league/league.h"
#include "players/players.h"

namespace league {

using namespace detail;

namespace {

constexpr size_t kCopyBufferSize = 5000;
constexpr size_t kCopyPiece = 1000;
constexpr long long kLargeFile = 5000;
constexpr size_t kSubjectMax = 71;

std::string temp_archive() { return outbound_path("TEMPFILE.ZIP"); }

// Runs an archiver command line; a command that cannot be run ends the program.
void run_pkzip(const std::string& command) {
  if (od_spawn(command.c_str())) return;
  od_printf("`bright red`ERROR: PKZIP execution error.\n\r");
  od_log_write("ERROR: PKZIP execution error.");
  od_exit(-1, false);
}

// "PKZIP.EXE -ex <option> <archive> <files> >NUL"; an archive name that
// cannot be passed as one argument counts as a command that cannot be run.
void pkzip(const char* option, const std::string& archive, const char* files) {
  std::string quoted;
  if (!quote_argument(archive, &quoted)) {
    od_printf("`bright red`ERROR: PKZIP execution error.\n\r");
    od_log_write("ERROR: PKZIP execution error.");
    od_exit(-1, false);
  }
  run_pkzip(std::string("PKZIP.EXE -ex ") + option + " " + quoted + " " + files + " >NUL");
}

void routing_record_step() {
  plat::LocalTime t = local_time();
  RoutingRecord r;
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.month % 100, t.day % 100, t.year % 100);
  core::set_field(r.date, sizeof r.date, text);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  core::set_field(r.time, sizeof r.time, text);
  r.created = static_cast<int32_t>(unix_time());
  r.arrived = 0;
  r.routing_time = 0;
  std::snprintf(r.version, sizeof r.version, "%s", core::kVersionText);
  r.origin = core::g_league.this_bbs_number;
  r.reserved = 1;

  od_printf("`Cyan`     - Creating routing time information...\n\r");
  od_printf("`cyan`       Current Date: `bright cyan`%s`cyan`  Time: `bright cyan`%s`cyan`\n\r", r.date, r.time);
  int h = core::share_open(out_path(std::string(core::kProgramId) + "_R.DAT"), core::SH_CREATE | core::SH_RDWR);
  if (h < 0) {
    od_printf("`bright red`ERROR: Couldn't create/open the OUT" DIRSEP "%s_R.DAT file\n\r", core::kProgramId);
    od_log_write("ERROR: Couldn't create/open the OUT" DIRSEP "GAME_R.DAT file\n\r");
    return;
  }
  uint8_t b[kRoutingRecordSize];
  pack_routing_record(r, b);
  core::share_seek(h, 0, 0);
  core::share_write(h, b, sizeof b);
  core::share_close(h);
}

void player_package_step() {
  od_printf("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  od_printf("`cyan`Reading list of players\n\r");
  players::load_roster(players::RosterOrder::kWealth);
  const int16_t me = core::g_league.this_bbs_number;
  std::vector<players::RosterEntry> roster = players::g_players.roster;
  int16_t i = 0;
  for (const players::RosterEntry& e : roster) {
    if (e.bbs_number != me && e.bbs_number != 0) continue;
    players::PlayerRecord rec;
    if (players::read_record(&rec, e.record_number, players::RecordFile::kPlayer) != 0) continue;
    od_printf("`cyan`Writing `bright cyan`%s`cyan`'s Information to OUT" DIRSEP "%s_P.DAT file\n\r",
              core::field_text(rec.handle, sizeof rec.handle).c_str(), core::kProgramId);
    if (rec.bbs_number == 0) {
      rec.bbs_number = me;
      players::write_record(rec, e.record_number, players::RecordFile::kPlayer);
    }
    players::write_record(rec, i, players::RecordFile::kLeagueOut);
    ++i;
  }
}

// Sends the temporary archive to one member: a copy under its own name in
// OUTBOUND and a netmail message attaching it. Returns the result code.
int send_to(const core::LinkEntry& link) {
  od_printf("`cyan`     - Sending information to `bright cyan`%s\r\n", link.name.c_str());
  std::string archive = make_archive_name(link.bbs_number);
  if (CopyPackageFile(temp_archive().c_str(), archive.c_str()) != 0) return gamesdk::NETMAIL_GENERAL_FAILURE;
  // The mailer runs in its own directory: it is given the full path.
  if (!core::g_settings.bso_outbound.empty()) return bso_attach_package(link, absolute_path(archive));
  std::string subject = (core::g_run.binkley_flag ? "^" : "") + absolute_path(archive);
  if (subject.size() > kSubjectMax) {
    od_printf("`bright red`ERROR: The path %s is too long for a netmail subject.\n\r", subject.c_str());
    std::string line = "ERROR: Path too long for a netmail subject: " + subject;
    od_log_write(line.c_str());
    plat::remove_file(archive);
    return gamesdk::NETMAIL_BAD_PARAMETER;
  }
  core::LeagueInfo& info = core::g_league.info;
  info.subject = subject;
  info.file_attach = 1;
  info.kill_file_sent = 1;
  // A one-line text naming the archive: tossers kill empty netmail on arrival.
  std::string text = "League package " + archive.substr(archive.find_last_of(DIRSEP_CHAR) + 1) + "\r";
  return gamesdk::SendNetmail(&info, &link, text.c_str(), static_cast<int16_t>(text.size()));
}

}  // namespace

std::string make_archive_name(int16_t bbs_number) {
  plat::LocalTime t = local_time();
  int start = (t.second % 60) * 100 + t.hundredths % 100;
  // Two archives for one member in the same hundredth of a second would
  // share a name: a name still waiting in OUTBOUND moves on by hundredths.
  std::string name;
  for (int step = 0; step < 6000; ++step) {
    int v = (start + step) % 6000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2s%02d%02d%02d.%s", core::kGameCode, bbs_number, v / 100, v % 100,
                  core::g_settings.league_id.c_str());
    name = outbound_path(buf);
    if (!plat::file_exists(name)) break;
  }
  return name;
}

int CopyPackageFile(const char* source, const char* target) {
  std::vector<char> buffer;
  try {
    buffer.resize(kCopyBufferSize);
  } catch (const std::bad_alloc&) {
    od_printf("`bright red`ERROR: Unable to allocate memory for copy buffer\r\n");
    od_log_write("ERROR: Unable to allocate memory for copy buffer");
    od_exit(-1, false);
  }
  bool large = plat::file_length(source) > kLargeFile || plat::file_length(target) > kLargeFile;

  FILE* out = std::fopen(target, "wb");
  if (!out) {
    od_printf("`bright red`ERROR: Opening file: %s.\n\r", target);
    od_log_write("ERROR: Opening to file for copying");
    return -1;
  }
  FILE* in = std::fopen(source, "rb");
  if (!in) {
    od_printf("`bright red`ERROR: Opening file: %s.\n\r", source);
    od_log_write("ERROR: Opening from file for copying");
    std::fclose(out);
    return -1;
  }

  std::string qs, qt;
  if (large && quote_argument(source, &qs) && quote_argument(target, &qt)) {
    std::fclose(in);
    std::fclose(out);
    plat::remove_file(target);
    std::string command = "copy " + qs + " " + qt + " >NUL";
    if (!od_spawn(command.c_str())) {
      od_printf("`bright red`ERROR: Copying file for routing.\n\r");
      od_log_write("ERROR: Copying file for routing.");
      od_exit(-1, false);
    }
    return 0;
  }

  bool ok = true;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, kCopyPiece, in)) > 0) {
    if (std::fwrite(buffer.data(), 1, n, out) != n) {
      ok = false;
      break;
    }
  }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    // A short copy must not travel as a package.
    plat::remove_file(target);
    od_printf("`bright red`ERROR: Writing file: %s.\n\r", target);
    od_log_write("ERROR: Writing file for copying");
    return -1;
  }
  return 0;
}

void SendPackage(bool pass_on, int16_t from_bbs) {
  enter_data_directory();
  core::LeagueInfo& info = core::g_league.info;
  info.program_name = program_name();
  info.recipient_name = info.program_name;
  info.sender_name = info.program_name;
  take_message_switches();

  std::string frombbs = core::data_path("FROMBBS.DAT");
  if (FILE* f = std::fopen(frombbs.c_str(), "w")) {
    std::fprintf(f, "%s\n", core::g_settings.this_bbs_address.c_str());
    std::fclose(f);
  } else {
    od_printf("`BRIGHT RED`ERROR OPENING %s\n\r", frombbs.c_str());
    od_log_write("ERROR Opening: FROMBBS.DAT file");
  }

  const std::string temp = temp_archive();
  const std::string& inbound = g_league_run.inbound_archive;
  if (!pass_on) {
    od_printf("`Cyan`     - Zipping outbound data files...\n\r");
    pkzip("-m", temp, "OUT" DIRSEP "*.*");
    if (plat::file_exists(temp)) pkzip("-u", temp, "FROMBBS.DAT");
  } else if (!inbound.empty() && plat::file_exists(inbound)) {
    od_printf("`Cyan`     - Updating outbound data file for routing...\n\r");
    pkzip("-u", inbound, "FROMBBS.DAT");
  }

  const int16_t me = core::g_league.this_bbs_number;
  const std::vector<core::LinkEntry>& links = info.links;
  const bool wagon = core::g_league.wagon_wheel;
  const bool hub = !links.empty() && links[0].bbs_number == me;
  int last = gamesdk::NETMAIL_OK;
  if (wagon && !links.empty() && !hub) {
    if (pass_on) {
      // Spokes never pass packages on: the hub has sent it to everybody.
      if (!inbound.empty()) plat::remove_file(inbound);
    } else {
      if (!plat::file_exists(temp)) {
        od_printf("`bright cyan`     - No Data to Send\n\r");
        return;
      }
      last = send_to(links[0]);
    }
  } else {
    bool first = true;
    for (const core::LinkEntry& link : links) {
      bool destination = (link.bbs_number != from_bbs && link.partner) ||
                         (wagon && hub && link.bbs_number != me && link.bbs_number != from_bbs);
      // A package passed on never goes back to the member that made it.
      if (pass_on && g_league_run.maker > 0 && link.bbs_number == g_league_run.maker) destination = false;
      if (!destination) continue;
      if (pass_on && first) {
        od_printf("`bright cyan`     - Copying file for routing\n\r");
        if (!inbound.empty() && plat::file_exists(inbound)) CopyPackageFile(inbound.c_str(), temp.c_str());
        if (!inbound.empty()) plat::remove_file(inbound);
      }
      first = false;
      if (!plat::file_exists(temp)) {
        od_printf("`bright cyan`     - No Data to Send\n\r");
        return;
      }
      last = send_to(link);
      if (last != gamesdk::NETMAIL_OK) gamesdk::ReportNetmailResult(last);
    }
  }
  gamesdk::ReportNetmailResult(last);
  plat::remove_file(temp);
}

void MakeOutboundPackages(bool with_players) {
  ensure_folder("OUT");
  ensure_folder("OUTBOUND");
  enter_data_directory();
  od_printf("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  if (with_players) {
    od_printf("`Cyan`     - Creating outbound player information.\n\r");
    player_package_step();
    routing_record_step();
  } else {
    od_printf("`Cyan`     - Will ONLY send message information in OUTBOUND mode...\n\r");
    // A reset order carries a routing record too: a member that gets it
    // passed on by another member can tell that the coordinator made it.
    bool reset_order = plat::file_exists(out_path(std::string(core::kProgramId) + "_N.DAT"));
    if (reset_order || !plat::find_files(core::data_path("OUT"), std::string(core::kProgramId) + "_M.*").empty())
      routing_record_step();
  }
  const int16_t me = core::g_league.this_bbs_number;
  if (me != 1) {
    for (const char* name : {"PLAYINFO.DAT", "NEWDATA.DAT"})
      if (plat::file_exists(core::data_path(name))) plat::rename_file(core::data_path(name), out_path(name));
  } else if (with_players && plat::file_exists(core::data_path("INTERBBS.CFG"))) {
    CopyPackageFile(core::data_path("INTERBBS.CFG").c_str(), out_path("INTERBBS.CFG").c_str());
  }
  SendPackage(false, me);
}

}  // namespace league
