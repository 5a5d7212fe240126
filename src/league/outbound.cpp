// Outbound packages: the player records and routing record put into OUT,
// the archive made of OUT, and one copy of it per destination member with a
// netmail message attaching it.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/byte_file.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/record_store.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/share.h"
#include "doorlib/opendoor.h"
#include "gamesdk/netmail.h"
#include "league/bso.h"
#include "league/common.h"
#include "league/league.h"
#include "league/signature.h"
#include "players/players.h"

namespace league {

using namespace detail;

namespace {

constexpr size_t kCopyBufferSize = 5000;
constexpr size_t kCopyPiece = 1000;
constexpr long long kLargeFile = 5000;
constexpr size_t kSubjectMax = 71;

std::string temp_archive() { return outbound_path("TEMPFILE.ZIP"); }

core::Halt archiver_failed() {
  core::report_error("ERROR: PKZIP execution error.", "`bright red`ERROR: PKZIP execution error.\n\r");
  return core::Halt::kArchiver;
}

// "PKZIP.EXE -ex <option> <archive> <files> >NUL". A command that cannot be
// run, or an archive name that cannot be passed as one argument, halts.
core::Halt pkzip(const char* option, const std::string& archive, const char* files) {
  std::string quoted;
  if (!quote_argument(archive, &quoted)) return archiver_failed();
  std::string command = std::string("PKZIP.EXE -ex ") + option + " " + quoted + " " + files + " >NUL";
  if (!od_spawn(command.c_str())) return archiver_failed();
  return core::Halt();
}

// The signature entries that go into the archive beside FROMBBS.DAT ("" when
// this BBS does not sign). A BBS that has a key but cannot sign sends
// nothing: the run halts, as when PKZIP.EXE cannot be run.
core::Result<std::string> signature_entries(Context& ctx, const std::string& archive, bool new_package) {
  std::string files, why;
  if (sign::make_signature_entries(ctx, archive, new_package, &files, &why)) return {files, core::Halt()};
  core::report_error("ERROR: The package could not be signed: " + why,
                     "`bright red`ERROR: The package could not be signed: %s\n\r", why.c_str());
  return {std::string(), core::Halt::kSigning};
}

// FROMBBS.DAT and the signature entries put into an archive.
core::Halt add_sender(Context& ctx, const std::string& archive, bool new_package) {
  core::Result<std::string> entries = signature_entries(ctx, archive, new_package);
  if (entries.halt) return entries.halt;
  return pkzip("-u", archive, ("FROMBBS.DAT" + entries.value).c_str());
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
  std::string path = out_path(std::string(core::kProgramId) + "_R.DAT");
  int h = core::share_open(path, core::SH_CREATE | core::SH_RDWR);
  if (h < 0) {
    core::report_error("ERROR: Couldn't create/open the OUT" DIRSEP "GAME_R.DAT file",
                       "`bright red`ERROR: Couldn't create/open the OUT" DIRSEP "%s_R.DAT file\n\r", core::kProgramId);
    return;
  }
  uint8_t b[kRoutingRecordSize];
  pack_routing_record(r, b);
  core::HandleFile file(h);
  core::RecordStore record(file, kRoutingRecordSize);
  // Whole or not at all: a receiver takes a piece of a record for damage.
  if (!record.write(0, b)) core::report_file_error(core::FileStep::kWriting, path, record.error());
  core::share_close(h);
}

core::Halt player_package_step(Context& ctx) {
  od_printf("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  od_printf("`cyan`Reading list of players\n\r");
  if (core::Halt halt = players::load_roster(*ctx.players, players::RosterOrder::kWealth)) return halt;
  const int16_t me = ctx.league().this_bbs_number;
  std::vector<players::RosterEntry> roster = ctx.players->roster;
  int16_t i = 0;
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
    if (core::Halt halt = players::write_record(rec, i, players::RecordFile::kLeagueOut).halt) return halt;
    ++i;
  }
  return core::Halt();
}

// Sends the temporary archive to one member: a copy under its own name in
// OUTBOUND and a netmail message attaching it. The value is the result code.
core::Result<int> send_to(Context& ctx, const core::LinkEntry& link) {
  od_printf("`cyan`     - Sending information to `bright cyan`%s\r\n", link.name.c_str());
  std::string archive = make_archive_name(ctx, link.bbs_number);
  core::Result<int> copied = CopyPackageFile(temp_archive().c_str(), archive.c_str());
  if (copied.halt) return {gamesdk::NETMAIL_GENERAL_FAILURE, copied.halt};
  if (copied.value != 0) return {gamesdk::NETMAIL_GENERAL_FAILURE, core::Halt()};
  // The mailer runs in its own directory: it is given the full path.
  if (!ctx.settings().bso_outbound.empty())
    return {bso_attach_package(ctx.settings(), link, absolute_path(archive)), core::Halt()};
  std::string subject = (ctx.binkley_flag ? "^" : "") + absolute_path(archive);
  if (subject.size() > kSubjectMax) {
    core::report_error("ERROR: Path too long for a netmail subject: " + subject,
                       "`bright red`ERROR: The path %s is too long for a netmail subject.\n\r", subject.c_str());
    plat::remove_file(archive);
    return {gamesdk::NETMAIL_BAD_PARAMETER, core::Halt()};
  }
  core::LeagueInfo& info = ctx.league().info;
  info.subject = subject;
  info.file_attach = 1;
  info.kill_file_sent = 1;
  // A one-line text naming the archive: tossers kill empty netmail on arrival.
  std::string text = "League package " + archive.substr(archive.find_last_of(DIRSEP_CHAR) + 1) + "\r";
  return {gamesdk::SendNetmail(&info, &link, text.c_str(), static_cast<int16_t>(text.size())), core::Halt()};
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

core::Result<int> CopyPackageFile(const char* source, const char* target) {
  std::vector<char> buffer;
  try {
    buffer.resize(kCopyBufferSize);
  } catch (const std::bad_alloc&) {
    core::report_error("ERROR: Unable to allocate memory for copy buffer",
                       "`bright red`ERROR: Unable to allocate memory for copy buffer\r\n");
    return {-1, core::Halt::kArchiver};
  }
  bool large = plat::file_length(source) > kLargeFile || plat::file_length(target) > kLargeFile;

  FILE* out = std::fopen(target, "wb");
  if (!out) {
    core::report_error("ERROR: Opening to file for copying", "`bright red`ERROR: Opening file: %s.\n\r", target);
    return {-1, core::Halt()};
  }
  FILE* in = std::fopen(source, "rb");
  if (!in) {
    core::report_error("ERROR: Opening from file for copying", "`bright red`ERROR: Opening file: %s.\n\r", source);
    std::fclose(out);
    return {-1, core::Halt()};
  }

  std::string qs, qt;
  if (large && quote_argument(source, &qs) && quote_argument(target, &qt)) {
    std::fclose(in);
    std::fclose(out);
    plat::remove_file(target);
    std::string command = "copy " + qs + " " + qt + " >NUL";
    if (!od_spawn(command.c_str())) {
      core::report_error("ERROR: Copying file for routing.", "`bright red`ERROR: Copying file for routing.\n\r");
      return {-1, core::Halt::kArchiver};
    }
    return {0, core::Halt()};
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
    core::report_error("ERROR: Writing file for copying", "`bright red`ERROR: Writing file: %s.\n\r", target);
    return {-1, core::Halt()};
  }
  return {0, core::Halt()};
}

namespace {

// FROMBBS.DAT: this BBS's address, the sender of what it packs or passes on.
void write_frombbs(Context& ctx) {
  std::string frombbs = core::data_path("FROMBBS.DAT");
  if (FILE* f = std::fopen(frombbs.c_str(), "w")) {
    std::fprintf(f, "%s\n", ctx.settings().this_bbs_address.c_str());
    std::fclose(f);
  } else {
    core::report_error("ERROR Opening: FROMBBS.DAT file", "`BRIGHT RED`ERROR OPENING %s\n\r", frombbs.c_str());
  }
}

// The temporary archive made of OUT (a new package), or FROMBBS.DAT put
// into the inbound archive (a package passed on).
core::Halt pack(Context& ctx, bool pass_on, const std::string& temp, const std::string& inbound) {
  if (!pass_on) {
    od_printf("`Cyan`     - Zipping outbound data files...\n\r");
    if (core::Halt halt = pkzip("-m", temp, "OUT" DIRSEP "*.*")) return halt;
    if (plat::file_exists(temp)) {
      if (core::Halt halt = add_sender(ctx, temp, true)) return halt;
    }
  } else if (!inbound.empty() && plat::file_exists(inbound)) {
    od_printf("`Cyan`     - Updating outbound data file for routing...\n\r");
    if (core::Halt halt = add_sender(ctx, inbound, false)) return halt;
  }
  sign::remove_signature_entries();
  return core::Halt();
}

// The member a package goes to: a partner, or every member from the hub of
// a wagon wheel; never the BBS it came from, nor, passed on, its maker.
bool destination(Context& ctx, const core::LinkEntry& link, bool pass_on, int16_t from_bbs, bool hub) {
  const int16_t me = ctx.league().this_bbs_number;
  bool to = (link.bbs_number != from_bbs && link.partner) ||
            (ctx.league().wagon_wheel && hub && link.bbs_number != me && link.bbs_number != from_bbs);
  if (pass_on && ctx.inbound.maker > 0 && link.bbs_number == ctx.inbound.maker) to = false;
  return to;
}

// Sends the package to every destination (a copy of the inbound archive
// when passed on). The value is the last result code; -1 when there was
// no data to send (said on the screen).
core::Result<int> send_to_destinations(Context& ctx, bool pass_on, int16_t from_bbs, const std::string& temp,
                                       const std::string& inbound) {
  const std::vector<core::LinkEntry>& links = ctx.league().info.links;
  const bool hub = !links.empty() && links[0].bbs_number == ctx.league().this_bbs_number;
  int last = gamesdk::NETMAIL_OK;
  bool first = true;
  for (const core::LinkEntry& link : links) {
    if (!destination(ctx, link, pass_on, from_bbs, hub)) continue;
    if (pass_on && first) {
      od_printf("`bright cyan`     - Copying file for routing\n\r");
      if (!inbound.empty() && plat::file_exists(inbound)) {
        if (core::Halt halt = CopyPackageFile(inbound.c_str(), temp.c_str()).halt) return {last, halt};
      }
      if (!inbound.empty()) plat::remove_file(inbound);
    }
    first = false;
    if (!plat::file_exists(temp)) {
      od_printf("`bright cyan`     - No Data to Send\n\r");
      return {-1, core::Halt()};
    }
    core::Result<int> sent = send_to(ctx, link);
    if (sent.halt) return sent;
    last = sent.value;
    if (last != gamesdk::NETMAIL_OK) gamesdk::ReportNetmailResult(last);
  }
  return {last, core::Halt()};
}

}  // namespace

core::Halt SendPackage(Context& ctx, bool pass_on, int16_t from_bbs) {
  enter_data_directory();
  core::LeagueInfo& info = ctx.league().info;
  info.program_name = program_name(ctx.settings());
  info.recipient_name = info.program_name;
  info.sender_name = info.program_name;
  take_message_switches(ctx.league().info, ctx.settings());
  write_frombbs(ctx);

  const std::string temp = temp_archive();
  const std::string& inbound = ctx.inbound.archive;
  if (core::Halt halt = pack(ctx, pass_on, temp, inbound)) return halt;

  const std::vector<core::LinkEntry>& links = info.links;
  const bool hub = !links.empty() && links[0].bbs_number == ctx.league().this_bbs_number;
  int last = gamesdk::NETMAIL_OK;
  if (ctx.league().wagon_wheel && !links.empty() && !hub) {
    if (pass_on) {
      // Spokes never pass packages on: the hub has sent it to everybody.
      if (!inbound.empty()) plat::remove_file(inbound);
    } else {
      if (!plat::file_exists(temp)) {
        od_printf("`bright cyan`     - No Data to Send\n\r");
        return core::Halt();
      }
      core::Result<int> sent = send_to(ctx, links[0]);
      if (sent.halt) return sent.halt;
      last = sent.value;
    }
  } else {
    core::Result<int> sent = send_to_destinations(ctx, pass_on, from_bbs, temp, inbound);
    if (sent.halt) return sent.halt;
    if (sent.value < 0) return core::Halt();
    last = sent.value;
  }
  gamesdk::ReportNetmailResult(last);
  plat::remove_file(temp);
  return core::Halt();
}

core::Halt MakeOutboundPackages(Context& ctx, bool with_players) {
  ensure_folder("OUT");
  ensure_folder("OUTBOUND");
  enter_data_directory();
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
  return SendPackage(ctx, false, me);
}

}  // namespace league
