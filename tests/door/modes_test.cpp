#include <gtest/gtest.h>

#include "door/app.h"

namespace {

struct ModeCase {
  const char* command_line;
  RunMode mode;
};

TEST(RunModes, FirstWordOfTheTableWinsAnywhereInTheLine) {
  const ModeCase cases[] = {
      {"", RunMode::kDoor},
      {"-N 1 -D /bbs/node1", RunMode::kDoor},
      {"RESET CONFIG", RunMode::kConfig},               // table order, not command-line order
      {"route", RunMode::kRoute},                       // case does not matter
      {"-D /bbs/OUTBOUNDX/node1", RunMode::kOutbound},  // found inside another argument
      {"BINKLEY OUTBOUND", RunMode::kOutbound},
      {"BINKLEY", RunMode::kDoor},
      {"MAINTAIN DELETE", RunMode::kMaintain},
      {"sendall -N 2", RunMode::kSendAll},
      {"delete", RunMode::kDelete},
      {"INBOUND OUTBOUND", RunMode::kInbound},
      {"BULLETINS ROUTE", RunMode::kRoute},
  };
  for (const ModeCase& c : cases) EXPECT_EQ(select_mode(c.command_line), c.mode) << c.command_line;
}

TEST(RunModes, BinkleyIsFoundInAnyCase) {
  EXPECT_TRUE(binkley_requested("binkley outbound"));
  EXPECT_TRUE(binkley_requested("-N 1 BINKLEY"));
  EXPECT_FALSE(binkley_requested("OUTBOUND"));
}

TEST(RunModes, ArgumentsWithBlanksStayOneWord) {
  char a0[] = "QAX_FC", a1[] = "-D", a2[] = "/bbs/my node", a3[] = "MAINTAIN";
  char* argv[] = {a0, a1, a2, a3};
  EXPECT_EQ(join_command_line(4, argv), "-D \"/bbs/my node\" MAINTAIN");
  EXPECT_EQ(join_command_line(1, argv), "");
}

}  // namespace
