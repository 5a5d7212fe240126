/*
 * Small helpers shared by the league package steps. They read the clocks from the context, falling
 * back to the platform's real clocks when none are set. They also build paths and quoted
 * command-line arguments, turn bytes into hex and clean up display text. Run-wide failure state is
 * kept on the context; the first failure noted is the one that stays.
 */
#include "league/common.h"

#include <cstdio>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "league/league.h"

namespace league {

namespace detail {

// An unset clock function in the context means the platform's clock is used; only a set one
// overrides it.
plat::LocalTime local_time(const Context& ctx) {
  return ctx.clock.local_time ? ctx.clock.local_time() : plat::local_time_now();
}
long long unix_time(const Context& ctx) { return ctx.clock.unix_time ? ctx.clock.unix_time() : plat::unix_time_now(); }

std::string program_name(const core::Settings& settings) {
  char buf[64];
  // The precisions cap the identifier at 20 characters and the league ID at 3, so the text always
  // fits the 64-byte buffer.
  std::snprintf(buf, sizeof buf, "%-.20s League %-.3s", core::kProgramId, settings.league_id.c_str());
  return buf;
}

bool quote_argument(const std::string& name, std::string* quoted) {
  // A double quote inside the name would close the quoting early, so such names are refused rather
  // than escaped.
  if (name.find('"') != std::string::npos) return false;
  *quoted = "\"" + name + "\"";
  return true;
}

std::string in_path(const std::string& name) { return core::data_path("IN" DIRSEP + name); }
std::string out_path(const std::string& name) { return core::data_path("OUT" DIRSEP + name); }
std::string outbound_path(const std::string& name) { return core::data_path("OUTBOUND" DIRSEP + name); }

void ensure_folder(const char* name) {
  std::string path = core::data_path(name);
  if (!plat::is_directory(path)) plat::make_directory(path);
}

void enter_data_directory() { plat::change_directory(core::kDataDir); }

std::string absolute_path(const std::string& path) {
  if (plat::is_absolute_path(path)) return path;
  std::string rel = path;
  while (rel.size() >= 2 && rel[0] == '.' && plat::is_separator(rel[1])) rel.erase(0, 2);
  std::string cwd = plat::current_directory();
  // A working directory that already ends in a separator, such as a root "/", gets no second one.
  if (cwd.empty() || !plat::is_separator(cwd.back())) cwd += DIRSEP;
  return cwd + rel;
}

void take_message_switches(core::LeagueInfo& info, const core::Settings& settings) {
  info.crash = settings.crash;
  info.hold = settings.hold;
  info.kill_sent = settings.erase_on_send;
}

std::string hex_text(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    // High nibble first, so byte 0xA5 gives "a5".
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

void note_failure(Context& ctx, int code) {
  // Later failures never replace the first nonzero code.
  if (ctx.failure == 0) ctx.failure = code;
}

void make_printable(char* text, size_t width) {
  // The loop stops at `width` or the first NUL, so a fixed field without a terminator is not read
  // past its width.
  for (size_t i = 0; i < width && text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) text[i] = '?';
  }
}

}  // namespace detail

}  // namespace league
