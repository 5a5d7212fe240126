// The program's settings from the configuration file (QAX_FC.CFG), one copy
// per run, filled by the keyword handler during od_init and then by the
// league file reader.
#pragma once

#include <cstdint>
#include <string>

struct Settings {
  int16_t max_games = 0;         // per day; -1 means no limit
  int16_t length = 0;            // tournament length in days; 0: never ends
  std::string league_id;         // at most 3 characters
  std::string this_bbs_address;  // at most 23 characters
  std::string netmail_dir;       // at most 127 characters
  std::string inbound_dir;       // at most 127 characters
  std::string bso_outbound;      // "<folder> [<zone>]": attach packages in this BSO outbound; "" = by netmail
  int16_t crash = 0, hold = 0, erase_on_send = 0;
};

extern Settings g_settings;
void reset_settings();

// Called by the door library for every configuration line whose keyword the
// library does not take itself.
void config_keyword_handler(const char* keyword, const char* value);

// Leading decimal digits of a value (an optional sign first); none gives 0.
// Kept within the 16-bit range of the settings.
int16_t read_decimal16(const char* value);
