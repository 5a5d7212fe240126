// Inbound packages: the player merge, message delivery and routing time on
// the files in IN, and whole archives found in the inbound directory,
// hostile ones included.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "doorlib/opendoor.h"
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

// Runs every test below inside a data folder, with the archivers used for real, so that anything
// an archive entry writes outside that folder can be found and checked.
class InboundTest : public LeagueTest {
 protected:
  // The data directory one level down, so that a "../" entry would land
  // somewhere this test can see.
  void SetUp() override {
    // The base setup runs before the move into data, so whatever it lays out stays one level above
    // the data directory that the run works in.
    LeagueTest::SetUp();
    fs::create_directory("data");
    fs::current_path("data");
    // inbound holds the archives that package() makes; IN is where the tests look for unpacked,
    // kept and refused files.
    for (const char* d : {"IN", "OUT", "OUTBOUND", "netmail", "inbound"}) fs::create_directory(d);
    // Keeping the log one level up keeps door.log out of the file listing of "." that the
    // hostile-entries test checks against a fixed set of names.
    od_control.log_file_name = "../door.log";
  }
  // A package as another member's PKZIP.EXE would have made it.
  void package(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    // The staging folder sits outside data and is removed after zipping, so building a package
    // leaves no file behind in the data directory.
    fs::create_directory("../pack");
    std::vector<std::string> paths;
    for (const auto& [file, bytes] : files) {
      write_file("../pack/" + file, bytes);
      paths.push_back("../pack/" + file);
    }
    // The archive gets exactly the requested name, so tests can use lower case or clash names.
    make_zip("inbound/" + name, paths);
    fs::remove_all("../pack");
  }
};

// Sets only the origin and returns the packed bytes, kRoutingRecordSize long, ready to be stored
// as a QAX_FC_R.DAT entry.
std::string routing_record(int16_t origin) {
  league::RoutingRecord r;
  r.origin = origin;
  uint8_t b[league::kRoutingRecordSize];
  league::pack_routing_record(r, b);
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

// Each value is stored low byte first: 0x1234 gives the bytes 0x34 then 0x12, so three values make
// six bytes.
std::string marker(int16_t a, int16_t b, int16_t c) {
  std::string m;
  for (int16_t v : {a, b, c}) {
    m.push_back(static_cast<char>(v & 0xFF));
    m.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return m;
}

// An archive with entry names exactly as given (libzip does not clean them).
void write_raw_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  // ZIP_TRUNCATE makes an earlier file at the same path get replaced rather than added to.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // An ASSERT failing in this void helper returns only from the helper, so the test goes on and
  // then fails on the missing or broken archive.
  ASSERT_NE(za, nullptr);
  for (const auto& [name, data] : entries) {
    // With 0 as the last argument libzip does not free the buffer; the entries' strings outlive
    // zip_close, which is when the data is read.
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    ASSERT_NE(src, nullptr);
    // ZIP_FL_ENC_RAW stores the name bytes unchanged, so "../", backslashes and lower case reach
    // the archive as written.
    ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW), 0) << name;
  }
  // Nothing is written to disk until zip_close succeeds.
  ASSERT_EQ(zip_close(za), 0);
}

}  // namespace

// ---------------------------------------------------------------- archives

TEST_F(InboundTest, EmptyInboundChangesNothing) {
  league(kTreeLeague, "1:100/2");
  // An extension that is not this league's and a prefix that is not this game's; neither may be
  // touched.
  write_file("inbound/FC010001.XYZ", "another league");
  write_file("inbound/ZZ010001.ABC", "another game");
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  // Both files are left as they were.
  EXPECT_EQ(files_in("inbound"), (std::vector<std::string>{"FC010001.XYZ", "ZZ010001.ABC"}));
  EXPECT_NE(output().find("Finding First Inbound File"), std::string::npos);
  EXPECT_TRUE(netmail().empty());
}

TEST_F(InboundTest, CoordinatorPackageIsAppliedWithItsLeagueFile) {
  league(kTreeLeague, "1:100/2");
  write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 2, 5, 900, 0)}));
  write_file("run.sh", "#!/bin/sh\n");
  // The extra line makes the replaced league file distinguishable from the old one.
  std::string new_league = std::string(kTreeLeague) + "Length 30\n";
  package("fc014512.abc",  // a mailer may change the case of the name
          {{"FROMBBS.DAT", "1:100/1\n"},
           {"QAX_FC_P.DAT", pack({player("Ann", "Ann Smith", 1, 5, 100, 0)})},
           {"QAX_FC_M.2", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 1, "Welcome")},
           {"QAX_FC_M.3", league_message("Cid", "Cid Kane", "Ann", "Ann Smith", 1, "Not for BBS 2")},
           {"INTERBBS.CFG", new_league},
           {"qax_14.ans", "a screen"},
           {"RULES.TXT", "only the league file and screens reach the data folder"},
           {"run.sh", "a script is no screen"},
           {"UPDATE.EXE", "program"},
           {"PLAYER.DAT", "a coordinator never replaces the player file"},
           {"QAX_FC.CFG", "nor the settings"}});

  EXPECT_FALSE(league::ProcessInboundPackages(run.league));

  // Taken because the sender, 1:100/1, is the coordinator.
  EXPECT_EQ(read_file("INTERBBS.CFG"), new_league);
  // The screen lands in the data folder under an upper-case name.
  EXPECT_EQ(read_file("QAX_14.ANS"), "a screen");
  // A program is only kept in IN for the sysop; it is not run or moved further.
  EXPECT_EQ(read_file("IN/UPDATE.EXE"), "program");
  const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // Neither a kept program nor a screen is given an execute bit.
  EXPECT_EQ(fs::status("IN/UPDATE.EXE").permissions() & exec, fs::perms::none);
  EXPECT_EQ(fs::status("QAX_14.ANS").permissions() & exec, fs::perms::none);
  EXPECT_EQ(read_file("run.sh"), "#!/bin/sh\n");
  // Other text files, the settings and a message addressed to BBS 3 never reach the data folder.
  for (const char* never : {"RULES.TXT", "QAX_FC.CFG", "QAX_FC_M.3"}) EXPECT_FALSE(exists(never)) << never;
  std::vector<players::PlayerRecord> players = read_players("PLAYER.DAT");
  ASSERT_EQ(players.size(), 2u);
  // Ann's record from the package is merged after Bob's, and the player file itself is not
  // replaced.
  EXPECT_STREQ(players[1].handle, "Ann");
  EXPECT_EQ(read_file("0.MSG"), player_message("Ann", "Ann Smith", 1, "Welcome"));
  EXPECT_TRUE(files_in("inbound").empty());
  // The unpacking folder is left empty once the package is applied.
  EXPECT_EQ(files_in("IN"), (std::vector<std::string>{"UNPACK", "UPDATE.EXE"}));
  EXPECT_TRUE(files_in("IN/UNPACK").empty());
  // Its only partner is the coordinator it came from: nothing goes further.
  EXPECT_TRUE(netmail().empty());
  EXPECT_NE(output().find("Processing inbound data from "), std::string::npos);
  EXPECT_NE(output().find("Coordinator"), std::string::npos);
}

TEST_F(InboundTest, PackagesOfOtherMembersLeaveTheDataDirectoryAlone) {
  // Here this system is the coordinator at 1:100/1, and the package comes from member 2.
  league(kTreeLeague, "1:100/1");
  package("FC020001.ABC", {{"FROMBBS.DAT", "1:100/2\n"},
                           {"INTERBBS.CFG", "not from the coordinator"},
                           {"QAX_FC_P.DAT", pack({player("Bob", "Bob Jones", 2, 5, 900, 0)})}});
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  // A league file from a member other than the coordinator is not taken.
  EXPECT_EQ(read_file("INTERBBS.CFG"), kTreeLeague);
  EXPECT_EQ(read_players("PLAYER.DAT").size(), 1u);
  // Passed on to the coordinator's other partner, not back to BBS 2.
  std::vector<Message> sent = netmail();
  ASSERT_EQ(sent.size(), 1u);
  // Node 3 is the other partner; the sender, node 2, is skipped.
  EXPECT_EQ(sent[0].header.dest_node, 3);
  // The subject names the archive that was sent on, which carries the same entries as the one that
  // came in.
  EXPECT_EQ(zip_entries(sent[0].header.subject),
            (std::vector<std::string>{"FROMBBS.DAT", "INTERBBS.CFG", "QAX_FC_P.DAT"}));
}

// The sender is the member whose whole address FROMBBS.DAT names, never one
// whose address merely holds it.
TEST_F(InboundTest, SenderIsTheMemberWithTheWholeAddress) {
  // 1:2/34 starts with the text 1:2/3, so a match on that prefix alone would pick the wrong
  // member.
  league(
      "LinkWith 1:2/34\nLinkName Thirty Four\nLinkNumber 5\n"
      "LinkWith 1:2/3\nLinkName Three\nLinkNumber 6\n"
      "LinkWith 1:9/9\nLinkName Me\nLinkNumber 7\n",
      "1:9/9");
  package("FC050001.ABC", {{"FROMBBS.DAT", "  1:2/3.0@FidoNet   trailing words\r\n"}});
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  // Leading spaces, the ".0" point, the "@FidoNet" domain and the words after the address still
  // resolve to 1:2/3.
  EXPECT_NE(output().find("Three"), std::string::npos) << output();
  EXPECT_EQ(output().find("Thirty Four"), std::string::npos);
}

TEST_F(InboundTest, NotAZipIsQuarantinedAndTheNextOneRuns) {
  league(kTreeLeague, "1:100/2");
  write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 2, 5, 900, 0)}));
  // Plain text under a name that looks like an archive name.
  write_file("inbound/FC010000.ABC", "this is no archive");
  package("FC010001.ABC", {{"FROMBBS.DAT", "1:100/1\n"},
                           {"QAX_FC_M.2", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 1, "Hi")}});
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  EXPECT_TRUE(files_in("inbound").empty());
  // Moved aside unchanged rather than deleted, so the sysop can look at it.
  EXPECT_EQ(files_in("IN/REFUSED"), (std::vector<std::string>{"FC010000.ABC"}));
  EXPECT_EQ(read_file("IN/REFUSED/FC010000.ABC"), "this is no archive");
  EXPECT_NE(output().find("Refused inbound/FC010000.ABC"), std::string::npos) << output();
  EXPECT_NE(output().find("it is not a ZIP archive"), std::string::npos) << output();
  EXPECT_NE(log().find("Refused inbound/FC010000.ABC: it is not a ZIP archive; kept as"), std::string::npos);
  // The refusal does not stop the run: the package after it is still applied.
  EXPECT_EQ(read_file("0.MSG"), player_message("Ann", "Ann Smith", 1, "Hi"));
}

TEST_F(InboundTest, PackageWithoutSenderIsQuarantined) {
  league(kTreeLeague, "1:100/1");
  write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 1, 5, 900, 0)}));
  // The first names its sender; the second has none and must not inherit it.
  package("FC020001.ABC", {{"FROMBBS.DAT", "1:100/2\n"}, {"QAX_FC_M.1", ""}});
  package("FC020002.ABC", {{"QAX_FC_M.1", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 2, "Hi")}});
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  // The message in the second package is never delivered, because that package is refused.
  EXPECT_FALSE(exists("0.MSG"));
  EXPECT_EQ(netmail().size(), 1u);  // the first package, to BBS 3
  EXPECT_NE(output().find("it holds no FROMBBS.DAT, so its sender is unknown"), std::string::npos) << output();
  EXPECT_TRUE(files_in("inbound").empty());
  // Only the package without a sender is refused; the first one was taken.
  EXPECT_EQ(files_in("IN/REFUSED"), (std::vector<std::string>{"FC020002.ABC"}));
}

// A peer whose archiver stores names in lower case sends the same package.
TEST_F(InboundTest, LowerCaseEntryNamesAreFound) {
  league(kTreeLeague, "1:100/1");
  write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 1, 5, 900, 0)}));
  // write_raw_zip keeps the lower-case entry names exactly as given.
  write_raw_zip(
      "inbound/FC020001.ABC",
      {{"frombbs.dat", "1:100/2\n"}, {"qax_fc_m.1", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 2, "Hi")}});
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  EXPECT_EQ(read_file("0.MSG"), player_message("Ann", "Ann Smith", 2, "Hi"));
  // The package from BBS 2 is still passed on once, just as an upper-case one would be.
  EXPECT_EQ(netmail().size(), 1u);
}

// Without an InboundDir line the data directory is searched.
TEST_F(InboundTest, NoInboundDirSearchesTheDataDirectory) {
  league(kTreeLeague, "1:100/1");
  write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 1, 5, 900, 0)}));
  // With no inbound directory set, archives are looked for beside the data files.
  run.config.settings.inbound_dir.clear();
  write_raw_zip("FC020001.ABC", {{"FROMBBS.DAT", "1:100/2\n"},
                                 {"QAX_FC_M.1", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 2, "Hi")}});
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  EXPECT_EQ(read_file("0.MSG"), player_message("Ann", "Ann Smith", 2, "Hi"));
  // Once applied, the archive is removed from the data directory like one from inbound.
  EXPECT_FALSE(exists("FC020001.ABC"));
}

// What an interrupted run left in IN belongs to no package that can be
// named: it is kept in the quarantine folder, never applied.
TEST_F(InboundTest, LeftoversInInAreQuarantinedNotApplied) {
  league(kTreeLeague, "1:100/2");
  write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 2, 5, 900, 0)}));
  // Files as an interrupted unpack would leave them: a message, a reset marker and a program.
  write_file("IN/QAX_FC_M.2", league_message("Bob", "Bob Jones", "Eve", "Eve Evil", 3, "stale"));
  write_file("IN/QAX_FC_N.DAT", marker(league::kResetMarker[0], league::kResetMarker[1], league::kResetMarker[2]));
  write_file("IN/UPDATE.EXE", "a program the sysop has not looked at yet");
  fs::create_directory("IN/REFUSED");
  // A file of the same name already sits in quarantine, so the new one has to take another name.
  write_file("IN/REFUSED/QAX_FC_M.2", "an older one of that name");
  // Set as the reset test below sets it; PLAYER.DAT still existing afterwards shows the stale
  // marker was not acted on.
  run.config.settings.length = 30;
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  EXPECT_FALSE(exists("0.MSG"));
  EXPECT_TRUE(exists("PLAYER.DAT"));
  // The kept program stays in IN; the stale package files are moved out.
  EXPECT_EQ(files_in("IN"), (std::vector<std::string>{"REFUSED", "UPDATE.EXE"}));
  // The older file keeps its name, and the new one is stored with ".1" added.
  EXPECT_EQ(files_in("IN/REFUSED"), (std::vector<std::string>{"QAX_FC_M.2", "QAX_FC_M.2.1", "QAX_FC_N.DAT"}));
  EXPECT_NE(log().find("Left over in IN from an earlier run"), std::string::npos);
}

TEST_F(InboundTest, HostileEntriesAndNamesChangeNothingOutsideIn) {
  league(kTreeLeague, "1:100/2");
  write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 2, 5, 900, 0)}));
  // Entries with folders, a parent step and an absolute path, from the
  // coordinator, so that every unpacking step runs; the archive's own name
  // holds shell characters.
  std::string abs = fs::absolute("../abs_QAX_FC_X.DAT").string();
  // The archive name holds the command-substitution forms $() and backticks; if it were run
  // through a shell unquoted, a file named pwned would appear.
  write_raw_zip("inbound/FC 1;$(touch pwned)`touch pwned`.ABC",
                {{"FROMBBS.DAT", "1:100/1\n"},
                 {"QAX_FC_M.2", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 1, "the sound part")},
                 {"../QAX_FC_P.DAT", std::string(253, 'x')},
                 {"../evil.txt", "evil"},
                 {"sub/../../QAX_FC_M.2", "evil"},
                 {abs, "evil"},
                 {"C:\\QAX_FC_Y.DAT", "evil"},
                 {"..\\QAX_FC_Z.DAT", "evil"}});

  // The entries are sent by the coordinator, so every unpacking step runs on them.
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));

  EXPECT_FALSE(exists("../QAX_FC_P.DAT"));
  EXPECT_FALSE(exists("../evil.txt"));
  EXPECT_FALSE(exists("../QAX_FC_M.2"));
  EXPECT_FALSE(exists(abs));
  // No shell ran the name, in the data folder, above it or in inbound.
  EXPECT_FALSE(exists("pwned"));
  EXPECT_FALSE(exists("../pwned"));
  EXPECT_FALSE(exists("inbound/pwned"));
  // The player file above data is refused, and none is merged into this one.
  EXPECT_EQ(read_players("PLAYER.DAT").size(), 1u);
  // The plain message entry is still delivered although the entries around it are refused.
  EXPECT_EQ(read_file("0.MSG"), player_message("Ann", "Ann Smith", 1, "the sound part"));
  EXPECT_TRUE(files_in("inbound").empty());
  // Only the names a normal run leaves may remain in the data folder; door.log is one level up.
  for (const std::string& f : files_in("."))
    EXPECT_TRUE(f == "0.MSG" || f == "IN" || f == "OUT" || f == "OUTBOUND" || f == "netmail" || f == "inbound" ||
                f == "PLAYER.DAT" || f == "INTERBBS.CFG" || f == "RECEIVED.DAT" || f == "FROMBBS.DAT" ||
                f == "QAX_FC_L.LCK")
        << f;
  EXPECT_TRUE(files_in("IN/UNPACK").empty());
  // Nothing refused lands in IN either: only the empty UNPACK folder remains.
  for (const std::string& f : files_in("IN"))
    if (f != "UNPACK") ADD_FAILURE() << "IN holds " << f;
}

TEST_F(InboundTest, InboundFolderWithShellCharactersIsJustAName) {
  league(kTreeLeague, "1:100/2");
  write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 2, 5, 900, 0)}));
  // A folder name with spaces, shell forms, a semicolon and a double quote.
  std::string folder = "in box $(touch pwned) `touch pwned`; \"q\"";
  fs::create_directory(folder);
  // With no separator at the end, one has to be added before each archive name is joined to it.
  run.config.settings.inbound_dir = folder;  // no separator at the end
  package("FC010001.ABC", {{"FROMBBS.DAT", "1:100/1\n"},
                           {"QAX_FC_M.2", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 1, "Hi")}});
  // Moved into the odd folder under a new name so it is found there, not in inbound.
  fs::rename("inbound/FC010001.ABC", folder + "/FC010002.ABC");
  package("FC010003.ABC", {{"FROMBBS.DAT", "1:100/1\n"}});
  // This archive's own name holds a double quote as well.
  fs::rename("inbound/FC010003.ABC", folder + "/FC0\"3.ABC");
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  // The quote in the folder name cannot be passed to the archiver: its
  // archives are quarantined; nothing runs.
  EXPECT_FALSE(exists("pwned"));
  EXPECT_NE(log().find("cannot be handed to PKUNZIP.EXE"), std::string::npos);
  EXPECT_TRUE(files_in(folder).empty());
  // Both archives are refused, since the quote in the folder name is in every path that would be
  // handed on.
  EXPECT_EQ(files_in("IN/REFUSED"), (std::vector<std::string>{"FC0\"3.ABC", "FC010002.ABC"}));
  // Without the quote the same folder works.
  std::string plain = "in box $(touch pwned) `touch pwned`;";
  fs::create_directory(plain);
  fs::rename("IN/REFUSED/FC010002.ABC", plain + "/FC010002.ABC");
  // A trailing separator this time, so a given separator is not doubled.
  run.config.settings.inbound_dir = plain + "/";
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  // The shell characters now stay just part of a path and the package is applied.
  EXPECT_EQ(read_file("0.MSG"), player_message("Ann", "Ann Smith", 1, "Hi"));
  EXPECT_TRUE(files_in(plain).empty());
  EXPECT_FALSE(exists("pwned"));
}

TEST_F(InboundTest, ResetMarkerFromTheCoordinatorEndsTheTournament) {
  league(kTreeLeague, "1:100/2");
  // Each case says whether the marker bytes should end the tournament.
  struct Case {
    std::string marker;
    bool resets;
  } cases[] = {
      {marker(league::kResetMarker[0], league::kResetMarker[1], league::kResetMarker[2]), true},
      {marker(league::kResetMarker[0], league::kResetMarker[1], 0), false},
      {marker(league::kResetMarker[0], league::kResetMarker[1], league::kResetMarker[2]).substr(0, 4), false},
  };
  for (const Case& c : cases) {
    // Written again in each round, since a reset in an earlier round removes the file.
    write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 2, 5, 900, 0)}));
    run.config.settings.length = 30;
    // Log lines from earlier rounds are skipped, so each case is checked only on its own output.
    size_t log_before = log().size();
    package("FC010001.ABC", {{"FROMBBS.DAT", "1:100/1\n"}, {"QAX_FC_N.DAT", c.marker}});
    EXPECT_FALSE(league::ProcessInboundPackages(run.league));
    // The marker file is removed from IN whether or not it reset anything.
    EXPECT_FALSE(exists("IN/QAX_FC_N.DAT"));
    // A reset deletes the player file; any other marker leaves it in place.
    EXPECT_EQ(exists("PLAYER.DAT"), !c.resets);
    EXPECT_EQ(log().find("Game Reset from remote system", log_before) != std::string::npos, c.resets);
  }
}

// A package passed on goes neither back to the member that sent it nor to
// the one that made it.
TEST_F(InboundTest, PassedOnNeverBackToItsMaker) {
  // This system is the coordinator; member 2 sends a package that node 3 made.
  league(kTreeLeague, "1:100/1");
  package("FC020001.ABC", {{"FROMBBS.DAT", "1:100/2\n"}, {"QAX_FC_R.DAT", routing_record(3)}, {"QAX_FC_M.1", ""}});
  EXPECT_FALSE(league::ProcessInboundPackages(run.league));
  // With the sender and the maker both excluded, there is no partner left to send it to.
  EXPECT_TRUE(netmail().empty());
  EXPECT_TRUE(files_in("inbound").empty());
  // Not passing it on is no refusal: nothing is quarantined.
  EXPECT_FALSE(exists("IN/REFUSED"));
}
