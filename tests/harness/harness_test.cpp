// The harness itself: transports, rendering, waits, exit codes, hang-up.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "harness/pty_harness.h"
#include "support/support.h"

using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;

namespace {

// Runs the script under /bin/sh -c on the given transport, a pty unless told otherwise.
Options shell(const std::string& script, Transport t = Transport::kPty) {
  Options o;
  o.argv = {"/bin/sh", "-c", script};
  o.transport = t;
  return o;
}

}  // namespace

TEST(Harness, RendersColoursAndCp437AndReturnsExitCode) {
  Harness h(
      shell("printf '\\033[1;37mHi\\033[0m \\033[31;44mred\\033[0m \\304\\263\\003\\006\\r\\n'; "
            "read x; echo \"got $x\"; exit 7"));
  ASSERT_TRUE(h.wait_for_text("Hi red")) << h.screen_text();
  EXPECT_EQ(h.row(1), "Hi red \u2500\u2502\u2665\u2660");
  // pc_attr puts fg in bits 0-2 and bright in bit 3: bold white 37 gives 7 + 8 = 0x0F.
  EXPECT_EQ(h.pc_attr(1, 1), 0x0F);  // bright white
  EXPECT_TRUE(h.cell(1, 1).bold);
  // 0x14 is fg 4 and bg 1 in PC numbering, where red and blue swap places relative to the ANSI
  // numbers 1 and 4 that cell reports.
  EXPECT_EQ(h.pc_attr(1, 4), 0x14);  // red on blue
  EXPECT_EQ(h.cell(1, 4).fg, 1);     // ANSI red
  EXPECT_EQ(h.cell(1, 4).bg, 4);     // ANSI blue
  EXPECT_EQ(h.cell(1, 3).fg, -1);    // default colour after the reset
  // send_line appends "\r", which the shell's read takes as the end of the line.
  h.send_line("abc");
  ASSERT_TRUE(h.wait_for_text("got abc")) << h.screen_text();
  EXPECT_EQ(h.wait_exit(), 7);
  // wait_exit drains the last output, so finished holds right after it.
  EXPECT_TRUE(h.finished());
}

TEST(Harness, Utf8TerminalAndCursorAndFormFeed) {
  Options o = shell("printf '\\342\\224\\200x'; printf '\\033[5;10HAt'; sleep 5");
  o.utf8 = true;
  Harness h(o);
  ASSERT_TRUE(h.wait_for_text("At"));
  // With utf8, the three bytes decode to a single U+2500 cell.
  EXPECT_EQ(h.row(1), "\u2500x");
  // ESC [5;10H puts "At" at columns 10-11 after nine blanks, leaving the cursor at column 12.
  EXPECT_EQ(h.row(5), "         At");
  int r = 0, c = 0;
  h.cursor(&r, &c);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(c, 12);

  // A BBS terminal clears the screen on a form feed.
  Harness ff(shell("printf 'old\\014new'; sleep 5"));
  // The default CP437 terminal clears the screen on byte 014 (form feed), so only "new" is left.
  ASSERT_TRUE(ff.wait_for_text("new"));
  EXPECT_FALSE(ff.contains("old"));
  EXPECT_EQ(ff.row(1), "new");
}

TEST(Harness, PipesTransportKeepsStderrApart) {
  // stdin is a pipe, so [ -t 0 ] fails and the script prints notty. stderr goes to stderr_text,
  // never to the screen.
  Harness h(shell("echo oops >&2; read x; echo \"[$x]\"; [ -t 0 ] && echo tty || echo notty", Transport::kPipes));
  h.send("hello\n");
  ASSERT_TRUE(h.wait_for_text("notty")) << h.screen_text();
  EXPECT_TRUE(h.contains("[hello]"));
  EXPECT_EQ(h.wait_exit(), 0);
  EXPECT_EQ(h.stderr_text(), "oops\n");
  EXPECT_FALSE(h.contains("oops"));
}

TEST(Harness, HangUpEndsProgramOnEveryTransport) {
  // Pipes: the program reads end of input.
  Harness p(shell("cat; echo done >&2; exit 4", Transport::kPipes));
  p.send("x\n");
  ASSERT_TRUE(p.wait_for_text("x"));
  // Closing the input pipe ends cat. stderr is still read after the hang-up.
  p.hang_up();
  EXPECT_EQ(p.wait_exit(), 4);
  EXPECT_EQ(p.stderr_text(), "done\n");

  // Pty: the session gets SIGHUP.
  Harness t(shell("trap 'exit 9' HUP; echo ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(t.wait_for_text("ready"));
  // Closing the master sends SIGHUP, because the child's pty is its controlling terminal.
  t.hang_up();
  EXPECT_EQ(t.wait_exit(), 9);
}

TEST(Harness, SocketTransportHandsOverTheDescriptor) {
  // The shell only reaches single-digit descriptors.
  Options o = shell("printf 'A\\377\\377B' >&9; read x <&9; echo \"got $x\" >&9", Transport::kSocket);
  // Overrides the default of 10.
  o.socket_fd = 9;
  Harness h(o);
  EXPECT_EQ(h.socket_fd(), 9);
  // Looks at raw bytes, where the 0xFF pair is still doubled.
  ASSERT_TRUE(h.wait_for_output("B"));
  EXPECT_EQ(h.raw_output(),
            "A\xff\xff"
            "B");
  // The doubled 255 is one no-break space on the screen.
  EXPECT_EQ(h.row(1), "A\u00a0B");
  h.send("hi\n");
  EXPECT_EQ(h.wait_exit(), 0);
  EXPECT_NE(h.raw_output().find("got hi"), std::string::npos);
}

TEST(Harness, WaitsEndEarlyWhenProgramExitsAndTimeOutOtherwise) {
  auto t0 = std::chrono::steady_clock::now();
  Harness gone(shell("echo bye; exit 2"));
  // The program exits at once, so the wait returns false as soon as its output is read.
  EXPECT_FALSE(gone.wait_for_text("never shown", 60000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));  // long before the 60 s

  EXPECT_TRUE(gone.contains("bye"));
  EXPECT_EQ(gone.wait_exit(), 2);

  Harness slow(shell("sleep 30"));
  t0 = std::chrono::steady_clock::now();
  // 300 ms passes with no match; 250 ms leaves slack for timer rounding.
  EXPECT_FALSE(slow.wait_for_text("never", 300));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
  // wait_exit kills the still-running sleep at its 200 ms deadline.
  EXPECT_EQ(slow.wait_exit(200), -1);  // killed after the timeout
  EXPECT_FALSE(slow.running());
}

TEST(Harness, EnvironmentAndWorkingDirectory) {
  tw_test::TempDir dir;
  Options o = shell("echo \"$TW_X:$(pwd)\"; sleep 5");
  // An added variable, with the child started in a fresh temporary directory.
  o.env = {"TW_X=42"};
  o.cwd = dir.path();
  Harness h(o);
  ASSERT_TRUE(h.wait_for_text("42:"));
  EXPECT_TRUE(h.contains(dir.path())) << h.screen_text();
}

TEST(Harness, Cp437GlyphTable) {
  // These match the glyphs the rendering test expects for bytes 3 and 196.
  EXPECT_EQ(tw_harness::cp437_glyph(3), 0x2665u);
  EXPECT_EQ(tw_harness::cp437_glyph(196), 0x2500u);
  EXPECT_EQ(tw_harness::cp437_glyph(255), 0x00A0u);
  EXPECT_EQ(tw_harness::cp437_glyph('A'), 0x41u);
}
