// The real QAX_FC at the sysop's console before anything else: --version and
// --help answer without a drop file and touch nothing; CHECK passes a good
// installed folder, finds what is wrong in a bad one, and changes nothing.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "harness/pty_harness.h"
#include "players/players.h"
#include "support/support.h"

namespace fs = std::filesystem;
using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;

namespace {

// Builds a console run with the given program as argv[0] and the arguments after it in order; it
// uses pipes rather than the pseudo-terminal the local door runs use, and the same environment
// setting those runs use.
Options at_console(const std::string& cwd, std::vector<std::string> args, const std::string& program) {
  Options o;
  o.argv = {program};
  for (auto& a : args) o.argv.push_back(a);
  o.cwd = cwd;
  o.transport = Transport::kPipes;
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  return o;
}

// Each switch runs in a fresh TempDir, so the emptiness check at the end of a pass covers that one
// invocation only. The help switches must print the full usage, and the version switches exactly
// three lines.
TEST(Information, VersionAndHelpExitZeroWithoutADropFileAndTouchNothing) {
  const struct {
    const char* word;
    bool help;
  } cases[] = {{"--version", false}, {"-V", false}, {"--help", true}, {"-h", true}, {"-?", true}, {"/?", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    tw_test::TempDir dir;
    Harness h(at_console(dir.path(), {c.word}, tw_test::bin_dir() + "/QAX_FC"));
    EXPECT_EQ(h.wait_exit(), 0) << h.raw_output() << h.stderr_text();
    const std::string& out = h.raw_output();
    if (c.help) {
      // Each word is looked for with two spaces before it and one after, so it must appear as an
      // indented entry in the command list, not merely somewhere in the text.
      for (const char* word : {"CONFIG", "ROUTE", "BULLETINS", "INBOUND", "OUTBOUND", "SENDALL", "MAINTAIN", "RESET",
                               "DELETE", "CHECK", "BINKLEY"})
        EXPECT_NE(out.find(std::string("  ") + word + " "), std::string::npos) << word << "\n" << out;
      for (const char* sw : {"-N x", "-D path", "-L ", "-U ", "-C ", "--as-owner", "--help", "--version"})
        EXPECT_NE(out.find(sw), std::string::npos) << sw << "\n" << out;
      // rfind with position 0 can match only at the very start, so the usage must begin with this
      // heading.
      EXPECT_EQ(out.rfind("The required command line parameters are:\n\n", 0), 0u) << out;
    } else {
      EXPECT_EQ(out, "Tarnwick v1.10\nversion 1.10\nCopyright (C) 2026 The Tarnwick Developers\n");
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "made files";  // no IN, OUT, OUTBOUND, no log
  }
  // An empty command line is a mistake: the usage, and code 1.
  tw_test::TempDir dir;
  // Run with no arguments at all: the door must exit with 1 and still print the usage, which the
  // CHECK line stands for.
  Harness h(at_console(dir.path(), {}, tw_test::bin_dir() + "/QAX_FC"));
  EXPECT_EQ(h.wait_exit(), 1);
  EXPECT_NE(h.raw_output().find("CHECK      check the configuration"), std::string::npos) << h.raw_output();
}

// Falls back to the numeric effective uid when there is no passwd entry, so the install script
// still gets a --user value.
std::string this_user() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : std::to_string(geteuid());
}

// The target is resolved against the current working directory at call time. The script's output
// goes to install.out so a failing install shows it. EXPECT rather than ASSERT means the path is
// returned even then, and later steps fail on their own.
std::string installed_door() {
  std::string door = fs::absolute("door").string();
  std::string command = "sh '" + tw_test::source_dir() + "/scripts/install.sh' --user " + this_user() +
                        " --build-dir '" TW_BUILD_DIR "' '" + door + "' >install.out 2>&1";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tw_test::read_file("install.out");
  return door;
}

// Every entry under a folder: its kind, size, content and time.
std::map<std::string, std::string> snapshot(const std::string& root) {
  // Keys are full paths and values are the content (or "dir " for a folder) plus the write time.
  // Two equal maps therefore mean no entry was added, removed, rewritten or touched.
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string path = e.path().string();
    auto t = fs::last_write_time(e.path()).time_since_epoch().count();
    all[path] = (e.is_directory() ? "dir " : tw_test::read_file(path)) + " @" + std::to_string(t);
  }
  return all;
}

// Two bytes, low byte first: 4 gives "\x04\x00" and 300 gives "\x2C\x01".
std::string day_bytes(int day) { return {static_cast<char>(day & 0xFF), static_cast<char>((day >> 8) & 0xFF)}; }

TEST(Check, PassesAGoodFolderAndChangesNothing) {
  tw_test::TempDir dir;
  std::string door = installed_door();
  // A tournament whose daily maintenance is due, a caller left on node 2.
  tw_test::write_file(door + "/CURRENT.DAY", day_bytes(4));
  tw_test::write_file(door + "/QAX_FC_D.DAT", "01/01/80\r\n");
  // Handle at offset 0 and real name at offset 21: "Countess" plus 13 NULs is 21 bytes, then "Ada
  // Caller" plus 5 NULs makes 36. The length is passed because the NULs would end a C string.
  tw_test::write_file(door + "/ONLINE.2", std::string("Countess\0\0\0\0\0\0\0\0\0\0\0\0\0Ada Caller\0\0\0\0\0", 36));
  // OUTBOUND is removed so CHECK must report it missing, and the snapshot comparison proves CHECK
  // did not create it.
  fs::remove(door + "/OUTBOUND");  // the next run makes it; CHECK does not
  std::map<std::string, std::string> before = snapshot(door);

  Harness h(at_console(door, {"CHECK"}, door + "/QAX_FC"));
  EXPECT_EQ(h.wait_exit(), 0) << h.raw_output();
  const std::string& out = h.raw_output();
  for (const char* said : {"QAX_FC CHECK (Tarnwick v1.10) of ", "Tournament: day 4, Length 30 days",
                           "Online: node 2: Countess (Ada Caller) - left behind", "Last daily maintenance: 01/01/80",
                           "  advance the day from 4 to 5", "does not exist yet: the next run of the door makes it",
                           "CHECK found nothing wrong.\n"})
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  // No ESC byte may appear, so the report has no ANSI sequences.
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;  // plain lines
  EXPECT_EQ(snapshot(door), before);
}

TEST(Check, FindsWhatIsWrongAndExitsOne) {
  tw_test::TempDir dir;
  std::string door = installed_door();
  // The sample league joined without the mailer's folders, and a keyword typo.
  fs::copy_file(door + "/INTERBBS.CFG.SAMPLE", door + "/INTERBBS.CFG");
  tw_test::write_file(door + "/QAX_FC.CFG", tw_test::read_file(door + "/QAX_FC.CFG") + "InactivtyTimeout 60\n");
  std::map<std::string, std::string> before = snapshot(door);
  Harness h(at_console(door, {"CHECK"}, door + "/QAX_FC"));
  // Three errors (the typo and the two missing mailer folders) give exit code 1.
  EXPECT_EQ(h.wait_exit(), 1);
  const std::string& out = h.raw_output();
  for (const char* said : {"ERROR: QAX_FC.CFG line 15: unknown keyword \"InactivtyTimeout\"",
                           "ERROR: NetMailDir /var/spool/ftn/netmail/ does not exist",
                           "ERROR: InboundDir /var/spool/ftn/inbound/ does not exist", "CHECK found 3 problems.\n"})
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  // A failing CHECK must leave the folder exactly as it was, too.
  EXPECT_EQ(snapshot(door), before);
}

}  // namespace
