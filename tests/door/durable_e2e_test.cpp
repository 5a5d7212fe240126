// What a full disk and a tournament end under a caller's feet must not do,
// through the real program: the daily maintenance runs once per date even
// when the date file cannot be replaced, and a message written to a player
// of a tournament that ended meanwhile does not reach the newcomer who holds
// his number now.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "door_fixture.h"

using namespace door_test;
using tw_harness::Harness;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace fs = std::filesystem;

namespace {

// A small file system of its own (a tmpfs; mounting one needs root) at a
// folder, filled up to the last byte on request.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=512k") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Writes a filler file until nothing more fits.
  void fill() {
    FILE* f = std::fopen((folder_ + "/filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
    f = std::fopen((folder_ + "/filler2").c_str(), "wb");
    if (f) {
      while (std::fputc('x', f) != EOF && std::fflush(f) == 0) {
      }
      std::fclose(f);
    }
  }

 private:
  std::string folder_, why_;
  bool mounted_ = false;
};

int16_t day_in(const std::string& path) {
  std::string b = read_file(path);
  return b.size() >= 2 ? static_cast<int16_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8) : -1;
}

TEST(FullDisk, TheDailyMaintenanceRunsOncePerDateWhenTheDateFileCannotBeReplaced) {
  tw_test::TempDir dir;
  SmallDisk disk(dir.path() + "/data");
  if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << disk.why();
  fs::current_path("data");
  tournament({{"Ann", "Ann Old", 0, 900}}, 3);
  write_file("QAX_FC_D.DAT", "01/01/99\n");  // the maintenance of today is due
  disk.fill();

  tw_harness::Options o = run(dir, {"BULLETINS"}, tw_harness::Transport::kPipes);
  o.cwd = dir.path() + "/data";
  for (int visit = 0; visit < 3; ++visit) {
    Harness h(o);
    h.wait_exit(kWait);  // the bulletins cannot be written on a full disk: the run fails
    EXPECT_EQ(day_in("CURRENT.DAY"), 4) << "run " << visit << "\n" << h.screen_text();
  }
  EXPECT_EQ(read_file("QAX_FC_D.DAT"), players::today_date_text() + "\n");
  fs::current_path(dir.path());
}

// Ann chooses Bob and writes; meanwhile the tournament ends and newcomers
// join, one of them at Bob's old record number. Ann's message goes nowhere,
// and she is told.
TEST(TournamentEndWhileWriting, AMessageToAPlayerOfTheEndedTournamentIsNotDelivered) {
  tw_test::TempDir dir;
  tournament({{"Ann", "Ann Old", 0, 900}, {"Bob", "Bob Bee", 0, 500}}, 5, config("5", "5"));
  Harness ann(local(dir, 1));
  to_menu(ann, "Ann Old");
  ann.send("S");
  ASSERT_TRUE(ann.wait_for_text("Do you want to view the list of players", kWait)) << ann.screen_text();
  ann.send("N");
  ASSERT_TRUE(ann.wait_for_text("Enter the name of the person you want to send mail to:", kWait));
  ann.send_line("Bob");
  ASSERT_TRUE(ann.wait_for_text("Do you mean Bob", kWait)) << ann.screen_text();
  ann.send("Y");
  ASSERT_TRUE(ann.wait_for_text("To: Bob", kWait)) << ann.screen_text();

  Harness maintain(run(dir, {"MAINTAIN"}, tw_harness::Transport::kPipes));
  ASSERT_EQ(maintain.wait_exit(kWait), 0) << maintain.screen_text();
  ASSERT_FALSE(exists("PLAYER.DAT"));
  for (const char* who : {"Dee New", "Eve New"}) {
    Harness h(local(dir, 2));
    join(h, who, std::string(who).substr(0, 3));
    quit(h);
  }
  ASSERT_STREQ(tw_test::record_in_file(1).handle, "Eve");

  ann.send("Meet me at the final table\x1a");
  ASSERT_TRUE(ann.wait_for_text("Editor Help", kWait)) << ann.screen_text();
  ann.send("s");
  ASSERT_TRUE(ann.wait_for_text("The tournament ended while you wrote this message", kWait)) << ann.screen_text();
  EXPECT_TRUE(ann.contains("Press any key to continue"));
  ann.send(" ");
  EXPECT_FALSE(exists("1.MSG"));
  EXPECT_FALSE(exists("0.MSG"));
  EXPECT_NE(door_log().find("Message from Ann to Bob not sent: the tournament ended meanwhile"), std::string::npos)
      << door_log();
  ann.hang_up();
  ann.wait_exit(kWait);
}

}  // namespace
