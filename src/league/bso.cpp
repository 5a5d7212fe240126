// Packages attached in a BinkleyTerm-style outbound: flow file names, the
// busy flag and the flow line.
#include "league/bso.h"

#include <cstdio>
#include <string>

#include "core/report.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "platform/platform.h"

namespace league {

namespace {

const char* const kBlanks = " \t\r\n";

// Returns "" when s holds only blanks. Otherwise it keeps the slice from the first to the last
// non-blank, inner blanks included.
std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "/a/b" gives "/a" and "/a" gives the root separator. A name with no separator gives "", which
// ends the recursion in ensure_folder. On Windows both "\" and "/" count as separators.
std::string parent_of(const std::string& path) {
#ifdef _WIN32
  size_t at = path.find_last_of("\\/");
#else
  size_t at = path.find_last_of(DIRSEP_CHAR);
#endif
  if (at == std::string::npos) return "";
  return at == 0 ? std::string(DIRSEP) : path.substr(0, at);
}

// Makes a folder and the missing folders above it.
bool ensure_folder(const std::string& folder) {
  if (folder.empty() || plat::is_directory(folder)) return true;
  if (!ensure_folder(parent_of(folder))) return false;
  // A failed make_directory still passes when the folder exists afterwards, for example when
  // another process made it in between.
  return plat::make_directory(folder) || plat::is_directory(folder);
}

// Adds exactly one separator: "out/" with "x" gives "out/x". An empty folder gives the separator
// followed by the name.
std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && plat::is_separator(folder.back())) return folder + name;
  return folder + DIRSEP + name;
}

constexpr const char* kOurFlag = " tarnwick";

// A busy flag this program made ("<pid> tarnwick") for a run that is gone:
// it holds the node's files for nobody.
bool our_dead_flag(const std::string& busy) {
  // Reads at most 63 bytes. The flag is ours only when it is exactly "<digits> tarnwick\n".
  FILE* f = std::fopen(busy.c_str(), "rb");
  if (!f) return false;
  char text[64] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  std::string s(text, n);
  size_t blank = s.find(' ');
  if (blank == std::string::npos || blank == 0 ||
      s.compare(blank, std::string::npos, std::string(kOurFlag) + "\n") != 0)
    return false;
  std::string pid = s.substr(0, blank);
  // Nine digits at most keep std::stoi inside the int range, so it cannot throw here.
  if (pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) return false;
  int p = std::stoi(pid);
  // A flag naming this process counts as removable, as does one whose process no longer runs. A
  // flag written by any other program is never touched.
  return p == plat::process_id() || !plat::process_alive(p);
}

// Takes the busy flag: a file of ours put in place only when no flag exists.
// 0 taken, 1 held by another, -1 failure. A flag left by a run of ours that
// is gone is removed first, and so is the temporary file such a run left.
int take_busy_flag(const BsoPaths& paths) {
  // Leftover temporaries that detail::dead_runs_temp accepts are removed first, so failed runs do
  // not pile up files in the node folder.
  for (const std::string& f : plat::find_files(paths.folder, "tarnwick.*.bsy.tmp"))
    if (detail::dead_runs_temp(f)) plat::remove_file(join(paths.folder, f));
  if (our_dead_flag(paths.busy)) plat::remove_file(paths.busy);
  char name[64];
  std::snprintf(name, sizeof name, "tarnwick.%d.bsy.tmp", plat::process_id());
  std::string temp = join(paths.folder, name);
  char pid[48];
  // For process 4711 this writes "4711 tarnwick\n", the exact form our_dead_flag recognises.
  int n = std::snprintf(pid, sizeof pid, "%d%s\n", plat::process_id(), kOurFlag);
  int h = plat::open_shared(temp, plat::kWrite | plat::kCreate | plat::kTruncate, plat::Share::kExclusive, nullptr);
  if (h < 0) return -1;
  bool ok = plat::write_handle(h, pid, static_cast<size_t>(n)) == n;
  plat::close_handle(h);
  // The flag appears only through rename_no_replace, so other programs never see it half written
  // and an existing flag is never replaced.
  int r = ok ? plat::rename_no_replace(temp, paths.busy) : -1;
  // The temporary file is removed on every result but 0, so a held flag leaves nothing behind.
  if (r != 0) plat::remove_file(temp);
  return r;
}

// Appends a line to the flow file, starting a new line when the file does
// not end with one. A short write is cut off again.
bool append_flow_line(const std::string& flow, const std::string& line) {
  int h = plat::open_shared(flow, plat::kReadWrite | plat::kCreate, plat::Share::kExclusive, nullptr);
  if (h < 0) return false;
  long long length = plat::handle_length(h);
  std::string text = line;
  if (length > 0) {
    char last = '\n';
    // If the last byte cannot be read, length becomes -1 and nothing is written or cut. A file
    // ending "^a.zip" with no newline gets "\n^b.zip\n" appended.
    if (plat::seek_handle(h, length - 1, 0) < 0 || plat::read_handle(h, &last, 1) != 1) length = -1;
    if (last != '\n') text = "\n" + text;
  }
  bool ok = length >= 0 && plat::seek_handle(h, length, 0) == length &&
            plat::write_handle(h, text.data(), text.size()) == static_cast<long>(text.size());
  // After a short write the file is cut back to its old length, so no partial line stays.
  if (!ok && length >= 0) plat::truncate_handle(h, length);
  plat::close_handle(h);
  return ok;
}

}  // namespace

BsoFlavour bso_flavour_of(bool crash, bool hold) {
  // Hold wins over crash: both switched on give kHold.
  if (hold) return BsoFlavour::kHold;
  return crash ? BsoFlavour::kCrash : BsoFlavour::kNormal;
}

// The setting is reset first, so on false the caller holds an empty folder and zone 0.
bool parse_bso_setting(const std::string& value, BsoSetting* setting) {
  *setting = BsoSetting();
  std::string v = trimmed(value);
  size_t blank = v.find_last_of(kBlanks);
  // A last blank-separated word of digits is taken as the zone: "/var/out 2" gives folder
  // "/var/out" and zone 2. More than five digits, or a value above 65535, gives zone 0. A single
  // word stays the folder even when it is all digits.
  if (blank != std::string::npos && all_digits(v.substr(blank + 1))) {
    std::string digits = v.substr(blank + 1);
    unsigned long zone = digits.size() > 5 ? 65536 : std::stoul(digits);
    v = trimmed(v.substr(0, blank));
    setting->zone = zone > 65535 ? 0 : static_cast<uint16_t>(zone);
  }
  while (v.size() > 1 && plat::is_separator(v.back())) v.pop_back();
  setting->folder = v;
  return !v.empty();
}

BsoPaths bso_node_paths(const std::string& outbound, uint16_t default_zone, const gamesdk::NetmailAddress& dest,
                        BsoFlavour flavour) {
  // The table is indexed by the flavour's underlying value, in the order normal, crash, hold.
  static const char* const kFlowExt[] = {".flo", ".clo", ".hlo"};
  std::string folder = outbound;
  while (folder.size() > 1 && plat::is_separator(folder.back())) folder.pop_back();
  uint16_t zone = dest.zone != 0 ? dest.zone : default_zone;
  char text[32];
  // A zone other than a nonzero default gets its own folder: outbound "/out", default 2,
  // destination zone 3 give "/out.003". With default 0, no suffix is added.
  if (default_zone != 0 && zone != default_zone) {
    std::snprintf(text, sizeof text, ".%03x", static_cast<unsigned>(zone));
    folder += text;
  }
  // Net and node become four hex digits each: 250/10 gives "00fa000a".
  std::snprintf(text, sizeof text, "%04x%04x", static_cast<unsigned>(dest.net), static_cast<unsigned>(dest.node));
  std::string base = text;
  // A point gets a ".pnt" folder and an eight-digit name: point 5 of 250/10 gives
  // ".../00fa000a.pnt/00000005.flo" for the normal flavour.
  if (dest.point != 0) {
    folder = join(folder, base + ".pnt");
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(dest.point));
    base = text;
  }
  BsoPaths p;
  p.folder = folder;
  p.flow = join(folder, base + kFlowExt[static_cast<int>(flavour)]);
  p.busy = join(folder, base + ".bsy");
  return p;
}

std::string bso_flow_line(const std::string& path) { return "^" + path + "\n"; }

// A flow file that cannot be opened means not listed. Lines may end in LF or CRLF, and one leading
// "^", "#" or "~" is dropped before the exact comparison.
bool bso_lists(const BsoPaths& paths, const std::string& path) {
  FILE* f = std::fopen(paths.flow.c_str(), "rb");
  if (!f) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
    if (line == path) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

BsoResult bso_attach(const BsoPaths& paths, const std::string& path, const BsoWait& wait) {
  // A path that is empty or holds a line break is refused, since it could not stay one flow line.
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return BsoResult::kFailed;
  if (!ensure_folder(paths.folder)) return BsoResult::kFailed;
  int taken = 1;
  // Tries the flag wait.attempts times, pausing wait.pause_ms between tries (never before the
  // first): 3 attempts at 500 ms wait at most 1 s. With attempts at 0 or below nothing is tried
  // and the result is kBusy.
  for (int attempt = 0; attempt < wait.attempts; ++attempt) {
    if (attempt > 0) plat::sleep_ms(wait.pause_ms);
    taken = take_busy_flag(paths);
    if (taken != 1) break;
  }
  if (taken == 1) return BsoResult::kBusy;
  if (taken < 0) return BsoResult::kFailed;
  // while_held runs with the flag held, before the flow line is written.
  if (wait.while_held) wait.while_held(paths);
  bool ok = append_flow_line(paths.flow, bso_flow_line(path));
  // The flag is removed after the append whether or not the append worked.
  plat::remove_file(paths.busy);
  return ok ? BsoResult::kOk : BsoResult::kFailed;
}

namespace {

// The node's files in the outbound of the settings; false when the folder
// or the address is wrong (reported when `report`).
bool package_paths(const core::Settings& settings, const core::LinkEntry& link, bool report, BsoPaths* paths) {
  BsoSetting setting;
  // A setting with no folder and a folder that does not exist are reported alike; in the first
  // case setting.folder is empty.
  if (!parse_bso_setting(settings.bso_outbound, &setting) || !plat::is_directory(setting.folder)) {
    if (report)
      core::report_error("ERROR: BSO outbound folder missing: " + setting.folder,
                         "`bright red`ERROR: The BSO outbound folder %s does not exist.\n\r", setting.folder.c_str());
    return false;
  }
  gamesdk::NetmailAddress dest, own;
  if (!gamesdk::parse_netmail_address(link.address.c_str(), &dest)) {
    if (report)
      core::report_error("ERROR: Not a FidoNet address: " + link.address,
                         "`bright red`ERROR: %s is not a FidoNet address.\n\r", link.address.c_str());
    return false;
  }
  gamesdk::parse_netmail_address(settings.this_bbs_address.c_str(), &own);
  // Our own address only supplies the default zone when the setting names none. An own address
  // that does not parse gives zone 0, which turns off zone folders.
  uint16_t zone = setting.zone != 0 ? setting.zone : own.zone;
  *paths = bso_node_paths(setting.folder, zone, dest, bso_flavour_of(settings.crash != 0, settings.hold != 0));
  return true;
}

}  // namespace

bool bso_package_listed(const core::Settings& settings, const core::LinkEntry& link, const std::string& archive) {
  BsoPaths paths;
  // Quiet check: errors in the settings or the address are not reported and simply count as not
  // listed.
  return package_paths(settings, link, false, &paths) && bso_lists(paths, archive);
}

int bso_attach_package(const core::Settings& settings, const core::LinkEntry& link, const std::string& archive,
                       const BsoWait& wait) {
  BsoPaths paths;
  // Gives netmail result codes. A held flag and a failed write both return NETMAIL_GENERAL_FAILURE
  // and differ only in the report.
  if (!package_paths(settings, link, true, &paths)) return gamesdk::NETMAIL_GENERAL_FAILURE;
  BsoResult r = bso_attach(paths, archive, wait);
  if (r == BsoResult::kOk) {
    od_printf("`cyan`     - Attached in `bright cyan`%s\n\r", paths.flow.c_str());
    return gamesdk::NETMAIL_OK;
  }
  if (r == BsoResult::kBusy) {
    core::report_error("ERROR: Busy flag " + paths.busy + " held, not attached: " + archive,
                       "`bright red`ERROR: %s is held by another program; %s waits, not attached.\n\r",
                       paths.busy.c_str(), archive.c_str());
  } else {
    core::report_error("ERROR: Couldn't write " + paths.flow + ", not attached: " + archive,
                       "`bright red`ERROR: Couldn't write %s; %s waits, not attached.\n\r", paths.flow.c_str(),
                       archive.c_str());
  }
  return gamesdk::NETMAIL_GENERAL_FAILURE;
}

}  // namespace league
