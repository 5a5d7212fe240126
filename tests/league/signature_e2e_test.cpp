// Signed packages end to end: a league of three BBSs with the real program,
// its archivers and LEAGUEKEY plays a full round (players, messages both
// ways, routing times, the coordinator's reset), with partner links and
// with the wagon wheel, passing packages on through the coordinator. Once
// every member signs; once BBS 3 has no key and packs as the original
// format does, while 1 and 2 sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "signature_fixture.h"

namespace fs = std::filesystem;
using namespace signature_test;
using tw_test::exists;
using tw_test::read_file;

namespace {

struct Case {
  bool wagon;
  bool mixed;  // BBS 3 does not sign
};

bool holds(const Carried& c, const std::string& name) {
  return std::find(c.entries.begin(), c.entries.end(), name) != c.entries.end();
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SignedLeagueE2E : public ::testing::TestWithParam<Case>, public SignedLeague {
 protected:
  void SetUp() override { set_up(GetParam().wagon, {true, true, !GetParam().mixed}); }

  void expect_no_refusal() {
    for (const Bbs& b : bbs) {
      std::string log = this->log(b);
      for (const char* bad : {"Refused", "Applied in part", "WARNING", "ERROR"})
        EXPECT_EQ(log.find(bad), std::string::npos) << "BBS " << b.number << ": " << bad << "\n" << log;
    }
  }
};

TEST_P(SignedLeagueE2E, AFullRoundWithSignedPackages) {
  const Bbs& one = bbs[0];
  const Bbs& two = bbs[1];
  const Bbs& three = bbs[2];
  for (const Bbs& b : bbs) EXPECT_EQ(exists(b.path("QAX_FC.KEY")), b.signs) << "BBS " << b.number;

  // Each member's daily maintenance sends its players round the league.
  write_players(two, {player("Alice", "Alice Archer", 2, 1, 102)});
  write_players(three, {player("Bob", "Bob Baker", 3, 1, 103)});
  batch(two, "MAINTAIN");
  batch(three, "MAINTAIN");
  exchange();
  const std::string expected =
      "Alice Archer (Alice) on BBS 2 has $102\n"
      "Bob Baker (Bob) on BBS 3 has $103\n";
  for (const Bbs& b : bbs) EXPECT_EQ(standings(b), expected) << "BBS " << b.number;

  // Messages both ways between the members.
  post(two, 3, "Alice", "Alice Archer", "Bob", "Bob Baker", "See you at the final table, Bob!");
  post(three, 2, "Bob", "Bob Baker", "Alice", "Alice Archer", "Good luck, Alice!");
  batch(two, "OUTBOUND");
  batch(three, "OUTBOUND");
  exchange();
  EXPECT_EQ(count(read_file(three.path("0.MSG")), "See you at the final table, Bob!"), 1u);
  EXPECT_EQ(count(read_file(two.path("0.MSG")), "Good luck, Alice!"), 1u);

  // Routing lines: every member has had a package from every other one.
  for (const Bbs& b : bbs) {
    batch(b, "ROUTE");
    std::string times = read_file(b.path("BBSTIMES.ASC"));
    for (const Bbs& other : bbs) {
      if (other.number == b.number) continue;
      EXPECT_NE(times.find("  " + std::to_string(other.number) + "  " + other.name), std::string::npos) << times;
    }
  }

  // The coordinator resets the league; its signed order reaches every member.
  batch(one, "RESET", 0, "Are you sure you want to reset the league", "Y");
  exchange();
  for (const Bbs& b : bbs) EXPECT_EQ(standings(b), "") << "BBS " << b.number;
  for (const Bbs* b : {&two, &three})
    EXPECT_NE(log(*b).find("Game Reset from remote system"), std::string::npos) << "BBS " << b->number;
  expect_no_refusal();

  // What travelled: a signing BBS signs everything it sends; BBS 3 without
  // a key sends the original format, which the others still pass on.
  bool unsigned_passed_on = false;
  ASSERT_FALSE(carried.empty());
  for (const Carried& c : carried) {
    SCOPED_TRACE(c.archive + " from BBS " + std::to_string(c.from));
    EXPECT_FALSE(holds(c, "QAX_FC.KEY"));
    if (bbs[static_cast<size_t>(c.from - 1)].signs) {
      EXPECT_TRUE(holds(c, "QAX_FC_H.DAT"));
      if (!GetParam().mixed) {
        EXPECT_TRUE(holds(c, "QAX_FC_S.DAT"));
      }
      if (!holds(c, "QAX_FC_S.DAT")) unsigned_passed_on = true;
    } else {
      EXPECT_FALSE(holds(c, "QAX_FC_S.DAT"));
      EXPECT_FALSE(holds(c, "QAX_FC_H.DAT"));
    }
  }
  EXPECT_EQ(unsigned_passed_on, GetParam().mixed);
  // The members that check signed makers remember what they applied.
  EXPECT_TRUE(exists(two.path("SIGNED.DAT")));
  EXPECT_TRUE(exists(three.path("SIGNED.DAT")));
}

INSTANTIATE_TEST_SUITE_P(Routing, SignedLeagueE2E,
                         ::testing::Values(Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           return std::string(p.param.wagon ? "WagonWheel" : "PartnerLinks") +
                                  (p.param.mixed ? "MixedLeague" : "AllSign");
                         });

}  // namespace
