// The quarantine folder IN/REFUSED: packages that were refused, or applied
// only in part, are kept there (never deleted, never passed on) with a line
// on the screen and in the log saying why. The inbound search never looks
// into it.
#include <cstdio>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/league_file.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/inbound_detail.h"

namespace league {

namespace detail {

namespace {

constexpr int kMaxSuffix = 9999;

std::string base_name(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Copies `from` to the new file `to` (never replacing one); false when it
// could not, and then `to` does not exist.
bool copy_to_new(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  FILE* out = std::fopen(to.c_str(), "wbx");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char buf[65536];
  size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  if (!ok) plat::remove_file(to);
  return ok;
}

// Moves a file into the quarantine folder under a free name; returns the
// new path, or "" when it could not be moved (it is then left in place).
std::string move_to_quarantine(const std::string& path) {
  std::string folder = refused_folder();
  if (!plat::is_directory(folder)) {
    plat::make_directory(core::data_path("IN"));
    plat::make_directory(folder);
  }
  const std::string name = base_name(path);
  for (int n = 0; n <= kMaxSuffix; ++n) {
    std::string target = folder + DIRSEP + name + (n ? "." + std::to_string(n) : "");
    int r = plat::rename_no_replace(path, target);
    if (r == 0) return target;
    if (r == 1) continue;  // that name is taken
    // Another file system (an inbound folder elsewhere): copy, then remove.
    if (plat::file_exists(target)) continue;
    if (!copy_to_new(path, target)) return "";
    if (plat::remove_file(path)) return target;
    plat::remove_file(target);  // one copy only, where it was
    return "";
  }
  return "";
}

void log_line(const std::string& text) { od_log_write(text.c_str()); }

std::vector<std::string> package_files_in(const std::string& folder, int16_t this_bbs) {
  std::vector<std::string> out;
  std::string me = std::to_string(this_bbs);
  for (const std::string& pattern :
       {std::string("FROMBBS.DAT"), std::string(core::kProgramId) + "*.DAT", std::string(core::kProgramId) + "*." + me})
    for (const std::string& f : plat::find_files(folder, pattern)) out.push_back(folder + DIRSEP + f);
  return out;
}

// The package files of IN and everything in IN/UNPACK.
std::vector<std::string> all_package_files(int16_t this_bbs) {
  std::vector<std::string> out = package_files_in(core::data_path("IN"), this_bbs);
  std::string unpack = core::data_path("IN" DIRSEP "UNPACK");
  for (const std::string& f : plat::find_files(unpack, "*.*")) out.push_back(unpack + DIRSEP + f);
  return out;
}

}  // namespace

std::string refused_folder() { return core::data_path("IN" DIRSEP "REFUSED"); }

void refuse_package(const std::string& archive, const std::string& reason) {
  std::string name = shown_text(archive);
  od_printf("`bright red`     - Refused %s\n\r", name.c_str());
  od_printf("`bright red`       %s\n\r", reason.c_str());
  std::string kept = move_to_quarantine(archive);
  if (kept.empty()) {
    od_printf("`bright red`       It could not be moved into %s\n\r", refused_folder().c_str());
    log_line("Refused " + name + ": " + reason + "; it could not be moved into IN" DIRSEP "REFUSED");
    return;
  }
  od_printf("`bright red`       Kept as %s\n\r", shown_text(kept).c_str());
  log_line("Refused " + name + ": " + reason + "; kept as " + shown_text(kept));
}

void keep_partly_refused(const std::string& archive) {
  std::string name = shown_text(archive);
  od_printf("`bright red`     - Applied in part, not passed on: %s\n\r", name.c_str());
  std::string kept = move_to_quarantine(archive);
  if (kept.empty()) {
    log_line("Applied in part, not passed on: " + name + "; it could not be moved into IN" DIRSEP "REFUSED");
    return;
  }
  od_printf("`bright red`       Kept as %s\n\r", shown_text(kept).c_str());
  log_line("Applied in part, not passed on: " + name + "; kept as " + shown_text(kept));
}

void clear_package_files(int16_t this_bbs) {
  for (const std::string& f : all_package_files(this_bbs)) plat::remove_file(f);
}

void quarantine_leftovers(int16_t this_bbs) {
  for (const std::string& f : all_package_files(this_bbs)) {
    std::string kept = move_to_quarantine(f);
    if (kept.empty()) {
      // Never applied under the name of a package it does not belong to.
      plat::remove_file(f);
      kept = "nowhere (removed)";
    }
    od_printf("`bright red`     - Left over in IN from an earlier run: %s\n\r", shown_text(f).c_str());
    od_printf("`bright red`       Kept as %s\n\r", shown_text(kept).c_str());
    log_line("Left over in IN from an earlier run: " + shown_text(f) + "; kept as " + shown_text(kept));
  }
}

}  // namespace detail

}  // namespace league
