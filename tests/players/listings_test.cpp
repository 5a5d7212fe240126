// Score listings: page breaks, ranks and orders, the BBS list, the
// competing-BBS list and the view-scores menu. A plain (ASCII) caller is
// used so that the bytes sent are the texts themselves, and a cleared
// screen is a form feed.
#include <gtest/gtest.h>

#include <cstdio>

#include "fixture.h"

using namespace players_test;

namespace {

constexpr int16_t kHome = 2;
// 25 blanks before the prompt, as a plain caller sees it.
const std::string kPress = std::string(25, ' ') + "< Press any key to continue >";
// A plain caller's next page starts on a line of its own, also where the clear is not obeyed.
const std::string kNextPage = kPress + "\r\n\f";
// A rule of 79 dashes under the column heads.
const std::string kRule = std::string(79, '-') + "\r\n";
// Pads s on the right with blanks to width.
std::string pad(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }
// Column widths 20, 10 and 35 match the fields in player_row.
const std::string kColumns =
    "  Rank  " + pad("Player's Handle", 20) + " " + pad("  Wealth", 10) + " " + pad("     BBS Name", 35) + "\r\n";
std::string bbs_columns(const char* value) {
  return "  Rank  " + pad("BBS Name", 35) + " " + pad("Total Players", 15) + " " + pad(value, 15) + "\r\n";
}

od_testing::CallerOptions plain() {
  od_testing::CallerOptions o;
  o.ansi = false;
  return o;
}

void link(DataDir& d, int16_t number, const char* name) {
  core::LinkEntry e;
  e.bbs_number = number;
  e.name = name;
  d.config.league.info.links.push_back(e);
  // link_count is kept equal to the number of links after each push.
  d.config.league.info.link_count = static_cast<int16_t>(d.config.league.info.links.size());
}

// One row of a player listing as the caller sees it.
std::string player_row(int rank, const std::string& handle, unsigned long wealth, const std::string& bbs) {
  // The rank is right-aligned in 3 columns, the handle padded to 20, then "$" and the wealth
  // right-aligned in 10, then the BBS padded to 35. For example, rank 1 gives "    1   " before
  // the handle.
  char rk[8], w[16];
  std::snprintf(rk, sizeof rk, "%3d", rank);
  std::snprintf(w, sizeof w, "%10lu", wealth);
  return std::string("  ") + rk + "   " + pad(handle, 20) + " $" + w + "   " + pad(bbs, 35) + "\r\n";
}

std::string output() { return od_testing::caller().output(); }

std::vector<Player> players(int n, int16_t bbs = 0) {
  // Each Player is built from c_str() pointers, so the names live in a static vector that outlives
  // the call. Each call clears it, so players from one call must be written before the next call.
  static std::vector<std::string> names;
  names.clear();
  for (int i = 0; i < n; ++i) names.push_back("P" + std::to_string(i + 1));
  std::vector<Player> v;
  for (int i = 0; i < n; ++i)
    v.push_back({names[static_cast<size_t>(i)].c_str(), "r", bbs, static_cast<uint32_t>(100 - i)});
  return v;
}

// Fifteen rows fill a page exactly. The listing still shows the key prompt and a fresh head with
// no rows, and the "x" answers that prompt.
TEST(PlayerListing, AllPlayersExactlyFifteen) {
  DataDir d(plain());
  write_players(players(15));
  od_testing::caller().add_input("x");
  EXPECT_FALSE(players::player_listing(d.players, players::kListAllPlayers));

  const std::string head = "\r\nListing of all Players in this Tournament.\r\n" + kColumns + kRule;
  std::string expected = "\f" + head;
  // P i has wealth 100 - (i - 1) = 101 - i.
  for (int i = 1; i <= 15; ++i) expected += player_row(i, "P" + std::to_string(i), 101 - i, "Home Board");
  // The 15th row ends a page: the key, a new page head, and no rows on it.
  expected += kNextPage + head;
  EXPECT_EQ(output(), expected);
}

TEST(PlayerListing, RanksRunOnAcrossPages) {
  DataDir d(plain());
  write_players(players(17));
  od_testing::caller().add_input("x");
  EXPECT_FALSE(players::player_listing(d.players, players::kListAllPlayers));
  std::string out = output();
  size_t page2 = out.find(kNextPage);
  ASSERT_NE(page2, std::string::npos);
  // Ranks carry on as 16 and 17 on the second page, with wealth 85 and 84.
  EXPECT_EQ(out.substr(page2 + kPress.size()), "\r\n\f\r\nListing of all Players in this Tournament.\r\n" + kColumns +
                                                   kRule + player_row(16, "P16", 85, "Home Board") +
                                                   player_row(17, "P17", 84, "Home Board"));
}

TEST(PlayerListing, TopFifteen) {
  // This title has two blank lines before it, while the all-players title has one.
  const std::string head = "\r\n\r\nInter-BBS Top Player Scores Listing\r\n" + kColumns + kRule;
  {
    SCOPED_TRACE("20 players: the 15 richest, then the key and a clear screen");
    DataDir d(plain());
    write_players(players(20));
    od_testing::caller().add_input("x");
    EXPECT_FALSE(players::player_listing(d.players, players::kListTop15));
    std::string expected = "\f" + head;
    for (int i = 1; i <= 15; ++i) expected += player_row(i, "P" + std::to_string(i), 101 - i, "Home Board");
    // With 20 players only 15 rows are shown, then the key prompt and a clear, with no second
    // head.
    EXPECT_EQ(output(), expected + kNextPage);
  }
  {
    SCOPED_TRACE("fewer than 15: all on one page");
    DataDir d(plain());
    // Tie1 and Tie2 have equal wealth.
    write_players({{"Low", "l", 0, 1}, {"Tie1", "a", 0, 5}, {"Tie2", "b", 0, 5}});
    EXPECT_FALSE(players::player_listing(d.players, players::kListTop15));
    // Tie2, written later, is listed before Tie1. With only three rows no key prompt appears, so
    // no input is queued.
    EXPECT_EQ(output(), "\f" + head + player_row(1, "Tie2", 5, "Home Board") + player_row(2, "Tie1", 5, "Home Board") +
                            player_row(3, "Low", 1, "Home Board"));
  }
}

TEST(PlayerListing, PerBbsListingsCountOnlyThatBbs) {
  DataDir d(plain());
  d.config.league.this_bbs_number = kHome;
  // The link for this BBS is named "Ours", yet listings show this BBS as "Home Board", the
  // bbs_name set in DataDir.
  link(d, kHome, "Ours");
  link(d, 7, "Far Board");
  write_players({{"A", "a", 7, 50}, {"B", "b", kHome, 40}, {"C", "c", 7, 30}, {"D", "d", 9, 20}});

  // Only A and C play on BBS 7, so they are ranked 1 and 2 under a title naming the link.
  EXPECT_FALSE(players::player_listing(d.players, 7));
  EXPECT_EQ(output(), "\fListing of all Players on Far Board.\r\n" + kColumns + kRule +
                          player_row(1, "A", 50, "Far Board") + player_row(2, "C", 30, "Far Board"));

  od_testing::caller().clear_output();
  EXPECT_FALSE(players::player_listing(d.players, kHome));
  // The home listing has a different title, with two blank lines before it.
  EXPECT_EQ(output(), "\f\r\n\r\nPlayer Scores Listing for this BBS\r\n" + kColumns + kRule +
                          player_row(1, "B", 40, "Home Board"));

  od_testing::caller().clear_output();
  EXPECT_FALSE(players::player_listing(d.players, players::kListAllPlayers));
  // BBS 9 has no link, so it is shown as "BBS 9 (Unknown)". D is the poorest, at rank 4.
  EXPECT_NE(output().find(player_row(4, "D", 20, "BBS 9 (Unknown)")), std::string::npos);
}

// The default caller is ANSI. It is shown the QAX_4.ANS picture instead of the text title, and the
// rule uses 0xC4 bytes instead of dashes.
TEST(PlayerListing, AnsiCallersGetTheScreenInsteadOfTheTitle) {
  DataDir d;
  tw_test::write_file("QAX_4.ANS", "ALL PLAYERS PICTURE\r\n");
  write_players(players(2));
  EXPECT_FALSE(players::player_listing(d.players, players::kListAllPlayers));
  EXPECT_TRUE(od_testing::screen_contains("ALL PLAYERS PICTURE"));
  EXPECT_FALSE(od_testing::screen_contains("Listing of all Players"));
  EXPECT_TRUE(od_testing::screen_contains(std::string(79, '\xC4')));
}

// ---------------------------------------------------------------- BBS list and listings

TEST(BbsList, RanksByValueLaterLinkFirstOnTies) {
  DataDir d;
  d.config.league.this_bbs_number = 1;
  link(d, 1, "One");
  link(d, 2, "Two");
  link(d, 3, "Three");
  link(d, 4, "Four");
  // Expected averages: BBS 1 is 1000 / 3 = 333 (integer division), BBS 2 is 500, BBS 3 is 1000,
  // and BBS 4 with no players is 0.
  write_players({{"a", "a", 1, 400},
                 {"b", "b", 1, 600},
                 {"c", "c", 1, 0},  // 1000 / 3 players
                 {"d", "d", 2, 500},
                 {"e", "e", 2, 500},      // 1000 / 2
                 {"f", "f", 3, 1000},     // 1000 / 1
                 {"g", "g", 8, 99999}});  // no such link: counted nowhere
  // Loads the players into the context, in BBS order, before the BBS lists are built from it.
  EXPECT_FALSE(players::load_roster(d.players, players::RosterOrder::kBbs));

  players::build_bbs_list(d.players, true);
  struct Row {
    int16_t bbs;
    uint32_t value;
    uint32_t players;
  };
  // Copies each entry's number, value and player count so whole lists can be compared at once.
  auto rows = [&d] {
    std::vector<Row> v;
    for (const players::BbsListEntry& e : d.players.bbs_list) v.push_back({e.bbs_number, e.value, e.player_count});
    return v;
  };
  auto same = [](const std::vector<Row>& a, const std::vector<Row>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].bbs != b[i].bbs || a[i].value != b[i].value || a[i].players != b[i].players) return false;
    return true;
  };
  // By average: 1000, 500, 333, then the empty BBS 4 last.
  EXPECT_TRUE(same(rows(), {{3, 1000, 1}, {2, 500, 2}, {1, 333, 3}, {4, 0, 0}}));

  players::build_bbs_list(d.players, false);  // totals: three BBSs at 1000, the later link first
  // Three equal totals come out as 3, 2, 1, the reverse of the order they were configured.
  EXPECT_TRUE(same(rows(), {{3, 1000, 1}, {2, 1000, 2}, {1, 1000, 3}, {4, 0, 0}}));

  // With no links the list is empty, even though players exist.
  d.config.league.info.links.clear();
  players::build_bbs_list(d.players, true);
  EXPECT_TRUE(d.players.bbs_list.empty());
}

TEST(BbsListing, ListsEveryBbsAndBreaksPagesAfterFifteen) {
  DataDir d(plain());
  d.config.league.this_bbs_number = 1;
  // Sixteen links. Link 1 is this BBS and is shown as "Home Board".
  for (int i = 1; i <= 16; ++i) link(d, static_cast<int16_t>(i), ("Board " + std::to_string(i)).c_str());
  od_testing::caller().add_input("x");
  EXPECT_FALSE(players::bbs_listing(d.players, false));

  const std::string head = "\r\n\r\nParticipating BBSs Listing\r\n" + bbs_columns("Total Wealth") + kRule;
  // No players: every BBS at 0, equal values, so the last configured comes first.
  std::string expected = "\f" + head;
  for (int rank = 1; rank <= 16; ++rank) {
    char line[128];
    std::snprintf(line, sizeof line, "  %3d   %-35s %10ld        $%10lu\r\n", rank,
                  (rank == 16 ? "Home Board" : ("Board " + std::to_string(17 - rank)).c_str()), 0L, 0UL);
    expected += line;
    // After the 15th row come the key prompt, the clear and the head again.
    if (rank == 15) expected += kNextPage + head;
  }
  EXPECT_EQ(output(), expected);
}

TEST(BbsListing, WithoutALeagueOneLineSaysSoInsteadOfAnEmptyTable) {
  DataDir d(plain());
  link(d, 1, "One");
  // Only a link is added, and this BBS's number is left as the fresh config has it. Both orders of
  // the BBS listing and the competing list print this one note.
  const std::string note = "\f\r\nThis tournament is played on this BBS alone: there is no league of BBSs to list.\r\n";
  for (bool by_average : {true, false}) {
    od_testing::caller().clear_output();
    EXPECT_FALSE(players::bbs_listing(d.players, by_average));
    EXPECT_EQ(output(), note);
  }
  od_testing::caller().clear_output();
  players::competing_bbs_list(d.players);
  EXPECT_EQ(output(), note);
}

// ---------------------------------------------------------------- competing BBSs

std::string competing_entry(int n) {
  char s[80];
  // Odd entries take the left-hand place: three blanks, the number, the name cut or padded to 25,
  // then two blanks. Even entries end the line. For example, entry 1 starts "     1) - ".
  std::snprintf(s, sizeof s, n % 2 ? "   %3d) - %-25.25s  " : "%3d) - %-25.25s\r\n", n,
                ("Board " + std::to_string(n)).c_str());
  return s;
}

TEST(CompetingBbsList, TwoToALineTwentyFourToAPage) {
  // Counts just below, at and just above the 24 entries that fit on a page.
  for (int count : {23, 24, 25}) {
    SCOPED_TRACE(count);
    DataDir d(plain());
    d.config.league.this_bbs_number = 1;
    for (int i = 1; i <= count; ++i) link(d, static_cast<int16_t>(i + 100), ("Board " + std::to_string(i)).c_str());
    od_testing::caller().add_input("x");
    players::competing_bbs_list(d.players);
    std::string expected = "\f";
    for (int i = 1; i <= count; ++i) {
      expected += competing_entry(i);
      // After 24, and after an odd 23rd whose empty right-hand place is 24
      // (the press-any-key line then starts a line of its own).
      if (i == 24) expected += kNextPage;
      if (i == 23 && count == 23) expected += "\r\n" + kNextPage;
    }
    // The listing always ends with a line break.
    expected += "\r\n";
    EXPECT_EQ(output(), expected);
  }
}

TEST(CompetingBbsList, NamesAsEveryListingShowsThem) {
  DataDir d(plain());
  d.config.league.this_bbs_number = 1;
  // This BBS shows as "Home Board" whatever its link is called. A second link with number 5 is
  // shown with the first one's name, "Five".
  link(d, 1, "Listed Name");
  link(d, 5, "Five");
  link(d, 5, "Second Five");
  players::competing_bbs_list(d.players);
  EXPECT_EQ(output(),
            "\f   "
            "  1) - " +
                pad("Home Board", 25) + "  " + "  2) - " + pad("Five", 25) + "\r\n" + "     3) - " + pad("Five", 25) +
                "  " + "\r\n");
}

// ---------------------------------------------------------------- view-scores menu

TEST(ViewScoresMenu, ItemSixWithNothingTypedReturnsAtOnce) {
  DataDir d(plain());
  d.config.league.this_bbs_number = 1;
  link(d, 1, "One");
  link(d, 7, "Seven");
  write_players({{"A", "a", 1, 5}, {"S", "s", 7, 9}});
  // "6" asks for a BBS. Enter alone returns at once, "9" names no entry in the list, and "2" picks
  // the second entry, BBS 7. Then "x" answers the key prompt and "q" leaves the menu.
  od_testing::caller().add_input("6");
  od_testing::caller().add_input("\r");  // nothing typed
  od_testing::caller().add_input("6");
  od_testing::caller().add_input("9\r");  // no such BBS in the list
  od_testing::caller().add_input("6");
  od_testing::caller().add_input("2\r");  // the second BBS of the list: number 7
  od_testing::caller().add_input("x");
  od_testing::caller().add_input("q");
  EXPECT_FALSE(players::view_scores_menu(d.players));
  std::string out = output();
  EXPECT_EQ(od_testing::caller().chunks_left(), 0u);
  size_t first_press = out.find("< Press any key to continue >");
  ASSERT_NE(first_press, std::string::npos);
  // The Seven listing appears once, before the first key prompt, so the empty and the unknown
  // request printed no listing.
  EXPECT_EQ(out.find("Listing of all Players on Seven."), out.rfind("Listing of all Players on Seven."));
  EXPECT_LT(out.find("Listing of all Players on Seven."), first_press);
  EXPECT_NE(out.find(player_row(1, "S", 9, "Seven")), std::string::npos);
  EXPECT_NE(out.find("Which [Q]: "), std::string::npos);
}

TEST(ViewScoresMenu, LastTournamentWithoutBulletins) {
  DataDir d(plain());
  // "L" asks for the last tournament. The two "x" dismiss the two no-record notes, and Enter is
  // the last key used.
  for (const char* k : {"L", "x", "x", "\r"}) od_testing::caller().add_input(k);
  EXPECT_FALSE(players::view_scores_menu(d.players));
  std::string out = output();
  size_t bbs = out.find("\r\n\r\nThere is no record of the top BBSs for the previous tournament.\r\n\r\n");
  size_t ply = out.find("\r\n\r\nThere is no record of the top players for the previous tournament.\r\n\r\n");
  ASSERT_NE(bbs, std::string::npos);
  ASSERT_NE(ply, std::string::npos);
  // The note about BBSs comes before the note about players.
  EXPECT_LT(bbs, ply);
  EXPECT_EQ(od_testing::caller().chunks_left(), 0u);
}

}  // namespace
