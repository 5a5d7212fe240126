// The journal of the package being taken in: a judged package is applied,
// remembered and passed on from where its journal says it stands, so a run
// killed at any moment is finished by the next one and repeats nothing.
#include <cstring>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/report.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/inbound_detail.h"
#include "league/journal.h"
#include "league/league.h"
#include "league/outbound_job.h"
#include "players/players.h"

namespace league {

namespace detail {

namespace {

// What the journal says of the package.
struct PackageState {
  std::string archive;
  int16_t sender = 0;
  ReceivedEntry entry;
  sign::SignedPackage signed_package;
  bool judging = false;  // it was being judged
  bool whole = false;    // the lines of a judged package are there
  bool applied = false, refused = false, remembered = false;
  std::string pass_job;    // chosen
  std::string passed_job;  // made
};

bool from_hex(const std::string& hex, uint8_t* out, size_t n) {
  if (hex.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = hex[2 * i + k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

bool to_number(const std::string& text, long long* v) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("-0123456789") != std::string::npos) return false;
  *v = std::stoll(text);
  return true;
}

void take_package_line(const std::vector<std::string>& f, PackageState* st) {
  long long sender, maker, created;
  if (f.size() != 5 || !to_number(f[1], &sender) || !to_number(f[2], &maker) || !to_number(f[3], &created) ||
      !from_hex(f[4], st->entry.digest, kDigestSize))
    return;
  st->sender = static_cast<int16_t>(sender);
  st->entry.maker = static_cast<int16_t>(maker);
  st->entry.created = static_cast<int32_t>(created);
  st->whole = !st->archive.empty();
}

void take_signed_line(const std::vector<std::string>& f, PackageState* st) {
  long long maker, created;
  if (f.size() != 4 || !to_number(f[1], &maker) || !to_number(f[2], &created) ||
      !from_hex(f[3], st->signed_package.digest.data(), st->signed_package.digest.size()))
    return;
  st->signed_package.maker_signed = true;
  st->signed_package.maker = static_cast<int16_t>(maker);
  st->signed_package.created = created;
}

bool load_state(PackageState* st) {
  std::vector<std::string> lines;
  if (!read_journal(package_journal_path(), &lines)) return false;
  for (const std::string& line : lines) {
    std::vector<std::string> f = journal_fields(line, 1);
    if (f[0] == "archive" && f.size() == 2) st->archive = f[1];
    f = journal_fields(line);
    if (f[0] == "package") take_package_line(f, st);
    if (f[0] == "signed") take_signed_line(f, st);
    if (f[0] == "judging") st->judging = true;
    if (f[0] == "applied") st->applied = true;
    if (f[0] == "refused") st->refused = true;
    if (f[0] == "remembered") st->remembered = true;
    if (f[0] == "pass" && f.size() == 2) st->pass_job = f[1];
    if (f[0] == "passed" && f.size() == 2) st->passed_job = f[1];
  }
  return true;
}

bool note_line(Context& ctx, const std::string& line, bool durable) {
  if (ctx.inbound.journal.empty() || append_journal(ctx.inbound.journal, line, durable)) return true;
  core::report_error("ERROR: Couldn't write " + ctx.inbound.journal + "; the package waits for the next run",
                     "`bright red`ERROR: Couldn't write %s; the package waits for the next run.\n\r",
                     ctx.inbound.journal.c_str());
  note_failure(ctx, 1);
  return false;
}

void waits(Context& ctx) {
  od_printf("`bright red`     %s stays in the inbound folder and is tried again at the next run\n\r",
            shown_text(ctx.inbound.archive).c_str());
  note_failure(ctx, 1);
}

void on_pass_job_made(Context& ctx, const std::string& job) { note_line(ctx, "passed " + job, true); }

// The package in RECEIVED.DAT and SIGNED.DAT; once only, however often a
// run cut off between the two asks.
bool remember(Context& ctx, const PackageState& st) {
  // A package of which nothing was applied changes nothing, not even this
  // record; any other is never applied again.
  // Until both are written the package waits: passed on and removed
  // unremembered, a repeat of it would be applied again.
  if (ctx.inbound.applied || !ctx.inbound.part_refused) {
    ReceivedEntry entry = st.entry;
    entry.applied = static_cast<int32_t>(unix_time(ctx));
    if (!received_before(entry) && !remember_received(entry)) return false;
    if (!sign::remember_signed_package(ctx, st.signed_package)) return false;
  }
  return note_line(ctx, "remembered", true);
}

// Passes the package on through its outbound job; false when it waits.
core::Result<bool> pass_on(Context& ctx, PackageState& st) {
  if (!st.passed_job.empty()) {
    OutboundJob job;
    if (load_job(st.passed_job, &job)) {
      core::Result<int> sent = run_job(ctx, job);
      if (sent.halt) return {false, sent.halt};
    }
    return {true, core::Halt()};
  }
  if (st.pass_job.empty()) {
    st.pass_job = next_job_name();
    if (!note_line(ctx, "pass " + st.pass_job, true)) return {false, core::Halt()};
  }
  return send_received_package(ctx, st.pass_job, st.sender, on_pass_job_made);
}

void finish_package(Context& ctx) {
  clear_package_files(ctx.league().this_bbs_number);
  plat::remove_file(package_journal_path());
  ctx.inbound.journal.clear();
}

}  // namespace

std::string package_journal_path() { return in_path("PACKAGE.JOB"); }
std::string reset_due_path() { return in_path("RESET.DUE"); }

void mark_applied(Context& ctx) {
  if (!ctx.inbound.applied) note_line(ctx, "applied", false);
  ctx.inbound.applied = true;
}

void mark_part_refused(Context& ctx) {
  if (!ctx.inbound.part_refused) note_line(ctx, "refused", false);
  ctx.inbound.part_refused = true;
}

bool start_judging(Context& ctx) {
  std::string why;
  if (create_journal(package_journal_path(), {"judging", "archive " + ctx.inbound.archive}, &why)) return true;
  core::report_error("ERROR: Couldn't write " + package_journal_path() + ": " + why,
                     "`bright red`ERROR: Couldn't write %s: %s\n\r`bright red`       %s waits in the inbound folder "
                     "for the next run\n\r",
                     package_journal_path().c_str(), why.c_str(), shown_text(ctx.inbound.archive).c_str());
  note_failure(ctx, 1);
  return false;
}

bool judged(Context& ctx, int16_t sender, const ReceivedEntry& entry, const sign::SignedPackage& signed_package) {
  // One write: the package's identity and what it signed come whole or not at all.
  std::string lines = "package " + std::to_string(sender) + " " + std::to_string(entry.maker) + " " +
                      std::to_string(entry.created) + " " +
                      hex_text(std::string(reinterpret_cast<const char*>(entry.digest), kDigestSize));
  if (signed_package.maker_signed)
    lines += "\nsigned " + std::to_string(signed_package.maker) + " " + std::to_string(signed_package.created) + " " +
             hex_text(std::string(reinterpret_cast<const char*>(signed_package.digest.data()),
                                  signed_package.digest.size()));
  if (ctx.inbound.part_refused) lines += "\nrefused";
  if (append_journal(package_journal_path(), lines, true)) return true;
  waits(ctx);
  core::report_error("ERROR: Couldn't write " + package_journal_path(), "`bright red`ERROR: Couldn't write %s\n\r",
                     package_journal_path().c_str());
  return false;
}

core::Halt continue_package(Context& ctx, bool left_over) {
  PackageState st;
  bool read = load_state(&st);
  if (read && !st.whole && st.judging) {
    // Cut off while it was judged: nothing of it was applied, and its
    // archive is judged again.
    clear_package_files(ctx.league().this_bbs_number);
    plat::remove_file(package_journal_path());
    return core::Halt();
  }
  if (!read || !st.whole) {
    core::report_error("ERROR: " + package_journal_path() + " is damaged; what the run before left in IN is kept",
                       "`bright red`ERROR: %s is damaged; what the run before left in IN is kept.\n\r",
                       package_journal_path().c_str());
    note_failure(ctx, 1);
    quarantine_leftovers(ctx.league().this_bbs_number);
    plat::remove_file(package_journal_path());
    return core::Halt();
  }
  if (left_over) {
    od_printf("`cyan`     - Finishing a package an earlier run left half done: %s\n\r", shown_text(st.archive).c_str());
    od_log_write(("Finishing a package an earlier run left half done: " + shown_text(st.archive)).c_str());
  }
  Inbound& in = ctx.inbound;
  in.archive = st.archive;
  in.maker = st.entry.maker;
  in.journal = package_journal_path();
  in.digest.assign(reinterpret_cast<const char*>(st.entry.digest), kDigestSize);
  in.applied = st.applied;
  in.part_refused = st.refused;
  in.merge_stopped = false;
  if (!st.remembered) {
    place_coordinator_files(ctx);
    if (core::Halt halt = ApplyInboundData(ctx)) return halt;
    if (in.merge_stopped) {
      waits(ctx);
      return core::Halt();
    }
    if (!remember(ctx, st)) {
      waits(ctx);
      return core::Halt();
    }
  }
  if (in.part_refused) {
    if (plat::file_exists(in.archive)) keep_partly_refused(in.archive);
  } else {
    core::Result<bool> passed = pass_on(ctx, st);
    if (passed.halt) return passed.halt;
    if (!passed.value) {
      waits(ctx);
      return core::Halt();
    }
    if (plat::file_exists(in.archive)) plat::remove_file(in.archive);
  }
  finish_package(ctx);
  return core::Halt();
}

core::Halt reset_if_due(Context& ctx) {
  if (!plat::file_exists(reset_due_path())) return core::Halt();
  od_printf("`bright cyan`     - Forced reset message found\n\r");
  od_log_write("Game Reset from remote system");
  // Forced for this end only: the day advance and the tournament end check
  // of the same maintenance must not end the new tournament at once.
  int16_t length = ctx.settings().length;
  ctx.settings().length = -5;
  core::Result<bool> ended = players::tournament_end(*ctx.players);
  ctx.settings().length = length;
  if (ended.halt) return ended.halt;
  if (ended.value)
    plat::remove_file(reset_due_path());
  else
    note_failure(ctx, 1);  // put off (said): the next run tries again
  return core::Halt();
}

core::Halt finish_inbound_leftover(Context& ctx) {
  if (plat::file_exists(package_journal_path())) {
    ctx.inbound = Inbound();
    if (core::Halt halt = continue_package(ctx, true)) return halt;
    ctx.inbound = Inbound();
  }
  return reset_if_due(ctx);
}

}  // namespace detail

}  // namespace league
