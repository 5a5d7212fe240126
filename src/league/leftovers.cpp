// What runs that were cut off (killed, a power cut) leave behind: the
// temporary files they wrote before renaming them into place. The next run
// that owns that kind of file removes them; a file whose process still runs
// is its own and stays.
#include <cctype>
#include <string>

#include "core/ids.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/league.h"
#include "platform/platform.h"

namespace league {

namespace detail {

namespace {

bool all_digits(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && core::iequals(s.substr(s.size() - tail.size()), tail);
}

bool gone(const std::string& pid) {
  int n = std::stoi(pid);
  return n == plat::process_id() || !plat::process_alive(n);
}

// libzip writes an archive as "<archive>.XXXXXX" (six letters and digits)
// and renames it into place: one left beside a staging archive was cut off.
bool staging_temp(const std::string& name) {
  if (name.size() < 8 || name[name.size() - 7] != '.') return false;
  std::string stem = name.substr(0, name.size() - 7);
  bool letter = false;
  for (size_t i = name.size() - 6; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c)) return false;
    letter = letter || std::isalpha(c);
  }
  return letter && ends_with(stem, ".ZIP");
}

}  // namespace

bool dead_runs_temp(const std::string& name) {
  if (ends_with(name, ".bsy.tmp") && name.compare(0, 9, "tarnwick.") == 0) {
    std::string pid = name.substr(9, name.size() - 9 - 8);
    return all_digits(pid) && gone(pid);
  }
  if (!ends_with(name, ".TMP")) return false;
  std::string stem = name.substr(0, name.size() - 4);
  if (core::iequals(stem.substr(0, 8), "PKUNZIP-")) {
    size_t dash = stem.find('-', 8);
    if (dash == std::string::npos) return false;
    std::string pid = stem.substr(8, dash - 8);
    return all_digits(pid) && all_digits(stem.substr(dash + 1)) && gone(pid);
  }
  size_t dot = stem.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string pid = stem.substr(dot + 1);
  return all_digits(pid) && gone(pid);
}

int remove_dead_temps(const std::string& folder) {
  int removed = 0;
  bool outbound = folder == core::data_path("OUTBOUND");
  for (const std::string& name : plat::find_files(folder, "*.*")) {
    if (!dead_runs_temp(name) && !(outbound && staging_temp(name))) continue;
    if (plat::remove_file(folder + DIRSEP + name)) ++removed;
  }
  return removed;
}

void remove_league_leftovers(const Context& ctx) {
  int removed = 0;
  for (const char* folder : {"", "IN", "IN" DIRSEP "UNPACK", "OUT", "OUTBOUND"}) {
    std::string path = *folder ? core::data_path(folder) : std::string(".");
    if (plat::is_directory(path)) removed += remove_dead_temps(path);
  }
  std::string netmail = ctx.settings().netmail_dir;
  while (netmail.size() > 1 && netmail.back() == DIRSEP_CHAR) netmail.pop_back();
  if (!netmail.empty() && plat::is_directory(netmail)) removed += remove_dead_temps(netmail);
  if (removed > 0)
    od_log_write(("Removed " + std::to_string(removed) + " temporary files left by runs that were cut off").c_str());
}

}  // namespace detail

}  // namespace league
