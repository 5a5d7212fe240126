// PKUNZIP.EXE run as the door runs it, on archives of Info-ZIP's zip and on
// hand-made hostile ones.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "doorlib/spawn.h"
#include "platform/platform.h"
#include "programs_fixture.h"
#include "support/support.h"

namespace fs = std::filesystem;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;
using Words = std::vector<std::string>;

using namespace zip_test;

namespace {

// ------------------------------------------------------------------ PKUNZIP

// A package as a member would receive it, made by Info-ZIP.
void make_package(const std::string& archive) {
  // The package is built in the current folder, and pkg is removed again at the end so that it
  // never shows in the trees the tests compare.
  fs::create_directories("pkg");
  const char* names[] = {"FROMBBS.DAT", "QAX_FC_P.DAT", "QAX_FC_R.DAT", "QAX_FC_M.2",
                         "QAX_FC_M.3",  "QAX_FC.2",     "UPDATE.EXE",   "INTERBBS.CFG"};
  // -j stores bare names without the pkg/ prefix, and -q keeps zip quiet.
  Words args = {"-q", "-j", archive};
  for (const char* n : names) {
    // Each file holds "new " plus its own name. The extraction tests read this back to tell a
    // fresh copy from an "old" one.
    write_file(std::string("pkg/") + n, std::string("new ") + n);
    args.push_back(std::string("pkg/") + n);
  }
  // A fatal assertion here returns only from this helper. The calling test goes on and fails at
  // its own checks.
  ASSERT_EQ(run_captured("zip", args).code, 0);
  fs::remove_all("pkg");
}

TEST(ZipToolPkunzip, DoorCommandLinesExtractTheRightFilesWhereAsked) {
  struct Case {
    Words args;  // after the archive
    std::set<std::string> written;
  };
  // In case 2, QAX_FC*.DAT takes the _P and _R files and QAX_FC*.2 takes QAX_FC_M.2 and QAX_FC.2,
  // all into IN. Case 4 keeps the eight entries minus UPDATE.EXE, QAX_FC.2 and the two QAX_FC*.DAT
  // files, which leaves four.
  const Case cases[] = {
      {{"FROMBBS.DAT"}, {"FROMBBS.DAT"}},
      {{"QAX_FC*.DAT", "QAX_FC*.2", "IN/"}, {"IN/QAX_FC_P.DAT", "IN/QAX_FC_R.DAT", "IN/QAX_FC_M.2", "IN/QAX_FC.2"}},
      // The DOS form, letters in another case, finds the folder IN.
      {{"*.exe", "in\\"}, {"IN/UPDATE.EXE"}},
      {{"-x*.exe", "-xQAX_FC.2", "-xQAX_FC*.DAT"}, {"FROMBBS.DAT", "QAX_FC_M.2", "QAX_FC_M.3", "INTERBBS.CFG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    tw_test::TempDir dir;
    // The archive is made one level above bbs, so it never appears in the tree of bbs compared
    // below.
    fs::create_directories("bbs/IN");
    make_package("FC020304.ABC");
    fs::current_path("bbs");
    // Older copies of everything, to be replaced under -o.
    for (const std::string& f : c.written) write_file(f, "old");

    Words args = {"-o", "../FC020304.ABC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = pkunzip(args);
    EXPECT_EQ(r.code, 0) << r.err;

    std::set<std::string> want = c.written;
    // IN was made beforehand, so it is expected in every case, even when nothing goes into it.
    want.insert("IN");
    EXPECT_EQ(tree("."), want);
    for (const std::string& f : c.written) EXPECT_EQ(read_file(f), "new " + fs::path(f).filename().string()) << f;
  }
}

TEST(ZipToolPkunzip, WithoutOverwriteExistingFilesAreKept) {
  tw_test::TempDir dir;
  make_package("FC1.ABC");
  write_file("FROMBBS.DAT", "old");
  Outcome r = pkunzip({"FC1.ABC", "FROMBBS.DAT", "INTERBBS.CFG"});
  // The refusal is per file. FROMBBS.DAT is named on stderr with exit 5, while INTERBBS.CFG, which
  // did not exist, is still written.
  EXPECT_EQ(r.code, 5);
  EXPECT_NE(r.err.find("FROMBBS.DAT"), std::string::npos) << r.err;
  EXPECT_EQ(read_file("FROMBBS.DAT"), "old");
  EXPECT_EQ(read_file("INTERBBS.CFG"), "new INTERBBS.CFG");
}

TEST(ZipToolPkunzip, NoMatchingEntryIsReported) {
  tw_test::TempDir dir;
  make_package("FC1.ABC");
  Outcome r = pkunzip({"-o", "FC1.ABC", "NOSUCH*.DAT"});
  EXPECT_EQ(r.code, 2);
  EXPECT_FALSE(r.err.empty());
  // A pattern that matches nothing must create no file or folder, leaving only the archive.
  EXPECT_EQ(tree("."), (std::set<std::string>{"FC1.ABC"}));
}

TEST(ZipToolPkunzip, HostileEntriesWriteNothingOutsideAndNothingForThemselves) {
  tw_test::TempDir dir;
  const std::string root = fs::current_path().string();
  fs::create_directories("bbs");
  write_file("victim.txt", "SECRET");
  // The names go in raw: parent steps, backslashes, an absolute path under the test folder, drive
  // forms, a nested path and a folder entry. The modes mark a link whose content is its target, a
  // FIFO and one plain file.
  make_zip("FC9.ABC", {
                          {"../evil", "x"},
                          {"..\\evil2", "x"},
                          {root + "/abs", "x"},
                          {"C:\\x", "x"},
                          {"C:x", "x"},
                          {"sub/dir/x", "x"},
                          {"sub/", ""},
                          {"LINK.DAT", "../victim.txt", 0120777},
                          {"FIFO.DAT", "", 0010644},
                          {"GOOD.DAT", "good", 0100644},
                      });
  fs::current_path("bbs");
  Outcome r = pkunzip({"-o", "../FC9.ABC"});
  // Exit 5 is the same code as a refused overwrite, because some entries were skipped while
  // GOOD.DAT was written.
  EXPECT_EQ(r.code, 5) << r.err;

  // The tree is listed from the folder above bbs, so a file escaping bbs through ../ or the
  // absolute path would show here. Links are listed, not followed.
  EXPECT_EQ(tree(root), (std::set<std::string>{"FC9.ABC", "victim.txt", "bbs", "bbs/GOOD.DAT"}));
  EXPECT_EQ(read_file("GOOD.DAT"), "good");
  EXPECT_EQ(read_file("../victim.txt"), "SECRET");
  // The absolute entry is searched as /abs, the part of root + "/abs" that does not depend on
  // where the temporary folder lies.
  for (const char* name : {"../evil", "..\\evil2", "/abs", "C:\\x", "C:x", "sub/dir/x", "sub/", "LINK.DAT", "FIFO.DAT"})
    EXPECT_NE(r.err.find(name), std::string::npos) << name << " not reported in:\n" << r.err;
}

TEST(ZipToolPkunzip, ReplacesALinkAtTheTargetInsteadOfWritingThroughIt) {
  tw_test::TempDir dir;
  fs::create_directories("bbs");
  write_file("victim.txt", "SECRET");
  make_zip("FC1.ABC", {{"FROMBBS.DAT", "1:2/3\n"}});
  fs::current_path("bbs");
  // The target name already exists as a link to a file outside bbs.
  fs::create_symlink("../victim.txt", "FROMBBS.DAT");

  Outcome r = pkunzip({"-o", "../FC1.ABC", "FROMBBS.DAT"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file("../victim.txt"), "SECRET");
  EXPECT_FALSE(fs::is_symlink("FROMBBS.DAT"));
  EXPECT_EQ(read_file("FROMBBS.DAT"), "1:2/3\n");
}

TEST(ZipToolPkunzip, BadEntryDataLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* what;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"more data than declared", 4, "more data"},
      {"damaged compressed data", 4, "damaged"},
  };
  const std::string data = repeated("league message ", 3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tw_test::TempDir dir;
    make_zip("FC1.ABC", {{"QAX_FC_P.DAT", data}});
    // 100 is far below the real size of the data, so the entry carries more bytes than it
    // declares.
    if (std::string(c.what) == "more data than declared") patch_declared_size("FC1.ABC", 100);
    if (std::string(c.what) == "damaged compressed data") {
      std::string z = read_file("FC1.ABC");
      // 30 bytes of fixed local header plus the 12 of the name QAX_FC_P.DAT, then a quarter of the
      // file further on. Two bytes there are flipped by XOR with 0x55.
      size_t mid = 30 + 12 + z.size() / 4;  // inside the deflated data
      z[mid] = static_cast<char>(z[mid] ^ 0x55);
      z[mid + 1] = static_cast<char>(z[mid + 1] ^ 0x55);
      write_file("FC1.ABC", z);
    }
    write_file("QAX_FC_P.DAT", "old");

    Outcome r = pkunzip({"-o", "FC1.ABC"});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read_file("QAX_FC_P.DAT"), "old");
    // Exactly the archive and the untouched old file must remain, so nothing written during
    // decompression is left after the failure.
    EXPECT_EQ(tree("."), (std::set<std::string>{"FC1.ABC", "QAX_FC_P.DAT"}));
  }
}

// An archiver that stores names in lower case: the entries are found by the
// door's names and written under them.
TEST(ZipToolPkunzip, NamesMatchInAnyCaseAndAreWrittenInUpperCase) {
  tw_test::TempDir dir;
  make_zip("FC1.ABC", {{"frombbs.dat", "1:2/3\n"}, {"qax_fc_m.2", "m"}, {"Qax_14.Ans", "screen"}});
  Outcome r = pkunzip({"-o", "FC1.ABC", "FROMBBS.DAT", "QAX_FC*.2", "*.ANS", "in/"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Entries come out upper-cased, so Qax_14.Ans becomes QAX_14.ANS. The folder in, which did not
  // exist before, is created with the case given.
  EXPECT_EQ(tree("."), (std::set<std::string>{"FC1.ABC", "in", "in/FROMBBS.DAT", "in/QAX_FC_M.2", "in/QAX_14.ANS"}));
  EXPECT_EQ(read_file("in/FROMBBS.DAT"), "1:2/3\n");
}

// Past a limit nothing is written at all (the limits are checked against
// what the archive declares before the first entry is written, and no entry
// is ever written past its declared size); the exit code tells the door.
TEST(ZipToolPkunzip, ArchivesPastTheLimitsWriteNothing) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    Words options;
    const char* message;  // nullptr: within the limits
    uint32_t declared = 0;
  };
  // 1 MiB is 1048576 bytes. Two of these total exactly 2097152, the first case's limit, and one
  // byte more makes the 2097153 the second case expects.
  std::string mib(1024 * 1024, '\0');  // does not deflate
  uint32_t x = 12345;
  // Each byte is the top 8 bits of a linear congruential state, so deflate cannot shrink the data
  // and its ratio stays near 1.
  for (char& ch : mib) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const std::string zeros(8 * 1024 * 1024, '\0');  // deflates about 1000 to 1
  std::vector<Entry> many;
  // 30 one-byte entries, QAX_FC_M.0 to QAX_FC_M.29. This count is within --max-entries=30 and past
  // --max-entries=29.
  for (int i = 0; i < 30; ++i) many.push_back({"QAX_FC_M." + std::to_string(i), "m"});
  // The last case declares 300u << 20 = 314572800 bytes, past the default total of 67108864,
  // though only one mebibyte is stored.
  const Case cases[] = {
      {"total just within", {{"QAX_FC_P.DAT", mib}, {"QAX_FC_M.2", mib}}, {"--max-bytes=2097152"}, nullptr},
      {"total past", {{"QAX_FC_P.DAT", mib}, {"QAX_FC_M.2", mib + "b"}}, {"--max-bytes=2097152"}, "2097153 bytes"},
      {"entries within", many, {"--max-entries=30"}, nullptr},
      {"entries past", many, {"--max-entries=29"}, "30 entries"},
      {"ratio past (default limits)", {{"QAX_FC_P.DAT", zeros}}, {}, "times as many"},
      {"ratio within a higher limit", {{"QAX_FC_P.DAT", zeros}}, {"--max-ratio=5000"}, nullptr},
      {"declared past the default total", {{"QAX_FC_P.DAT", mib}}, {}, "bytes, more than 67108864", 300u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tw_test::TempDir dir;
    make_zip("FC1.ABC", c.entries);
    if (c.declared) patch_declared_size("FC1.ABC", c.declared);
    fs::create_directories("IN");
    // This old copy shows whether anything was written. A refused archive must leave it reading
    // "old".
    write_file("IN/QAX_FC_P.DAT", "old");
    Words args = c.options;
    for (const char* w : {"-o", "FC1.ABC", "IN/"}) args.push_back(w);
    Outcome r = pkunzip(args);
    if (!c.message) {
      EXPECT_EQ(r.code, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Only what existed before the run may remain. Once a limit is passed, not even the entries
    // that would fit are written.
    EXPECT_EQ(tree("."), (std::set<std::string>{"FC1.ABC", "IN", "IN/QAX_FC_P.DAT"}));
    EXPECT_EQ(read_file("IN/QAX_FC_P.DAT"), "old");
  }
  // Both bad option values are expected to end with 1, the usage code seen in
  // HelpAndBadCommandLines.
  EXPECT_EQ(pkunzip({"--max-bytes=0", "FC1.ABC"}).code, 1);
  EXPECT_EQ(pkunzip({"--max-ratio=x", "FC1.ABC"}).code, 1);
}

TEST(ZipToolPkunzip, InputThatIsNoZipArchiveIsRefused) {
  struct Case {
    const char* what;
    std::string archive;
    std::string bytes;  // "" with make=false: the archive is missing
    bool make;
  };
  tw_test::TempDir probe;
  // The real archive is built in a separate folder so the cases can take its first half.
  make_zip("REAL.ZIP", {{"FROMBBS.DAT", repeated("x", 200)}});
  const std::string real = read_file("REAL.ZIP");
  // Cutting the file in half drops the end-of-central-directory record that closes a ZIP file,
  // though the first local header remains.
  const Case cases[] = {
      {"text file", "FC1.ABC", "Hello, this is not a ZIP archive.\r\n", true},
      {"empty file", "FC1.ABC", "", true},
      {"truncated archive", "FC1.ABC", real.substr(0, real.size() / 2), true},
      {"missing archive", "FC1.ABC", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tw_test::TempDir dir;
    if (c.make) write_file(c.archive, c.bytes);
    Outcome r = pkunzip({"-o", c.archive, "FROMBBS.DAT"});
    EXPECT_EQ(r.code, 3);
    EXPECT_FALSE(r.err.empty());
    // The count is 1 for the archive the case wrote and 0 when none was made; nothing else may
    // appear.
    EXPECT_EQ(tree(".").size(), c.make ? 1u : 0u);
  }
}

}  // namespace
