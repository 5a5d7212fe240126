// The program's settings from the configuration file (QAX_FC.CFG), one copy
// per run (the program owns it), filled by the keyword handler during
// od_init and then by the league file reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

struct Settings {
  int16_t max_games = 0;         // per day; -1 means no limit
  int16_t length = 0;            // tournament length in days; 0: never ends
  std::string league_id;         // at most 3 characters
  std::string this_bbs_address;  // at most 23 characters
  std::string netmail_dir;       // at most 127 characters
  std::string inbound_dir;       // at most 127 characters
  std::string bso_outbound;      // "<folder> [<zone>]": attach packages in this BSO outbound; "" = by netmail
  int16_t crash = 0, hold = 0, erase_on_send = 0;
  // What was wrong with the values read, one sentence each, until reported.
  std::vector<std::string> problems;
  bool max_games_read = false;  // a MaxGames line was taken
};

// One configuration line whose keyword the door library does not take
// itself (the program's keyword handler passes them on). A value that is
// not valid for its setting is not taken (see below) and noted in
// settings.problems.
void config_keyword_handler(Settings& settings, const char* keyword, const char* value);

// Leading decimal digits of a value (an optional sign first); none gives 0.
// Kept within the 16-bit range of the settings.
int16_t read_decimal16(const char* value);

// A whole decimal number, blanks around it allowed and nothing else, from
// `low` to `high`; false otherwise (*out untouched).
bool parse_setting_number(const char* value, long low, long high, int16_t* out);

// The two numbers a bad value must never turn dangerous. MaxGames is a whole
// number from -1 (no limit) to 32767, Length one from 0 (never ends) to
// 32767. A bad value is noted; in QAX_FC.CFG it gives the safe value
// (MaxGames 5, Length 0: the tournament does not end on its own), in the
// league file (Max_Games, Length) the value from QAX_FC.CFG stays.
void set_max_games_setting(Settings& settings, const char* value, const char* file_name);
void set_length_setting(Settings& settings, const char* value, const char* file_name);
constexpr int16_t kSafeMaxGames = 5;

// After the configuration file was read: notes a file that is missing or that
// set no MaxGames (the safe value is then used).
void check_configuration_file(Settings& settings, const std::string& path);
// Shows every noted problem in bright red and writes it to the door log,
// then forgets them.
void report_setting_problems(Settings& settings);

}  // namespace core
