#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>

#include "door/app.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "platform/platform.h"
#include "support/support.h"

namespace {

const char* kSample =
    "SysopName Jo Sysop\n"
    "SystemName The Board\n"
    "BBSDir /bbs/node1/\n"
    "MaxGames 3\n"
    "Length 30\n"
    "League ABC\n"
    "ThisBBSAddress 1:234/56\n"
    "NetMailDir /fd/netmail/\n"
    ";DisableLogging\n"
    "Crash No\n"
    "Hold Yes\n"
    "EraseOnSend No\n"
    "InboundDir /fd/inbound/\n"
    "TotalNodes 4\n";

TEST(ConfigFile, ReadsByPositionAndWritesTheSameFourteenLines) {
  door::EditorConfig c = door::read_editor_config(kSample);
  EXPECT_EQ(c.sysop_name, "Jo Sysop");
  EXPECT_EQ(c.bbs_name, "The Board");
  EXPECT_EQ(c.bbs_dir, "/bbs/node1/");
  EXPECT_EQ(c.max_games, "3");
  EXPECT_EQ(c.length, "30");
  EXPECT_EQ(c.league, "ABC");
  EXPECT_EQ(c.address, "1:234/56");
  EXPECT_EQ(c.netmail_dir, "/fd/netmail/");
  EXPECT_TRUE(c.logging);
  EXPECT_FALSE(c.crash);
  EXPECT_TRUE(c.hold);
  EXPECT_FALSE(c.erase);
  EXPECT_EQ(c.inbound_dir, "/fd/inbound/");
  EXPECT_EQ(c.total_nodes, "4");
  EXPECT_EQ(door::write_editor_config(c), kSample);
}

// Read by keyword, as the door reads it at start-up: a line of another
// keyword (or a comment) is no item, and of two lines of one keyword the
// later one counts.
TEST(ConfigFile, KeywordsNotPositionsDecide) {
  std::string text =
      "SysopName\nSystemName Board\nWrongWord /x/\n; a comment\nMaxGames 9\nLength 0\nLeague 01\n"
      "ThisBBSAddress 2:2/2\nNetMailDir /n/\nDisableLogging\ncrash yes\nHold maybe\nEraseOnSend no\n"
      "InboundDir /i/\nTotalNodes 1\nMaxGames 3\n";
  door::EditorConfig c = door::read_editor_config(text);
  EXPECT_EQ(c.sysop_name, "");
  EXPECT_EQ(c.bbs_name, "Board");
  EXPECT_EQ(c.bbs_dir, "C:\\BBS\\");  // no BBSDir line
  EXPECT_EQ(c.address, "2:2/2");
  EXPECT_EQ(c.max_games, "3");
  EXPECT_FALSE(c.logging);
  EXPECT_TRUE(c.crash);
  EXPECT_FALSE(c.hold);
  EXPECT_FALSE(c.erase);
  EXPECT_EQ(c.inbound_dir, "/i/");
}

// Saving keeps every line the editor does not edit where it stood, and a
// line whose value did not change as it was written; a changed value is
// replaced in its line, a missing item added at the end.
TEST(ConfigFile, SavingKeepsTheLinesItDoesNotEdit) {
  const std::string text =
      "; Tarnwick for the Salt Cellar\r\nSYSOPNAME Jo\r\nBsoOutbound /var/spool/ftn/outb 2\r\nLength   30\r\n"
      "InactivityTimeout 600\r\n;DisableLogging\r\nCrash No\r\nMaxGames 4\r\nMaxGames 7\r\n";
  door::EditorConfig c = door::read_editor_config(text);
  EXPECT_EQ(door::update_editor_config(text, c),
            text +
                "SystemName No Board\r\nBBSDir C:\\BBS\\\r\nLeague 00\r\nThisBBSAddress 1:1/0\r\n"
                "NetMailDir C:\\FD\\NETMAIL\\\r\nInboundDir C:\\FD\\inbound\\\r\nTotalNodes 1\r\n"
                "Hold No\r\nEraseOnSend Yes\r\n");
  c.sysop_name = "Kim";
  c.max_games = "8";
  c.logging = false;
  c.crash = true;
  std::string saved = door::update_editor_config(text, c);
  EXPECT_EQ(saved.substr(0, saved.find("SystemName")),
            "; Tarnwick for the Salt Cellar\r\nSYSOPNAME Kim\r\nBsoOutbound /var/spool/ftn/outb 2\r\n"
            "Length   30\r\nInactivityTimeout 600\r\nDisableLogging\r\nCrash Yes\r\nMaxGames 4\r\n"
            "MaxGames 8\r\n");
  door::EditorConfig back = door::read_editor_config(saved);
  EXPECT_EQ(back.sysop_name, "Kim");
  EXPECT_EQ(back.max_games, "8");
  EXPECT_FALSE(back.logging);
  EXPECT_TRUE(back.crash);
  // Logging on again: the line that disabled it becomes the comment form.
  c.logging = true;
  EXPECT_NE(door::update_editor_config(saved, c).find("\r\n;DisableLogging\r\n"), std::string::npos);
}

// The values start-up refuses, with its reasons.
TEST(ConfigFile, StartUpsReasonsForABadValue) {
  struct Case {
    const char* keyword;
    const char* value;
    const char* reason;  // "" when accepted
  } cases[] = {
      {"Length", "30", ""},
      {"Length", "abc", "Length must be a whole number of days from 0 (no end) to 32767, not \"abc\""},
      {"Length", "", "Length must be a whole number of days from 0 (no end) to 32767, not \"\""},
      {"Length", "99999", "Length must be a whole number of days from 0 (no end) to 32767, not \"99999\""},
      {"MaxGames", "-1", ""},
      {"MaxGames", "", "MaxGames must be a whole number from -1 (no limit) to 32767, not \"\""},
      {"League", "A;B", "League \"A;B\" may hold only letters and digits (it ends the league's file names)"},
      {"ThisBBSAddress", "1:2", "ThisBBSAddress \"1:2\" is not a FidoNet address such as 1:234/5"},
      {"ThisBBSAddress", "1:234/56.7", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(door::start_up_problem(k.keyword, k.value), k.reason) << k.keyword << k.value;
}

TEST(ConfigFile, LongValuesAreCutAndDirectoriesKeepTheirSeparator) {
  std::string longname(90, 'n');
  std::string longdir = "/" + std::string(140, 'd') + "/";
  std::string text = "SysopName " + longname + "\nSystemName b\nBBSDir " + longdir + "\n";
  door::EditorConfig c = door::read_editor_config(text);
  EXPECT_EQ(c.sysop_name.size(), 80u);
  EXPECT_EQ(c.bbs_dir.size(), 128u);
  EXPECT_EQ(c.bbs_dir.back(), '/');
}

TEST(ConfigFile, TypedDirectoryGetsTheClosingSeparator) {
  EXPECT_EQ(door::close_directory("/doors", 128), "/doors" DIRSEP);
  EXPECT_EQ(door::close_directory("/doors/", 128), "/doors/");
  EXPECT_EQ(door::close_directory("C:\\DOORS\\", 128), "C:\\DOORS\\");
  EXPECT_EQ(door::close_directory("", 128), DIRSEP);
  std::string full(127, 'x');
  std::string closed = door::close_directory(full, 127);
  EXPECT_EQ(closed.size(), 127u);
  EXPECT_EQ(closed.back(), DIRSEP_CHAR);
}

class EditorScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    od_testing::attach_memory_caller();
    od_control.program_name = "Tarnwick v1.10";
    od_control.config_file_name = "QAX_FC.CFG";
  }
  void run(const std::vector<std::string>& keys) {
    for (const auto& k : keys) od_testing::caller().add_input(k);
    door::config_editor();
  }
  tw_test::TempDir dir;
};

TEST_F(EditorScreen, NoFileShowsTheDefaults) {
  // The caller leaves at the first prompt: the main screen stays as drawn.
  try {
    run({});
  } catch (const od_testing::ExitCalled&) {
  }
  std::string main_screen = od_testing::screen_text();
  for (const char* v : {"No Name", "No Board", "C:\\BBS\\", "Yes", "C:\\FD\\inbound\\", "C:\\FD\\NETMAIL\\", "1:1/0"})
    EXPECT_NE(main_screen.find(v), std::string::npos) << v;
}

TEST_F(EditorScreen, AdvancedMenuShowsNoNoYesByDefault) {
  try {
    run({"M"});
  } catch (const od_testing::ExitCalled&) {
  }
  EXPECT_TRUE(od_testing::screen_contains("Crash Mail ALL Messages:           No"));
  EXPECT_TRUE(od_testing::screen_contains("Hold ALL Messages:                 No"));
  EXPECT_TRUE(od_testing::screen_contains("Erase Messages After Sending:      Yes"));
}

TEST_F(EditorScreen, QuitThenNoLeavesTheFileAsItWas) {
  tw_test::write_file("QAX_FC.CFG", "SysopName Old\n");
  run({"A", "New\r", "Q", "N"});
  EXPECT_EQ(tw_test::read_file("QAX_FC.CFG"), "SysopName Old\n");
}

TEST_F(EditorScreen, EditsAreSavedInTheFixedOrder) {
  tw_test::write_file("QAX_FC.CFG", kSample);
  // Toggle logging, type a directory without its separator, letters refused at Maximum Games.
  run({"E", "D", "/doors\r", "G", "x7y\r", "Q", "\r"});
  door::EditorConfig c = door::read_editor_config(tw_test::read_file("QAX_FC.CFG"));
  EXPECT_FALSE(c.logging);
  EXPECT_EQ(c.bbs_dir, "/doors" DIRSEP);
  EXPECT_EQ(c.max_games, "7");
  std::string text = tw_test::read_file("QAX_FC.CFG");
  EXPECT_NE(text.find("\nDisableLogging\n"), std::string::npos);
}

// A value start-up would not take is refused with its reason, typed or
// read from the file; the file is saved only when every value would be taken.
TEST_F(EditorScreen, ValuesStartUpRefusesAreRefusedWithTheReason) {
  tw_test::write_file("QAX_FC.CFG", std::string(kSample) + "BsoOutbound /outb\n");
  // An empty entry at Tournament Length (Enter at once): refused, 30 stays.
  run({"H", "\r", " ", "Q", "\r"});
  EXPECT_NE(od_testing::transcript().find("Length must be a whole number of days from 0 (no end) to 32767, not \"\""),
            std::string::npos);
  EXPECT_EQ(tw_test::read_file("QAX_FC.CFG"), std::string(kSample) + "BsoOutbound /outb\n");

  // "abc" in the file: shown, but not saved until it is mended.
  std::string bad = std::string(kSample);
  bad.replace(bad.find("Length 30"), 9, "Length abc");
  tw_test::write_file("QAX_FC.CFG", bad);
  od_testing::attach_memory_caller();
  od_control.config_file_name = "QAX_FC.CFG";
  run({"Q", "Y", " ", "H", "12\r", "Q", "Y"});
  EXPECT_NE(od_testing::transcript().find("before saving"), std::string::npos);
  EXPECT_NE(od_testing::transcript().find("not \"abc\""), std::string::npos);
  std::string saved = bad;
  saved.replace(saved.find("Length abc"), 10, "Length 12");
  EXPECT_EQ(tw_test::read_file("QAX_FC.CFG"), saved);
}

#ifndef _WIN32  // a file-size limit stands in for the full disk
// Saved through a temporary file: a full disk leaves the old file whole and
// the editor says so (CONFIG then ends with code 1).
TEST_F(EditorScreen, AFullDiskLeavesTheOldFileWhole) {
  tw_test::write_file("QAX_FC.CFG", kSample);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 50;
  signal(SIGXFSZ, SIG_IGN);
  for (const auto& k : {"A", "A much longer sysop name than before\r", "Q", "Y", " "})
    od_testing::caller().add_input(k);
  setrlimit(RLIMIT_FSIZE, &small);
  bool written = door::config_editor();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(written);
  EXPECT_EQ(tw_test::read_file("QAX_FC.CFG"), kSample);
  EXPECT_TRUE(od_testing::screen_contains("ERROR: Couldn't write QAX_FC.CFG"));
  for (const auto& e : std::filesystem::directory_iterator(".")) EXPECT_EQ(e.path().filename(), "QAX_FC.CFG");
}
#endif

TEST_F(EditorScreen, LongDirectoryShowsCutButIsWrittenWhole) {
  std::string dir = "/" + std::string(60, 'a') + "/";
  tw_test::write_file("QAX_FC.CFG", "SysopName a\nSystemName b\nBBSDir " + dir + "\n");
  run({"Q", "Y"});
  EXPECT_FALSE(od_testing::screen_contains(dir));
  EXPECT_TRUE(od_testing::screen_contains(dir.substr(0, 40)));
  EXPECT_NE(tw_test::read_file("QAX_FC.CFG").find("BBSDir " + dir + "\n"), std::string::npos);
}

}  // namespace
