// The door library for real: a small door (tw_sample_door) run under a
// pseudo-terminal, through pipes and on a telnet socket, from each drop file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "harness/pty_harness.h"
#include "support/support.h"

using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;
using namespace std::string_literals;

namespace {

// Each test here runs the sample door binary from the test build's binary folder.
std::string door() { return tw_test::bin_dir() + "/tw_sample_door"; }

// The door's own arguments follow its path in argv in the order given. The door runs in the
// temporary folder, so drop files the tests write there by bare name are the ones it finds, and
// the EXITED and log files it leaves are checked there.
Options door_options(const tw_test::TempDir& dir, std::vector<std::string> args, Transport t) {
  Options o;
  o.argv = {door()};
  for (auto& a : args) o.argv.push_back(a);
  o.cwd = dir.path();
  o.transport = t;
  return o;
}

// Eleven CRLF lines: comm type, handle, baud, software, a fixed "1", name, alias, "10", minutes
// (60), emulation and node. The default software does not start with WWIV, so the minutes field is
// read as minutes.
std::string door32(int comm, int handle, const std::string& name, int emu, int node, const char* software = "BBS 1.0") {
  return std::to_string(comm) + "\r\n" + std::to_string(handle) + "\r\n38400\r\n" + software + "\r\n1\r\n" + name +
         "\r\nAlias\r\n10\r\n60\r\n" + std::to_string(emu) + "\r\n" + std::to_string(node) + "\r\n";
}

std::string door_sys(const std::string& name, int node, const char* graphics) {
  std::string s = "COM1:\n38400\n8\n" + std::to_string(node) + "\n38400\nY\nN\nY\nY\n" + name +
                  "\nTown\n1\n2\n\n10\n1\n01/01/26\n3600\n60\n" + graphics + "\n25\nN\n";
  for (int i = 23; i <= 52; ++i) s += "0\n";
  return s;
}

TEST(DoorE2E, LocalModeUsesRawModeAndRestoresTheTerminal) {
  tw_test::TempDir dir;
  // After the door the shell shows the terminal's mode: it must be cooked again.
  Options o = door_options(dir, {}, Transport::kPty);
  // The shell runs the door first and then prints the terminal's flags. grep keeps only icanon and
  // echo, each with or without a leading minus, so a terminal left raw would show "-icanon -echo".
  o.argv = {"/bin/sh", "-c",
            door() +
                " -L -N 4; stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo -e -icanon -e -echo | tr '\\n' ' '; "
                "echo; echo END"};
  Harness h(o);
  ASSERT_TRUE(h.wait_for_text("Type a line:")) << h.screen_text();
  // 0x0F on the title row means bright white on black.
  EXPECT_EQ(h.pc_attr(h.find_row("Sample door"), 1), 0x0F);
  EXPECT_TRUE(h.contains("Node: 4"));
  EXPECT_TRUE(h.contains("ANSI: 1"));
  h.send("abc");
  ASSERT_TRUE(h.wait_for_text("Type a line: abc"));
  h.send("\r");
  ASSERT_TRUE(h.wait_for_text("You typed [abc]"));
  h.send("q");
  ASSERT_TRUE(h.wait_for_text("END")) << h.screen_text();
  // Both flags without a minus mean the door put cooked mode and echo back before exiting.
  EXPECT_TRUE(h.contains("icanon echo")) << h.screen_text();
  EXPECT_EQ(h.wait_exit(), 0);
  // The exit handler writes EXITED followed by the node number.
  EXPECT_TRUE(tw_test::exists(dir.path() + "/EXITED.4"));
}

TEST(DoorE2E, StdioDoorThroughPipesFromDoorSys) {
  tw_test::TempDir dir;
  tw_test::write_file("DOOR.SYS", door_sys("Grace Hopper", 3, "GR"));
  Harness h(door_options(dir, {"-D", dir.path()}, Transport::kPipes));
  ASSERT_TRUE(h.wait_for_text("Type a line:")) << h.screen_text() << h.stderr_text();
  EXPECT_TRUE(h.contains("Name: Grace Hopper"));
  EXPECT_TRUE(h.contains("Node: 3"));
  // Graphics "GR" gives ANSI without AVATAR.
  EXPECT_TRUE(h.contains("ANSI: 1 AVATAR: 0"));
  // CP437 glyphs on the wire by default (this terminal showed at sign-on that
  // it draws the control glyphs).
  EXPECT_NE(h.raw_output().find("\xc4\xb3\x03\x04\x05\x06\xff|"), std::string::npos);
  // The CP437 bytes C4, B3, 03–06 and FF sent above show on the screen as two box lines, the four
  // suits and a no-break space.
  EXPECT_TRUE(h.contains("\u2500\u2502\u2665\u2666\u2663\u2660\u00a0|"));
  int r = h.find_row("Type a line:");
  // In 0x1B the high nibble 1 is a blue background and the low nibble B is bright cyan text.
  EXPECT_EQ(h.pc_attr(r, 1), 0x1B);  // bright cyan on blue
  // The typed text comes out as [xy]: the left arrow leaves the typed text as it is, and DEL
  // erases the z.
  h.send("x\x1b[Dyz\x7f\r\n");
  ASSERT_TRUE(h.wait_for_text("You typed [xy]")) << h.screen_text();
  h.send("\x1b[A");
  ASSERT_TRUE(h.wait_for_text("Key 0x101"));
  h.send("\x1b");
  ASSERT_TRUE(h.wait_for_text("Key 0x1B"));
  h.send("x");
  // 'x' ends this door with exit code 3, where 'q' gives 0 in the other tests.
  EXPECT_EQ(h.wait_exit(), 3);
  EXPECT_TRUE(tw_test::exists("EXITED.3"));
}

// A VT-type terminal neither draws nor moves for the suits' control bytes:
// after each the next cell is placed afresh, and the rest of the row is right.
TEST(DoorE2E, AVtTypeTerminalLosesOnlyTheControlGlyphs) {
  tw_test::TempDir dir;
  tw_test::write_file("DOOR.SYS", door_sys("Grace Hopper", 3, "GR"));
  Options o = door_options(dir, {"-D", dir.path()}, Transport::kPipes);
  o.draws_control_bytes = false;
  Harness h(o);
  ASSERT_TRUE(h.wait_for_text("Type a line:")) << h.screen_text() << h.stderr_text();
  // "Glyphs: " fills 8 columns, so the box bytes land in columns 9 and 10 and 0x03 in column 11.
  // After it, CR plus ESC[11C moves the cursor 11 columns right of column 1, which is column 12
  // for 0x04, and so on for each suit.
  EXPECT_NE(h.raw_output().find("\xc4\xb3\x03\r\x1b[11C\x04\r\x1b[12C\x05\r\x1b[13C\x06\r\x1b[14C\xff|"),
            std::string::npos);
  // The four suits show as blanks, and the cells after them are still in the right columns.
  EXPECT_TRUE(h.contains("Glyphs: \u2500\u2502    \u00a0|")) << h.screen_text();
  h.send("\rq");
  EXPECT_EQ(h.wait_exit(), 0);
}

TEST(DoorE2E, PlainCallerGetsNoEscapeSequences) {
  tw_test::TempDir dir;
  tw_test::write_file("DOOR.SYS", door_sys("Plain Jane", 1, "NG"));
  Harness h(door_options(dir, {"-D", "DOOR.SYS"}, Transport::kPipes));
  ASSERT_TRUE(h.wait_for_text("Type a line:"));
  EXPECT_TRUE(h.contains("ANSI: 0"));
  // With graphics "NG" no ESC byte at all may appear in the output.
  EXPECT_EQ(h.raw_output().find('\x1b'), std::string::npos);
  h.send("\rq");
  EXPECT_EQ(h.wait_exit(), 0);
}

TEST(DoorE2E, Utf8Switch) {
  tw_test::TempDir dir;
  // The file name is lower case, and the door is pointed at the folder, so the search has to match
  // the name without regard to case.
  tw_test::write_file("door32.sys", door32(0, -1, "Uma", 1, 2));
  Options o = door_options(dir, {"-D", ".", "-U"}, Transport::kPipes);
  o.utf8 = true;
  Harness h(o);
  ASSERT_TRUE(h.wait_for_text("Type a line:"));
  // With -U the box lines and suits go out as UTF-8 bytes, not CP437.
  EXPECT_NE(h.raw_output().find("\u2500\u2502\u2665\u2666\u2663\u2660\u00a0|"), std::string::npos);
  EXPECT_TRUE(h.contains("\u2500\u2502\u2665\u2666\u2663\u2660\u00a0|"));
  h.send("\rq");
  EXPECT_EQ(h.wait_exit(), 0);
}

TEST(DoorE2E, TelnetSocketFromDoor32) {
  tw_test::TempDir dir;
  Options o = door_options(dir, {"-D", "DOOR32.SYS"}, Transport::kSocket);
  // The harness's socket descriptor is known before the Harness starts, so it can be written into
  // the drop file the door will read.
  tw_test::write_file("DOOR32.SYS", door32(2, o.socket_fd, "Ada Lovelace", 1, 7));
  Harness h(o);
  ASSERT_TRUE(h.wait_for_text("Type a line:")) << h.screen_text() << h.stderr_text();
  EXPECT_TRUE(h.contains("Name: Ada Lovelace"));
  EXPECT_TRUE(h.contains("Node: 7"));
  // 0xFF goes out twice on a telnet line, and is one glyph on the screen.
  // (A client that did not agree to BINARY gets a carriage return alone as CR NUL.)
  EXPECT_NE(h.raw_output().find("\x06\xff\xff|"), std::string::npos);
  EXPECT_TRUE(h.contains("\u2660\u00a0|"));
  // Telnet commands, split and whole, are not keys; CR NUL is one Enter.
  h.send("a\xff\xfb\x01");
  // The subnegotiation IAC SB … IAC SE is split across two sends. The s suffix keeps the embedded
  // NUL bytes that a plain C string would end at.
  h.send("b\xff\xfa\x1f\x00\x50"s);
  h.send(
      "\x00\x19\xff\xf0"
      "c"s);
  // std::string with length 2 keeps the NUL, so CR NUL reaches the door and must count as a single
  // Enter.
  h.send(std::string("\r\0", 2));
  ASSERT_TRUE(h.wait_for_text("You typed [abc]")) << h.screen_text();
  h.send("q");
  EXPECT_EQ(h.wait_exit(), 0);
}

struct HangUpCase {
  const char* what;
  Transport transport;
  bool by_signal;
};

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, EndsTheDoorThroughTheExitHandler) {
  const HangUpCase& c = GetParam();
  tw_test::TempDir dir;
  Options o = door_options(dir, {"-D", "."}, c.transport);
  // The pty case runs the door in local mode on node 5 instead of reading a drop file.
  if (c.transport == Transport::kPty) o.argv = {door(), "-L", "-N", "5"};
  // Comm type 2 makes the door use the socket; 0 makes it use standard input and output.
  tw_test::write_file("DOOR32.SYS", door32(c.transport == Transport::kSocket ? 2 : 0, o.socket_fd, "Hank", 1, 5));
  Harness h(o);
  ASSERT_TRUE(h.wait_for_text("Type a line:")) << h.screen_text() << h.stderr_text();
  h.send("ab");
  ASSERT_TRUE(h.wait_for_text("Type a line: ab"));
  // The caller is dropped in one of two ways: a SIGHUP signal, or closing the line through the
  // harness.
  if (c.by_signal)
    h.signal(SIGHUP);
  else
    h.hang_up();
  EXPECT_EQ(h.wait_exit(), 0) << c.what;
  // Every way of dropping the caller has to exit 0, run the exit handler and log the lost carrier.
  EXPECT_EQ(tw_test::read_file("EXITED.5"), "exit handler ran\n") << c.what;
  EXPECT_NE(tw_test::read_file("SAMPLE.LOG").find("Caller dropped carrier"), std::string::npos) << c.what;
}

// The name function builds test names such as PtyClose or PipesSignal from the transport and
// by_signal fields.
INSTANTIATE_TEST_SUITE_P(Transports, HangUp,
                         ::testing::Values(HangUpCase{"pty", Transport::kPty, false},
                                           HangUpCase{"pipes", Transport::kPipes, false},
                                           HangUpCase{"socket", Transport::kSocket, false},
                                           HangUpCase{"SIGHUP on pipes", Transport::kPipes, true}),
                         [](const auto& info) {
                           return std::string(info.param.transport == Transport::kPty     ? "Pty"
                                              : info.param.transport == Transport::kPipes ? "Pipes"
                                                                                          : "Socket") +
                                  (info.param.by_signal ? "Signal" : "Close");
                         });

TEST(DoorE2E, InactivityTimeoutEndsTheDoor) {
  tw_test::TempDir dir;
  // The timeout is one second, short enough that the test would be slow if the value were read as
  // minutes.
  tw_test::write_file("SAMPLE.CFG", "InactivityTimeout 1\n");
  tw_test::write_file("DOOR.SYS", door_sys("Idle Ida", 6, "GR"));
  Harness h(door_options(dir, {"-D", "DOOR.SYS"}, Transport::kPipes));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(h.wait_for_text("Type a line:"));
  // The wait allows a full minute, and the check below allows 40 seconds, so a loaded machine does
  // not fail the test.
  EXPECT_EQ(h.wait_exit(60000), 0);
  // One second of inactivity, not one minute: the bound leaves room for a
  // loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(40));
  EXPECT_NE(h.raw_output().find("Inactivity timeout"), std::string::npos);
  EXPECT_TRUE(tw_test::exists("EXITED.6"));
}

TEST(DoorE2E, MissingOrDamagedDropFileEndsWithAMessage) {
  struct Case {
    const char* what;
    const char* file;
    std::string text;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"no path", nullptr, "", {}, "no drop file path"},
      {"missing folder", nullptr, "", {"-D", "nowhere"}, "no drop file found at nowhere"},
      {"empty folder", nullptr, "", {"-D", "."}, "no drop file found"},
      {"short DOOR32.SYS", "DOOR32.SYS", "2\r\n", {"-D", "."}, "DOOR32.SYS is too short"},
      {"nameless DOOR.SYS", "DOOR.SYS", "COM1:\n1\n8\n1\n1\nY\nN\nY\nY\n\n", {"-D", "DOOR.SYS"}, "no caller name"},
      {"garbage", "CHAIN.TXT", std::string("\x00\xff", 2), {"-D", "CHAIN.TXT"}, "CHAIN.TXT is too short"},
  };
  for (const Case& c : cases) {
    tw_test::TempDir dir;
    if (c.file) tw_test::write_file(c.file, c.text);
    Harness h(door_options(dir, c.args, Transport::kPipes));
    // Every failed drop file gives exit code 1, with the reason on stderr. No EXITED.0 may appear,
    // meaning the exit handler's file must not be written.
    EXPECT_EQ(h.wait_exit(), 1) << c.what;
    EXPECT_NE(h.stderr_text().find(c.message), std::string::npos) << c.what << ": " << h.stderr_text();
    EXPECT_FALSE(tw_test::exists("EXITED.0")) << c.what;
  }
}

}  // namespace
