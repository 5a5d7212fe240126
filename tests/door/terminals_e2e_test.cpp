// Every terminal and every way a BBS hands a caller over, through the real
// program: the door's bytes rendered as they reach terminals and bridges
// that differ from the standard one (a bridge that turns LF into CR LF, a
// terminal whose own colours are no palette colour, one that draws no
// control bytes, one that draws box characters two cells wide), a telnet
// client left in line mode by the BBS, standard input a pipe with standard
// output a cooked terminal, a window resized in the middle of a game, the
// answerback test under UTF-8, the end of a run on an 80 x 24 screen and a
// short screen after the join dialogue.
#include <gtest/gtest.h>

#include <functional>

#include "door_fixture.h"

using namespace door_test;
using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Renderer;
using tw_harness::Transport;
using tw_test::write_file;

namespace {

// DOOR32.SYS for Ada on node 1: emulation 1 is ANSI; comm type 2 with the socket.
std::string door32(int emu, int comm_type = 0, int socket = -1) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(socket) +
         "\r\n38400\r\nTest BBS\r\n1\r\nAda Lovelace\r\nAda\r\n10\r\n60\r\n" + std::to_string(emu) + "\r\n1\r\n";
}

// Ada (who has played before) and Sam, on day 2.
void folder() { tournament({{"Ada", "Ada Lovelace", 0, 100}, {"Sam", "Sam Spade", 0, 50}}, 2); }

Options stdio_door(const tw_test::TempDir& dir, Transport t, std::vector<std::string> extra = {}) {
  write_file("DOOR32.SYS", door32(1));
  std::vector<std::string> args = {"-N", "1", "-D", "DOOR32.SYS"};
  args.insert(args.end(), extra.begin(), extra.end());
  return run(dir, args, t);
}

void expect(Harness& h, const std::string& text) { ASSERT_TRUE(h.wait_for_text(text, kWait)) << h.screen_text(); }

// Cell by cell: the glyph, and the colours that can be seen (a blank's
// background). skip_controls: cells that show a CP437 control glyph.
void expect_same_screen(const Renderer& want, const Renderer& got, bool skip_controls, const std::string& what) {
  int bad = 0;
  for (int r = 1; r <= want.rows() && bad < 5; ++r)
    for (int c = 1; c <= want.cols() && bad < 5; ++c) {
      unsigned cp = want.code_point(r, c);
      bool control = false;
      for (int b = 1; b < 32; ++b) control = control || cp == tw_harness::cp437_glyph(static_cast<unsigned char>(b));
      if (skip_controls && (control || cp == 0x2302)) continue;
      bool blank = cp == 0x20 && got.code_point(r, c) == 0x20;
      int mask = blank ? 0x70 : 0xFF;
      if (cp == got.code_point(r, c) && (want.pc_attr(r, c) & mask) == (got.pc_attr(r, c) & mask)) continue;
      ++bad;
      ADD_FAILURE() << what << ": cell " << r << "," << c << " " << std::hex << cp << "/" << want.pc_attr(r, c)
                    << " but " << got.code_point(r, c) << "/" << got.pc_attr(r, c) << "\n"
                    << got.screen_text();
    }
}

// The door's bytes so far, fed to the other terminals: each must show what
// the harness's standard terminal shows, and no cell may be in the
// terminal's own colours.
void expect_every_terminal_right(const Harness& h, bool utf8, const std::string& what) {
  Renderer crlf(25, 80, utf8), odd(25, 80, utf8);
  crlf.set_line_feeds_to_crlf(true);
  odd.set_odd_default_colours();
  for (Renderer* r : {&crlf, &odd}) r->feed(h.raw_output());
  expect_same_screen(h.screen(), crlf, false, what + ", LF turned into CR LF");
  expect_same_screen(h.screen(), odd, false, what + ", odd default colours");
  int in_defaults = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (!(r == 25 && c == 80) && odd.uses_default_colours(r, c)) ++in_defaults;
  EXPECT_EQ(in_defaults, 0) << what << ": cells in the terminal's own colours\n" << odd.screen_text();
}

// A visit that goes through every kind of screen, with a look at every
// terminal after each: the menu, a listing, the message editor and its
// menu, the game board, a question window over it, the text board, the
// rules and the goodbye.
void visit_every_screen(Harness& h, bool utf8) {
  auto step = [&](const std::string& keys, const std::string& then) {
    h.send(keys);
    expect(h, then);
    h.pump(200);  // what follows the text on the same flush
    expect_every_terminal_right(h, utf8, "after \"" + keys + "\" (" + then + ")");
  };
  expect(h, "Which:");
  expect_every_terminal_right(h, utf8, "the menu");
  step("L", "Press any key to continue");
  step(" ", "Which:");
  step("S", "Do you want to view the list of players");
  step("N", "Enter the name of the person you want to send mail to:");
  step("Sam\r", "Do you mean Sam");
  step("Y", "Esc or Ctrl-Z: save menu");
  step("Hello Sam,\rare you ready for a game?\x1a", "Editor Help");
  step("s", "Which:");
  step("P", "Do you need instructions");
  step("N", "Move: ? to ?");
  step("1", "Move: 1 to ?");
  step("A", "Move: ? to ?");
  step("Q", "o back to the game");
  step("G", "Move: ? to ?");
  step("T", "KEYS: Q)uit, R)edraw");
  step("T", "Move: ? to ?");
  step("Q", "o back to the game");
  step("S", "Come back when you want to continue.");
  step(" ", "Which:");
  step("I", "Which [Q]:");
  step("R", "Press any key to continue");
  step(" ", "Which [Q]:");
  step("Q", "Which:");
  step("Q", "Press any key to continue");
  h.send(" ");
  EXPECT_EQ(h.wait_exit(kWait), 0);
  expect_every_terminal_right(h, utf8, "the last screen");
}

TEST(EveryTerminal, ACp437VisitThroughABridgeThatTurnsLfIntoCrLf) {
  tw_test::TempDir dir;
  folder();
  Harness h(stdio_door(dir, Transport::kPipes));
  visit_every_screen(h, false);
}

TEST(EveryTerminal, AUtf8VisitThroughABridgeThatTurnsLfIntoCrLf) {
  tw_test::TempDir dir;
  folder();
  Options o = stdio_door(dir, Transport::kPipes, {"-U"});
  o.utf8 = true;
  Harness h(o);
  visit_every_screen(h, true);
}

// A CP437 caller on a VT-type terminal (PuTTY set to CP437, xterm, tmux),
// which neither draws nor moves for the suits' control bytes: the door
// finds out at sign-on, and the board stays readable but for the suit cells.
TEST(EveryTerminal, ACp437BoardOnATerminalThatDrawsNoControlBytes) {
  tw_test::TempDir dir;
  folder();
  Options o = stdio_door(dir, Transport::kPipes);
  o.draws_control_bytes = false;
  Harness h(o);
  expect(h, "Which:");
  h.send("P");
  expect(h, "Do you need instructions");
  h.send("N");
  expect(h, "Move: ? to ?");
  for (const char* move : {"1A", "2S"}) {
    h.send(std::string(1, move[0]));
    expect(h, std::string("Move: ") + move[0] + " to ?");
    h.send(std::string(1, move[1]));
    expect(h, "Move: ? to ?");
  }
  h.pump(300);
  Renderer pc(25, 80);  // what a PC-style terminal shows for the same bytes
  pc.feed(h.raw_output());
  expect_same_screen(pc, h.screen(), true, "the board without its suits");
  h.send("QS");
  expect(h, "Come back when you want to continue.");
  h.send(" Q");
  expect(h, "Press any key to continue");
  h.send(" ");
  EXPECT_EQ(h.wait_exit(kWait), 0);
}

// ---------------------------------------------------------------- how the caller is connected

// The BBS put nothing in character mode: the door does, and the game is
// played with single keys.
TEST(Connections, ASocketClientLeftInLineModePlaysAGame) {
  tw_test::TempDir dir;
  folder();
  Options o = run(dir, {"-N", "1", "-D", "DOOR32.SYS"}, Transport::kSocket);
  o.telnet_client = true;
  write_file("DOOR32.SYS", door32(1, 2, o.socket_fd));
  Harness h(o);
  expect(h, "Which:");
  ASSERT_TRUE(h.telnet()->character_mode());
  EXPECT_TRUE(h.telnet()->binary());
  h.send("P");
  expect(h, "Do you need instructions");
  h.send("N");
  expect(h, "Move: ? to ?");
  for (const char* move : {"1A", "2S", "3D"}) {
    h.send(std::string(1, move[0]));
    expect(h, std::string("Move: ") + move[0] + " to ?");
    h.send(std::string(1, move[1]));
    expect(h, "Move: ? to ?");
  }
  h.pump(300);
  // Three cards in the free cells, each in its frame.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(h.cell(5 + k, 68).text, "\u2502") << h.screen_text();
  Renderer plain(25, 80, false, true);
  plain.feed(h.raw_output());
  expect_same_screen(plain, h.screen(), false, "the board as the client shows it");
  h.send("QS");
  expect(h, "Come back when you want to continue.");
  h.send(" Q");
  expect(h, "Press any key to continue");
  h.send(" ");
  EXPECT_EQ(h.wait_exit(kWait), 0);
}

// Output processing goes off on the terminal the door writes to, and comes
// back at the end.
TEST(Connections, StandardInputAPipeAndStandardOutputACookedTerminal) {
  tw_test::TempDir dir;
  folder();
  Harness h(stdio_door(dir, Transport::kPipeInPtyOut));
  expect(h, "Which:");
  EXPECT_FALSE(h.pty_output_processing());
  h.send("P");
  expect(h, "Do you need instructions");
  h.send("N");
  expect(h, "Move: ? to ?");
  Renderer plain(25, 80);
  plain.feed(h.raw_output());
  expect_same_screen(plain, h.screen(), false, "the board");
  EXPECT_EQ(h.row(1).find("\u2500\u2500\u2500"), 3u) << h.screen_text();  // after the corner's three bytes
  h.send("QS");
  expect(h, "Come back when you want to continue.");
  h.send(" Q");
  expect(h, "Press any key to continue");
  h.send(" ");
  EXPECT_EQ(h.wait_exit(kWait), 0);
  EXPECT_TRUE(h.pty_output_processing());
}

// ---------------------------------------------------------------- the caller's window

TEST(Resize, AGameIsRepaintedAfterTheWindowWasSmall) {
  tw_test::TempDir dir;
  folder();
  Harness h(local(dir, 1));
  to_menu(h, "Ada Lovelace");
  h.send("P");
  expect(h, "Do you need instructions");
  h.send("N");
  expect(h, "Move: ? to ?");
  h.pump(200);
  std::vector<std::string> board;
  for (int r = 1; r <= 25; ++r) board.push_back(h.row(r));
  h.resize(20, 60);  // what lay outside is gone from the caller's screen
  h.pump(300);
  h.resize(25, 80);
  h.pump(300);
  h.send("1");
  expect(h, "Move: 1 to ?");
  h.pump(200);
  for (int r = 1; r <= 25; ++r) {
    std::string want = board[static_cast<size_t>(r - 1)], got = h.row(r);
    if (r == 22) {  // the move prompt changed
      want = want.substr(0, 59);
      got = got.substr(0, 59);
    }
    EXPECT_EQ(got, want) << "row " << r << "\n" << h.screen_text();
  }
}

TEST(WidthProbe, BoxesAndSuitsFollowHowTheTerminalDrawsThem) {
  struct Case {
    const char* what;
    bool wide, reports;
    const char* frame;  // the top of the board's frame, from its second column
    const char* suit;   // what a suit looks like (the symbol or its letter)
  } cases[] = {
      {"drawn two cells wide: ASCII and letters", true, true, "---", "[HDCS]"},
      {"drawn one cell wide", false, true, "\u2500\u2500\u2500", "[\u2665\u2666\u2663\u2660]"},
      {"no answer: one cell wide is assumed", false, false, "\u2500\u2500\u2500", "[\u2665\u2666\u2663\u2660]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tw_test::TempDir dir;
    folder();
    Options o = run(dir, {"-L", "-U", "-N", "1"});
    o.utf8 = true;
    o.ambiguous_wide = c.wide;
    o.reports_cursor = c.reports;
    Harness h(o);
    to_menu(h, "Ada Lovelace");
    h.send("P");
    expect(h, "Do you need instructions");
    h.send("N");
    expect(h, "Move: ? to ?");
    EXPECT_EQ(h.row(1).find(c.frame), c.wide ? 1u : 3u) << h.screen_text();  // UTF-8 counts 3 bytes a box character
    EXPECT_TRUE(testing::internal::RE::PartialMatch(h.row(4), testing::internal::RE(c.suit))) << h.screen_text();
    EXPECT_EQ(door_log().find("draws box characters two cells wide") != std::string::npos, c.wide);
    h.send("QS");
    expect(h, "Come back when you want to continue.");
    h.send(" ");
    expect(h, "Which:");
    quit(h);
  }
}

// ---------------------------------------------------------------- what the caller is told

TEST(Answerback, AUtf8TerminalIsNotAsked) {
  tw_test::TempDir dir;
  folder();
  Options o = run(dir, {"-L", "-U", "-N", "1"});
  o.utf8 = true;
  o.answerback = "PuTTY";
  Harness h(o);
  to_menu(h, "Ada Lovelace");
  EXPECT_EQ(h.raw_output().find('\x05'), std::string::npos);
  EXPECT_EQ(h.raw_output().find("ATTENTION"), std::string::npos);
  quit(h);
}

// The last screen stays where it is: no line end on the last row scrolls it.
TEST(ScreenEnd, AnEightyByTwentyFourScreenIsNotScrolledAtTheEnd) {
  tw_test::TempDir dir;
  folder();
  std::string art;  // a goodbye picture that fills every row
  for (int r = 1; r <= 24; ++r) art += "Goodbye row " + std::to_string(r) + "\r\n";
  art.resize(art.size() - 2);
  write_file("QAX_FC_8.ANS", art);
  Options o = local(dir, 1);
  o.rows = 24;
  Harness h(o);
  to_menu(h, "Ada Lovelace");
  h.send("Q");
  expect(h, "Press any key to continue");
  ASSERT_EQ(h.row(1), "Goodbye row 1");
  h.send(" ");
  EXPECT_EQ(h.wait_exit(kWait), 0);
  EXPECT_EQ(h.row(1), "Goodbye row 1") << h.screen_text();
  EXPECT_EQ(h.row(24), "Goodbye row 24") << h.screen_text();
}

// On a screen of 23 rows the join dialogue's last screen stays in place
// until the size note, which waits for a key.
TEST(ShortScreen, NothingAfterTheJoinDialogueScrollsIt) {
  tw_test::TempDir dir;
  folder();
  Options o = local(dir, 1);
  o.rows = 23;
  Harness h(o);
  sign_on(h, "New Comer");
  expect(h, "Would you like to join the Tournament");
  h.send("Y");
  expect(h, "Please enter the handle you want to use:");
  h.send_line("Newbie");
  expect(h, "Would you like to read the instructions");
  h.pump(200);
  std::vector<std::string> before;
  for (int r = 1; r <= 8; ++r) before.push_back(h.row(r));
  h.send("N");
  expect(h, "Your terminal reports 80 x 23;");
  h.pump(300);
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(h.row(r), before[static_cast<size_t>(r - 1)]) << h.screen_text();
  EXPECT_TRUE(h.contains("Press any key to continue"));
  h.send(" ");
  expect(h, "Which:");
  quit(h);
}

}  // namespace
