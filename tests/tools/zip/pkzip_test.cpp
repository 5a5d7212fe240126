// PKZIP.EXE run as the door runs it, checked against Info-ZIP's unzip; and
// both archivers on odd names and command lines.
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

// ------------------------------------------------------------------ PKZIP

TEST(ZipToolPkzip, MovesEveryFileOfAFolderIntoAStandardArchive) {
  tw_test::TempDir dir;
  fs::create_directories("OUT/SUB");
  fs::create_directories("OUTBOUND");
  const std::string big = repeated("player record line ", 4000);
  write_file("OUT/QAX_FC_P.DAT", big);
  write_file("OUT/QAX_FC_M.3", "message");
  // Three bytes including NULs, given an explicit length so the string does not end at the first
  // zero.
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
  // Exit 2 and no archive file at all when the pattern matches nothing.
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("no files"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty("OUTBOUND"));
}

TEST(ZipToolPkzip, UpdateReplacesSameNameInAnyCaseAndKeepsTheRest) {
  tw_test::TempDir dir;
  write_file("fromBBS.dat", "1:1/1\n");
  write_file("KEEP.DAT", "keep me");
  // Info-ZIP stores the mixed-case name fromBBS.dat. The file on disk is then replaced by
  // FROMBBS.DAT with new content.
  ASSERT_EQ(run_captured("zip", {"-q", "PKG.ZIP", "fromBBS.dat", "KEEP.DAT"}).code, 0);
  fs::remove("fromBBS.dat");
  write_file("FROMBBS.DAT", "2:5/7\n");
  write_file("NEW.DAT", "new");

  // There are two separate -u runs. The first must replace the mixed-case entry and the second
  // must add a name the archive lacks.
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
  // Garbage where the archive belongs gives 3, the code PKUNZIP gives for input that is no ZIP. A
  // missing archive folder gives 4.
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
    // The file stays held for 700 ms after the parent starts PKZIP, so the second write lands
    // while PKZIP is running.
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
  // "first second" shows PKZIP took the file only after the child released it, then deleted it.
  EXPECT_EQ(run_captured("unzip", {"-p", "OUTBOUND/TEMPFILE.ZIP", "QAX_FC_M.2"}).out, "first second");
  EXPECT_EQ(run_captured("unzip", {"-p", "OUTBOUND/TEMPFILE.ZIP", "QAX_FC_M.3"}).out, "waiting ");
  EXPECT_FALSE(exists("OUT/QAX_FC_M.2"));
  EXPECT_FALSE(exists("OUT/QAX_FC_M.3"));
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
    // The words reach the program as its arguments, the first being its name, so no shell splits
    // or interprets them.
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
    // The cast to unsigned char is what std::toupper needs for chars with the top bit set. For
    // example, "it's" becomes "IT'S".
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
  // Each line quotes a path with a blank and ends in >NUL. The second line extracts from the
  // archive the first one made.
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
  // The slash form of help is accepted as well as -?.
  r = pkunzip({"/?"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Exit codes"), std::string::npos);
  r = pkzip({"-ex", "A.ZIP"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Usage"), std::string::npos);
  // An archive alone is a valid PKUNZIP line, as in the hostile-entries test, so the usage error
  // here comes from -q.
  r = pkunzip({"-q", "A.ZIP"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Usage"), std::string::npos);
}

}  // namespace
