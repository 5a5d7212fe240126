// Packages from strangers and dishonest members, end to end: the real
// program's INBOUND run on one member's data directory, with archives
// written by libzip. A refused package changes nothing outside IN (players,
// messages, INTERBBS.CFG, ROUTEINF.DAT, every other file), lies in
// IN/REFUSED, is never passed on, and is named on the screen and in the log.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harness/pty_harness.h"
#include "league/league.h"
#include "league_fixture.h"
#include "messages/records.h"
#include "players/record.h"
#include "support/support.h"

namespace fs = std::filesystem;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

using league_test::Entries;
using league_test::pack;
using league_test::reset_marker;
using league_test::write_zip;

const char* const kLeague =
    "LinkWith 1:100/1\nLinkName Board One\nLinkNumber 1\nLinkHost 2 3\n"
    "LinkWith 1:100/2\nLinkName Board Two\nLinkNumber 2\nLinkHost 4\n"
    "LinkWith 1:100/3\nLinkName Board Three\nLinkNumber 3\n"
    "LinkWith 1:100/4\nLinkName Board Four\nLinkNumber 4\n";

players::PlayerRecord player(const std::string& handle, const std::string& real_name, int16_t bbs, int16_t day,
                             uint32_t wealth) {
  players::PlayerRecord r;
  core::set_field(r.handle, sizeof r.handle, handle);
  core::set_field(r.real_name, sizeof r.real_name, real_name);
  r.bbs_number = bbs;
  r.last_day = day;
  r.wealth = wealth;
  return r;
}

std::vector<players::PlayerRecord> unpack(const std::string& bytes) {
  std::vector<players::PlayerRecord> out;
  for (size_t at = 0; at + players::kPlayerRecordSize <= bytes.size(); at += players::kPlayerRecordSize) {
    players::PlayerRecord r;
    players::unpack_player(reinterpret_cast<const uint8_t*>(bytes.data() + at), &r);
    out.push_back(r);
  }
  return out;
}

std::string message(const std::string& to_handle, const std::string& to_real, const std::string& from_handle,
                    int16_t from_bbs, const std::string& text) {
  messages::LeagueMessage m;
  m.recipient_handle = to_handle;
  m.recipient_real_name = to_real;
  m.message.sender_handle = from_handle;
  m.message.sender_real_name = from_handle + " Sender";
  m.message.sender_bbs = from_bbs;
  m.message.text = text;
  return messages::pack_league_message(m);
}

std::string routing(int16_t origin) {
  league::RoutingRecord r;
  core::set_field(r.date, sizeof r.date, "03/05/04");
  core::set_field(r.time, sizeof r.time, "07:08:09");
  r.created = static_cast<int32_t>(std::time(nullptr) - 600);
  core::set_field(r.version, sizeof r.version, "1.10");
  r.origin = origin;
  uint8_t b[league::kRoutingRecordSize];
  league::pack_routing_record(r, b);
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

// Every file of the data directory outside IN, with its permissions; the
// inbound folder is looked at on its own.
using Snapshot = std::map<std::string, std::pair<std::string, fs::perms>>;

class InboundE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.path() + "/bbs";
    for (const char* d : {"netmail", "inbound", "OUT", "OUTBOUND"}) fs::create_directories(dir_ + "/" + d);
    write_file(path("QAX_FC.CFG"),
               "SysopName Sysop\nSystemName Board Two\nBBSDir ./\nMaxGames 5\nLength 0\nLeague TWL\n"
               "ThisBBSAddress 1:100/2\nNetMailDir " +
                   dir_ + "/netmail/\n;DisableLogging\nCrash No\nHold No\nEraseOnSend Yes\n" +
                   "InboundDir inbound/\nTotalNodes 1\n");
    write_file(path("INTERBBS.CFG"), kLeague);
    // Today's maintenance is done: the run does only its own task.
    std::time_t now = std::time(nullptr);
    std::tm t = *std::localtime(&now);
    char today[32];
    std::snprintf(today, sizeof today, "%02d/%02d/%02d\n", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
    write_file(path("QAX_FC_D.DAT"), today);
    write_file(path("PLAYER.DAT"),
               pack({player("Alice", "Alice Archer", 2, 5, 102), player("Bob", "Bob Baker", 3, 5, 103),
                     player("Dora", "Dora Dee", 4, 5, 104)}));
    write_file(path("0.MSG"), "an unread message");
    std::string routes(257 * 40, '0');
    routes.replace(3 * 40, 40, routing(3));
    write_file(path("ROUTEINF.DAT"), routes);
    write_file(path("nightly.sh"), "#!/bin/sh\nexec ./QAX_FC MAINTAIN\n");
    fs::permissions(path("nightly.sh"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    write_file(path("QAX_14.ANS"), "the sysop's screen");
    write_file(path("QAX_FC_D.LCK"), "");  // made by the first run's daily check
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  void package(const std::string& name, const Entries& entries) { write_zip(path("inbound/" + name), entries); }

  // One INBOUND run; its screen output stays in output_.
  void inbound() {
    tw_harness::Options o;
    o.argv = {tw_test::bin_dir() + "/QAX_FC", "INBOUND"};
    o.cwd = dir_;
    o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
    tw_harness::Harness h(o);
    EXPECT_EQ(h.wait_exit(60000), 0) << h.screen_text();
    output_ = h.raw_output();
  }

  Snapshot snapshot() const {
    Snapshot s;
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = fs::relative(it->path(), dir_).string();
      if (rel == "IN" || rel == "inbound") {
        it.disable_recursion_pending();
        continue;
      }
      // The log grows; FROMBBS.DAT is this BBS's own, written when it passes
      // a package on and removed at every start; the league steps' lock file
      // is made by the first run that takes it.
      if (rel == "QAX0.LOG" || rel == "FROMBBS.DAT" || rel == "QAX_FC_L.LCK" || !it->is_regular_file()) continue;
      s[rel] = {read_file(it->path().string()), fs::status(it->path()).permissions()};
    }
    return s;
  }

  // The package was refused: it lies in the quarantine folder, nothing else
  // changed, and the screen and the log say why.
  void expect_refused(const std::string& name, const Snapshot& before, const std::string& reason) {
    Snapshot after = snapshot();
    for (const auto& [file, data] : after)
      EXPECT_TRUE(before.count(file) && before.at(file) == data) << file << " changed";
    for (const auto& [file, data] : before) EXPECT_TRUE(after.count(file)) << file << " removed";
    EXPECT_TRUE(fs::is_empty(path("inbound")));
    EXPECT_TRUE(exists(path("IN/REFUSED/" + name))) << name;
    for (const auto& e : fs::directory_iterator(path("IN")))
      EXPECT_TRUE(e.is_directory()) << "IN holds " << e.path().filename();
    EXPECT_NE(output_.find("Refused inbound/" + name), std::string::npos) << output_;
    EXPECT_NE(output_.find(reason), std::string::npos) << output_;
    std::string log = read_file(path("QAX0.LOG"));
    EXPECT_NE(log.find("Refused inbound/" + name + ": " + reason), std::string::npos) << log;
  }

  std::vector<players::PlayerRecord> players() const { return unpack(read_file(path("PLAYER.DAT"))); }

  tw_test::TempDir root_;
  std::string dir_;
  std::string output_;
};

// What a hostile package would like to do, besides its own claims.
Entries with_harm(Entries e) {
  e.push_back({"QAX_FC_N.DAT", reset_marker()});
  e.push_back({"INTERBBS.CFG", "LinkWith 9:9/9\nLinkNumber 1\n"});
  e.push_back({"nightly.sh", "#!/bin/sh\nrm -rf /\n"});
  e.push_back({"QAX_FC_P.DAT", pack({player("Alice", "Alice Archer", 2, 9, 999999)})});
  e.push_back({"QAX_FC_M.2", message("Alice", "Alice Archer", "Mallory", 1, "click here")});
  return e;
}

// 1. The sender is the member whose whole address FROMBBS.DAT names.
TEST_F(InboundE2E, SenderMustBeAMemberByWholeAddress) {
  struct Case {
    const char* name;
    Entries entries;
    const char* reason;
  } cases[] = {
      {"FC010001.TWL", with_harm({{"FROMBBS.DAT", "1\r\n"}}), "its FROMBBS.DAT names 1, which is no member"},
      {"FC010002.TWL", with_harm({{"FROMBBS.DAT", "9:9/9\n"}}), "its FROMBBS.DAT names 9:9/9, which is no member"},
      {"FC010003.TWL", with_harm({{"FROMBBS.DAT", "1:100/10\n"}}),
       "its FROMBBS.DAT names 1:100/10, which is no member"},
      {"FC010004.TWL", with_harm({{"FROMBBS.DAT", "1:100/2\n"}}),
       "its FROMBBS.DAT names 1:100/2, the address of this BBS"},
      {"FC010005.TWL", with_harm({{"FROMBBS.DAT", " \n"}}), "its FROMBBS.DAT names no sender"},
      {"FC010006.TWL", with_harm({}), "it holds no FROMBBS.DAT, so its sender is unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Snapshot before = snapshot();
    package(c.name, c.entries);
    inbound();
    expect_refused(c.name, before, c.reason);
  }
}

// 2. A refused package is kept, reported, and the run goes on with the
// next archive and ends with code 0.
TEST_F(InboundE2E, RefusedPackagesAreQuarantinedAndTheRunGoesOn) {
  package("FC04\"1.TWL", {{"FROMBBS.DAT", "1:100/4\n"}});
  write_file(path("inbound/FC040002.TWL"), "no archive at all");
  package("FC040003.TWL", {{"FROMBBS.DAT", "1:100/4\n"},
                           {"QAX_FC_R.DAT", routing(4)},
                           {"QAX_FC_M.2", message("Alice", "Alice Archer", "Dora", 4, "the honest one")}});
  inbound();
  EXPECT_TRUE(fs::is_empty(path("inbound")));
  EXPECT_EQ(read_file(path("IN/REFUSED/FC04\"1.TWL")).substr(0, 2), "PK");
  EXPECT_EQ(read_file(path("IN/REFUSED/FC040002.TWL")), "no archive at all");
  EXPECT_NE(read_file(path("0.MSG")).find("the honest one"), std::string::npos);
  std::string log = read_file(path("QAX0.LOG"));
  EXPECT_NE(log.find("Refused inbound/FC04\"1.TWL: its name holds a double quote"), std::string::npos) << log;
  EXPECT_NE(log.find("Refused inbound/FC040002.TWL: it is not a ZIP archive"), std::string::npos) << log;
  EXPECT_NE(output_.find("Refused inbound/FC040002.TWL"), std::string::npos);
  // The honest one went on to the coordinator.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("netmail")), fs::directory_iterator()), 1);
}

// 3. Only a package the coordinator made may reset the game; passed on by
// a member it still may.
TEST_F(InboundE2E, ResetOnlyFromTheCoordinator) {
  Snapshot before = snapshot();
  package("FC040001.TWL", {{"FROMBBS.DAT", "1:100/4\n"}, {"QAX_FC_N.DAT", reset_marker()}});
  inbound();
  EXPECT_TRUE(snapshot() == before);
  EXPECT_TRUE(exists(path("IN/REFUSED/FC040001.TWL")));
  EXPECT_TRUE(fs::is_empty(path("netmail")));
  EXPECT_NE(output_.find("Refused the reset order"), std::string::npos) << output_;
  std::string log = read_file(path("QAX0.LOG"));
  EXPECT_NE(log.find("Refused the reset order: the package was made by BBS 4 (Board Four), not by the coordinator"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Game Reset from remote system"), std::string::npos);

  // Sent on by the coordinator, but made by a member: refused all the same.
  package("FC010002.TWL",
          {{"FROMBBS.DAT", "1:100/1\n"}, {"QAX_FC_R.DAT", routing(4)}, {"QAX_FC_N.DAT", reset_marker()}});
  inbound();
  EXPECT_EQ(players().size(), 3u);
  EXPECT_TRUE(exists(path("IN/REFUSED/FC010002.TWL")));

  // Made by the coordinator, passed on by member 4: the game is reset.
  package("FC040003.TWL",
          {{"FROMBBS.DAT", "1:100/4\n"}, {"QAX_FC_R.DAT", routing(1)}, {"QAX_FC_N.DAT", reset_marker()}});
  inbound();
  EXPECT_FALSE(exists(path("PLAYER.DAT")));
  EXPECT_NE(read_file(path("QAX0.LOG")).find("Game Reset from remote system"), std::string::npos);
}

// 4. Even the coordinator puts only the league file and screens into the
// data directory, and program files into IN; nothing is made executable.
TEST_F(InboundE2E, CoordinatorFilesByAllowList) {
  Snapshot before = snapshot();
  std::string league = std::string(kLeague) + "Length 40\n";
  package("FC010001.TWL", {{"FROMBBS.DAT", "1:100/1\n"},
                           {"QAX_FC_R.DAT", routing(1)},
                           {"INTERBBS.CFG", league},
                           {"QAX_14.ANS", "the league's screen"},
                           {"UPDATE.EXE", "MZ program"},
                           {"nightly.sh", "#!/bin/sh\nrm -rf /\n"},
                           {"QAX_FC.CFG", "InboundDir /\n"},
                           {"PLAYER.DAT", ""},
                           {"0.MSG", ""},
                           {"ROUTEINF.DAT", ""},
                           {"RECEIVED.DAT", ""},
                           {"QAX_FC", "a door"},
                           {"PKUNZIP.EXE", "an archiver"},
                           {"notes.txt", "notes"}});
  inbound();
  EXPECT_EQ(read_file(path("INTERBBS.CFG")), league);
  EXPECT_EQ(read_file(path("QAX_14.ANS")), "the league's screen");
  EXPECT_EQ(read_file(path("IN/UPDATE.EXE")), "MZ program");
  EXPECT_EQ(read_file(path("IN/PKUNZIP.EXE")), "an archiver");
  const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  for (const char* f : {"INTERBBS.CFG", "QAX_14.ANS", "IN/UPDATE.EXE", "IN/PKUNZIP.EXE"})
    EXPECT_EQ(fs::status(path(f)).permissions() & exec, fs::perms::none) << f;
  // Also changed: its routing line, the record of applied packages, and
  // the copy passed on to member 4 (an archive and a netmail message).
  std::set<std::string> changed;
  Snapshot after = snapshot();
  for (const auto& [file, data] : after)
    if (!before.count(file) || before.at(file) != data) changed.insert(file);
  for (const auto& [file, data] : before)
    if (!after.count(file)) changed.insert(file);
  std::set<std::string> expected = {"INTERBBS.CFG", "QAX_14.ANS", "ROUTEINF.DAT", "RECEIVED.DAT", "netmail/2.msg"};
  for (const std::string& f : changed)
    if (f.rfind("OUTBOUND/FC04", 0) == 0) expected.insert(f);
  EXPECT_EQ(changed, expected);
  EXPECT_FALSE(exists(path("notes.txt")));
  EXPECT_FALSE(exists(path("QAX_FC")));
}

// 5. Archives that unpack to too much are refused before anything is written.
TEST_F(InboundE2E, ArchiveLimits) {
  Entries bomb = {{"FROMBBS.DAT", "1:100/4\n"}, {"QAX_FC_P.DAT", std::string(16 << 20, '\0')}};
  Entries flood = {{"FROMBBS.DAT", "1:100/4\n"}};
  for (int i = 0; i < 70; ++i) flood.push_back({"QAX_FC_" + std::to_string(i) + ".DAT", std::string(1 << 20, '\0')});
  Entries crowd = {{"FROMBBS.DAT", "1:100/4\n"}};
  for (int i = 0; i < 2100; ++i) crowd.push_back({"QAX_FC_M." + std::to_string(1000 + i), ""});
  struct Case {
    const char* name;
    const Entries* entries;
  } cases[] = {{"FC040001.TWL", &bomb}, {"FC040002.TWL", &flood}, {"FC040003.TWL", &crowd}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Snapshot before = snapshot();
    package(c.name, *c.entries);
    inbound();
    expect_refused(c.name, before, "the package passes the size limits of PKUNZIP.EXE");
  }
}

// 6. A routing record speaks for a member with a slot in ROUTEINF.DAT.
TEST_F(InboundE2E, RoutingRecordsOfNoMember) {
  struct Case {
    const char* name;
    int16_t origin;
    const char* reason;
  } cases[] = {
      {"FC040001.TWL", 32767, "it was made by BBS 32767, which is no member of this league"},
      {"FC040002.TWL", 0, "it was made by BBS 0, which is no member of this league"},
      {"FC040003.TWL", -5, "it was made by BBS -5, which is no member of this league"},
      {"FC040004.TWL", 9, "it was made by BBS 9, which is no member of this league"},
      {"FC040005.TWL", 2, "it was made by this BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Snapshot before = snapshot();
    package(c.name, {{"FROMBBS.DAT", "1:100/4\n"},
                     {"QAX_FC_R.DAT", routing(c.origin)},
                     {"QAX_FC_M.2", message("Alice", "Alice Archer", "Dora", 4, "hello")}});
    inbound();
    expect_refused(c.name, before, c.reason);
    EXPECT_EQ(tw_test::file_size(path("ROUTEINF.DAT")), 257 * 40);
  }
}

// 7. A package speaks only for its maker: the honest part is applied, the
// forged part refused, and the package is kept instead of passed on.
TEST_F(InboundE2E, APackageSpeaksOnlyForItsMaker) {
  std::string msg_before = read_file(path("0.MSG"));
  package("FC040001.TWL", {{"FROMBBS.DAT", "1:100/4\n"},
                           {"QAX_FC_R.DAT", routing(4)},
                           {"QAX_FC_P.DAT", pack({player("Dora", "Dora Dee", 4, 6, 500),  // the maker's: applied
                                                  player("Newbie", "Nina New", 4, 6, 7),  // the maker's: applied
                                                  player("Alice", "Alice Archer", 2, 9, 999999),  // this BBS's: forged
                                                  player("Bob", "Bob Baker", 3, 9, 999999),       // BBS 3's: forged
                                                  player("Bobby", "Bob Baker", 4, 9, 999999)})},  // BBS 3's Bob by name
                           {"QAX_FC_M.2", message("Alice", "Alice Archer", "Dora", 4, "from Dora") +
                                              message("Alice", "Alice Archer", "Bob", 3, "posing as Bob") +
                                              message("Alice", "Alice Archer", "Alice", 2, "posing as a local")}});
  inbound();

  std::vector<players::PlayerRecord> p = players();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].wealth, 102u);  // Alice
  EXPECT_EQ(p[1].wealth, 103u);  // Bob
  EXPECT_STREQ(p[1].handle, "Bob");
  EXPECT_EQ(p[2].wealth, 500u);  // Dora, updated
  EXPECT_STREQ(p[3].handle, "Newbie");
  std::string msgs = read_file(path("0.MSG"));
  EXPECT_NE(msgs.find("from Dora"), std::string::npos);
  EXPECT_EQ(msgs.find("posing"), std::string::npos);
  EXPECT_EQ(msgs.substr(0, msg_before.size()), msg_before);

  EXPECT_TRUE(exists(path("IN/REFUSED/FC040001.TWL")));
  EXPECT_TRUE(fs::is_empty(path("netmail")));
  std::string log = read_file(path("QAX0.LOG"));
  for (const char* line : {"Refused the record of Alice for BBS 2 (Board Two): the package was made by BBS 4",
                           "Refused the record of Bob for BBS 3 (Board Three): the package was made by BBS 4",
                           "Kept the player Bob Baker of BBS 3 (Board Three) against the record of Bobby",
                           "Refused a message from Bob of BBS 3 (Board Three): the package was made by BBS 4",
                           "Refused a message from Alice of BBS 2 (Board Two): the package was made by BBS 4",
                           "Applied in part, not passed on: inbound/FC040001.TWL; kept as ./IN/REFUSED/FC040001.TWL"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_NE(output_.find("Refused the record of Alice for BBS 2 (Board Two)"), std::string::npos);
}

// 8. The same package twice, delivered again or passed on by another
// member, is applied once.
TEST_F(InboundE2E, RepeatsAreRefused) {
  Entries honest = {{"QAX_FC_R.DAT", routing(4)},
                    {"QAX_FC_M.2", message("Alice", "Alice Archer", "Dora", 4, "only once")}};
  Entries direct = honest, relayed = honest;
  direct.push_back({"FROMBBS.DAT", "1:100/4\n"});
  relayed.push_back({"FROMBBS.DAT", "1:100/1\n"});
  package("FC040001.TWL", direct);
  std::string copy = read_file(path("inbound/FC040001.TWL"));
  inbound();
  std::string once = read_file(path("0.MSG"));
  EXPECT_NE(once.find("only once"), std::string::npos);

  struct Case {
    const char* name;
    const Entries* entries;
  } cases[] = {{"FC040001.TWL", nullptr}, {"FC010002.TWL", &relayed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.entries)
      package(c.name, *c.entries);
    else
      write_file(path(std::string("inbound/") + c.name), copy);  // the mailer delivers it again
    Snapshot before = snapshot();
    inbound();
    expect_refused(c.name, before, "it repeats a package that was applied here before");
  }
  EXPECT_EQ(read_file(path("0.MSG")), once);
  EXPECT_EQ(tw_test::file_size(path("RECEIVED.DAT")), 42);
}

}  // namespace
