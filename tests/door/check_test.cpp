// CHECK's judgement over plain values: the sample configuration and league
// pass; each planted misconfiguration is found and named; the league file is
// read as the door's own reader reads it; the state and the next daily
// maintenance are told as they are.
#include "door/check.h"

#include <gtest/gtest.h>

#include "core/league_file.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "support/support.h"

using door::check::Report;

namespace {

std::string data_file(const std::string& name) { return tw_test::read_file(tw_test::source_dir() + "/data/" + name); }

// Replaces the first occurrence only. If the text is missing, a non-fatal failure is recorded and
// the text comes back unchanged, so a fixture that has drifted shows up instead of passing
// quietly.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Only kError lines are kept, each ending in a newline, so a note or a summary line cannot satisfy
// an expected error.
std::string errors_of(const Report& r) {
  std::string t;
  for (const auto& l : r.lines())
    if (l.level == door::check::Level::kError) t += l.text + "\n";
  return t;
}

// Both files checked as the CHECK run does, without the folders.
Report check_files(const std::string* cfg, const std::string* league, door::check::League* out = nullptr) {
  // The configuration is checked first because its settings feed the league check. With no league
  // text that step is skipped and l stays default. The key facts are empty here.
  Report r;
  door::check::ConfigFile c = door::check::check_config(cfg, r);
  door::check::League l;
  if (league) l = door::check::check_league(*league, c.settings, {}, r);
  if (out) *out = l;
  return r;
}

TEST(Check, TheSampleConfigurationAndLeaguePass) {
  std::string cfg = data_file("QAX_FC.CFG"), league = data_file("INTERBBS.CFG.SAMPLE");
  door::check::League l;
  Report r = check_files(&cfg, &league, &l);
  EXPECT_EQ(r.errors(), 0) << r.text();
  // In the sample this BBS is member 2, and its only destination is the hub at 99:101/1.
  EXPECT_EQ(l.own_number, 2);
  ASSERT_EQ(l.destinations().size(), 1u);
  EXPECT_EQ(l.destinations()[0]->address, "99:101/1");  // the hub hosts member 2
  EXPECT_NE(r.text().find("CHECK found nothing wrong."), std::string::npos);
}

TEST(Check, FindsEveryPlantedMisconfiguration) {
  const std::string cfg = data_file("QAX_FC.CFG"), league = data_file("INTERBBS.CFG.SAMPLE");
  struct Case {
    const char* what;
    std::string cfg;     // "" = no QAX_FC.CFG
    std::string league;  // "" = no INTERBBS.CFG
    const char* said;    // part of an ERROR line
  } cases[] = {
      {"no QAX_FC.CFG", "", "", "QAX_FC.CFG was not found"},
      {"no MaxGames", replaced(cfg, "MaxGames 5\n", ""), "", "has no MaxGames line"},
      {"MaxGames abc", replaced(cfg, "MaxGames 5", "MaxGames abc"), "", "line 4: MaxGames must be a whole number"},
      {"Length -5", replaced(cfg, "Length 30", "Length -5"), "", "line 5: Length must be a whole number"},
      {"Crash Maybe", replaced(cfg, "Crash No", "Crash Maybe"), "", "line 10: Crash must be Yes or No"},
      {"a keyword typo", replaced(cfg, "Hold No", "Hodl No"), "", "line 11: unknown keyword \"Hodl\""},
      {"MaxGames twice", cfg + "MaxGames 9\n", "", "line 15: MaxGames is given again (first on line 4)"},
      {"InactivityTimeout", cfg + "InactivityTimeout soon\n", "", "InactivityTimeout must be a whole number"},
      {"a league ID of blanks", replaced(cfg, "League 001", "League 0 1"), "", "may hold only letters and digits"},
      {"an address typo", replaced(cfg, "ThisBBSAddress 99:101/2", "ThisBBSAddress 99:101/4"), league,
       "\"99:101/4\" of QAX_FC.CFG is none of the members' LinkWith addresses"},
      {"no LinkNumber of its own", cfg, replaced(league, "LinkNumber 2\n", ""), "this BBS's entry has no LinkNumber"},
      {"a league keyword typo", cfg, replaced(league, "LinkName   The Salt", "LinkNmae   The Salt"),
       "unknown keyword \"LinkNmae\""},
      {"Check_For_Dupes MAYBE", cfg, replaced(league, "Check_For_Dupes TRUE", "Check_For_Dupes MAYBE"),
       "only TRUE turns it on"},
      {"LinkHost of a non-member", cfg, replaced(league, "LinkHost   2 3", "LinkHost   2 3 9"),
       "names 9, which is no member's number"},
      {"one number twice", cfg, replaced(league, "LinkNumber 3", "LinkNumber 2"), "LinkNumber 2 is also the number of"},
      {"one address twice", cfg, replaced(league, "LinkWith   99:101/3", "LinkWith   99:101/1.0"), "is listed twice"},
      {"an address that holds this one", cfg,
       replaced(league, "LinkWith   99:101/1\n", "LinkWith   99:101/20\nLinkNumber 7\nLinkWith   99:101/1\n"),
       "the door takes this line for this BBS's entry"},
      {"LinkWith in lower case", cfg, replaced(league, "LinkWith   99:101/2", "linkwith   99:101/2"),
       "no line holds both"},
      {"a mistyped LinkKey", cfg, replaced(league, "LinkNumber 3", "LinkNumber 3\nLinkKey ed25519:12ab"),
       "LinkKey \"ed25519:12ab\" is no key"},
      {"a member line before any member", cfg, "LinkName Nobody\n" + league,
       "LinkName comes before the first LinkWith"},
      {"nobody to send to", cfg, replaced(league, "LinkHost   2 3", "LinkHost   3"),
       "exchanges packages with no member"},
      {"Max_Games lots", cfg, replaced(league, "Max_Games       5", "Max_Games       lots"),
       "Max_Games must be a whole number"},
      {"a line past 128 characters", cfg, league + "; " + std::string(140, 'x') + "\n", "longer than 128 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Report r = check_files(c.cfg.empty() ? nullptr : &c.cfg, c.league.empty() ? nullptr : &c.league);
    EXPECT_NE(errors_of(r).find(c.said), std::string::npos) << r.text();
  }
}

TEST(Check, AConfigurationOutOfTheEditorsOrderIsNotedNotWrong) {
  // MaxGames comes third here, where the editor's fixed order has BBSDir. That is reported as a
  // note only, so the error count stays 0.
  std::string cfg = "SysopName Me\nSystemName Board\nMaxGames 5\nLength 30\n";
  Report r = check_files(&cfg, nullptr);
  EXPECT_EQ(r.errors(), 0) << r.text();
  EXPECT_NE(r.text().find("note: QAX_FC.CFG is not in the order the configuration editor reads it by position: line 3 "
                          "is \"MaxGames\", where CONFIG reads BBSDir"),
            std::string::npos)
      << r.text();
}

// The league file as CHECK reads it is the league file as the door reads it.
TEST(Check, ReadsTheLeagueFileAsTheDoorDoes) {
  const std::string files[] = {
      data_file("INTERBBS.CFG.SAMPLE"),
      "LinkWith 1:2/34\nLinkNumber 5\nLinkWith 1:2/3\nLinkNumber 2\nLinkHost 5\n",  // the substring anchor
      "LinkWith 1:2/3\nLinkHost 1\nLinkNumber 2\nLinkWith 1:1/1\nLinkNumber 1\nLinkHost 2\n",
      "LinkWith 1:1/1\nLinkNumber 1\nLinkWith 1:2/3\nLinkWith 1:3/3\nLinkNumber 3\nLinkHost 1 3\n",  // no own number
      "Use_Wagon_Wheel true\nLinkWith 1:1/1\nLinkNumber 1\nLinkWith 1:2/3\nLinkNumber 2\nlinkwith 1:4/4\nLinkNumber "
      "4\n",
  };
  // Each text is written to INTERBBS.CFG in a fresh TempDir and read by the door's own reader,
  // with the memory caller attached. The own address is 99:101/2 for the sample and 1:2/3 for the
  // rest. The own number, the wagon-wheel flag, and each member's address, number and partner must
  // then agree entry by entry, in order.
  for (const std::string& text : files) {
    SCOPED_TRACE(text);
    tw_test::TempDir dir;
    od_testing::attach_memory_caller();
    core::Config config;
    config.settings.this_bbs_address = text == files[0] ? "99:101/2" : "1:2/3";
    tw_test::write_file("INTERBBS.CFG", text);
    core::ReadLeagueConfig(config);
    core::Settings settings = config.settings;
    Report r;
    door::check::League l = door::check::check_league(text, settings, {}, r);
    EXPECT_EQ(l.own_number, config.league.this_bbs_number);
    EXPECT_EQ(l.wagon_wheel, config.league.wagon_wheel);
    ASSERT_EQ(l.members.size(), config.league.info.links.size());
    for (size_t i = 0; i < l.members.size(); ++i) {
      EXPECT_EQ(l.members[i].address, config.league.info.links[i].address) << i;
      EXPECT_EQ(l.members[i].number, config.league.info.links[i].bbs_number) << i;
      EXPECT_EQ(l.members[i].partner, config.league.info.links[i].partner) << i;
    }
  }
}

TEST(Check, TheKeyFileMustMatchTheLeagueFileAndStayPrivate) {
  std::string cfg = data_file("QAX_FC.CFG");
  // The LinkKey is inserted right after "LinkNumber 2", so it belongs to this BBS's entry.
  std::string key = "ed25519:" + std::string(64, 'a'), other = "ed25519:" + std::string(64, 'b');
  std::string league =
      replaced(data_file("INTERBBS.CFG.SAMPLE"), "LinkNumber 2\n", "LinkNumber 2\nLinkKey " + key + "\n");
  struct Case {
    door::check::KeyFacts facts;
    const char* said;  // nullptr: nothing wrong
  } cases[] = {
      {{true, "", key, ""}, nullptr},
      {{false, "", "", ""}, "this BBS has a LinkKey but there is no QAX_FC.KEY"},
      {{true, "", other, ""}, "QAX_FC.KEY is not the key INTERBBS.CFG names for this BBS"},
      {{true, "./QAX_FC.KEY can be read or written by others than its owner (mode 0644)", key, ""}, "mode 0644"},
      {{true, "", "", "Permission denied"}, "the league jobs must run as its owner"},
  };
  for (const auto& c : cases) {
    // Each case parses the configuration into its own fresh Report, so errors from one case cannot
    // leak into the next.
    Report r;
    door::check::ConfigFile parsed = door::check::check_config(&cfg, r);
    door::check::check_league(league, parsed.settings, c.facts, r);
    if (c.said)
      EXPECT_NE(errors_of(r).find(c.said), std::string::npos) << r.text();
    else
      EXPECT_EQ(r.errors(), 0) << r.text();
  }
}

// The path is "/x/" plus the role. exists and is_folder both follow the exists argument, and
// readable is always true.
door::check::Folder folder(const std::string& role, bool exists, bool writable) {
  door::check::Folder f;
  f.role = role;
  f.path = "/x/" + role;
  f.exists = f.is_folder = exists;
  f.writable = writable;
  f.readable = true;
  return f;
}

TEST(Check, FoldersOwnershipAndArchivers) {
  door::check::FolderFacts good;
  good.path = "/home/bbs/doors/tarnwick";
  // The owner and the run user are the same "bbs", which is the name the unwritable-folder error
  // is expected to give.
  good.owner = good.run_user = "bbs";
  good.folders = {folder("the data folder", true, true), folder("NetMailDir", true, true)};
  Report ok;
  door::check::check_folders(good, true, ok);
  EXPECT_EQ(ok.errors(), 0) << ok.text();

  struct Case {
    const char* what;
    door::check::FolderFacts facts;
    const char* said;
  } cases[] = {
      {"an InboundDir that does not exist", good, "InboundDir /x/InboundDir does not exist"},
      {"a folder of another user", good, "NetMailDir /x/NetMailDir cannot be written by bbs"},
      {"files a run as root left", good, "the door cannot write QAX_FC_D.LCK (root), CURRENT.DAY (root)"},
      {"no archivers", good, "PKZIP.EXE or PKUNZIP.EXE cannot be found"},
  };
  // Each case starts as a copy of good, then is changed after the array is built: an absent
  // InboundDir is added, NetMailDir (index 1) is made unwritable, two files owned by root are
  // listed as unwritable, and the archivers are marked missing.
  cases[0].facts.folders.push_back(folder("InboundDir", false, false));
  cases[1].facts.folders[1].writable = false;
  cases[2].facts.unwritable = {{"QAX_FC_D.LCK", "root", false}, {"CURRENT.DAY", "root", false}};
  cases[3].facts.archivers = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Report r;
    door::check::check_folders(c.facts, true, r);
    EXPECT_NE(errors_of(r).find(c.said), std::string::npos) << r.text();
  }
  // IN, OUT and OUTBOUND are made by the next run: missing is no error.
  door::check::FolderFacts fresh = good;
  // A missing folder marked optional passes, because the next run creates it.
  fresh.folders.push_back(folder("the folder", false, false));
  fresh.folders.back().optional = true;
  Report later;
  door::check::check_folders(fresh, false, later);
  EXPECT_EQ(later.errors(), 0) << later.text();
}

TEST(Check, TellsTheStateAndWhatTheNextMaintenanceWouldDo) {
  std::string cfg = data_file("QAX_FC.CFG"), league_text = data_file("INTERBBS.CFG.SAMPLE");
  Report parse;
  door::check::ConfigFile c = door::check::check_config(&cfg, parse);
  door::check::League league = door::check::check_league(league_text, c.settings, {}, parse);
  door::check::StateFacts s;
  s.day_known = true;
  s.day = 30;
  s.last_date = "01/04/26";
  s.today = "01/05/26";
  s.players = 12;
  // The last field marks a clean entry: node 3, with false, is expected as "left behind".
  s.online = {{1, "Salty", "Sam Salt", true}, {3, "Ghost", "", false}};
  // Each entry pairs a folder role with the files waiting in it. One file gives "1 file wait" and
  // an empty list gives "nothing waits".
  s.waiting = {{"OUT", {"QAX_FC_M.1"}}, {"OUTBOUND", {}}, {"IN/REFUSED", {"FC020101.001"}}, {"InboundDir", {"a", "b"}}};
  Report r;
  // The last date differs from today, so maintenance is due. It takes in the 2 InboundDir files,
  // advances day 30 to 31, and sends to the hub 99:101/1. Because 31 passes Length 30, it also
  // ends the tournament. MaxGames 5 is expected to mean 6 games a day.
  door::check::describe_state(s, c.settings, league, r);
  std::string t = r.text();
  for (const char* said : {
           "Tournament: day 30, Length 30 days, 12 players; MaxGames 5 lets a caller play 6 games a day",
           "Online: node 1: Salty (Sam Salt)\n",
           "Online: node 3: Ghost - left behind by a door that did not end cleanly",
           "OUT: 1 file wait: QAX_FC_M.1",
           "OUTBOUND: nothing waits",
           "IN/REFUSED: 1 file wait: FC020101.001",
           "Last daily maintenance: 01/04/26\n",
           "The next door run (or ROUTE, BULLETINS, INBOUND, OUTBOUND, RESET) runs the daily maintenance first",
           "  take in 2 league archives waiting in InboundDir",
           "  advance the day from 30 to 31",
           "  send this BBS's players in a package to 99:101/1 (netmail in NetMailDir)",
           "  end the tournament (day 31 passes Length 30): write the LST15 standings, then delete the 12 players",
       })
    EXPECT_NE(t.find(said), std::string::npos) << said << "\n" << t;
  // Describing the state only reports; it adds no errors.
  EXPECT_EQ(r.errors(), 0);

  // Done today, with no end in sight.
  s.last_date = s.today;
  s.day = 3;
  c.settings.length = 0;
  Report today;
  door::check::describe_state(s, c.settings, league, today);
  EXPECT_NE(today.text().find("(today: the next door run does none)"), std::string::npos) << today.text();
  EXPECT_NE(today.text().find("MAINTAIN would run it again now (it advances the day every time)"), std::string::npos);
  EXPECT_NE(today.text().find("not end the tournament (Length 0: it never ends on its own)"), std::string::npos);
}

}  // namespace
