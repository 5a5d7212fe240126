// Staging archives made ready and their copies sent.
#include "league/outbound_send.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/dos_text.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "gamesdk/netmail.h"
#include "league/bso.h"
#include "league/common.h"
#include "league/inbound_detail.h"
#include "league/journal.h"
#include "league/signature.h"

namespace league::detail {

namespace {

constexpr size_t kSubjectMax = 71;

// Shows the text on the screen and in the log with an "ERROR: " prefix, then passes `code` to
// note_failure; the callers in this file pass 1 or -1.
void send_error(Context& ctx, const std::string& text, int code) {
  core::report_error("ERROR: " + text, "`bright red`ERROR: %s\n\r", text.c_str());
  note_failure(ctx, code);
}

// The signature entries that go into the archive beside FROMBBS.DAT ("" when
// this BBS does not sign). A BBS that has a key but cannot sign sends
// nothing: the run halts, as when PKZIP.EXE cannot be run.
core::Result<std::string> signature_entries(Context& ctx, const std::string& archive, bool new_package) {
  std::string files, why;
  if (sign::make_signature_entries(ctx, archive, new_package, &files, &why)) return {files, core::Halt()};
  core::report_error("ERROR: The package could not be signed: " + why,
                     "`bright red`ERROR: The package could not be signed: %s\n\r", why.c_str());
  // The empty value comes with the kSigning halt, so seal_archive returns at once and PKZIP is
  // never run for this archive.
  return {std::string(), core::Halt::kSigning};
}

// These entries stamp the sender and the signers; archive_usable counts every other entry as
// package data.
bool is_stamp(const std::string& upper) {
  return upper == "FROMBBS.DAT" || upper == sign::kMakerEntry || upper == sign::kPasserEntry;
}

// A package passed on must be the one that was checked when it came in.
bool same_as_checked(Context& ctx, const std::string& archive) {
  // When no digest was recorded for the inbound package, there is nothing to compare, and the
  // archive goes on.
  if (ctx.inbound.digest.empty()) return true;
  uint8_t digest[kDigestSize];
  std::string error;
  // package_digest leaves out FROMBBS.DAT and the passer's entry, so a copy with only those
  // rewritten still matches; an archive that cannot be read counts as a mismatch.
  if (package_digest(archive, digest, &error) && std::memcmp(digest, ctx.inbound.digest.data(), kDigestSize) == 0)
    return true;
  send_error(ctx, archive + " is not the package that was checked when it came in; it is not passed on", 1);
  return false;
}

std::string shown_path(const std::string& path) { return absolute_path(path); }

}  // namespace

bool write_frombbs(Context& ctx) {
  std::string frombbs = core::data_path("FROMBBS.DAT");
  std::string why;
  if (core::replace_file(frombbs, ctx.settings().this_bbs_address + "\n", &why)) return true;
  core::report_error("ERROR Opening: FROMBBS.DAT file", "`BRIGHT RED`ERROR OPENING %s\n\r", frombbs.c_str());
  note_failure(ctx, 1);
  return false;
}

core::Result<int> run_pkzip(const std::string& option, const std::string& archive, const std::string& files) {
  std::string quoted;
  int code = -1;
  // With option "-u" the command reads "PKZIP.EXE -ex -u <quoted archive> <files> >NUL"; an empty
  // option adds no second space.
  std::string command = "PKZIP.EXE -ex " + (option.empty() ? "" : option + " ");
  // A path that cannot be quoted and a failed spawn both halt with kArchiver; a non-zero exit code
  // is returned as the value, and the caller decides what it means.
  if (!quote_argument(archive, &quoted) || !od_spawn((command + quoted + " " + files + " >NUL").c_str(), &code)) {
    core::report_error("ERROR: PKZIP execution error.", "`bright red`ERROR: PKZIP execution error.\n\r");
    return {-1, core::Halt::kArchiver};
  }
  return {code, core::Halt()};
}

bool archive_usable(const std::string& archive, bool sealed) {
  // A missing or zero-length file is refused before libzip opens it.
  if (plat::file_length(archive) <= 0) return false;
  int code = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) return false;
  zip_int64_t entries = zip_get_num_entries(za, 0);
  bool sender = false, data = false;
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    // An entry whose name cannot be read is skipped, but it still counts in `entries` for the
    // unsealed test.
    if (!name) continue;
    std::string upper = core::to_upper(name);
    if (upper == "FROMBBS.DAT") sender = true;
    if (!is_stamp(upper)) data = true;
  }
  zip_discard(za);
  // A sealed archive holding only FROMBBS.DAT and signature entries has sender true and data
  // false, so it is refused; unsealed, one entry of any kind is enough.
  return sealed ? sender && data : entries > 0;
}

core::Result<bool> seal_archive(Context& ctx, const std::string& archive, bool new_package,
                                const std::string& checked_as) {
  // The check runs before FROMBBS.DAT is written, so an archive that differs from the checked one
  // is never stamped with this BBS as sender.
  if (!new_package && !same_as_checked(ctx, archive)) return {false, core::Halt()};
  if (!write_frombbs(ctx)) return {false, core::Halt()};
  // The copy is signed as the received archive was checked.
  if (!checked_as.empty() && ctx.inbound.checked.archive == checked_as) ctx.inbound.checked.archive = archive;
  core::Result<std::string> entries = signature_entries(ctx, archive, new_package);
  if (entries.halt) return {false, entries.halt};
  core::Result<int> code = run_pkzip("-u", archive, "FROMBBS.DAT" + entries.value);
  // The signature files are removed whether PKZIP succeeded or not, before its halt is looked at.
  sign::remove_signature_entries();
  if (code.halt) return {false, code.halt};
  // A non-zero exit is reported with -1 and no halt, so the job stays unready and is tried again.
  if (code.value != 0) {
    send_error(ctx,
               "PKZIP.EXE ended with code " + std::to_string(code.value) + " adding FROMBBS.DAT to " + archive +
                   "; the package waits for the next run",
               -1);
    return {false, core::Halt()};
  }
  // The archive is opened again after the update: it must now hold FROMBBS.DAT and package data.
  if (!archive_usable(archive, true)) {
    send_error(ctx, archive + " is empty or cannot be read; it is not sent", -1);
    return {false, core::Halt()};
  }
  // The journal's "ready" promises the archive is on the disk, so it is flushed before true is
  // returned.
  if (!plat::sync_file(archive)) {
    send_error(ctx, "Couldn't write " + archive + " to the disk: " + plat::last_error_text(), 1);
    return {false, core::Halt()};
  }
  return {true, core::Halt()};
}

bool copy_attached(const Context& ctx, int16_t bbs, const std::string& copy) {
  std::string path = shown_path(copy);
  // With a BSO outbound, the member's flow file is searched for the full path, and a member with
  // no link counts as not attached; otherwise the netmail directory is searched for a message
  // attaching it.
  if (!ctx.settings().bso_outbound.empty()) {
    const core::LinkEntry* link = core::find_link_by_number(ctx.league(), bbs);
    return link && bso_package_listed(ctx.settings(), *link, path);
  }
  return gamesdk::netmail_attaches(ctx.league().info.netmail_dir, path);
}

namespace {

// The netmail message that attaches `archive` for `link`.
int attach_by_netmail(Context& ctx, const core::LinkEntry& link, const std::string& archive) {
  std::string subject = (ctx.binkley_flag ? "^" : "") + shown_path(archive);
  if (subject.size() > kSubjectMax) {
    core::report_error("ERROR: Path too long for a netmail subject: " + subject,
                       "`bright red`ERROR: The path %s is too long for a netmail subject.\n\r", subject.c_str());
    // send_copy returns this code without marking the member sent, so the job keeps the copy and
    // waits.
    return gamesdk::NETMAIL_BAD_PARAMETER;
  }
  // These fields of the shared league info stay set after the call; SendToAllMembers sets
  // file_attach and kill_file_sent again itself.
  core::LeagueInfo& info = ctx.league().info;
  info.subject = subject;
  info.file_attach = 1;
  info.kill_file_sent = 1;
  // A one-line text naming the archive: tossers kill empty netmail on arrival.
  std::string text = "League package " + archive.substr(archive.find_last_of(DIRSEP_CHAR) + 1) + "\r";
  return gamesdk::SendNetmail(&info, &link, text.c_str(), static_cast<int16_t>(text.size()));
}

}  // namespace

core::Result<int> send_copy(Context& ctx, OutboundJob& job, const core::LinkEntry& link) {
  od_printf("`cyan`     - Sending information to `bright cyan`%s\r\n", link.name.c_str());
  const int16_t bbs = link.bbs_number;
  // A name from the journal is reused, so a later run attaches the same file instead of making a
  // second copy.
  auto known = job.copies.find(bbs);
  std::string copy;
  if (known != job.copies.end()) {
    copy = known->second;
  } else {
    copy = make_archive_name(ctx, bbs);
    // The name is journaled, synced, before the copy exists, so a run that stops half-way leaves a
    // file the next run knows; if the journal cannot be written, nothing is copied.
    if (!append_journal(job.journal(), "copy " + std::to_string(bbs) + " " + copy, true)) {
      send_error(ctx, "Couldn't write " + job.journal() + "; the package waits for the next run", 1);
      return {gamesdk::NETMAIL_GENERAL_FAILURE, core::Halt()};
    }
    job.copies[bbs] = copy;
  }
  // No file yet: it is copied and attached. A file that is not attached: only the attach is made.
  // A file already attached: it is only marked sent.
  bool made_before = plat::file_exists(copy);
  if (!made_before || !copy_attached(ctx, bbs, copy)) {
    if (!made_before) {
      core::Result<int> copied = CopyPackageFile(job.archive().c_str(), copy.c_str());
      if (copied.halt || copied.value != 0) return {gamesdk::NETMAIL_GENERAL_FAILURE, copied.halt};
    }
    // The mailer runs in its own directory: it is given the full path.
    int code = ctx.settings().bso_outbound.empty() ? attach_by_netmail(ctx, link, copy)
                                                   : bso_attach_package(ctx.settings(), link, shown_path(copy));
    // On failure the member is not marked sent; the next run finds the copy made and tries the
    // attach alone.
    if (code != gamesdk::NETMAIL_OK) return {code, core::Halt()};
  }
  // The member is marked sent in memory first; the journal line is written without a sync and its
  // result is not checked.
  job.sent.insert(bbs);
  // Lost at a power cut, it is found again: the copy is attached.
  append_journal(job.journal(), "sent " + std::to_string(bbs), false);
  return {gamesdk::NETMAIL_OK, core::Halt()};
}

}  // namespace league::detail
