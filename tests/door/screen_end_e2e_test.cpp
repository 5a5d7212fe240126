// What the caller and the sysop see when a run ends, through the real
// QAX_FC: a remote caller keeps the last screen, the local console is set
// back, batch runs write plain text when their output is no terminal, a
// plain caller's prompts start their own lines, a small terminal is told.
#include <gtest/gtest.h>

#include <filesystem>

#include "door_fixture.h"

using namespace door_test;
using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

// DOOR32.SYS for a stdio caller; `software` WWIV makes line 9 seconds.
std::string door32(const std::string& name, int emu, const std::string& software = "Test BBS",
                   const std::string& time_left = "60", int comm_type = 0, int socket = -1) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(socket) + "\r\n38400\r\n" + software + "\r\n1\r\n" + name +
         "\r\nAlias\r\n10\r\n" + time_left + "\r\n" + std::to_string(emu) + "\r\n1\r\n";
}

// A caller of node 1 whose drop file is DOOR32.SYS in the data folder.
Options caller(const tw_test::TempDir& dir, Transport t = Transport::kPipes) {
  return run(dir, {"-N", "1", "-D", "DOOR32.SYS"}, t);
}

// The last colour change of the run is the reset to the default colours.
void expect_screen_left(const Harness& h) {
  const std::string& out = h.raw_output();
  std::string last_sgr;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = out.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && out[end] == 'm') last_sgr = out.substr(at, end - at + 1);
  }
  EXPECT_EQ(last_sgr, "\x1b[0m");
}

// The cursor stands at the start of the row below the last row that shows anything.
void expect_cursor_below_last_line(const Harness& h) {
  int last = 0;
  for (int r = 1; r <= h.screen().rows(); ++r)
    if (!h.row(r).empty()) last = r;
  int row = 0, col = 0;
  h.cursor(&row, &col);
  EXPECT_EQ(col, 1) << h.screen_text();
  EXPECT_EQ(row, last + 1) << h.screen_text();
}

TEST(ScreenEnd, RemoteCallersLastScreenStaysAfterTheGoodbye) {
  tw_test::TempDir dir;
  tournament({{"Ada", "Ada Lovelace", 0, 100}}, 2);
  write_file("DOOR32.SYS", door32("Ada Lovelace", 1));
  Harness h(caller(dir));
  ASSERT_TRUE(h.wait_for_text("Which:", kWait)) << h.screen_text();
  h.send("Q");
  ASSERT_TRUE(h.wait_for_text("Press any key to continue", kWait)) << h.screen_text();
  std::string goodbye = h.screen_text();
  h.send(" ");
  EXPECT_EQ(h.wait_exit(kWait), 0);
  // The goodbye screen is all there, as the caller last saw it.
  std::string after = h.screen_text();
  EXPECT_EQ(after.substr(0, goodbye.size()), goodbye);
  expect_screen_left(h);
  expect_cursor_below_last_line(h);
}

TEST(ScreenEnd, RemoteCallerReadsWhyThePlayerFileWasRefused) {
  tw_test::TempDir dir;
  tournament({}, 2);
  std::filesystem::remove("PLAYER.DAT");
  std::filesystem::create_directory("PLAYER.DAT");  // cannot be opened as a file
  write_file("DOOR32.SYS", door32("Ada Lovelace", 1));
  Harness h(caller(dir));
  EXPECT_EQ(h.wait_exit(kWait), 1);
  EXPECT_NE(h.find_row("ERROR OPENING"), 0) << h.screen_text();
  EXPECT_NE(h.screen_text().find("PLAYER.DAT"), std::string::npos) << h.screen_text();
  expect_screen_left(h);
}

TEST(ScreenEnd, TimeUpSavesTheGameInPlayAndSaysSo) {
  tw_test::TempDir dir;
  tournament({{"Ada", "Ada Lovelace", 0, 100}}, 2);
  // WWIV writes the time left in seconds: 20 seconds, plenty to start a game.
  write_file("DOOR32.SYS", door32("Ada Lovelace", 1, "WWIV 5.7", "20"));
  Harness h(caller(dir));
  ASSERT_TRUE(h.wait_for_text("Which:", kWait)) << h.screen_text();
  h.send("P");
  ASSERT_TRUE(h.wait_for_text("Do you need instructions", kWait)) << h.screen_text();
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Move:", kWait)) << h.screen_text();
  // No key from here: the time runs out while the caller thinks.
  EXPECT_EQ(h.wait_exit(60000), 0);
  EXPECT_NE(h.find_row("Your time is up; your game is saved"), 0) << h.screen_text();
  EXPECT_NE(h.find_row("Move:"), 0) << "the board is still there: " << h.screen_text();
  expect_screen_left(h);
  players::PlayerRecord rec = tw_test::record_in_file(0);
  EXPECT_EQ(rec.saved_game, 1);   // the board of the game in play
  EXPECT_EQ(rec.games_today, 1);  // and the game it counts
  EXPECT_NE(door_log().find("User's time limit expired"), std::string::npos);
}

TEST(ScreenEnd, TimeUpWithAPlayerFileThatCannotBeWrittenSaysWhy) {
  tw_test::TempDir dir;
  tournament({{"Ada", "Ada Lovelace", 0, 100}}, 2);
  write_file("DOOR32.SYS", door32("Ada Lovelace", 1, "WWIV 5.7", "10"));
  Harness h(caller(dir));
  ASSERT_TRUE(h.wait_for_text("Which:", kWait)) << h.screen_text();
  // The player file goes away under the caller: his record cannot be saved.
  std::filesystem::remove("PLAYER.DAT");
  std::filesystem::create_directory("PLAYER.DAT");
  EXPECT_EQ(h.wait_exit(60000), 1);
  EXPECT_NE(h.find_row("ERROR OPENING"), 0) << h.screen_text();
  EXPECT_EQ(h.find_row("your game is saved"), 0) << h.screen_text();
  expect_screen_left(h);
}

TEST(ScreenEnd, LocalConsoleIsSetBackAfterTheGame) {
  tw_test::TempDir dir;
  tournament({{"Ada", "Ada Lovelace", 0, 100}}, 2);
  Harness h(local(dir, 1));
  to_menu(h, "Ada Lovelace");
  quit(h);
  expect_screen_left(h);
  expect_cursor_below_last_line(h);
}

TEST(ScreenEnd, ConfigSetsTheConsoleBack) {
  tw_test::TempDir dir;
  write_file("QAX_FC.CFG", config());
  Harness h(run(dir, {"CONFIG"}));
  ASSERT_TRUE(h.wait_for_text("SysOp Name", kWait)) << h.screen_text();
  h.send("Q");
  ASSERT_TRUE(h.wait_for_text("Save any changes", kWait)) << h.screen_text();
  h.send("N");
  EXPECT_EQ(h.wait_exit(kWait), 0) << h.screen_text();
  expect_screen_left(h);
  expect_cursor_below_last_line(h);
  std::string log = door_log();
  EXPECT_NE(log.find("started on node 0 for Test Sysop"), std::string::npos) << log;
  EXPECT_NE(log.find("Configuring Program, sysop Test Sysop"), std::string::npos) << log;
}

// ---------------------------------------------------------------- batch runs

// The bytes a plain text stream may hold.
void expect_plain_text(const std::string& out) {
  for (unsigned char c : out) {
    bool ok = c == '\n' || c == '\t' || c >= 32;
    ASSERT_TRUE(ok) << "byte " << static_cast<int>(c) << " in:\n" << out;
  }
}

TEST(BatchOutput, PlainLinesAndAnExitCodeWhenTheOutputIsNoTerminal) {
  tw_test::TempDir dir;
  tournament({{"Ada", "Ada Lovelace", 0, 100}}, 2);
  for (const char* mode : {"MAINTAIN", "BULLETINS"}) {
    SCOPED_TRACE(mode);
    Harness h(run(dir, {mode}, Transport::kPipes));
    EXPECT_EQ(h.wait_exit(kWait), 0) << h.raw_output();
    expect_plain_text(h.raw_output());
    EXPECT_EQ(h.stderr_text(), "");
  }
  // What they said, line by line.
  Harness h(run(dir, {"BULLETINS"}, Transport::kPipes));
  EXPECT_EQ(h.wait_exit(kWait), 0);
  EXPECT_NE(h.raw_output().find("\nCreating Top 15 Bulletins for the Tournament.\n\nRemoving old files...\n"),
            std::string::npos)
      << h.raw_output();
  std::string log = door_log();
  EXPECT_NE(log.find("Maintenance: day, now day 3"), std::string::npos) << log;
  EXPECT_NE(log.find("Maintenance: finished"), std::string::npos) << log;
}

TEST(BatchOutput, FailuresGoToStandardErrorAndTheExitCode) {
  tw_test::TempDir dir;
  tournament({{"Ada", "Ada Lovelace", 0, 100}}, 2);
  std::filesystem::remove("PLAYER.DAT");
  std::filesystem::create_directory("PLAYER.DAT");
  std::filesystem::remove("CURRENT.DAY");
  std::filesystem::create_directory("CURRENT.DAY");  // the day cannot be advanced
  for (const char* mode : {"MAINTAIN", "BULLETINS"}) {
    SCOPED_TRACE(mode);
    Harness h(run(dir, {mode}, Transport::kPipes));
    EXPECT_NE(h.wait_exit(kWait), 0) << h.raw_output();
    expect_plain_text(h.raw_output());
    EXPECT_NE(h.stderr_text().find("ERROR"), std::string::npos) << h.stderr_text();
    expect_plain_text(h.stderr_text());
  }
}

TEST(BatchOutput, ATerminalStillGetsColours) {
  tw_test::TempDir dir;
  tournament({{"Ada", "Ada Lovelace", 0, 100}}, 2);
  Harness h(run(dir, {"BULLETINS"}, Transport::kPty));
  EXPECT_EQ(h.wait_exit(kWait), 0);
  EXPECT_NE(h.raw_output().find("\x1b["), std::string::npos);
  EXPECT_TRUE(h.contains("All finished creating score files")) << h.screen_text();
}

TEST(BatchOutput, TheFirstRunsMissingDateFileIsNoError) {
  tw_test::TempDir dir;
  write_file("QAX_FC.CFG", config());
  Harness h(run(dir, {"BULLETINS"}, Transport::kPipes));
  EXPECT_EQ(h.wait_exit(kWait), 0) << h.raw_output();
  EXPECT_EQ(h.stderr_text(), "");
  EXPECT_NE(h.raw_output().find("No ./QAX_FC_D.DAT yet: the first daily maintenance starts the tournament."),
            std::string::npos)
      << h.raw_output();
  EXPECT_EQ(door_log().find("ERROR"), std::string::npos) << door_log();
}

// ---------------------------------------------------------------- a plain caller

// Every row that holds `text` holds nothing before it but blanks.
bool on_own_line(const Harness& h, const std::string& text) {
  bool seen = false;
  for (int r = 1; r <= h.screen().rows(); ++r) {
    std::string row = h.row(r);
    size_t at = row.find(text);
    if (at == std::string::npos) continue;
    seen = true;
    if (row.find_first_not_of(' ') != at) return false;
  }
  return seen;
}

// Waits for a prompt and checks it starts its own line.
void prompt(Harness& h, const std::string& text) {
  ASSERT_TRUE(h.wait_for_text(text, kWait)) << h.screen_text();
  EXPECT_TRUE(on_own_line(h, text)) << text << " in:\n" << h.screen_text();
}

TEST(PlainCaller, EveryPromptStartsItsOwnLine) {
  tw_test::TempDir dir;
  tournament({{"Sam", "Sam Spade", 0, 100}}, 2);
  write_file("DOOR32.SYS", door32("Ada Lovelace", 0));
  Harness h(caller(dir));
  prompt(h, "Would you like to join the Tournament");
  h.send("Y");
  prompt(h, "Please enter the handle you want to use:");
  h.send_line("Ada");
  prompt(h, "Would you like to read the instructions");
  h.send("N");
  prompt(h, "Which:");

  h.send("V");
  prompt(h, "Which [Q]:");
  h.send("4");  // a league listing on a board without a league
  prompt(h, "This tournament is played on this BBS alone");
  prompt(h, "< Press any key to continue >");
  h.send(" ");
  prompt(h, "Which [Q]:");
  h.send("Q");
  prompt(h, "Which:");

  h.send("S");
  prompt(h, "Do you want to view the list of players");
  h.send("N");
  prompt(h, "Enter the name of the person you want to send mail to:");
  h.send_line("Sam");
  prompt(h, "Do you mean Sam");
  h.send("Y");
  prompt(h, "Use Ctrl-Z, Ctrl-K, or Escape to save message");
  h.send("Hello Sam\x1a");
  prompt(h, "Message sent.");
  prompt(h, "Which:");

  h.send("P");
  prompt(h, "Do you need instructions");
  h.send("Q");
  prompt(h, "Which:");
  h.send("I");
  prompt(h, "Which [Q]:");
  h.send("R");
  prompt(h, "< Press any key to continue >");
  h.send(" ");
  prompt(h, "Which [Q]:");
  h.send("Q");
  prompt(h, "Which:");
  h.send("Q");
  EXPECT_EQ(h.wait_exit(kWait), 0);
  EXPECT_NE(door_log().find("Message sent from Ada to Sam (BBS 0), 9 bytes"), std::string::npos) << door_log();
}

// ---------------------------------------------------------------- terminal size

// The note stays until a key is pressed (the menu's clear would take it
// away); it is told once for a size, and again when the window changes to
// another small one.
TEST(TerminalSize, ASmallTerminalIsToldAndTheNoteStays) {
  struct Case {
    int rows, cols;
    bool told;
  } cases[] = {{20, 60, true}, {25, 80, false}, {23, 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows);
    tw_test::TempDir dir;
    tournament({{"Ada", "Ada Lovelace", 0, 100}}, 2);
    Options o = local(dir, 1);
    o.rows = c.rows;
    o.cols = c.cols;
    Harness h(o);
    std::string note = "Your terminal reports " + std::to_string(c.cols) + " x " + std::to_string(c.rows) +
                       "; this door is drawn for 80 x 24 and may not fit.";
    sign_on(h, "Ada Lovelace");
    if (c.told) {
      ASSERT_TRUE(h.wait_for_output(note, kWait)) << h.raw_output();
      h.pump(300);
      EXPECT_TRUE(h.contains("Press any key to continue")) << h.screen_text();
      EXPECT_FALSE(h.contains("Which:"));
      h.send(" ");
    }
    ASSERT_TRUE(h.wait_for_text("Which:", kWait)) << h.screen_text();
    size_t at = h.raw_output().find(note);
    EXPECT_EQ(at != std::string::npos, c.told) << h.raw_output();
    if (!c.told) continue;
    h.send("R");  // the menu again: the same size is not told again
    h.pump(300);
    EXPECT_EQ(h.raw_output().find(note, at + 1), std::string::npos);
    h.resize(21, 70);  // smaller still: told at the next pass of the menu
    h.pump(300);
    h.send("R");
    ASSERT_TRUE(h.wait_for_text("Your terminal reports 70 x 21;", kWait)) << h.screen_text();
  }
}

TEST(TerminalSize, ASocketCallerReportsItsSizeByNaws) {
  tw_test::TempDir dir;
  tournament({{"Ada", "Ada Lovelace", 0, 100}}, 2);
  Options o = caller(dir, Transport::kSocket);
  write_file("DOOR32.SYS", door32("Ada Lovelace", 1, "Test BBS", "60", 2, o.socket_fd));
  Harness h(o);
  // The door asks (IAC DO NAWS); the terminal answers 64 x 22.
  ASSERT_TRUE(h.wait_for_output(std::string("\xff\xfd\x1f", 3), kWait));
  h.send(std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x40\x00\x16\xff\xf0", 12));
  ASSERT_TRUE(h.wait_for_text("Your terminal reports 64 x 22;", kWait)) << h.screen_text();
  h.send(" ");
  ASSERT_TRUE(h.wait_for_text("Which:", kWait)) << h.screen_text();
  h.hang_up();
  EXPECT_EQ(h.wait_exit(kWait), 0);
}

}  // namespace
