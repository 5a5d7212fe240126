// The ANSI/AVATAR interpreter behind od_disp_emu and od_send_file, and
// od_spawn's command lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "doorlib/opendoor.h"
#include "doorlib/spawn.h"
#include "doorlib/testing.h"
#include "support/support.h"

namespace {

const od::Screen& scr() { return od_testing::screen(); }

TEST(Interpreter, AnsiCursorColourAndErase) {
  // Attaching a fresh memory caller gives the test a blank screen model and the attribute 0x07.
  od_testing::attach_memory_caller();
  // The erase-screen after the junk wipes it, so row 1 ends empty; 5;10H puts Hello in columns 10
  // to 14, X in 15 and Y in 16.
  od_disp_emu("junk\x1b[2J\x1b[5;10HHello\x1b[1;33;44mX\x1b[0mY", true);
  EXPECT_EQ(od_testing::row(1), "");
  EXPECT_EQ(od_testing::row(5), "         HelloXY");
  // Bold yellow on blue: foreground 3 plus bright 8 gives 0x0E, blue background 1 in the high
  // nibble gives 0x10, so 0x1E; the reset before Y brings back 0x07.
  EXPECT_EQ(scr().at(5, 15).attr, 0x1E);
  EXPECT_EQ(scr().at(5, 16).attr, 0x07);
  // Relative moves, with and without counts, stop at the edges.
  od_disp_emu(
      "\x1b[H\x1b[3B\x1b[2C"
      "a\x1b[A"
      "b\x1b[D\x1b[D"
      "c\x1b[99D"
      "d\x1b[99A\x1b[0C"
      "e",
      true);
  // Traced: home, three down and two right put a at (4,3); one up puts b at (3,4); two left put c
  // at (3,3); 99 left stops at column 1 for d; 99 up stops at row 1, and a zero count still moves
  // one column, so e lands at (1,3).
  EXPECT_EQ(od_testing::row(1), "  e");
  EXPECT_EQ(od_testing::row(3), "d cb");
  EXPECT_EQ(od_testing::row(4), "  a");
  // Save and restore the cursor; erase to the end of the line in the current colour.
  od_disp_emu("\x1b[10;5H\x1b[s\x1b[20;1Hxx\x1b[u!\x1b[41m\x1b[K", true);
  // The restore returns to (10,5), so ! lands in column 5 whatever was written on row 20.
  EXPECT_EQ(od_testing::row(10), "    !");
  // Only the background bits are checked: the erase fills from column 6 through 80 with the red
  // background set just before it.
  EXPECT_EQ(scr().at(10, 6).attr & 0x70, 0x40);
  EXPECT_EQ(scr().at(10, 80).attr & 0x70, 0x40);
}

TEST(Interpreter, SgrTable) {
  struct Case {
    const char* seq;
    int attr;
  } cases[] = {
      {"\x1b[0m", 0x07},       {"\x1b[m", 0x07},      {"\x1b[31m", 0x04},      {"\x1b[1;31m", 0x0C},
      {"\x1b[1;31;22m", 0x04}, {"\x1b[5;32m", 0x82},  {"\x1b[5;25m", 0x07},    {"\x1b[7m", 0x70},
      {"\x1b[34;47;7m", 0x17}, {"\x1b[44;39m", 0x17}, {"\x1b[1;44;49m", 0x0F}, {"\x1b[;1m", 0x0F},
      {"\x1b[36;1m", 0x0B},
  };
  // Worked cases: 1;31 is red 4 plus bright 8, 0x0C; 22 cancels the bold; 5 adds blink 0x80 and 25
  // removes it; 7 swaps the nibbles, so blue on white 0x71 becomes 0x17; 39 and 49 restore only
  // the foreground or the background default; an empty parameter before 1 counts as a reset.
  for (const Case& c : cases) {
    // Attaching anew per case starts every sequence from 0x07, so no attribute carries over from
    // the previous case.
    od_testing::attach_memory_caller();
    od_disp_emu(c.seq, true);
    od_disp_emu("Z", true);
    // The Z written after the sequence carries the resulting attribute; c.seq + 1 leaves the
    // escape byte out of the failure message.
    EXPECT_EQ(scr().at(1, 1).attr, c.attr) << c.seq + 1;
  }
}

TEST(Interpreter, SequencesSplitBetweenCallsAndOddOnes) {
  od_testing::attach_memory_caller();
  // The parser keeps a half-read sequence across calls, so the colour still reaches X in the next
  // call.
  od_disp_emu("\x1b[1;", true);
  od_disp_emu("31mX", true);
  EXPECT_EQ(scr().at(1, 1).attr, 0x0C);
  // Private modes, ESC c and a cursor position report are swallowed without drawing, clearing or
  // moving, so the letters end up side by side on row 1.
  od_disp_emu(
      "\x1b[?25l\x1b[=7hY\x1b"
      "cZ\x1b[12;40R!",
      true);
  EXPECT_EQ(od_testing::row(1), "XYZ!");
}

TEST(Interpreter, EndOfFileMarkStopsTheText) {
  od_testing::attach_memory_caller();
  // Nothing after the 0x1A mark is drawn.
  od_disp_emu("shown\x1aSAUCE00 record", true);
  EXPECT_EQ(od_testing::screen_text(), "shown\n");
}

TEST(Interpreter, Avatar) {
  od_testing::attach_memory_caller();
  // The form feed clears the screen and leaves attribute 0x03, which the next text inherits.
  od_disp_emu("old\x0c", true);
  EXPECT_EQ(od_testing::screen_text(), "");
  EXPECT_EQ(od_testing::terminal().attr(), 0x03);
  od_disp_emu(
      "\x16\x08\x03\x05"
      "A\x16\x01\x1e"
      "B\x19\xc4\x05"
      "C\x16\x02"
      "D",
      true);
  EXPECT_EQ(od_testing::row(3),
            "    AB\xc4\xc4\xc4\xc4\xc4"
            "CD");
  EXPECT_EQ(scr().at(3, 5).attr, 0x03);
  EXPECT_EQ(scr().at(3, 6).attr, 0x1E);
  // 0x9E is B's 0x1E with the blink bit 0x80 added before C.
  EXPECT_EQ(scr().at(3, 13).attr, 0x9E);
  // Moves one cell at a time, and clear to the end of the line.
  od_disp_emu(
      "\x16\x08\x05\x05"
      "x\x16\x03"
      "u\x16\x04\x16\x05"
      "d\x16\x06"
      "r\x16\x08\x03\x07\x16\x07",
      true);
  // Traced: x at (5,5); up to (4,6) for u; down and left to (5,6) for d; right to (5,8) for r;
  // then a move to (3,7) and a clear to end of line cut row 3 back to "    AB".
  EXPECT_EQ(od_testing::row(4), "     u");
  EXPECT_EQ(od_testing::row(5), "    xd r");
  EXPECT_EQ(od_testing::row(3), "    AB");
}

TEST(Interpreter, AnsiArtReachesOtherTerminalsInTheirOwnTongue) {
  const char* art = "\x1b[2J\x1b[3;5H\x1b[1;32mGreen\x1b[0m\r\n\x1b[44mBlue";
  od_testing::CallerOptions avatar;
  avatar.avatar = true;
  od::MemoryChannel& a = od_testing::attach_memory_caller(avatar);
  od_disp_emu(art, true);
  od_testing::terminal().flush();
  EXPECT_EQ(a.output().find('\x1b'), std::string::npos);
  // The AVATAR caller gets no escape byte at all: bold green, 0x0A, arrives as an AVATAR
  // set-attribute code just before the word.
  EXPECT_NE(a.output().find("\x16\x01\x0a"
                            "Green"),
            std::string::npos);
  EXPECT_EQ(od_testing::row(3), "    Green");

  od_testing::CallerOptions plain;
  plain.ansi = false;
  od::MemoryChannel& p = od_testing::attach_memory_caller(plain);
  od_disp_emu(art, true);
  od_testing::terminal().flush();
  EXPECT_EQ(p.output().find('\x1b'), std::string::npos);
  // With ANSI off, colours and moves are dropped, but text and line ends still reach the caller.
  EXPECT_NE(p.output().find("Green\r\nBlue"), std::string::npos);
}

TEST(SendFile, ShowsFilesWithEitherLineEndAndReportsMissingOnes) {
  tw_test::TempDir dir;
  od_testing::attach_memory_caller();
  // The file mixes LF and CR LF and ends without a line end; all three lines still show.
  tw_test::write_file("A.ASC", "one\ntwo\r\nthree");
  EXPECT_TRUE(od_send_file("A.ASC"));
  EXPECT_EQ(od_testing::screen_text(), "one\ntwo\nthree\n");
  EXPECT_FALSE(od_send_file("MISSING.ANS"));
  EXPECT_FALSE(od_send_file(""));
}

// ---------------------------------------------------------------- od_spawn

struct SplitCase {
  const char* line;
  std::vector<std::string> words;
  bool discard;
};

// A trailing >NUL, with or without a space and in either case, sets discard_output and leaves the
// words; quoted it stays a word and >NULL is kept; quotes join with adjacent text, an empty pair
// gives an empty word, and shell punctuation stays literal.
const SplitCase kSplits[] = {
    {"PKZIP.EXE -ex -m OUT/X.ZIP OUT/*.* >NUL", {"PKZIP.EXE", "-ex", "-m", "OUT/X.ZIP", "OUT/*.*"}, true},
    {"copy a b > nul", {"copy", "a", "b"}, true},
    {"prog \"two words\" x\"y z\"w", {"prog", "two words", "xy zw"}, false},
    {"prog \"\" end", {"prog", "", "end"}, false},
    {"prog \">NUL\"", {"prog", ">NUL"}, false},
    {"  prog\t a   b  ", {"prog", "a", "b"}, false},
    {"prog >NULL", {"prog", ">NULL"}, false},
    {"prog a;b $(x) `y` |z &", {"prog", "a;b", "$(x)", "`y`", "|z", "&"}, false},
    {"", {}, false},
};

class SpawnSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SpawnSplit, Words) {
  const SplitCase& c = GetParam();
  od::SpawnCommand cmd = od::split_command_line(c.line);
  EXPECT_EQ(cmd.words, c.words) << c.line;
  EXPECT_EQ(cmd.discard_output, c.discard) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Table, SpawnSplit, ::testing::ValuesIn(kSplits));

class Spawn : public ::testing::Test {
 protected:
  tw_test::TempDir dir;
  std::string old_path;
  void SetUp() override {
    od_testing::attach_memory_caller();
    // The script goes under bin, and that bin is put first on PATH so the bare name SHOWARGS.EXE
    // finds it; its exit status 3 serves the last test.
    std::filesystem::create_directory("bin");
    // A program that writes its arguments, one per line, to ARGS.OUT and
    // says something on its output.
    tw_test::write_file("bin/SHOWARGS.EXE",
                        "#!/bin/sh\n: > ARGS.OUT\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> ARGS.OUT; done\n"
                        "echo spoken\nexit 3\n");
    chmod("bin/SHOWARGS.EXE", 0755);
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.path() + "/bin:" + old_path).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path.c_str(), 1); }
};

TEST_F(Spawn, RunsTheProgramWithLiteralArguments) {
  tw_test::write_file("a.zip", "");
  tw_test::write_file("b.zip", "");
  // Although a.zip and b.zip exist, *.zip arrives unexpanded and no shell runs, so nothing creates
  // PWNED; $(touch PWNED) splits at its space into two plain words.
  EXPECT_TRUE(od_spawn("SHOWARGS.EXE *.zip \"two words\" a;touch${IFS}PWNED $(touch PWNED) `touch PWNED` >NUL"));
  EXPECT_EQ(tw_test::read_file("ARGS.OUT"), "*.zip\ntwo words\na;touch${IFS}PWNED\n$(touch\nPWNED)\n`touch\nPWNED`\n");
  EXPECT_FALSE(tw_test::exists("PWNED"));
}

TEST_F(Spawn, NamesThatLookLikeShellAreJustNames) {
  for (const char* line : {"touch;x PWNED", "$(touch PWNED)", "`touch PWNED`", "SHOWARGS.EXE;touch PWNED",
                           "|touch PWNED", "SHOWARGS.EXE&&touch PWNED", "NOSUCHPROGRAM.EXE"}) {
    // Each first word is looked up whole, punctuation included, as a program name; none exists, so
    // every call fails.
    EXPECT_FALSE(od_spawn(line)) << line;
  }
  EXPECT_FALSE(tw_test::exists("PWNED"));
  // No ARGS.OUT shows that SHOWARGS.EXE never ran from a name with text attached.
  EXPECT_FALSE(tw_test::exists("ARGS.OUT"));
  EXPECT_FALSE(od_spawn(""));
  EXPECT_FALSE(od_spawn(nullptr));
}

TEST_F(Spawn, NulDiscardsTheOutput) {
  // Capture what the child writes on our standard output.
  fflush(stdout);
  // Standard output goes to stdout.txt for both runs and is restored afterwards; the fflush calls
  // keep buffered bytes on the right side of each switch.
  int saved = dup(1);
  int fd = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  close(fd);
  od_control.connection = OdConnection::kLocal;
  bool quiet = od_spawn("SHOWARGS.EXE x >NUL");
  bool loud = od_spawn("SHOWARGS.EXE y");
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  EXPECT_TRUE(quiet);
  EXPECT_TRUE(loud);
  // Only the run without >NUL leaves its line, so one "spoken" appears.
  EXPECT_EQ(tw_test::read_file("stdout.txt"), "spoken\n");
}

TEST_F(Spawn, ChildOutputNeverReachesARemoteCaller) {
  // On a stdio door our standard output is the caller's line.
  fflush(stdout);
  int saved = dup(1);
  int fd = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  close(fd);
  od_control.connection = OdConnection::kStdio;
  bool ran = od_spawn("SHOWARGS.EXE y");
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  EXPECT_TRUE(ran);
  EXPECT_EQ(tw_test::read_file("stdout.txt"), "");
}

TEST_F(Spawn, PathsWithASeparatorAreTakenAsTheyAre) {
  // A name with a slash is used as a path, not searched on PATH, so the missing nobin folder makes
  // the second call fail.
  EXPECT_TRUE(od_spawn("bin/SHOWARGS.EXE p"));
  EXPECT_EQ(tw_test::read_file("ARGS.OUT"), "p\n");
  EXPECT_FALSE(od_spawn("nobin/SHOWARGS.EXE p"));
}

TEST_F(Spawn, CopyIsDoneInProcess) {
  // The source is over 65536 bytes and holds a NUL, so the copy must be byte-exact and not stop at
  // a zero.
  std::string big(70000, 'x');
  big[12345] = '\0';
  tw_test::write_file("SRC.ZIP", big);
  EXPECT_TRUE(od_spawn("copy SRC.ZIP DST.ZIP >NUL"));
  EXPECT_EQ(tw_test::read_file("DST.ZIP"), big);
  EXPECT_TRUE(od_spawn("COPY \"SRC.ZIP\" DST.ZIP"));  // replaces
  EXPECT_EQ(tw_test::read_file("DST.ZIP"), big);
  // Into a folder, under the same name.
  std::filesystem::create_directory("OUTBOUND");
  EXPECT_TRUE(od_spawn("copy SRC.ZIP OUTBOUND"));
  EXPECT_EQ(tw_test::read_file("OUTBOUND/SRC.ZIP"), big);
  // Failures: missing source, wrong word count, a file onto itself.
  EXPECT_FALSE(od_spawn("copy NONE.ZIP X.ZIP"));
  EXPECT_FALSE(tw_test::exists("X.ZIP"));
  EXPECT_FALSE(od_spawn("copy SRC.ZIP"));
  // ./SRC.ZIP names the source itself; the call fails and leaves the source whole.
  EXPECT_FALSE(od_spawn("copy SRC.ZIP ./SRC.ZIP"));
  EXPECT_EQ(tw_test::read_file("SRC.ZIP"), big);
}

TEST_F(Spawn, ExitCodeOfTheChildIsNotAFailure) {
  // The script exits with status 3, yet od_spawn still returns true.
  EXPECT_TRUE(od_spawn("SHOWARGS.EXE"));
  EXPECT_TRUE(tw_test::exists("ARGS.OUT"));
}

}  // namespace
