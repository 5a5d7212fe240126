// The journals of the league steps and the names of what dead runs leave.
#include "league/journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "league/common.h"
#include "platform/platform.h"
#include "support/support.h"

namespace {

using league::detail::append_journal;
using league::detail::create_journal;
using league::detail::journal_fields;
using league::detail::read_journal;

// Only whole lines are facts: a line a full disk or a kill cut short is
// never read, and never joins the next one.
TEST(Journal, OnlyWholeLinesCount) {
  tw_test::TempDir dir;
  std::string why;
  ASSERT_TRUE(create_journal("J.JOB", {"new 2", "copy 1 ./OUTBOUND/FC010203.TWL"}, &why)) << why;
  std::vector<std::string> lines;
  ASSERT_TRUE(read_journal("J.JOB", &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"new 2", "copy 1 ./OUTBOUND/FC010203.TWL"}));
  // A line a power cut tore is no fact, and the next one stays whole.
  tw_test::write_file("J.JOB", tw_test::read_file("J.JOB") + "sen");
  ASSERT_TRUE(read_journal("J.JOB", &lines));
  EXPECT_EQ(lines.size(), 2u);
  ASSERT_TRUE(append_journal("J.JOB", "sent 3", true));
  ASSERT_TRUE(read_journal("J.JOB", &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"new 2", "copy 1 ./OUTBOUND/FC010203.TWL", "sen", "sent 3"}));
  EXPECT_FALSE(read_journal("missing.JOB", &lines));
  EXPECT_TRUE(lines.empty());
  // No temporary file is left beside it.
  EXPECT_FALSE(tw_test::exists("J.JOB." + std::to_string(getpid()) + ".TMP"));
}

TEST(Journal, FieldsTheLastOneTakesTheRestOfTheLine) {
  EXPECT_EQ(journal_fields("sent 3"), (std::vector<std::string>{"sent", "3"}));
  EXPECT_EQ(journal_fields("archive ./in bound/FC 1.TWL", 1),
            (std::vector<std::string>{"archive", "./in bound/FC 1.TWL"}));
  EXPECT_EQ(journal_fields("copy 1 ./a b", 2), (std::vector<std::string>{"copy", "1", "./a b"}));
  EXPECT_EQ(journal_fields("ready"), (std::vector<std::string>{"ready"}));
}

TEST(Leftovers, TemporaryFilesOfDeadRunsAreKnownByName) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child), alive = std::to_string(getppid());
  struct Case {
    std::string name;
    bool left_by_a_dead_run;
  } cases[] = {
      {"TOP15PLY.ASC." + dead + ".TMP", true},
      {"RECEIVED.DAT." + dead + ".tmp", true},
      {"7." + dead + ".tmp", true},  // a netmail message being written
      {"PKUNZIP-" + dead + "-3.TMP", true},
      {"tarnwick." + dead + ".bsy.tmp", true},
      {"TOP15PLY.ASC." + alive + ".TMP", false},  // its process still runs
      {"12.TMP", false},                          // a caller's reading copy
      {"12.MSG", false},
      {"QAX_FC_M.3", false},
      {"FC014512.TWL", false},
      {"NOTES.x.TMP", false},
      {"PKUNZIP-x-1.TMP", false},
  };
  for (const Case& c : cases) EXPECT_EQ(league::detail::dead_runs_temp(c.name), c.left_by_a_dead_run) << c.name;
}

}  // namespace
