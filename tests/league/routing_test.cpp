// Routing records, ROUTEINF.DAT and the BBSTIMES bulletins.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "doorlib/opendoor.h"
#include "league/league.h"
#include "league_fixture.h"
#include "platform/platform.h"
#include "support/support.h"

using namespace league_test;
using tw_test::read_file;
using tw_test::write_file;

namespace {

// Adds nothing to LeagueTest; the routing tests use its league(), run, output() and log() set-up.
class RoutingTest : public LeagueTest {};

// Builds a record whose arrived minus created equals routing_time: 3725 gives created 1000 and
// arrived 4725. Reserved is 1, so its bytes show up in the packed layout.
league::RoutingRecord record(int16_t origin, int32_t routing_time) {
  league::RoutingRecord r;
  std::strcpy(r.date, "03/05/04");
  std::strcpy(r.time, "07:08:09");
  r.created = 1000;
  r.arrived = 1000 + routing_time;
  r.routing_time = routing_time;
  std::strcpy(r.version, "1.09");
  r.origin = origin;
  r.reserved = 1;
  return r;
}

void store(const league::RoutingRecord& r) { league::StoreRoutingRecord(r); }

// Pads s on the right with spaces to width columns. Every caller here passes a string no longer
// than width, such as "Coordinator" padded to 25.
std::string pad(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

}  // namespace

// The 40 bytes hold the fields in order, with integers little-endian. 3725 is 0x0E8D, so it packs
// as 8D 0E 00 00, and origin -2 packs as FE FF in two's complement.
TEST(RoutingRecordTest, PacksFieldByField) {
  league::RoutingRecord r = record(-2, 3725);
  r.created = 0x01020304;
  r.arrived = -1;
  uint8_t b[league::kRoutingRecordSize];
  // Filling with 0xEE first means any byte that pack_routing_record leaves alone makes the memcmp
  // fail.
  std::memset(b, 0xEE, sizeof b);
  league::pack_routing_record(r, b);
  const uint8_t expected[league::kRoutingRecordSize] = {
      '0',  '3',  '/',  '0',  '5', '/', '0', '4', 0,  // date
      '0',  '7',  ':',  '0',  '8', ':', '0', '9', 0,  // time
      0x04, 0x03, 0x02, 0x01,                         // created
      0xFF, 0xFF, 0xFF, 0xFF,                         // arrived
      0x8D, 0x0E, 0x00, 0x00,                         // routing time 3725
      '1',  '.',  '0',  '9',  0,   0,                 // version
      0xFE, 0xFF,                                     // origin -2
      0x01, 0x00,                                     // reserved
  };
  EXPECT_EQ(0, std::memcmp(b, expected, sizeof b));
  league::RoutingRecord back;
  // Unpacks the expected bytes rather than b, so reading is checked against the layout itself.
  league::unpack_routing_record(expected, &back);
  EXPECT_STREQ(back.date, "03/05/04");
  EXPECT_STREQ(back.version, "1.09");
  EXPECT_EQ(back.routing_time, 3725);
  EXPECT_EQ(back.arrived, -1);
  EXPECT_EQ(back.origin, -2);
  // Texts without their NUL in a damaged record still end inside their fields.
  uint8_t junk[league::kRoutingRecordSize];
  std::memset(junk, 'x', sizeof junk);
  league::unpack_routing_record(junk, &back);
  // The 9-byte date field yields at most 8 characters, and the 6-byte version field at most 5.
  EXPECT_EQ(std::strlen(back.date), 8u);
  EXPECT_EQ(std::strlen(back.version), 5u);
}

// The first store creates ROUTEINF.DAT as 257 slots of 40 bytes filled with '0', 10280 bytes in
// all. It writes the record at origin times 40, so origin 3 lands at bytes 120 to 159.
TEST_F(RoutingTest, RouteInfoStartsAs257SlotsOfZeroCharacters) {
  store(record(3, 60));
  std::string file = read_file("ROUTEINF.DAT");
  ASSERT_EQ(file.size(), 257u * 40u);
  uint8_t slot[league::kRoutingRecordSize];
  league::pack_routing_record(record(3, 60), slot);
  EXPECT_EQ(file.substr(120, 40), std::string(reinterpret_cast<char*>(slot), 40));
  EXPECT_EQ(file.substr(0, 120), std::string(120, '0'));
  EXPECT_EQ(file.substr(160), std::string(file.size() - 160, '0'));

  // An origin without a slot is never stored: the file never grows.
  for (int16_t origin : {-1, 257, 300, 32767}) {
    // Slots run from 0 to 256, so 257 is the first origin past the end and -1 is before the start.
    store(record(origin, 60));
    EXPECT_EQ(read_file("ROUTEINF.DAT"), file) << origin;
  }
}

// This BBS is 1:100/2. Route times read as hours:minutes, so 3725 seconds shows as 01:02 and 59
// shows as 00:00. Members with no stored record, including 300, which has no slot, read No data
// available. Numbers sit right-aligned in three columns.
TEST_F(RoutingTest, BulletinsListEveryMember) {
  league(
      "LinkWith 1:100/1\nLinkName Coordinator\nLinkNumber 1\n"
      "LinkWith 1:100/2\nLinkName Second\nLinkNumber 2\n"
      "LinkWith 1:100/3\nLinkName Third\nLinkNumber 3\n"
      "LinkWith 1:100/4\nLinkName Fourth\nLinkNumber 4\n"
      "LinkWith 1:100/300\nLinkName Far Away\nLinkNumber 300\n",
      "1:100/2");
  // The name is cut to the 25-column field: "The Second Board Of The L".
  od_control.bbs_name = "The Second Board Of The League";  // longer than the column
  store(record(3, 3725));
  store(record(4, 59));
  store(record(2, 99999));  // this BBS's own slot is never shown as data

  league::MakeRoutingBulletins(run.league);

  // The plain bulletin rules its header with 79 dashes; the ANSI one draws 79 bytes of 0xC4 after
  // a colour code.
  std::string rule(79, '-');
  std::string expected =
      "\r\n\r\n                *** Routing Times for QAX_FC ***\r\n\r\n"
      "  #  BBS Name                  Route Time (Packet Date)     Version\r\n" +
      rule + "\r\n" + "  1  " + pad("Coordinator", 25) + " No data available\r\n" + "  2  The Second Board Of The L " +
      pad("Created Report", 25) + "    1.10\r\n" + "  3  " + pad("Third", 25) +
      " 01:02 (03/05/04 07:08:09)    1.09\r\n" + "  4  " + pad("Fourth", 25) +
      " 00:00 (03/05/04 07:08:09)    1.09\r\n" + "300  " + pad("Far Away", 25) + " No data available\r\n";
  EXPECT_EQ(read_file("BBSTIMES.ASC"), expected);

  std::string ans = read_file("BBSTIMES.ANS");
  // The ANSI copy is checked only by fragments: the rule, one row with data and one row without.
  EXPECT_NE(ans.find("\033[0;36m" + std::string(79, '\xC4') + "\r\n"), std::string::npos);
  EXPECT_NE(ans.find("\033[1;37m  3  \033[0;36m" + pad("Third", 25) +
                     " \033[0;1;35m01:02 \033[0;1;37m(03/05/04 07:08:09)   \033[0;1;36m 1.09\r\n"),
            std::string::npos);
  EXPECT_NE(ans.find("\033[1;37m  1  \033[0;36m" + pad("Coordinator", 25) + " \033[0;37mNo data available\r\n"),
            std::string::npos);
  EXPECT_NE(output().find("All finished creating score files"), std::string::npos);

  // Rebuilt from scratch by the next run.
  write_file("BBSTIMES.ASC", "old");
  // Rerunning over "old" gives the same text, so the bulletin is rewritten, not appended to.
  league::MakeRoutingBulletins(run.league);
  EXPECT_EQ(read_file("BBSTIMES.ASC"), expected);
}

// Each bulletin first goes to a temporary name such as BBSTIMES.ANS.<pid>.TMP. When that fails,
// neither the ANSI file nor the plain file changes, and the error goes to both the screen and the
// log with its ./ path.
TEST_F(RoutingTest, BulletinsAreReplacedWholeOrNotAtAll) {
  league("LinkWith 1:100/1\nLinkName Coordinator\nLinkNumber 1\n", "1:100/2");
  write_file("BBSTIMES.ANS", "old ANSI");
  write_file("BBSTIMES.ASC", "old plain");
  // The ANSI bulletin cannot be written (its temporary name is taken by a folder).
  std::string blocked = "BBSTIMES.ANS." + std::to_string(plat::process_id()) + ".TMP";
  std::filesystem::create_directory(blocked);
  league::MakeRoutingBulletins(run.league);
  EXPECT_EQ(read_file("BBSTIMES.ANS"), "old ANSI");
  EXPECT_EQ(read_file("BBSTIMES.ASC"), "old plain");
  EXPECT_NE(output().find("ERROR CREATING ." DIRSEP "BBSTIMES.ANS"), std::string::npos);
  EXPECT_NE(log().find("ERROR Creating: ." DIRSEP "BBSTIMES.ANS"), std::string::npos);

  // Once the folder is gone, the same call produces both bulletins.
  std::filesystem::remove(blocked);
  league::MakeRoutingBulletins(run.league);
  EXPECT_NE(read_file("BBSTIMES.ANS").find("Routing Times for QAX_FC"), std::string::npos);
  EXPECT_NE(read_file("BBSTIMES.ASC").find("  1  Coordinator"), std::string::npos);
}

// When ROUTEINF.DAT cannot be opened, the run reports that on screen and in the log.
TEST_F(RoutingTest, UnreadableRouteInfoIsReportedAndLogged) {
  league("LinkWith 1:100/1\nLinkNumber 1\n", "1:100/2");
  std::filesystem::create_directory("ROUTEINF.DAT");  // exists, but no file to open
  league::MakeRoutingBulletins(run.league);
  EXPECT_NE(output().find("ERROR OPENING"), std::string::npos);
  EXPECT_NE(log().find("ERROR Opening: ROUTEINF.DAT file"), std::string::npos);
}
