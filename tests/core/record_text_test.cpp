// The record store and the DOS text writer, over memory (a disk that fills
// up at a chosen byte) and over real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/byte_file.h"
#include "core/dos_text.h"
#include "core/record_store.h"
#include "core/share.h"
#include "doorlib/testing.h"
#include "support/support.h"

namespace {

std::string rec(char c) { return std::string(4, c); }
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(RecordStore, ReadsAndWritesWholeRecordsOnly) {
  core::MemoryFile file(rec('a') + rec('b') + "xy");  // two records and a piece
  core::RecordStore store(file, 4);
  EXPECT_EQ(store.count(), 2);
  uint8_t got[4];
  ASSERT_TRUE(store.read(1, got));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 4), rec('b'));
  EXPECT_FALSE(store.read(2, got));  // the piece is no record
  EXPECT_FALSE(store.read(-1, got));

  EXPECT_TRUE(store.write(0, bytes(rec('A'))));
  EXPECT_TRUE(store.write(4, bytes(rec('E'))));  // past the end: the gap reads as zeros
  EXPECT_EQ(file.bytes(), rec('A') + rec('b') + "xy" + std::string(6, '\0') + rec('E'));
  EXPECT_FALSE(store.write(-1, bytes(rec('Z'))));
}

TEST(RecordStore, AWriteThatFailsPartWayIsCutBack) {
  struct Case {
    const char* name;
    std::string before;
    size_t limit;
    long long slot;
  } cases[] = {
      {"a new record on a full disk", rec('a') + rec('b'), 10, 2},
      {"a new record past a gap", rec('a'), 10, 3},
      {"no room at all", rec('a'), 4, 1},
      {"over the last record, growing the file", rec('a') + "xy", 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::MemoryFile file(c.before, c.limit);
    core::RecordStore store(file, 4);
    EXPECT_FALSE(store.write(c.slot, bytes(rec('N'))));
    EXPECT_EQ(file.bytes(), c.before);  // as it was: no piece of the new record
    EXPECT_EQ(store.error(), "the file is full");
  }
}

TEST(RecordStore, OverARealFileWithItsHandle) {
  tw_test::TempDir dir;
  tw_test::write_file("R.DAT", rec('a'));
  od_testing::attach_memory_caller();
  int h = core::share_open("R.DAT", core::SH_CREATE | core::SH_RDWR);
  ASSERT_GE(h, 0);
  core::HandleFile file(h);
  core::RecordStore store(file, 4);
  EXPECT_TRUE(store.write(2, bytes(rec('c'))));
  EXPECT_EQ(store.count(), 3);
  uint8_t got[4];
  EXPECT_TRUE(store.read(2, got));
  EXPECT_FALSE(store.read(3, got));
  core::share_close(h);
  EXPECT_EQ(tw_test::read_file("R.DAT"), rec('a') + std::string(4, '\0') + rec('c'));
}

TEST(DosText, LineFeedsBecomeCrLfAndRawBytesStayAsTheyAre) {
  std::string out = "old";
  core::DosTextFile t(&out);
  t.raw("\x1b[2J\n");
  t.text("%-5s|%3d\n\n", "ab", 7);
  t.text("%s", std::string(600, 'x').c_str());  // longer than any small buffer
  EXPECT_EQ(out, "old");                        // nothing until commit
  ASSERT_TRUE(t.commit());
  EXPECT_EQ(out, "\x1b[2J\nab   |  7\r\n\r\n" + std::string(600, 'x'));
}

TEST(DosText, AFileIsReplacedWholeOrNotAtAll) {
  tw_test::TempDir dir;
  tw_test::write_file("TOP.ASC", "old");
  {
    core::DosTextFile t("TOP.ASC");
    t.text("new\n");
    EXPECT_EQ(tw_test::read_file("TOP.ASC"), "old");  // untouched while being written
    ASSERT_TRUE(t.commit()) << t.error();
  }
  EXPECT_EQ(tw_test::read_file("TOP.ASC"), "new\r\n");

  // A target that cannot be replaced (here a folder of that name): the
  // failure says why and leaves no temporary file.
  std::filesystem::create_directory("BUSY.ASC");
  std::filesystem::create_directory("BUSY.ASC/x");
  core::DosTextFile t("BUSY.ASC");
  t.text("text\n");
  EXPECT_FALSE(t.commit());
  EXPECT_FALSE(t.error().empty());
  EXPECT_TRUE(std::filesystem::is_directory("BUSY.ASC"));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // TOP.ASC alone
}

}  // namespace
