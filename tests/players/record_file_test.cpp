// The player record layout, the record operations on PLAYER.DAT and the
// league record files, CURRENT.DAY, and the roster orders.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "platform/platform.h"

using namespace players_test;
using tw_test::exists;
using tw_test::file_size;
using tw_test::read_file;
using tw_test::write_file;

namespace {

// Packing r and checking the bytes at fixed offsets pins the 253-byte layout: handle 0..20, real
// name 21..71, BBS number 72, last day 74, wealth 76, record number 80, the 8 by 17 columns
// 82..217, free cells 218..221, home cells 222..225, win count, game count, games today, saved
// game at 232, and 20 reserved bytes 233..252.
TEST(PlayerRecord, PacksEveryFieldAtItsOffsetLittleEndian) {
  players::PlayerRecord r;
  core::set_field(r.handle, sizeof r.handle, "Ace");
  core::set_field(r.real_name, sizeof r.real_name, "Ann Smith");
  // -2 in a 16-bit two's complement field is stored as FE FF, which shows the BBS number is packed
  // as a signed value, low byte first.
  r.bbs_number = -2;
  r.last_day = 0x0102;
  // With the top bit set, the check shows wealth is packed as an unsigned 32-bit value, low byte
  // first.
  r.wealth = 0x80A0B0C0u;
  r.record_number = 0x0304;
  r.columns[0][0] = 1;
  r.columns[7][16] = 52;
  r.free_cells[3] = 9;
  r.home_cells[0] = 13;
  r.win_count = 5;
  r.game_count = 0x0607;
  r.games_today = 3;
  r.saved_game = 1;
  // Reserved bytes run from 0xE0 to 0xE0 + 19 = 0xF3, so the first and last reserved byte differ
  // from each other and from zero.
  for (int i = 0; i < 20; ++i) r.reserved[i] = static_cast<uint8_t>(0xE0 + i);

  std::string b = packed(r);
  ASSERT_EQ(b.size(), 253u);
  EXPECT_EQ(b.substr(0, 21), std::string("Ace") + std::string(18, '\0'));
  EXPECT_EQ(b.substr(21, 51), std::string("Ann Smith") + std::string(42, '\0'));
  EXPECT_EQ(b.substr(72, 2), "\xFE\xFF");
  EXPECT_EQ(b.substr(74, 2), "\x02\x01");
  EXPECT_EQ(b.substr(76, 4), "\xC0\xB0\xA0\x80");
  EXPECT_EQ(b.substr(80, 2), "\x04\x03");
  EXPECT_EQ(b[82], 1);
  // Column 7, cell 16 lands at 82 + 17 * 7 + 16 = 217, the last byte before the free cells, so
  // each column spans 17 bytes.
  EXPECT_EQ(b[82 + 17 * 7 + 16], 52);
  EXPECT_EQ(b[218 + 3], 9);
  EXPECT_EQ(b[222], 13);
  // The explicit length keeps the trailing zero byte, which a plain literal would cut off at the
  // NUL.
  EXPECT_EQ(b.substr(226, 2), std::string("\x05\x00", 2));
  EXPECT_EQ(b.substr(228, 2), "\x07\x06");
  EXPECT_EQ(b.substr(230, 2), std::string("\x03\x00", 2));
  EXPECT_EQ(b[232], 1);
  EXPECT_EQ(static_cast<uint8_t>(b[233]), 0xE0);
  EXPECT_EQ(static_cast<uint8_t>(b[252]), 0xF3);

  players::PlayerRecord back;
  // Unpacking and packing again must give the same 253 bytes, so no field is lost or moved on the
  // way through a PlayerRecord.
  players::unpack_player(reinterpret_cast<const uint8_t*>(b.data()), &back);
  EXPECT_EQ(packed(back), b);
}

TEST(PlayerFile, ReadThenWriteKeepsEveryByteIncludingReserved) {
  DataDir d;
  // A record as another program might leave it: odd bytes after the NUL of
  // the texts, and reserved bytes in use.
  std::string rec(253, '\0');
  // Each byte gets a value that depends on its place, so a field written back at a wrong offset,
  // or zeroed, would show in the compare.
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  rec[5] = '\0';  // handle ends early, garbage after it
  rec[20] = '\0';
  rec[30] = '\0';
  rec[71] = '\0';
  // A block of 'x' comes first so the record under test is number 1, and a write that strays into
  // record 0 shows in the last check.
  write_file("PLAYER.DAT", std::string(253, 'x') + rec);

  players::RecordRead read = players::read_record(d.players, 1, players::RecordFile::kPlayer);
  ASSERT_TRUE(read.value);
  // The texts are not tidied on the way through: the bytes after each NUL and the reserved bytes
  // must come back unchanged.
  EXPECT_FALSE(players::write_record(*read.value, 1, players::RecordFile::kPlayer).halt);
  EXPECT_EQ(read_file("PLAYER.DAT").substr(253), rec);
  EXPECT_EQ(read_file("PLAYER.DAT").substr(0, 253), std::string(253, 'x'));
}

TEST(PlayerFile, ReadsOnlyWholeRecordsThatExist) {
  DataDir d;
  write_players({{"A", "a"}, {"B", "b"}, {"C", "c"}});
  // With three records, number 2 is the last whole one and number 3 is one past the end.
  players::RecordRead read = players::read_record(d.players, 2, players::RecordFile::kPlayer);
  ASSERT_TRUE(read.value);
  EXPECT_STREQ(read.value->handle, "C");

  // Clearing the output first makes the screen check see only this read's message.
  od_testing::caller().clear_output();
  EXPECT_FALSE(players::read_record(d.players, 3, players::RecordFile::kPlayer).value);
  EXPECT_TRUE(od_testing::screen_contains("3 is an Invalid Account Number! List players for account numbers."));

  // A trailing partial record is no record.
  write_file("PLAYER.DAT", read_file("PLAYER.DAT") + std::string(200, '\1'));
  // After 200 extra bytes the file is 3 * 253 + 200 long, still short of a fourth whole record, so
  // number 3 stays unreadable; -1 is refused as well.
  EXPECT_FALSE(players::read_record(d.players, 3, players::RecordFile::kPlayer).value);
  EXPECT_FALSE(players::read_record(d.players, -1, players::RecordFile::kPlayer).value);
}

TEST(PlayerFile, MissingSourceFilesReadAsNone) {
  DataDir d;
  // With no PLAYER.DAT the read gives no record and no halt, tells the caller, and creates
  // nothing; the league in-file read also gives none.
  players::RecordRead read = players::read_record(d.players, 0, players::RecordFile::kPlayer);
  EXPECT_FALSE(read.value);
  EXPECT_FALSE(read.halt);
  EXPECT_TRUE(od_testing::screen_contains("No PLAYER.DAT file found"));
  EXPECT_FALSE(exists("PLAYER.DAT"));
  EXPECT_FALSE(players::read_record(d.players, 0, players::RecordFile::kLeagueIn).value);
}

TEST(PlayerFile, LeagueFilesLiveInTheInAndOutFolders) {
  DataDir d;
  plat::make_directory("IN");
  plat::make_directory("OUT");
  // kLeagueOut writes into OUT/QAX_FC_P.DAT and leaves PLAYER.DAT alone; record 0 makes the file
  // exactly one record long.
  EXPECT_FALSE(
      players::write_record(make_record({"Far", "Far Away", 4, 77}, 12), 0, players::RecordFile::kLeagueOut).halt);
  EXPECT_EQ(file_size("OUT/QAX_FC_P.DAT"), 253);
  EXPECT_FALSE(exists("PLAYER.DAT"));

  // Copying the outbound file into IN gives the in-file read the same bytes that were just
  // written.
  write_file("IN/QAX_FC_P.DAT", read_file("OUT/QAX_FC_P.DAT"));
  players::RecordRead read = players::read_record(d.players, 0, players::RecordFile::kLeagueIn);
  ASSERT_TRUE(read.value);
  EXPECT_STREQ(read.value->handle, "Far");
  EXPECT_EQ(read.value->record_number, 12);  // the number it has at home, not its place in the package
}

TEST(PlayerFile, WritingPastTheEndFillsTheGapWithZeros) {
  DataDir d;
  // Record 3 written with no file present makes a file of 4 * 253 bytes whose records 0 to 2 are
  // all zero.
  EXPECT_FALSE(
      players::write_record(make_record({"Late", "Late Comer", 0, 9}, 3), 3, players::RecordFile::kPlayer).halt);
  std::string all = read_file("PLAYER.DAT");
  ASSERT_EQ(all.size(), 4u * 253);
  EXPECT_EQ(all.substr(0, 3 * 253), std::string(3 * 253, '\0'));
  EXPECT_STREQ(record_in_file(3).handle, "Late");

  // Writing one record changes nothing else.
  write_players({{"A", "a"}, {"B", "b"}, {"C", "c"}});
  std::string before = read_file("PLAYER.DAT");
  EXPECT_FALSE(players::write_record(make_record({"Bee", "b", 0, 5}, 1), 1, players::RecordFile::kPlayer).halt);
  std::string after = read_file("PLAYER.DAT");
  // Records 0 and 2, the bytes before 253 and from 506 on, must be unchanged; only record 1's 253
  // bytes differ.
  EXPECT_EQ(after.substr(0, 253), before.substr(0, 253));
  EXPECT_EQ(after.substr(506), before.substr(506));
  EXPECT_STREQ(record_in_file(1).handle, "Bee");
}

TEST(PlayerFile, UnopenablePlayerFileHaltsTheRun) {
  DataDir d;
  plat::make_directory("PLAYER.DAT");  // exists, but no file can be opened there
  // Every operation that opens PLAYER.DAT returns core::Halt::kPlayerFile when the open fails:
  // single writes, roster loads, reads and new records, with the failure shown on screen and
  // logged.
  EXPECT_EQ(players::write_record(make_record({"A", "a"}, 0), 0, players::RecordFile::kPlayer).halt,
            core::Halt::kPlayerFile);
  // The path is shown as "." followed by the platform's directory separator and the file name.
  EXPECT_TRUE(od_testing::screen_contains("ERROR OPENING ." DIRSEP "PLAYER.DAT"));
  EXPECT_NE(d.log().find("ERROR Opening: ." DIRSEP "PLAYER.DAT"), std::string::npos);

  EXPECT_EQ(players::load_roster(d.players, players::RosterOrder::kWealth), core::Halt::kPlayerFile);
  EXPECT_EQ(players::read_record(d.players, 0, players::RecordFile::kPlayer).halt, core::Halt::kPlayerFile);
  players::PlayerRecord fresh = make_record({"New", "n"}, 0);
  EXPECT_EQ(players::write_new_record(d.players, &fresh).halt, core::Halt::kPlayerFile);
}

// ---------------------------------------------------------------- CURRENT.DAY

TEST(CurrentDay, ReadFromTheFirstTwoBytesByReadsAndLoads) {
  DataDir d;
  write_players({{"A", "a"}});
  // Only the first two bytes count: day 7 followed by two more bytes still reads as day 7, and a
  // read_record refreshes current_day from the file.
  write_file("CURRENT.DAY", day_bytes(7) + std::string("\x09\x00", 2));  // four bytes
  players::RecordRead read = players::read_record(d.players, 0, players::RecordFile::kPlayer);
  ASSERT_TRUE(read.value);
  EXPECT_EQ(d.players.current_day, 7);

  // A roster load rereads the day as well, so a day advanced by another node reaches this one.
  write_file("CURRENT.DAY", day_bytes(300));  // advanced by another node
  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kWealth));
  EXPECT_EQ(d.players.current_day, 300);

  EXPECT_FALSE(players::write_record(*read.value, 0, players::RecordFile::kPlayer).halt);
  EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(300));  // writing never touches the day
}

TEST(CurrentDay, MissingOrShortFile) {
  DataDir d;
  write_players({{"A", "a"}});

  // A read while the file is missing keeps the day and leaves an empty file behind.
  d.players.current_day = 5;
  EXPECT_TRUE(players::read_record(d.players, 0, players::RecordFile::kPlayer).value);
  EXPECT_EQ(d.players.current_day, 5);
  ASSERT_TRUE(exists("CURRENT.DAY"));
  EXPECT_EQ(file_size("CURRENT.DAY"), 0);
  // The next load finds the file too short and keeps the day as well.
  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kWealth));
  EXPECT_EQ(d.players.current_day, 5);

  // A single byte is shorter than the two-byte day, so the load again keeps day 5.
  write_file("CURRENT.DAY", "\x04");
  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kWealth));
  EXPECT_EQ(d.players.current_day, 5);

  // A load without the file starts from day 0 and does not create it.
  plat::remove_file("CURRENT.DAY");
  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kWealth));
  EXPECT_EQ(d.players.current_day, 0);
  EXPECT_FALSE(exists("CURRENT.DAY"));
}

// ---------------------------------------------------------------- roster

TEST(Roster, EmptyWhenThereAreNoLivePlayers) {
  DataDir d;
  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kWealth));
  EXPECT_TRUE(d.players.roster.empty());
  EXPECT_FALSE(exists("PLAYER.DAT"));  // a load never creates the file

  // An empty file holds no whole record, so the roster stays empty.
  write_file("PLAYER.DAT", "");
  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kWealth));
  EXPECT_TRUE(d.players.roster.empty());

  // The deleted marker is matched without regard to case; every record here carries it, so none
  // enters the roster.
  write_players({{"Deleted", "a", 0, 5}, {"DELETED", "b", 0, 6}, {"deleted", "c", 0, 7}, {"dElEtEd", "d"}});
  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kBbs));
  EXPECT_TRUE(d.players.roster.empty());
}

TEST(Roster, WealthOrderHighestFirstLaterRecordFirstOnTies) {
  DataDir d;
  write_players({
      {"Zero", "z", 1, 100},
      {"Gone", "g", 1, 999},  // replaced below by a deleted marker
      {"Two", "t", 2, 100},
      {"Rich", "r", 3, 0x80000000u},  // compared as unsigned
      {"Poor", "p", 1, 5},
      {"Three", "h", 9, 100},
  });
  // Record 1 gets a mixed-case deleted marker and so leaves the roster, whatever its wealth of
  // 999.
  players::PlayerRecord gone = record_in_file(1);
  core::set_field(gone.handle, sizeof gone.handle, "DeLeTeD");
  EXPECT_FALSE(players::write_record(gone, 1, players::RecordFile::kPlayer).halt);
  // A trailing partial record is not part of the roster.
  write_file("PLAYER.DAT", read_file("PLAYER.DAT") + packed(make_record({"Part", "p", 1, 50000}, 6)).substr(0, 100));

  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kWealth));
  // Records are Zero 0, Two 2, Rich 3, Poor 4, Three 5; Rich leads because 0x80000000 compared
  // unsigned tops them all, then the three of wealth 100 go later record first: Three, Two, Zero.
  EXPECT_EQ(roster_handles(d.players), (std::vector<std::string>{"Rich", "Three", "Two", "Zero", "Poor"}));
  // An entry carries the record number, BBS number and real name from the file, not only the
  // handle and wealth.
  EXPECT_EQ(d.players.roster[1].record_number, 5);
  EXPECT_EQ(d.players.roster[1].bbs_number, 9);
  EXPECT_STREQ(d.players.roster[1].real_name, "h");
  EXPECT_EQ(d.players.roster[0].wealth, 0x80000000u);
  // The live records are 0, 2, 3, 4 and 5, so the next number is 6; the partial trailing record is
  // not counted.
  EXPECT_EQ(players::next_free_record_number(d.players), 6);
}

TEST(Roster, BbsOrderSignedHighestFirstLaterRecordFirstOnTies) {
  DataDir d;
  write_players({
      {"A", "a", 2, 1},
      {"B", "b", -1, 1},
      {"C", "c", 7, 1},
      {"D", "d", 2, 1},
      {"E", "e", 0, 1},
      {"F", "f", 2, 1},
  });
  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kBbs));
  // C with 7 leads, then the three with 2 later record first (F 5, D 3, A 0), then E with 0, and B
  // with -1 last because the field is compared signed.
  EXPECT_EQ(roster_handles(d.players), (std::vector<std::string>{"C", "F", "D", "A", "E", "B"}));
}

TEST(Roster, TiesFollowTheFileEvenPastSixteenBitRecordNumbers) {
  // Records past number 32767 wrap in the 16-bit field; their place in the
  // file still decides ties.
  DataDir d;
  std::string bytes;
  players::PlayerRecord r = make_record({"P", "p", 0, 10}, 0);
  for (int i = 0; i < 32770; ++i) {
    // Each record gets its own handle, P0 to P32769, which fits the 21-byte field.
    std::snprintf(r.handle, sizeof r.handle, "P%d", i);
    bytes += packed(r);
  }
  write_file("PLAYER.DAT", bytes);
  // All 32770 records share wealth 10, so the order is the tie order alone: the last in the file
  // comes first and P0 last.
  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kWealth));
  ASSERT_EQ(d.players.roster.size(), 32770u);
  EXPECT_STREQ(d.players.roster.front().handle, "P32769");
  EXPECT_STREQ(d.players.roster.back().handle, "P0");
}

TEST(Roster, NewPlayersTakeTheNumberAboveTheHighestLiveRecord) {
  DataDir d;
  // The live records are 0 and 2, so the new record takes number 3 and the file does not grow.
  write_players({{"A", "a"}, {"Deleted", "b"}, {"C", "c"}, {"Deleted", "d"}});
  players::PlayerRecord fresh = make_record({"New", "n"}, 99);
  EXPECT_EQ(players::write_new_record(d.players, &fresh).value, 3);  // the deleted slot above every live one is reused
  EXPECT_EQ(fresh.record_number, 3);
  EXPECT_STREQ(record_in_file(3).handle, "New");
  EXPECT_EQ(record_in_file(3).record_number, 3);
  EXPECT_EQ(file_size("PLAYER.DAT"), 4 * 253);

  plat::remove_file("PLAYER.DAT");
  // With no player file the first new record is number 0.
  EXPECT_EQ(players::write_new_record(d.players, &fresh).value, 0);
}

}  // namespace
