// The CHECK run: looks at QAX_FC.CFG, INTERBBS.CFG and the data folder the
// way the door would use them, says in plain lines what is wrong and what
// the door's state is, and changes nothing (no file written, no log line,
// no daily maintenance).
//
// The checks are pure functions over plain values (file texts and facts
// gathered from the disk); run_check gathers the facts and prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"

namespace door::check {

enum class Level {
  kError,  // something is wrong: the run ends with code 1
  kNote,   // worth knowing, not wrong
  kState,  // what the door's state is
};

struct Line {
  Level level;
  std::string text;
};

// The lines of a check, in order.
class Report {
 public:
  void error(const std::string& text) { lines_.push_back({Level::kError, text}); }
  void note(const std::string& text) { lines_.push_back({Level::kNote, text}); }
  void state(const std::string& text) { lines_.push_back({Level::kState, text}); }
  const std::vector<Line>& lines() const { return lines_; }
  int errors() const;
  // Every line with its mark ("ERROR: ", "note: ", "  "), then the sum.
  std::string text() const;

 private:
  std::vector<Line> lines_;
};

// ---------------------------------------------------------------- QAX_FC.CFG

// The configuration as the door takes it, with what the door library keeps.
struct ConfigFile {
  bool found = false;
  core::Settings settings;
  std::string sysop_name, bbs_name, bbs_dir;
  bool logging = true;
};

// Checks QAX_FC.CFG (nullptr: there is none): unknown keywords, values the
// door would not take (with their line numbers), keywords given twice, and
// whether the file is in the order the configuration editor reads.
ConfigFile check_config(const std::string* text, Report& report);

// ---------------------------------------------------------------- INTERBBS.CFG

struct Member {
  int line = 0;  // of its LinkWith line
  std::string address;
  int16_t number = 0;
  bool numbered = false;  // a LinkNumber line was given
  std::string name;
  std::string key;       // its LinkKey value, "" when none
  bool partner = false;  // this BBS exchanges packages with it directly, as the door reads it
};

struct League {
  bool present = false;
  int16_t own_number = 0;  // this BBS's number as the door finds it
  int own_entry = -1;      // the member whose address is ThisBBSAddress, -1 when none is
  bool wagon_wheel = false;
  bool check_dupes = true;
  std::vector<Member> members;
  // The members this BBS's packages go to.
  std::vector<const Member*> destinations() const;
};

// What is known of this BBS's key file.
struct KeyFacts {
  bool exists = false;
  std::string exposure;    // why the door refuses it ("" when private)
  std::string public_key;  // its public key as LinkKey text, "" when unreadable
  std::string unreadable;  // why it cannot be read by this user, "" when it can
};

// Checks INTERBBS.CFG against the settings (whose Max_Games and Length
// overrides it applies): this BBS among the members by its whole address,
// its LinkNumber, numbers and addresses given twice, LinkHost naming
// members, unknown keywords and values, LinkKey lines and the key file.
League check_league(const std::string& text, core::Settings& settings, const KeyFacts& key, Report& report);

// ---------------------------------------------------------------- the data folder

struct Folder {
  std::string role;  // "the data folder", "NetMailDir", ...
  std::string path;
  bool exists = false;
  bool is_folder = false;
  bool writable = false;
  bool readable = false;
  bool optional = false;  // the door makes it when missing
};

struct Entry {
  std::string name;
  std::string owner;
  bool writable = false;
};

struct OnlineNode {
  int node = 0;
  std::string handle;
  std::string real_name;
  bool held = false;  // a running door holds it; else it was left behind
};

struct Waiting {
  std::string folder;  // "OUT", "OUTBOUND", "IN/REFUSED", "InboundDir"
  std::vector<std::string> names;
};

struct FolderFacts {
  std::string path;               // the data folder, absolute
  std::string owner;              // its owner's name
  std::string run_user;           // who this run is
  bool checked_as_owner = false;  // a superuser's CHECK took the owner's identity
  std::vector<Folder> folders;
  std::vector<Entry> unwritable;  // entries of the data folder this user cannot write
  bool archivers = true;          // PKZIP.EXE and PKUNZIP.EXE can be run
};

struct StateFacts {
  bool day_known = false;
  int16_t day = 0;        // CURRENT.DAY
  std::string last_date;  // QAX_FC_D.DAT ("MM/DD/YY"), "" when missing
  std::string today;      // today in the same form
  int players = 0;        // records in PLAYER.DAT
  std::vector<OnlineNode> online;
  std::vector<Waiting> waiting;
};

// The folders (existing, writable by this run's user), the data folder's
// ownership and the programs the league needs.
void check_folders(const FolderFacts& facts, bool league, Report& report);
// The tournament, the last maintenance, who is online, what waits, and what
// the next daily maintenance would do.
void describe_state(const StateFacts& facts, const core::Settings& settings, const League& league, Report& report);

// The whole CHECK run in the current folder; the exit code (0: nothing wrong).
int run_check(const std::string& command_line);

}  // namespace door::check

namespace door {
using check::run_check;
}
