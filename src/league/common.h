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

// Bytes as lower-case hexadecimal digits.
std::string hex_text(const std::string& bytes);

// A failure the run goes on after (already shown and logged): 1 a file, a
// message or the lock, -1 an archiver. The first one is kept.
void note_failure(Context& ctx, int code);

// ---- the league lock (league_lock.cpp)
// Takes the league lock QAX_FC_L.LCK of the data directory, waiting while
// another run holds it (hang-up and termination signals end the wait); a
// step of this run that holds it already just counts. The first taking also
// clears what dead runs left (temporary files). The value is true when the
// lock is held; false when the wait ran out (said, logged, noted as a
// failure). Halts kSignal or kLockFile.
core::Result<bool> take_league_lock(Context& ctx);
void release_league_lock(Context& ctx);

// Holds the league lock for a scope.
class LeagueLock {
 public:
  explicit LeagueLock(Context& ctx) : ctx_(ctx) {}
  ~LeagueLock() {
    if (held_) release_league_lock(ctx_);
  }
  LeagueLock(const LeagueLock&) = delete;
  LeagueLock& operator=(const LeagueLock&) = delete;
  // As take_league_lock.
  core::Result<bool> take() {
    core::Result<bool> r = take_league_lock(ctx_);
    held_ = r.value;
    return r;
  }

 private:
  Context& ctx_;
  bool held_ = false;
};

// ---- what dead runs leave (leftovers.cpp)
// A temporary file of a run that is gone: "<name>.<pid>.TMP" (any case),
// "PKUNZIP-<pid>-<n>.TMP", "tarnwick.<pid>.bsy.tmp", whose process no longer
// runs (or is this one, which writes none at the time it looks). Pure but
// for the process question.
bool dead_runs_temp(const std::string& name);
// Removes the temporary files of dead runs from `folder` (names as above,
// and libzip's "<archive>.XXXXXX" beside the staging archives in OUTBOUND).
// Returns how many went.
int remove_dead_temps(const std::string& folder);
// Every folder the league steps write: the data directory, IN, IN/UNPACK,
// OUT, OUTBOUND, the netmail directory.
void remove_league_leftovers(const Context& ctx);

}  // namespace detail

}  // namespace league
