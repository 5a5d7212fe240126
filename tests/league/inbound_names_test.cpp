// Archives of the league under the names a mailer stores them when the name
// was taken in its inbound: which names count, in which order they are
// taken, and a clash-named package applied once by a whole INBOUND run.
#include "league/inbound_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "league/league.h"
#include "league_fixture.h"
#include "messages/messages.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace league_test;
using tw_test::read_file;
using tw_test::write_file;

namespace {

const char* kind_name(league::InboundNameKind k) {
  switch (k) {
    case league::InboundNameKind::kNone:
      return "none";
    case league::InboundNameKind::kOwn:
      return "own";
    case league::InboundNameKind::kNumbered:
      return "numbered";
    case league::InboundNameKind::kRenamedExt:
      return "renamed";
  }
  return "?";
}

TEST(InboundNames, WhatEachNameIs) {
  struct Case {
    const char* name;
    const char* league;
    league::InboundNameKind kind;
    const char* own;
    unsigned long copy;
  } cases[] = {
      {"FC013574.TWL", "TWL", league::InboundNameKind::kOwn, "FC013574.TWL", 0},
      {"fc013574.twl", "TWL", league::InboundNameKind::kOwn, "FC013574.TWL", 0},
      {"FC1234512.TWL", "TWL", league::InboundNameKind::kOwn, "FC1234512.TWL", 0},
      {"FC013574.001.1", "001", league::InboundNameKind::kNumbered, "FC013574.001", 1},  // binkd
      {"FC013574.twl.12", "TWL", league::InboundNameKind::kNumbered, "FC013574.TWL", 12},
      {"FC013574.000", "001", league::InboundNameKind::kRenamedExt, "FC013574.001", '0'},  // last character changed
      {"FC013574.TWa", "TWL", league::InboundNameKind::kRenamedExt, "FC013574.TWL", 'A'},
      {"FC013574.ABC", "TWL", league::InboundNameKind::kNone, "", 0},      // another league
      {"FC013574.TX0", "TWL", league::InboundNameKind::kNone, "", 0},      // more than the last character
      {"FC013574.TW_", "TWL", league::InboundNameKind::kNone, "", 0},      // not a letter or digit
      {"FC0135X4.TW0", "TWL", league::InboundNameKind::kNone, "", 0},      // renamed, but not our name form
      {"FC013574.TW", "TWL", league::InboundNameKind::kNone, "", 0},       // shorter extension
      {"FC013574.TWLL", "TWL", league::InboundNameKind::kNone, "", 0},     // longer extension
      {"FC013574.TWL.x", "TWL", league::InboundNameKind::kNone, "", 0},    // not a number
      {"FC013574.TWL.1.2", "TWL", league::InboundNameKind::kNone, "", 0},  // a copy of a copy is no name of ours
      {"XY013574.TWL", "TWL", league::InboundNameKind::kNone, "", 0},      // another game
      {"77e79888.pkt", "TWL", league::InboundNameKind::kNone, "", 0},
  };
  for (const Case& c : cases) {
    league::InboundName n = league::classify_inbound_name(c.name, "FC", c.league);
    EXPECT_STREQ(kind_name(n.kind), kind_name(c.kind)) << c.name;
    EXPECT_EQ(n.own_key, c.own) << c.name;
    EXPECT_EQ(n.copy, c.copy) << c.name;
  }
}

TEST(InboundNames, SelectionAndOrder) {
  const std::vector<std::string> names = {"FC020001.TW1",   "FC020001.TWL.2", "README",       "FC020001.TWL",
                                          "FC010203.TWL.1", "FC020001.TW0",   "FC990000.TW5", "FC020001.TWL.10"};
  // Each under its own name first, then its numbered and renamed copies. A
  // renamed extension alone may be another league's archive: left.
  EXPECT_EQ(league::select_inbound_archives(names, "FC", "TWL", {}),
            (std::vector<std::string>{"FC010203.TWL.1", "FC020001.TWL", "FC020001.TWL.2", "FC020001.TWL.10",
                                      "FC020001.TW0", "FC020001.TW1"}));
  // ... unless its own name was taken earlier in the run.
  std::vector<std::string> later = league::select_inbound_archives({"FC990000.TW5"}, "FC", "TWL", {"FC990000.TWL"});
  EXPECT_EQ(later, (std::vector<std::string>{"FC990000.TW5"}));
  // League 000 beside league 001: each keeps its own archives.
  EXPECT_EQ(league::select_inbound_archives({"FC010000.000", "FC020000.001"}, "FC", "001", {}),
            (std::vector<std::string>{"FC020000.001"}));
}

TEST(InboundNames, SearchLooksAgainAndGivesEveryNameOnce) {
  tw_test::TempDir dir;
  fs::create_directories("in/FC030000.TWL");  // a folder is no archive
  write_file("in/FC020001.TWL", "a");
  write_file("in/FC010000.TWL", "b");
  league::InboundArchiveSearch search("in/", "FC", "TWL");
  std::vector<std::string> given;
  std::string name;
  ASSERT_TRUE(search.next(&name));
  given.push_back(name);
  // While the first is taken in, the mailer stores two copies under clash
  // names of the second one.
  write_file("in/FC020001.TWL.1", "c");
  write_file("in/FC020001.TW0", "d");
  fs::remove("in/" + name);
  // The second is taken but left where it is (as a name that cannot be
  // handed to the archiver is): it is not given again.
  ASSERT_TRUE(search.next(&name));
  given.push_back(name);
  while (search.next(&name)) given.push_back(name);
  EXPECT_EQ(given, (std::vector<std::string>{"FC010000.TWL", "FC020001.TWL", "FC020001.TWL.1", "FC020001.TW0"}));
}

// A whole INBOUND run with the real archivers: a package under its own name
// and two under clash names, each applied once.
class ClashNamesTest : public LeagueTest {
 protected:
  void package(const std::string& name, const std::string& text) {
    fs::create_directory("pack");
    write_file("pack/FROMBBS.DAT", "1:100/3\n");
    write_file("pack/QAX_FC_M.2", league_message("Bob", "Bob Jones", "Ann", "Ann Smith", 3, text));
    make_zip("inbound/" + name, {"pack/FROMBBS.DAT", "pack/QAX_FC_M.2"});
    fs::remove_all("pack");
  }
};

TEST_F(ClashNamesTest, EachPackageIsAppliedOnceAndItsMessageArrivesOnce) {
  league(kTreeLeague, "1:100/2");
  write_file("PLAYER.DAT", pack({player("Bob", "Bob Jones", 2, 5, 900, 0)}));
  package("FC020001.ABC", "first");
  package("FC020001.ABC.1", "second, stored by binkd");
  package("FC020001.AB0", "third, the extension renamed");

  EXPECT_FALSE(league::ProcessInboundPackages(run.league));

  messages::PlayerMessage m;
  std::string expected;
  for (const char* text : {"first", "second, stored by binkd", "third, the extension renamed"}) {
    m.sender_handle = "Ann";
    m.sender_real_name = "Ann Smith";
    m.sender_bbs = 3;
    m.text = text;
    expected += messages::pack_player_message(m);
  }
  EXPECT_EQ(read_file("0.MSG"), expected);
  EXPECT_TRUE(files_in("inbound").empty());
}

}  // namespace
