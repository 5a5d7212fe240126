// The league file INTERBBS.CFG: this BBS's number, the link table, partners,
// switches, overrides, LeagueInfo and BBS names.
#include <gtest/gtest.h>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "platform/platform.h"
#include "support/support.h"

namespace {

class LeagueFile : public ::testing::Test {
 protected:
  void SetUp() override {
    od_testing::attach_memory_caller();
    od_control.bbs_name = "Home Board";
    config.settings.this_bbs_address = "1:2/3";
    config.settings.league_id = "ABC";
    config.settings.max_games = 7;
    config.settings.length = 30;
  }

  void read(const std::string& text) {
    tw_test::write_file("INTERBBS.CFG", text);
    core::ReadLeagueConfig(config);
  }

  const std::vector<core::LinkEntry>& links() const { return config.league.info.links; }

  tw_test::TempDir dir_;
  core::Config config;
};

TEST_F(LeagueFile, MissingFileForcesALocalGame) {
  config.league.wagon_wheel = true;
  config.league.check_dupes = false;
  config.league.this_bbs_number = 4;
  core::ReadLeagueConfig(config);
  EXPECT_TRUE(od_testing::screen_contains("Unable to open ." DIRSEP "INTERBBS.CFG, forcing local game."));
  EXPECT_EQ(config.league.this_bbs_number, 0);
  EXPECT_TRUE(links().empty());
  EXPECT_EQ(config.league.info.link_count, 0);
  EXPECT_FALSE(config.league.wagon_wheel);
  EXPECT_TRUE(config.league.check_dupes);
  EXPECT_EQ(config.settings.max_games, 7);
  EXPECT_EQ(config.settings.length, 30);
  // The identity fields are filled all the same.
  EXPECT_EQ(config.league.info.this_node_address, "1:2/3");
  EXPECT_EQ(config.league.info.program_name, "QAX_FC League ABC");
}

TEST_F(LeagueFile, ReadsMembersPartnersAndOverrides) {
  read(
      "; Tarnwick league\n"
      "Use_Wagon_Wheel TrUe\r\n"
      "Max_Games 5\n"
      "LinkWith 1:1/1\n"
      "  LinkName   The Big Board ; our hub   \n"
      "  LinkLocation Somewhere\n"
      "  LinkNumber 1\n"
      "  LinkHost 2 3\n"
      "LinkWith 1:2/3\n"
      "  LinkName Home\n"
      "  LinkNumber 2\n"
      "  LinkHost 4  5\n"
      "LinkWith 1:3/1\n"
      "  LinkNumber 3\n"
      "  LinkHost 1\n"
      "LinkWith 1:4/1\n"
      "  LinkNumber 4\n"
      "LinkWith 1:5/1\n"
      "  LinkNumber 5\n"
      "LinkWith 1:6/1\n"
      "  LinkNumber 6\n"
      "Max_Games 9\n"
      "Length 12\n");
  EXPECT_EQ(config.league.this_bbs_number, 2);
  ASSERT_EQ(links().size(), 6u);
  EXPECT_EQ(config.league.info.link_count, 6);
  EXPECT_EQ(links()[0].address, "1:1/1");
  EXPECT_EQ(links()[0].name, "The Big Board");
  EXPECT_EQ(links()[0].bbs_number, 1);
  EXPECT_EQ(links()[2].name, "");
  // 1 hosts this BBS (2); this BBS hosts 4 and 5; 3 hosts only 1; 6 nobody.
  std::vector<bool> partner;
  for (const core::LinkEntry& e : links()) partner.push_back(e.partner);
  EXPECT_EQ(partner, (std::vector<bool>{true, false, false, true, true, false}));
  EXPECT_TRUE(config.league.wagon_wheel);
  EXPECT_TRUE(config.league.check_dupes);
  EXPECT_EQ(config.settings.max_games, 9);  // the last line wins
  EXPECT_EQ(config.settings.length, 12);
  EXPECT_TRUE(od_testing::screen_text().empty());
}

TEST_F(LeagueFile, AnchorIsACaseSensitiveSubstringTest) {
  struct Case {
    const char* name;
    const char* file;
    int16_t number;
  };
  const Case cases[] = {
      {"an address that contains ours comes first", "LinkWith 1:2/34\nLinkNumber 8\nLinkWith 1:2/3\nLinkNumber 9\n", 8},
      {"the first LinkNumber after the anchor, even of a later entry",
       "LinkWith 1:2/3\nLinkName Home\nLinkWith 1:9/9\nLinkNumber 6\n", 6},
      {"keywords in small letters: no anchor", "linkwith 1:2/3\nlinknumber 4\n", 0},
      {"comment lines are skipped", "; LinkWith 1:2/3\nLinkWith 1:7/7\nLinkNumber 2\nLinkWith 1:2/3\n", 0},
      {"address not in the file", "LinkWith 1:7/7\nLinkNumber 2\n", 0},
      {"a number that is no number", "LinkWith 1:2/3\nLinkNumber x12\n", 0},
      {"the second word, not the rest", "LinkWith 1:2/3\n\tLinkNumber\t 11 ; home\n", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.league = core::LeagueState();
    read(c.file);
    EXPECT_EQ(config.league.this_bbs_number, c.number);
  }

  // The second pass ignores case: the lower-case file still makes the table.
  read("linkwith 1:2/3\nlinknumber 4\nLINKNAME Upper\nlinkwith 1:5/5\nLinkNumber 5\n");
  ASSERT_EQ(links().size(), 2u);
  EXPECT_EQ(links()[0].bbs_number, 4);
  EXPECT_EQ(links()[0].name, "Upper");
}

TEST_F(LeagueFile, EmptyOwnAddressAnchorsNothing) {
  config.settings.this_bbs_address = "";
  read("LinkWith 1:1/1\nLinkNumber 1\n");
  EXPECT_EQ(config.league.this_bbs_number, 0);
  EXPECT_EQ(links().size(), 1u);
}

TEST_F(LeagueFile, HostLinesAreJudgedAgainstTheNumberGivenBeforeThem) {
  // Entry 1:1/1 gives its host line before its number; the line is judged
  // as another member's line and lists this BBS (2).
  read(
      "LinkWith 1:2/3\nLinkNumber 2\n"
      "LinkWith 1:1/1\nLinkHost 2\nLinkNumber 1\n"
      "LinkWith 1:4/4\nLinkNumber 4\nLinkHost 3 2\n");
  ASSERT_EQ(links().size(), 3u);
  EXPECT_TRUE(links()[1].partner);
  EXPECT_TRUE(links()[2].partner);
  EXPECT_FALSE(links()[0].partner);

  // This BBS's own host line written before its number is compared with 0:
  // it is not taken as this BBS's host list, and member 4 is no partner.
  config.league = core::LeagueState();
  read("LinkWith 1:2/3\nLinkHost 4\nLinkNumber 2\nLinkWith 1:4/4\nLinkNumber 4\n");
  EXPECT_FALSE(links()[1].partner);
}

TEST_F(LeagueFile, CutsNamesAndAddressesAndReadsSwitches) {
  read(
      "Check_For_Dupes false\n"
      "Use_Wagon_Wheel YES\n"
      "LinkName Before Any Entry\n"
      "LinkNumber 77\n"
      "LinkWith 1:234/5678.9012345678901234567\n"
      "LinkName ABCDEFGHIJKLMNOPQRSTUVWXY\n"
      "Length abc\n");
  ASSERT_EQ(links().size(), 1u);
  EXPECT_EQ(links()[0].address, "1:234/5678.901234567890");
  EXPECT_EQ(links()[0].address.size(), 23u);
  EXPECT_EQ(links()[0].name, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(links()[0].bbs_number, 0);  // the LinkNumber before the first entry counts for nobody
  EXPECT_FALSE(config.league.wagon_wheel);
  EXPECT_FALSE(config.league.check_dupes);
  EXPECT_EQ(config.settings.length, 30);    // not a number: noted, the configuration's value stays
  EXPECT_EQ(config.settings.max_games, 7);  // no line: the configuration's value stays
}

TEST_F(LeagueFile, OverlongLinesKeepTheirStartAndDropTheRest) {
  // Characters 129 on would read as a member line of their own.
  std::string longline = "LinkName Long" + std::string(128 - 13, ' ') + "LinkWith 9:9/9";
  read("LinkWith 1:1/1\n" + longline + "\nLinkNumber 3\n");
  ASSERT_EQ(links().size(), 1u);  // the end of the long line is no line of its own
  EXPECT_EQ(links()[0].bbs_number, 3);
}

TEST_F(LeagueFile, NetmailDirectoryTooLongIsRefused) {
  config.settings.netmail_dir = std::string(81, 'n');
  read("LinkWith 1:2/3\nLinkNumber 2\n");
  EXPECT_EQ(config.league.info.netmail_dir, "");
  EXPECT_TRUE(od_testing::screen_contains("NetMailDir is longer than 80 characters"));
  config.settings.netmail_dir = std::string(80, 'n');
  core::ReadLeagueConfig(config);
  EXPECT_EQ(config.league.info.netmail_dir, std::string(80, 'n'));
}

TEST_F(LeagueFile, BbsNames) {
  read(
      "LinkWith 1:2/3\nLinkNumber 2\nLinkName Other Name\nLinkWith 1:4/4\nLinkNumber 4\nLinkName Four\n"
      "LinkWith 1:5/5\nLinkNumber 4\nLinkName Second Four\n");
  EXPECT_EQ(core::BbsName(config.league, 2), "Home Board");  // this BBS: the door's own name
  EXPECT_EQ(core::BbsName(config.league, 4), "Four");        // the first entry with the number
  EXPECT_EQ(core::BbsName(config.league, -3), "BBS -3 (Unknown)");
  EXPECT_EQ(core::BbsName(config.league, 17), "BBS 17 (Unknown)");

  config.league = core::LeagueState();
  EXPECT_EQ(core::BbsName(config.league, 0), "Home Board");  // a local game
}

// A sender is matched by its whole address, never as a part of a longer one.
TEST_F(LeagueFile, NodeAddressesCompareWhole) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"1:100/1", "1:100/1", true},
      {"1:100/1", "1:100/10", false},  // a substring of the other
      {"1", "1:100/1", false},
      {"1:100/1", "2:100/1", false},
      {"1:100/1.0", "1:100/1", true},  // point 0 is no point
      {"1:100/1.5", "1:100/1", false},
      {"1:100/1@FidoNet", "1:100/1@fidonet", true},
      {"1:100/1@othernet", "1:100/1", true},  // the domain names no node
      {" 1:0100/001 ", "1:100/1", true},
      {"100/1", "1:100/1", true},  // no zone: any zone
      {"100/1", "1:100/2", false},
      {"1:100/1x", "1:100/1", false},
      {"1:100/70000", "1:100/4464", false},          // numbers are 16-bit: no wrapping
      {"bbs.example.org", "BBS.Example.ORG", true},  // no address at all: compared as text
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::same_node_address(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(core::same_node_address(c.b, c.a), c.same) << c.b << " / " << c.a;
  }

  read("LinkWith 1:2/34\nLinkNumber 5\nLinkWith 1:2/3\nLinkNumber 6\n");
  ASSERT_NE(core::find_link_by_address(config.league, "1:2/3"), nullptr);
  EXPECT_EQ(core::find_link_by_address(config.league, "1:2/3")->bbs_number, 6);
  EXPECT_EQ(core::find_link_by_address(config.league, "1:2"), nullptr);
  EXPECT_EQ(core::find_link_by_number(config.league, 5)->address, "1:2/34");
  EXPECT_EQ(core::find_link_by_number(config.league, 7), nullptr);
}

// The link count is signed 16-bit: lines past 32,767 members are reported
// and ignored instead of wrapping it.
TEST_F(LeagueFile, MoreThan32767MembersDoNotWrapTheCount) {
  std::string text;
  for (int i = 1; i <= 32767 + 3; ++i)
    text += "LinkWith 1:" + std::to_string(i / 1000 + 1) + "/" + std::to_string(i % 1000) + "\nLinkNumber " +
            std::to_string(i) + "\n";
  text += "Use_Wagon_Wheel TRUE\n";
  read(text);
  EXPECT_EQ(links().size(), 32767u);
  EXPECT_EQ(config.league.info.link_count, 32767);
  EXPECT_EQ(links().back().bbs_number, 32767);  // not changed by the lines past it
  EXPECT_TRUE(config.league.wagon_wheel);
  EXPECT_TRUE(od_testing::screen_contains("lists more than 32767 members"));
}

}  // namespace
