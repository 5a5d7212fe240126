// The daily check, the day advance, the date file and the tournament end.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/platform.h"

using namespace players_test;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

// A plain caller: the bytes sent are the texts themselves.
od_testing::CallerOptions plain() {
  od_testing::CallerOptions o;
  o.ansi = false;
  return o;
}

bool output_has(const std::string& text) { return od_testing::caller().output().find(text) != std::string::npos; }

TEST(DailyCheck, DueWheneverTheDateFileDiffersFromToday) {
  std::string today = players::today_date_text();
  ASSERT_EQ(today.size(), 8u);
  EXPECT_EQ(today[2], '/');
  EXPECT_EQ(today[5], '/');
  struct Case {
    const char* name;
    std::string content;
    bool due;
  };
  const Case cases[] = {
      {"today", today + "\n", false},
      {"today, DOS line end", today + "\r\n", false},
      {"today and more lines", today + "\nsomething else\n", false},
      {"a day in the past", "01/01/80\n", true},
      {"empty file", "", true},
      {"today with more characters", today + "x\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataDir d(plain());
    write_file("QAX_FC_D.DAT", c.content);
    EXPECT_EQ(players::daily_check(), c.due);
    EXPECT_EQ(read_file("QAX_FC_D.DAT"), c.content);  // the check never writes an existing file
  }
}

TEST(DailyCheck, FirstRunEverCreatesTheDateFile) {
  DataDir d(plain());
  EXPECT_TRUE(players::daily_check());
  // Information, not an error: the very first run has no date file.
  EXPECT_TRUE(output_has("No ." DIRSEP "QAX_FC_D.DAT yet: the first daily maintenance starts the tournament."));
  EXPECT_NE(d.log().find("QAX_FC_D.DAT not found: the first daily maintenance is due"), std::string::npos);
  EXPECT_EQ(d.log().find("ERROR"), std::string::npos);
  EXPECT_EQ(read_file("QAX_FC_D.DAT"), players::today_date_text() + "\n");
  EXPECT_FALSE(players::daily_check());  // the next start of the same date
}

TEST(DayAdvance, CountsOnFromTheFirstTwoBytes) {
  DataDir d(plain());
  players::advance_day(d.players);  // no file: day 1
  EXPECT_EQ(d.players.current_day, 1);
  EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(1));
  EXPECT_TRUE(output_has("Advancing current day to 1."));

  players::advance_day(d.players);
  EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(2));

  write_file("CURRENT.DAY", day_bytes(299) + "\x07\x08");  // four bytes: the rest stays
  players::advance_day(d.players);
  EXPECT_EQ(d.players.current_day, 300);
  EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(300) + "\x07\x08");

  write_file("CURRENT.DAY", "\x05");  // too short: starts again at 1
  players::advance_day(d.players);
  EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(1));
}

TEST(DateFile, HoldsTodaysDate) {
  DataDir d(plain());
  write_file("QAX_FC_D.DAT", "01/01/80\nold\n");
  players::write_date_file();
  EXPECT_EQ(read_file("QAX_FC_D.DAT"), players::today_date_text() + "\n");
}

// A tournament in full swing: players (one deleted), their message files,
// outbound message files, bulletins and league files.
void tournament_fixture(DataDir& d) {
  d.config.league.this_bbs_number = 2;
  for (int16_t n : {1, 2, 3}) {
    core::LinkEntry e;
    e.bbs_number = n;
    e.name = "Board " + std::to_string(n);
    d.config.league.info.links.push_back(e);
  }
  write_players({{"Ace", "a", 2, 1000}, {"Deleted", "x", 2, 5}, {"Bob", "b", 1, 700}});
  for (const char* f : {"0.MSG", "1.MSG", "2.MSG", "2.TMP", "7.MSG", "A1.MSG", "MSG.TMP", "TOP15PLY.ASC",
                        "QAX_FC_D.DAT", "INTERBBS.CFG", "ROUTEINF.DAT"})
    write_file(f, "keep?");
  plat::make_directory("OUT");
  plat::make_directory("IN");
  for (const char* f : {"OUT/QAX_FC_M.1", "OUT/QAX_FC_M.3", "OUT/QAX_FC_M.9", "OUT/QAX_FC_P.DAT", "IN/QAX_FC_P.DAT"})
    write_file(f, "x");
}

TEST(TournamentEnd, RunsOnlyPastTheLength) {
  struct Case {
    int16_t length;
    int16_t day;
    bool ends;
  };
  const Case cases[] = {{10, 10, false}, {10, 11, true}, {0, 500, false}, {-5, 0, true}, {10, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " / " + std::to_string(c.day));
    DataDir d(plain());
    tournament_fixture(d);
    d.config.settings.length = c.length;
    d.players.current_day = c.day;
    EXPECT_FALSE(players::tournament_end(d.players).halt);
    EXPECT_EQ(exists("PLAYER.DAT"), !c.ends);
    EXPECT_EQ(exists("LST15PLY.ASC"), c.ends);
  }
}

TEST(TournamentEnd, KeepsTheLastStandingsAndStartsEmpty) {
  DataDir d(plain());
  tournament_fixture(d);
  d.config.settings.length = 10;
  d.players.current_day = 11;
  EXPECT_FALSE(players::tournament_end(d.players).halt);

  // The standings of the finished tournament, written before anything went.
  EXPECT_NE(read_file("LST15PLY.ASC").find("    1   Ace "), std::string::npos);
  EXPECT_NE(read_file("LST15PLY.ASC").find("    2   Bob "), std::string::npos);
  for (const char* f : {"LST15PLY.ANS", "LST15BBS.ASC", "LST15BBS.ANS"}) EXPECT_TRUE(exists(f)) << f;

  // Removed: every player's message files and reading copies (the deleted
  // player's too, and one whose record is gone: the next holder of the
  // number must not read them), the members' outbound message files, the
  // player file.
  for (const char* f : {"0.MSG", "1.MSG", "2.MSG", "2.TMP", "7.MSG", "OUT/QAX_FC_M.1", "OUT/QAX_FC_M.3", "PLAYER.DAT"})
    EXPECT_FALSE(exists(f)) << f;
  // Kept: everything else, also files that only look a little like message files.
  for (const char* f : {"TOP15PLY.ASC", "QAX_FC_D.DAT", "INTERBBS.CFG", "ROUTEINF.DAT", "A1.MSG", "MSG.TMP"})
    EXPECT_EQ(read_file(f), "keep?") << f;
  for (const char* f : {"OUT/QAX_FC_M.9", "OUT/QAX_FC_P.DAT", "IN/QAX_FC_P.DAT"}) EXPECT_EQ(read_file(f), "x") << f;

  EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(0));
  EXPECT_EQ(d.players.current_day, 0);
  EXPECT_TRUE(d.players.roster.empty());
  EXPECT_NE(d.log().find("Tournament end, game automatically reset."), std::string::npos);
  EXPECT_TRUE(output_has("The Tarnwick v1.10 game has ended, the game will be reset.\r\n\r\n"));
  EXPECT_TRUE(output_has("Removing player message files....\r\n"));
  EXPECT_TRUE(output_has("Removing Outbound Inter-BBS Message Files.....\r\n"));
  EXPECT_TRUE(output_has("FINISHED resetting."));
}

TEST(TournamentEnd, TheMaintenanceThatPassesTheLengthEndsAtOnce) {
  DataDir d(plain());
  write_players({{"Ace", "a", 0, 10}});
  write_file("CURRENT.DAY", day_bytes(9));
  d.config.settings.length = 10;

  players::advance_day(d.players);  // day 10: still playing
  EXPECT_FALSE(players::tournament_end(d.players).halt);
  EXPECT_TRUE(exists("PLAYER.DAT"));

  players::advance_day(d.players);  // day 11: over
  EXPECT_TRUE(output_has("Advancing current day to 11."));
  EXPECT_FALSE(players::tournament_end(d.players).halt);
  EXPECT_FALSE(exists("PLAYER.DAT"));
  EXPECT_EQ(read_file("CURRENT.DAY"), day_bytes(0));

  players::advance_day(d.players);
  EXPECT_EQ(d.players.current_day, 1);
}

}  // namespace
