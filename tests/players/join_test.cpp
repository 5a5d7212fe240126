// Finding the caller, refusing league duplicates, joining, the handle check,
// the player lookup and the DELETE run mode.
#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"

using namespace players_test;
using tw_test::exists;
using tw_test::read_file;

namespace {

// Matches the this_bbs_number set by league_of_two, so records with bbs_number 2 count as players
// of this BBS.
constexpr int16_t kHome = 2;  // this BBS's league number in these tests

// A two-board league: this BBS is number 2, and one link, BBS 7 named "Far Board". The league id
// "ABC" appears in the duplicate-name warning.
void league_of_two(DataDir& d) {
  d.config.league.this_bbs_number = kHome;
  core::LinkEntry far;
  far.address = "1:7/7";
  far.bbs_number = 7;
  far.name = "Far Board";
  d.config.league.info.links.push_back(far);
  d.config.settings.league_id = "ABC";
}

// Each chunk is queued as a separate piece of caller input, in order, and each prompt consumes the
// next chunks.
void feed(std::initializer_list<const char*> chunks) {
  for (const char* c : chunks) od_testing::caller().add_input(c);
}

// True when `text` stands on the screen at row r from column c.
bool at(int r, int c, const std::string& text) {
  // Columns count from 1, so c = 7 compares from index 6. A row too short to hold the text gives
  // false instead of comparing past its end.
  std::string line = od_testing::row(r);
  return line.size() >= static_cast<size_t>(c - 1) + text.size() &&
         line.compare(static_cast<size_t>(c - 1), text.size(), text) == 0;
}

// In the bytes sent (a plain caller's lines), or on a screen the caller was shown.
bool output_has(const std::string& text) {
  // Plain callers' text is found in the bytes sent, and boxed callers' text in the screens they
  // were shown, so both places are searched.
  return od_testing::caller().output().find(text) != std::string::npos ||
         od_testing::transcript().find(text) != std::string::npos;
}

// ---------------------------------------------------------------- caller lookup

TEST(CallerLookup, LoadsTheCallersOwnRecordAndStartsTheDay) {
  struct Case {
    const char* name;
    int16_t bbs;
    bool dupes;
    int16_t last_day;
    int16_t expect_bbs;
    int16_t expect_games_today;
  };
  // CURRENT.DAY holds 5. last_day 3 is a new day, so games_today goes from 4 to 0, while last_day
  // 5 keeps 4. bbs 0 takes this BBS's number, 2. BBS 7 with the duplicate check off is kept
  // unchanged.
  const Case cases[] = {
      {"own BBS, new day: games of the day start again", kHome, true, 3, kHome, 0},
      {"own BBS, same day: games of the day stay", kHome, true, 5, kHome, 4},
      {"BBS not yet known: gets this BBS's number", 0, true, 3, kHome, 0},
      {"another BBS with the duplicate check off: taken as it is", 7, false, 5, 7, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataDir d;
    league_of_two(d);
    d.config.league.check_dupes = c.dupes;
    // The record below holds "Ann Smith", so the match ignores letter case.
    od_control.caller_name = "ann SMITH";  // case does not matter
    players::PlayerRecord other = make_record({"Bob", "Bob Jones", kHome, 50}, 0);
    players::PlayerRecord ann = make_record({"Ace", "Ann Smith", c.bbs, 10}, 1);
    ann.last_day = c.last_day;
    ann.games_today = 4;
    ann.win_count = 3;
    tw_test::write_file("PLAYER.DAT", packed(other) + packed(ann));
    tw_test::write_file("CURRENT.DAY", day_bytes(5));

    // A false result means no halt. The caller's record is rewritten in place with the new day,
    // and win_count and record 0 stay as they were.
    EXPECT_FALSE(players::caller_lookup(d.players));
    EXPECT_EQ(d.players.skip_record_save, 0);
    players::PlayerRecord stored = record_in_file(1);
    EXPECT_STREQ(stored.handle, "Ace");
    EXPECT_EQ(stored.bbs_number, c.expect_bbs);
    EXPECT_EQ(stored.last_day, 5);
    EXPECT_EQ(stored.games_today, c.expect_games_today);
    EXPECT_EQ(stored.win_count, 3);
    // The context's current record must equal the record stored in the file, byte for byte.
    EXPECT_EQ(packed(d.players.current), packed(stored));
    EXPECT_EQ(packed(record_in_file(0)), packed(other));
  }
}

TEST(CallerLookup, RefusesANameThatPlaysOnAnotherBbs) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "boxed" : "plain");
    od_testing::CallerOptions o;
    o.ansi = ansi;
    DataDir d(o);
    league_of_two(d);
    od_control.caller_name = "Ann Smith";
    // The richer of two records with this name decides: the one on BBS 7.
    write_players({{"Mine", "Ann Smith", kHome, 5}, {"Theirs", "ANN SMITH", 7, 900}});
    // Snapshot used to prove the refusal writes nothing to the player file.
    std::string before = read_file("PLAYER.DAT");
    // The "x" answers the press-any-key prompt after the warning.
    feed({"x"});

    // A refused caller leaves with kCallerLeaves, and skip_record_save is set to 1 so the record
    // is not saved.
    EXPECT_EQ(players::caller_lookup(d.players), core::Halt::kCallerLeaves);
    EXPECT_EQ(d.players.skip_record_save, 1);
    EXPECT_EQ(read_file("PLAYER.DAT"), before);
    EXPECT_NE(d.log().find("Ann Smith was found playing on BBS Far Board and rejected from playing here"),
              std::string::npos);
    if (ansi) {
      EXPECT_TRUE(at(9, 7, "WARNING! Duplicate player name found in the Inter-BBS League ABC"));
      EXPECT_TRUE(at(10, 7, "Ann Smith was already found in the database on"));
      EXPECT_TRUE(at(11, 7, "Far Board.  If you are not playing on that BBS, then"));
      EXPECT_TRUE(at(12, 7, "you need to have the sysop change your name to play this game."));
      EXPECT_TRUE(at(13, 20, "< Press any key to return to the BBS >"));
    } else {
      // The plain text is wrapped at different places from the boxed text, and its prompt reads
      // "continue" instead of "return to the BBS".
      EXPECT_TRUE(
          output_has("WARNING! Duplicate player name found in the Inter-BBS League ABC\r\n"
                     "Ann Smith was already found in the database on \r\n"
                     "Far Board.  If you are not playing on that BBS,\r\n"
                     "then you need to have the sysop change your name to play this game.\r\n"));
      EXPECT_TRUE(output_has("< Press any key to continue >"));
    }
  }
}

TEST(CallerLookup, TheFirstMatchInWealthOrderDecides) {
  DataDir d;
  league_of_two(d);
  od_control.caller_name = "Ann Smith";
  // Mine (900) is richer than Theirs (5), so the home record matches first and no duplicate
  // warning is shown. Its record number 1 is its place in the file.
  write_players({{"Theirs", "Ann Smith", 7, 5}, {"Mine", "Ann Smith", kHome, 900}});
  EXPECT_FALSE(players::caller_lookup(d.players));
  EXPECT_STREQ(d.players.current.handle, "Mine");
  EXPECT_EQ(d.players.current.record_number, 1);
}

// ---------------------------------------------------------------- joining

TEST(Join, BoxedDialogueRefusesBadHandlesAndWritesTheNewPlayer) {
  DataDir d;
  league_of_two(d);
  od_control.caller_name = "Ann Smith";
  // The third record carries the deletion-marker handle, so its slot 2 is free for the new player.
  write_players({{"Taken", "Tom", kHome, 10}, {"Far", "Fay", 7, 20}, {"Deleted", "Old"}});
  tw_test::write_file("CURRENT.DAY", day_bytes(4));
  tw_test::write_file("QAX_FC.ANS", "HOW TO PLAY\r\n");
  feed({"y",             // join
        "dELETED\r",     // the deletion marker: refused without a word
        "taken\r", "x",  // in use on this BBS: the window, a key
        "far\r",         // in use on another BBS: accepted
        "\r",            // Enter: read the instructions
        "x"});

  // The whole join dialogue runs inside caller_lookup when the caller's name is not found.
  EXPECT_FALSE(players::caller_lookup(d.players));
  EXPECT_EQ(d.players.skip_record_save, 0);
  EXPECT_TRUE(output_has("taken"));
  EXPECT_TRUE(output_has(" is already in use by a player on this BBS."));
  EXPECT_TRUE(od_testing::screen_contains("HOW TO PLAY"));

  // Slot 2 holds a deleted record above every live one: it is taken again.
  players::PlayerRecord rec = record_in_file(2);
  EXPECT_STREQ(rec.handle, "far");
  EXPECT_STREQ(rec.real_name, "Ann Smith");
  EXPECT_EQ(rec.bbs_number, kHome);
  EXPECT_EQ(rec.last_day, 4);
  EXPECT_EQ(rec.record_number, 2);
  EXPECT_EQ(rec.wealth, 0u);
  EXPECT_EQ(packed(rec), packed(d.players.current));
  // A blank record with only handle, real name, this BBS and the day of CURRENT.DAY set.
  players::PlayerRecord expected = make_record({"far", "Ann Smith", kHome, 0}, 2);
  expected.last_day = 4;
  EXPECT_EQ(packed(rec), packed(expected));  // every other field 0
  // The log records the join under the caller's real name.
  EXPECT_NE(d.log().find("Ann Smith joining the tournament"), std::string::npos);
}

TEST(Join, BoxedLayout) {
  DataDir d;
  od_control.caller_name = "Ann Smith";
  feed({"Y", "Ace\r", "n"});
  EXPECT_FALSE(players::caller_lookup(d.players));
  // The frame's bytes at row 8, column 5 and row 13, column 75 fix the box's position on the
  // screen.
  EXPECT_TRUE(at(8, 5, "\xDA\xC4\xC4"));
  EXPECT_TRUE(at(13, 75, "\xD9"));
  EXPECT_TRUE(at(9, 7, "WELCOME!  You were not found in the player database."));
  EXPECT_TRUE(at(10, 7, "Would you like to join the Tournament (Y/n)? : Y"));
  EXPECT_TRUE(at(11, 7, "Please enter the handle you want to use:"));
  EXPECT_TRUE(at(11, 48, "Ace"));
  // The caller typed a lowercase "n", but it is echoed as a capital.
  EXPECT_TRUE(at(12, 7, "Would you like to read the instructions (Y/n)? : N"));  // the answer as a capital
  // After the join, the roster holds exactly the one new player.
  EXPECT_EQ(record_in_file(0).record_number, 0);  // an empty file: the first player is number 0
  EXPECT_EQ(d.players.roster.size(), 1u);
}

TEST(Join, DecliningOrAnEmptyHandleLeavesThePlayerFileAlone) {
  // N at the question, or Enter alone (or blanks) for the handle: the
  // caller backs out and goes back to the BBS.
  const std::vector<std::string> ways[] = {{"N"}, {"Y", "\r"}, {"Y", "   \r"}};
  for (bool ansi : {true, false}) {
    for (const std::vector<std::string>& keys : ways) {
      SCOPED_TRACE(std::string(ansi ? "boxed " : "plain ") + keys.back());
      od_testing::CallerOptions o;
      o.ansi = ansi;
      DataDir d(o);
      od_control.caller_name = "Ann Smith";
      for (const std::string& k : keys) od_testing::caller().add_input(k);
      // The "x" answers the closing press-any-key prompt.
      feed({"x"});
      EXPECT_EQ(players::caller_lookup(d.players), core::Halt::kCallerLeaves);
      EXPECT_EQ(d.players.skip_record_save, 1);
      EXPECT_FALSE(exists("PLAYER.DAT"));
      EXPECT_TRUE(output_has("Come back when you are ready to play Tarnwick v1.10."));
      // Every queued key is used and none is left over.
      EXPECT_EQ(od_testing::caller().chunks_left(), 0u);  // no prompt asked again
      if (!ansi && keys.size() == 1) {
        EXPECT_TRUE(
            output_has("WELCOME!  You were not found in the player database.\r\n"
                       "Would you like to join the Tournament (Y/n)? : N\r\n"));
      }
      if (!ansi && keys.size() == 2) {
        // The handle as typed, without its Enter, is echoed. With "   \r" that is the three
        // blanks. Then the line break and the goodbye text follow.
        EXPECT_TRUE(output_has(keys.back().substr(0, keys.back().size() - 1) + "\r\nCome back when you are ready"));
      }
    }
  }
}

TEST(Join, PlainLayout) {
  od_testing::CallerOptions o;
  o.ansi = false;
  DataDir d(o);
  od_control.caller_name = "Ann Smith";
  // Enter alone at the join question takes the default, Y.
  feed({"\r", "Ace\r", "N"});
  EXPECT_FALSE(players::caller_lookup(d.players));
  EXPECT_TRUE(output_has("\r\nPlease enter the handle you want to use: Ace"));
  EXPECT_TRUE(output_has("\r\nWould you like to read the instructions (Y/n)? : N\r\n"));
  EXPECT_STREQ(record_in_file(0).handle, "Ace");
}

// ---------------------------------------------------------------- lookup

TEST(HandleCheck, RefusesBlankAndDeletedAndThisBbsHandles) {
  DataDir d;
  league_of_two(d);
  write_players({{"Taken", "Tom", kHome}, {"Elsewhere", "Eve", 7}});
  struct Case {
    const char* handle;
    int result;
  };
  // Empty, all-blank and the deletion marker in any case are refused with -1. A handle in use only
  // on BBS 7, a blank followed by a letter, and "Deleted2" are accepted with 0.
  const Case cases[] = {{"", -1},        {"                    ", -1},
                        {" ", -1},       {"Deleted", -1},
                        {"DELETED", -1}, {"elsewhere", 0},
                        {" x", 0},       {"Deleted2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    EXPECT_EQ(players::handle_check(d.players, c.handle).value, c.result);
  }
  // The refusals so far print nothing. Only the in-use refusal shows a message and waits for a
  // key, which is why "x" is fed just before it.
  EXPECT_FALSE(output_has("already in use"));
  feed({"x"});
  EXPECT_EQ(players::handle_check(d.players, "TAKEN").value, -1);
  EXPECT_TRUE(output_has("already in use"));
}

TEST(PlayerLookup, OffersEveryMatchRichestFirst) {
  DataDir d;
  league_of_two(d);
  // The "Deleted" record (99) would be the richest, but the offers below never include it.
  write_players({{"Ace", "a", kHome, 10}, {"Bob", "b", 7, 30}, {"Grace", "g", kHome, 20}, {"Deleted", "x", 0, 99}});

  // An empty search matches every handle, and they are offered richest first: Bob 30, Grace 20,
  // Ace 10. Two declines, then Enter takes the third.
  feed({"n", "N", "\r"});  // Bob, Grace declined; Ace taken with Enter
  EXPECT_EQ(players::player_lookup(d.players, "").value, 0);
  EXPECT_STREQ(d.players.looked_up.handle, "Ace");
  EXPECT_EQ(d.players.looked_up.record_number, 0);
  EXPECT_TRUE(output_has("Do you mean "));
  EXPECT_TRUE(output_has("Bob "));
  EXPECT_TRUE(output_has("Far Board"));

  feed({"y"});
  // "cE" matches Grace and Ace. Grace (20) is offered first, and "y" takes her full record into
  // looked_up.
  EXPECT_EQ(players::player_lookup(d.players, "cE").value, 0);  // part of a handle, any case: Grace before Ace
  EXPECT_STREQ(d.players.looked_up.handle, "Grace");
  EXPECT_STREQ(d.players.looked_up.real_name, "g");
  EXPECT_EQ(d.players.looked_up.wealth, 20u);

  // Both matches declined: the invalid-name message is shown, "x" dismisses it, and the result is
  // -1.
  feed({"n", "n", "x"});
  EXPECT_EQ(players::player_lookup(d.players, "CE").value, -1);
  EXPECT_TRUE(output_has(" is an Invalid Name!  List the players for valid names."));
}

TEST(HandleMatch, IsACaseBlindSubstringTest) {
  EXPECT_TRUE(players::handle_match("Grace", "rAc"));
  EXPECT_TRUE(players::handle_match("Grace", ""));
  EXPECT_TRUE(players::handle_match("Grace", "GRACE"));
  // The search text must fit inside the handle, so a longer one never matches.
  EXPECT_FALSE(players::handle_match("Grace", "Graces"));
  // The letters must be next to each other: "g" and "c" both appear in "Grace", but not side by
  // side.
  EXPECT_FALSE(players::handle_match("Grace", "gc"));
}

// ---------------------------------------------------------------- DELETE

TEST(DeleteMode, MarksOnlyTheConfirmedPlayer) {
  DataDir d;
  league_of_two(d);
  players::PlayerRecord bob = make_record({"Bob", "Bob Jones", kHome, 30}, 1);
  bob.win_count = 8;
  // A byte in the reserved area, used to prove that deletion leaves fields other than the handle
  // untouched.
  bob.reserved[3] = 0x55;
  tw_test::write_file("PLAYER.DAT", packed(make_record({"Ace", "a", kHome, 10}, 0)) + packed(bob));
  feed({"\r", "bo\r", "y", "\r",  // Enter at the delete question keeps Bob
        "n", "zz\r", "x",         // no such player: back to the start
        "N", "BO\r", "Y", "y",    // deleted
        "q"});
  // The final "q" ends delete mode, which then returns false.
  EXPECT_FALSE(players::delete_mode(d.players));

  players::PlayerRecord stored = record_in_file(1);
  EXPECT_STREQ(stored.handle, "Deleted");
  // Only the handle may change: it becomes the deletion marker.
  players::PlayerRecord expected = bob;
  core::set_field(expected.handle, sizeof expected.handle, "Deleted");
  EXPECT_EQ(packed(stored), packed(expected));  // every other field as it was
  EXPECT_STREQ(record_in_file(0).handle, "Ace");
  EXPECT_TRUE(output_has("Handle: Bob,  Real Name: Bob Jones"));
  EXPECT_TRUE(output_has("zz"));
  EXPECT_EQ(od_testing::caller().chunks_left(), 0u);
  // One line for the one deletion.
  std::string log = d.log();
  EXPECT_NE(log.find("Player Bob (Bob Jones) deleted by the sysop"), std::string::npos) << log;
  // Searching again after the first match finds nothing, so Bob kept in the first round wrote no
  // log line.
  EXPECT_EQ(log.find("deleted by the sysop", log.find("deleted by the sysop") + 1), std::string::npos) << log;
}

}  // namespace
