#include "core/settings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/ids.h"
#include "core/text.h"

RunState g_run;
Settings g_settings;

void reset_run_state() { g_run = RunState(); }
void reset_settings() { g_settings = Settings(); }

std::string data_path(const std::string& name) { return g_run.data_dir + name; }

int16_t read_decimal16(const char* value) {
  if (!value) return 0;
  // Out of range numbers stop at the ends of the 16-bit range instead of
  // wrapping round (a length of 99999 days must not turn negative).
  long v = std::strtol(value, nullptr, 10);
  if (v > 32767) v = 32767;
  if (v < -32768) v = -32768;
  return static_cast<int16_t>(v);
}

namespace {
bool same(const char* a, const char* b) { return iequals(a, b); }

void set_flag(int16_t* flag, const char* value) {
  if (same(value, "Yes"))
    *flag = 1;
  else if (same(value, "No"))
    *flag = 0;
}
}  // namespace

void config_keyword_handler(const char* keyword, const char* value) {
  if (!keyword || !value) return;
  if (same(keyword, "LENGTH")) {
    g_settings.length = read_decimal16(value);
  } else if (same(keyword, "LEAGUE")) {
    g_settings.league_id = std::string(value).substr(0, 3);
  } else if (same(keyword, "ThisBBSAddress")) {
    g_settings.this_bbs_address = std::string(value).substr(0, 23);
  } else if (same(keyword, "NETMAILDIR")) {
    g_settings.netmail_dir = std::string(value).substr(0, 127);
  } else if (same(keyword, "INBOUNDDIR")) {
    g_settings.inbound_dir = std::string(value).substr(0, 127);
  } else if (same(keyword, "BsoOutbound")) {
    g_settings.bso_outbound = std::string(value).substr(0, 255);
  } else if (same(keyword, "CRASH")) {
    set_flag(&g_settings.crash, value);
  } else if (same(keyword, "Hold")) {
    set_flag(&g_settings.hold, value);
  } else if (same(keyword, "EraseOnSend")) {
    set_flag(&g_settings.erase_on_send, value);
  }
  if (same(keyword, "MAX_GAMES") || same(keyword, "MaxGames")) g_settings.max_games = read_decimal16(value);
}
