#include <gtest/gtest.h>

#include "door/app.h"

namespace {

struct ModeCase {
  const char* command_line;
  RunMode mode;
};

TEST(RunModes, FirstWholeWordOfTheTableWins) {
  const ModeCase cases[] = {
      {"", RunMode::kDoor},
      {"-N 1 -D /bbs/node1", RunMode::kDoor},
      {"RESET CONFIG", RunMode::kConfig},  // table order, not command-line order
      {"route", RunMode::kRoute},          // case does not matter
      {"BINKLEY OUTBOUND", RunMode::kOutbound},
      {"BINKLEY", RunMode::kDoor},
      {"MAINTAIN DELETE", RunMode::kMaintain},
      {"sendall -N 2", RunMode::kSendAll},
      {"delete", RunMode::kDelete},
      {"INBOUND OUTBOUND", RunMode::kInbound},
      {"BULLETINS ROUTE", RunMode::kRoute},
      {"-N 3 \"maintain\"", RunMode::kMaintain},  // quotes group, they are no part of the word
      // Inside another word, or as the value of -D or -N, a mode word is no mode word:
      // a caller's drop-file path never starts a sysop's tool.
      {"-D /home/bbs/configs/node1/", RunMode::kDoor},
      {"-D /bbs/OUTBOUNDX/node1", RunMode::kDoor},
      {"-D /bbs/undelete/DOOR32.SYS -N 2", RunMode::kDoor},
      {"-D \"/bbs/my route\"", RunMode::kDoor},
      {"-D CONFIG", RunMode::kDoor},
      {"/d ROUTE", RunMode::kDoor},
      {"-N MAINTAIN", RunMode::kDoor},
      {"-DCONFIG", RunMode::kDoor},
      {"MAINTAINX", RunMode::kDoor},
      {"-L RESETS", RunMode::kDoor},
      {"-D /bbs/node1 MAINTAIN", RunMode::kMaintain},  // after the value, words count again
      {"-L delete", RunMode::kDelete},
  };
  for (const ModeCase& c : cases) EXPECT_EQ(select_mode(c.command_line), c.mode) << c.command_line;
}

TEST(RunModes, BinkleyIsAWholeWordInAnyCase) {
  EXPECT_TRUE(binkley_requested("binkley outbound"));
  EXPECT_TRUE(binkley_requested("-N 1 BINKLEY"));
  EXPECT_FALSE(binkley_requested("OUTBOUND"));
  EXPECT_FALSE(binkley_requested("-D /home/binkley/node1 OUTBOUND"));
  EXPECT_FALSE(binkley_requested("NOBINKLEY"));
}

TEST(RunModes, ArgumentsWithBlanksStayOneWord) {
  char a0[] = "QAX_FC", a1[] = "-D", a2[] = "/bbs/my node", a3[] = "MAINTAIN";
  char* argv[] = {a0, a1, a2, a3};
  EXPECT_EQ(join_command_line(4, argv), "-D \"/bbs/my node\" MAINTAIN");
  EXPECT_EQ(join_command_line(1, argv), "");
}

}  // namespace
