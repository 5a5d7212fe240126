// open_shared and the lock files on the real file system: links, pipes and
// folders where a data file belongs, the permissions of new files, locks
// held by another process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/platform.h"
#include "support/support.h"

namespace {

TEST(OpenShared, RefusesWhatIsNoPlainDataFile) {
  tw_test::TempDir dir;
  tw_test::write_file("REAL.DAT", "secret");
  std::filesystem::create_symlink("REAL.DAT", "PLAYER.DAT");
  std::filesystem::create_symlink("NOWHERE.DAT", "DANGLING.DAT");
  ASSERT_EQ(mkfifo("PIPE.DAT", 0600), 0);
  std::filesystem::create_directory("FOLDER.DAT");
  struct Case {
    const char* path;
    unsigned access;
  } cases[] = {
      {"PLAYER.DAT", plat::kRead},                       // a link, even to a good file
      {"PLAYER.DAT", plat::kReadWrite | plat::kCreate},  // ... and never written through
      {"DANGLING.DAT", plat::kWrite | plat::kCreate},    // a dangling link makes no file
      {"PIPE.DAT", plat::kRead},                         // a pipe: refused, and at once
      {"FOLDER.DAT", plat::kRead},                       // a folder
  };
  auto t0 = std::chrono::steady_clock::now();
  for (const Case& c : cases) {
    plat::OpenError err = plat::OpenError::kNone;
    EXPECT_EQ(plat::open_shared(c.path, c.access, plat::Share::kExclusive, &err), -1) << c.path;
    EXPECT_EQ(err, plat::OpenError::kOther) << c.path;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(tw_test::read_file("REAL.DAT"), "secret");
  EXPECT_FALSE(tw_test::exists("NOWHERE.DAT"));
}

TEST(OpenShared, NewFilesAreForOwnerAndGroupOnly) {
  tw_test::TempDir dir;
  mode_t old = umask(0);
  int h = plat::open_shared("3.MSG", plat::kWrite | plat::kCreate, plat::Share::kExclusive, nullptr);
  umask(old);
  ASSERT_GE(h, 0);
  plat::close_handle(h);
  struct stat st;
  ASSERT_EQ(stat("3.MSG", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST(LockFile, TakenHeldAndFailed) {
  tw_test::TempDir dir;
  int h = -1;
  std::string why;
  ASSERT_EQ(plat::try_lock_file("A.LCK", &h, &why), plat::LockTry::kTaken);  // created when missing
  EXPECT_TRUE(tw_test::exists("A.LCK"));

  // Another process finds it held, and takes it once it is let go.
  auto other_try = [] {
    pid_t pid = fork();
    if (pid == 0) {
      int g = -1;
      _exit(static_cast<int>(plat::try_lock_file("A.LCK", &g, nullptr)));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return static_cast<plat::LockTry>(WEXITSTATUS(status));
  };
  EXPECT_EQ(other_try(), plat::LockTry::kHeld);
  plat::close_handle(h);
  EXPECT_EQ(other_try(), plat::LockTry::kTaken);

  // A lock file left read-only (by another user's run) still serves.
  tw_test::write_file("RO.LCK", "");
  chmod("RO.LCK", 0444);
  ASSERT_EQ(plat::try_lock_file("RO.LCK", &h, &why), plat::LockTry::kTaken) << why;
  plat::close_handle(h);

  // A link in its place is refused with the system's reason.
  std::filesystem::create_symlink("A.LCK", "LINK.LCK");
  EXPECT_EQ(plat::try_lock_file("LINK.LCK", &h, &why), plat::LockTry::kFailed);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(plat::try_lock_file("NOFOLDER/B.LCK", &h, &why), plat::LockTry::kFailed);
  EXPECT_EQ(why, "No such file or directory");
}

TEST(FileIdentity, TellsAFilePutInPlaceOfAnother) {
  tw_test::TempDir dir;
  tw_test::write_file("PLAYER.DAT", "old");
  tw_test::write_file("NEW.DAT", "new");
  plat::FileId old_id, new_id, now;
  ASSERT_TRUE(plat::file_id("PLAYER.DAT", &old_id));
  ASSERT_TRUE(plat::file_id("NEW.DAT", &new_id));
  EXPECT_FALSE(old_id == new_id);
  int h = plat::open_shared("PLAYER.DAT", plat::kRead, plat::Share::kDenyWrite, nullptr);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(plat::handle_file_id(h, &now));
  EXPECT_TRUE(now == old_id);
  plat::close_handle(h);
  ASSERT_TRUE(plat::rename_file("NEW.DAT", "PLAYER.DAT"));
  ASSERT_TRUE(plat::file_id("PLAYER.DAT", &now));
  EXPECT_TRUE(now == new_id);
  EXPECT_FALSE(plat::file_id("NEW.DAT", &now));
}

}  // namespace
