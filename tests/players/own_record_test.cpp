// The caller's own record goes back only into the player file it came from
// and only over the same player; one player on one node; a newcomer gets no
// message files of an earlier holder of the number.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "fixture.h"
#include "platform/platform.h"

using namespace players_test;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

// Ann (0) and Bob (1); Bob is the caller, on day 4 of the tournament.
void bob_in_the_door(DataDir& d) {
  write_players({{"Ann", "Ann Old", 2, 900}, {"Bob", "Bob Bee", 0, 500}});
  players::PlayerRecord bob = record_in_file(1);
  bob.last_day = 3;
  bob.games_today = 4;
  std::string all = read_file("PLAYER.DAT");
  write_file("PLAYER.DAT", all.substr(0, players::kPlayerRecordSize) + packed(bob));
  d.players.current_day = 4;
  d.config.league.this_bbs_number = 2;
  ASSERT_EQ(players::claim_own_record(d.players, 1, "BOB BEE").value,
            players::SaveResult::kSaved);  // the name as the drop file spells it
}

TEST(OwnRecord, TheClaimReadiesTheRecordForTheVisit) {
  DataDir d;
  bob_in_the_door(d);
  const players::PlayerRecord& bob = d.players.current;
  EXPECT_EQ(bob.record_number, 1);
  EXPECT_EQ(bob.games_today, 0);  // a new day
  EXPECT_EQ(bob.last_day, 4);
  EXPECT_EQ(bob.bbs_number, 2);  // 0 became this BBS
  EXPECT_EQ(packed(record_in_file(1)), packed(bob));
  // Not a live record of that name: nothing written.
  const std::string before = read_file("PLAYER.DAT");
  EXPECT_EQ(players::claim_own_record(d.players, 1, "Ann Old").value, players::SaveResult::kRecordGone);
  EXPECT_EQ(players::claim_own_record(d.players, 5, "Bob Bee").value, players::SaveResult::kRecordGone);
  EXPECT_EQ(read_file("PLAYER.DAT"), before);
}

TEST(OwnRecord, GoesBackOnlyIntoItsOwnFileOverItsOwnPlayer) {
  struct Case {
    const char* name;
    void (*meanwhile)();
    players::SaveResult result;
  } cases[] = {
      {"nothing happened", [] {}, players::SaveResult::kSaved},
      {"the tournament ended", [] { std::remove("PLAYER.DAT"); }, players::SaveResult::kFileReplaced},
      {"a new player file, even with Bob at the same place",
       [] {
         write_file("NEW.DAT", read_file("PLAYER.DAT"));
         plat::rename_file("NEW.DAT", "PLAYER.DAT");
       },
       players::SaveResult::kFileReplaced},
      {"the file got shorter",
       [] { write_file("PLAYER.DAT", read_file("PLAYER.DAT").substr(0, players::kPlayerRecordSize)); },
       players::SaveResult::kFileReplaced},
      {"the sysop deleted Bob",
       [] {
         players::PlayerRecord r = record_in_file(1);
         core::set_field(r.handle, sizeof r.handle, "Deleted");
         EXPECT_FALSE(players::write_record(r, 1, players::RecordFile::kPlayer).halt);
       },
       players::SaveResult::kRecordGone},
      {"another player in the slot",
       [] {
         EXPECT_FALSE(players::write_record(make_record({"Cy", "Cy New"}, 1), 1, players::RecordFile::kPlayer).halt);
       },
       players::SaveResult::kRecordGone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataDir d;
    bob_in_the_door(d);
    d.players.current.wealth = 12345;  // played meanwhile
    c.meanwhile();
    bool had_file = exists("PLAYER.DAT");
    const std::string before = read_file("PLAYER.DAT");
    EXPECT_EQ(players::check_current_player(d.players), c.result);
    EXPECT_EQ(players::save_current_player(d.players).value, c.result);
    EXPECT_EQ(exists("PLAYER.DAT"), had_file);  // never made anew
    if (c.result == players::SaveResult::kSaved)
      EXPECT_EQ(record_in_file(1).wealth, 12345u);
    else
      EXPECT_EQ(read_file("PLAYER.DAT"), before);
  }
}

TEST(NewRecord, ANewcomerGetsNoMessagesOfAnEarlierHolderOfTheNumber) {
  DataDir d;
  write_players({{"Ann", "Ann Old"}, {"Deleted", "Bob Bee"}});
  for (const char* f : {"0.MSG", "1.MSG", "1.TMP", "2.MSG"}) write_file(f, "x");
  players::PlayerRecord cy = make_record({"Cy", "Cy New"}, 0);
  ASSERT_EQ(players::write_new_record(d.players, &cy).value, 1);
  EXPECT_FALSE(exists("1.MSG"));
  EXPECT_FALSE(exists("1.TMP"));
  for (const char* f : {"0.MSG", "2.MSG"}) EXPECT_TRUE(exists(f)) << f;  // other numbers' files stay
  // The join remembers its player file: Cy's record goes back there.
  d.players.current = cy;
  EXPECT_EQ(players::save_current_player(d.players).value, players::SaveResult::kSaved);
}

// ---------------------------------------------------------------- online files

// Another node with `who` in the door: a process that claims its online
// file and keeps it until told to go.
class OtherNode {
 public:
  OtherNode(players::Context& ctx, const players::PlayerRecord& who, int16_t node) {
    int ready[2], go[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(go), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      int code = players::claim_online(ctx, who, node).value == -1 ? 0 : 2;
      char c = 'x';
      if (write(ready[1], &c, 1) != 1) _exit(3);
      if (read(go[0], &c, 1) < 0) _exit(4);
      _exit(code);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char c;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
  }
  ~OtherNode() {
    close(go_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

TEST(Online, OnePlayerOnOneNode) {
  DataDir d;
  players::PlayerRecord sam = make_record({"Sam", "Sam Same"}, 0);
  players::PlayerRecord tia = make_record({"Tia", "Tia Two"}, 1);
  {
    OtherNode node1(d.players, sam, 1);
    EXPECT_TRUE(exists("ONLINE.1"));
    EXPECT_EQ(players::claim_online(d.players, sam, 2).value, 1);   // Sam is on node 1
    EXPECT_FALSE(exists("ONLINE.2"));                               // nothing written for the refused login
    EXPECT_EQ(players::claim_online(d.players, tia, 2).value, -1);  // somebody else comes in
    EXPECT_EQ(read_file("ONLINE.2"), packed(tia).substr(0, 36));
    players::release_online(d.players, 2);
    EXPECT_FALSE(exists("ONLINE.2"));
    // A batch run on node 1 does not take away a running door's file.
    players::release_online(d.players, 1);
    EXPECT_TRUE(exists("ONLINE.1"));
  }
  // Node 1 is gone without removing its file: it no longer counts.
  ASSERT_TRUE(exists("ONLINE.1"));
  EXPECT_EQ(players::claim_online(d.players, sam, 2).value, -1);
  EXPECT_FALSE(exists("ONLINE.1"));
  EXPECT_EQ(read_file("ONLINE.2"), packed(sam).substr(0, 36));
  players::release_online(d.players, 2);
}

}  // namespace
