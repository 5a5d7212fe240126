// The roster's shortcuts give what the full sort gives: the top few by a
// partial sort, the caller by a scan, ties included.
#include <gtest/gtest.h>

#include <random>

#include "core/text.h"
#include "fixture.h"

using namespace players_test;

namespace {

// One roster row as a case gives it: only wealth, BBS number and real name, the values that decide
// the orders and the caller scan.
struct Row {
  uint32_t wealth;
  int16_t bbs;
  const char* real_name;
};

// A roster as a load in file order leaves it; record numbers as the file
// gives them unless `wrapped` (a damaged file past 32767, where only the
// place in the file tells records apart).
std::vector<players::RosterEntry> file_order(const std::vector<Row>& rows, bool wrapped = false) {
  std::vector<players::RosterEntry> v;
  for (size_t i = 0; i < rows.size(); ++i) {
    players::RosterEntry e;
    // With wrapped every entry gets 7, so record numbers cannot break ties and only the place in
    // the vector can.
    e.record_number = wrapped ? 7 : static_cast<int16_t>(i);
    // Handles r0, r1 and so on name each entry by its place, so comparing handle lists checks the
    // exact order.
    core::set_field(e.handle, sizeof e.handle, "r" + std::to_string(i));
    core::set_field(e.real_name, sizeof e.real_name, rows[i].real_name);
    e.bbs_number = rows[i].bbs;
    e.wealth = rows[i].wealth;
    v.push_back(e);
  }
  return v;
}

// At most count handles come back, fewer when v is shorter; SIZE_MAX takes them all.
std::vector<std::string> handles(const std::vector<players::RosterEntry>& v, size_t count) {
  std::vector<std::string> out;
  for (size_t i = 0; i < count && i < v.size(); ++i) out.push_back(v[i].handle);
  return out;
}

struct Case {
  const char* name;
  std::vector<Row> rows;
  // Defaults to false, so cases built from a name and rows alone keep the file's record numbers.
  bool wrapped = false;
};

std::vector<Case> cases() {
  std::vector<Case> c;
  c.push_back({"empty", {}});
  c.push_back({"one", {{5, 1, "Ann"}}});
  std::vector<Row> equal(20, Row{100, 2, "Same Name"});
  c.push_back({"twenty of equal wealth and BBS", equal});
  // The 15th and 16th place share a wealth: the later record takes the 15th.
  std::vector<Row> edge;
  for (int i = 0; i < 14; ++i) edge.push_back({static_cast<uint32_t>(1000 - i), 3, "Ann"});
  // Rows 14 to 17 share wealth 50 and fill places 15 to 18; their lower-case "ann" also tests the
  // case-blind caller scan.
  for (int i = 0; i < 4; ++i) edge.push_back({50, static_cast<int16_t>(i - 2), "ann"});
  edge.push_back({1, -1, "Bob"});
  c.push_back({"a tie across the 15th place", edge});
  c.push_back(
      {"wealth unsigned, BBS signed",
       {{0x80000000u, -5, "Cy"}, {5, 7, "CY"}, {0xFFFFFFFFu, 7, "cy"}, {5, -5, "Dee"}, {0x80000000u, 0, "Cy"}}});
  // A fixed seed makes the random cases the same on every run.
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> small(0, 4), name(0, 5);
  const char* names[] = {"Ann", "ANN", "Bob", "bob", "Cy", "Dee"};
  for (size_t n : {40u, 300u}) {
    std::vector<Row> r;
    for (size_t i = 0; i < n; ++i)
      r.push_back({static_cast<uint32_t>(small(rng)), static_cast<int16_t>(small(rng) - 2), names[name(rng)]});
    c.push_back({n == 40 ? "40 with many ties" : "300 with many ties", r});
    if (n == 300) c.push_back({"300 with many ties, record numbers wrapped", r, true});
  }
  return c;
}

TEST(RosterShortcuts, TopFewAreTheFirstOfTheFullSort) {
  for (const Case& c : cases()) {
    for (players::RosterOrder order : {players::RosterOrder::kWealth, players::RosterOrder::kBbs}) {
      SCOPED_TRACE(std::string(c.name) + (order == players::RosterOrder::kWealth ? ", wealth" : ", BBS"));
      std::vector<players::RosterEntry> unsorted = file_order(c.rows, c.wrapped);
      std::vector<players::RosterEntry> sorted = unsorted;
      players::sort_roster(&sorted, order);
      // Counts 0, 1, 14, 15, 16 and three past the roster size test the edges around the 15th
      // place; a count above the size must give the whole sorted roster.
      for (size_t count : {size_t{0}, size_t{1}, size_t{14}, size_t{15}, size_t{16}, c.rows.size() + 3}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(handles(players::roster_top(unsorted, order, count), SIZE_MAX), handles(sorted, count));
      }
    }
  }
}

TEST(RosterShortcuts, CallerScanFindsTheFirstMatchOfWealthOrder) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<players::RosterEntry> unsorted = file_order(c.rows, c.wrapped);
    std::vector<players::RosterEntry> sorted = unsorted;
    players::sort_roster(&sorted, players::RosterOrder::kWealth);
    // "Nobody" and the empty name match no row, so the scan must give null for both.
    for (const char* caller : {"ann", "BOB", "Cy", "Dee", "Same Name", "Nobody", ""}) {
      SCOPED_TRACE(caller);
      // want is the first entry of the full wealth sort whose real name matches without regard to
      // case; the scan must find that same entry without sorting.
      const players::RosterEntry* want = nullptr;
      for (const players::RosterEntry& e : sorted)
        if (core::iequals(e.real_name, caller)) {
          want = &e;
          break;
        }
      const players::RosterEntry* got = players::first_by_real_name(unsorted, caller);
      ASSERT_EQ(got == nullptr, want == nullptr);
      if (got) {
        EXPECT_STREQ(got->handle, want->handle);
      }
    }
  }
}

// Through the player file: of two records of the caller's name, the richer,
// and of equal wealth the later, is his.
TEST(RosterShortcuts, CallerLookupTakesTheFirstInWealthOrder) {
  struct Lookup {
    const char* name;
    uint32_t first_wealth, second_wealth;
    int16_t expect_record;
  };
  const Lookup lookups[] = {
      {"richer earlier", 900, 5, 1},
      {"richer later", 5, 900, 3},
      {"equal wealth: the later", 70, 70, 3},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.name);
    DataDir d;
    od_control.caller_name = "ANN smith";
    // Records are Bob 0, First 1, Deleted 2, Second 3 and Cy 4; the deleted record bears the
    // caller's name and the highest wealth, yet never counts.
    write_players({{"Bob", "Bob Jones", 0, 10000},
                   {"First", "Ann Smith", 0, l.first_wealth},
                   {"Deleted", "Ann Smith", 0, 100000},
                   {"Second", "ann Smith", 0, l.second_wealth},
                   {"Cy", "Cy Kane", 0, 70}});
    // The caller's name "ANN smith" matches "Ann Smith" and "ann Smith" without regard to case;
    // the lookup sets current to the first of them in wealth order.
    EXPECT_FALSE(players::caller_lookup(d.players));
    EXPECT_EQ(d.players.current.record_number, l.expect_record);
    EXPECT_EQ(d.players.skip_record_save, 0);
  }
}

}  // namespace
