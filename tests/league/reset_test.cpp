// The RESET mode on the coordinator, on a member and without a league, and
// the SENDALL broadcast.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "league/league.h"
#include "league_fixture.h"
#include "players/players.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace league_test;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

// Every test starts with one local player, Bob, so a reset shows up as PLAYER.DAT disappearing.
class ResetTest : public LeagueTest {
 protected:
  void SetUp() override {
    LeagueTest::SetUp();
    write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 0, 5, 900, 0)}));
    run.config.settings.length = 30;
  }
  // The chunks are queued as the caller's input in order, and each prompt consumes the next one.
  void keys(const std::vector<std::string>& chunks) {
    for (const std::string& c : chunks) od_testing::caller().add_input(c);
  }
};

// Same popen and `unzip -p` reader as in the outbound tests, here with a 256-byte buffer. It gives
// an empty string when the member is missing.
std::string unzip_member(const std::string& archive, const std::string& member) {
  std::string cmd = "unzip -p '" + archive + "' '" + member + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

}  // namespace

TEST_F(ResetTest, MemberAnsweringEnterKeepsEverything) {
  league(kTreeLeague, "1:100/2");
  // A bare Enter takes the default answer, No, so nothing is reset or logged.
  keys({"\r"});
  EXPECT_FALSE(league::ResetLeague(run.league));
  EXPECT_TRUE(exists("PLAYER.DAT"));
  EXPECT_NE(output().find("You are not the League Coordinator (BBS #1)."), std::string::npos);
  EXPECT_EQ(log().find("Resetting"), std::string::npos);
}

// On a member, Yes clears only this BBS's game. No reset marker is queued and no netmail leaves.
TEST_F(ResetTest, MemberAnsweringYesResetsOnlyTheLocalGame) {
  league(kTreeLeague, "1:100/2");
  keys({"y"});
  EXPECT_FALSE(league::ResetLeague(run.league));
  EXPECT_FALSE(exists("PLAYER.DAT"));
  EXPECT_NE(log().find("Resetting local game"), std::string::npos);
  EXPECT_FALSE(exists("OUT/QAX_FC_N.DAT"));
  EXPECT_TRUE(netmail().empty());
  EXPECT_TRUE(files_in("OUTBOUND").empty());
}

TEST_F(ResetTest, WithoutALeagueTheLocalGameIsResetAtOnce) {
  core::ReadLeagueConfig(run.config);             // no INTERBBS.CFG: number 0
  EXPECT_FALSE(league::ResetLeague(run.league));  // no keys: a question would hang up the caller
  EXPECT_FALSE(exists("PLAYER.DAT"));
  EXPECT_NE(output().find("Resetting the local game"), std::string::npos);
  EXPECT_EQ(output().find("(y/N)"), std::string::npos);
}

TEST_F(ResetTest, CoordinatorSendsTheMarkerThenResets) {
  league(kTreeLeague, "1:100/1");
  // A package from BBS 2 waiting: applied and passed on before the reset.
  write_file("QAX_FC_P.DAT", pack({player("Ann", "Ann Smith", 2, 5, 100, 0)}));
  write_file("FROMBBS.DAT", "1:100/2\n");
  // FROMBBS.DAT names BBS 2 as the sender, so the coordinator passes this package on to 3 only,
  // never back to 2.
  make_zip("inbound/FC020001.ABC", {"QAX_FC_P.DAT", "FROMBBS.DAT"});
  fs::remove("QAX_FC_P.DAT");
  write_file("OUT/QAX_FC_M.3", league_message("Cid", "Cid Kane", "Bob", "Bob Jones", 1, "bye"));
  keys({"Y"});

  EXPECT_FALSE(league::ResetLeague(run.league));

  EXPECT_NE(log().find("Resetting the League"), std::string::npos);
  EXPECT_FALSE(exists("PLAYER.DAT"));
  EXPECT_TRUE(files_in("OUT").empty());
  EXPECT_TRUE(files_in("inbound").empty());
  // The passed-on package to 3, then the new package to 2 and 3.
  std::vector<Message> sent = netmail();
  // Three messages: first the passed-on package to 3, then the new reset package to 2 and to 3.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].header.dest_node, 3);
  // The passed-on archive keeps only the members it arrived with; no routing record is added.
  EXPECT_EQ(zip_entries(sent[0].header.subject), (std::vector<std::string>{"FROMBBS.DAT", "QAX_FC_P.DAT"}));
  for (int i : {1, 2}) {
    std::string archive = sent[static_cast<size_t>(i)].header.subject;
    EXPECT_EQ(zip_entries(archive),
              (std::vector<std::string>{"FROMBBS.DAT", "QAX_FC_M.3", "QAX_FC_N.DAT", "QAX_FC_R.DAT"}));
    // The marker's six bytes are compared exactly, and every new package must carry the same
    // bytes.
    EXPECT_EQ(unzip_member(archive, "QAX_FC_N.DAT"), std::string("\x54\x57\x52\x53\x10\x01", 6));
  }
  EXPECT_EQ(sent[1].header.dest_node, 2);
  EXPECT_EQ(sent[2].header.dest_node, 3);
}

// With no messages waiting the reset order still carries a routing record,
// so that a member that gets it passed on by another member can tell the
// coordinator made it.
TEST_F(ResetTest, CoordinatorResetOrderAloneCarriesItsMaker) {
  league(kTreeLeague, "1:100/1");
  keys({"Y"});
  EXPECT_FALSE(league::ResetLeague(run.league));
  std::vector<Message> sent = netmail();
  ASSERT_EQ(sent.size(), 2u);
  for (const Message& m : sent) {
    EXPECT_EQ(zip_entries(m.header.subject), (std::vector<std::string>{"FROMBBS.DAT", "QAX_FC_N.DAT", "QAX_FC_R.DAT"}));
    std::string r = unzip_member(m.header.subject, "QAX_FC_R.DAT");
    ASSERT_EQ(r.size(), league::kRoutingRecordSize);
    league::RoutingRecord rec;
    league::unpack_routing_record(reinterpret_cast<const uint8_t*>(r.data()), &rec);
    // The routing record names BBS 1, the coordinator, as the origin.
    EXPECT_EQ(rec.origin, 1);
  }
}

// Answering n leaves the player file and queues no marker or netmail.
TEST_F(ResetTest, CoordinatorAnsweringNoChangesNothing) {
  league(kTreeLeague, "1:100/1");
  keys({"n"});
  EXPECT_FALSE(league::ResetLeague(run.league));
  EXPECT_TRUE(exists("PLAYER.DAT"));
  EXPECT_FALSE(exists("OUT/QAX_FC_N.DAT"));
  EXPECT_TRUE(netmail().empty());
}

// ---------------------------------------------------------------- SENDALL

TEST_F(ResetTest, BroadcastWithAnAttachedFileGoesToEveryOtherMember) {
  league(kTreeLeague, "1:100/2");
  write_file("RULES.TXT", "rules");
  std::string path = fs::absolute("RULES.TXT").string();
  // The keys answer yes to attaching a file, give its path, type the text, end the editor with
  // Ctrl-Z (\x1a), then choose S and press Enter.
  keys({"y", path + "\r", "Season two starts Monday.", "\x1a", "S", "\r"});

  league::SendToAllMembers(run.league);

  std::vector<Message> sent = netmail();
  ASSERT_EQ(sent.size(), 2u);
  // BBS 2 sends to each other member, 1 and 3, but not to itself.
  EXPECT_EQ(sent[0].header.dest_node, 1);
  EXPECT_EQ(sent[1].header.dest_node, 3);
  for (const Message& m : sent) {
    EXPECT_STREQ(m.header.to, "Sysop");
    EXPECT_STREQ(m.header.from, "Sysop");
    // The attach path goes in the subject with no '^' and no FLAGS kludge, unlike league packages.
    EXPECT_EQ(std::string(m.header.subject), path);
    EXPECT_EQ(m.header.attribute, gamesdk::NETMAIL_ATTR_PRIVATE | gamesdk::NETMAIL_ATTR_LOCAL |
                                      gamesdk::NETMAIL_ATTR_FILE_ATTACHED | gamesdk::NETMAIL_ATTR_KILL_SENT);
    EXPECT_NE(m.text.find("Season two starts Monday."), std::string::npos);
    EXPECT_EQ(m.text.find("FLAGS"), std::string::npos);
  }
  EXPECT_NE(log().find("Sending Message to all League Members"), std::string::npos);
  EXPECT_NE(output().find("Finished"), std::string::npos);
}

TEST_F(ResetTest, BroadcastWithASubjectAndNoFile) {
  league(kTreeLeague, "1:100/1");
  // Enter declines attaching a file, so the typed line becomes the subject.
  keys({"\r", "League news\r", "Hello", "\x1a", "S", "\r"});
  league::SendToAllMembers(run.league);
  std::vector<Message> sent = netmail();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_STREQ(sent[0].header.subject, "League news");
  // Without a file the file-attached bit stays clear.
  EXPECT_EQ(sent[0].header.attribute & gamesdk::NETMAIL_ATTR_FILE_ATTACHED, 0);
}

TEST_F(ResetTest, BroadcastEndsEarlyOnEmptyAnswers) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char* shown;  // nullptr: ends without a word
  } cases[] = {
      {"empty subject", {"n", "\r"}, "Aborted!"},
      {"blank subject", {"n", "     \r"}, "Aborted!"},
      {"empty path", {"y", "\r"}, nullptr},
      {"missing file", {"y", "/no/such/file.txt\r", "\r"}, "/no/such/file.txt does not exist!"},
      {"editor aborted", {"n", "News\r", "typed", "\x1a", "A", "\r"}, "Aborted!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh memory caller per case, so the screen checks see only this case's output.
    od_testing::attach_memory_caller();
    league(kTreeLeague, "1:100/2");
    keys(c.keys);
    league::SendToAllMembers(run.league);
    EXPECT_TRUE(netmail().empty());
    if (c.shown)
      EXPECT_TRUE(od_testing::screen_contains(c.shown)) << od_testing::screen_text();
    else
      EXPECT_FALSE(od_testing::screen_contains("Aborted")) << od_testing::screen_text();
  }
}
