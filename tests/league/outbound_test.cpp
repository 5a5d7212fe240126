// Outbound packages: what goes into the archive, where it is sent, how the
// archive is named and attached, and the copy step.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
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

// Reads one archive member by piping `unzip -p` output through popen in 4096-byte chunks. Errors
// go to /dev/null, so a missing member or a failed popen gives an empty string rather than a
// failure.
std::string unzip_member(const std::string& archive, const std::string& member) {
  std::string cmd = "unzip -p '" + archive + "' '" + member + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// Makes deterministic, incompressible data: each byte is the low 8 bits of one mt19937 draw. The
// same seed always gives the same bytes, so a failing case repeats exactly.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Keeps the order netmail() returns, so tests compare both which BBSes were sent to and in what
// order.
std::vector<int> destinations() {
  std::vector<int> nodes;
  for (const Message& m : netmail()) nodes.push_back(m.header.dest_node);
  return nodes;
}

// Five members 1:100/1 to 1:100/5. Without the wagon wheel, LinkHost builds the partner tree: BBS
// 1 links to 2 and 4, and BBS 2 links to 5, so BBS 2's partners are 1 and 5. With Use_Wagon_Wheel,
// BBS 1 is the hub for all four others.
const char* const kFiveMembers =
    "LinkWith 1:100/1\nLinkNumber 1\nLinkHost 2 4\n"
    "LinkWith 1:100/2\nLinkNumber 2\nLinkHost 5\n"
    "LinkWith 1:100/3\nLinkNumber 3\n"
    "LinkWith 1:100/4\nLinkNumber 4\n"
    "LinkWith 1:100/5\nLinkNumber 5\n";

class OutboundTest : public LeagueTest {};

}  // namespace

TEST_F(OutboundTest, OutboundRunPacksWaitingMessagesIntoOneArchivePerDestination) {
  league(kTreeLeague, "1:100/2");
  // The message waits in OUT. After the run OUT must be empty and the message must travel inside
  // the archive.
  write_file("OUT/QAX_FC_M.3", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 2, "Hello Bob"));

  // false is the result every passing path in these tests expects; an empty or false argument asks
  // for messages only, not the maintenance package.
  EXPECT_FALSE(league::MakeOutboundPackages(run.league, false));

  EXPECT_TRUE(files_in("OUT").empty());
  // FC014512.ABC is built as "FC", then destination BBS 1 padded to two digits, then 4512 from the
  // fixed clock's second 45 and hundredth 12, then the league id ABC as the extension.
  EXPECT_EQ(files_in("OUTBOUND"), (std::vector<std::string>{"FC014512.ABC"}));
  std::vector<Message> sent = netmail();
  ASSERT_EQ(sent.size(), 1u);
  const gamesdk::NetmailHeader& h = sent[0].header;
  EXPECT_EQ(h.dest_node, 1);
  EXPECT_EQ(h.orig_node, 2);
  EXPECT_STREQ(h.to, "QAX_FC League ABC");
  EXPECT_STREQ(h.from, "QAX_FC League ABC");
  // The subject carries the absolute path of the attached archive, which is how a file attach
  // names its file.
  std::string archive = fs::absolute("OUTBOUND/FC014512.ABC").string();
  EXPECT_EQ(std::string(h.subject), archive);
  EXPECT_EQ(h.attribute, gamesdk::NETMAIL_ATTR_PRIVATE | gamesdk::NETMAIL_ATTR_LOCAL |
                             gamesdk::NETMAIL_ATTR_FILE_ATTACHED | gamesdk::NETMAIL_ATTR_KILL_SENT);
  // The text names the archive in one line: tossers kill empty netmail.
  EXPECT_EQ(sent[0].text, std::string("\x01INTL 1:100/1 1:100/2\rLeague package FC014512.ABC\r\x01"
                                      "FLAGS KFS") +
                              '\0');
  EXPECT_EQ(sent[0].file, "2.msg");  // 1.msg is the tosser's

  // One archive holds the sender's address (FROMBBS.DAT), every waiting message file and one
  // routing record.
  EXPECT_EQ(zip_entries(archive), (std::vector<std::string>{"FROMBBS.DAT", "QAX_FC_M.3", "QAX_FC_R.DAT"}));
  EXPECT_EQ(unzip_member(archive, "FROMBBS.DAT"), "1:100/2\n");
  std::string routing = unzip_member(archive, "QAX_FC_R.DAT");
  // The routing record is a fixed-size packed block and must unpack without leftover bytes.
  ASSERT_EQ(routing.size(), league::kRoutingRecordSize);
  league::RoutingRecord r;
  league::unpack_routing_record(reinterpret_cast<const uint8_t*>(routing.data()), &r);
  // Date, time and created all come from the fixture's fixed clock. arrived and routing_time are
  // still zero when the record is made.
  EXPECT_STREQ(r.date, "03/05/04");
  EXPECT_STREQ(r.time, "07:08:45");
  EXPECT_EQ(r.created, fixed_unix_time());
  EXPECT_EQ(r.arrived, 0);
  EXPECT_EQ(r.routing_time, 0);
  EXPECT_STREQ(r.version, "1.10");
  EXPECT_EQ(r.origin, 2);
  EXPECT_EQ(r.reserved, 1);

  std::string out = output();
  EXPECT_NE(out.find("Will ONLY send message information in OUTBOUND mode..."), std::string::npos);
  EXPECT_NE(out.find("Sending information to "), std::string::npos);
  EXPECT_NE(out.find("Coordinator"), std::string::npos);
  EXPECT_NE(out.find("Finished"), std::string::npos);
}

// With nothing in OUT the run stops before any routing record is made, but FROMBBS.DAT is still
// written.
TEST_F(OutboundTest, NothingWaitingSendsNothing) {
  league(kTreeLeague, "1:100/2");
  EXPECT_FALSE(league::MakeOutboundPackages(run.league, false));
  std::string out = output();
  EXPECT_NE(out.find("Making Outbound Inter-BBS Packages"), std::string::npos);
  EXPECT_NE(out.find("No Data to Send"), std::string::npos);
  EXPECT_EQ(out.find("Creating routing time information"), std::string::npos);
  EXPECT_EQ(read_file("FROMBBS.DAT"), "1:100/2\n");
  EXPECT_TRUE(netmail().empty());
  EXPECT_TRUE(files_in("OUTBOUND").empty());
}

// Each case gives this BBS's address, whether the package is new or passed on, the BBS it came
// from, and the BBSes expected to get it.
TEST_F(OutboundTest, DestinationsFollowPartnersAndTheWagonWheel) {
  struct Case {
    const char* name;
    bool wagon;
    const char* address;
    bool pass_on;
    int16_t from;
    std::vector<int> expected;
  } cases[] = {
      {"partners, new", false, "1:100/2", false, 2, {1, 5}},
      {"partners, passed on, never back", false, "1:100/2", true, 5, {1}},
      {"coordinator, passed on from a partner", false, "1:100/1", true, 4, {2}},
      {"spoke, new: the hub only", true, "1:100/2", false, 2, {1}},
      {"spoke, passed on: nowhere", true, "1:100/2", true, 1, {}},
      {"hub, passed on from 4", true, "1:100/1", true, 4, {2, 3, 5}},
      {"hub, new", true, "1:100/1", false, 1, {2, 3, 4, 5}},
  };
  // Empty netmail, OUTBOUND and inbound directories per case, so destinations() and the existence
  // checks see only this case's results.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* d : {"netmail", "OUTBOUND", "inbound"}) {
      fs::remove_all(d);
      fs::create_directory(d);
    }
    std::string cfg = std::string(c.wagon ? "Use_Wagon_Wheel true\n" : "") + kFiveMembers;
    league(cfg, c.address);
    // A passed-on package is a received archive placed in inbound and named in
    // run.league.inbound.archive, as if it had come from c.from. A new package is just a message
    // waiting in OUT.
    if (c.pass_on) {
      write_file("QAX_FC_M.9", "data");
      make_zip("inbound/FC990000.ABC", {"QAX_FC_M.9"});
      fs::remove("QAX_FC_M.9");
      // DIRSEP is a string literal, so the three pieces join at compile time into one path.
      run.league.inbound.archive = "inbound" DIRSEP "FC990000.ABC";
    } else {
      write_file("OUT/QAX_FC_M.9", "data");
    }
    // A package is never sent back to c.from. For example, BBS 2 passing on a package from 5 sends
    // only to 1, while a new package from 2 goes to both partners, 1 and 5.
    EXPECT_FALSE(league::SendPackage(run.league, c.pass_on, c.from));
    EXPECT_EQ(destinations(), c.expected);
    // Both the temporary archive and the received archive must be gone after sending.
    EXPECT_FALSE(exists("OUTBOUND/TEMPFILE.ZIP"));
    EXPECT_FALSE(exists("inbound/FC990000.ABC"));
    // Every message attaches an archive of its own that exists.
    std::set<std::string> subjects;
    for (const Message& m : netmail()) {
      subjects.insert(m.header.subject);
      EXPECT_TRUE(exists(m.header.subject)) << m.header.subject;
      // A passed-on archive now names this BBS as its sender.
      EXPECT_EQ(unzip_member(m.header.subject, "FROMBBS.DAT"), std::string(c.address) + "\n");
    }
    // Distinct subjects, one per message, show each destination got its own archive, not a shared
    // one.
    EXPECT_EQ(subjects.size(), c.expected.size());
  }
}

// A default LeagueState has no members. For both layouts the send must still finish, send nothing,
// and leave no archive behind.
TEST_F(OutboundTest, WithoutMembersNothingIsSentAndTheTemporaryArchiveGoes) {
  for (bool wagon : {false, true}) {
    // The state is reset on each pass, so the wagon-wheel setting is the only difference between
    // the two passes.
    run.config.league = core::LeagueState();
    run.config.league.wagon_wheel = wagon;
    write_file("OUT/QAX_FC_M.9", "data");
    EXPECT_FALSE(league::SendPackage(run.league, false, 0));
    EXPECT_TRUE(netmail().empty());
    EXPECT_TRUE(files_in("OUTBOUND").empty());
    EXPECT_NE(output().find("Finished"), std::string::npos);
  }
}

TEST_F(OutboundTest, CoordinatorMaintenancePackageCarriesLeagueFileAndOwnPlayersOnly) {
  league(kTreeLeague, "1:100/1");
  // In player(), the third argument is the BBS number (0 is none), the fifth is wealth and the
  // sixth is the record number, as the checks below show. Ann has no BBS and Cid plays on BBS 3.
  write_file("PLAYER.DAT", pack({player("Ann", "Ann Smith", 0, 4, 300, 0), player("Bob", "Bob Jones", 1, 4, 900, 1),
                                 player("Cid", "Cid Kane", 3, 4, 500, 2)}));
  write_file("PLAYINFO.DAT", "stays here on the coordinator");

  // true asks for the maintenance package, which carries player records and, from the coordinator,
  // the league file.
  EXPECT_FALSE(league::MakeOutboundPackages(run.league, true));

  std::vector<Message> sent = netmail();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header.dest_node, 2);
  EXPECT_EQ(sent[1].header.dest_node, 3);
  // Both messages attach archives with the same contents, so only the first is unpacked.
  std::string archive = sent[0].header.subject;
  EXPECT_EQ(zip_entries(archive),
            (std::vector<std::string>{"FROMBBS.DAT", "INTERBBS.CFG", "QAX_FC_P.DAT", "QAX_FC_R.DAT"}));
  // The league file goes out byte for byte, and only the coordinator's package carries it.
  EXPECT_EQ(unzip_member(archive, "INTERBBS.CFG"), kTreeLeague);
  std::string records = unzip_member(archive, "QAX_FC_P.DAT");
  // read_players takes a path, so the unpacked records are written to a scratch file first.
  write_file("sent.dat", records);
  std::vector<players::PlayerRecord> sent_players = read_players("sent.dat");
  ASSERT_EQ(sent_players.size(), 2u);           // Cid plays on BBS 3 and is not this BBS's to send
  EXPECT_STREQ(sent_players[0].handle, "Bob");  // wealth order
  EXPECT_EQ(sent_players[0].record_number, 1);
  EXPECT_STREQ(sent_players[1].handle, "Ann");
  EXPECT_EQ(sent_players[1].bbs_number, 1);
  // Ann's missing BBS number is now this BBS's in the player file too.
  std::vector<players::PlayerRecord> local = read_players("PLAYER.DAT");
  EXPECT_EQ(local[0].bbs_number, 1);
  EXPECT_EQ(local[2].bbs_number, 3);
  // Both files are copied into the package, not moved, so the coordinator keeps them.
  EXPECT_TRUE(exists("PLAYINFO.DAT"));
  EXPECT_TRUE(exists("INTERBBS.CFG"));
  EXPECT_TRUE(files_in("OUT").empty());
}

// A member's maintenance package moves PLAYINFO.DAT and NEWDATA.DAT into the archive. Neither is
// left locally, and INTERBBS.CFG is not added.
TEST_F(OutboundTest, MemberPackageCarriesPlayInfoButNeverTheLeagueFile) {
  league(kTreeLeague, "1:100/3");
  write_file("PLAYER.DAT", pack({player("Cid", "Cid Kane", 3, 4, 500, 0)}));
  write_file("PLAYINFO.DAT", "p");
  write_file("NEWDATA.DAT", "n");
  EXPECT_FALSE(league::MakeOutboundPackages(run.league, true));
  std::vector<Message> sent = netmail();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(zip_entries(sent[0].header.subject),
            (std::vector<std::string>{"FROMBBS.DAT", "NEWDATA.DAT", "PLAYINFO.DAT", "QAX_FC_P.DAT", "QAX_FC_R.DAT"}));
  EXPECT_FALSE(exists("PLAYINFO.DAT"));
  EXPECT_FALSE(exists("NEWDATA.DAT"));
}

TEST_F(OutboundTest, BinkleyNamesTheAttachWithACaret) {
  league(kTreeLeague, "1:100/2");
  // A nonzero binkley_flag only prefixes the attach path with '^'. The archive is still written to
  // OUTBOUND under the same name.
  run.league.binkley_flag = 1;
  write_file("OUT/QAX_FC_M.1", "x");
  EXPECT_FALSE(league::MakeOutboundPackages(run.league, false));
  std::vector<Message> sent = netmail();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::string(sent[0].header.subject), "^" + fs::absolute("OUTBOUND/FC014512.ABC").string());
  EXPECT_TRUE(exists("OUTBOUND/FC014512.ABC"));
}

TEST_F(OutboundTest, ArchiveNamesAndTheSameHundredth) {
  // The BBS number is padded to at least two digits: 3 becomes 03, and 123 stays 123.
  EXPECT_EQ(league::make_archive_name(run.league, 3), "." DIRSEP "OUTBOUND" DIRSEP "FC034512.ABC");
  EXPECT_EQ(league::make_archive_name(run.league, 123), "." DIRSEP "OUTBOUND" DIRSEP "FC1234512.ABC");
  // A name still waiting for the mailer is never reused: the next hundredth is taken.
  write_file("OUTBOUND/FC034512.ABC", "waiting");
  write_file("OUTBOUND/FC034513.ABC", "waiting");
  EXPECT_EQ(league::make_archive_name(run.league, 3), "." DIRSEP "OUTBOUND" DIRSEP "FC034514.ABC");
  // ... wrapping round the minute.
  run.league.clock.local_time = [] {
    plat::LocalTime t = fixed_local_time();
    t.second = 59;
    t.hundredths = 99;
    return t;
  };
  write_file("OUTBOUND/FC035999.ABC", "waiting");
  // With 5999 taken, the next name wraps to 0000 rather than going to 6000.
  EXPECT_EQ(league::make_archive_name(run.league, 3), "." DIRSEP "OUTBOUND" DIRSEP "FC030000.ABC");
}

// Both runs read the same fixed clock, so both would get FC014512.ABC. The second run must see the
// first archive still waiting and take another name.
TEST_F(OutboundTest, TwoPackagesInOneHundredthBothReachTheMember) {
  league(kTreeLeague, "1:100/2");
  write_file("OUT/QAX_FC_M.1", "first");
  EXPECT_FALSE(league::MakeOutboundPackages(run.league, false));
  write_file("OUT/QAX_FC_M.1", "second");
  EXPECT_FALSE(league::MakeOutboundPackages(run.league, false));
  std::vector<Message> sent = netmail();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(std::string(sent[0].header.subject), std::string(sent[1].header.subject));
  // Each archive keeps its own contents: the second package does not overwrite the first.
  EXPECT_EQ(unzip_member(sent[0].header.subject, "QAX_FC_M.1"), "first");
  EXPECT_EQ(unzip_member(sent[1].header.subject, "QAX_FC_M.1"), "second");
}

TEST_F(OutboundTest, CopyPackageFileCopiesSmallAndLargeFiles) {
  struct Case {
    size_t size;
    const char* target;
  } cases[] = {
      {4000, "small copy"},
      {5000, "edge"},
      {6000, "large copy"},
      {6000, "name; with $(touch pwned) `touch pwned` \"quotes\" >NUL"},
  };
  // Every case gets a different seed, so a target left over from an earlier case cannot match the
  // new data.
  unsigned seed = 1;
  for (const Case& c : cases) {
    std::string data = random_bytes(c.size, seed++);
    write_file("source file", data);
    EXPECT_EQ(league::CopyPackageFile("source file", c.target).value, 0) << c.target;
    EXPECT_EQ(read_file(c.target), data) << c.target;
  }
  // A large target is replaced by a small source.
  write_file("small", "tiny");
  EXPECT_EQ(league::CopyPackageFile("small", "large copy").value, 0);
  EXPECT_EQ(read_file("large copy"), "tiny");
  // A file named pwned would exist only if shell text from a target name had been run.
  EXPECT_FALSE(exists("pwned"));
}

TEST_F(OutboundTest, CopyPackageFileReportsAMissingSource) {
  // A copy that fails leaves the target as it was: never an empty package.
  write_file("target", "old");
  EXPECT_EQ(league::CopyPackageFile("missing", "target").value, -1);
  EXPECT_NE(output().find("ERROR: Opening file: missing."), std::string::npos);
  EXPECT_NE(log().find("ERROR: Opening from file for copying"), std::string::npos);
  EXPECT_EQ(read_file("target"), "old");
  // The failed copy leaves no partial or temporary file in the working directory.
  EXPECT_EQ(files_in("."),
            (std::vector<std::string>{"IN", "OUT", "OUTBOUND", "door.log", "inbound", "netmail", "target"}));
  // A target in a directory that does not exist fails at opening the destination, which is logged
  // as a separate error.
  EXPECT_EQ(league::CopyPackageFile("target", "no-such-dir/x").value, -1);
  EXPECT_NE(log().find("ERROR: Opening to file for copying"), std::string::npos);
}

// The league id becomes the archive's extension. Shell characters in it must stay literal through
// archiving and copying.
TEST_F(OutboundTest, ShellCharactersInTheLeagueIdAreJustNames) {
  for (const char* id : {"a b", "$(t", "`t`", ";t&", "\"q"}) {
    SCOPED_TRACE(id);
    fs::remove_all("netmail");
    fs::create_directory("netmail");
    league(kTreeLeague, "1:100/2");
    run.config.settings.league_id = id;
    // Incompressible, so the archive is large enough for the copy command.
    write_file("OUT/QAX_FC_M.1", random_bytes(8000, 7));
    EXPECT_FALSE(league::MakeOutboundPackages(run.league, false));
    std::vector<Message> sent = netmail();
    ASSERT_EQ(sent.size(), 1u);
    std::string archive = sent[0].header.subject;
    // The extension is the id exactly as given, with the same FC014512 stem as the other tests.
    EXPECT_EQ(archive, fs::absolute(std::string("OUTBOUND/FC014512.") + id).string());
    // Over 5000 bytes, so the large-file copy path is used for this archive.
    EXPECT_GT(tw_test::file_size(archive), 5000);
    EXPECT_EQ(zip_entries(archive), (std::vector<std::string>{"FROMBBS.DAT", "QAX_FC_M.1", "QAX_FC_R.DAT"}));
  }
  // A file "t" would appear only if one of the `t`, $(t or ;t& ids had run as a command.
  EXPECT_FALSE(exists("t"));
  EXPECT_FALSE(exists("OUTBOUND/t"));
}
