// A league of three BBSs on disk, for tests that kill, overlap and starve
// the real program's league runs: BBS 1 (the coordinator) and BBS 3 are the
// partners of BBS 2 (a chain 1 - 2 - 3), with thousands of players between
// them and hundreds of league messages, every message a text of its own.
// BBS 2's inbound holds the packages BBS 1 and BBS 3 made (with the real
// program), and its OUT the messages its own players wrote. Paths inside
// the folders are relative, so a copy of a league is a league.
//
// Thread-safe: nothing here changes the working directory.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace league_runs {

struct Message {
  int from_bbs, to_bbs;
  std::string to_real_name;  // the addressee, by real name
  std::string text;          // unique
};

struct LeagueSize {
  int players[3] = {600, 800, 1000};  // of BBS 1, 2, 3
  int messages_per_bbs = 100;         // league messages each BBS's players wrote
};

// The league as the fixture made it: where it is and what travels in it.
struct League {
  std::string root;  // holds b1, b2, b3
  std::vector<Message> messages;
  std::map<int, std::vector<std::string>> players;  // real names, by home BBS
  std::string bbs(int n) const { return root + "/b" + std::to_string(n); }
};

// Makes the league in `root` (the packages of BBS 1 and 3 made by running
// MAINTAIN there and carried to BBS 2). False when a run failed (*why).
bool make_league(const std::string& root, const LeagueSize& size, League* league, std::string* why);
// A copy of a league in another folder.
League copy_league(const League& from, const std::string& root);

// How a run of the program ended.
struct Ran {
  int code = -1;        // exit code, or 128 + signal
  bool killed = false;  // by SIGKILL
};
// Runs QAX_FC <mode> in `dir` (standard output appended to dir/run.out, or
// thrown away when `quiet`, standard error to dir/run.err), after `prefix`
// (strace, prlimit and their options). No standard input, no sign-on pause.
// `program`: another QAX_FC.
struct DoorRun {
  std::vector<std::string> prefix;
  std::string program;
  bool quiet = false;
  std::vector<std::string> env;  // "NAME=value", over the test's own
};
Ran run_door(const std::string& dir, const std::string& mode, const DoorRun& how = DoorRun());
// The same, started and not waited for: its process id.
int start_door(const std::string& dir, const std::string& mode, const DoorRun& how = DoorRun());
Ran wait_door(int pid);

// The mailer: every stored message of every BBS goes to its addressee, its
// attached archive moved into that BBS's inbound. Returns the number moved
// (-1 when a message names no member or a missing archive).
int carry_mail(const League& league);

// What the members hold after the packages travelled.
struct Outcome {
  int messages_checked = 0;
  int lost = 0;
  int twice = 0;      // delivered more than once (each extra copy counts)
  int misplaced = 0;  // in the message file of somebody else
  int players_missing = 0;
  int player_files_damaged = 0;        // not whole records, or a player twice
  std::vector<std::string> leftovers;  // files a finished league keeps by mistake
  std::string detail;                  // the first problems, for the failure message
};
// Checks that the given messages each lie at their addressee exactly once,
// every player of `homes_at[b]` is at member b, and nothing is left in IN,
// OUTBOUND, a job folder of OUT, the inbound (but at the members in
// `inbound_waits`) or IN/REFUSED, and no temporary file anywhere.
Outcome check_league(const League& league, const std::vector<const Message*>& messages,
                     const std::map<int, std::vector<int>>& homes_at, const std::set<int>& inbound_waits = {});

}  // namespace league_runs
