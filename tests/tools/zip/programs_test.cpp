// PKZIP.EXE and PKUNZIP.EXE run as the door runs them, checked against
// Info-ZIP's zip and unzip and against hand-made hostile archives.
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
#include "support/support.h"

namespace fs = std::filesystem;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;
using Words = std::vector<std::string>;

namespace {

// code is the program's exit status, and out and err are its captured standard output and error.
// The -1 is only the default before run_captured fills it.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Wraps s in single quotes for a POSIX shell, turning each embedded quote into '\'' (close,
// escaped quote, reopen). For example, it's becomes 'it'\''s', and nothing inside is expanded.
std::string sh_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs a program with its output captured. The capture files lie outside the
// test's directory, so they never show up in it.
Outcome run_captured(const std::string& program, const Words& args) {
  // The counter plus the process id make each call's capture names distinct, both within one test
  // process and across processes running at once.
  static int serial = 0;
  std::string base = fs::temp_directory_path().string() + "/tw-zip-capture-" + std::to_string(plat::process_id()) +
                     "-" + std::to_string(serial++);
  std::string cmd = sh_quote(program);
  for (const std::string& a : args) cmd += " " + sh_quote(a);
  // The shell writes the program's exit status into .rc, so code is that exit value rather than
  // the wait status std::system returns.
  cmd += " >" + sh_quote(base + ".out") + " 2>" + sh_quote(base + ".err") + "; echo $? >" + sh_quote(base + ".rc");
  int ignored = std::system(cmd.c_str());
  (void)ignored;
  Outcome r;
  // std::atoi reads the number and stops at the newline echo wrote after it.
  r.code = std::atoi(read_file(base + ".rc").c_str());
  r.out = read_file(base + ".out");
  r.err = read_file(base + ".err");
  // The files are removed after reading so captures do not build up in the temporary folder.
  for (const char* ext : {".out", ".err", ".rc"}) fs::remove(base + ext);
  return r;
}

// Both tools run from the folder of built test binaries, through the same shell line as any other
// program.
Outcome pkzip(const Words& args) { return run_captured(tw_test::bin_dir() + "/PKZIP.EXE", args); }
Outcome pkunzip(const Words& args) { return run_captured(tw_test::bin_dir() + "/PKUNZIP.EXE", args); }

// Entry names as Info-ZIP lists them, in archive order.
Words unzip_names(const std::string& archive) {
  // -Z1 makes unzip print one bare entry name per line.
  Outcome r = run_captured("unzip", {"-Z1", archive});
  Words names;
  size_t start = 0;
  // Splits on newlines and drops empty pieces, keeping a last name that has no newline. For
  // example, "A\nB\n" gives {"A", "B"}.
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    if (end > start) names.push_back(r.out.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// unzip -t reads and checks the data of every entry, exiting 0 only when it finds no error.
bool unzip_test_ok(const std::string& archive) { return run_captured("unzip", {"-t", archive}).code == 0; }

// Every file, folder and link below `root`, as relative paths.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> out;
  // Links are listed as themselves, not followed, so nothing outside root is walked through them.
  // A root that does not exist makes the iterator throw.
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
  return out;
}

// One entry to build: the name exactly as stored and the data as its content, which for a link is
// its target.
struct Entry {
  std::string name;
  std::string data;
  uint32_t unix_mode = 0;  // 0: leave libzip's default attributes
};

// Writes an archive with libzip, names exactly as given.
void make_zip(const std::string& path, const std::vector<Entry>& entries) {
  int err = 0;
  // ZIP_TRUNCATE makes an existing file at path start empty instead of being added to.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const Entry& e : entries) {
    // The 0 means libzip does not free the buffer. libzip reads it when zip_close writes the
    // archive, so each e.data must outlive that call, as the caller's vector does.
    zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    ASSERT_NE(src, nullptr);
    // ZIP_FL_ENC_RAW keeps the name bytes as given, so names like ../evil or C:\x are stored
    // unchanged.
    zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(idx, 0) << e.name;
    if (e.unix_mode)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, e.unix_mode << 16);
  }
  // A fatal assertion here returns only from make_zip; the calling test goes on to its own checks.
  ASSERT_EQ(zip_close(za), 0);
}

void put32(std::string& s, size_t at, uint32_t v) {
  // Writes v little-endian, as ZIP fields are stored. For example, v = 100 writes 0x64, 0, 0, 0.
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Changes the declared uncompressed size of the archive's only entry, in the
// local header and in the central directory.
void patch_declared_size(const std::string& path, uint32_t size) {
  std::string z = read_file(path);
  // These are the signatures of the first local header and the first central-directory header.
  // With a single entry, each is its only one.
  size_t local = z.find(std::string("PK\x03\x04", 4));
  size_t central = z.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  // Offset 22 in a local header and offset 24 in a central header hold the uncompressed size, so
  // both places get the new value.
  put32(z, local + 22, size);
  put32(z, central + 24, size);
  write_file(path, z);
}

std::string repeated(const std::string& line, int times) {
  std::string s;
  // Each line carries its index, so no two lines are alike. For example, repeated("x", 2) gives
  // "x0\nx1\n".
  for (int i = 0; i < times; ++i) s += line + std::to_string(i) + "\n";
  return s;
}

// ------------------------------------------------------------------ PKZIP

TEST(ZipToolPkzip, MovesEveryFileOfAFolderIntoAStandardArchive) {
  tw_test::TempDir dir;
  fs::create_directories("OUT/SUB");
  fs::create_directories("OUTBOUND");
  const std::string big = repeated("player record line ", 4000);
  write_file("OUT/QAX_FC_P.DAT", big);
  write_file("OUT/QAX_FC_M.3", "message");
  write_file("OUT/QAX_FC_R.DAT", std::string("\0\1\2", 3));
  // A file one folder down checks that *.* takes only the files directly in OUT.
  write_file("OUT/SUB/INNER.DAT", "not stored: folders are not walked");

  // -m deletes each stored file from OUT after the archive is written, and -ex asks for the
  // strongest compression.
  Outcome r = pkzip({"-ex", "-m", "OUTBOUND/TEMPFILE.ZIP", "OUT/*.*"});
  ASSERT_EQ(r.code, 0) << r.err;

  EXPECT_TRUE(unzip_test_ok("OUTBOUND/TEMPFILE.ZIP"));
  // Bare names only, in name order.
  EXPECT_EQ(unzip_names("OUTBOUND/TEMPFILE.ZIP"), (Words{"QAX_FC_M.3", "QAX_FC_P.DAT", "QAX_FC_R.DAT"}));
  EXPECT_EQ(run_captured("unzip", {"-p", "OUTBOUND/TEMPFILE.ZIP", "QAX_FC_P.DAT"}).out, big);
  // -ex: the big file is deflated at the best level.
  EXPECT_NE(run_captured("unzip", {"-v", "OUTBOUND/TEMPFILE.ZIP"}).out.find("Defl:X"), std::string::npos);
  // OUT is empty but for its subfolder, which stays untouched.
  EXPECT_EQ(tree("OUT"), (std::set<std::string>{"SUB", "SUB/INNER.DAT"}));
}

TEST(ZipToolPkzip, DosFormPathsWork) {
  tw_test::TempDir dir;
  fs::create_directories("OUT");
  fs::create_directories("OUTBOUND");
  write_file("OUT/QAX_FC_M.2", "m");
  // Backslash separators appear in both the archive path and the pattern, as a DOS door line gives
  // them.
  Outcome r = pkzip({"-ex", "-m", "OUTBOUND\\TEMPFILE.ZIP", "OUT\\*.*"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(unzip_names("OUTBOUND/TEMPFILE.ZIP"), (Words{"QAX_FC_M.2"}));
  EXPECT_FALSE(exists("OUT/QAX_FC_M.2"));
}

TEST(ZipToolPkzip, EmptyFolderMakesNoArchive) {
  tw_test::TempDir dir;
  fs::create_directories("OUT");
  fs::create_directories("OUTBOUND");
  Outcome r = pkzip({"-ex", "-m", "OUTBOUND/TEMPFILE.ZIP", "OUT/*.*"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("no files"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty("OUTBOUND"));
}

TEST(ZipToolPkzip, UpdateReplacesSameNameInAnyCaseAndKeepsTheRest) {
  tw_test::TempDir dir;
  write_file("fromBBS.dat", "1:1/1\n");
  write_file("KEEP.DAT", "keep me");
  // Info-ZIP stores the mixed-case name fromBBS.dat. It is then replaced on disk by FROMBBS.DAT
  // with new content.
  ASSERT_EQ(run_captured("zip", {"-q", "PKG.ZIP", "fromBBS.dat", "KEEP.DAT"}).code, 0);
  fs::remove("fromBBS.dat");
  write_file("FROMBBS.DAT", "2:5/7\n");
  write_file("NEW.DAT", "new");

  Outcome r = pkzip({"-ex", "-u", "PKG.ZIP", "FROMBBS.DAT"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = pkzip({"-ex", "-u", "PKG.ZIP", "NEW.DAT"});
  ASSERT_EQ(r.code, 0) << r.err;

  EXPECT_TRUE(unzip_test_ok("PKG.ZIP"));
  // The replaced entry is listed under the new upper-case name, with no second copy of
  // fromBBS.dat.
  EXPECT_EQ(unzip_names("PKG.ZIP"), (Words{"FROMBBS.DAT", "KEEP.DAT", "NEW.DAT"}));
  EXPECT_EQ(run_captured("unzip", {"-p", "PKG.ZIP", "FROMBBS.DAT"}).out, "2:5/7\n");
  EXPECT_EQ(run_captured("unzip", {"-p", "PKG.ZIP", "KEEP.DAT"}).out, "keep me");
  // Without -m the files stay.
  EXPECT_TRUE(exists("FROMBBS.DAT"));
  EXPECT_TRUE(exists("NEW.DAT"));
}

TEST(ZipToolPkzip, MoveDeletesNothingWhenTheArchiveIsNotWritten) {
  struct Case {
    const char* what;
    std::string archive;
    bool make_garbage;
    int code;
  };
  // Garbage where the archive belongs gives 3, and a missing archive folder gives 4.
  const Case cases[] = {
      {"archive is not a ZIP", "OUTBOUND/TEMPFILE.ZIP", true, 3},
      {"archive folder is missing", "NOWHERE/TEMPFILE.ZIP", false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tw_test::TempDir dir;
    fs::create_directories("OUT");
    fs::create_directories("OUTBOUND");
    write_file("OUT/QAX_FC_M.2", "precious");
    if (c.make_garbage) write_file(c.archive, "this is no archive");
    Outcome r = pkzip({"-ex", "-m", c.archive, "OUT/*.*"});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_FALSE(r.err.empty());
    // Under -m the source would be deleted only after a written archive, so here it must survive.
    EXPECT_EQ(read_file("OUT/QAX_FC_M.2"), "precious");
    if (c.make_garbage) {
      EXPECT_EQ(read_file(c.archive), "this is no archive");
    }
  }
}

TEST(ZipToolPkzip, MoveWaitsForANodeStillWritingAFileAndLosesNothing) {
  tw_test::TempDir dir;
  fs::create_directories("OUT");
  fs::create_directories("OUTBOUND");
  write_file("OUT/QAX_FC_M.3", "waiting ");
  // Another node appends to a file of OUT, holding it as the door's writers do.
  int ready[2];
  // The pipe lets the parent wait until the child holds the file and has written its first part.
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::OpenError err;
    int h = plat::open_shared("OUT/QAX_FC_M.2", plat::kWrite | plat::kCreate | plat::kAppend, plat::Share::kExclusive,
                              &err);
    // _exit skips destructors and exit handlers, so the child's copy of TempDir does not remove
    // the folder the parent still uses.
    if (h < 0) _exit(1);
    plat::write_handle(h, "first", 5);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    // The file stays held after PKZIP starts, so the second write lands while PKZIP runs.
    plat::sleep_ms(700);
    plat::write_handle(h, " second", 7);
    plat::close_handle(h);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  Outcome r = pkzip({"-ex", "-m", "OUTBOUND/TEMPFILE.ZIP", "OUT/*.*"});
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(r.code, 0) << r.err;
  // "first second" shows PKZIP took the file only after the child released it.
  EXPECT_EQ(run_captured("unzip", {"-p", "OUTBOUND/TEMPFILE.ZIP", "QAX_FC_M.2"}).out, "first second");
  EXPECT_EQ(run_captured("unzip", {"-p", "OUTBOUND/TEMPFILE.ZIP", "QAX_FC_M.3"}).out, "waiting ");
  EXPECT_FALSE(exists("OUT/QAX_FC_M.2"));
  EXPECT_FALSE(exists("OUT/QAX_FC_M.3"));
}

// ------------------------------------------------------------------ PKUNZIP

// A package as a member would receive it, made by Info-ZIP.
void make_package(const std::string& archive) {
  fs::create_directories("pkg");
  const char* names[] = {"FROMBBS.DAT", "QAX_FC_P.DAT", "QAX_FC_R.DAT", "QAX_FC_M.2",
                         "QAX_FC_M.3",  "QAX_FC.2",     "UPDATE.EXE",   "INTERBBS.CFG"};
  // -j stores bare names without the pkg/ prefix.
  Words args = {"-q", "-j", archive};
  for (const char* n : names) {
    // Each file holds "new " plus its own name, which the tests read back to tell fresh copies
    // from "old" ones.
    write_file(std::string("pkg/") + n, std::string("new ") + n);
    args.push_back(std::string("pkg/") + n);
  }
  ASSERT_EQ(run_captured("zip", args).code, 0);
  fs::remove_all("pkg");
}

TEST(ZipToolPkunzip, DoorCommandLinesExtractTheRightFilesWhereAsked) {
  struct Case {
    Words args;  // after the archive
    std::set<std::string> written;
  };
  // Case 4 keeps the eight entries minus UPDATE.EXE, QAX_FC.2 and the two QAX_FC*.DAT files, which
  // leaves four.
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
    fs::create_directories("bbs/IN");
    // The archive is made one level above bbs, so it stays out of the compared tree.
    make_package("FC020304.ABC");
    fs::current_path("bbs");
    // Older copies of everything, to be replaced under -o.
    for (const std::string& f : c.written) write_file(f, "old");

    Words args = {"-o", "../FC020304.ABC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = pkunzip(args);
    EXPECT_EQ(r.code, 0) << r.err;

    std::set<std::string> want = c.written;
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
  // The refusal is per file, so INTERBBS.CFG, which did not exist, is still written.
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
  EXPECT_EQ(tree("."), (std::set<std::string>{"FC1.ABC"}));
}

TEST(ZipToolPkunzip, HostileEntriesWriteNothingOutsideAndNothingForThemselves) {
  tw_test::TempDir dir;
  const std::string root = fs::current_path().string();
  fs::create_directories("bbs");
  write_file("victim.txt", "SECRET");
  // The names go in raw and reach PKUNZIP as written. The modes mark a link whose content is its
  // target, a FIFO and one plain file.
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
  EXPECT_EQ(r.code, 5) << r.err;

  // The tree is listed from the folder above bbs, so anything escaping bbs would show here.
  EXPECT_EQ(tree(root), (std::set<std::string>{"FC9.ABC", "victim.txt", "bbs", "bbs/GOOD.DAT"}));
  EXPECT_EQ(read_file("GOOD.DAT"), "good");
  EXPECT_EQ(read_file("../victim.txt"), "SECRET");
  // The absolute entry is searched as /abs, the part that does not depend on where the temporary
  // folder lies.
  for (const char* name : {"../evil", "..\\evil2", "/abs", "C:\\x", "C:x", "sub/dir/x", "sub/", "LINK.DAT", "FIFO.DAT"})
    EXPECT_NE(r.err.find(name), std::string::npos) << name << " not reported in:\n" << r.err;
}

TEST(ZipToolPkunzip, ReplacesALinkAtTheTargetInsteadOfWritingThroughIt) {
  tw_test::TempDir dir;
  fs::create_directories("bbs");
  write_file("victim.txt", "SECRET");
  make_zip("FC1.ABC", {{"FROMBBS.DAT", "1:2/3\n"}});
  fs::current_path("bbs");
  fs::create_symlink("../victim.txt", "FROMBBS.DAT");

  Outcome r = pkunzip({"-o", "../FC1.ABC", "FROMBBS.DAT"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file("../victim.txt"), "SECRET");
  // The link was replaced by a plain file rather than followed.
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
    if (std::string(c.what) == "more data than declared") patch_declared_size("FC1.ABC", 100);
    if (std::string(c.what) == "damaged compressed data") {
      std::string z = read_file("FC1.ABC");
      // 30 bytes of fixed local header plus the 12 of the name QAX_FC_P.DAT, then a quarter of the
      // file further on.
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
    // Exactly the archive and the old file must remain, so nothing written during decompression is
    // left.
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
  // Entries come out upper-cased while the created folder keeps the case given.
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
  // Two mebibytes total exactly 2097152, the limit. One byte more makes the 2097153 the second
  // case expects.
  std::string mib(1024 * 1024, '\0');  // does not deflate
  uint32_t x = 12345;
  // Keeping the top 8 bits of each linear congruential state leaves deflate nothing to shrink.
  for (char& ch : mib) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const std::string zeros(8 * 1024 * 1024, '\0');  // deflates about 1000 to 1
  std::vector<Entry> many;
  for (int i = 0; i < 30; ++i) many.push_back({"QAX_FC_M." + std::to_string(i), "m"});
  // The last case declares 300u << 20 = 314572800 bytes, past the default 67108864, with only one
  // mebibyte stored.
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
    // Past any limit, not even the entries that would fit are written.
    EXPECT_EQ(tree("."), (std::set<std::string>{"FC1.ABC", "IN", "IN/QAX_FC_P.DAT"}));
    EXPECT_EQ(read_file("IN/QAX_FC_P.DAT"), "old");
  }
  // Both bad option values are expected to end with 1, the usage code.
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
  make_zip("REAL.ZIP", {{"FROMBBS.DAT", repeated("x", 200)}});
  const std::string real = read_file("REAL.ZIP");
  // Cutting the file in half drops the end-of-central-directory record that closes a ZIP file.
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
    // The count is 1 for the archive the case wrote and 0 when none was made.
    EXPECT_EQ(tree(".").size(), c.make ? 1u : 0u);
  }
}

// ------------------------------------------------------------------ both

// Names as od_spawn hands them over: plain words, never seen by a shell.
TEST(ZipToolBoth, OddNamesArePlainNames) {
  // Each name carries characters a shell treats specially. The file PWNED would appear only if a
  // shell ran one of them.
  const std::string odd[] = {"with blank",     "quote\"d",      "it's",   "semi;colon touch PWNED",
                             "$(touch PWNED)", "`touch PWNED`", "a&b|c>d"};
  for (const std::string& s : odd) {
    SCOPED_TRACE(s);
    tw_test::TempDir dir;
    fs::create_directories("OUT " + s);
    write_file("OUT " + s + "/" + s + ".DAT", "data " + s);
    const std::string archive = s + ".ZIP";
    int status = -1;
    // The words reach the program as its arguments, the first being its name, so no shell
    // interprets them.
    ASSERT_TRUE(plat::run_program(tw_test::bin_dir() + "/PKZIP.EXE",
                                  {"PKZIP.EXE", "-ex", "-m", archive, "OUT " + s + "/*.*"}, true, &status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::is_empty("OUT " + s));
    EXPECT_EQ(unzip_names(archive), (Words{s + ".DAT"}));

    ASSERT_TRUE(plat::run_program(tw_test::bin_dir() + "/PKUNZIP.EXE",
                                  {"PKUNZIP.EXE", "-o", archive, s + ".DAT", "IN " + s + "/"}, true, &status));
    EXPECT_EQ(status, 0);
    // Written under the DOS form of its name; the folder keeps its own.
    std::string upper = s;
    // The cast to unsigned char is what std::toupper needs for chars with the top bit set.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(read_file("IN " + s + "/" + upper + ".DAT"), "data " + s);
    EXPECT_FALSE(exists("PWNED"));
  }
}

TEST(ZipToolBoth, DoorCommandLineThroughTheSpawnSplit) {
  tw_test::TempDir dir;
  fs::create_directories("OUT");
  fs::create_directories("OUT BOX");
  write_file("OUT/QAX_FC_M.2", "m");
  const std::string lines[] = {
      "PKZIP.EXE -ex -m \"OUT BOX/$(touch PWNED);`touch PWNED`.ZIP\" OUT/*.* >NUL",
      "PKUNZIP.EXE -o \"OUT BOX/$(touch PWNED);`touch PWNED`.ZIP\" QAX_FC*.2 \"IN; touch PWNED/\" "
      ">NUL",
  };
  for (const std::string& line : lines) {
    // The line is split into words with the quotes removed, and >NUL becomes a request to discard
    // output.
    od::SpawnCommand cmd = od::split_command_line(line);
    ASSERT_TRUE(cmd.discard_output);
    int status = -1;
    ASSERT_TRUE(plat::run_program(tw_test::bin_dir() + "/" + cmd.words[0], cmd.words, true, &status));
    EXPECT_EQ(status, 0) << line;
  }
  EXPECT_TRUE(unzip_test_ok("OUT BOX/$(touch PWNED);`touch PWNED`.ZIP"));
  EXPECT_EQ(read_file("IN; touch PWNED/QAX_FC_M.2"), "m");
  EXPECT_FALSE(exists("PWNED"));
}

TEST(ZipToolBoth, HelpAndBadCommandLines) {
  tw_test::TempDir dir;
  Outcome r = pkzip({"-?"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Exit codes"), std::string::npos);
  r = pkunzip({"/?"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Exit codes"), std::string::npos);
  r = pkzip({"-ex", "A.ZIP"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Usage"), std::string::npos);
  // An archive alone is a valid PKUNZIP line, so the usage error comes from -q.
  r = pkunzip({"-q", "A.ZIP"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Usage"), std::string::npos);
}

}  // namespace
