// scripts/release.sh on this build: the tarball holds what the sysop guide
// says it holds, with stripped programs, and lays out a working door folder
// by its own install.sh; the Debian package installs into a scratch root
// with dpkg and goes again without a trace. (About two seconds: the build
// is packed as it is, with quick compression.)
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Exit code and combined stdout and stderr of one shell command; code stays -1 unless the command
// exited normally.
struct Shell {
  int code = -1;
  std::string out;
};

// Redirects both streams into shell.out in the current directory and reads it back, so each call
// overwrites the previous call's output.
Shell shell(const std::string& command) {
  std::string log = fs::absolute("shell.out").string();
  int status = std::system((command + " >'" + log + "' 2>&1").c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tw_test::read_file(log)};
}

// Splits on '\n' only; a trailing newline adds no empty last line, and any '\r' stays in the line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string this_user() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : std::to_string(geteuid());
}

// The paths of the guide's table of the release archive.
std::vector<std::string> guide_archive_paths() {
  // Only the part of the guide from this heading on is scanned, so rows of earlier tables are
  // never taken.
  std::string guide = tw_test::read_file(tw_test::source_dir() + "/docs/sysop-guide.md");
  size_t at = guide.find("#### What the release archive holds");
  EXPECT_NE(at, std::string::npos);
  std::vector<std::string> paths;
  bool in_table = false;
  // A row counts only when its first cell starts with a backtick, so the header and separator rows
  // are passed over; the table ends at the first line after a row that does not start with '|'.
  std::regex row("^\\| `([^`]+)`");
  for (const std::string& l : lines(guide.substr(at))) {
    std::smatch m;
    if (std::regex_search(l, m, row)) {
      in_table = true;
      std::string cell = m[1];
      paths.push_back(cell);
    } else if (in_table && l.rfind("|", 0) != 0) {
      break;
    }
  }
  return paths;
}

// Each test builds the release afresh in SetUp; the archive and package paths come from the
// script's output.
class KitRelease : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef TW_SANITIZED
    GTEST_SKIP() << "the packages are checked in the normal build";
#endif
    // Skips before the build, since the package step needs dpkg-deb.
    if (!fs::exists("/usr/bin/dpkg-deb")) GTEST_SKIP() << "needs dpkg-deb";
    Shell r =
        shell("sh '" + tw_test::source_dir() + "/scripts/release.sh' --build-dir '" TW_BUILD_DIR "' --out out --fast");
    ASSERT_EQ(r.code, 0) << r.out;
    for (const std::string& l : lines(r.out)) {
      // A line counts as an artifact path by its suffix; the size checks keep substr in range and
      // demand at least one character before the suffix. The last matching line wins.
      if (l.size() > 7 && l.substr(l.size() - 7) == ".tar.gz") tarball_ = l;
      if (l.size() > 4 && l.substr(l.size() - 4) == ".deb") deb_ = l;
    }
    ASSERT_FALSE(tarball_.empty() || deb_.empty()) << r.out;
  }

  tw_test::TempDir dir_;
  std::string tarball_, deb_;
};

TEST_F(KitRelease, TheTarballHoldsWhatTheGuideSaysAndInstallsADoorFolder) {
  // rfind at position 0 is a prefix test on the file name.
  EXPECT_EQ(fs::path(tarball_).filename().string().rfind("tarnwick-1.10-linux-", 0), 0u) << tarball_;
  Shell list = shell("tar -tzf '" + tarball_ + "'");
  ASSERT_EQ(list.code, 0) << list.out;
  std::vector<std::string> entries = lines(list.out);
  std::vector<std::string> paths = guide_archive_paths();
  // Guards against a parse that finds only a few rows, which would let the loop below pass while
  // checking almost nothing.
  ASSERT_GE(paths.size(), 8u);
  for (const std::string& p : paths) {
    std::string want = "tarnwick-1.10/" + p;
    bool found = false;
    for (const std::string& e : entries) found = found || fnmatch(want.c_str(), e.c_str(), 0) == 0;
    EXPECT_TRUE(found) << p << " is in the guide's table but not in the tarball";
  }
  for (const std::string& e : entries) EXPECT_EQ(e.rfind("tarnwick-1.10/", 0), 0u) << e;  // one folder of its own

  ASSERT_EQ(shell("tar -xzf '" + tarball_ + "'").code, 0);
  for (const char* p : {"QAX_FC", "PKZIP.EXE", "PKUNZIP.EXE", "ARTLIB", "LEAGUEKEY"}) {
    std::string path = "tarnwick-1.10/bin/" + std::string(p);
    Shell sections = shell("readelf -S '" + path + "'");
    ASSERT_EQ(sections.code, 0) << sections.out;
    // readelf -S lists section headers; a stripped program has neither a symbol table nor DWARF
    // debug info.
    EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << p << " is not stripped";
    EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos) << p << " is not stripped";
  }
  // Its install.sh takes the programs and data beside it.
  std::string door = fs::absolute("door").string();
  // The current user is passed as --user, so the install needs no other account.
  Shell install = shell("sh tarnwick-1.10/install.sh --user " + this_user() + " '" + door + "'");
  ASSERT_EQ(install.code, 0) << install.out;
  // Installed files must match the tarball's program and the source tree's configuration byte for
  // byte.
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC"), tw_test::read_file("tarnwick-1.10/bin/QAX_FC"));
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC.CFG"), tw_test::read_file(tw_test::source_dir() + "/data/QAX_FC.CFG"));
  Shell check = shell("cd '" + door + "' && ./QAX_FC CHECK");
  EXPECT_EQ(check.code, 0) << check.out;
}

TEST_F(KitRelease, TheDebianPackageInstallsAndGoesWithDpkg) {
  Shell info = shell("dpkg-deb -f '" + deb_ + "' Package Version Depends");
  ASSERT_EQ(info.code, 0) << info.out;
  // dpkg-deb -f prints the fields in the order asked, one "Field: value" per line, so Package and
  // Version sit next to each other.
  EXPECT_NE(info.out.find("Package: tarnwick\nVersion: 1.10\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("libzip"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("libsodium"), std::string::npos) << info.out;
  Shell contents = shell("dpkg-deb -c '" + deb_ + "'");
  ASSERT_EQ(contents.code, 0);
  // Each path is matched with its newline, so "./usr/lib/tarnwick/QAX_FC" cannot match through
  // "QAX_FC.CFG".
  for (const char* p :
       {"./usr/lib/tarnwick/QAX_FC", "./usr/lib/tarnwick/PKUNZIP.EXE", "./usr/sbin/tarnwick-install",
        "./usr/share/tarnwick/QAX_FC.CFG", "./usr/share/tarnwick/install.sh", "./usr/share/doc/tarnwick/sysop-guide.md",
        "./lib/systemd/system/tarnwick-nightly@.timer", "./usr/share/doc/tarnwick/examples/tarnwick.logrotate"})
    EXPECT_NE(contents.out.find(std::string(p) + "\n"), std::string::npos) << p << "\n" << contents.out;
  // Every entry of the listing must be owned by root/root.
  for (const std::string& l : lines(contents.out)) EXPECT_NE(l.find(" root/root "), std::string::npos) << l;

  // Without root only the package checks above have run.
  if (geteuid() != 0) GTEST_SKIP() << "dpkg --root needs root";
  std::string root = fs::absolute("root").string();
  // An empty dpkg database in the scratch root: the directories dpkg expects and an empty status
  // file, so no package is known there.
  for (const char* d : {"/var/lib/dpkg/info", "/var/lib/dpkg/updates", "/var/lib/dpkg/triggers"})
    fs::create_directories(root + d);
  tw_test::write_file(root + "/var/lib/dpkg/status", "");
  // The scratch root holds no libraries: only their dependency is forced.
  Shell in = shell("dpkg --root='" + root + "' --force-depends -i '" + deb_ + "'");
  ASSERT_EQ(in.code, 0) << in.out;
  EXPECT_NE(shell("dpkg --root='" + root + "' -s tarnwick").out.find("Status: install ok installed"),
            std::string::npos);
  EXPECT_EQ(tw_test::read_file(root + "/usr/share/tarnwick/QAX_FC.ANS"),
            tw_test::read_file(tw_test::source_dir() + "/data/QAX_FC.ANS"));
  // The package's installer lays out a door folder from the package's files.
  std::string door = fs::absolute("door").string();
  // --from points the installer at the package's installed tree inside the scratch root.
  Shell install = shell("sh '" + root + "/usr/share/tarnwick/install.sh' --from '" + root + "/usr' --user " +
                        this_user() + " '" + door + "'");
  ASSERT_EQ(install.code, 0) << install.out;
  EXPECT_EQ(tw_test::read_file(door + "/PKZIP.EXE"), tw_test::read_file(root + "/usr/lib/tarnwick/PKZIP.EXE"));
  EXPECT_EQ(shell("cd '" + door + "' && ./QAX_FC --version").out.rfind("Tarnwick v1.10\n", 0), 0u);

  Shell out = shell("dpkg --root='" + root + "' --purge tarnwick");
  ASSERT_EQ(out.code, 0) << out.out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // dpkg's own database may keep files after the purge; everything else must be gone.
    if (e.path().string().find("/var/lib/dpkg") != std::string::npos) continue;
    EXPECT_TRUE(e.is_directory()) << e.path() << " is left after the package was removed";
  }
  EXPECT_FALSE(fs::exists(root + "/usr/lib/tarnwick"));
  // The door folder lies outside the scratch root, so purging the package must leave it alone.
  EXPECT_TRUE(fs::exists(door + "/QAX_FC"));  // a door folder is the sysop's, not the package's
}

}  // namespace
