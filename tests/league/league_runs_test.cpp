// League runs with the real program that overlap, find the disk full, fail
// without stopping, or find what dead runs left (league_runs.h): nothing is
// lost or delivered twice, what cannot be done now waits for the next run,
// and the run's exit code and standard error say what failed.
#include "league_runs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "league_fixture.h"
#include "platform/platform.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace league_runs;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

// Letters that do not compress.
std::string noise(size_t n) {
  std::string s;
  unsigned v = 22;
  for (size_t i = 0; i < n; ++i) {
    v = v * 1103515245u + 12345u;
    s.push_back(static_cast<char>('!' + (v >> 16) % 90));
  }
  return s;
}

LeagueSize small_league() {
  LeagueSize s;
  s.players[0] = 60;
  s.players[1] = 80;
  s.players[2] = 100;
  s.messages_per_bbs = 30;
  return s;
}

class LeagueRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(make_league(dir_.path() + "/base", small_league(), &base_, &why)) << why;
  }
  League fresh(const std::string& name) { return copy_league(base_, dir_.path() + "/" + name); }

  // Runs a mode and expects its exit code; the output is kept for the message.
  void expect_run(const League& l, int bbs, const char* mode, int code, const DoorRun& how = DoorRun()) {
    std::string out = l.bbs(bbs) + "/run.out", err = l.bbs(bbs) + "/run.err";
    fs::remove(out);
    fs::remove(err);
    EXPECT_EQ(run_door(l.bbs(bbs), mode, how).code, code) << mode << " on BBS " << bbs << "\n"
                                                          << read_file(out) << read_file(err);
  }

  // The packages go round: carried, applied at BBS 1 and 3; then every
  // message in flight lies at its addressee once and nothing is left.
  void expect_delivered(const League& l, bool from_two, bool from_others,
                        const std::map<int, std::vector<int>>& homes_at, const std::set<int>& inbound_waits = {}) {
    EXPECT_GE(carry_mail(l), 0);
    expect_run(l, 1, "INBOUND", 0);
    expect_run(l, 3, "INBOUND", 0);
    EXPECT_EQ(carry_mail(l), 0);
    std::vector<const Message*> expected;
    for (const Message& m : l.messages)
      if ((m.from_bbs == 2 && from_two) || (m.from_bbs != 2 && from_others)) expected.push_back(&m);
    Outcome o = check_league(l, expected, homes_at, inbound_waits);
    EXPECT_EQ(o.lost, 0) << o.detail;
    EXPECT_EQ(o.twice, 0) << o.detail;
    EXPECT_EQ(o.misplaced, 0) << o.detail;
    EXPECT_EQ(o.players_missing, 0) << o.detail;
    EXPECT_EQ(o.player_files_damaged, 0) << o.detail;
    for (const std::string& f : o.leftovers) ADD_FAILURE() << "left over: " << f;
  }

  tw_test::TempDir dir_;
  League base_;
};

const std::map<int, std::vector<int>> kAllPlayersEverywhere = {{2, {1, 3}}, {1, {2, 3}}, {3, {1, 2}}};

// A cron job's OUTBOUND and INBOUND at the moment a caller's first visit of
// the date runs the daily maintenance: one runs at a time, the others wait
// for the league lock, and every package goes out whole.
TEST_F(LeagueRuns, RunsStartedAtTheSameMomentTakeTurns) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    League l = fresh("r" + std::to_string(round));
    std::vector<int> pids;
    for (const char* mode : {"MAINTAIN", "OUTBOUND", "INBOUND"}) pids.push_back(start_door(l.bbs(2), mode));
    for (int pid : pids) EXPECT_EQ(wait_door(pid).code, 0) << read_file(l.bbs(2) + "/run.out");
    expect_delivered(l, true, true, kAllPlayersEverywhere);
  }
}

// A run waiting for the lock honours SIGTERM: it ends with code 1 and says
// why; nothing of the league was touched.
TEST_F(LeagueRuns, ARunWaitingForTheLeagueLockEndsOnATerminationSignal) {
  League l = fresh("w");
  int held = -1;
  std::string why;
  ASSERT_EQ(plat::try_lock_file(l.bbs(2) + "/QAX_FC_L.LCK", &held, &why), plat::LockTry::kTaken) << why;
  int pid = start_door(l.bbs(2), "MAINTAIN");
  bool waiting = false;
  for (int i = 0; i < 300 && !waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waiting = read_file(l.bbs(2) + "/run.out").find("Another league run is going on") != std::string::npos;
  }
  EXPECT_TRUE(waiting) << read_file(l.bbs(2) + "/run.out");
  kill(pid, SIGTERM);
  EXPECT_EQ(wait_door(pid).code, 1);
  plat::close_handle(held);
  EXPECT_NE(read_file(l.bbs(2) + "/run.err").find("ended by a hang-up or termination signal"), std::string::npos);
  std::string log = read_file(l.bbs(2) + "/QAX0.LOG");
  EXPECT_NE(log.find("ERROR: the run was ended by a hang-up or termination signal"), std::string::npos) << log;
  EXPECT_EQ(log.find("inbound packages, done"), std::string::npos) << log;
  EXPECT_EQ(fs::directory_iterator(l.bbs(2) + "/inbound") == fs::directory_iterator(), false);
  EXPECT_TRUE(exists(l.bbs(2) + "/OUT/QAX_FC_M.1"));
  // The next run does all of it.
  expect_run(l, 2, "MAINTAIN", 0);
  expect_delivered(l, true, true, kAllPlayersEverywhere);
}

// A full disk (every file limited in size) while packages come in and go
// out: what cannot be written waits, never refused and never half applied;
// the run fails; the next run with room does it all, once.
TEST_F(LeagueRuns, AFullDiskLeavesThePackagesWaiting) {
  struct Case {
    const char* name;
    const char* mode;
    int fsize;  // bytes every file may take
    int code;
    const char* said;  // on standard error
    bool from_two, from_others;
    std::map<int, std::vector<int>> homes_at;
  } cases[] = {
      // The packages' player files do not fit into IN.
      {"unpacking", "INBOUND", 8000, 1, "waits in the inbound folder", false, true, {{2, {1, 3}}, {1, {3}}, {3, {1}}}},
      // They unpack, but PLAYER.DAT cannot grow for the newcomers.
      {"merging", "INBOUND", 22000, 1, "ERROR WRITING ./PLAYER.DAT", false, true, {{2, {1, 3}}, {1, {3}}, {3, {1}}}},
      // The staging archive cannot be written: nothing is sent.
      {"packing", "OUTBOUND", 2000, 255, "PKZIP.EXE ended with code", true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    League l = fresh(c.name);
    // Big enough that its package does not fit (a message not checked).
    write_file(l.bbs(2) + "/OUT/QAX_FC_M.1",
               read_file(l.bbs(2) + "/OUT/QAX_FC_M.1") +
                   league_test::league_message("H1x1", "Real 1 1", "H2x1", "Real 2 1", 2, noise(3000)));
    // Its standard output is thrown away: a file on the full disk, it would end the run as a caller's hang-up.
    DoorRun limited;
    limited.prefix = {"prlimit", "--fsize=" + std::to_string(c.fsize), "--"};
    limited.quiet = true;
    expect_run(l, 2, c.mode, c.code, limited);
    EXPECT_NE(read_file(l.bbs(2) + "/run.err").find(c.said), std::string::npos) << read_file(l.bbs(2) + "/run.err");
    EXPECT_FALSE(exists(l.bbs(2) + "/IN/REFUSED"));
    EXPECT_TRUE(fs::is_empty(l.bbs(2) + "/netmail"));
    expect_run(l, 2, c.mode, 0);
    expect_delivered(l, c.from_two, c.from_others, c.homes_at, c.from_others ? std::set<int>{} : std::set<int>{2});
  }
}

// Failures that let the run go on end it with a non-zero code all the same,
// say so on standard error, and the maintenance logs "done" only for the
// steps that were.
TEST_F(LeagueRuns, BatchRunsThatFailAStepExitNonZero) {
  League l = fresh("f");
  fs::rename(l.bbs(2) + "/netmail", l.bbs(2) + "/netmail.away");
  expect_run(l, 2, "MAINTAIN", 1);
  EXPECT_NE(read_file(l.bbs(2) + "/run.err").find("IBBS ERROR: Missing NetMail Directory"), std::string::npos);
  std::string log = read_file(l.bbs(2) + "/QAX0.LOG");
  EXPECT_NE(log.find("Maintenance: outbound package, FAILED"), std::string::npos) << log;
  EXPECT_EQ(log.find("Maintenance: outbound package, done"), std::string::npos) << log;
  expect_run(l, 2, "OUTBOUND", 1);  // still missing: the packages wait
  fs::rename(l.bbs(2) + "/netmail.away", l.bbs(2) + "/netmail");
  expect_run(l, 2, "OUTBOUND", 0);  // the waiting packages go first
  expect_delivered(l, true, true, kAllPlayersEverywhere);

  // A routing bulletin that cannot be written.
  fs::create_directory(l.bbs(2) + "/BBSTIMES.ANS");
  expect_run(l, 2, "ROUTE", 1);
  EXPECT_NE(read_file(l.bbs(2) + "/run.err").find("BBSTIMES.ANS"), std::string::npos);
}

// What runs that were cut off left (their temporary files, a busy flag, an
// earlier version's TEMPFILE.ZIP) is cleared or sent by the next run; a
// temporary file of a process that still runs stays.
TEST_F(LeagueRuns, LeftoversOfDeadRunsAreCleared) {
  League l = fresh("d");
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child), alive = std::to_string(getpid());
  const std::string b = l.bbs(2);
  std::vector<std::string> gone = {
      b + "/TOP15PLY.ASC." + dead + ".TMP",     b + "/RECEIVED.DAT." + dead + ".TMP",
      b + "/OUT/QAX_FC_R.DAT." + dead + ".TMP", b + "/OUTBOUND/FC014512.TWL." + dead + ".TMP",
      b + "/OUTBOUND/PKG00007.ZIP.Xa1b2C",      b + "/IN/PKUNZIP-" + dead + "-0.TMP",
      b + "/netmail/7." + dead + ".tmp"};
  for (const std::string& f : gone) write_file(f, "left by a run that was cut off");
  write_file(b + "/TOP15BBS.ASC." + alive + ".TMP", "being written");
  // A TEMPFILE.ZIP an earlier version could not sign or was killed with,
  // holding a message for a player of BBS 1.
  const Message& waiting = l.messages[0];
  ASSERT_EQ(waiting.from_bbs, 1);
  league_test::write_zip(b + "/OUTBOUND/TEMPFILE.ZIP",
                         {{"QAX_FC_M.1", league_test::league_message("H1x0", "Real 1 0", "H2x5", "Real 2 5", 2,
                                                                     "the package an earlier run left")}});
  expect_run(l, 2, "OUTBOUND", 0);
  for (const std::string& f : gone) EXPECT_FALSE(exists(f)) << f;
  EXPECT_TRUE(exists(b + "/TOP15BBS.ASC." + alive + ".TMP"));
  EXPECT_FALSE(exists(b + "/OUTBOUND/TEMPFILE.ZIP"));
  EXPECT_NE(read_file(b + "/QAX0.LOG").find("Removed 7 temporary files left by runs that were cut off"),
            std::string::npos);
  fs::remove(b + "/TOP15BBS.ASC." + alive + ".TMP");
  expect_delivered(l, true, false, {}, {2});
  std::string one = read_file(l.bbs(1) + "/0.MSG");
  EXPECT_NE(one.find("the package an earlier run left"), std::string::npos);

  // An empty one (a copy cut off) is removed and says so; nothing is sent.
  write_file(b + "/OUTBOUND/TEMPFILE.ZIP", "");
  expect_run(l, 2, "OUTBOUND", 0);
  EXPECT_FALSE(exists(b + "/OUTBOUND/TEMPFILE.ZIP"));
  EXPECT_NE(read_file(b + "/run.out").find("Removed an empty or damaged"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(b + "/netmail"));
}

// The coordinator's reset order ends the tournament once, also when the
// end must wait (the last standings cannot be written), and the maintenance
// that carries it out does not end the new tournament at once.
TEST_F(LeagueRuns, AResetOrderWaitsUntilTheTournamentHasEnded) {
  League l = fresh("reset");
  write_file(l.bbs(1) + "/OUT/QAX_FC_N.DAT", league_test::reset_marker());
  expect_run(l, 1, "OUTBOUND", 0);
  ASSERT_EQ(carry_mail(l), 1);
  const std::string b = l.bbs(2);
  fs::create_directory(b + "/LST15PLY.ASC");  // in the way of the last standings
  expect_run(l, 2, "MAINTAIN", 1);
  EXPECT_TRUE(exists(b + "/IN/RESET.DUE"));
  EXPECT_GT(tw_test::file_size(b + "/PLAYER.DAT"), 0);  // put off: nothing removed
  fs::remove(b + "/LST15PLY.ASC");
  expect_run(l, 2, "MAINTAIN", 0);
  EXPECT_FALSE(exists(b + "/IN/RESET.DUE"));
  EXPECT_FALSE(exists(b + "/PLAYER.DAT"));
  // The last standings are the old tournament's, and the new one is at day 1.
  EXPECT_NE(read_file(b + "/LST15PLY.ASC").find("H3x99"), std::string::npos) << read_file(b + "/LST15PLY.ASC");
  EXPECT_EQ(read_file(b + "/CURRENT.DAY"), std::string("\x01\x00", 2));
  EXPECT_NE(read_file(b + "/QAX0.LOG").find("Game Reset from remote system"), std::string::npos);
}

// PKZIP.EXE's exit status is looked at, and an archive that is empty or
// cannot be read is never sent; with a working archiver the package goes.
TEST_F(LeagueRuns, AnArchiveThatIsNotWholeIsNeverSent) {
  League l = fresh("z");
  std::string bin = dir_.path() + "/bin";
  fs::create_directories(bin);
  fs::copy_file(tw_test::bin_dir() + "/QAX_FC", bin + "/QAX_FC");
  fs::copy_file(tw_test::bin_dir() + "/PKUNZIP.EXE", bin + "/PKUNZIP.EXE");
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"fails", "#!/bin/sh\nexit 4\n"},
      {"writes an empty archive", "#!/bin/sh\nfor a; do case \"$a\" in *.ZIP) : > \"$a\";; esac; done\nexit 0\n"},
      {"writes no archive at all", "#!/bin/sh\nexit 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(bin + "/PKZIP.EXE", c.script);
    fs::permissions(bin + "/PKZIP.EXE", fs::perms::owner_all);
    DoorRun faked;
    faked.program = bin + "/QAX_FC";
    expect_run(l, 2, "OUTBOUND", 255, faked);
    EXPECT_TRUE(fs::is_empty(l.bbs(2) + "/netmail"));
  }
  expect_run(l, 2, "OUTBOUND", 0);
  expect_delivered(l, true, false, {}, {2});
}

}  // namespace
