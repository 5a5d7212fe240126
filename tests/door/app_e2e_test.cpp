#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "harness/pty_harness.h"
#include "players/record.h"
#include "support/player_files.h"
#include "support/support.h"

namespace {

const char* kConfig =
    "SysopName Test Sysop\n"
    "SystemName Test Board\n"
    "BBSDir ./\n"
    "MaxGames 5\n"
    "Length 10\n"
    "League 001\n"
    "ThisBBSAddress 1:1/0\n"
    "NetMailDir ./netmail/\n"
    ";DisableLogging\n"
    "Crash No\n"
    "Hold No\n"
    "EraseOnSend Yes\n"
    "InboundDir ./inbound/\n"
    "TotalNodes 1\n";

tw_harness::Options local_door(const tw_test::TempDir& dir) {
  tw_harness::Options o;
  o.argv = {tw_test::bin_dir() + "/QAX_FC", "-L", "-C"};
  o.cwd = dir.path();
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  return o;
}

// Signs on in local mode and joins as a new player, up to the instructions answer.
void sign_on_and_join(tw_harness::Harness& h, const std::string& name, const std::string& handle) {
  ASSERT_TRUE(h.wait_for_text("Please enter your name:"));
  h.send_line(name);
  ASSERT_TRUE(h.wait_for_text("Would you like to join the Tournament"));
  h.send("Y");
  ASSERT_TRUE(h.wait_for_text("Please enter the handle you want to use:"));
  h.send_line(handle);
  ASSERT_TRUE(h.wait_for_text("Would you like to read the instructions"));
  h.send("N");
}

// The same, on to the main menu.
void join(tw_harness::Harness& h, const std::string& name, const std::string& handle) {
  sign_on_and_join(h, name, handle);
  ASSERT_TRUE(h.wait_for_text("Which:"));
}

// Cards on the home piles: each home cell holds the top card of a pile built from the Ace.
int cards_home(const players::PlayerRecord& r) {
  int n = 0;
  for (uint8_t code : r.home_cells) {
    if (code == 0) continue;
    int rank = code % 13;  // 0 is the Ace
    n += rank + 1;
  }
  return n;
}

TEST(LocalTournament, JoinPlayForfeitListAndQuit) {
  tw_test::TempDir dir;
  tw_test::write_file("QAX_FC.CFG", kConfig);
  tw_harness::Harness h(local_door(dir));
  join(h, "Carol Dane", "Carol");

  // Keys outside the menu's set are not taken; a small letter is its capital.
  h.send("X");
  h.send("p");
  ASSERT_TRUE(h.wait_for_text("Do you need instructions"));
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("KEYS:"));
  h.send("Q");
  ASSERT_TRUE(h.wait_for_text("ave or"));
  h.send("F");
  ASSERT_TRUE(h.wait_for_text("To bad, you lost that game"));
  EXPECT_TRUE(h.contains(" 0% Win Ratio"));
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Which:"));

  h.send("L");
  ASSERT_TRUE(h.wait_for_text("Press any key to continue"));
  int row = h.find_row("Carol");
  ASSERT_NE(row, 0);
  EXPECT_NE(h.row(row).find("Test Board"), std::string::npos);
  h.send(" ");
  ASSERT_TRUE(h.wait_for_text("Which:"));
  h.send("Q");
  ASSERT_TRUE(h.wait_for_text("Press any key to continue"));
  h.send(" ");
  EXPECT_EQ(h.wait_exit(), 0);

  // The record, field by field at its offsets.
  ASSERT_EQ(tw_test::file_size("PLAYER.DAT"), static_cast<long long>(players::kPlayerRecordSize));
  std::string raw = tw_test::read_file("PLAYER.DAT");
  EXPECT_EQ(std::string(raw.c_str() + 0), "Carol");
  EXPECT_EQ(std::string(raw.c_str() + 21), "Carol Dane");
  players::PlayerRecord r = tw_test::record_in_file(0);
  EXPECT_EQ(r.bbs_number, 0);
  EXPECT_EQ(r.last_day, 1);  // the first run of the day advanced it to 1
  EXPECT_EQ(r.record_number, 0);
  EXPECT_EQ(r.game_count, 1);
  EXPECT_EQ(r.games_today, 1);
  EXPECT_EQ(r.win_count, 0);
  EXPECT_EQ(r.saved_game, 0);
  // Only the cards that went home on their own earned anything.
  EXPECT_EQ(r.wealth, static_cast<uint32_t>(cards_home(r)));
  for (uint8_t b : r.reserved) EXPECT_EQ(b, 0);
  EXPECT_FALSE(tw_test::exists("ONLINE.0"));
  EXPECT_EQ(tw_test::read_file("CURRENT.DAY").substr(0, 2), std::string("\x01\x00", 2));
}

TEST(LocalTournament, MenuKeysThatOnlyRedrawAndTheInformationSubmenu) {
  tw_test::TempDir dir;
  tw_test::write_file("QAX_FC.CFG", kConfig);
  tw_harness::Harness h(local_door(dir));
  join(h, "Dan Eel", "Dan");
  for (const char* key : {"R", "T", "|", "!"}) {
    h.send(key);
    ASSERT_TRUE(h.wait_for_text("Which:")) << key;
    EXPECT_TRUE(h.contains("P)lay the Game")) << key;
  }
  h.send("I");
  ASSERT_TRUE(h.wait_for_text("ules of the Tournament"));
  h.send("R");
  ASSERT_TRUE(h.wait_for_text("Maximum Games/Day"));
  EXPECT_TRUE(h.contains("Tournament Length : 10 days"));
  EXPECT_TRUE(h.contains("Current Day       : 1"));
  EXPECT_TRUE(h.contains("Maximum Games/Day : 5"));
  h.send(" ");
  ASSERT_TRUE(h.wait_for_text("ules of the Tournament"));
  h.send("\r");  // Enter leaves the submenu
  ASSERT_TRUE(h.wait_for_text("P)lay the Game"));
  h.send("Q");
  ASSERT_TRUE(h.wait_for_text("Press any key to continue"));
  h.send(" ");
  EXPECT_EQ(h.wait_exit(), 0);
}

TEST(LocalTournament, ATerminalThatAnswersCtrlEIsWarnedOnce) {
  tw_test::TempDir dir;
  tw_test::write_file("QAX_FC.CFG", kConfig);
  // The door sends ENQ; this terminal answers it with an answerback string
  // the moment it arrives (the door listens for half a second).
  tw_harness::Options o = local_door(dir);
  o.answerback = "VT100-ANSWERBACK";
  tw_harness::Harness h(o);
  sign_on_and_join(h, "Eve Fox", "Eve");
  ASSERT_TRUE(h.wait_for_output("\x05"));
  ASSERT_TRUE(h.wait_for_text("*** ATTENTION ***"));

  EXPECT_TRUE(h.wait_for_text("Ctrl-E (ENQ) for the 'club' card symbol"));  // a later write than the first line
  h.send(" ");
  ASSERT_TRUE(h.wait_for_text("Which:"));
  EXPECT_FALSE(h.contains("ATTENTION"));
  h.send("Q");
  ASSERT_TRUE(h.wait_for_text("Press any key to continue"));
  h.send(" ");
  EXPECT_EQ(h.wait_exit(), 0);
}

TEST(LocalTournament, ATerminalThatStaysSilentSeesNoWarning) {
  tw_test::TempDir dir;
  tw_test::write_file("QAX_FC.CFG", kConfig);
  tw_harness::Harness h(local_door(dir));
  join(h, "Fay Gold", "Fay");
  EXPECT_EQ(h.raw_output().find("ATTENTION"), std::string::npos);
  h.send("Q");
  ASSERT_TRUE(h.wait_for_text("Press any key to continue"));
  h.send(" ");
  EXPECT_EQ(h.wait_exit(), 0);
}

}  // namespace
