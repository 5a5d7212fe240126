// The configuration keyword handler (through od_init), screen files and
// scrambled libraries, the question window and the small prompts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/ids.h"
#include "core/screens.h"
#include "core/settings.h"
#include "core/share.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "platform/platform.h"
#include "support/support.h"

namespace {

// ---------------------------------------------------------------- configuration

// The settings od_init fills in these tests (its keyword callback takes no context).
core::Settings* g_filled = nullptr;
void fill_settings(const char* keyword, const char* value) { core::config_keyword_handler(*g_filled, keyword, value); }

class Config : public ::testing::Test {
 protected:
  tw_test::TempDir dir;
  core::Settings settings;
  void load(const std::string& text) {
    tw_test::write_file("QAX_FC.CFG", text);
    load_without_file();
  }
  // od_init as it reads QAX_FC.CFG, whatever the folder holds, into fresh settings.
  void load_without_file() {
    od_testing::attach_memory_caller();
    settings = core::Settings();
    g_filled = &settings;
    od_control.config_file_name = "QAX_FC.CFG";
    od_control.config_support = true;
    od_control.config_keyword_handler = fill_settings;
    od_init();
  }
};

const char* kEditorFile =
    "SysopName Sam Sysop\n"
    "SystemName The Board\n"
    "BBSDir /bbs/node1/\n"
    "MaxGames 3\n"
    "Length 30\n"
    "League 042\n"
    "ThisBBSAddress 1:234/56\n"
    "NetMailDir /fd/netmail/\n"
    ";DisableLogging\n"
    "Crash No\n"
    "Hold Yes\n"
    "EraseOnSend Yes\n"
    "InboundDir /fd/inbound/\n"
    "TotalNodes 4\n";

TEST_F(Config, FileWrittenByTheEditor) {
  for (bool crlf : {false, true}) {
    std::string text = kEditorFile;
    if (crlf) {
      std::string t;
      for (char c : text) {
        if (c == '\n') t += '\r';
        t += c;
      }
      text = t;
    }
    load(text);
    EXPECT_EQ(od_control.sysop_name, "Sam Sysop");
    EXPECT_EQ(od_control.bbs_name, "The Board");
    EXPECT_EQ(od_control.dropfile_path, "/bbs/node1/");
    EXPECT_FALSE(od_control.disable_logging);  // the semicolon makes it a comment
    EXPECT_EQ(settings.max_games, 3);
    EXPECT_EQ(settings.length, 30);
    EXPECT_EQ(settings.league_id, "042");
    EXPECT_EQ(settings.this_bbs_address, "1:234/56");
    EXPECT_EQ(settings.netmail_dir, "/fd/netmail/");
    EXPECT_EQ(settings.inbound_dir, "/fd/inbound/");
    EXPECT_EQ(settings.crash, 0);
    EXPECT_EQ(settings.hold, 1);
    EXPECT_EQ(settings.erase_on_send, 1);
  }
  // The league file's Max_Games, read afterwards, wins.
  core::config_keyword_handler(settings, "Max_Games", "7");
  EXPECT_EQ(settings.max_games, 7);
}

TEST_F(Config, KeywordCases) {
  // A value that is not valid for its setting is noted and not taken as it
  // reads: the two numbers get their safe values (MaxGames 5, Length 0 so
  // the tournament never ends on its own), a flag stays as it was.
  struct Case {
    const char* file;
    int16_t max_games, length, crash;
    const char* league;
    size_t problems;
  } cases[] = {
      {"crash yes\n", 0, 0, 1, "", 0},
      {"CRASH YES\nCrash Y\n", 0, 0, 1, "", 1},  // an unknown value leaves the flag
      {"Crash Yes\nCrash no\n", 0, 0, 0, "", 0},
      {"maxgames -1\n", -1, 0, 0, "", 0},
      {"MAX_GAMES 12\n", 12, 0, 0, "", 0},
      {"MaxGames  7 \nLength +30\n", 7, 30, 0, "", 0},
      {"MaxGames many\nLength 5x\n", 5, 0, 0, "", 2},
      {"MaxGames abc\n", 5, 0, 0, "", 1},
      {"MaxGames -2\nLength -5\n", 5, 0, 0, "", 2},  // -5 would end the tournament at the next maintenance
      {"Length 1e9\n", 0, 0, 0, "", 1},              // not 1
      {"Length 99999\n", 0, 0, 0, "", 1},            // too long for the 16-bit day count
      {"Length 32767\nMaxGames 32767\n", 32767, 32767, 0, "", 0},
      {"Length\n", 0, 0, 0, "", 1},
      {"league ABCDE\n", 0, 0, 0, "ABC", 1},  // cut to the setting's width
      {"League 0/1\n", 0, 0, 0, "", 1},       // it ends file names: letters and digits only
      {"TotalNodes 9\nUnknownWord 1\n", 0, 0, 0, "", 0},
      {"", 0, 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    load(c.file);
    EXPECT_EQ(settings.max_games, c.max_games) << c.file;
    EXPECT_EQ(settings.length, c.length) << c.file;
    EXPECT_EQ(settings.crash, c.crash) << c.file;
    EXPECT_EQ(settings.league_id, c.league) << c.file;
    EXPECT_EQ(settings.hold, 0) << c.file;
    EXPECT_EQ(settings.problems.size(), c.problems) << c.file;
  }
  load("ThisBBSAddress 12345:12345/12345.12345.99\nNetMailDir " + std::string(200, 'n') + "\n");
  EXPECT_EQ(settings.this_bbs_address, "12345:12345/12345.12345");
  EXPECT_EQ(settings.netmail_dir, std::string(127, 'n'));
  EXPECT_EQ(settings.problems.size(), 2u);  // both cut; the address is still one
  load("ThisBBSAddress 1:234/56.7@fidonet\nThisBBSAddress my board\n");
  EXPECT_EQ(settings.this_bbs_address, "my board");
  ASSERT_EQ(settings.problems.size(), 1u);
  EXPECT_EQ(settings.problems[0],
            "ERROR in QAX_FC.CFG: ThisBBSAddress \"my board\" is not a FidoNet address such as 1:234/5");
  load("DisableLogging\n");
  EXPECT_TRUE(od_control.disable_logging);
}

TEST_F(Config, ProblemsAreShownInRedAndLogged) {
  load("MaxGames abc\nLength -5\n");
  od_control.log_support = true;
  od_control.log_file_name = "test.log";
  core::report_setting_problems(settings);
  EXPECT_TRUE(settings.problems.empty());
  const std::string max_games =
      "ERROR in QAX_FC.CFG: MaxGames must be a whole number from -1 (no limit) to 32767, not \"abc\"; 5 games a day "
      "are allowed";
  const std::string length =
      "ERROR in QAX_FC.CFG: Length must be a whole number of days from 0 (no end) to 32767, not \"-5\"; the length "
      "stays 0 (the tournament does not end on its own)";
  std::string log = tw_test::read_file("test.log");
  EXPECT_NE(log.find(max_games), std::string::npos) << log;
  EXPECT_NE(log.find(length), std::string::npos) << log;
  ASSERT_TRUE(od_testing::screen_contains(max_games.substr(0, 60)));
  int r = 1;
  while (r < 25 && od_testing::row(r).find("ERROR in") == std::string::npos) ++r;
  EXPECT_EQ(od_testing::screen().at(r, 1).attr, 0x0C);  // bright red

  // A bad league override is noted and leaves the configuration's value.
  core::config_keyword_handler(settings, "MaxGames", "3");
  core::set_max_games_setting(settings, "lots", "INTERBBS.CFG");
  core::set_length_setting(settings, "-5", "INTERBBS.CFG");
  EXPECT_EQ(settings.max_games, 3);
  EXPECT_EQ(settings.length, 0);
  ASSERT_EQ(settings.problems.size(), 2u);
  EXPECT_EQ(settings.problems[0].rfind("ERROR in INTERBBS.CFG: Max_Games must be", 0), 0u);
}

TEST_F(Config, AMissingFileOrOneWithoutMaxGamesIsNotSilent) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    int16_t max_games;
    const char* problem;
  } cases[] = {
      {"no file", nullptr, 5, "ERROR: QAX_FC.CFG was not found: the door runs with MaxGames 5 and Length 0"},
      {"garbage", "\x01\x02\xff garbage\n\n", 5, "ERROR: QAX_FC.CFG has no MaxGames line: 5 games a day"},
      {"a good file", "MaxGames 2\n", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file)
      load(c.file);
    else {
      std::remove("QAX_FC.CFG");
      load_without_file();
    }
    core::check_configuration_file(settings, "QAX_FC.CFG");
    EXPECT_EQ(settings.max_games, c.max_games);
    if (c.problem) {
      ASSERT_EQ(settings.problems.size(), 1u);
      EXPECT_EQ(settings.problems[0].rfind(c.problem, 0), 0u) << settings.problems[0];
    } else {
      EXPECT_TRUE(settings.problems.empty());
    }
  }
}

TEST_F(Config, MissingFileLeavesTheDefaults) {
  load_without_file();
  EXPECT_EQ(settings.max_games, 0);
  EXPECT_EQ(settings.league_id, "");
}

// ---------------------------------------------------------------- scramble

TEST(Scramble, RoundTripAndStorableBytes) {
  for (const std::string plain : {"", "a", "ab", "abc", "abcd", "QAX_FC_1", "\x1b[1;33mHi\xc4\xc4", "x\x03y"}) {
    ASSERT_TRUE(core::line_storable(plain));
    std::string stored = core::scramble_line(plain);
    EXPECT_EQ(stored.size(), plain.size());
    if (plain.size() > 1) {
      EXPECT_NE(stored, plain);
    }
    EXPECT_EQ(core::unscramble_line(stored), plain) << plain;
    EXPECT_EQ(stored.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << plain;
  }
  EXPECT_EQ(core::unscramble_line(core::scramble_line("trail   ")), "trail");
  // The few bytes the offset would turn into a line end or NUL cannot be stored.
  int refused = 0;
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    if (!core::line_storable(one)) {
      ++refused;
      EXPECT_TRUE(b < 32) << b;  // never a printable or a high CP437 glyph
    }
  }
  EXPECT_EQ(refused, 3);
}

// Known answers worked out by hand from the definition of the scramble: a
// stored line is the plain line reversed, its first four bytes swapped in
// pairs (the first with the second, the third with the fourth; a line of
// three keeps its third in place), and every byte shifted up by 238 modulo
// 256. Reading undoes the three steps and drops trailing blanks.
TEST(Scramble, KnownAnswers) {
  struct Case {
    std::string plain;
    std::string stored;
  } cases[] = {
      // "ABCDE": reversed 45 44 43 42 41, swapped 44 45 42 43 41, +238: 32 33 30 31 2F.
      {"ABCDE", "2301/"},
      // "xyz": reversed 7A 79 78, swapped 79 7A 78, +238: 67 68 66.
      {"xyz", "ghf"},
      // "QAX_1": reversed 31 5F 58 41 51, swapped 5F 31 41 58 51, +238: 4D 1F 2F 46 3F.
      {"QAX_1", std::string("M\x1F/F?", 5)},
      // ESC [ 0 m after a line character: reversed 6D 30 5B 1B C4, swapped
      // 30 6D 1B 5B C4, +238: 1E 5B 09 49 B2.
      {"\xC4\x1B[0m", "\x1E[\x09I\xB2"},
      // One byte: only the shift, 5A + 238 = 148 -> 48.
      {"Z", "H"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::scramble_line(c.plain), c.stored) << c.plain;
    EXPECT_EQ(core::unscramble_line(c.stored), c.plain) << c.plain;
  }
  // Trailing blanks are dropped on reading: "AB  " is stored as 0E 0E 2F 30
  // (reversed 20 20 42 41, swapped 20 20 41 42, +238).
  EXPECT_EQ(core::scramble_line("AB  "), "\x0E\x0E\x2F\x30");
  EXPECT_EQ(core::unscramble_line("\x0E\x0E\x2F\x30"), "AB");
}

// ---------------------------------------------------------------- screens

std::string library(const std::vector<std::pair<std::string, std::vector<std::string>>>& screens) {
  std::string out;
  for (const auto& s : screens) {
    out += "@#" + core::scramble_line(s.first) + "\r\n";
    for (const std::string& l : s.second) out += core::scramble_line(l) + "\r\n";
  }
  return out;
}

class Screens : public ::testing::Test {
 protected:
  tw_test::TempDir dir;
  od::MemoryChannel* caller = nullptr;
  void attach(bool ansi, bool rip, bool avatar = false) {
    od_testing::CallerOptions o;
    o.ansi = ansi;
    o.rip = rip;
    o.avatar = avatar;
    caller = &od_testing::attach_memory_caller(o);
  }
};

TEST_F(Screens, LibraryWrittenByHandShowsItsScreen) {
  attach(false, false);
  // Header "@#" + "QAX_1" and one line "ABCDE", both stored by hand (above).
  tw_test::write_file("QAX_ASC.ART", std::string("@#M\x1F/F?\r\n2301/\r\n", 16));
  EXPECT_EQ(core::show_screen("QAX_1"), 1);
  EXPECT_EQ(od_testing::row(1), "ABCDE");
}

TEST_F(Screens, RichestFormTheCallerCanShow) {
  struct Case {
    bool ansi, rip;
    bool rip_file, ans_file, asc_file, rip_lib, ans_lib;
    const char* shown;  // text on the screen, or the raw RIP bytes
  } cases[] = {
      {true, true, true, true, true, false, false, "RIPFILE"},
      {true, true, false, true, true, true, false, "RIPLIB"},
      {true, true, false, true, true, false, false, "ANSFILE"},
      {true, true, false, false, true, false, true, "ANSLIB"},
      {false, true, false, true, true, false, false, "ASCFILE"},  // RIP without the ANSI flag
      {true, false, true, true, true, true, true, "ANSFILE"},
      {false, false, true, true, true, true, true, "ASCFILE"},
      {false, false, false, false, false, false, false, ""},
  };
  for (const Case& c : cases) {
    tw_test::TempDir d;
    attach(c.ansi, c.rip);
    if (c.rip_file) tw_test::write_file("QAX_FC_1.RIP", "!|RIPFILE|");
    if (c.ans_file) tw_test::write_file("QAX_FC_1.ANS", "\x1b[1;31mANSFILE\r\n");
    if (c.asc_file) tw_test::write_file("QAX_FC_1.ASC", "ASCFILE\r\n");
    if (c.rip_lib) tw_test::write_file("QAX_RIP.ART", library({{"QAX_FC_1", {"!|RIPLIB|"}}}));
    if (c.ans_lib) tw_test::write_file("QAX_ANS.ART", library({{"qax_fc_1", {"ANSLIB\r\n"}}}));
    int r = core::show_screen("QAX_FC_1");
    EXPECT_EQ(r != 0, *c.shown != 0) << c.shown;
    od_testing::terminal().flush();
    if (std::string(c.shown).rfind("RIP", 0) == 0)
      EXPECT_NE(caller->output().find(c.shown), std::string::npos) << c.shown;
    else if (*c.shown)
      EXPECT_TRUE(od_testing::screen_contains(c.shown)) << c.shown << "\n" << od_testing::screen_text();
    else
      EXPECT_EQ(od_testing::screen_text(), "");
  }
}

TEST_F(Screens, LibraryShowsOnlyTheRequestedScreen) {
  attach(false, false);
  tw_test::write_file("QAX_ASC.ART", library({{"   ", {"under an empty name"}},
                                              {"QAX_3", {"three one", "three two"}},
                                              {"QAX_4", {"four one", "four two", "four three"}}}));
  EXPECT_EQ(core::show_screen("QAX_4"), 1);
  EXPECT_EQ(od_testing::screen_text(), "four one\nfour two\nfour three\n");
  od_clr_scr();
  EXPECT_EQ(core::show_screen("qax_3"), 1);
  EXPECT_EQ(od_testing::screen_text(), "three one\nthree two\n");
  od_clr_scr();
  EXPECT_EQ(core::show_screen(""), 0);  // an empty header name never matches
  EXPECT_EQ(core::show_screen("QAX_5"), 0);
  EXPECT_EQ(od_testing::screen_text(), "");
}

TEST_F(Screens, LongLibraryLinesAreCut) {
  attach(false, false);
  std::string plain;
  for (int i = 0; i < 300; ++i) plain.push_back(static_cast<char>('a' + i % 26));
  tw_test::write_file("QAX_ASC.ART", library({{"LONG", {plain, "next"}}}));
  EXPECT_EQ(core::show_screen("LONG"), 1);
  // The stored line is cut at 263 bytes; stored lines run backwards, so
  // the first 37 characters of the plain line are the ones lost.
  std::string text = od_testing::screen_text();
  std::string expect;
  std::string cut = plain.substr(300 - 263);
  for (size_t i = 0; i < cut.size(); i += 80) expect += cut.substr(i, 80) + "\n";
  EXPECT_EQ(text, expect + "next\n");
}

TEST_F(Screens, KeyPressStopsTheLibraryScreenAndIsUsedUp) {
  attach(false, false);
  tw_test::write_file("QAX_ASC.ART", library({{"QAX_1", {"line 1", "line 2", "line 3"}}}));
  caller->type_ahead("x");
  EXPECT_EQ(core::show_screen("QAX_1"), 1);
  EXPECT_EQ(od_testing::screen_text(), "line 1\n");
  EXPECT_EQ(od_get_key(false), 0);
}

TEST_F(Screens, AnsiLibraryLinesCarryTheirOwnLineEnds) {
  attach(true, false);
  // The line end is part of the scrambled line, where it is no line end.
  tw_test::write_file("QAX_ANS.ART", library({{"QAX_6", {"\x1b[1;32mgreen\r\n", "\x1b[0mplain\r\n"}}}));
  EXPECT_EQ(core::show_screen("QAX_6"), 1);
  EXPECT_EQ(od_testing::screen_text(), "green\nplain\n");
  EXPECT_EQ(od_testing::screen().at(1, 1).attr, 0x0A);
  EXPECT_EQ(od_testing::screen().at(2, 1).attr, 0x07);
}

TEST_F(Screens, LockedLibraryIsReportedAndSkipped) {
  attach(false, false);
  tw_test::write_file("QAX_ASC.ART", library({{"QAX_1", {"hidden"}}}));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int h = plat::open_shared("QAX_ASC.ART", plat::kReadWrite, plat::Share::kExclusive, nullptr);
    char c = h >= 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    plat::sleep_ms(10000);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(core::show_screen("QAX_1"), 0);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(od_testing::screen_contains("FILE OPEN: ACCESS DENIED"));
  EXPECT_FALSE(od_testing::screen_contains("hidden"));
}

TEST_F(Screens, ScreenClearShowsTheKeysScreenToRipCallers) {
  attach(true, true);
  tw_test::write_file("QAX_KEYS.RIP", "!|KEYS|");
  od_disp_str("old");
  core::screen_clear();
  od_testing::terminal().flush();
  EXPECT_NE(caller->output().find("!|KEYS|"), std::string::npos);
  attach(true, false);
  od_disp_str("old");
  core::screen_clear();
  od_testing::terminal().flush();
  EXPECT_EQ(caller->output().find("KEYS"), std::string::npos);
  EXPECT_EQ(od_testing::screen_text(), "");
}

// ---------------------------------------------------------------- prompts

TEST(QuestionWindow, AnsiWindowTakesOnlyAllowedKeysAndRestoresTheScreen) {
  struct Case {
    const char* keys;
    const char* typed;
    char answer;
    int lower;
  } cases[] = {
      {"YN\r\n", "xy", 'Y', 0}, {"YN\r\n", "q\r", '\r', 0}, {"YN\n", "\r", '\n', 1},
      {"12Q", "aq", 'Q', 1},    {"ANY", "z", 'Z', 0},       {"any", "5", '5', 0},
  };
  for (const Case& c : cases) {
    od::MemoryChannel& caller = od_testing::attach_memory_caller();
    for (int r = 1; r <= 24; ++r) od_printf("`bright green`row %d is here\r\n", r);
    od::Screen before = od_testing::screen();
    caller.add_input(c.typed);
    char answer = core::question_window("`bright cyan`Do you mean %s?", "second `yellow`line", c.keys, c.lower);
    EXPECT_EQ(answer, c.answer) << c.keys << " " << c.typed;
    const od::Screen& after = od_testing::screen();
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) ASSERT_EQ(after.at(r, col), before.at(r, col)) << r << "," << col;
  }
}

TEST(QuestionWindow, AnsiWindowLayout) {
  for (int lower : {0, 1}) {
    od_testing::attach_memory_caller();
    // No key comes: the caller hangs up while the window is open, so the
    // screen still shows it.
    EXPECT_THROW(core::question_window("`bright cyan`First", "Second", "N", lower), od_testing::ExitCalled);
    int top = lower ? 20 : 10;
    EXPECT_EQ(od_testing::row(top).substr(4, 1), "\xda");
    EXPECT_NE(od_testing::row(top).find(" Make your choice "), std::string::npos);
    EXPECT_EQ(od_testing::row(top).size(), 75u);
    EXPECT_EQ(od_testing::screen().at(top, 5).attr, 9);
    size_t title = od_testing::row(top).find("Make");
    EXPECT_EQ(od_testing::screen().at(top, static_cast<int>(title) + 1).attr, 11);
    EXPECT_EQ(od_testing::row(top + 1).substr(6, 5), "First");
    EXPECT_EQ(od_testing::screen().at(top + 1, 7).attr, 0x0B);
    EXPECT_EQ(od_testing::screen().at(top + 1, 20).attr, 0);  // inside colour
    EXPECT_EQ(od_testing::row(top + 2).substr(6, 6), "Second");
    EXPECT_EQ(od_testing::screen().at(top + 2, 7).attr, 0x03);
    EXPECT_EQ(od_testing::row(top + 3).size(), 75u);
  }
}

TEST(QuestionWindow, PlainTerminalAsksAtTheCursorAndRestores) {
  od_testing::CallerOptions plain;
  plain.ansi = false;
  od::MemoryChannel& caller = od_testing::attach_memory_caller(plain);
  od_disp_str("menu text\r\n");
  od::Screen before = od_testing::screen();
  caller.add_input("y");
  EXPECT_EQ(core::question_window("Join now?", "(Y/N)", "YN\r\n", 0), 'Y');
  EXPECT_NE(caller.output().find("Join now?"), std::string::npos);
  EXPECT_NE(caller.output().find("(Y/N)"), std::string::npos);
  EXPECT_EQ(caller.output().find('\x1b'), std::string::npos);
  const od::Screen& after = od_testing::screen();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(after.at(r, c), before.at(r, c));
  caller.add_input("\r");
  EXPECT_EQ(core::question_window("a", "b", "YN\r\n", 0), '\r');
  caller.add_input("k");
  EXPECT_EQ(core::question_window("a", "b", "ANY", 0), 'K');
}

TEST(Prompts, WaitKeyAndPressAnyKey) {
  od::MemoryChannel& caller = od_testing::attach_memory_caller();
  caller.add_input("a");
  caller.add_input("7");
  EXPECT_EQ(core::wait_key(), 'A');
  EXPECT_EQ(core::wait_key(), '7');
  caller.add_input("x");
  core::press_any_key();
  EXPECT_EQ(od_testing::row(1), std::string(25, ' ') + "< Press any key to continue >");
  EXPECT_EQ(od_testing::screen().at(1, 26).attr, 0x09);
  EXPECT_EQ(od_testing::screen().at(1, 28).attr, 0x0B);
  EXPECT_EQ(od_testing::screen().at(1, 54).attr, 0x09);
  EXPECT_EQ(caller.chunks_left(), 0u);  // the key was taken
}

}  // namespace
