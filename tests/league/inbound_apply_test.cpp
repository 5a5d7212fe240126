// Applying the package files in IN for the BBS that made the package: the
// player merge, message delivery and routing time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "league/inbound_detail.h"
#include "league/league.h"
#include "league_fixture.h"
#include "messages/messages.h"
#include "players/players.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace league_test;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

using InboundApplyTest = LeagueTest;

}  // namespace

// ---------------------------------------------------------------- player merge

TEST_F(InboundApplyTest, MergeByRealNameWithTheNewerDayRule) {
  league(kTreeLeague, "1:100/2");
  run.league.inbound.maker = 3;
  players::PlayerRecord deleted = player("Deleted", "Old Timer", 3, 1, 5, 1);
  write_file("PLAYER.DAT",
             pack({player("Ann", "Ann Smith", 3, 5, 100, 0), deleted, player("Bob", "Bob Jones", 3, 5, 200, 2),
                   player("deleted", "Gone", 3, 1, 0, 3), player("DELETED", "Gone Too", 3, 1, 0, 4)}));
  std::string incoming = pack({
      player("Annie", "ANN SMITH", 3, 5, 150, 7),  // equal day: replaces
      player("Bob", "Bob Jones", 3, 4, 999, 9),    // older: ignored
      player("Cid", "Cid Kane", 3, 6, 300, 0),     // unknown: above the highest live record
      player("Dee", "Dee Lane", 3, 6, 400, 1),
      player("Cid", "cid kane", 3, 7, 350, 0),  // sees the Cid the record before added
  });
  write_file("IN/QAX_FC_P.DAT", incoming + std::string(100, 'x'));  // a cut-off record at the end

  EXPECT_FALSE(league::ApplyInboundData(run.league));

  std::vector<players::PlayerRecord> after = read_players("PLAYER.DAT");
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(tw_test::file_size("PLAYER.DAT"), 5 * 253);
  EXPECT_STREQ(after[0].handle, "Annie");
  EXPECT_EQ(after[0].wealth, 150u);
  EXPECT_EQ(after[0].record_number, 0);
  EXPECT_STREQ(after[1].handle, "Deleted");  // never reused below a live record
  EXPECT_STREQ(after[1].real_name, "Old Timer");
  EXPECT_STREQ(after[2].handle, "Bob");
  EXPECT_EQ(after[2].wealth, 200u);
  EXPECT_STREQ(after[3].handle, "Cid");
  EXPECT_EQ(after[3].record_number, 3);
  EXPECT_EQ(after[3].wealth, 350u);
  EXPECT_EQ(after[3].last_day, 7);
  EXPECT_STREQ(after[4].handle, "Dee");
  EXPECT_EQ(after[4].record_number, 4);
  EXPECT_FALSE(exists("IN/QAX_FC_P.DAT"));
  EXPECT_FALSE(run.league.inbound.part_refused);
  // One summary for the package, not a line per record.
  std::string out = output();
  EXPECT_NE(out.find("- Players received 5: added 2, updated 2, older ignored 1, refused 0"), std::string::npos) << out;
  EXPECT_EQ(out.find("Success updating"), std::string::npos);
  EXPECT_NE(log().find("Players from BBS 3 (Third): 5 received, 2 added, 2 updated, 1 older ignored, 0 refused"),
            std::string::npos)
      << log();
}

// A package speaks only for its maker: records of other BBSs are refused, a
// player of this BBS or of another member with the same real name is kept,
// and of two players with one real name the maker's own is the one updated.
TEST_F(InboundApplyTest, MergeAppliesOnlyTheMakersPlayers) {
  league(kTreeLeague, "1:100/2");
  run.league.inbound.maker = 3;
  write_file("PLAYER.DAT", pack({player("Ann", "Ann Smith", 2, 5, 100, 0), player("Old", "Olga Old", 0, 5, 10, 1),
                                 player("Kay", "Kay Lee", 1, 5, 9000, 2), player("Kay3", "Kay Lee", 3, 5, 5, 3)}));
  write_file("IN/QAX_FC_P.DAT", pack({
                                    player("Ann", "Ann Smith", 2, 9, 999999, 0),   // this BBS's: forged
                                    player("Ann3", "Ann Smith", 3, 9, 999999, 0),  // a namesake of BBS 3: kept out
                                    player("Olga", "Olga Old", 3, 9, 999999, 0),   // joined here before the league
                                    player("Kay3", "KAY LEE", 3, 9, 77, 0),        // BBS 3's Kay, not BBS 1's
                                    player("Dee", "Dee Lane", 1, 9, 999999, 0),    // BBS 1's: forged
                                }));

  EXPECT_FALSE(league::ApplyInboundData(run.league));

  std::vector<players::PlayerRecord> after = read_players("PLAYER.DAT");
  ASSERT_EQ(after.size(), 4u);
  EXPECT_STREQ(after[0].handle, "Ann");
  EXPECT_EQ(after[0].wealth, 100u);
  EXPECT_STREQ(after[1].handle, "Old");
  EXPECT_EQ(after[2].wealth, 9000u);
  EXPECT_STREQ(after[3].handle, "Kay3");
  EXPECT_EQ(after[3].wealth, 77u);
  EXPECT_TRUE(run.league.inbound.part_refused);
  std::string out = output();
  EXPECT_NE(out.find("Refused the record of Ann for BBS 2 (This Board)"), std::string::npos) << out;
  EXPECT_NE(out.find("Refused the record of Dee for BBS 1 (Coordinator)"), std::string::npos) << out;
  EXPECT_NE(out.find("Kept the player Ann Smith of this BBS"), std::string::npos) << out;
  EXPECT_NE(out.find("Kept the player Olga Old of this BBS"), std::string::npos) << out;
  EXPECT_NE(log().find("Refused the record of Dee for BBS 1 (Coordinator): the package was made by BBS 3 (Third)"),
            std::string::npos);
}

// Record numbers are 16-bit: a player file longer than 32,768 records is
// damage past record 32767. Nothing there is matched or written, and
// nothing wraps onto the records below.
TEST_F(InboundApplyTest, RecordsPast32767AreDamageNeverWrapped) {
  league(kTreeLeague, "1:100/2");
  run.league.inbound.maker = 3;
  std::vector<players::PlayerRecord> local;
  for (int i = 0; i < 32768 + 500; ++i)
    local.push_back(player("P" + std::to_string(i), "Player " + std::to_string(i), 3, 5, 1, 0));
  std::string before = pack(local);
  write_file("PLAYER.DAT", before);
  // Player 33232 lies at 32768 + 464; wrapped, his number is 464.
  write_file("IN/QAX_FC_P.DAT", pack({player("P33232", "Player 33232", 3, 9, 999, 0)}));

  EXPECT_FALSE(league::ApplyInboundData(run.league));

  EXPECT_EQ(read_file("PLAYER.DAT"), before);
  EXPECT_NE(output().find("records past record 32767"), std::string::npos);
  EXPECT_NE(output().find("The player file is full"), std::string::npos);

  // An incoming file past 32767 records: the rest is damage.
  write_file("PLAYER.DAT", "");
  std::vector<players::PlayerRecord> many(32769, player("X", "Same Name", 3, 5, 1, 0));
  many.back() = player("Late", "Late Comer", 3, 5, 1, 0);
  write_file("IN/QAX_FC_P.DAT", pack(many));
  EXPECT_FALSE(league::ApplyInboundData(run.league));
  std::vector<players::PlayerRecord> after = read_players("PLAYER.DAT");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_STREQ(after[0].real_name, "Same Name");
  EXPECT_TRUE(run.league.inbound.part_refused);
  EXPECT_NE(output().find("Refused the player records past record 32767"), std::string::npos);
}

TEST_F(InboundApplyTest, NewcomersNeverOverwriteALivePlayer) {
  league(kTreeLeague, "1:100/2");
  run.league.inbound.maker = 3;
  // Live records at 0 and 2 with a deleted one between: the next free number is 3.
  write_file("PLAYER.DAT", pack({player("Ann", "Ann Smith", 2, 5, 100, 0), player("Deleted", "X", 2, 1, 0, 1),
                                 player("Bob", "Bob Jones", 2, 5, 200, 2)}));
  write_file("IN/QAX_FC_P.DAT", pack({player("Cid", "Cid Kane", 3, 6, 300, 0)}));
  // Mail left for an earlier holder of number 3 is not handed to the newcomer.
  write_file("3.MSG", "old mail");
  write_file("3.TMP", "old mail being read");
  EXPECT_FALSE(league::ApplyInboundData(run.league));
  EXPECT_FALSE(exists("3.MSG"));
  EXPECT_FALSE(exists("3.TMP"));
  std::vector<players::PlayerRecord> after = read_players("PLAYER.DAT");
  ASSERT_EQ(after.size(), 4u);
  EXPECT_STREQ(after[1].handle, "Deleted");
  EXPECT_STREQ(after[3].handle, "Cid");

  // An empty player file takes the first newcomer at 0.
  fs::remove("PLAYER.DAT");
  write_file("IN/QAX_FC_P.DAT", pack({player("Cid", "Cid Kane", 3, 6, 300, 5)}));
  EXPECT_FALSE(league::ApplyInboundData(run.league));
  after = read_players("PLAYER.DAT");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].record_number, 0);
}

// A disk that fills up in the middle of a package: the records before the
// failing one stay written, the failing one is cut back (whole records only),
// the merge stops with the error shown and the package file is kept.
TEST_F(InboundApplyTest, AWriteThatFailsMidPackageLeavesWholeRecords) {
  league(kTreeLeague, "1:100/2");
  run.league.inbound.maker = 3;
  std::string before = pack({player("Ann", "Ann Smith", 3, 5, 100, 0), player("Bob", "Bob Jones", 3, 5, 200, 1)});
  write_file("PLAYER.DAT", before);
  write_file("IN/QAX_FC_P.DAT", pack({
                                    player("Ann", "Ann Smith", 3, 6, 111, 0),  // written over record 0
                                    player("Cid", "Cid Kane", 3, 6, 300, 0),   // fits: record 2
                                    player("Dee", "Dee Lane", 3, 6, 400, 1),   // 100 bytes of it would fit
                                    player("Bob", "Bob Jones", 3, 6, 222, 1),  // never reached
                                }));
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  limit.rlim_cur = before.size() + 253 + 100;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_FALSE(league::ApplyInboundData(run.league));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  std::vector<players::PlayerRecord> after = read_players("PLAYER.DAT");
  ASSERT_EQ(tw_test::file_size("PLAYER.DAT"), 3 * 253);
  EXPECT_EQ(after[0].wealth, 111u);
  EXPECT_EQ(after[1].wealth, 200u);
  EXPECT_STREQ(after[2].handle, "Cid");
  EXPECT_TRUE(run.league.inbound.merge_stopped);
  EXPECT_TRUE(exists("IN/QAX_FC_P.DAT"));
  std::string out = output();
  EXPECT_NE(out.find("ERROR WRITING ./PLAYER.DAT: File too large"), std::string::npos) << out;
  EXPECT_NE(out.find("- Players received 3: added 1, updated 1, older ignored 0, refused 0"), std::string::npos) << out;
}

// ---------------------------------------------------------------- messages

TEST_F(InboundApplyTest, MessagesGoToTheAddresseeByHandleAndRealName) {
  league(kTreeLeague, "1:100/2");
  run.league.inbound.maker = 3;
  write_file("PLAYER.DAT", pack({player("Ann", "Ann Smith", 2, 5, 100, 0), player("Bob", "Bob Jones", 2, 5, 900, 1)}));
  write_file("IN/QAX_FC_M.2", league_message("Bob", "Robert Jones", "Cid", "Cid Kane", 3, "not for this Bob") +
                                  league_message("bob", "BOB JONES", "Cid", "Cid Kane", 3, "Hi Bob") +
                                  league_message("Ann", "Ann Smith", "Cid", "Cid Kane", 3, "Hi Ann\r\n100%"));

  EXPECT_FALSE(league::ApplyInboundData(run.league));

  EXPECT_EQ(read_file("1.MSG"), player_message("Cid", "Cid Kane", 3, "Hi Bob"));
  EXPECT_EQ(read_file("0.MSG"), player_message("Cid", "Cid Kane", 3, "Hi Ann\r\n100%"));
  EXPECT_FALSE(exists("IN/QAX_FC_M.2"));
  EXPECT_NE(output().find("received."), std::string::npos);
}

// Only the maker's players write in its package; one who joined before the
// league file existed still writes as BBS 0 and is taken for the maker's.
// The whole message buffer, 3,750 bytes, is a text that fits.
TEST_F(InboundApplyTest, MessagesSpeakOnlyForTheMaker) {
  league(kTreeLeague, "1:100/2");
  run.league.inbound.maker = 3;
  write_file("PLAYER.DAT", pack({player("Ann", "Ann Smith", 2, 5, 100, 0)}));
  const std::string full(3750, 'f');
  write_file("IN/QAX_FC_M.2", league_message("Ann", "Ann Smith", "Cid", "Cid Kane", 3, "from BBS 3") +
                                  league_message("Ann", "Ann Smith", "Bob", "Bob Jones", 2, "posing as a local") +
                                  league_message("Ann", "Ann Smith", "Kay", "Kay Lee", 1, "posing as BBS 1") +
                                  league_message("Ann", "Ann Smith", "New", "New Player", 0, "from BBS 0") +
                                  raw_league_message("Ann", "Ann Smith", 3750, full));

  EXPECT_FALSE(league::ApplyInboundData(run.league));

  EXPECT_EQ(read_file("0.MSG"),
            player_message("Cid", "Cid Kane", 3, "from BBS 3") + player_message("New", "New Player", 3, "from BBS 0") +
                player_message("Eve", "Eve Evil", 3, "").substr(0, 74) + std::string("\xA6\x0E", 2) + full);
  EXPECT_TRUE(run.league.inbound.part_refused);
  std::string out = output();
  EXPECT_NE(out.find("Refused a message from Bob of BBS 2 (This Board)"), std::string::npos) << out;
  EXPECT_NE(out.find("Refused a message from Kay of BBS 1 (Coordinator)"), std::string::npos) << out;
  EXPECT_NE(log().find("Refused a message from Kay"), std::string::npos);

  // Without the duplicate check a player plays on every member under the
  // number of his first BBS: a player of any member may write from BBS 3.
  std::remove("0.MSG");
  league(std::string(kTreeLeague) + "Check_For_Dupes FALSE\n", "1:100/2");
  run.league.inbound.part_refused = false;
  write_file("IN/QAX_FC_M.2", league_message("Ann", "Ann Smith", "Kay", "Kay Lee", 1, "from BBS 1 via 3") +
                                  league_message("Ann", "Ann Smith", "Who", "Who Ever", 9, "from no member"));
  EXPECT_FALSE(league::ApplyInboundData(run.league));
  EXPECT_EQ(read_file("0.MSG"), player_message("Kay", "Kay Lee", 1, "from BBS 1 via 3"));
  EXPECT_TRUE(run.league.inbound.part_refused);
}

TEST_F(InboundApplyTest, DamagedMessageRecordsKeepTheOnesBefore) {
  league(kTreeLeague, "1:100/2");
  run.league.inbound.maker = 3;
  write_file("PLAYER.DAT", pack({player("Ann", "Ann Smith", 2, 5, 100, 0)}));
  struct Case {
    const char* name;
    std::string bad;
  } cases[] = {
      {"negative length", raw_league_message("Ann", "Ann Smith", -1, "abc")},
      {"longer than the message buffer", raw_league_message("Ann", "Ann Smith", 3751, std::string(3751, 'z'))},
      {"length past the end of the file", raw_league_message("Ann", "Ann Smith", 500, "short")},
      {"record cut inside its header", league_message("Ann", "Ann Smith", "Eve", "Eve", 3, "x").substr(0, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("0.MSG");
    std::string after = c.name == std::string("record cut inside its header")
                            ? ""
                            : league_message("Ann", "Ann Smith", "Cid", "Cid Kane", 3, "after");
    write_file("IN/QAX_FC_M.2", league_message("Ann", "Ann Smith", "Cid", "Cid Kane", 3, "before") + c.bad + after);
    EXPECT_FALSE(league::ApplyInboundData(run.league));
    EXPECT_EQ(read_file("0.MSG"), player_message("Cid", "Cid Kane", 3, "before"));
    EXPECT_FALSE(exists("IN/QAX_FC_M.2"));
  }
  EXPECT_NE(log().find("ERROR: Damaged message record"), std::string::npos);
}

// ---------------------------------------------------------------- routing time

TEST_F(InboundApplyTest, RoutingRecordIsCompletedAndStored) {
  league(kTreeLeague, "1:100/2");
  run.league.inbound.maker = 3;
  league::RoutingRecord sent;
  std::strcpy(sent.date, "03/05/04");
  std::strcpy(sent.time, "06:06:04");
  sent.created = static_cast<int32_t>(fixed_unix_time() - 3725);
  std::strcpy(sent.version, "1.10");
  sent.origin = 3;
  uint8_t b[league::kRoutingRecordSize];
  league::pack_routing_record(sent, b);
  write_file("IN/QAX_FC_R.DAT", std::string(reinterpret_cast<char*>(b), sizeof b));

  EXPECT_FALSE(league::ApplyInboundData(run.league));

  EXPECT_FALSE(exists("IN/QAX_FC_R.DAT"));
  std::string routes = read_file("ROUTEINF.DAT");
  ASSERT_EQ(routes.size(), 257u * 40u);
  league::RoutingRecord stored;
  league::unpack_routing_record(reinterpret_cast<const uint8_t*>(routes.data() + 3 * 40), &stored);
  EXPECT_EQ(stored.arrived, fixed_unix_time());
  EXPECT_EQ(stored.routing_time, 3725);
  EXPECT_EQ(stored.origin, 3);
  std::string out = output();
  EXPECT_NE(out.find("Third"), std::string::npos);
  EXPECT_NE(out.find("01:02"), std::string::npos);
  EXPECT_NE(out.find("06:06:04"), std::string::npos);
}

// A member numbered past 255 has no routing slot: its routing line is left
// out with a report, the rest of its package is applied.
TEST_F(InboundApplyTest, MakerWithoutARoutingSlotIsStillApplied) {
  league(std::string(kTreeLeague) + "LinkWith 1:100/300\nLinkName Far Away\nLinkNumber 300\n", "1:100/2");
  run.league.inbound.maker = 300;
  league::RoutingRecord sent;
  sent.origin = 300;
  uint8_t b[league::kRoutingRecordSize];
  league::pack_routing_record(sent, b);
  write_file("IN/QAX_FC_R.DAT", std::string(reinterpret_cast<char*>(b), sizeof b));
  write_file("IN/QAX_FC_P.DAT", pack({player("Far", "Far Player", 300, 5, 10, 0)}));
  write_file("ROUTEINF.DAT", std::string(257 * 40, '0'));

  EXPECT_FALSE(league::ApplyInboundData(run.league));

  EXPECT_EQ(read_file("ROUTEINF.DAT"), std::string(257 * 40, '0'));
  EXPECT_NE(output().find("The routing record of BBS 300 was not stored"), std::string::npos);
  EXPECT_FALSE(run.league.inbound.part_refused);
  ASSERT_EQ(read_players("PLAYER.DAT").size(), 1u);
}

// RECEIVED.DAT: records of 42 bytes, field by field, the newest last, at
// most 4096 of them.
TEST_F(InboundApplyTest, ReceivedPackagesAreKeptBoundedAndFieldByField) {
  using namespace league::detail;
  ReceivedEntry e;
  e.maker = -2;
  e.created = 0x01020304;
  for (size_t i = 0; i < kDigestSize; ++i) e.digest[i] = static_cast<uint8_t>(0xA0 + i);
  e.applied = -7;
  uint8_t b[kReceivedEntrySize];
  pack_received(e, b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), std::string("\xFE\xFF\x04\x03\x02\x01", 6));
  EXPECT_EQ(b[6], 0xA0);
  EXPECT_EQ(b[37], 0xA0 + 31);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 38), 4), std::string("\xF9\xFF\xFF\xFF", 4));

  for (int i = 0; i < 4100; ++i) {
    ReceivedEntry r;
    r.maker = 3;
    r.created = i;
    ASSERT_TRUE(remember_received(r));
  }
  EXPECT_EQ(tw_test::file_size("RECEIVED.DAT"), 4096 * 42);
  ReceivedEntry oldest, kept;
  oldest.maker = kept.maker = 3;
  oldest.created = 3;
  kept.created = 4;
  EXPECT_FALSE(received_before(oldest));
  EXPECT_TRUE(received_before(kept));
  kept.maker = 4;
  EXPECT_FALSE(received_before(kept));
}
