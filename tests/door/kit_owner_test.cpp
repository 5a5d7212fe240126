// The sysop installs as root for the user the BBS runs doors as: the door
// folder is that user's, the user's first door run and nightly job work, a
// run as root there refuses (or, with --as-owner, runs as the user), and an
// upgrade gives back what an earlier run as root left. Needs root (CI runs
// as root): a BBS user is made for the test and removed after it.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "harness/pty_harness.h"
#include "support/support.h"

namespace fs = std::filesystem;
using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;

namespace {

int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A system user of its own for one test, like the "bbs" user of a BBS.
class BbsUser {
 public:
  BbsUser() : name_("twbbs" + std::to_string(getpid())) {
    ok_ = shell("useradd --system --user-group --no-create-home --shell /usr/sbin/nologin " + name_ +
                " >/dev/null 2>&1") == 0;
    if (const passwd* pw = ok_ ? getpwnam(name_.c_str()) : nullptr) {
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
    } else {
      ok_ = false;
    }
  }
  ~BbsUser() {
    if (ok_) shell("userdel " + name_ + " >/dev/null 2>&1");
  }
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  unsigned uid() const { return uid_; }
  // The program run as this user, as the BBS runs its doors.
  std::vector<std::string> as_user(const std::string& program, const std::vector<std::string>& args = {}) const {
    std::vector<std::string> argv = {"/usr/bin/setpriv",
                                     "--reuid=" + std::to_string(uid_),
                                     "--regid=" + std::to_string(gid_),
                                     "--init-groups",
                                     "--",
                                     program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

 private:
  std::string name_;
  bool ok_ = false;
  unsigned uid_ = 0, gid_ = 0;
};

int install(const std::string& door, const std::string& options) {
  return shell("sh '" + tw_test::source_dir() + "/scripts/install.sh' --build-dir '" TW_BUILD_DIR "' " + options +
               " '" + door + "' >install.out 2>&1");
}

unsigned owner_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_uid : 0xFFFFFFFFu;
}

// Every entry of the folder that does not belong to the user.
std::string not_owned(const std::string& door, unsigned uid) {
  std::string others = owner_of(door) == uid ? "" : door + "\n";
  for (const auto& e : fs::recursive_directory_iterator(door))
    if (owner_of(e.path().string()) != uid) others += e.path().string() + "\n";
  return others;
}

Options run(const std::string& door, std::vector<std::string> argv) {
  Options o;
  o.argv = std::move(argv);
  o.cwd = door;
  o.transport = Transport::kPipes;
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1", "PATH=/usr/bin:/bin"};
  return o;
}

void wait(Harness& h, const std::string& text) {
  ASSERT_TRUE(h.wait_for_text(text, 20000)) << text << "\n" << h.screen_text() << h.stderr_text();
}

class KitOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a BBS user";
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv (util-linux)";
    ASSERT_TRUE(user_.ok()) << "useradd failed";
    // The BBS user must reach the door folder inside the test's own folder.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    door_ = dir_.path() + "/door";
  }

  tw_test::TempDir dir_;
  BbsUser user_;
  std::string door_;
};

TEST_F(KitOwner, InstalledAsRootForTheBbsUserWhoRunsTheDoorTheFirstTime) {
  // As root, the installer wants to know whose the folder is.
  EXPECT_NE(install(door_, ""), 0);
  EXPECT_NE(tw_test::read_file("install.out").find("--user USER"), std::string::npos);
  ASSERT_EQ(install(door_, "--user " + user_.name()), 0) << tw_test::read_file("install.out");
  EXPECT_EQ(not_owned(door_, user_.uid()), "");

  // The first caller, as the BBS hands him over: DOOR32.SYS, standard I/O.
  std::string node = dir_.path() + "/node1";
  fs::create_directory(node);
  tw_test::write_file(node + "/DOOR32.SYS",
                      "0\r\n-1\r\n38400\r\nTest BBS\r\n1\r\nAda Caller\r\nAda\r\n20\r\n60\r\n1\r\n1\r\n");
  {
    Harness h(run(door_, user_.as_user(door_ + "/QAX_FC", {"-N", "1", "-D", node + "/DOOR32.SYS"})));
    wait(h, "Would you like to join the Tournament");
    h.send("Y");
    wait(h, "Please enter the handle you want to use:");
    h.send("Countess\r");
    wait(h, "read the instructions");
    h.send("N");
    wait(h, "Which:");
    h.send("Q");
    wait(h, "Press any key to continue");
    h.send(" ");
    EXPECT_EQ(h.wait_exit(20000), 0) << h.screen_text() << h.stderr_text();
  }
  EXPECT_EQ(tw_test::file_size(door_ + "/PLAYER.DAT"), 253);
  std::string log = tw_test::read_file(door_ + "/QAX1.LOG");
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

  // The nightly job as the BBS user; root's own run refuses and changes nothing.
  Harness nightly(run(door_, user_.as_user(door_ + "/QAX_FC", {"MAINTAIN"})));
  EXPECT_EQ(nightly.wait_exit(20000), 0) << nightly.stderr_text();
  std::string day = tw_test::read_file(door_ + "/CURRENT.DAY");
  Harness root(run(door_, {door_ + "/QAX_FC", "MAINTAIN"}));
  EXPECT_EQ(root.wait_exit(20000), 1);
  EXPECT_NE(root.stderr_text().find("belongs to " + user_.name() + ": files made now would belong to root"),
            std::string::npos)
      << root.stderr_text();
  EXPECT_EQ(tw_test::read_file(door_ + "/CURRENT.DAY"), day);
  // --as-owner: root's cron or systemd runs it as the folder's owner.
  Harness as_owner(run(door_, {door_ + "/QAX_FC", "--as-owner", "MAINTAIN"}));
  EXPECT_EQ(as_owner.wait_exit(20000), 0) << as_owner.stderr_text();
  EXPECT_NE(tw_test::read_file(door_ + "/CURRENT.DAY"), day);
  EXPECT_EQ(not_owned(door_, user_.uid()), "");

  // Root's CHECK looks as the owner and finds nothing wrong.
  Harness check(run(door_, {door_ + "/QAX_FC", "CHECK"}));
  EXPECT_EQ(check.wait_exit(20000), 0) << check.raw_output();
  EXPECT_NE(check.raw_output().find("note: run as root: checked as " + user_.name()), std::string::npos)
      << check.raw_output();
}

TEST_F(KitOwner, AnUpgradeGivesBackWhatARunAsRootLeftAndNothingOutsideTheFolder) {
  ASSERT_EQ(install(door_, "--user " + user_.name()), 0) << tw_test::read_file("install.out");
  // What a run as root left: a private lock, the day, the web folder.
  tw_test::write_file(door_ + "/QAX_FC_D.LCK", "");
  chmod((door_ + "/QAX_FC_D.LCK").c_str(), 0640);
  tw_test::write_file(door_ + "/CURRENT.DAY", std::string("\x03\x00", 2));
  chmod((door_ + "/CURRENT.DAY").c_str(), 0640);
  fs::create_directory(door_ + "/WEB");
  chmod((door_ + "/WEB").c_str(), 0750);
  // A second name of a file outside the folder must not change hands.
  tw_test::write_file(dir_.path() + "/outside", "root's");
  fs::create_hard_link(dir_.path() + "/outside", door_ + "/planted");

  Harness before(run(door_, user_.as_user(door_ + "/QAX_FC", {"CHECK"})));
  EXPECT_EQ(before.wait_exit(20000), 1);
  EXPECT_NE(before.raw_output().find("the door cannot write CURRENT.DAY (root), QAX_FC_D.LCK (root)"),
            std::string::npos)
      << before.raw_output();

  // Run again as root without --user: the folder's owner keeps it.
  ASSERT_EQ(install(door_, ""), 0) << tw_test::read_file("install.out");
  EXPECT_EQ(owner_of(dir_.path() + "/outside"), 0u);
  fs::remove(door_ + "/planted");
  EXPECT_EQ(not_owned(door_, user_.uid()), "");
  Harness after(run(door_, user_.as_user(door_ + "/QAX_FC", {"CHECK"})));
  EXPECT_EQ(after.wait_exit(20000), 0) << after.raw_output();
}

}  // namespace
