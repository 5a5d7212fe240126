// QAX_FC end to end: local mode, stdio door runs from DOOR32.SYS and
// DOOR.SYS, and a caller who hangs up.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness/pty_harness.h"
#include "support/support.h"

using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;

namespace {

std::string program() { return tw_test::bin_dir() + "/QAX_FC"; }

Options door(const tw_test::TempDir& dir, std::vector<std::string> args, Transport t, bool pause = false) {
  Options o;
  o.argv = {program()};
  for (auto& a : args) o.argv.push_back(a);
  o.cwd = dir.path();
  o.transport = t;
  if (!pause) o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  // A folder set up as the guide says: a configuration with its game limit
  // (without one, local mode shows the problem until a key).
  if (!tw_test::exists(dir.path() + "/QAX_FC.CFG")) tw_test::write_file(dir.path() + "/QAX_FC.CFG", "MaxGames 5\n");
  return o;
}

// Keeps the screen up to date until `path` exists (or not), at most timeout_ms.
bool wait_for_file(Harness& h, const std::string& path, bool present, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (tw_test::exists(path) == present) return true;
    h.pump(50);
  }
  return tw_test::exists(path) == present;
}

// The door log: its name carries the node known from the command line.
std::string door_log() {
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind("QAX", 0) == 0 && e.path().extension() == ".LOG")
      all += tw_test::read_file(e.path().string());
  return all;
}

std::string door32(const std::string& name, int emu, int node) {
  return "0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n1\r\n" + name + "\r\nAlias\r\n10\r\n60\r\n" + std::to_string(emu) +
         "\r\n" + std::to_string(node) + "\r\n";
}

std::string door_sys(const std::string& name, int node, const char* graphics) {
  std::string s = "COM1:\r\n38400\r\n8\r\n" + std::to_string(node) + "\r\n38400\r\nY\r\nN\r\nY\r\nY\r\n" + name +
                  "\r\nTown\r\n1\r\n2\r\n\r\n10\r\n1\r\n01/01/26\r\n3600\r\n60\r\n" + graphics + "\r\n25\r\nN\r\n";
  for (int i = 23; i <= 52; ++i) s += "0\r\n";
  return s;
}

TEST(DoorE2E, LocalModeSignOnNamePromptAndEmptyName) {
  tw_test::TempDir dir;
  // With the one-second pause, so the sign-on can be seen before the prompt clears it.
  Harness h(door(dir, {"-L", "-N", "1"}, Transport::kPty, true));
  ASSERT_TRUE(h.wait_for_text("Tarnwick v1.10")) << h.screen_text();
  int r = h.find_row("Tarnwick v1.10");
  EXPECT_EQ(h.row(r), "Tarnwick v1.10");
  EXPECT_EQ(h.pc_attr(r, 1), 0x0F);  // bright white
  ASSERT_TRUE(h.wait_for_text("Please enter your name:")) << h.screen_text();
  EXPECT_TRUE(h.contains("Running Tarnwick v1.10 in LOCAL mode."));
  h.send("\r");
  EXPECT_EQ(h.wait_exit(), 0);
  EXPECT_FALSE(tw_test::exists("ONLINE.1"));
}

TEST(DoorE2E, LocalModeBlankNamesUpToFifteenEndQuietly) {
  for (const char* name : {"", "               "}) {
    tw_test::TempDir dir;
    Harness h(door(dir, {"-L"}, Transport::kPty));
    ASSERT_TRUE(h.wait_for_text("Please enter your name:")) << h.screen_text();
    h.send(std::string(name) + "\r");
    EXPECT_EQ(h.wait_exit(), 0) << "[" << name << "]";
  }
}

TEST(DoorE2E, Door32StdioRunJoinsAndHangUpRunsTheExitHandler) {
  tw_test::TempDir dir;
  tw_test::write_file("DOOR32.SYS", door32("Ada Lovelace", 1, 3));
  Harness h(door(dir, {"-D", "DOOR32.SYS"}, Transport::kPipes));
  ASSERT_TRUE(h.wait_for_text("Would you like to join the Tournament")) << h.screen_text() << h.stderr_text();
  // The node and the caller's name came from the drop file; the caller has ANSI.
  std::string log = door_log();
  EXPECT_NE(log.find("node 3 for Ada Lovelace"), std::string::npos) << log;
  EXPECT_NE(h.raw_output().find("\x1b["), std::string::npos);
  h.send("Y");
  ASSERT_TRUE(h.wait_for_text("Please enter the handle you want to use:")) << h.screen_text();
  h.send("Countess\r");
  ASSERT_TRUE(h.wait_for_text("read the instructions")) << h.screen_text();
  h.send("N");
  ASSERT_TRUE(wait_for_file(h, "ONLINE.3", true)) << h.screen_text();
  EXPECT_EQ(tw_test::read_file("ONLINE.3").substr(0, 9), std::string("Countess\0", 9));
  h.hang_up();
  EXPECT_EQ(h.wait_exit(), 0);
  EXPECT_FALSE(tw_test::exists("ONLINE.3"));
  EXPECT_TRUE(tw_test::exists("PLAYER.DAT"));
}

TEST(DoorE2E, DoorSysPlainCallerDeclinesToJoin) {
  tw_test::TempDir dir;
  tw_test::write_file("DOOR.SYS", door_sys("Grace Hopper", 5, "NG"));
  Harness h(door(dir, {"-D", dir.path()}, Transport::kPipes));
  ASSERT_TRUE(h.wait_for_text("Would you like to join the Tournament")) << h.screen_text() << h.stderr_text();
  std::string log = door_log();
  EXPECT_NE(log.find("node 5 for Grace Hopper"), std::string::npos) << log;
  EXPECT_EQ(h.raw_output().find('\x1b'), std::string::npos);  // plain caller: no escape sequences
  h.send("N");
  ASSERT_TRUE(h.wait_for_text("Come back when you are ready to play")) << h.screen_text();
  h.send("x");
  EXPECT_EQ(h.wait_exit(), 0);
  EXPECT_FALSE(tw_test::exists("ONLINE.5"));
}

TEST(DoorE2E, PtyHangUpDuringTheNamePrompt) {
  tw_test::TempDir dir;
  Harness h(door(dir, {"-L", "-N", "2"}, Transport::kPty));
  ASSERT_TRUE(h.wait_for_text("Please enter your name:"));
  h.send("Half a na");
  ASSERT_TRUE(h.wait_for_text("Half a na"));
  h.hang_up();
  EXPECT_EQ(h.wait_exit(), 0);
}

}  // namespace
