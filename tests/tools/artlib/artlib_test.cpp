// The screen-library builder: what it writes, the door reads back exactly.
#include "tools/artlib/artlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"
#include "tools/artlib/screen_snapshot.h"

namespace fs = std::filesystem;
using artlib_test::expect_same_screen;
using artlib_test::show_on_fresh_caller;
using tw_test::read_file;
using tw_test::TempDir;
using tw_test::write_file;

namespace {

struct Result {
  int rc;
  std::string out, err;
};

Result tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int rc = artlib::run(args, out, err);
  return {rc, out.str(), err.str()};
}

std::vector<std::string> library_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string bytes = read_file(path);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    std::string l = bytes.substr(start, lf - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    start = lf == std::string::npos ? bytes.size() : lf + 1;
  }
  return lines;
}

// Shows `name` once from the loose file in loose/ and once from the library
// in the working folder, and compares the caller's screens.
void expect_library_matches_loose(const std::string& name, bool ansi) {
  auto loose = show_on_fresh_caller(name, ansi, "loose" DIRSEP);
  auto packed = show_on_fresh_caller(name, ansi, "." DIRSEP);
  ASSERT_EQ(loose.shown, 1) << name << " loose";
  ASSERT_EQ(packed.shown, 1) << name << " from the library";
  expect_same_screen(packed.screen, loose.screen, name + (ansi ? " (ANSI)" : " (plain)"));
}

// A line of n coloured cells, every third one a blank: an escape code
// before every cell. Cut into library lines in the wrong place, a code
// breaks or a blank is lost (the door drops trailing blanks).
std::string colourful(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "\x1b[" + std::to_string(41 + i % 7) + "m" + (i % 3 == 2 ? ' ' : static_cast<char>('A' + i % 26));
  return s;
}

}  // namespace

TEST(ArtLibrary, EveryDefaultScreenShowsFromTheLibraryAsFromItsFile) {
  TempDir dir;
  fs::create_directory("loose");
  std::vector<std::pair<std::string, bool>> screens;
  for (const auto& e : fs::directory_iterator(tw_test::source_dir() + "/data")) {
    std::string ext = e.path().extension().string();
    if (ext != ".ANS" && ext != ".ASC") continue;
    fs::copy_file(e.path(), fs::path("loose") / e.path().filename());
    screens.emplace_back(e.path().stem().string(), ext == ".ANS");
  }
  ASSERT_GE(screens.size(), 2u);
  Result r = tool({"build", "loose"});
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_TRUE(fs::exists("QAX_ANS.ART"));
  ASSERT_TRUE(fs::exists("QAX_ASC.ART"));
  for (const auto& [name, ansi] : screens) expect_library_matches_loose(name, ansi);
}

TEST(ArtLibrary, AwkwardLinesSurviveTheLibrary) {
  TempDir dir;
  fs::create_directory("loose");
  // ANSI: lines with a colour code per cell (far over 263 bytes; shifted so
  // that a careless cut falls on every kind of byte),
  // blanks before a line end, a line ended by a bare LF, a line ending in
  // "R5" (scrambled it would start like a screen header), a NUL, and a SAUCE
  // record after the end-of-file mark.
  std::string ans;
  for (int shift = 0; shift < 18; ++shift) ans += std::string(shift, '>') + colourful(60) + "\r\n";
  ans += "\x1b[44mblue   \x1b[0m   \r\n" + std::string("bare LF\n") + std::string("nul\0byte\r\n", 10) + colourful(40) +
         "\x1b[0mR5" +
         "\x1a"
         "SAUCE00 not a picture";
  write_file("loose/ODD.ANS", ans);
  // Plain: "R5" at the end of a line, an empty line, trailing blanks, LF alone.
  write_file("loose/ODD.ASC", "xR5\r\n\r\nwith blanks   \r\nlf only\nR5\r\n");
  // A second screen in each library, so that the reader must stop at it.
  write_file("loose/NEXT.ANS", "\x1b[1;33mnext screen\x1b[0m\r\n");
  write_file("loose/NEXT.ASC", "next screen\r\n");

  Result r = tool({"build", "loose/ODD.ANS", "loose/NEXT.ANS", "loose/ODD.ASC", "loose/NEXT.ASC"});
  ASSERT_EQ(r.rc, 0) << r.err;
  for (const char* lib : {"QAX_ANS.ART", "QAX_ASC.ART"}) {
    int headers = 0;
    for (const std::string& l : library_lines(lib)) {
      EXPECT_LE(l.size(), core::kLibraryLineMax) << lib;
      if (l.size() >= 2 && l[0] == '@' && l[1] == '#') ++headers;
    }
    EXPECT_EQ(headers, 2) << lib << ": a screen line was stored so that it reads as a header";
  }
  expect_library_matches_loose("ODD", true);
  expect_library_matches_loose("NEXT", true);
  expect_library_matches_loose("ODD", false);
  expect_library_matches_loose("NEXT", false);
}

TEST(ArtLibrary, RefusesWhatItCannotStoreAndWritesNothing) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"BAD.ANS", "ok\r\nbad \x1f byte\r\n", "line 2: byte 0x1F cannot be stored"},
      {"BAD.ASC", "fine\r\n\x12\r\n", "line 2: byte 0x12 cannot be stored"},
      {"LONG.ASC", std::string(300, 'x') + "\r\n", "line 1 is longer than 263 bytes"},
      {"NOSPLIT.ANS", std::string(300, ' ') + "x\r\n", "no place where it can be split"},
      {"ENDS.ANS", "text\r\nlast   ", "ends in blanks without a line end"},
      {"SIXTEEN_CHARS_XX.ANS", "x\r\n", "longer than 15 characters"},
      {"PICTURE.GIF", "GIF89a", "not a screen file"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file("GOOD.ANS", "good\r\n");
    ASSERT_EQ(tool({"build", "GOOD.ANS"}).rc, 0);
    std::string before = read_file("QAX_ANS.ART");
    write_file(c.file, c.bytes);
    Result r = tool({"build", "GOOD.ANS", c.file});
    EXPECT_EQ(r.rc, 1) << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
    EXPECT_EQ(read_file("QAX_ANS.ART"), before) << c.file << ": the library changed";
    EXPECT_FALSE(fs::exists("QAX_ASC.ART")) << c.file;
  }
}

TEST(ArtLibrary, RefusesTwoScreensOfOneNameAndMissingFiles) {
  TempDir dir;
  fs::create_directory("a");
  fs::create_directory("b");
  write_file("a/MENU.ANS", "one\r\n");
  write_file("b/menu.ans", "two\r\n");
  Result r = tool({"build", "a/MENU.ANS", "b/menu.ans"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("already given by a/MENU.ANS"), std::string::npos) << r.err;
  r = tool({"build", "a/MENU.ANS", "nowhere.ANS"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("nowhere.ANS: no such file"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists("QAX_ANS.ART"));
  EXPECT_EQ(tool({"frobnicate"}).rc, 2);
  EXPECT_EQ(tool({"build"}).rc, 2);
}

TEST(ArtLibrary, AddReplacesOneScreenAndKeepsTheOthersAsTheyWere) {
  TempDir dir;
  fs::create_directory("loose");
  write_file("loose/ONE.ANS", "\x1b[1;36mfirst one\x1b[0m\r\n");
  write_file("loose/TWO.ANS", "\x1b[1;35mtwo\x1b[0m\r\n");
  ASSERT_EQ(tool({"build", "loose/ONE.ANS", "loose/TWO.ANS"}).rc, 0);
  std::vector<std::string> before = library_lines("QAX_ANS.ART");

  // Names match without regard to case, as the door looks them up.
  write_file("loose/one.ANS", "\x1b[1;32mthe new one\x1b[0m\r\nand a second line\r\n");
  write_file("loose/THREE.ANS", "three\r\n");
  Result r = tool({"add", "loose/one.ANS", "loose/THREE.ANS"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("one replaced"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("THREE added"), std::string::npos) << r.out;

  // TWO's header and line are untouched.
  std::vector<std::string> after = library_lines("QAX_ANS.ART");
  ASSERT_GE(before.size(), 4u);
  EXPECT_NE(std::find(after.begin(), after.end(), before[2]), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), before[3]), after.end());
  expect_library_matches_loose("one", true);
  expect_library_matches_loose("TWO", true);
  expect_library_matches_loose("THREE", true);
}

TEST(ArtLibrary, ListAndExtractGiveBackTheScreens) {
  TempDir dir;
  std::string ans = "\x1b[1;33mhello\x1b[0m\r\n" + colourful(70) + "\r\n\x1b[0m";
  write_file("HELLO.ANS", ans);
  write_file("HELLO.ASC", "hello  \nworld\r\n");
  ASSERT_EQ(tool({"build", "-d", ".", "HELLO.ANS", "HELLO.ASC"}).rc, 0);

  Result r = tool({"list", "QAX_ANS.ART", "QAX_ASC.ART"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("QAX_ANS.ART (ANS): 1 screen"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HELLO"), std::string::npos) << r.out;

  fs::create_directory("out");
  r = tool({"extract", "-d", "out", "QAX_ANS.ART"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(read_file("out/HELLO.ANS"), ans);
  r = tool({"extract", "-d", "out", "QAX_ASC.ART", "hello"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(read_file("out/HELLO.ASC"), "hello\r\nworld\r\n");

  // An existing file is kept unless -f is given.
  write_file("out/HELLO.ASC", "mine");
  r = tool({"extract", "-d", "out", "QAX_ASC.ART"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("use -f"), std::string::npos) << r.err;
  EXPECT_EQ(read_file("out/HELLO.ASC"), "mine");
  EXPECT_EQ(tool({"extract", "-f", "-d", "out", "QAX_ASC.ART"}).rc, 0);
  EXPECT_EQ(read_file("out/HELLO.ASC"), "hello\r\nworld\r\n");

  // RIP scripts go through the same way, long lines included.
  std::string rip = "!|*|W00|c0F|L00000HZ0H" + std::string(400, 'k') + "|#|#|#\r\n";
  write_file("SCRIPT.RIP", rip);
  ASSERT_EQ(tool({"build", "SCRIPT.RIP"}).rc, 0);
  ASSERT_EQ(tool({"extract", "-d", "out", "QAX_RIP.ART"}).rc, 0);
  EXPECT_EQ(read_file("out/SCRIPT.RIP"), rip);

  r = tool({"extract", "QAX_ANS.ART", "NOSUCH"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("no screen NOSUCH"), std::string::npos) << r.err;
}

TEST(ArtLibrary, ExtractKeepsHostileNamesInsideTheFolder) {
  TempDir dir;
  fs::create_directory("out");
  for (const char* name : {"../EVIL", "/tmp/EVIL", ".hidden"}) {
    artlib::Library lib;
    lib.kind = artlib::Kind::kAsc;
    artlib::Screen s;
    s.name = name;
    s.lines = {"boo"};
    lib.screens.push_back(s);
    write_file("QAX_ASC.ART", artlib::encode_library(lib));
    Result r = tool({"extract", "-d", "out", "QAX_ASC.ART"});
    EXPECT_EQ(r.rc, 1) << name;
    EXPECT_NE(r.err.find("cannot be used as a file name"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists("EVIL.ASC"));
  EXPECT_FALSE(fs::exists("/tmp/EVIL.ASC"));
  EXPECT_TRUE(fs::is_empty("out"));
}

namespace {

TEST(ArtLibrary, AFolderBuildLeavesTheDoorsBulletinsOutUnlessAsked) {
  TempDir dir;
  fs::create_directory("door");
  for (const char* f : {"QAX_FC_1.ANS", "TOP15PLY.ANS", "LST15BBS.ASC", "BBSTIMES.ANS", "top15bbs.asc"})
    write_file(std::string("door/") + f, "\x1b[0mscreen\r\n");
  Result r = tool({"build", "door"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("the bulletins are left out (-b takes them in): BBSTIMES.ANS LST15BBS.ASC TOP15PLY.ANS "
                       "top15bbs.asc"),
            std::string::npos)
      << r.err;
  r = tool({"list", "QAX_ANS.ART"});
  EXPECT_NE(r.out.find("QAX_ANS.ART (ANS): 1 screen"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists("QAX_ASC.ART"));

  // Asked for: with -b, or named one by one.
  ASSERT_EQ(tool({"build", "-b", "door"}).rc, 0);
  EXPECT_NE(tool({"list", "QAX_ANS.ART"}).out.find("3 screens"), std::string::npos);
  ASSERT_EQ(tool({"build", "door/TOP15PLY.ANS"}).rc, 0);
  EXPECT_NE(tool({"list", "QAX_ANS.ART"}).out.find("TOP15PLY"), std::string::npos);
}

}  // namespace
