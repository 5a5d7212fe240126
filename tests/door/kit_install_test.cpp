// The sysop's path from the guide, followed on a fresh folder: scripts/install.sh
// lays out a door folder from this build, and the installed QAX_FC runs there
// in local mode, as a door for a caller from a DOOR32.SYS (standard input and
// output, or an inherited socket), for the nightly jobs, and as a member of
// the sample league with the archivers found beside it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door/app.h"
#include "harness/pty_harness.h"
#include "support/support.h"

namespace fs = std::filesystem;
using tw_harness::Harness;
using tw_harness::Options;
using tw_harness::Transport;

namespace {

const char* const kPrograms[] = {"QAX_FC", "PKZIP.EXE", "PKUNZIP.EXE", "ARTLIB", "LEAGUEKEY"};

struct ScriptRun {
  int code = -1;
  std::string output;
};

// This test's user: the door folder is given to it.
std::string this_user() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : std::to_string(geteuid());
}

// scripts/install.sh from the source tree, taking the programs of this build.
ScriptRun install(const std::string& folder, const std::string& options = "") {
  std::string log = fs::absolute("install.out").string();
  std::string command = "sh '" + tw_test::source_dir() + "/scripts/install.sh' --user " + this_user() +
                        " --build-dir '" TW_BUILD_DIR "' " + options + " '" + folder + "' >'" + log + "' 2>&1";
  int status = std::system(command.c_str());
  ScriptRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.output = tw_test::read_file(log);
  return r;
}

std::string data_file(const std::string& name) { return tw_test::read_file(tw_test::source_dir() + "/data/" + name); }

std::vector<std::string> default_screens() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tw_test::source_dir() + "/data")) {
    std::string ext = e.path().extension().string();
    if (ext == ".ANS" || ext == ".ASC" || ext == ".RIP") names.push_back(e.path().filename().string());
  }
  return names;
}

// A folder with the door installed, the way the guide sets one up.
std::string installed_door() {
  std::string door = fs::absolute("door").string();
  ScriptRun r = install(door);
  EXPECT_EQ(r.code, 0) << r.output;
  return door;
}

Options door_options(const std::string& door, std::vector<std::string> args, Transport t) {
  Options o;
  o.argv = {door + "/QAX_FC"};
  for (auto& a : args) o.argv.push_back(a);
  o.cwd = door;  // the door's working directory is its data folder
  o.transport = t;
  // The programs of the build folder are not on PATH: the door must use its own.
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1", "PATH=/usr/bin:/bin"};
  return o;
}

void wait(Harness& h, const std::string& text) {
  ASSERT_TRUE(h.wait_for_text(text)) << text << "\n" << h.screen_text() << h.stderr_text();
}

// From the join question to the main menu, then out through the goodbye screen.
void join_play_and_leave(Harness& h, const std::string& handle) {
  wait(h, "Would you like to join the Tournament");
  h.send("Y");
  wait(h, "Please enter the handle you want to use:");
  h.send(handle + "\r");
  wait(h, "read the instructions");
  h.send("N");
  wait(h, "Which:");
  // The sample configuration names the board.
  EXPECT_TRUE(h.contains("Q)uit to Tarnwick Demo BBS")) << h.screen_text();
  // A game: the board is dealt and drawn; saved for the next visit.
  h.send("P");
  wait(h, "Do you need instructions");
  h.send("N");
  wait(h, "KEYS:");
  EXPECT_TRUE(h.contains("Home")) << h.screen_text();
  h.send("Q");
  wait(h, "ave or");
  h.send("S");
  wait(h, "Come back when you want to continue.");
  h.send(" ");
  wait(h, "Which:");
  h.send("Q");
  wait(h, "Press any key to continue");
  h.send(" ");
  EXPECT_EQ(h.wait_exit(), 0) << h.screen_text();
}

std::string door32(const std::string& name, int comm_type, int handle, int node) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(handle) + "\r\n38400\r\nExampleBBS 1.0\r\n7\r\n" + name +
         "\r\n" + name + "\r\n20\r\n60\r\n1\r\n" + std::to_string(node) + "\r\n";
}

// A batch run as cron starts it: no terminal, nothing typed.
int batch(const std::string& door, const char* mode) {
  Harness h(door_options(door, {mode}, Transport::kPipes));
  return h.wait_exit(20000);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(KitInstall, LaysOutADoorFolderFromTheCmakeInstall) {
  tw_test::TempDir dir;
  std::string door = installed_door();
  for (const char* p : kPrograms) {
    fs::path f = fs::path(door) / p;
    ASSERT_TRUE(fs::is_regular_file(f)) << p;
    EXPECT_NE(fs::status(f).permissions() & fs::perms::owner_exec, fs::perms::none) << p;
    EXPECT_EQ(tw_test::read_file(f.string()), tw_test::read_file(tw_test::bin_dir() + "/" + p)) << p;
  }
  for (const std::string& s : default_screens()) EXPECT_EQ(tw_test::read_file(door + "/" + s), data_file(s)) << s;
  for (const char* d : {"IN", "OUT", "OUTBOUND"}) EXPECT_TRUE(fs::is_directory(door + "/" + d)) << d;
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC.CFG"), data_file("QAX_FC.CFG"));
  EXPECT_EQ(tw_test::read_file(door + "/INTERBBS.CFG.SAMPLE"), data_file("INTERBBS.CFG.SAMPLE"));
  // Only the sysop makes a door folder a league member.
  EXPECT_FALSE(tw_test::exists(door + "/INTERBBS.CFG"));
  // Nothing of the scratch install is left in the folder.
  for (const auto& e : fs::directory_iterator(door)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST(KitInstall, SampleConfigurationIsWhatTheEditorWrites) {
  // The editor reads the file by position: the sample must survive a
  // read and write unchanged, line for line.
  std::string sample = data_file("QAX_FC.CFG");
  ASSERT_FALSE(sample.empty());
  EXPECT_EQ(door::write_editor_config(door::read_editor_config(sample)), sample);
  EXPECT_EQ(sample.find('\r'), std::string::npos);
}

TEST(KitInstall, ReinstallKeepsTheSysopsFilesAndRenewsThePrograms) {
  tw_test::TempDir dir;
  std::string door = installed_door();
  const std::string cfg = "SysopName Someone Else\nSystemName Elsewhere\n";
  const std::string own_screen = "\x1b[2J\x1b[1;33mMy own menu\x1b[0m\r\n";
  tw_test::write_file(door + "/QAX_FC.CFG", cfg);
  tw_test::write_file(door + "/INTERBBS.CFG", "LinkWith 1:2/3\n");
  tw_test::write_file(door + "/PLAYER.DAT", std::string(253, 'p'));
  tw_test::write_file(door + "/QAX_FC_1.ANS", own_screen);
  fs::remove(door + "/QAX_FC_8.ASC");
  tw_test::write_file(door + "/QAX_FC", "an old program");

  ScriptRun again = install(door);
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC.CFG"), cfg);
  EXPECT_EQ(tw_test::read_file(door + "/INTERBBS.CFG"), "LinkWith 1:2/3\n");
  EXPECT_EQ(tw_test::read_file(door + "/PLAYER.DAT"), std::string(253, 'p'));
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC_1.ANS"), own_screen);
  EXPECT_NE(again.output.find("QAX_FC_1.ANS"), std::string::npos) << again.output;   // told it was kept
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC_8.ASC"), data_file("QAX_FC_8.ASC"));  // a missing one comes back
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC"), tw_test::read_file(tw_test::bin_dir() + "/QAX_FC"));

  ScriptRun screens = install(door, "--replace-screens");
  ASSERT_EQ(screens.code, 0) << screens.output;
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC_1.ANS"), data_file("QAX_FC_1.ANS"));
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC.CFG"), cfg);
}

TEST(KitInstall, AnUpgradeLeavesTheScreensOfTheSysopsLibraryToIt) {
  tw_test::TempDir dir;
  std::string door = installed_door();
  // The sysop's own main menu and goodbye, moved into the screen library.
  tw_test::write_file(door + "/QAX_FC_1.ANS", "\x1b[2JMy menu\x1b[0m\r\n");
  tw_test::write_file(door + "/QAX_FC_8.ANS", "\x1b[2JMy goodbye\x1b[0m\r\n");
  std::string artlib = "cd '" + door + "' && ./ARTLIB build QAX_FC_1.ANS QAX_FC_8.ANS >/dev/null 2>&1";
  ASSERT_EQ(std::system(artlib.c_str()), 0);
  fs::remove(door + "/QAX_FC_1.ANS");
  fs::remove(door + "/QAX_FC_8.ANS");
  fs::remove(door + "/QAX_FC_8.ASC");  // not in the library: the default comes back

  ScriptRun again = install(door);
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_FALSE(tw_test::exists(door + "/QAX_FC_1.ANS"));
  EXPECT_FALSE(tw_test::exists(door + "/QAX_FC_8.ANS"));
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC_8.ASC"), data_file("QAX_FC_8.ASC"));
  EXPECT_NE(again.output.find("left to your screen libraries (--replace-screens adds the defaults): QAX_FC_1.ANS "
                              "QAX_FC_8.ANS"),
            std::string::npos)
      << again.output;

  ScriptRun replace = install(door, "--replace-screens");
  ASSERT_EQ(replace.code, 0) << replace.output;
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC_1.ANS"), data_file("QAX_FC_1.ANS"));
}

TEST(KitInstall, RefusesWhatItCannotDo) {
  tw_test::TempDir dir;
  fs::create_directory("notabuild");
  const struct {
    std::string command;
    const char* why;
  } cases[] = {
      {"sh '" + tw_test::source_dir() + "/scripts/install.sh' --build-dir '" TW_BUILD_DIR "'", "no door folder"},
      {"sh '" + tw_test::source_dir() + "/scripts/install.sh' --build-dir notabuild door", "not a build folder"},
      {"sh '" + tw_test::source_dir() + "/scripts/install.sh' --bogus door", "unknown option"},
      {"sh '" + tw_test::source_dir() +
           "/scripts/install.sh' --user no-such-user-here --build-dir '" TW_BUILD_DIR "' door",
       "no such user"},
      {"sh '" + tw_test::source_dir() + "/scripts/install.sh' --user " + this_user() +
           " --build-dir '" TW_BUILD_DIR "' --from . door",
       "two sources"},
  };
  for (const auto& c : cases) {
    int status = std::system((c.command + " >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << c.why;
    EXPECT_FALSE(tw_test::exists("door")) << c.why;
  }
}

TEST(KitInstall, LocalModeGameOnTheInstalledDoor) {
  tw_test::TempDir dir;
  std::string door = installed_door();
  // A modern console: the locale's UTF-8 is followed, so no glyph is garbled.
  Options o = door_options(door, {"-L"}, Transport::kPty);
  o.env.push_back("LC_ALL=C.UTF-8");
  o.utf8 = true;
  Harness h(o);
  wait(h, "Please enter your name:");
  EXPECT_TRUE(h.contains("Running Tarnwick v1.10 in LOCAL mode.")) << h.screen_text();
  h.send("Local Sysop\r");
  join_play_and_leave(h, "Tester");
  EXPECT_EQ(h.screen_text().find("\xEF\xBF\xBD"), std::string::npos) << h.screen_text();
  std::string log = tw_test::read_file(door + "/QAX0.LOG");
  EXPECT_NE(log.find("started on node 0"), std::string::npos) << log;
  EXPECT_NE(log.find("Local Sysop joining the tournament"), std::string::npos) << log;
  EXPECT_EQ(tw_test::file_size(door + "/PLAYER.DAT"), 253);
}

TEST(KitInstall, DoorRunsForACallerFromDoor32Sys) {
  // How the BBS hands the caller over, and how the -D switch names the drop file.
  const struct {
    Transport transport;
    int comm_type;
    bool name_the_file;  // -D <file> rather than -D <folder>
    bool utf8;           // -U
  } cases[] = {
      {Transport::kPipes, 0, true, true},
      {Transport::kPipes, 0, false, false},
      {Transport::kSocket, 2, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "comm type " << c.comm_type << (c.utf8 ? " -U" : "")
                                    << (c.name_the_file ? " file" : " folder"));
    tw_test::TempDir dir;
    std::string door = installed_door();
    // The BBS writes its drop file into a node folder of its own.
    std::string node = fs::absolute("node2").string();
    fs::create_directory(node);
    Options o = door_options(door, {"-N", "2", "-D", c.name_the_file ? node + "/DOOR32.SYS" : node}, c.transport);
    if (c.utf8) o.argv.push_back("-U");
    o.utf8 = c.utf8;
    tw_test::write_file(node + "/DOOR32.SYS",
                        door32("Ada Caller", c.comm_type, c.comm_type == 2 ? o.socket_fd : -1, 2));
    Harness h(o);
    join_play_and_leave(h, "Countess");
    EXPECT_EQ(h.screen_text().find("\xEF\xBF\xBD"), std::string::npos) << h.screen_text();
    std::string log = tw_test::read_file(door + "/QAX2.LOG");
    EXPECT_NE(log.find("started on node 2 for Ada Caller"), std::string::npos) << log;
    EXPECT_FALSE(tw_test::exists(door + "/ONLINE.2"));
    EXPECT_EQ(tw_test::file_size(door + "/PLAYER.DAT"), 253);
  }
}

TEST(KitInstall, NightlyJobsRunWithoutATerminal) {
  tw_test::TempDir dir;
  std::string door = installed_door();
  EXPECT_EQ(batch(door, "MAINTAIN"), 0);
  EXPECT_TRUE(tw_test::exists(door + "/QAX_FC_D.DAT"));
  EXPECT_TRUE(tw_test::exists(door + "/CURRENT.DAY"));
  EXPECT_EQ(batch(door, "BULLETINS"), 0);
  for (const char* f : {"TOP15PLY.ANS", "TOP15PLY.ASC", "TOP15BBS.ANS", "TOP15BBS.ASC"})
    EXPECT_TRUE(tw_test::exists(door + "/" + f)) << f;
  std::string log = tw_test::read_file(door + "/QAX0.LOG");
  EXPECT_NE(log.find("Running Maintenance"), std::string::npos) << log;
  EXPECT_NE(log.find("Creating top 15 bulletins"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

// The guide's steps for joining: the league file in place, the mailer's
// folders in QAX_FC.CFG. The sample configuration is member 2 of the sample
// league, whose hub is member 1 at 99:101/1. Returns the mailer's folder.
std::string join_sample_league(const std::string& door) {
  std::string ftn = fs::absolute("ftn").string();
  fs::create_directories(ftn + "/netmail");
  fs::create_directories(ftn + "/inbound");
  fs::copy_file(door + "/INTERBBS.CFG.SAMPLE", door + "/INTERBBS.CFG");
  tw_test::write_file(door + "/QAX_FC.CFG", replaced(data_file("QAX_FC.CFG"), "/var/spool/ftn/", ftn + "/"));
  return ftn;
}

TEST(KitInstall, SampleLeagueMemberSendsItsPackageToTheHub) {
  tw_test::TempDir dir;
  std::string door = installed_door();
  std::string ftn = join_sample_league(door);

  EXPECT_EQ(batch(door, "MAINTAIN"), 0);
  std::vector<std::string> archives;
  for (const auto& e : fs::directory_iterator(door + "/OUTBOUND")) archives.push_back(e.path().string());
  ASSERT_EQ(archives.size(), 1u) << tw_test::read_file(door + "/QAX0.LOG");
  std::string archive = archives[0];
  EXPECT_EQ(fs::path(archive).filename().string().substr(0, 4), "FC01");  // FC, then the hub's number
  EXPECT_EQ(fs::path(archive).extension().string(), ".001");              // the league ID
  EXPECT_EQ(tw_test::read_file(archive).substr(0, 2), "PK");

  // One netmail message to the hub, attaching the archive by its full path.
  std::string msg = tw_test::read_file(ftn + "/netmail/2.msg");  // 1.msg is the tosser's
  ASSERT_GT(msg.size(), 190u);
  EXPECT_EQ(std::string(msg.c_str() + 72), archive);
  EXPECT_NE(msg.find("\x01INTL 99:101/1 99:101/2\r"), std::string::npos);
  EXPECT_NE(msg.find("\x01"
                     "FLAGS KFS"),
            std::string::npos);
  std::string log = tw_test::read_file(door + "/QAX0.LOG");
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST(KitInstall, CoordinatorPackageCannotReplaceTheInstalledPrograms) {
  // The programs live in the data folder, where the coordinator's packages
  // may bring files (a new league file, screens); never the programs.
  tw_test::TempDir dir;
  std::string door = installed_door();
  std::string ftn = join_sample_league(door);
  fs::create_directory("package");
  tw_test::write_file("package/FROMBBS.DAT", "99:101/1\n");
  for (const char* p : kPrograms) tw_test::write_file(std::string("package/") + p, "#!/bin/sh\necho replaced\n");
  tw_test::write_file("package/QAX_FC_8.ASC", "The coordinator's goodbye\r\n");
  std::string make =
      "cd package && '" + door + "/PKZIP.EXE' -ex '" + ftn +
      "/inbound/FC020101.001' FROMBBS.DAT QAX_FC PKZIP.EXE PKUNZIP.EXE ARTLIB LEAGUEKEY QAX_FC_8.ASC >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);

  EXPECT_EQ(batch(door, "INBOUND"), 0);
  EXPECT_FALSE(tw_test::exists(ftn + "/inbound/FC020101.001"));  // taken in
  EXPECT_EQ(tw_test::read_file(door + "/QAX_FC_8.ASC"), "The coordinator's goodbye\r\n");
  for (const char* p : kPrograms)
    EXPECT_EQ(tw_test::read_file(door + "/" + p), tw_test::read_file(tw_test::bin_dir() + "/" + p)) << p;
}

}  // namespace
