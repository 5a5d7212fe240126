#include <gtest/gtest.h>

#include "door/app.h"
#include "door/usage.h"

namespace {

struct ModeCase {
  const char* command_line;
  door::RunMode mode;
};

TEST(RunModes, FirstWholeWordOfTheTableWins) {
  const ModeCase cases[] = {
      {"", door::RunMode::kDoor},
      {"-N 1 -D /bbs/node1", door::RunMode::kDoor},
      {"RESET CONFIG", door::RunMode::kConfig},  // table order, not command-line order
      {"route", door::RunMode::kRoute},          // case does not matter
      {"BINKLEY OUTBOUND", door::RunMode::kOutbound},
      {"BINKLEY", door::RunMode::kDoor},
      {"MAINTAIN DELETE", door::RunMode::kMaintain},
      {"sendall -N 2", door::RunMode::kSendAll},
      {"delete", door::RunMode::kDelete},
      {"INBOUND OUTBOUND", door::RunMode::kInbound},
      {"BULLETINS ROUTE", door::RunMode::kRoute},
      {"-N 3 \"maintain\"", door::RunMode::kMaintain},  // quotes group, they are no part of the word
      // Inside another word, or as the value of -D or -N, a mode word is no mode word:
      // a caller's drop-file path never starts a sysop's tool.
      {"-D /home/bbs/configs/node1/", door::RunMode::kDoor},
      {"-D /bbs/OUTBOUNDX/node1", door::RunMode::kDoor},
      {"-D /bbs/undelete/DOOR32.SYS -N 2", door::RunMode::kDoor},
      {"-D \"/bbs/my route\"", door::RunMode::kDoor},
      {"-D CONFIG", door::RunMode::kDoor},
      {"/d ROUTE", door::RunMode::kDoor},
      {"-N MAINTAIN", door::RunMode::kDoor},
      {"-DCONFIG", door::RunMode::kDoor},
      {"MAINTAINX", door::RunMode::kDoor},
      {"-L RESETS", door::RunMode::kDoor},
      {"-D /bbs/node1 MAINTAIN", door::RunMode::kMaintain},  // after the value, words count again
      {"-L delete", door::RunMode::kDelete},
      // CHECK comes last: a line that holds another mode word runs that one.
      {"check", door::RunMode::kCheck},
      {"MAINTAIN CHECK", door::RunMode::kMaintain},
      {"CHECK BULLETINS", door::RunMode::kBulletins},
      {"-D /bbs/check/node1", door::RunMode::kDoor},
  };
  for (const ModeCase& c : cases) EXPECT_EQ(door::select_mode(c.command_line), c.mode) << c.command_line;
}

TEST(RunModes, BinkleyIsAWholeWordInAnyCase) {
  EXPECT_TRUE(door::binkley_requested("binkley outbound"));
  EXPECT_TRUE(door::binkley_requested("-N 1 BINKLEY"));
  EXPECT_FALSE(door::binkley_requested("OUTBOUND"));
  EXPECT_FALSE(door::binkley_requested("-D /home/binkley/node1 OUTBOUND"));
  EXPECT_FALSE(door::binkley_requested("NOBINKLEY"));
}

TEST(RunModes, ArgumentsWithBlanksStayOneWord) {
  char a0[] = "QAX_FC", a1[] = "-D", a2[] = "/bbs/my node", a3[] = "MAINTAIN";
  char* argv[] = {a0, a1, a2, a3};
  EXPECT_EQ(door::join_command_line(4, argv), "-D \"/bbs/my node\" MAINTAIN");
  EXPECT_EQ(door::join_command_line(1, argv), "");
}

// The exit codes a sysop's batch file sees when a run cannot go on.
TEST(RunModes, EachHaltEndsWithItsExitCode) {
  struct Case {
    core::Halt::Why why;
    int code;
  };
  const Case cases[] = {
      {core::Halt::kPlayerFile, 1},   {core::Halt::kLockFile, 1}, {core::Halt::kNotJoined, 1},
      {core::Halt::kArchiver, -1},    {core::Halt::kSigning, -1}, {core::Halt::kSignal, 0},
      {core::Halt::kCallerLeaves, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(door::exit_code_for(c.why), c.code) << static_cast<int>(c.why);
}

TEST(RunModes, VersionAndHelpAreAskedForByTheirOwnWords) {
  using door::InformationRequest;
  const struct {
    const char* command_line;
    InformationRequest asked;
  } cases[] = {
      {"--version", InformationRequest::kVersion},
      {"-V", InformationRequest::kVersion},
      {"/v", InformationRequest::kVersion},
      {"--help", InformationRequest::kHelp},
      {"-h", InformationRequest::kHelp},
      {"-?", InformationRequest::kHelp},
      {"/?", InformationRequest::kHelp},
      {"-V --help", InformationRequest::kHelp},
      {"-N 1 -D /bbs/node1", InformationRequest::kNone},
      {"-D -h", InformationRequest::kNone},  // the value of -D
      {"--versions", InformationRequest::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(door::information_request(c.command_line), c.asked) << c.command_line;
}

}  // namespace
