// Inbound packages: archives of other members found in the inbound
// directory, judged (sender, maker, repeat), unpacked into IN, applied,
// passed on, and the coordinator's reset order honoured. A package that
// may not be applied goes to the quarantine folder IN/REFUSED.
#include <cstdio>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/inbound_detail.h"
#include "league/inbound_names.h"
#include "league/league.h"
#include "league/outbound_job.h"
#include "league/signature.h"
#include "players/players.h"

namespace league {

using namespace detail;

namespace {

// PKUNZIP.EXE's exit codes that the door tells apart.
constexpr int kUnzipNoEntry = 2;
constexpr int kUnzipRefusedSome = 5;
constexpr int kUnzipLimit = 6;
constexpr int kUnzipNoRoom = 7;

// A reason a package cannot be taken in now that is no fault of the
// package (PKUNZIP.EXE missing, a full disk): it waits in the inbound.
constexpr char kLocal = '\x01';

bool local_problem(const std::string& reason) { return !reason.empty() && reason[0] == kLocal; }

// Files a coordinator may put into the data directory (the league file and
// screens) or, program files, into IN. Nothing else leaves the archive.
const char* const kCoordinatorFiles = " INTERBBS.CFG *.ANS *.ASC *.RIP *.ART *.EXE";

void pkunzip_error() {
  core::report_error("ERROR: PKUNZIP execution error.", "`bright red`ERROR: PKUNZIP execution error.\n\r");
}

// A ZIP archive starts with a local file header, or is an empty archive
// that holds only its end record.
bool looks_like_zip(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char b[4] = {};
  size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  return n == 4 && b[0] == 'P' && b[1] == 'K' && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
}

// Runs PKUNZIP.EXE; returns its exit code, or -1 when it could not be run
// (reported here).
int pkunzip(const std::string& quoted_archive, const std::string& rest) {
  int code = -1;
  if (!od_spawn(("PKUNZIP.EXE -o " + quoted_archive + rest + " >NUL").c_str(), &code)) {
    pkunzip_error();
    return -1;
  }
  return code;
}

// Why an unpacking step failed; "" when it did what it could. A reason
// that starts with kLocal is this BBS's problem, not the package's.
std::string unpack_problem(Context& ctx, int code, const char* what) {
  if (code == -1) return std::string(1, kLocal) + "PKUNZIP.EXE could not be run";
  if (code == 0 || code == kUnzipNoEntry) return "";
  if (code == kUnzipRefusedSome) {
    od_printf("`bright red`     PKUNZIP.EXE refused some files of %s\n\r", what);
    ctx.inbound.part_refused = true;
    return "";
  }
  if (code == kUnzipNoRoom) return std::string(1, kLocal) + "IN could not take " + what + " (is the disk full?)";
  if (code == kUnzipLimit) return std::string(what) + " passes the size limits of PKUNZIP.EXE";
  return std::string(what) + " could not be unpacked (PKUNZIP.EXE ended with code " + std::to_string(code) + ")";
}

// The sender, from FROMBBS.DAT unpacked into IN. "" when it is a member.
std::string identify_sender(Context& ctx, const std::string& quoted, int16_t* sender_bbs) {
  od_printf("`cyan`     - Extracting FROMBBS.DAT\n\r");
  int code = pkunzip(quoted, " FROMBBS.DAT IN" DIRSEP);
  if (code == -1 || code == kUnzipNoRoom) return unpack_problem(ctx, code, "its FROMBBS.DAT");
  std::string path = in_path("FROMBBS.DAT");
  std::string word;
  if (!read_sender_word(path, &word)) {
    if (code == 0 || code == kUnzipNoEntry) return "it holds no FROMBBS.DAT, so its sender is unknown";
    return unpack_problem(ctx, code, code == kUnzipLimit ? "the package" : "its FROMBBS.DAT");
  }
  return check_sender(ctx.league(), word, sender_bbs);
}

// The maker and created time from the routing record in IN, if there is a
// whole one; else the sender made it.
void identify_maker(int16_t sender_bbs, ReceivedEntry* entry) {
  entry->maker = sender_bbs;
  entry->created = 0;
  FILE* f = std::fopen(in_path(std::string(core::kProgramId) + "_R.DAT").c_str(), "rb");
  if (!f) return;
  uint8_t b[kRoutingRecordSize];
  if (std::fread(b, 1, sizeof b, f) == sizeof b) {
    RoutingRecord r;
    unpack_routing_record(b, &r);
    entry->maker = r.origin;
    entry->created = r.created;
  }
  std::fclose(f);
}

}  // namespace

// Moves what the coordinator sent from IN/UNPACK to its place: program
// files into IN, the league file and screens into the data directory.
void detail::place_coordinator_files(Context& ctx) {
  std::string unpack = in_path("UNPACK");
  for (const std::string& name : plat::find_files(unpack, "*.*")) {
    bool program = plat::wildcard_match("*.EXE", name);
    std::string target = program ? in_path(name) : core::data_path(name);
    if (plat::is_directory(target) || !plat::rename_file(unpack + DIRSEP + name, target)) {
      core::report_error("ERROR: Could not put in place: " + shown_text(target),
                         "`bright red`     ERROR: %s could not be put in place\n\r", shown_text(target).c_str());
      continue;
    }
    od_printf("`cyan`     - %s from the coordinator\n\r", shown_text(target).c_str());
    mark_applied(ctx);
  }
}

namespace {

// Everything that decides whether the package may be applied, in order;
// "" when it may. Fills the sender and the record of the package.
std::string judge_package(Context& ctx, const std::string& archive, const std::string& quoted, int16_t* sender_bbs,
                          ReceivedEntry* entry, sign::SignedPackage* signed_package) {
  std::string reason = identify_sender(ctx, quoted, sender_bbs);
  if (!reason.empty()) return reason;
  od_printf("`bright cyan`     Processing inbound data from `bright cyan`%s\n\r",
            core::BbsName(ctx.league(), *sender_bbs).c_str());

  od_printf("`bright cyan`     - Unzipping data\n\r");
  char patterns[64];
  std::snprintf(patterns, sizeof patterns, " %s*.DAT %s*.%d IN" DIRSEP, core::kProgramId, core::kProgramId,
                ctx.league().this_bbs_number);
  reason = unpack_problem(ctx, pkunzip(quoted, patterns), "the package");
  if (!reason.empty()) return reason;

  identify_maker(*sender_bbs, entry);
  reason = check_maker(ctx.league(), entry->maker);
  if (!reason.empty()) return reason;
  std::string error;
  if (!package_digest(archive, entry->digest, &error)) return "it cannot be read (" + error + ")";
  if (received_before(*entry)) return "it repeats a package that was applied here before";

  // Files for the data directory only from a package the coordinator made
  // and sent itself.
  if (*sender_bbs == 1 && entry->maker == 1 && ctx.league().this_bbs_number != 1) {
    reason = unpack_problem(ctx, pkunzip(quoted, std::string(kCoordinatorFiles) + " IN" DIRSEP "UNPACK" DIRSEP),
                            "the coordinator's files");
    if (!reason.empty()) return reason;
  }
  // The makers and senders that sign must have signed it, as it is.
  return sign::check_package_signatures(ctx, archive, *sender_bbs, &entry->maker, signed_package);
}

core::Halt process_archive(Context& ctx, const std::string& archive) {
  ctx.inbound = Inbound();
  ctx.inbound.archive = archive;
  std::string quoted;
  if (!quote_argument(archive, &quoted)) {
    refuse_package(archive, "its name holds a double quote, which cannot be handed to PKUNZIP.EXE");
    return core::Halt();
  }
  if (!plat::file_exists(archive)) {
    core::report_error("ERROR: Opening", "`bright red`     ERROR: Opening %s\r\n", shown_text(archive).c_str());

    od_log_write(shown_text(archive).c_str());
    return core::Halt();
  }
  if (!looks_like_zip(archive)) {
    refuse_package(archive, "it is not a ZIP archive");
    return core::Halt();
  }

  // While it is judged, what it unpacks into IN is known to be its own: a
  // run cut off now leaves nothing applied, and the next clears IN.
  if (!start_judging(ctx)) return core::Halt();
  int16_t sender_bbs = 0;
  ReceivedEntry entry;
  sign::SignedPackage signed_package;
  std::string reason = judge_package(ctx, archive, quoted, &sender_bbs, &entry, &signed_package);
  if (!reason.empty()) {
    clear_package_files(ctx.league().this_bbs_number);
    plat::remove_file(package_journal_path());
  }
  if (local_problem(reason)) {
    std::string why = reason.substr(1);
    core::report_error(
        "ERROR: " + shown_text(archive) + " waits in the inbound folder: " + why,
        "`bright red`ERROR: %s waits in the inbound folder for the next run:\n\r`bright red`       %s\n\r",
        shown_text(archive).c_str(), why.c_str());
    note_failure(ctx, why.compare(0, 11, "PKUNZIP.EXE") == 0 ? -1 : 1);
    return core::Halt();
  }
  if (!reason.empty()) {
    refuse_package(archive, reason);
    return core::Halt();
  }
  ctx.inbound.digest.assign(reinterpret_cast<const char*>(entry.digest), kDigestSize);
  // From here on the package is applied, remembered and passed on by its
  // journal: a run cut off anywhere is finished by the next one.
  if (!judged(ctx, sender_bbs, entry, signed_package)) {
    clear_package_files(ctx.league().this_bbs_number);
    plat::remove_file(package_journal_path());
    return core::Halt();
  }
  return continue_package(ctx);
}

// The inbound directory with a separator at its end; without an InboundDir
// setting, the data directory.
std::string inbound_directory(Context& ctx) {
  std::string dir = ctx.settings().inbound_dir.empty() ? std::string(core::kDataDir) : ctx.settings().inbound_dir;
  if (!dir.empty() && !plat::is_separator(dir.back())) dir += DIRSEP;
  return dir;
}

}  // namespace

core::Halt ProcessInboundPackages(Context& ctx) {
  enter_data_directory();
  ensure_folder("IN");
  ensure_folder("OUT");
  ensure_folder("OUTBOUND");
  od_clr_scr();
  od_printf("`Brigth cyan`Processing Incoming %s Inter-BBS Packages\n\r\n\r", od_control.program_name.c_str());
  od_printf("`bright Cyan`  - Searching for Incoming Player Information.\n\r\n\r");
  LeagueLock lock(ctx);
  core::Result<bool> held = lock.take();
  if (held.halt || !held.value) return held.halt;
  ctx.league().info.program_name = program_name(ctx.settings());
  if (core::Halt halt = finish_inbound_leftover(ctx)) return halt;
  if (core::Halt halt = finish_leftover_jobs(ctx)) return halt;
  if (!plat::file_exists(package_journal_path())) {
    quarantine_leftovers(ctx.league().this_bbs_number);
    od_printf("`bright cyan`     - Finding First Inbound File\n\r");
    std::string dir = inbound_directory(ctx);
    // FC*.<league ID>, and the copies a mailer stored under clash names.
    InboundArchiveSearch search(dir, core::kGameCode, ctx.settings().league_id);
    for (std::string name; !dir.empty() && search.next(&name);) {
      if (core::Halt halt = process_archive(ctx, dir + name)) return halt;
      if (plat::file_exists(package_journal_path())) break;
    }
  }
  // IN holds the files of a package that waits: no other can be unpacked
  // beside them.
  if (plat::file_exists(package_journal_path()))
    od_printf("`bright red`     - The other inbound packages wait for it\n\r");
  ctx.inbound = Inbound();
  if (core::Halt halt = reset_if_due(ctx)) return halt;
  od_printf("\n\r");
  return core::Halt();
}

}  // namespace league
