// The Win32 platform layer on a real file system (Wine's, in the test
// command): share modes, the read-only attribute, folders, lock files,
// replacing held files, wildcard search, child programs and their command
// lines, private files, pipes and sockets.
#include <gtest/gtest.h>
#include <io.h>
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/platform.h"
#include "support/support.h"

namespace {

using plat::OpenError;
using plat::Share;

// The error is reset before every call, so each check reads only what that one open reported.
// Because it is written before the call, err must never be null here.
int open(const char* path, unsigned access, Share share, OpenError* err) {
  *err = OpenError::kNone;
  return plat::open_shared(path, access, share, err);
}

// Each case holds a first opening and tries a second one beside it. second_opens records whether
// that pair of access and share modes lets both in at once.
TEST(Win32Share, ModesDecideWhoMayOpenBeside) {
  tw_test::TempDir dir;
  tw_test::write_file("PLAYER.DAT", "x");
  struct Case {
    unsigned first_access;
    Share first_share;
    unsigned second_access;
    Share second_share;
    bool second_opens;
  } cases[] = {
      {plat::kRead, Share::kDenyWrite, plat::kRead, Share::kDenyWrite, true},        // two readers
      {plat::kRead, Share::kDenyWrite, plat::kReadWrite, Share::kExclusive, false},  // a writer waits for readers
      {plat::kReadWrite, Share::kExclusive, plat::kRead, Share::kDenyWrite, false},  // readers wait for a writer
      {plat::kRead, Share::kDenyNone, plat::kWrite, Share::kDenyNone, true},         // shared with everyone
      {plat::kRead, Share::kDenyNone, plat::kRead, Share::kExclusive, false},
      {plat::kWrite, Share::kDenyNone, plat::kRead, Share::kDenyWrite, false},  // deny-write refuses a writer open
  };
  for (const Case& c : cases) {
    OpenError err;
    int a = open("PLAYER.DAT", c.first_access, c.first_share, &err);
    ASSERT_GE(a, 0);
    int b = open("PLAYER.DAT", c.second_access, c.second_share, &err);
    // The two share values are streamed so that a failing case can be told apart from the others.
    EXPECT_EQ(b >= 0, c.second_opens) << static_cast<int>(c.first_share) << " " << static_cast<int>(c.second_share);
    // A refusal caused by share modes must come back as kAccessDenied, never as kOther or
    // kNotFound.
    if (!c.second_opens) {
      EXPECT_EQ(err, OpenError::kAccessDenied);
    }
    plat::close_handle(b);
    plat::close_handle(a);
  }
}

// Sorts failed opens into their three kinds: access denied (the read-only attribute), not found (a
// missing file) and other (a folder).
TEST(Win32Share, OpenErrorsByKind) {
  tw_test::TempDir dir;
  tw_test::write_file("LOCKED.DAT", "old");
  ASSERT_TRUE(SetFileAttributesA("LOCKED.DAT", FILE_ATTRIBUTE_READONLY));
  std::filesystem::create_directory("FOLDER.DAT");
  OpenError err;
  // The read-only attribute: refused for writing (access denied, so the
  // shared opening retries and says so), read as usual.
  EXPECT_EQ(open("LOCKED.DAT", plat::kWrite | plat::kTruncate, Share::kExclusive, &err), -1);
  EXPECT_EQ(err, OpenError::kAccessDenied);
  int h = open("LOCKED.DAT", plat::kRead, Share::kDenyWrite, &err);
  EXPECT_GE(h, 0);
  plat::close_handle(h);
  // The attribute is cleared so the file is ordinary again. The read after it shows that the
  // refused kWrite | kTruncate open left "old" in place.
  SetFileAttributesA("LOCKED.DAT", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(tw_test::read_file("LOCKED.DAT"), "old");
  // A folder is no data file, and no access problem either.
  EXPECT_EQ(open("FOLDER.DAT", plat::kRead, Share::kDenyWrite, &err), -1);
  EXPECT_EQ(err, OpenError::kOther);
  // Even with kCreate, a folder is not replaced by a file and is not reported as an access
  // problem.
  EXPECT_EQ(open("FOLDER.DAT", plat::kReadWrite | plat::kCreate, Share::kExclusive, &err), -1);
  EXPECT_EQ(err, OpenError::kOther);
  EXPECT_EQ(open("MISSING.DAT", plat::kRead, Share::kDenyWrite, &err), -1);
  EXPECT_EQ(err, OpenError::kNotFound);
  // kCreate works with read-only access too: the new file exists and has zero bytes.
  h = open("NEW.DAT", plat::kRead | plat::kCreate, Share::kDenyWrite, &err);
  EXPECT_GE(h, 0);
  plat::close_handle(h);
  EXPECT_EQ(tw_test::file_size("NEW.DAT"), 0);
}

// The holder is a separate process, so this checks the share modes across processes, not just
// across handles in one program.
TEST(Win32Share, AnotherProcessHoldsTheFileUntilItEnds) {
  tw_test::TempDir dir;
  std::string child = plat::find_program("tw_win32_child");
  ASSERT_FALSE(child.empty());
  int status = -1;
  // run_program is given true and the thread is joined before status is read, so status holds the
  // child's exit code.
  std::thread holder([&] {
    plat::run_program(child, {"tw_win32_child", "hold", "CURRENT.DAY", "1500"}, true, &status);
  });
  // The child writes CURRENT.DAY.HELD only after its exclusive open has succeeded. Opening before
  // the marker appears could find the file free and wrongly pass. The wait gives up after 20
  // seconds.
  auto t0 = std::chrono::steady_clock::now();
  while (!tw_test::exists("CURRENT.DAY.HELD") && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20))
    plat::sleep_ms(20);
  ASSERT_TRUE(tw_test::exists("CURRENT.DAY.HELD"));
  OpenError err;
  // The child keeps the file for 1500 ms after writing the marker, so this open falls inside that
  // window.
  EXPECT_EQ(open("CURRENT.DAY", plat::kRead, Share::kDenyWrite, &err), -1);
  EXPECT_EQ(err, OpenError::kAccessDenied);
  // Once joined, the child has closed its handle and ended, so the same open now succeeds.
  holder.join();
  EXPECT_EQ(status, 0);
  int h = open("CURRENT.DAY", plat::kRead, Share::kDenyWrite, &err);
  EXPECT_GE(h, 0);
  plat::close_handle(h);
}

TEST(Win32Files, AppendTruncateAndPositionedWrites) {
  tw_test::TempDir dir;
  tw_test::write_file("A.MSG", "abc");
  OpenError err;
  int h = open("A.MSG", plat::kReadWrite | plat::kAppend | plat::kCreate, Share::kExclusive, &err);
  ASSERT_GE(h, 0);
  // Under kAppend the seek to 0 has no effect on where data goes: "de" lands after "abc", giving
  // "abcde".
  plat::seek_handle(h, 0, 0);
  EXPECT_EQ(plat::write_handle(h, "de", 2), 2);  // appended wherever the position was
  plat::close_handle(h);
  EXPECT_EQ(tw_test::read_file("A.MSG"), "abcde");

  h = open("A.MSG", plat::kReadWrite, Share::kExclusive, &err);
  ASSERT_GE(h, 0);
  EXPECT_EQ(plat::seek_handle(h, 1, 0), 1);
  // This writes at offset 3 without moving the position: "abcde" becomes "abcXY", the length stays
  // 5, and the position stays at 1.
  EXPECT_EQ(plat::write_handle_at(h, "XY", 2, 3), 2);
  EXPECT_EQ(plat::seek_handle(h, 0, 1), 1);  // the position is where it was
  EXPECT_EQ(plat::handle_length(h), 5);
  // Truncating to 2 keeps the first two bytes, so the file reads "ab".
  EXPECT_TRUE(plat::truncate_handle(h, 2));
  EXPECT_EQ(plat::handle_length(h), 2);
  plat::close_handle(h);
  EXPECT_EQ(tw_test::read_file("A.MSG"), "ab");

  tw_test::write_file("B.DAT", "long old contents");
  // kTruncate empties "long old contents" when the file is opened.
  h = open("B.DAT", plat::kWrite | plat::kTruncate, Share::kExclusive, &err);
  ASSERT_GE(h, 0);
  // From here h is closed only through the stream's fclose. "wb" keeps "\n" from gaining a
  // carriage return.
  FILE* f = plat::stream_from_handle(h, "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new\n", f);  // binary: no CR put in
  std::fclose(f);
  EXPECT_EQ(tw_test::read_file("B.DAT"), "new\n");
}

// A holder of a file that is renamed away or replaced keeps the file it
// opened; the name then names the new file (as on POSIX systems).
TEST(Win32Files, HeldFilesCanBeReplacedAndDeleted) {
  tw_test::TempDir dir;
  tw_test::write_file("PLAYER.DAT", "old");
  tw_test::write_file("PLAYER.NEW", "new");
  OpenError err;
  int h = open("PLAYER.DAT", plat::kRead, Share::kDenyWrite, &err);
  ASSERT_GE(h, 0);
  plat::FileId before, held;
  ASSERT_TRUE(plat::file_id("PLAYER.DAT", &before));
  ASSERT_TRUE(plat::handle_file_id(h, &held));
  // Before the swap, the name and the open handle identify the same file.
  EXPECT_EQ(before, held);
  EXPECT_TRUE(plat::handle_is_path(h, "PLAYER.DAT"));
  // The rename over PLAYER.DAT succeeds even though h has it open with kDenyWrite.
  EXPECT_TRUE(plat::rename_file("PLAYER.NEW", "PLAYER.DAT"));
  // The name now refers to the new file, so handle_is_path turns false while h still reads "old".
  EXPECT_FALSE(plat::handle_is_path(h, "PLAYER.DAT"));
  char buf[8] = {};
  EXPECT_EQ(plat::read_handle(h, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "old");
  plat::close_handle(h);
  EXPECT_EQ(tw_test::read_file("PLAYER.DAT"), "new");

  h = open("PLAYER.DAT", plat::kRead, Share::kDenyWrite, &err);
  ASSERT_GE(h, 0);
  // Removing a file that is still open succeeds. The name is checked as gone only after the handle
  // is closed.
  EXPECT_TRUE(plat::remove_file("PLAYER.DAT"));
  plat::close_handle(h);
  EXPECT_FALSE(tw_test::exists("PLAYER.DAT"));
}

TEST(Win32Files, RenameWithoutReplacing) {
  tw_test::TempDir dir;
  tw_test::write_file("A", "a");
  tw_test::write_file("B", "b");
  // rename_no_replace returns 1 when the target exists and leaves both files alone, 0 when it
  // renames, and -1 when the source is missing.
  EXPECT_EQ(plat::rename_no_replace("A", "B"), 1);
  EXPECT_EQ(tw_test::read_file("B"), "b");
  EXPECT_EQ(plat::rename_no_replace("A", "C"), 0);
  EXPECT_EQ(tw_test::read_file("C"), "a");
  EXPECT_EQ(plat::rename_no_replace("MISSING", "D"), -1);
  EXPECT_FALSE(plat::rename_file("MISSING", "D"));
}

TEST(Win32Files, LockFilesTakenHeldAndFailed) {
  tw_test::TempDir dir;
  int first = -1, second = -1;
  std::string why;
  // The second try from the same process reports kHeld: a lock belongs to its handle, not to the
  // process.
  EXPECT_EQ(plat::try_lock_file("QAX_FC_D.LCK", &first, &why), plat::LockTry::kTaken);
  EXPECT_EQ(plat::try_lock_file("QAX_FC_D.LCK", &second, &why), plat::LockTry::kHeld);
  plat::close_handle(first);
  EXPECT_EQ(plat::try_lock_file("QAX_FC_D.LCK", &second, &why), plat::LockTry::kTaken);
  plat::close_handle(second);
  std::filesystem::create_directory("FOLDER.LCK");
  EXPECT_EQ(plat::try_lock_file("FOLDER.LCK", &first, &why), plat::LockTry::kFailed);
  // The reason uses the same wording as the POSIX system's text, "Is a directory".
  EXPECT_EQ(why, "Is a directory");
}

// The name test is case-insensitive ("qax_fc_m.12" matches), "QAX_FC_M.*" also takes "QAX_FC_M"
// with no extension, and the folder QAX_FC_M.DIR is left out of the results.
TEST(Win32Files, FolderSearchMatchesLongNamesOnly) {
  tw_test::TempDir dir;
  for (const char* n : {"QAX_FC_M.3", "qax_fc_m.12", "QAX_FC_M", "QAX_FC_P.DATA", "QAX_FC_P.DAT"})
    tw_test::write_file(n, "");
  std::filesystem::create_directory("QAX_FC_M.DIR");
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(plat::find_files("", "QAX_FC_M.*")),
            (std::vector<std::string>{"QAX_FC_M", "QAX_FC_M.3", "qax_fc_m.12"}));
  // FindFirstFile's own matching would take X.DATA through its short name.
  EXPECT_EQ(plat::find_files(".", "*.DAT"), (std::vector<std::string>{"QAX_FC_P.DAT"}));
  // Five files plus one folder give 6, so list_directory includes folders and leaves out "." and
  // "..".
  EXPECT_EQ(plat::list_directory("").size(), 6u);
  EXPECT_TRUE(plat::is_directory("QAX_FC_M.DIR"));
  EXPECT_FALSE(plat::is_regular_file("QAX_FC_M.DIR"));
  EXPECT_EQ(plat::file_length("QAX_FC_P.DAT"), 0);
  // A missing file gives a length of -1, while an empty file gives 0.
  EXPECT_EQ(plat::file_length("MISSING"), -1);
}

// The child gets exactly the arguments it was given: no shell, Windows'
// quoting rules.
TEST(Win32Programs, ArgumentsAndExitCodesReachTheChild) {
  tw_test::TempDir dir;
  std::string child = plat::find_program("tw_win32_child");
  ASSERT_FALSE(child.empty());
  // Naming the program with its .EXE suffix finds the same path as the bare name.
  EXPECT_EQ(plat::find_program("tw_win32_child.EXE"), child);
  // Each argument is hard to pass through in its own way: it is empty, holds spaces or quotes, has
  // a backslash before a quote or at the end, holds a tab, or holds characters a command shell
  // would act on (%, >, &&). Getting them back unchanged shows both the quoting and that no shell
  // ran.
  std::vector<std::string> given = {"",          "two words", "say \"hi\"", "a\\\"b",     "C:\\Door Folder\\",
                                    "tab\there", "100%",      ">NUL",       "&& del *.*", "\\\\server\\share"};
  std::vector<std::string> args = {"tw_win32_child", "args", "ARGS.TXT"};
  args.insert(args.end(), given.begin(), given.end());
  int status = -1;
  ASSERT_TRUE(plat::run_program(child, args, true, &status));
  EXPECT_EQ(status, 0);
  std::string expected;
  // This uses the child's length:bytes format, so an empty argument shows up as "0:\n" instead of
  // vanishing.
  for (const std::string& g : given) expected += std::to_string(g.size()) + ":" + g + "\n";
  EXPECT_EQ(tw_test::read_file("ARGS.TXT"), expected);

  ASSERT_TRUE(plat::run_program(child, {"tw_win32_child", "exit", "7"}, true, &status));
  EXPECT_EQ(status, 7);
  // A program that cannot be started makes run_program return false rather than report a status.
  EXPECT_FALSE(plat::run_program("Z:\\no\\such\\program.exe", {"program"}, true, &status));
  EXPECT_EQ(plat::find_program("NO_SUCH_PROGRAM.EXE"), "");
}

TEST(Win32Private, OnlyTheOwnerIsLetIn) {
  tw_test::TempDir dir;
  std::string why;
  int h = plat::create_private_file("LEAGUE.KEY", &why);
  ASSERT_GE(h, 0) << why;
  EXPECT_EQ(plat::write_handle(h, "secret", 6), 6);
  plat::close_handle(h);
  // A second create on an existing name fails instead of overwriting. The read below still finds
  // "secret".
  EXPECT_LT(plat::create_private_file("LEAGUE.KEY", &why), 0);  // never over an existing file
  unsigned mode = 0;
  bool regular = false;
  ASSERT_TRUE(plat::entry_permissions("LEAGUE.KEY", &mode, &regular));
  EXPECT_TRUE(regular);
  // entry_permissions reports POSIX-style bits: no group or other bits are set, and the owner can
  // both read and write.
  EXPECT_EQ(mode & 077, 0u);
  EXPECT_EQ(mode & 0600, 0600u);
  std::string bytes;
  EXPECT_TRUE(plat::read_private_file("LEAGUE.KEY", 6, &bytes, &why)) << why;
  EXPECT_EQ(bytes, "secret");
  // A length of 5 fails against the 6-byte file, while 6 reads it.
  EXPECT_FALSE(plat::read_private_file("LEAGUE.KEY", 5, &bytes, &why));
  std::filesystem::create_directory("FOLDER.KEY");
  ASSERT_TRUE(plat::entry_permissions("FOLDER.KEY", &mode, &regular));
  EXPECT_FALSE(regular);
}

TEST(Win32Clock, CalendarAndPauses) {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0.
  ASSERT_TRUE(plat::utc_calendar(1772694489, &tm));
  EXPECT_EQ(tm.tm_year, 126);
  EXPECT_EQ(tm.tm_mon, 2);
  EXPECT_EQ(tm.tm_mday, 5);
  plat::LocalTime lt = plat::local_time_now();
  EXPECT_GE(lt.year, 2024);
  EXPECT_TRUE(lt.hundredths >= 0 && lt.hundredths < 100);
  // Windows' zones have no short names, but UTC's.
  int offset = 1;
  // Both starting values are ones local_zone never returns, which shows that it wrote both
  // outputs.
  std::string zone = "?";
  ASSERT_TRUE(plat::local_zone(plat::unix_time_now(), &offset, &zone));
  // The offset is in seconds, a whole number of quarter hours, and within -12 to +14 hours.
  EXPECT_TRUE(offset % 900 == 0 && offset >= -12 * 3600 && offset <= 14 * 3600) << offset;
  EXPECT_EQ(zone, offset == 0 ? "UTC" : "");
  long long t0 = plat::monotonic_ms();
  plat::sleep_ms(60);
  // Asking for 50 rather than 60 leaves room for the timer's granularity.
  EXPECT_GE(plat::monotonic_ms() - t0, 50);
}

// A pipe: data is readable, a closed other end is the caller gone.
TEST(Win32Io, PipesWaitAndEnd) {
  HANDLE r = nullptr, w = nullptr;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  // The read end of the pipe is wrapped as a C runtime descriptor. Three or more means it is not a
  // standard stream.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(r), 0);
  ASSERT_GE(fd, 3);
  EXPECT_FALSE(plat::is_terminal(fd));
  EXPECT_FALSE(plat::is_socket(fd));
  // Nothing has been written yet, so the 30 ms wait times out with 0.
  EXPECT_EQ(plat::wait_readable(fd, 30), 0);
  DWORD wrote = 0;
  ASSERT_TRUE(WriteFile(w, "key", 3, &wrote, nullptr));
  EXPECT_EQ(plat::wait_readable(fd, 1000), 1);
  char buf[8] = {};
  EXPECT_EQ(plat::read_fd(fd, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "key");
  CloseHandle(w);
  // For a pipe, a closed write end makes the wait itself return -1. A socket hang-up instead shows
  // as 1 followed by a zero-length read.
  EXPECT_EQ(plat::wait_readable(fd, 1000), -1);
  _close(fd);
}

// A connected pair of TCP sockets on the loopback address.
struct SocketPair {
  SOCKET ours = INVALID_SOCKET, theirs = INVALID_SOCKET;
  // Binding to port 0 lets the system choose a free port, and getsockname writes it back into a
  // for connect. Any failed step returns early and leaves ours as INVALID_SOCKET, which the test
  // asserts against.
  SocketPair() {
    WSADATA data;
    // Winsock must be started before any socket call.
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    theirs = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(theirs, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    // connect has already completed against the backlog of 1, so accept returns at once.
    ours = accept(listener, nullptr, nullptr);
    closesocket(listener);
  }
  ~SocketPair() {
    if (ours != INVALID_SOCKET) closesocket(ours);
    if (theirs != INVALID_SOCKET) closesocket(theirs);
  }
};

TEST(Win32Io, SocketsWaitReadWriteAndHangUp) {
  SocketPair p;
  ASSERT_NE(p.ours, INVALID_SOCKET);
  // The platform calls take the socket as an int, and is_socket is what tells it apart from a file
  // descriptor.
  int fd = static_cast<int>(p.ours);
  EXPECT_TRUE(plat::is_socket(fd));
  EXPECT_FALSE(plat::is_terminal(fd));
  EXPECT_EQ(plat::wait_readable(fd, 30), 0);
  // Four raw bytes, some above 0x7F, must come back unchanged.
  ASSERT_EQ(send(p.theirs, "\xff\xfb\x01Q", 4, 0), 4);
  EXPECT_EQ(plat::wait_readable(fd, 1000), 1);
  char buf[8] = {};
  EXPECT_EQ(plat::read_fd(fd, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "\xff\xfb\x01Q");
  EXPECT_TRUE(plat::write_fd(fd, "hello", 5, true));
  char got[8] = {};
  EXPECT_EQ(recv(p.theirs, got, sizeof got, 0), 5);
  closesocket(p.theirs);
  // Marking theirs as invalid keeps the destructor from closing it a second time.
  p.theirs = INVALID_SOCKET;
  // A hang-up makes the socket readable: the wait gives 1 and the read then returns 0.
  EXPECT_EQ(plat::wait_readable(fd, 1000), 1);
  EXPECT_EQ(plat::read_fd(fd, buf, sizeof buf), 0);  // the caller hung up
}

}  // namespace
