// One player, one game, whatever the BBS does with its nodes: a node given
// to the next caller while its last door still runs, doors that have no
// node number, and a player file another process holds when a caller
// leaves. Through the real program, several at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "door_fixture.h"

using namespace door_test;
using tw_harness::Harness;
using tw_test::exists;
using tw_test::read_file;

namespace {

// The online files of the folder (ONLINE.*), by name.
std::vector<std::string> online_files() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind("ONLINE.", 0) == 0) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A door without a node number: no -N, and none from a drop file.
tw_harness::Options nodeless(const tw_test::TempDir& dir) { return run(dir, {"-L", "-C"}); }

// From the menu: a game dealt, then put aside (S) and back to the menu,
// which writes the record.
void play_and_save(Harness& h) {
  h.send("P");
  ASSERT_TRUE(h.wait_for_text("Do you need instructions", kWait)) << h.screen_text();
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Move: ? to ?", kWait)) << h.screen_text();
  h.send("Q");
  ASSERT_TRUE(h.wait_for_text("o back to the game", kWait)) << h.screen_text();
  h.send("S");
  ASSERT_TRUE(h.wait_for_text("Come back when you want to continue.", kWait)) << h.screen_text();
  h.send(" ");
  ASSERT_TRUE(h.wait_for_text("Which:", kWait)) << h.screen_text();
}

// Holds PLAYER.DAT as another process would (a league run merging players).
class HeldPlayerFile {
 public:
  HeldPlayerFile() : fd_(open("PLAYER.DAT", O_RDWR)) { EXPECT_EQ(flock(fd_, LOCK_EX), 0); }
  ~HeldPlayerFile() { let_go(); }
  void let_go() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// ---------------------------------------------------------------- a node given out again

// The BBS did not end Sam's door after he hung up and gave node 1 to the
// next caller; Sam called again and came in on node 2 and played. When the
// old door ends at last, Sam's game from node 2 stays.
TEST(ReusedNode, AnEarlierDoorThatOutlivedItsCallerWritesNothingBack) {
  tw_test::TempDir dir;
  tournament({{"Sam", "Sam Same", 0, 50}, {"Tia", "Tia Two", 0, 70}}, 2);
  const int16_t games = tw_test::record_in_file(0).game_count;
  Harness stale(local(dir, 1));
  to_menu(stale, "Sam Same");  // ... and the caller is gone; the door waits for keys
  Harness next(local(dir, 1));
  to_menu(next, "Tia Two");
  EXPECT_EQ(read_file("ONLINE.1").substr(0, 4), std::string("Tia\0", 4));

  Harness again(local(dir, 2));
  to_menu(again, "Sam Same");  // not held off by the door that lost its node
  play_and_save(again);
  quit(again);
  ASSERT_EQ(tw_test::record_in_file(0).game_count, games + 1);

  stale.hang_up();
  EXPECT_EQ(stale.wait_exit(kWait), 0);
  players::PlayerRecord sam = tw_test::record_in_file(0);
  EXPECT_EQ(sam.game_count, games + 1);  // the game from node 2
  EXPECT_EQ(sam.saved_game, 1);
  EXPECT_NE(door_log().find("ONLINE.1 was still held by an earlier door on this node: taken over"), std::string::npos);
  EXPECT_NE(door_log().find("Sam Same's record was not written back: another door took this node over"),
            std::string::npos)
      << door_log();
  // The old door took nothing of the new one's with it.
  EXPECT_EQ(read_file("ONLINE.1").substr(0, 4), std::string("Tia\0", 4));
  quit(next);
  EXPECT_TRUE(online_files().empty());
}

// ---------------------------------------------------------------- doors without a node number

TEST(NodeZero, OnePlayerIsLetInOnceThroughDoorsWithoutANodeNumber) {
  tw_test::TempDir dir;
  tournament({{"Sam", "Sam Same", 0, 50}, {"Tia", "Tia Two", 0, 70}}, 2);
  Harness first(nodeless(dir));
  to_menu(first, "Sam Same");
  const std::string before = read_file("PLAYER.DAT");

  Harness second(nodeless(dir));
  sign_on(second, "Sam Same");
  ASSERT_TRUE(second.wait_for_text("You are already playing Tarnwick v1.10 on another node.", kWait))
      << second.screen_text();
  second.send(" ");
  EXPECT_EQ(second.wait_exit(kWait), 0);
  EXPECT_EQ(read_file("PLAYER.DAT"), before);

  // Another player on a third such door comes in, under a name of its own.
  Harness other(nodeless(dir));
  to_menu(other, "Tia Two");
  std::vector<std::string> files = online_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "ONLINE.0");
  EXPECT_EQ(files[1], "ONLINE.0." + std::to_string(other.pid()));

  quit(first);
  EXPECT_EQ(online_files(), std::vector<std::string>{"ONLINE.0." + std::to_string(other.pid())});
  Harness back(nodeless(dir));  // Sam's first visit is over: in he comes
  to_menu(back, "Sam Same");
  quit(back);
  quit(other);
  EXPECT_TRUE(online_files().empty());
}

// ---------------------------------------------------------------- the save at the end

// Sam hangs up in the middle of a game while another process holds the
// player file for longer than the usual retries: the door waits and saves.
TEST(ExitSave, APlayerFileHeldForAWhileStillGetsTheGame) {
  tw_test::TempDir dir;
  tournament({{"Sam", "Sam Same", 0, 50}}, 2);
  const int16_t games = tw_test::record_in_file(0).game_count;
  Harness h(local(dir, 1));
  to_menu(h, "Sam Same");
  h.send("P");
  ASSERT_TRUE(h.wait_for_text("Do you need instructions", kWait));
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Move: ? to ?", kWait)) << h.screen_text();
  {
    HeldPlayerFile held;
    h.hang_up();
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_TRUE(h.running());  // still trying
  }
  EXPECT_EQ(h.wait_exit(kWait), 0);
  players::PlayerRecord sam = tw_test::record_in_file(0);
  EXPECT_EQ(sam.game_count, games + 1);
  EXPECT_EQ(sam.saved_game, 1);  // the game in play, kept for the next visit
}

TEST(ExitSave, ATerminationSignalEndsTheWaitAndTheLogSaysSo) {
  tw_test::TempDir dir;
  tournament({{"Sam", "Sam Same", 0, 50}}, 2);
  Harness h(local(dir, 1));
  to_menu(h, "Sam Same");
  const std::string before = read_file("PLAYER.DAT");  // as the visit began
  h.send("P");
  ASSERT_TRUE(h.wait_for_text("Do you need instructions", kWait));
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Move: ? to ?", kWait)) << h.screen_text();
  HeldPlayerFile held;
  h.hang_up();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_TRUE(h.running());
  h.signal(SIGTERM);
  EXPECT_EQ(h.wait_exit(5000), 1);  // the player file: the exit code of a player file that cannot be opened
  held.let_go();
  EXPECT_EQ(read_file("PLAYER.DAT"), before);
  EXPECT_NE(door_log().find("Sam Same's record was not written back: PLAYER.DAT stayed held by another process"),
            std::string::npos)
      << door_log();
}

}  // namespace
