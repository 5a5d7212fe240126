// Shared opening across processes: a child holds the file the way another
// node would, and the opens in this process wait, report and give up.
#include "core/share.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "platform/platform.h"
#include "support/support.h"

namespace {

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Another node: opens `path` with the given share and holds it for hold_ms.
// Returns once the child holds the file.
class Holder {
 public:
  Holder(const std::string& path, plat::Share share, int hold_ms, int count = 1) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      std::vector<int> handles;
      for (int i = 0; i < count; ++i) {
        int h =
            plat::open_shared(path, share == plat::Share::kExclusive ? plat::kReadWrite : plat::kRead, share, nullptr);
        if (h < 0) _exit(2);
        handles.push_back(h);
      }
      char c = 'x';
      if (write(ready[1], &c, 1) != 1) _exit(3);
      plat::sleep_ms(hold_ms);
      _exit(0);
    }
    close(ready[1]);
    char c;
    ok_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~Holder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

class Share : public ::testing::Test {
 protected:
  tw_test::TempDir dir;
  od::MemoryChannel* caller = nullptr;
  void SetUp() override {
    caller = &od_testing::attach_memory_caller();
    tw_test::write_file("PLAYER.DAT", "0123456789");
  }
  // The screen's text without the empty rows the messages start with.
  std::string shown() {
    std::string s = od_testing::screen_text();
    return s.substr(std::min(s.size(), s.find_first_not_of('\n')));
  }
};

// Timing in these tests only ever bounds from below what cannot be shorter
// (a file held for a time, retries with pauses); how many attempts a busy
// machine fits into a hold is not asserted beyond "some were refused".

TEST_F(Share, ReaderWaitsForAWriterHoldingTheFileOneSecond) {
  auto t0 = Clock::now();  // before the hold begins: it ends no earlier than t0 + 1 s
  Holder writer("PLAYER.DAT", plat::Share::kExclusive, 1000);
  ASSERT_TRUE(writer.ok());
  int h = core::share_open("PLAYER.DAT", core::SH_RDONLY);
  long long waited = ms_since(t0);
  ASSERT_GE(h, 0);
  int failed = core::share_last_failed_attempts();
  EXPECT_GE(waited, 1000);
  EXPECT_GT(failed, 0);
  char buf[10];
  EXPECT_EQ(core::share_read(h, buf, 10), 10);
  core::share_close(h);
  // The collision message shows only when 26 to 50 attempts were refused.
  std::string expect = "NOPEN COLLISION - File: PLAYER.DAT Count: " + std::to_string(failed);
  if (failed >= 26 && failed <= 50) {
    EXPECT_NE(shown().find(expect), std::string::npos) << shown();
    int r = 1;
    while (r < 25 && od_testing::row(r).find("NOPEN") == std::string::npos) ++r;
    EXPECT_EQ(od_testing::screen().at(r, 1).attr, 0x0C);
  } else {
    EXPECT_EQ(shown(), "");
  }
  EXPECT_EQ(shown().find("ACCESS DENIED"), std::string::npos);
}

TEST_F(Share, ShortHoldWaitsWithoutAMessage) {
  Holder writer("PLAYER.DAT", plat::Share::kExclusive, 250);
  ASSERT_TRUE(writer.ok());
  int h = core::share_open("PLAYER.DAT", core::SH_CREATE | core::SH_RDWR);
  ASSERT_GE(h, 0);
  core::share_close(h);
  int failed = core::share_last_failed_attempts();
  EXPECT_GT(failed, 0);
  // Fewer than 26 refusals (the usual count for a quarter second) say nothing.
  if (failed < 26)
    EXPECT_EQ(shown(), "");
  else
    EXPECT_NE(shown().find("NOPEN COLLISION - File: PLAYER.DAT Count: " + std::to_string(failed)), std::string::npos);
}

TEST_F(Share, HeldPastTheRetriesIsAccessDenied) {
  Holder writer("PLAYER.DAT", plat::Share::kExclusive, 10000);
  ASSERT_TRUE(writer.ok());
  auto t0 = Clock::now();
  EXPECT_EQ(core::share_open("PLAYER.DAT", core::SH_RDONLY), -1);
  long long waited = ms_since(t0);
  EXPECT_EQ(core::share_last_failed_attempts(), 51);
  EXPECT_GE(waited, 40 * 50);  // the first ten retries at once, forty after 50 ms each
  EXPECT_LT(waited, 60000);    // not for ever
  EXPECT_EQ(shown(), "NOPEN: ACCESS DENIED\n");

  // The stream form says the same in its own words.
  od_clr_scr();
  EXPECT_EQ(core::share_fopen("PLAYER.DAT", core::SH_BINARY, core::SH_REQ_UPDATE), nullptr);
  EXPECT_EQ(core::share_last_failed_attempts(), 51);
  EXPECT_EQ(shown(), "NOPEN: ACCESS DENIED\n");
  // The caller goes on: the file is untouched.
  EXPECT_EQ(tw_test::read_file("PLAYER.DAT"), "0123456789");
}

TEST_F(Share, StreamOpenCollisionMessage) {
  Holder writer("PLAYER.DAT", plat::Share::kExclusive, 1000);
  ASSERT_TRUE(writer.ok());
  FILE* f = core::share_fopen("PLAYER.DAT", core::SH_BINARY, core::SH_REQ_READ);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  int failed = core::share_last_failed_attempts();
  if (failed >= 26 && failed <= 50)
    EXPECT_NE(shown().find("OPEN COLLISION - File: PLAYER.DAT Count: " + std::to_string(failed)), std::string::npos);
  else
    EXPECT_EQ(shown(), "");
}

TEST_F(Share, MissingFileWithoutCreateFailsAtOnce) {
  auto t0 = Clock::now();
  EXPECT_EQ(core::share_open("NOFILE.DAT", core::SH_RDONLY), -1);
  EXPECT_LT(ms_since(t0), 40 * 50);                  // never the pauses of the retries
  EXPECT_EQ(core::share_last_failed_attempts(), 0);  // not retried at all
  EXPECT_EQ(caller->output(), "");
  EXPECT_FALSE(tw_test::exists("NOFILE.DAT"));
}

TEST_F(Share, StreamOpenCreatesAMissingFile) {
  for (unsigned request : {core::SH_REQ_READ, core::SH_REQ_DENYNONE, core::SH_REQ_UPDATE}) {
    std::string name = "NEW" + std::to_string(request) + ".DAT";
    FILE* f = core::share_fopen(name, core::SH_BINARY, request);
    ASSERT_NE(f, nullptr) << request;
    std::fclose(f);
    EXPECT_EQ(tw_test::file_size(name), 0) << request;
  }
  // Update streams read and write.
  FILE* f = core::share_fopen("PLAYER.DAT", core::SH_BINARY, core::SH_REQ_UPDATE);
  ASSERT_NE(f, nullptr);
  std::fseek(f, 2, SEEK_SET);
  std::fputc('X', f);
  std::fseek(f, 0, SEEK_SET);
  EXPECT_EQ(std::fgetc(f), '0');
  std::fclose(f);
  EXPECT_EQ(tw_test::read_file("PLAYER.DAT"), "01X3456789");
}

TEST_F(Share, ReadersShareAndAWriterWaitsForBoth) {
  auto t0 = Clock::now();  // before the readers come: they stay at least 600 ms from here
  Holder readers("PLAYER.DAT", plat::Share::kDenyWrite, 600, 2);
  ASSERT_TRUE(readers.ok());
  // Another reader gets in at once: not one attempt refused.
  int r = core::share_open("PLAYER.DAT", core::SH_RDONLY);
  ASSERT_GE(r, 0);
  EXPECT_EQ(core::share_last_failed_attempts(), 0);
  core::share_close(r);
  // A writer waits until both readers are gone.
  int w = core::share_open("PLAYER.DAT", core::SH_CREATE | core::SH_RDWR);
  ASSERT_GE(w, 0);
  EXPECT_GE(ms_since(t0), 600);
  EXPECT_GT(core::share_last_failed_attempts(), 0);
  core::share_close(w);
}

TEST_F(Share, SharedWithEveryoneStillWaitsForAnExclusiveHolder) {
  Holder writer("PLAYER.DAT", plat::Share::kExclusive, 300);
  ASSERT_TRUE(writer.ok());
  int h = core::share_open("PLAYER.DAT", core::SH_SHARE_ALL);
  ASSERT_GE(h, 0);
  EXPECT_GT(core::share_last_failed_attempts(), 0);
  core::share_close(h);
}

TEST_F(Share, ReadOnlyFileIsRefusedForWritingEveryTime) {
  ASSERT_EQ(chmod("PLAYER.DAT", 0444), 0);
  EXPECT_EQ(core::share_open("PLAYER.DAT", core::SH_CREATE | core::SH_RDWR), -1);
  EXPECT_EQ(core::share_last_failed_attempts(), 51);
  EXPECT_EQ(shown(), "NOPEN: ACCESS DENIED\n");
  od_clr_scr();
  EXPECT_EQ(core::share_open("PLAYER.DAT", core::SH_APPEND | core::SH_CREATE | core::SH_WRONLY), -1);
  od_clr_scr();
  EXPECT_EQ(core::share_fopen("PLAYER.DAT", core::SH_BINARY, core::SH_REQ_UPDATE), nullptr);
  EXPECT_EQ(shown(), "NOPEN: ACCESS DENIED\n");
  // Reading it is fine.
  int h = core::share_open("PLAYER.DAT", core::SH_RDONLY);
  EXPECT_GE(h, 0);
  core::share_close(h);
  EXPECT_EQ(tw_test::read_file("PLAYER.DAT"), "0123456789");
}

TEST_F(Share, AppendAndCreateFlags) {
  int h = core::share_open("LOG.DAT", 0x0901);
  ASSERT_GE(h, 0);
  EXPECT_EQ(core::share_write(h, "ab", 2), 2);
  core::share_close(h);
  h = core::share_open("LOG.DAT", 0x0902);
  ASSERT_GE(h, 0);
  core::share_seek(h, 0, 0);
  EXPECT_EQ(core::share_write(h, "cd", 2), 2);  // appended whatever the position
  EXPECT_EQ(core::share_length(h), 4);
  core::share_close(h);
  EXPECT_EQ(tw_test::read_file("LOG.DAT"), "abcd");
  // Create keeps what is there.
  h = core::share_open("PLAYER.DAT", 0x0102);
  ASSERT_GE(h, 0);
  EXPECT_EQ(core::share_length(h), 10);
  core::share_close(h);
}

TEST_F(Share, FsopenModesAndLockedFile) {
  FILE* f = core::share_fsopen("MADE.DAT", "r+b", core::FsShare::kDenyWrite);
  ASSERT_NE(f, nullptr);  // a missing file is made for r+
  std::fputs("hello", f);
  std::fclose(f);
  EXPECT_EQ(tw_test::read_file("MADE.DAT"), "hello");
  f = core::share_fsopen("MADE.DAT", "w+t", core::FsShare::kExclusive);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(tw_test::file_size("MADE.DAT"), 0);

  Holder writer("PLAYER.DAT", plat::Share::kExclusive, 10000);
  ASSERT_TRUE(writer.ok());
  auto t0 = Clock::now();
  EXPECT_EQ(core::share_fsopen("PLAYER.DAT", "rt", core::FsShare::kDenyWrite), nullptr);
  // The retries of the other opens, with their pauses, not 51 tries in a row.
  EXPECT_EQ(core::share_last_failed_attempts(), 51);
  EXPECT_GE(ms_since(t0), 40 * 50);
  EXPECT_EQ(shown(), "FILE OPEN: ACCESS DENIED\n");
}

TEST_F(Share, FsopenOfAMissingFileIsNoAccessProblem) {
  auto t0 = Clock::now();
  EXPECT_EQ(core::share_fsopen("NOFILE.ART", "rb", core::FsShare::kDenyWrite), nullptr);
  EXPECT_LT(ms_since(t0), 40 * 50);
  EXPECT_EQ(core::share_last_failed_attempts(), 0);  // not retried
  EXPECT_EQ(caller->output(), "");                   // and not called ACCESS DENIED
  EXPECT_FALSE(tw_test::exists("NOFILE.ART"));
}

TEST_F(Share, FsopenWaitsForAShortHold) {
  Holder writer("PLAYER.DAT", plat::Share::kExclusive, 300);
  ASSERT_TRUE(writer.ok());
  FILE* f = core::share_fsopen("PLAYER.DAT", "rb", core::FsShare::kDenyWrite);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_GT(core::share_last_failed_attempts(), 0);
}

TEST(PauseMs, WaitsAtLeastThatLong) {
  for (int ms : {50, 120}) {
    auto t0 = Clock::now();
    core::pause_ms(ms);
    EXPECT_GE(ms_since(t0), ms);
    EXPECT_LT(ms_since(t0), 20000);  // milliseconds, not seconds: however busy the machine
  }
}

}  // namespace
