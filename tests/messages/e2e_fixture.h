// Callers of one BBS running the real program as a stdio door: their drop
// files, joining, writing a message, and seeing one at the start of a visit.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "harness/pty_harness.h"
#include "support/support.h"

namespace messages_e2e {

using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;

struct Caller {
  const char* real_name;
  const char* handle;
  int node;
};

inline const Caller kBob{"Bob Baker", "Bob", 1};
inline const Caller kAda{"Ada Lovelace", "Ada", 2};

class MessagesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    tw_test::write_file("QAX_FC.CFG",
                        "SysopName Sam Sysop\nSystemName Harbour BBS\nBBSDir ./\nMaxGames 5\nLength 30\n"
                        "League 001\nThisBBSAddress 1:1/0\nNetMailDir ./netmail/\n;DisableLogging\nCrash No\n"
                        "Hold No\nEraseOnSend Yes\nInboundDir ./inbound/\nTotalNodes 2\n");
  }

  // A door run for the caller, as the BBS starts it: a DOOR32.SYS of his
  // node (emulation 1 ANSI, 0 plain) and the program on standard input/output.
  std::unique_ptr<Harness> visit(const Caller& c, bool ansi) {
    std::string drop = "node" + std::to_string(c.node);
    std::string path = drop + "/DOOR32.SYS";
    std::filesystem::create_directories(drop);
    tw_test::write_file(path, "0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n1\r\n" + std::string(c.real_name) +
                                  "\r\nAlias\r\n10\r\n60\r\n" + (ansi ? "1" : "0") + "\r\n" + std::to_string(c.node) +
                                  "\r\n");
    Options o;
    o.argv = {tw_test::bin_dir() + "/QAX_FC", "-N", std::to_string(c.node), "-D", path};
    o.cwd = dir_.path();
    o.transport = Transport::kPipes;
    o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
    return std::make_unique<Harness>(o);
  }

  void join(Harness& h, const Caller& c) {
    ASSERT_TRUE(h.wait_for_text("Would you like to join the Tournament")) << h.screen_text() << h.stderr_text();
    h.send("Y");
    ASSERT_TRUE(h.wait_for_text("Please enter the handle you want to use:")) << h.screen_text();
    h.send(std::string(c.handle) + "\r");
    ASSERT_TRUE(h.wait_for_text("read the instructions")) << h.screen_text();
    h.send("N");
    ASSERT_TRUE(h.wait_for_text("Which:")) << h.screen_text();
  }

  // A visit that only joins.
  void join_only(const Caller& c, bool ansi = true) {
    auto h = visit(c, ansi);
    join(*h, c);
    leave(*h);
  }

  void leave(Harness& h) {
    h.hang_up();
    EXPECT_EQ(h.wait_exit(), 0);
  }

  // At the main menu: S, no list, the name, yes it's him.
  void start_message(Harness& h, const char* to) {
    h.send("S");
    ASSERT_TRUE(h.wait_for_text("Do you want to view the list of players")) << h.screen_text();
    h.send("N");
    ASSERT_TRUE(h.wait_for_text("Enter the name of the person you want to send mail to:")) << h.screen_text();
    h.send(std::string(to) + "\r");
    ASSERT_TRUE(h.wait_for_text(std::string("Do you mean ") + to)) << h.screen_text();
    h.send("Y");
    ASSERT_TRUE(h.wait_for_text(std::string("To: ") + to + " on Harbour BBS")) << h.screen_text();
  }

  // The message waiting at the start of a visit, then the reply question.
  void see_message(Harness& h, const char* from, const std::vector<std::string>& lines) {
    ASSERT_TRUE(h.wait_for_text(std::string("From: ") + from + " on Harbour BBS")) << h.screen_text();
    ASSERT_TRUE(h.wait_for_text("Press any key to continue")) << h.screen_text();
    for (const std::string& l : lines) EXPECT_TRUE(h.contains(l)) << l << "\n" << h.screen_text();
    h.send(" ");
    ASSERT_TRUE(h.wait_for_output("Do you want to reply to this message")) << h.screen_text();
  }

  tw_test::TempDir dir_;
};

}  // namespace messages_e2e
