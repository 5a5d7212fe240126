#include <gtest/gtest.h>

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

TEST(ConfigFile, PositionNotKeywordDecides) {
  // An empty SysOp name: every later field still comes from its own line.
  std::string text =
      "SysopName\nSystemName Board\nWrongWord /x/\nMaxGames 9\nLength 0\nLeague 01\nX 2:2/2\nY /n/\n"
      "DisableLogging\ncrash yes\nHold maybe\nEraseOnSend no\nZ /i/\nTotalNodes 1\n";
  door::EditorConfig c = door::read_editor_config(text);
  EXPECT_EQ(c.sysop_name, "");
  EXPECT_EQ(c.bbs_name, "Board");
  EXPECT_EQ(c.bbs_dir, "/x/");
  EXPECT_EQ(c.address, "2:2/2");
  EXPECT_FALSE(c.logging);
  EXPECT_TRUE(c.crash);
  EXPECT_FALSE(c.hold);
  EXPECT_FALSE(c.erase);
  EXPECT_EQ(c.inbound_dir, "/i/");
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

TEST_F(EditorScreen, LongDirectoryShowsCutButIsWrittenWhole) {
  std::string dir = "/" + std::string(60, 'a') + "/";
  tw_test::write_file("QAX_FC.CFG", "SysopName a\nSystemName b\nBBSDir " + dir + "\n");
  run({"Q", "Y"});
  EXPECT_FALSE(od_testing::screen_contains(dir));
  EXPECT_TRUE(od_testing::screen_contains(dir.substr(0, 40)));
  EXPECT_NE(tw_test::read_file("QAX_FC.CFG").find("BBSDir " + dir + "\n"), std::string::npos);
}

}  // namespace
