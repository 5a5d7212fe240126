// Outbound jobs: a package's journal, its staging archive and, for a new
// package, the files it took out of OUT. Made, finished after a kill, and
// removed once every destination has its copy.
#include "league/outbound_job.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/report.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "gamesdk/netmail.h"
#include "league/common.h"
#include "league/inbound_detail.h"
#include "league/journal.h"
#include "league/outbound_send.h"
#include "league/signature.h"
#include "platform/platform.h"

namespace league::detail {

namespace {

constexpr int kJobNumbers = 100000;
constexpr const char* kLegacyStaging = "TEMPFILE.ZIP";

// "PKG00001" -> 1; -1 for other names.
int job_number(const std::string& name) {
  if (name.size() != 8 || !core::iequals(name.substr(0, 3), "PKG")) return -1;
  for (size_t i = 3; i < 8; ++i)
    if (name[i] < '0' || name[i] > '9') return -1;
  return std::stoi(name.substr(3));
}

std::string job_name(int number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "PKG%05d", number % kJobNumbers);
  return buf;
}

std::string stem_of(const std::string& name) {
  size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The jobs a run left, oldest (lowest number) first.
std::vector<std::string> job_names() {
  std::vector<std::string> out;
  for (const std::string& f : plat::find_files(core::data_path("OUTBOUND"), "PKG*.JOB"))
    if (job_number(stem_of(f)) >= 0) out.push_back(stem_of(f));
  std::sort(out.begin(), out.end());
  return out;
}

bool parse_number(const std::string& text, int16_t* out) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("-0123456789") != std::string::npos) return false;
  long v = std::stol(text);
  if (v < INT16_MIN || v > INT16_MAX) return false;
  *out = static_cast<int16_t>(v);
  return true;
}

// One fact of a job's journal; false for a line that says nothing known.
bool take_line(const std::string& line, OutboundJob* job) {
  std::vector<std::string> f = journal_fields(line, 2);
  int16_t bbs = 0;
  if (f[0] == "new" && f.size() >= 2) return parse_number(f[1], &job->from_bbs);
  if (f[0] == "pass") {
    std::vector<std::string> p = journal_fields(line);
    if (p.size() != 4 || !parse_number(p[1], &job->from_bbs) || !parse_number(p[2], &job->maker)) return false;
    job->pass_on = true;
    job->digest_hex = p[3];
    return true;
  }
  if (f[0] == "adopted") return job->adopted = true;
  if (f[0] == "ready") return job->ready = true;
  if (f[0] == "copy" && f.size() == 3 && parse_number(f[1], &bbs)) {
    job->copies[bbs] = f[2];
    return true;
  }
  if (f[0] == "sent" && f.size() >= 2 && parse_number(f[1], &bbs)) {
    job->sent.insert(bbs);
    return true;
  }
  return false;
}

void remove_folder(const std::string& folder) {
  if (!plat::is_directory(folder)) return;
  for (const std::string& f : plat::list_directory(folder)) plat::remove_file(folder + DIRSEP + f);
  plat::remove_directory(folder);
}

// The journal goes last: until then the next run knows what is left to do.
void remove_job(const Context& ctx, const OutboundJob& job) {
  remove_folder(job.folder());
  plat::remove_file(job.archive());
  // Copies made for members that are no destination any more, never attached.
  for (const auto& [bbs, copy] : job.copies)
    if (!job.sent.count(bbs) && plat::file_exists(copy) && !copy_attached(ctx, bbs, copy)) plat::remove_file(copy);
  plat::remove_file(job.journal());
}

// Takes one file out of OUT, held as the door's writers hold it, so a node
// appending to it meanwhile waits and then starts a new file in OUT.
bool take_out(const std::string& from, const std::string& to) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    plat::OpenError err;
    int h = plat::open_shared(from, plat::kRead, plat::Share::kExclusive, &err);
    if (h < 0) {
      if (err != plat::OpenError::kAccessDenied) return false;
      plat::sleep_ms(50);
      continue;
    }
    bool moved = plat::rename_file(from, to);
    plat::close_handle(h);
    return moved;
  }
  return false;
}

void job_error(Context& ctx, const std::string& text, int code) {
  core::report_error("ERROR: " + text, "`bright red`ERROR: %s\n\r", text.c_str());
  note_failure(ctx, code);
}

// The staging archive of a new package, made of its folder (again, when a
// run was cut off while making it). False when it could not be made.
core::Result<bool> zip_folder(Context& ctx, const OutboundJob& job) {
  plat::remove_file(job.archive());
  od_printf("`Cyan`     - Zipping outbound data files...\n\r");
  std::string files = "OUT" DIRSEP + job.name + DIRSEP "*.*";
  core::Result<int> code = run_pkzip("", job.archive(), files);
  if (code.halt) return {false, code.halt};
  if (code.value == 0 && plat::file_exists(job.archive())) return {true, core::Halt()};
  plat::remove_file(job.archive());
  job_error(ctx,
            (code.value == 0 ? std::string("PKZIP.EXE made no archive ") + job.archive()
                             : "PKZIP.EXE ended with code " + std::to_string(code.value) + " making " + job.archive()) +
                "; the package waits for the next run",
            -1);
  return {false, core::Halt()};
}

// Makes a job's staging archive whole: the package's files, FROMBBS.DAT and
// this BBS's signatures. False (reported, noted) when it could not.
core::Result<bool> build_job(Context& ctx, OutboundJob& job) {
  if (job.ready) return {true, core::Halt()};
  if (plat::is_directory(job.folder()) && !plat::find_files(job.folder(), "*.*").empty()) {
    core::Result<bool> zipped = zip_folder(ctx, job);
    if (zipped.halt || !zipped.value) return zipped;
  } else if (job.adopted && !plat::file_exists(job.archive()) && plat::file_exists(outbound_path(kLegacyStaging))) {
    plat::rename_file(outbound_path(kLegacyStaging), job.archive());
  }
  if (!plat::file_exists(job.archive())) return {false, core::Halt()};  // nothing to send
  core::Result<bool> sealed = seal_archive(ctx, job.archive(), true, "");
  if (sealed.halt || !sealed.value) return sealed;
  if (!append_journal(job.journal(), "ready", true)) {
    job_error(ctx, "Couldn't write " + job.journal() + "; the package waits for the next run", 1);
    return {false, core::Halt()};
  }
  job.ready = true;
  return {true, core::Halt()};
}

// A TEMPFILE.ZIP an earlier version left (a run that could not sign, or was
// killed) becomes a job of its own; an empty or damaged one is removed.
bool adopt_legacy_staging(Context& ctx, OutboundJob* job) {
  std::string legacy = outbound_path(kLegacyStaging);
  if (!plat::is_regular_file(legacy)) return false;
  if (!archive_usable(legacy, false)) {
    plat::remove_file(legacy);
    core::report_error("Removed an empty or damaged " + legacy + " an earlier run left",
                       "`bright red`     - Removed an empty or damaged %s an earlier run left\n\r", legacy.c_str());
    return false;
  }
  *job = OutboundJob();
  job->name = next_job_name();
  job->from_bbs = ctx.league().this_bbs_number;
  job->adopted = true;
  std::string why;
  if (!create_journal(job->journal(), {"new " + std::to_string(job->from_bbs), "adopted"}, &why)) {
    job_error(ctx, "Couldn't write " + job->journal() + ": " + why, 1);
    return false;
  }
  plat::rename_file(legacy, job->archive());
  od_printf("`cyan`     - Sending the package an earlier run left in %s\n\r", legacy.c_str());
  od_log_write(("The package an earlier run left in " + legacy + " is sent as " + job->name).c_str());
  return true;
}

}  // namespace

std::string OutboundJob::journal() const { return outbound_path(name + ".JOB"); }
std::string OutboundJob::archive() const { return outbound_path(name + ".ZIP"); }
std::string OutboundJob::folder() const { return out_path(name); }

bool temporary_name(const std::string& name) {
  return dead_runs_temp(name) || core::iequals(name.size() >= 4 ? name.substr(name.size() - 4) : name, ".TMP");
}

std::string next_job_name() {
  int highest = 0;
  for (const char* folder : {"OUTBOUND", "OUT"})
    for (const std::string& f : plat::list_directory(core::data_path(folder)))
      highest = std::max(highest, job_number(stem_of(f)));
  for (int step = 1; step < kJobNumbers; ++step) {
    std::string name = job_name(highest + step);
    OutboundJob probe;
    probe.name = name;
    if (!plat::file_exists(probe.journal()) && !plat::file_exists(probe.archive()) &&
        !plat::file_exists(probe.folder()))
      return name;
  }
  return job_name(highest + 1);
}

bool load_job(const std::string& name, OutboundJob* job) {
  *job = OutboundJob();
  job->name = name;
  std::vector<std::string> lines;
  // The first line says what the job is; a later line that says nothing
  // known (one a power cut tore) is passed over.
  if (!read_journal(job->journal(), &lines) || lines.empty() || !take_line(lines[0], job)) return false;
  for (size_t i = 1; i < lines.size(); ++i) take_line(lines[i], job);
  job->loaded = true;
  return true;
}

bool start_new_job(Context& ctx, OutboundJob* job) {
  std::vector<std::string> files;
  for (const std::string& f : plat::find_files(core::data_path("OUT"), "*.*"))
    // The secret key is never packed: it stays where the sysop put it.
    if (!temporary_name(f) && !core::iequals(f, sign::kKeyFileName)) files.push_back(f);
  if (files.empty()) return false;
  std::sort(files.begin(), files.end());
  *job = OutboundJob();
  job->name = next_job_name();
  job->from_bbs = ctx.league().this_bbs_number;
  std::string why;
  if (!create_journal(job->journal(), {"new " + std::to_string(job->from_bbs)}, &why) ||
      (!plat::make_directory(job->folder()) && !plat::is_directory(job->folder()))) {
    plat::remove_file(job->journal());
    job_error(ctx, "Couldn't start a package in " + job->folder() + "; OUT keeps its files for the next run", 1);
    return false;
  }
  int taken = 0;
  for (const std::string& f : files)
    if (take_out(out_path(f), job->folder() + DIRSEP + f)) ++taken;
  if (taken == 0) {
    remove_job(ctx, *job);
    return false;
  }
  return true;
}

core::Result<bool> start_pass_job(Context& ctx, const std::string& name, const std::string& received, int16_t from_bbs,
                                  int16_t maker, OutboundJob* job) {
  std::string digest_hex = ctx.inbound.digest.empty() ? "-" : hex_text(ctx.inbound.digest);
  if (load_job(name, job) && job->pass_on && job->digest_hex == digest_hex) return {true, core::Halt()};
  // The name chosen for it went to another job meanwhile (a run that stopped
  // before making it): it gets a name of its own.
  std::string free_name = plat::file_exists(outbound_path(name + ".JOB")) ? next_job_name() : name;
  *job = OutboundJob();
  job->name = free_name;
  job->pass_on = true;
  job->from_bbs = from_bbs;
  job->maker = maker;
  job->digest_hex = digest_hex;
  plat::remove_file(job->archive());
  od_printf("`bright cyan`     - Copying file for routing\n\r");
  core::Result<int> copied = CopyPackageFile(received.c_str(), job->archive().c_str());
  if (copied.halt) return {false, copied.halt};
  if (copied.value != 0) {
    note_failure(ctx, 1);
    return {false, core::Halt()};
  }
  od_printf("`Cyan`     - Updating outbound data file for routing...\n\r");
  core::Result<bool> sealed = seal_archive(ctx, job->archive(), false, received);
  if (sealed.halt || !sealed.value) {
    plat::remove_file(job->archive());
    return sealed;
  }
  std::string why;
  std::vector<std::string> lines = {"pass " + std::to_string(from_bbs) + " " + std::to_string(maker) + " " + digest_hex,
                                    "ready"};
  if (!create_journal(job->journal(), lines, &why)) {
    plat::remove_file(job->archive());
    job_error(ctx, "Couldn't write " + job->journal() + ": " + why, 1);
    return {false, core::Halt()};
  }
  job->ready = true;
  return {true, core::Halt()};
}

std::vector<core::LinkEntry> job_destinations(const Context& ctx, bool pass_on, int16_t from_bbs, int16_t maker) {
  const std::vector<core::LinkEntry>& links = ctx.league().info.links;
  const int16_t me = ctx.league().this_bbs_number;
  const bool hub = !links.empty() && links[0].bbs_number == me;
  std::vector<core::LinkEntry> out;
  if (ctx.league().wagon_wheel && !links.empty() && !hub) {
    // Spokes send to the hub only and never pass on: the hub has sent it to everybody.
    if (!pass_on) out.push_back(links[0]);
    return out;
  }
  for (const core::LinkEntry& link : links) {
    bool to = (link.bbs_number != from_bbs && link.partner) ||
              (ctx.league().wagon_wheel && hub && link.bbs_number != me && link.bbs_number != from_bbs);
    // Never back to its maker.
    if (pass_on && maker > 0 && link.bbs_number == maker) to = false;
    if (to) out.push_back(link);
  }
  return out;
}

core::Result<int> run_job(Context& ctx, OutboundJob& job) {
  core::Result<bool> built = build_job(ctx, job);
  if (built.halt) return {gamesdk::NETMAIL_OK, built.halt};
  if (!built.value) {
    // Nothing to send: a job cut off before it took any file.
    bool no_files = !plat::is_directory(job.folder()) || plat::find_files(job.folder(), "*.*").empty();
    if (!plat::file_exists(job.archive()) && no_files) remove_job(ctx, job);
    return {-1, core::Halt()};
  }
  int last = gamesdk::NETMAIL_OK;
  bool all = true;
  for (const core::LinkEntry& link : job_destinations(ctx, job.pass_on, job.from_bbs, job.maker)) {
    if (job.sent.count(link.bbs_number)) continue;
    core::Result<int> sent = send_copy(ctx, job, link);
    if (sent.halt) return sent;
    last = sent.value;
    if (last != gamesdk::NETMAIL_OK) {
      gamesdk::ReportNetmailResult(last);
      note_failure(ctx, 1);
      all = false;
    }
  }
  if (all) remove_job(ctx, job);
  return {last, core::Halt()};
}

core::Halt finish_leftover_jobs(Context& ctx) {
  for (const std::string& name : job_names()) {
    OutboundJob job;
    if (!load_job(name, &job)) {
      job_error(ctx, "The journal " + job.journal() + " cannot be read; that package is left alone", 1);
      continue;
    }
    od_printf("`cyan`     - Finishing a package an earlier run left: `bright cyan`%s\n\r", name.c_str());
    od_log_write(("Finishing a package an earlier run left: " + name).c_str());
    core::Result<int> done = run_job(ctx, job);
    if (done.halt) return done.halt;
  }
  OutboundJob adopted;
  if (adopt_legacy_staging(ctx, &adopted)) return run_job(ctx, adopted).halt;
  return core::Halt();
}

}  // namespace league::detail
