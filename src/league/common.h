// Helpers shared by the league package steps (not part of the league API).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "league/league.h"
#include "platform/platform.h"

namespace league {

namespace detail {

// The clocks of the context (the real ones unless a test set others).
plat::LocalTime local_time(const Context& ctx);
long long unix_time(const Context& ctx);

// "%-.20s League %-.3s" with the program identifier and the league ID.
std::string program_name(const core::Settings& settings);

// A file name as one argument of an od_spawn command line: in double quotes,
// so blanks, ';', '$()', backquotes and ">NUL" stay part of the name. A name
// holding a double quote cannot be passed that way: false.
bool quote_argument(const std::string& name, std::string* quoted);

// Data directory + "IN" / "OUT" / "OUTBOUND" + separator + name.
std::string in_path(const std::string& name);
std::string out_path(const std::string& name);
std::string outbound_path(const std::string& name);

// Creates a folder of the data directory when missing.
void ensure_folder(const char* name);

// Makes the data directory the working directory.
void enter_data_directory();

// A data-directory path as an absolute path (for mailers running elsewhere).
std::string absolute_path(const std::string& path);

// The message switches of LeagueInfo from the settings (Crash, Hold,
// EraseOnSend), set before every send.
void take_message_switches(core::LeagueInfo& info, const core::Settings& settings);

// Text from another BBS made safe to show: control characters become '?'.
void make_printable(char* text, size_t width);

}  // namespace detail

}  // namespace league
