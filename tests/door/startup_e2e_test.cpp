// A start of the real program that is safe whatever the command line, the
// settings, the archivers and the lock files: nothing deleted by a bad
// value, no sysop tool on a caller's line, one day per date, no endless wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "door_fixture.h"

using namespace door_test;
using tw_harness::Harness;
using tw_harness::Transport;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

// ---------------------------------------------------------------- a maintenance that fails

TEST(FailingMaintenance, AdvancesTheDayOncePerDateAndTheCallersStillPlay) {
  tw_test::TempDir dir;
  // A league member whose archivers are missing: the door alone in its folder.
  std::filesystem::create_directory("bin");
  std::filesystem::copy_file(program(), "bin/QAX_FC");
  tournament({{"Pat", "Pat Plays", 0, 50}}, 3);
  write_file("INTERBBS.CFG", "LinkWith 1:1/0\nLinkNumber 1\nLinkName Hub\n");
  write_file("QAX_FC_D.DAT", "01/01/80\n");  // a new date
  auto door = [&](std::vector<std::string> args, Transport t) {
    tw_harness::Options o = run(dir, args, t);
    o.argv[0] = dir.path() + "/bin/QAX_FC";
    o.env.push_back("PATH=/usr/bin:/bin");
    return o;
  };
  for (int visit = 0; visit < 3; ++visit) {
    SCOPED_TRACE(visit);
    Harness h(door({"-L", "-C"}, Transport::kPty));
    to_menu(h, "Pat Plays");
    if (visit == 0) {
      EXPECT_NE(h.raw_output().find("ERROR: PKZIP.EXE cannot be run"), std::string::npos);
    }
    quit(h);
  }
  EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(4));  // once, not once per start
  EXPECT_EQ(read_file("QAX_FC_D.DAT"), players::today_date_text() + "\n");
  EXPECT_EQ(tw_test::record_in_file(0).last_day, 4);
  std::string log = door_log();
  EXPECT_NE(log.find("ERROR: PKZIP.EXE cannot be run; the league packages were not processed"), std::string::npos);
  EXPECT_NE(log.find("ERROR: the daily maintenance did not finish all its steps"), std::string::npos);

  // The sysop's batch run shows it and fails.
  Harness m(door({"MAINTAIN"}, Transport::kPipes));
  EXPECT_EQ(m.wait_exit(kWait), 255);
  EXPECT_NE(m.raw_output().find("ERROR: PKZIP.EXE cannot be run"), std::string::npos);
  EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(5));  // MAINTAIN always advances
}

// ---------------------------------------------------------------- settings

TEST(BadSettings, NeverDeletePlayers) {
  // Day 1: a length read as 1 (or as -5) would end the tournament now.
  const char* lengths[] = {"-5", "1e9", "abc", ""};
  for (const char* length : lengths) {
    SCOPED_TRACE(length);
    tw_test::TempDir dir;
    tournament({{"Ann", "Ann Old", 0, 900}}, 1, config("5", length));
    Harness h(run(dir, {"MAINTAIN"}, Transport::kPipes));
    EXPECT_EQ(h.wait_exit(kWait), 0);
    const std::string said =
        std::string("ERROR in QAX_FC.CFG: Length must be a whole number of days from 0 (no end) to ") +
        "32767, not \"" + length + "\"; the length stays 0";
    // On the screen (where the long line wraps) and in the log.
    EXPECT_NE(h.raw_output().find(said.substr(0, 60)), std::string::npos) << h.raw_output();
    EXPECT_NE(door_log().find(said), std::string::npos) << door_log();
    EXPECT_EQ(tw_test::record_in_file(0).handle, std::string("Ann"));
    EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(2));
  }
}

TEST(BadSettings, AMissingOrUnreadableConfigurationIsToldAndPlaysFiveGames) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: none
    const char* said;
  } cases[] = {
      {"no file", nullptr, "ERROR: QAX_FC.CFG was not found: the door runs with MaxGames 5 and Length 0"},
      {"garbage",
       "\x7f"
       "ELF\x02\x01\x01 binary junk\n",
       "ERROR: QAX_FC.CFG has no MaxGames line: 5 games a day"},
      {"MaxGames abc", "MaxGames abc\n", "ERROR in QAX_FC.CFG: MaxGames must be a whole number from -1 (no limit)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tw_test::TempDir dir;
    tournament({{"Ann", "Ann Old", 0, 900}}, 1);
    if (c.file)
      write_file("QAX_FC.CFG", c.file);
    else
      std::filesystem::remove("QAX_FC.CFG");
    Harness h(local(dir, 1));
    ASSERT_TRUE(h.wait_for_output(c.said, kWait)) << h.raw_output();
    // At the console the problem stays on the screen until a key.
    ASSERT_TRUE(h.wait_for_text("Press any key", kWait)) << h.screen_text();
    h.pump(300);
    EXPECT_TRUE(h.contains(std::string(c.said).substr(0, 40))) << h.screen_text();
    EXPECT_FALSE(h.contains("Please enter your name:"));
    h.send(" ");
    to_menu(h, "Ann Old");
    h.send("I");
    ASSERT_TRUE(h.wait_for_text("ules of the Tournament", kWait));
    h.send("R");
    ASSERT_TRUE(h.wait_for_text("Maximum Games/Day : 5", kWait)) << h.screen_text();
    h.send(" ");
    ASSERT_TRUE(h.wait_for_text("ules of the Tournament", kWait));
    h.send("Q");
    ASSERT_TRUE(h.wait_for_text("Which:", kWait));
    quit(h);
    EXPECT_NE(door_log().find(c.said), std::string::npos);
  }
}

TEST(BadSettings, ACallerNeverSeesThemTheSysopsSideDoes) {
  tw_test::TempDir dir;
  tournament({{"Ann", "Ann Old", 0, 900}}, 1, config("abc", "-5"));
  write_file("DOOR32.SYS", "0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n1\r\nAnn Old\r\nAnn\r\n10\r\n60\r\n1\r\n2\r\n");
  Harness h(run(dir, {"-N", "2", "-D", "DOOR32.SYS"}, Transport::kPipes));
  ASSERT_TRUE(h.wait_for_text("Which:", kWait)) << h.screen_text();
  quit(h);
  EXPECT_EQ(h.raw_output().find("ERROR in QAX_FC.CFG"), std::string::npos) << h.raw_output();
  EXPECT_NE(h.stderr_text().find("QAX_FC: 2 problems in the configuration, written to QAX2.LOG (QAX_FC CHECK lists "
                                 "them)\n"),
            std::string::npos)
      << h.stderr_text();
  EXPECT_NE(door_log().find("ERROR in QAX_FC.CFG: MaxGames must be a whole number"), std::string::npos);
  EXPECT_NE(door_log().find("ERROR in QAX_FC.CFG: Length must be a whole number"), std::string::npos);

  // A batch run lists each on standard error, for cron's mail.
  Harness m(run(dir, {"BULLETINS"}, Transport::kPipes));
  EXPECT_EQ(m.wait_exit(kWait), 0);
  EXPECT_NE(m.stderr_text().find("ERROR in QAX_FC.CFG: MaxGames must be"), std::string::npos) << m.stderr_text();
  EXPECT_NE(m.stderr_text().find("ERROR in QAX_FC.CFG: Length must be"), std::string::npos) << m.stderr_text();
}

// ---------------------------------------------------------------- mode words

TEST(ModeWords, ADropFilePathNeverStartsASysopTool) {
  for (const char* folder : {"configs/node1", "undelete/node1", "maintain", "bbs/OUTBOUNDX"}) {
    SCOPED_TRACE(folder);
    tw_test::TempDir dir;
    tournament({{"Ann", "Ann Old", 0, 900}}, 1);
    std::filesystem::create_directories(folder);
    write_file(std::string(folder) + "/DOOR32.SYS",
               "0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n1\r\nAda Lovelace\r\nAda\r\n10\r\n60\r\n1\r\n1\r\n");
    Harness h(run(dir, {"-D", dir.path() + "/" + folder + "/DOOR32.SYS"}, Transport::kPipes));
    // A door run for the caller: the join question, not the editor or the deletion.
    ASSERT_TRUE(h.wait_for_text("Would you like to join the Tournament", kWait)) << h.screen_text();
    h.hang_up();
    EXPECT_EQ(h.wait_exit(kWait), 0);
    EXPECT_EQ(tw_test::record_in_file(0).handle, std::string("Ann"));
    EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(1));  // MAINTAIN did not run
  }
}

// ---------------------------------------------------------------- the daily maintenance lock

// Holds QAX_FC_D.LCK as another node in the middle of its maintenance would.
class LockHolder {
 public:
  LockHolder() { EXPECT_EQ(plat::try_lock_file("QAX_FC_D.LCK", &handle_, nullptr), plat::LockTry::kTaken); }
  ~LockHolder() { release(); }
  void release() {
    plat::close_handle(handle_);
    handle_ = -1;
  }

 private:
  int handle_ = -1;
};

TEST(MaintenanceLock, EveryWaitEndsAtAHangUpOrSigterm) {
  enum How { kSigterm, kPtyHangUp, kLineDrops, kBatchSigterm };
  for (How how : {kSigterm, kPtyHangUp, kLineDrops, kBatchSigterm}) {
    SCOPED_TRACE(how);
    tw_test::TempDir dir;
    tournament({{"Ann", "Ann Old", 0, 900}}, 1);
    write_file("QAX_FC_D.DAT", "01/01/80\n");  // due: the holder is maintaining
    write_file("DOOR32.SYS", "0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n1\r\nAnn Old\r\nAnn\r\n10\r\n60\r\n1\r\n1\r\n");
    LockHolder other;
    std::unique_ptr<Harness> h;
    if (how == kLineDrops)
      h = std::make_unique<Harness>(run(dir, {"-D", "DOOR32.SYS"}, Transport::kPipes));
    else if (how == kBatchSigterm)
      h = std::make_unique<Harness>(run(dir, {"ROUTE"}, Transport::kPipes));
    else
      h = std::make_unique<Harness>(local(dir, 1));
    if (how == kSigterm || how == kPtyHangUp) sign_on(*h, "Ann Old");
    if (how != kBatchSigterm) {
      ASSERT_TRUE(h->wait_for_text("Please wait, doing daily maintenance...", kWait)) << h->screen_text();
    }
    h->pump(300);
    ASSERT_TRUE(h->running());  // still waiting for the other node
    if (how == kSigterm || how == kBatchSigterm)
      h->signal(SIGTERM);
    else
      h->hang_up();
    // Ends at once, not after the quarter of an hour the lock may be waited for.
    EXPECT_EQ(h->wait_exit(kWait), 0);
    EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(1));
    EXPECT_FALSE(exists("ONLINE.1"));
  }
}

TEST(MaintenanceLock, PleaseWaitOnlyWhileAMaintenanceRuns) {
  tw_test::TempDir dir;
  tournament({{"Ann", "Ann Old", 0, 900}}, 1);  // today's maintenance is done
  LockHolder other;                             // a node only looking at the date
  Harness h(local(dir, 1));
  sign_on(h, "Ann Old");
  h.pump(1000);
  ASSERT_TRUE(h.running());
  other.release();
  ASSERT_TRUE(h.wait_for_text("Which:", kWait)) << h.screen_text();
  EXPECT_EQ(h.raw_output().find("Please wait"), std::string::npos);
  quit(h);
}

// A lock file this user may not open: the run says which file and why and ends.
TEST(MaintenanceLock, AnUnopenableLockFileIsAnErrorNotAWait) {
  struct Case {
    const char* name;
    bool read_only_folder;
  } cases[] = {{"owned by root, private", false}, {"a read-only folder", true}};
  bool root = geteuid() == 0;
  if (root && !std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to run as another user";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tw_test::TempDir dir;
    tournament({{"Ann", "Ann Old", 0, 900}}, 1);
    if (c.read_only_folder) {
      chmod(dir.path().c_str(), 0555);
    } else {
      write_file("QAX_FC_D.LCK", "");
      chmod("QAX_FC_D.LCK", 0600);
      chmod(dir.path().c_str(), 0777);
      if (!root) GTEST_SKIP() << "needs a file of another user";
    }
    tw_harness::Options o = run(dir, {"-L", "-C"}, Transport::kPipes);
    if (root)
      o.argv.insert(o.argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    Harness h(o);
    sign_on(h, "Ann Old");
    EXPECT_EQ(h.wait_exit(kWait), 1);
    const std::string said = "ERROR OPENING ./QAX_FC_D.LCK: Permission denied";
    EXPECT_NE(h.raw_output().find(said), std::string::npos) << h.raw_output();
    EXPECT_NE(h.stderr_text().find(said), std::string::npos) << h.stderr_text();
    EXPECT_EQ(h.raw_output().find("Please wait"), std::string::npos);
    if (!c.read_only_folder) {
      EXPECT_NE(door_log().find("ERROR Opening: ./QAX_FC_D.LCK: Permission denied"), std::string::npos);
    }
    chmod(dir.path().c_str(), 0700);
  }
}

}  // namespace
