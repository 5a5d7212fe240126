// Player records and messages that must never be lost, leaked or handed to
// the wrong person, through the real program: several nodes at once, a
// tournament reset under a caller's feet, a full disk, deleted players.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "door_fixture.h"

using namespace door_test;
using tw_harness::Harness;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

// ---------------------------------------------------------------- a tournament reset while callers play

TEST(TournamentResetWhilePlaying, OldRecordsNeverReachTheNewPlayerFile) {
  tw_test::TempDir dir;
  // Day 5 of 5: the next maintenance ends the tournament.
  tournament({{"Ann", "Ann Old", 0, 900}, {"Bob", "Bob Bee", 0, 500}, {"Cid", "Cid Sea", 0, 300}}, 5, config("5", "5"));
  Harness bob(local(dir, 1));
  to_menu(bob, "Bob Bee");
  Harness cid(local(dir, 3));
  to_menu(cid, "Cid Sea");

  // Another node ends the tournament; a newcomer starts the new one.
  Harness maintain(run(dir, {"MAINTAIN"}, tw_harness::Transport::kPipes));
  ASSERT_EQ(maintain.wait_exit(kWait), 0) << maintain.screen_text();
  ASSERT_FALSE(exists("PLAYER.DAT"));
  Harness dee(local(dir, 2));
  join(dee, "Dee New", "Dee");
  quit(dee);
  ASSERT_EQ(records_in(), 1);
  const std::string fresh = read_file("PLAYER.DAT");

  // Bob goes back to the menu: he is told and leaves, writing nothing.
  bob.send("L");
  ASSERT_TRUE(bob.wait_for_text("Press any key to continue", kWait));
  bob.send(" ");
  ASSERT_TRUE(bob.wait_for_text("The tournament was reset on another node", kWait)) << bob.screen_text();
  EXPECT_EQ(bob.pc_attr(bob.find_row("The tournament was reset"), 1), 0x0C);
  bob.send(" ");
  EXPECT_EQ(bob.wait_exit(kWait), 0);
  // Cid hangs up: the exit handler writes nothing either.
  cid.hang_up();
  EXPECT_EQ(cid.wait_exit(kWait), 0);

  EXPECT_EQ(read_file("PLAYER.DAT"), fresh);  // no old record, no gap of zero records
  EXPECT_STREQ(tw_test::record_in_file(0).handle, "Dee");
  std::string log = door_log();
  EXPECT_NE(log.find("Bob Bee's record was not written back: the tournament was reset meanwhile"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Cid Sea's record was not written back"), std::string::npos) << log;
}

// ---------------------------------------------------------------- one player, one node

TEST(OnePlayerOneNode, ASecondLoginIsToldWhereThePlayerIs) {
  tw_test::TempDir dir;
  tournament({{"Sam", "Sam Same", 0, 50}}, 2);
  Harness first(local(dir, 1));
  to_menu(first, "Sam Same");
  const std::string before = read_file("PLAYER.DAT");

  Harness second(local(dir, 2));
  sign_on(second, "Sam Same");
  ASSERT_TRUE(second.wait_for_text("You are already playing Tarnwick v1.10 on node 1.", kWait)) << second.screen_text();
  second.send(" ");
  EXPECT_EQ(second.wait_exit(kWait), 0);
  EXPECT_EQ(read_file("PLAYER.DAT"), before);  // nothing written by the second node
  EXPECT_TRUE(exists("ONLINE.1"));
  EXPECT_FALSE(exists("ONLINE.2"));
  EXPECT_NE(door_log().find("Sam Same is already in the door on node 1: this login was refused"), std::string::npos);

  quit(first);
  EXPECT_FALSE(exists("ONLINE.1"));
  // Once the first visit is over, the player comes in on any node.
  Harness again(local(dir, 2));
  to_menu(again, "Sam Same");
  quit(again);
}

TEST(OnePlayerOneNode, TwoNodesAtTheSameMomentLetTheSamePlayerInOnce) {
  tw_test::TempDir dir;
  tournament({{"Sam", "Sam Same", 0, 50}}, 2);
  Harness a(local(dir, 1));
  Harness b(local(dir, 2));
  ASSERT_TRUE(a.wait_for_text("Please enter your name:", kWait));
  ASSERT_TRUE(b.wait_for_text("Please enter your name:", kWait));
  a.send_line("Sam Same");
  b.send_line("Sam Same");
  int in = 0, refused = 0;
  for (Harness* h : {&a, &b}) {
    for (int waited = 0; waited < kWait && !h->contains("Which:") && !h->contains("already playing"); waited += 100)
      h->pump(100);
    if (h->contains("Which:")) ++in;
    if (h->contains("already playing")) ++refused;
  }
  EXPECT_EQ(in, 1);
  EXPECT_EQ(refused, 1);
}

TEST(OnePlayerOneNode, AnOnlineFileLeftByACrashedNodeDoesNotLockThePlayerOut) {
  tw_test::TempDir dir;
  tournament({{"Sam", "Sam Same", 0, 50}}, 2);
  // Node 1 crashed with Sam in the door: its file is there, nobody holds it.
  write_file("ONLINE.1", tw_test::packed(tw_test::make_record({"Sam", "Sam Same"}, 0)).substr(0, 36));
  Harness h(local(dir, 2));
  to_menu(h, "Sam Same");
  EXPECT_FALSE(exists("ONLINE.1"));
  EXPECT_TRUE(exists("ONLINE.2"));
  quit(h);
}

// ---------------------------------------------------------------- a full disk

// Runs the door with every file it writes limited to `bytes` (a full disk
// or a file-size limit); the limit is lifted again for the test itself.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit r = old_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
    signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() { lift(); }
  void lift() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  struct rlimit old_;
};

TEST(FullDisk, AJoinThatCannotBeWrittenEndsWithAMessageAndLeavesWholeRecords) {
  tw_test::TempDir dir;
  std::vector<tw_test::Player> ten;
  static const char* names[] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"};
  for (const char* n : names) ten.push_back({n, n, 0, 10});
  tournament(ten, 1);
  const std::string before = read_file("PLAYER.DAT");
  FileSizeLimit limit(before.size() + 100);  // room for less than one more record
  Harness h(local(dir, 1));
  limit.lift();
  sign_on(h, "New Comer");
  ASSERT_TRUE(h.wait_for_text("Would you like to join the Tournament", kWait));
  h.send("Y");
  ASSERT_TRUE(h.wait_for_text("Please enter the handle you want to use:", kWait));
  h.send_line("Newbie");
  ASSERT_TRUE(h.wait_for_text("Would you like to read the instructions", kWait));
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Your record could not be saved", kWait)) << h.screen_text();
  EXPECT_TRUE(h.contains("ERROR WRITING ./PLAYER.DAT: File too large")) << h.screen_text();
  h.send(" ");
  EXPECT_EQ(h.wait_exit(kWait), 1);
  EXPECT_EQ(read_file("PLAYER.DAT"), before);  // cut back: ten whole records, no piece of an eleventh
  EXPECT_FALSE(h.contains("Which:"));          // the caller played nothing unsaved
  EXPECT_FALSE(exists("ONLINE.1"));
}

TEST(FullDisk, ABulletinThatCannotBeWrittenKeepsTheOldOneAndTheRunFails) {
  tw_test::TempDir dir;
  tournament({{"Ann", "Ann Old", 0, 900}, {"Bob", "Bob Bee", 0, 500}}, 1);
  for (const char* f : {"TOP15PLY.ASC", "TOP15PLY.ANS", "TOP15BBS.ASC", "TOP15BBS.ANS"}) write_file(f, "yesterday");
  {
    FileSizeLimit limit(200);  // smaller than any of the four
    Harness h(run(dir, {"BULLETINS"}, tw_harness::Transport::kPipes));
    limit.lift();
    EXPECT_EQ(h.wait_exit(kWait), 1);
    EXPECT_NE(h.raw_output().find("ERROR WRITING ./TOP15PLY.ASC: File too large"), std::string::npos) << h.raw_output();
  }
  for (const char* f : {"TOP15PLY.ASC", "TOP15PLY.ANS", "TOP15BBS.ASC", "TOP15BBS.ANS"})
    EXPECT_EQ(read_file(f), "yesterday") << f;
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_NE(e.path().extension(), ".TMP") << e.path();  // no temporary file left behind

  // With room, the same run writes them and succeeds.
  Harness h(run(dir, {"BULLETINS"}, tw_harness::Transport::kPipes));
  EXPECT_EQ(h.wait_exit(kWait), 0);
  EXPECT_NE(read_file("TOP15PLY.ASC").find("Ann"), std::string::npos);
}

// ---------------------------------------------------------------- private messages

TEST(PrivateMessages, DeletingAPlayerRemovesTheirMessages) {
  tw_test::TempDir dir;
  tournament({{"Ann", "Ann Old", 0, 900}, {"Bob", "Bob Bee", 0, 500}}, 1);
  write_file("1.MSG", message_record("Ann", "Ann Old", "For Bob only"));
  write_file("1.TMP", message_record("Ann", "Ann Old", "Half read"));
  write_file("0.MSG", message_record("Bob", "Bob Bee", "For Ann"));
  Harness h(run(dir, {"DELETE"}));
  ASSERT_TRUE(h.wait_for_text("Do you want to view the list of players", kWait)) << h.screen_text();
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Enter the handle of the person you want to delete:", kWait));
  h.send_line("Bob");
  ASSERT_TRUE(h.wait_for_text("Do you mean Bob", kWait)) << h.screen_text();
  h.send("Y");
  ASSERT_TRUE(h.wait_for_text("Do you want to delete this player", kWait));
  h.send("Y");
  ASSERT_TRUE(h.wait_for_text("Do you want to view the list of players", kWait));
  h.send("Q");
  EXPECT_EQ(h.wait_exit(kWait), 0);
  EXPECT_STREQ(tw_test::record_in_file(1).handle, "Deleted");
  EXPECT_FALSE(exists("1.MSG"));
  EXPECT_FALSE(exists("1.TMP"));
  EXPECT_TRUE(exists("0.MSG"));  // Ann keeps hers
}

TEST(PrivateMessages, ANewcomerNeverReadsWhatWasLeftForTheLastHolderOfTheNumber) {
  tw_test::TempDir dir;
  // Record 1 was deleted (before this version removed messages with the
  // record): its message files are still there.
  tournament({{"Ann", "Ann Old", 0, 900}, {"Deleted", "Bob Bee", 0, 500}}, 1);
  write_file("1.MSG", message_record("Ann", "Ann Old", "Bob, the code is 4711"));
  write_file("1.TMP", message_record("Ann", "Ann Old", "Bob, more secrets"));
  Harness h(local(dir, 1));
  join(h, "Cy New", "Cy");
  EXPECT_EQ(tw_test::record_in_file(1).handle, std::string("Cy"));  // the newcomer has number 1
  EXPECT_EQ(h.raw_output().find("4711"), std::string::npos);
  EXPECT_EQ(h.raw_output().find("more secrets"), std::string::npos);
  EXPECT_FALSE(exists("1.MSG"));
  EXPECT_FALSE(exists("1.TMP"));
  quit(h);
}

}  // namespace
