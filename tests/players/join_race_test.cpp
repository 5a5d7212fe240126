// Two nodes adding players at the same moment never share a record number.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "fixture.h"

using namespace players_test;

namespace {

// Three forked children each add forty players through write_new_record on the same data directory
// at once. A child exits with 3 when a write reports a halt or od_exit is raised, and with 2 when
// it returns a negative record number, so any failure shows up in the parent's exit-status check.
TEST(JoinRace, NodesJoiningTogetherGetDistinctRecordNumbers) {
  DataDir d;
  constexpr int kNodes = 3;
  constexpr int kJoinsEach = 40;
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      try {
        for (int i = 0; i < kJoinsEach; ++i) {
          char handle[21];
          std::snprintf(handle, sizeof handle, "N%d-%d", node, i);
          players::PlayerRecord rec = make_record({handle, handle}, 0);
          core::Result<int16_t> written = players::write_new_record(d.players, &rec);
          if (written.halt) code = 3;
          if (written.value < 0) code = 2;
        }
      } catch (const od_testing::ExitCalled&) {
        code = 3;
      }
      // _exit leaves without running destructors or atexit handlers, so the child does not unwind
      // its copies of the DataDir and the test framework.
      _exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // 3 nodes × 40 joins = 120 records of 253 bytes, 30360 bytes: one record per join, so no join
  // added a record twice or lost one.
  ASSERT_EQ(tw_test::file_size("PLAYER.DAT"), kNodes * kJoinsEach * 253);
  std::set<std::string> handles;
  for (int n = 0; n < kNodes * kJoinsEach; ++n) {
    players::PlayerRecord r = record_in_file(n);
    // Record numbers must run 0..119 in file order, and all 120 handles must differ.
    EXPECT_EQ(r.record_number, n);
    handles.insert(r.handle);
  }
  EXPECT_EQ(handles.size(), static_cast<size_t>(kNodes * kJoinsEach));  // nobody overwritten
}

}  // namespace
