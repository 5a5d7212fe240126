// Drop files: every format and form, line ends, damaged and missing files.
#include "doorlib/dropfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "support/support.h"

using od::DropInfo;
using od::DropKind;

namespace {

// Puts the end of line after every line, the last one included.
std::string join(const std::vector<std::string>& lines, const char* eol) {
  std::string s;
  for (const std::string& l : lines) s += l + eol;
  return s;
}

// Index 5 is the real name, 6 the alias, 8 the minutes, 9 the emulation and 10 the node. The tests
// below overwrite these indexes.
std::vector<std::string> door32_lines(const std::string& software = "Synchronet 3.19",
                                      const std::string& minutes = "45") {
  return {"2", "7", "38400", software, "12", "Ada Lovelace", "Countess", "50", minutes, "1", "3"};
}

// Index 9 is the name, 17 the seconds (2700), 18 the minutes (45), 19 the graphics code, 20 the
// rows, 34 the sysop and 35 the alias.
std::vector<std::string> door_sys_52() {
  std::vector<std::string> l = {"COM1:",
                                "38400",
                                "8",
                                "2",
                                "38400",
                                "Y",
                                "N",
                                "Y",
                                "Y",
                                "Grace Hopper",
                                "Arlington, VA",
                                "555-1212",
                                "555-1313",
                                "",
                                "100",
                                "42",
                                "01/02/26",
                                "2700",
                                "45",
                                "GR",
                                "24",
                                "N",
                                "1",
                                "1",
                                "12/31/99",
                                "7",
                                "Z",
                                "0",
                                "0",
                                "0",
                                "9999",
                                "01/01/70",
                                "C:\\BBS\\",
                                "C:\\BBS\\GEN\\",
                                "The Sysop",
                                "Amazing Grace",
                                "none",
                                "Y",
                                "N",
                                "Y",
                                "7",
                                "0",
                                "01/01/26",
                                "10:00",
                                "09:00",
                                "999",
                                "0",
                                "0",
                                "0",
                                "comment",
                                "0",
                                "0"};
  return l;
}

TEST(Door32, ReadsEveryFieldWithEitherLineEnd) {
  // The same fields must come out whether lines end with CRLF or with LF alone.
  for (const char* eol : {"\r\n", "\n"}) {
    DropInfo d;
    std::string err;
    ASSERT_TRUE(od::parse_door32(join(door32_lines(), eol), &d, &err)) << err;
    EXPECT_EQ(d.comm_type, 2);
    EXPECT_EQ(d.socket_handle, 7);
    EXPECT_EQ(d.caller_name, "Ada Lovelace");
    EXPECT_EQ(d.caller_alias, "Countess");
    EXPECT_EQ(d.minutes_left, 45);
    EXPECT_TRUE(d.ansi);
    EXPECT_FALSE(d.avatar);
    EXPECT_EQ(d.node, 3);
  }
}

// Emulation 0 means no ANSI. 1 means ANSI, 2 adds AVATAR and 3 adds RIP. 4 is ANSI with neither
// extra.
TEST(Door32, EmulationAndWwivSeconds) {
  struct Case {
    std::string emu;
    bool ansi, avatar, rip;
  } emus[] = {{"0", false, false, false},
              {"1", true, false, false},
              {"2", true, true, false},
              {"3", true, false, true},
              {"4", true, false, false}};
  for (const Case& c : emus) {
    auto lines = door32_lines();
    // Index 9 is the emulation line.
    lines[9] = c.emu;
    DropInfo d;
    std::string err;
    ASSERT_TRUE(od::parse_door32(join(lines, "\r\n"), &d, &err));
    EXPECT_EQ(d.ansi, c.ansi) << c.emu;
    EXPECT_EQ(d.avatar, c.avatar) << c.emu;
    EXPECT_EQ(d.rip, c.rip) << c.emu;
  }
  // WWIV software, in any letter case, puts seconds in the minutes field, so 2700 gives 45 and 60
  // gives 1. Other software gives minutes, capped at 1440 and cut down to a whole number. A
  // negative value, text or NaN gives 0.
  struct Minutes {
    std::string software, value;
    int minutes;
  } mins[] = {{"WWIV 5.7", "2700", 45},
              {"wwiv", "60", 1},
              {"Mystic", "2700", 2700},
              {"Mystic", "86400", 1440},
              {"Mystic", "45.9", 45},
              {"Mystic", "-5", 0},
              {"Mystic", "junk", 0},
              // Not numbers, though the C library reads them as such: never past the clamps.
              {"Mystic", "nan", 0},
              {"Mystic", "-NaN", 0},
              {"Mystic", "nan(0x1)", 0}};
  for (const Minutes& m : mins) {
    DropInfo d;
    std::string err;
    ASSERT_TRUE(od::parse_door32(join(door32_lines(m.software, m.value), "\n"), &d, &err));
    EXPECT_EQ(d.minutes_left, m.minutes) << m.software << " " << m.value;
  }
}

TEST(Door32, AliasStandsInForAMissingRealName) {
  auto lines = door32_lines();
  // A blank real name, so the alias "Countess" is used in its place.
  lines[5] = "";
  DropInfo d;
  std::string err;
  ASSERT_TRUE(od::parse_door32(join(lines, "\r\n"), &d, &err));
  EXPECT_EQ(d.caller_name, "Countess");
}

// The 31-line form stops before indexes 34 and 35, so the sysop and alias come back empty. The
// node, name, minutes and rows read the same in both forms.
TEST(DoorSys, FullAndShortGapForms) {
  auto full = door_sys_52();
  for (size_t count : {52u, 31u}) {
    std::vector<std::string> lines(full.begin(), full.begin() + static_cast<long>(count));
    DropInfo d;
    std::string err;
    ASSERT_TRUE(od::parse_door_sys(join(lines, "\r\n"), &d, &err)) << count;
    EXPECT_EQ(d.caller_name, "Grace Hopper");
    EXPECT_EQ(d.node, 2);
    EXPECT_TRUE(d.ansi);
    EXPECT_EQ(d.minutes_left, 45);
    EXPECT_EQ(d.rows, 24);
    EXPECT_EQ(d.sysop_name, count == 52 ? "The Sysop" : "");
    EXPECT_EQ(d.caller_alias, count == 52 ? "Amazing Grace" : "");
  }
}

TEST(DoorSys, GraphicsLineAndWwivPort) {
  struct Case {
    const char* g;
    bool ansi, rip;
  } cases[] = {
      {"GR", true, false}, {"NG", false, false}, {"7E", false, false}, {"RIP", true, true}, {"gr", true, false}};
  for (const Case& c : cases) {
    auto lines = door_sys_52();
    lines[0] = "COM0";  // WWIV writes no colon
    lines[19] = c.g;
    // With the minutes line at 0, the 2700 seconds give 45 minutes, and seconds_left keeps the
    // 2700.
    lines[18] = "0";  // no minutes: the seconds line counts
    DropInfo d;
    std::string err;
    ASSERT_TRUE(od::parse_door_sys(join(lines, "\n"), &d, &err)) << c.g;
    EXPECT_EQ(d.ansi, c.ansi) << c.g;
    EXPECT_EQ(d.rip, c.rip) << c.g;
    EXPECT_EQ(d.minutes_left, 45) << c.g;
    EXPECT_EQ(d.seconds_left, 45 * 60) << c.g;
  }
}

// 42 seconds divide down to 0 whole minutes, but seconds_left holds 42 so the time limit is kept.
TEST(DoorSys, LessThanAMinuteInSecondsIsStillALimit) {
  // Seconds alone, under a minute: no minutes to speak of, but not "no limit".
  auto lines = door_sys_52();
  lines[17] = "42";
  lines[18] = "0";
  DropInfo d;
  std::string err;
  ASSERT_TRUE(od::parse_door_sys(join(lines, "\r\n"), &d, &err)) << err;
  EXPECT_EQ(d.minutes_left, 0);
  EXPECT_EQ(d.seconds_left, 42);
}

// The six lines are name, node, baud, minutes, graphics and one more. Graphics "G" gives ANSI; "M"
// does not.
TEST(DoorSys, SixLineForm) {
  DropInfo d;
  std::string err;
  ASSERT_TRUE(od::parse_door_sys("Alan Turing\r\n0\r\n2400\r\n30\r\nG\r\nA\r\n", &d, &err)) << err;
  EXPECT_EQ(d.caller_name, "Alan Turing");
  EXPECT_EQ(d.minutes_left, 30);
  EXPECT_TRUE(d.ansi);
  EXPECT_EQ(d.node, 0);
  ASSERT_TRUE(od::parse_door_sys("Alan Turing\n0\n2400\n30\nM\nS\n", &d, &err));
  EXPECT_FALSE(d.ansi);
}

TEST(Dorinfo, NamesGraphicsAndNodeFromTheFileName) {
  std::string text = join(
      {"The Board", "Sysop", "Smith", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "DOE", "Town", "1", "100", "30", "-1"},
      "\r\n");
  DropInfo d;
  std::string err;
  // The node comes from the number passed in, here 4, not from any line of the file.
  ASSERT_TRUE(od::parse_dorinfo(text, 4, &d, &err));
  EXPECT_EQ(d.bbs_name, "The Board");
  EXPECT_EQ(d.sysop_name, "Sysop Smith");
  EXPECT_EQ(d.caller_name, "JOHN DOE");
  EXPECT_TRUE(d.ansi);
  EXPECT_EQ(d.minutes_left, 30);
  EXPECT_EQ(d.node, 4);
  // One-word names: blank, or the NLN placeholder; graphics 2 is colour too.
  for (const char* last : {"", "NLN"}) {
    std::string t2 = join({"B", "S", "", "COM0", "0 BAUD,N,8,1", "0", "Zed", last, "", "2", "10", "5"}, "\n");
    ASSERT_TRUE(od::parse_dorinfo(t2, 1, &d, &err));
    EXPECT_EQ(d.caller_name, "Zed");
    EXPECT_EQ(d.sysop_name, "S");
    EXPECT_TRUE(d.ansi);
  }
}

// Index 1 is the alias, 2 the real name, 8 and 9 the columns and rows, and 15 the seconds
// (2225.78). The fraction is dropped to give 2225 seconds, and 2225 / 60 gives 37 minutes. No
// field sets the node, so it stays 0.
TEST(ChainTxt, FieldsAndDecimalSeconds) {
  std::vector<std::string> l = {"5",         "Alias",       "Real Name",    "",           "33",      "M",     "12.5",
                                "01/01/26",  "80",          "25",           "100",        "0",       "0",     "1",
                                "1",         "2225.78",     "C:\\GFILES\\", "C:\\DATA\\", "LOG.TXT", "38400", "1",
                                "Chain BBS", "Chain Sysop", "36000",        "120",        "0",       "0",     "0",
                                "0",         "8N1"};
  DropInfo d;
  std::string err;
  ASSERT_TRUE(od::parse_chain_txt(join(l, "\r\n"), &d, &err));
  EXPECT_EQ(d.caller_name, "Real Name");
  EXPECT_EQ(d.caller_alias, "Alias");
  EXPECT_EQ(d.cols, 80);
  EXPECT_EQ(d.rows, 25);
  EXPECT_TRUE(d.ansi);
  EXPECT_EQ(d.minutes_left, 37);
  EXPECT_EQ(d.seconds_left, 2225);
  EXPECT_EQ(d.bbs_name, "Chain BBS");
  EXPECT_EQ(d.sysop_name, "Chain Sysop");
  EXPECT_EQ(d.node, 0);
}

TEST(DropFiles, DamagedFilesAreRefusedWithAReason) {
  struct Case {
    const char* what;
    DropKind kind;
    std::string text;
  } cases[] = {
      {"empty DOOR32.SYS", DropKind::kDoor32, ""},
      {"short DOOR32.SYS", DropKind::kDoor32, "2\r\n7\r\n"},
      {"DOOR32.SYS without names", DropKind::kDoor32, "0\n-1\n0\nX\n1\n\n\n10\n30\n1\n1\n"},
      {"empty DOOR.SYS", DropKind::kDoorSys, ""},
      {"short DOOR.SYS", DropKind::kDoorSys, "COM1:\r\n38400\r\n8\r\n"},
      {"DOOR.SYS without a name", DropKind::kDoorSys, "COM1:\n1\n8\n1\n1\nY\nN\nY\nY\n\n"},
      {"short DORINFO", DropKind::kDorinfo, "BBS\nSysop\n"},
      {"short CHAIN.TXT", DropKind::kChainTxt, "1\n"},
      {"binary garbage", DropKind::kDoor32, std::string("\x00\x01\x02\xff\xfe", 5)},
  };
  // Every damaged case must fail and must also fill err. The default branch covers kChainTxt.
  for (const Case& c : cases) {
    DropInfo d;
    std::string err;
    bool ok = false;
    switch (c.kind) {
      case DropKind::kDoor32:
        ok = od::parse_door32(c.text, &d, &err);
        break;
      case DropKind::kDoorSys:
        ok = od::parse_door_sys(c.text, &d, &err);
        break;
      case DropKind::kDorinfo:
        ok = od::parse_dorinfo(c.text, 1, &d, &err);
        break;
      default:
        ok = od::parse_chain_txt(c.text, &d, &err);
        break;
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
}

TEST(DropFiles, ControlBytesAndLongNamesAreCleaned) {
  auto lines = door32_lines();
  // The name holds ESC and BEL bytes, and 60 x characters take it past the length cap.
  lines[5] = std::string("Evil\x1b[2J\x07Name") + std::string(60, 'x');
  DropInfo d;
  std::string err;
  ASSERT_TRUE(od::parse_door32(join(lines, "\r\n"), &d, &err));
  EXPECT_EQ(d.caller_name.find('\x1b'), std::string::npos);
  EXPECT_EQ(d.caller_name.find('\x07'), std::string::npos);
  EXPECT_LE(d.caller_name.size(), 35u);
  // Only the control bytes are dropped, so "[2J" stays as text, and the whole name is cut to at
  // most 35 characters.
  EXPECT_EQ(d.caller_name.substr(0, 10), "Evil[2JNam");
}

TEST(FindDropFile, FolderSearchOrderAndCase) {
  tw_test::TempDir dir;
  std::filesystem::create_directory("drop");
  DropKind kind;
  // An empty folder, a missing folder and an empty path each give "".
  EXPECT_EQ(od::find_drop_file("drop", 1, &kind), "");
  EXPECT_EQ(kind, DropKind::kNone);
  EXPECT_EQ(od::find_drop_file("nowhere", 1, &kind), "");
  EXPECT_EQ(od::find_drop_file("", 1, &kind), "");

  tw_test::write_file("drop/chain.txt", "x");
  // Files are added in rising order of preference, so each new one must win. The found name keeps
  // its case on disk, and DIRSEP joins it to the folder.
  EXPECT_EQ(od::find_drop_file("drop", 3, &kind), "drop" DIRSEP "chain.txt");
  EXPECT_EQ(kind, DropKind::kChainTxt);
  tw_test::write_file("drop/Dorinfo1.Def", "x");
  // No DORINFO3 file exists yet, so node 3 falls back to Dorinfo1.Def.
  EXPECT_EQ(od::find_drop_file("drop", 3, &kind), "drop" DIRSEP "Dorinfo1.Def");
  EXPECT_EQ(kind, DropKind::kDorinfo);
  tw_test::write_file("drop/DORINFO3.DEF", "x");
  // With a trailing slash on the folder no second separator is added, and the node's DORINFO3.DEF
  // beats DORINFO1.
  EXPECT_EQ(od::find_drop_file("drop/", 3, &kind), "drop/DORINFO3.DEF");
  tw_test::write_file("drop/DORINFOB.DEF", "x");
  // Node 11 looks for DORINFOB.DEF.
  EXPECT_EQ(od::find_drop_file("drop", 11, &kind), "drop" DIRSEP "DORINFOB.DEF");
  tw_test::write_file("drop/Door.Sys", "x");
  EXPECT_EQ(od::find_drop_file("drop", 3, &kind), "drop" DIRSEP "Door.Sys");
  EXPECT_EQ(kind, DropKind::kDoorSys);
  tw_test::write_file("drop/door32.sys", "x");
  // door32.sys beats every other name.
  EXPECT_EQ(od::find_drop_file("drop", 3, &kind), "drop" DIRSEP "door32.sys");
  EXPECT_EQ(kind, DropKind::kDoor32);
  // A file named on the command line is taken as it is.
  EXPECT_EQ(od::find_drop_file("drop/Door.Sys", 3, &kind), "drop/Door.Sys");
  EXPECT_EQ(kind, DropKind::kDoorSys);
}

TEST(ReadDropFile, NodeFromDorinfoNameAndMissingFile) {
  tw_test::TempDir dir;
  tw_test::write_file("DORINFO5.DEF", "BBS\nSys\nOp\nCOM1\n9600 BAUD,N,8,1\n0\nAnn\nLee\nX\n0\n10\n20\n");
  DropInfo d;
  std::string err;
  ASSERT_TRUE(od::read_drop_file("DORINFO5.DEF", DropKind::kDorinfo, &d, &err)) << err;
  // Node 5 comes from the digit in the file name DORINFO5.DEF. Graphics "0" leaves ANSI off.
  EXPECT_EQ(d.node, 5);
  EXPECT_EQ(d.caller_name, "Ann Lee");
  EXPECT_FALSE(d.ansi);
  EXPECT_FALSE(od::read_drop_file("MISSING.SYS", DropKind::kDoor32, &d, &err));
  // The error for a missing file names that file.
  EXPECT_NE(err.find("MISSING.SYS"), std::string::npos);
}

}  // namespace
