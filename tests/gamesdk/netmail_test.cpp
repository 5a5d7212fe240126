// The netmail layer: addresses, the stored-message header and text, message
// numbers, the result codes and the files SendNetmail leaves behind.
#include "gamesdk/netmail.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "support/support.h"

namespace fs = std::filesystem;
using tw_test::read_file;
using tw_test::TempDir;
using tw_test::write_file;

namespace {

// Handed to set_netmail_clock, so every header written in these tests carries the same date text.
plat::LocalTime fixed_clock() {
  plat::LocalTime t{};
  t.year = 2004;
  t.month = 3;
  t.day = 5;
  t.hour = 7;
  t.minute = 8;
  t.second = 9;
  return t;
}

// The same name serves as sender, recipient and program name. The tests read these fields back
// from the written headers.
core::LeagueInfo league_info(const std::string& netmail_dir) {
  core::LeagueInfo info;
  info.this_node_address = "1:234/56";
  info.program_name = "QAX_FC League ABC";
  info.netmail_dir = netmail_dir;
  info.recipient_name = "QAX_FC League ABC";
  info.sender_name = "QAX_FC League ABC";
  info.subject = "/tmp/OUTBOUND/FC034512.ABC";
  return info;
}

core::LinkEntry link(const std::string& address, int16_t number) {
  core::LinkEntry e;
  e.address = address;
  e.bbs_number = number;
  e.name = "BBS " + std::to_string(number);
  return e;
}

struct StoredMessage {
  gamesdk::NetmailHeader header;
  std::string text;  // everything after the header, the NUL included
};

// Splits a written message file into its header, unpacked from the first kNetmailHeaderSize bytes,
// and the text after it. A file shorter than the header records a failure and returns an empty
// message, so the unpack never reads past the bytes that were read.
StoredMessage read_message(const std::string& path) {
  std::string bytes = read_file(path);
  StoredMessage m;
  EXPECT_GE(bytes.size(), gamesdk::kNetmailHeaderSize) << path;
  if (bytes.size() < gamesdk::kNetmailHeaderSize) return m;
  gamesdk::unpack_netmail_header(reinterpret_cast<const uint8_t*>(bytes.data()), &m.header);
  m.text = bytes.substr(gamesdk::kNetmailHeaderSize);
  return m;
}

// Sorted, so the expected lists do not depend on the order the directory is listed in.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a memory caller for screen output, the fixed clock, and a netmail directory made
// by a relative path. TearDown passes nullptr to the clock hook so the fixed time does not reach
// later tests.
class NetmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    od_testing::attach_memory_caller();
    gamesdk::set_netmail_clock(fixed_clock);
    fs::create_directory("netmail");
  }
  void TearDown() override { gamesdk::set_netmail_clock(nullptr); }
  TempDir dir_;
};

}  // namespace

// Three forms are read: zone:net/node.point, zone:net/node with point 0, and net/node with zone 0.
// Numbers are cut to 16 bits, so net 70000 becomes 70000 - 65536 = 4464. Every field is seeded
// with 0xBEEF, so the rows that fail show that a failed parse writes zero to all four fields.
TEST(NetmailAddressTest, ReadsTheThreeFormsAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
    uint16_t zone, net, node, point;
  } cases[] = {
      {"1:234/78.9", true, 1, 234, 78, 9},
      {"1:234/56", true, 1, 234, 56, 0},
      {"234/78", true, 0, 234, 78, 0},
      {"2:5020/1042@fidonet", true, 2, 5020, 1042, 0},  // text after a complete form is ignored
      {"1:234/56.", true, 1, 234, 56, 0},               // no point number: the second form
      {"1:70000/2", true, 1, 4464, 2, 0},               // kept to 16 bits
      {"1:2", false, 0, 0, 0, 0},
      {"-1:2/3", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
      {"fidonet", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    gamesdk::NetmailAddress a;
    a.zone = a.net = a.node = a.point = 0xBEEF;
    EXPECT_EQ(gamesdk::parse_netmail_address(c.text, &a), c.ok) << c.text;
    EXPECT_EQ(a.zone, c.zone) << c.text;
    EXPECT_EQ(a.net, c.net) << c.text;
    EXPECT_EQ(a.node, c.node) << c.text;
    EXPECT_EQ(a.point, c.point) << c.text;
  }
}

// Numbers far past 16 bits must not spill into the guard words on either side. The size check ties
// this to four 16-bit fields with no padding.
TEST(NetmailAddressTest, NeverWritesOutsideItsFourFields) {
  struct Guarded {
    uint16_t before = 0xAAAA;
    gamesdk::NetmailAddress address;
    uint16_t after = 0x5555;
  } g;
  gamesdk::parse_netmail_address("99999999:99999999/99999999.99999999", &g.address);
  EXPECT_EQ(g.before, 0xAAAA);
  EXPECT_EQ(g.after, 0x5555);
  EXPECT_EQ(sizeof(gamesdk::NetmailAddress), 8u);
}

// The header is 190 bytes. from sits at offset 0 and to at 36, 36 bytes each. subject sits at 72
// and takes 72 bytes, up to 143. date sits at 144 and takes 20 bytes. Then come thirteen 16-bit
// words from 164 in the loop's field order, so attribute, the twelfth, lands at 186. The 0xEE fill
// shows that padding bytes are written rather than left as they were.
TEST(NetmailHeaderTest, PacksEveryFieldAtItsOffset) {
  gamesdk::NetmailHeader h;
  std::strcpy(h.from, "From Name");
  std::strcpy(h.to, "To Name");
  std::strcpy(h.subject, "subject");
  std::strcpy(h.date, "05 Mar 04  07:08:09");
  uint16_t v = 0x0101;
  for (uint16_t* f : {&h.times_read, &h.dest_node, &h.orig_node, &h.cost, &h.orig_net, &h.dest_net, &h.dest_zone,
                      &h.orig_zone, &h.dest_point, &h.orig_point, &h.reply_to, &h.attribute, &h.next_reply}) {
    *f = v;
    v = static_cast<uint16_t>(v + 0x0102);
  }
  uint8_t b[gamesdk::kNetmailHeaderSize];
  std::memset(b, 0xEE, sizeof b);
  gamesdk::pack_netmail_header(h, b);
  // The ten bytes include the NUL after the name.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 10), std::string("From Name\0", 10));
  EXPECT_EQ(b[35], 0);  // NUL-padded to the field's end
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 36), 8), std::string("To Name\0", 8));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 72), 8), std::string("subject\0", 8));
  EXPECT_EQ(b[143], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 144), 20), std::string("05 Mar 04  07:08:09\0", 20));
  // Thirteen little-endian words from offset 164: 0x0101, 0x0203, 0x0305, ...
  uint16_t expect = 0x0101;
  for (size_t off = 164; off < 190; off += 2) {
    EXPECT_EQ(b[off], expect & 0xFF) << off;
    EXPECT_EQ(b[off + 1], expect >> 8) << off;
    expect = static_cast<uint16_t>(expect + 0x0102);
  }
  gamesdk::NetmailHeader back;
  gamesdk::unpack_netmail_header(b, &back);
  EXPECT_STREQ(back.from, "From Name");
  EXPECT_STREQ(back.subject, "subject");
  EXPECT_EQ(back.dest_zone, h.dest_zone);
  EXPECT_EQ(back.next_reply, h.next_reply);
}

// The year keeps only its last two digits, so 2000 prints as 00, and two blanks separate the date
// from the time.
TEST(NetmailHeaderTest, DateTextHasTwoBlanksBeforeTheTimeAndATwoDigitYear) {
  plat::LocalTime t = fixed_clock();
  EXPECT_EQ(gamesdk::netmail_date_text(t), "05 Mar 04  07:08:09");
  t.year = 1999;
  t.month = 12;
  t.day = 31;
  t.hour = 23;
  t.minute = 59;
  t.second = 58;
  EXPECT_EQ(gamesdk::netmail_date_text(t), "31 Dec 99  23:59:58");
  t.year = 2000;
  t.month = 1;
  EXPECT_EQ(gamesdk::netmail_date_text(t), "31 Jan 00  23:59:58");
}

// The rows fit a base of 0x0101 plus 0x0002 for crash, 0x0200 for hold, 0x0080 for kill_sent and
// 0x0010 for file_attach. With all four set: 0x0101 + 0x0002 + 0x0200 + 0x0080 + 0x0010 = 0x0393.
// kill_file_sent is set in every row and changes nothing.
TEST(NetmailHeaderTest, AttributeFollowsTheSwitches) {
  struct Case {
    int16_t crash, hold, kill_sent, file_attach;
    uint16_t attribute;
  } cases[] = {
      {0, 0, 0, 0, 0x0101}, {1, 1, 1, 1, 0x0393}, {0, 0, 1, 1, 0x0191}, {1, 0, 0, 0, 0x0103}, {0, 1, 0, 0, 0x0301},
  };
  for (const Case& c : cases) {
    core::LeagueInfo info;
    info.crash = c.crash;
    info.hold = c.hold;
    info.kill_sent = c.kill_sent;
    info.file_attach = c.file_attach;
    info.kill_file_sent = 1;  // never a header bit
    EXPECT_EQ(gamesdk::netmail_attribute(info), c.attribute);
  }
}

// Each control line starts with 0x01 and ends with a carriage return. TOPT appears when the
// destination has a point and FMPT when the origin has one; INTL appears always, with both
// addresses written without points. The text ends with a NUL. The literals are split after \x01
// because a following hex letter such as F would otherwise be read into the escape.
TEST(NetmailTextTest, ControlLinesForPointsAndZones) {
  gamesdk::NetmailAddress node{1, 234, 56, 0}, node_point{1, 234, 56, 3}, member_point{1, 234, 78, 9},
      net_node{0, 234, 78, 0};
  struct Case {
    gamesdk::NetmailAddress dest, orig;
    const char* body;
    bool kfs;
    std::string text;
  } cases[] = {
      {member_point, node, "", false, std::string("\x01TOPT 9\r\x01INTL 1:234/78 1:234/56\r") + '\0'},
      {member_point, node_point, "", false,
       std::string("\x01TOPT 9\r\x01"
                   "FMPT 3\r\x01INTL 1:234/78 1:234/56\r") +
           '\0'},
      {net_node, node, "", false, std::string("\x01INTL 0:234/78 1:234/56\r") + '\0'},
      // A package message: the INTL line straight followed by FLAGS KFS, no carriage return.
      {net_node, node, "", true,
       std::string("\x01INTL 0:234/78 1:234/56\r\x01"
                   "FLAGS KFS") +
           '\0'},
      {net_node, node, "Hello\r\nthere", false, std::string("\x01INTL 0:234/78 1:234/56\rHello\r\nthere") + '\0'},
  };
  // The fourth argument is the body length. The shorter call below takes only 3 characters of
  // "Hello".
  for (const Case& c : cases)
    EXPECT_EQ(gamesdk::netmail_message_text(c.dest, c.orig, c.body, std::strlen(c.body), c.kfs), c.text);
  // The body is the given number of characters of the text.
  EXPECT_EQ(gamesdk::netmail_message_text(net_node, node, "Hello", 3, false),
            std::string("\x01INTL 0:234/78 1:234/56\rHel") + '\0');
}

// 1.msg is the tosser's (CrashMail never exports it): an empty folder, or
// one holding only 1.msg, gets 2.msg.
TEST_F(NetmailTest, NextNumberIsLargestPlusOneAndNeverOne) {
  // The next number is one above the largest numbered .msg file and is never below 2. Leading
  // digits count, so 9a.msg gives 10. A name without digits is ignored. The extension also matches
  // in upper case, so 5.MSG gives 6. Other extensions do not count.
  struct Case {
    std::vector<std::string> files;
    unsigned long next;
  } cases[] = {
      {{}, 2},
      {{"1.msg"}, 2},
      {{"2.msg", "17.msg", "README.TXT"}, 18},
      {{"9a.msg"}, 10},
      {{"notes.msg"}, 2},
      {{"5.MSG", "3.msg"}, 6},
      {{"100.txt", "4.msg"}, 5},
  };
  // Each row scans its own new directory, so files from earlier rows do not add up.
  int n = 0;
  for (const Case& c : cases) {
    std::string d = "scan" + std::to_string(n++);
    fs::create_directory(d);
    for (const std::string& f : c.files) write_file(d + "/" + f, "x");
    EXPECT_EQ(gamesdk::next_netmail_number(d), c.next) << d;
  }
}

// Only an existing directory passes, with or without a trailing separator; a plain file or an
// empty name fails. The join adds a separator only when the path lacks one and cuts the result to
// the buffer: with 6 bytes it keeps five characters and the NUL.
TEST_F(NetmailTest, DirectoryTestAndPathJoin) {
  EXPECT_TRUE(gamesdk::netmail_directory_exists("netmail"));
  EXPECT_TRUE(gamesdk::netmail_directory_exists("netmail" DIRSEP));
  EXPECT_FALSE(gamesdk::netmail_directory_exists("missing" DIRSEP));
  write_file("plain", "x");
  EXPECT_FALSE(gamesdk::netmail_directory_exists("plain"));
  EXPECT_FALSE(gamesdk::netmail_directory_exists(""));

  char out[64];
  gamesdk::netmail_path_join("netmail", "1.msg", out, sizeof out);
  EXPECT_STREQ(out, "netmail" DIRSEP "1.msg");
  gamesdk::netmail_path_join("netmail" DIRSEP, "1.msg", out, sizeof out);
  EXPECT_STREQ(out, "netmail" DIRSEP "1.msg");
  gamesdk::netmail_path_join("netmail", "1.msg", out, 6);
  EXPECT_STREQ(out, "netma");
}

TEST_F(NetmailTest, ContractChecksNameTheModuleAndTheCondition) {
  // The threadsafe style runs each death test in a newly started copy of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char buf[64] = "netmail";
  char other[64];
  // The failure text names the checked condition and the module. An output buffer that is also
  // either input is rejected.
  EXPECT_DEATH(gamesdk::netmail_path_join(buf, "1.msg", buf, sizeof buf), "pszPath != pszOut.*gamesdk.NETMAIL");
  EXPECT_DEATH(gamesdk::netmail_path_join("netmail", buf, buf, sizeof buf), "pszFilename != pszOut");
  EXPECT_DEATH(gamesdk::netmail_path_join(nullptr, "1.msg", other, sizeof other), "pszPath != NULL");
  EXPECT_DEATH(gamesdk::netmail_path_join("netmail", nullptr, other, sizeof other), "pszFilename != NULL");
  EXPECT_DEATH(gamesdk::netmail_path_join("netmail", "1.msg", nullptr, 0), "pszOut != NULL");
  EXPECT_DEATH(gamesdk::netmail_directory_exists(nullptr), "pszDirName != NULL");
  std::string long_dir(core::PATH_CHARS + 1, 'd');
  // A directory name one character over PATH_CHARS is rejected by the check.
  EXPECT_DEATH(gamesdk::netmail_directory_exists(long_dir.c_str()), "strlen\\(pszDirName\\) <= PATH_CHARS");
}

// With 1.msg already present, the message is written as 2.msg. kill_sent and file_attach give
// attribute 0x0191. kill_file_sent shows up as the FLAGS KFS line in the text, not as a header
// bit. The member's point 9 adds the TOPT line.
TEST_F(NetmailTest, PackageMessageIsWrittenWholeUnderTheNextNumber) {
  write_file("netmail/1.msg", "someone else's");
  core::LeagueInfo info = league_info("netmail" DIRSEP);
  info.kill_sent = 1;
  info.file_attach = 1;
  info.kill_file_sent = 1;
  core::LinkEntry member = link("1:234/78.9", 3);
  ASSERT_EQ(gamesdk::SendNetmail(&info, &member, "", 0), gamesdk::NETMAIL_OK);

  EXPECT_EQ(names_in("netmail"), (std::vector<std::string>{"1.msg", "2.msg"}));
  StoredMessage m = read_message("netmail/2.msg");
  EXPECT_STREQ(m.header.from, "QAX_FC League ABC");
  EXPECT_STREQ(m.header.to, "QAX_FC League ABC");
  EXPECT_STREQ(m.header.subject, "/tmp/OUTBOUND/FC034512.ABC");
  EXPECT_STREQ(m.header.date, "05 Mar 04  07:08:09");
  EXPECT_EQ(m.header.dest_zone, 1);
  EXPECT_EQ(m.header.dest_net, 234);
  EXPECT_EQ(m.header.dest_node, 78);
  EXPECT_EQ(m.header.dest_point, 9);
  EXPECT_EQ(m.header.orig_zone, 1);
  EXPECT_EQ(m.header.orig_net, 234);
  EXPECT_EQ(m.header.orig_node, 56);
  EXPECT_EQ(m.header.orig_point, 0);
  EXPECT_EQ(m.header.times_read, 0);
  EXPECT_EQ(m.header.cost, 0);
  EXPECT_EQ(m.header.reply_to, 0);
  EXPECT_EQ(m.header.next_reply, 0);
  EXPECT_EQ(m.header.attribute, 0x0191);
  EXPECT_EQ(m.text, std::string("\x01TOPT 9\r\x01INTL 1:234/78 1:234/56\r\x01"
                                "FLAGS KFS") +
                        '\0');

  // Without the trailing separator the next message lands beside it.
  info.netmail_dir = "netmail";
  // Without the trailing separator the join still adds one, and numbering continues at 3.
  ASSERT_EQ(gamesdk::SendNetmail(&info, &member, "", 0), gamesdk::NETMAIL_OK);
  EXPECT_TRUE(tw_test::exists("netmail/3.msg"));
}

// A missing directory is reported and not created. Null pointers, a negative length, an empty
// program name and an over-long directory each give NETMAIL_BAD_PARAMETER; the over-long directory
// gets this rather than NETMAIL_MISSING_DIR. No refused call leaves a file behind.
TEST_F(NetmailTest, RefusedMessagesLeaveNothingBehind) {
  core::LeagueInfo info = league_info("missing" DIRSEP);
  core::LinkEntry member = link("1:234/78", 2);
  EXPECT_EQ(gamesdk::SendNetmail(&info, &member, "", 0), gamesdk::NETMAIL_MISSING_DIR);
  EXPECT_FALSE(tw_test::exists("missing"));

  info = league_info("netmail");
  EXPECT_EQ(gamesdk::SendNetmail(&info, nullptr, "", 0), gamesdk::NETMAIL_BAD_PARAMETER);
  EXPECT_EQ(gamesdk::SendNetmail(&info, &member, nullptr, 0), gamesdk::NETMAIL_BAD_PARAMETER);
  EXPECT_EQ(gamesdk::SendNetmail(nullptr, &member, "", 0), gamesdk::NETMAIL_BAD_PARAMETER);
  EXPECT_EQ(gamesdk::SendNetmail(&info, &member, "x", -1), gamesdk::NETMAIL_BAD_PARAMETER);
  info.program_name.clear();
  EXPECT_EQ(gamesdk::SendNetmail(&info, &member, "", 0), gamesdk::NETMAIL_BAD_PARAMETER);
  info = league_info(std::string(core::PATH_CHARS + 1, 'd'));
  EXPECT_EQ(gamesdk::SendNetmail(&info, &member, "", 0), gamesdk::NETMAIL_BAD_PARAMETER);
  EXPECT_TRUE(names_in("netmail").empty());
}

// Runs in a child that may write at most 100 bytes per file: the 190-byte
// header write comes up short.
[[noreturn]] void send_with_tiny_file_limit() {
  // With SIGXFSZ ignored, a write past the limit returns short instead of killing the process. The
  // child exits with 0 only when the send reports a general failure and the directory is empty,
  // meaning the partial file was removed.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max = 100;
  setrlimit(RLIMIT_FSIZE, &lim);
  core::LeagueInfo info = league_info("netmail");
  core::LinkEntry member = link("1:234/78", 2);
  int code = gamesdk::SendNetmail(&info, &member, "body", 4);
  std::exit(code == gamesdk::NETMAIL_GENERAL_FAILURE && names_in("netmail").empty() ? 0 : 1);
}

TEST_F(NetmailTest, ShortWriteLeavesNoPartialMessage) {
  // EXPECT_EXIT runs the body in a child process, so the file size limit never applies to the test
  // process itself.
  EXPECT_EXIT(send_with_tiny_file_limit(), ::testing::ExitedWithCode(0), "");
}

// The last argument, 2, is the bbs_number to skip, so only members 1 and 3 get messages, numbered
// 2 and 3 in table order. None of them has a point, so only the INTL line comes before the body.
TEST_F(NetmailTest, SendToAllSkipsOneNumberAndKeepsTableOrder) {
  core::LeagueInfo info = league_info("netmail");
  info.recipient_name = info.sender_name = "Sysop";
  info.subject = "League news";
  info.links = {link("1:100/1", 1), link("1:100/2", 2), link("1:100/3", 3)};
  info.link_count = 3;
  const char* body = "Hello all\r";
  ASSERT_EQ(gamesdk::SendNetmailToAll(&info, body, static_cast<int16_t>(std::strlen(body)), 2), gamesdk::NETMAIL_OK);
  EXPECT_EQ(names_in("netmail"), (std::vector<std::string>{"2.msg", "3.msg"}));
  StoredMessage first = read_message("netmail/2.msg"), second = read_message("netmail/3.msg");
  EXPECT_EQ(first.header.dest_node, 1);
  EXPECT_EQ(second.header.dest_node, 3);
  EXPECT_STREQ(second.header.subject, "League news");
  EXPECT_EQ(second.text, std::string("\x01INTL 1:100/3 1:234/56\rHello all\r") + '\0');

  // No members: nothing written, success.
  core::LeagueInfo empty = league_info("netmail");
  // No members with a link count of 0 writes nothing and succeeds. A count larger than the table
  // is refused.
  EXPECT_EQ(gamesdk::SendNetmailToAll(&empty, "x", 1, 0), gamesdk::NETMAIL_OK);
  EXPECT_EQ(names_in("netmail").size(), 2u);
  // A count promising more members than the table holds.
  empty.link_count = 2;
  EXPECT_EQ(gamesdk::SendNetmailToAll(&empty, "x", 1, 0), gamesdk::NETMAIL_BAD_PARAMETER);
  // The first failure stops the walk.
  info.netmail_dir = "gone";
  // The walk reaches the first member, fails on the missing directory, and returns that code.
  EXPECT_EQ(gamesdk::SendNetmailToAll(&info, "x", 1, 0), gamesdk::NETMAIL_MISSING_DIR);

  // The validity check comes first, members or none.
  struct Case {
    const char* dir;
    const char* program_name;
    int code;
  } checks[] = {
      {"gone", "QAX_FC League ABC", gamesdk::NETMAIL_MISSING_DIR},
      {"netmail", "", gamesdk::NETMAIL_BAD_PARAMETER},
  };
  // league_info sets no members, so these codes come from the check made before any member is
  // visited.
  for (const Case& c : checks) {
    core::LeagueInfo bad = league_info(c.dir);
    bad.program_name = c.program_name;
    EXPECT_EQ(gamesdk::SendNetmailToAll(&bad, "x", 1, 0), c.code) << c.dir;
  }
  EXPECT_EQ(gamesdk::SendNetmailToAll(nullptr, "x", 1, 0), gamesdk::NETMAIL_BAD_PARAMETER);
  // After all the refused calls, the directory still holds only the two messages.
  EXPECT_EQ(names_in("netmail").size(), 2u);
}

// Each known code is shown to the caller, and each except NETMAIL_OK is also logged. An unknown
// code such as 7 sends only colour escape sequences (ESC, [, digits, ; and m) and logs nothing.
TEST_F(NetmailTest, ReportShowsAndLogsEachCode) {
  struct Case {
    int code;
    const char* shown;
    const char* logged;
  } cases[] = {
      {gamesdk::NETMAIL_OK, "Finished", nullptr},
      {gamesdk::NETMAIL_GENERAL_FAILURE, "IBBS ERROR: General Failure", "IBBS ERROR: General Failure"},
      {gamesdk::NETMAIL_BAD_PARAMETER, "IBBS ERROR: Bad Parameter", "IBBS ERROR: Bad Parameter"},
      {gamesdk::NETMAIL_NO_MEMORY, "IBBS ERROR: Not enough memory", "IBBS ERROR: Not enough memory"},
      {gamesdk::NETMAIL_MISSING_DIR, "IBBS ERROR: Missing NetMail Directory", "IBBS ERROR: Missing NetMail Directory"},
      {7, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    od_testing::attach_memory_caller();
    od_control.log_support = true;
    od_control.log_file_name = "report.log";
    // The log is removed before each case so it holds only that case's entry.
    std::remove("report.log");
    gamesdk::ReportNetmailResult(c.code);
    std::string out = od_testing::caller().output();
    if (c.shown)
      EXPECT_NE(out.find(c.shown), std::string::npos) << c.code;
    else
      EXPECT_EQ(out.find_first_not_of("\x1b[0123456789;m"), std::string::npos) << c.code;
    std::string log = read_file("report.log");
    if (c.logged)
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.code;
    else
      EXPECT_EQ(log, "") << c.code;
  }
}
