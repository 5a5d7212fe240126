// QAX_FC.EXE for a caller on Windows, on the door's standard input and
// output (DOOR32.SYS comm type 0, pipes): the caller joins, gets to the main
// menu and hangs up; the exit handler still runs. (A socket a BBS hands down
// is no socket to Wine's Winsock in the child, so the socket caller is tested
// in one process, in the door library's Windows test.)
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "support/support.h"

namespace {

std::string door32(int comm_type, long long handle, int node) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nWin BBS 1.0\r\n1\r\nAda Lovelace\r\nAda\r\n10\r\n60\r\n1\r\n" + std::to_string(node) + "\r\n";
}

// The door as a child process whose standard handles are given.
struct Door {
  PROCESS_INFORMATION pi = {};
  bool started = false;

  Door(const std::string& args, HANDLE in, HANDLE out) {
    SetEnvironmentVariableA("TARNWICK_NO_SIGNON_PAUSE", "1");
    std::string line = "QAX_FC.EXE " + args;
    std::string program = tw_test::bin_dir() + "/QAX_FC.EXE";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
    started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  }
  ~Door() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  // The exit code, or -1 when it has not ended within the time.
  int wait_exit(int ms = 20000) {
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
  }
};

// Reads what the door sends until `text` has come (true) or the time is up.
template <typename ReadSome>
bool wait_for(std::string* seen, const std::string& text, ReadSome read_some, int ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (seen->find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!read_some(seen)) Sleep(20);
  }
  return true;
}

void expect_visit_kept(const char* node) {
  std::string log = tw_test::read_file(std::string("QAX") + node + ".LOG");
  EXPECT_NE(log.find(std::string("started on node ") + node + " for Ada Lovelace"), std::string::npos) << log;
  EXPECT_EQ(tw_test::file_size("PLAYER.DAT"), 253);
  EXPECT_FALSE(tw_test::exists(std::string("ONLINE.") + node));
}

TEST(WindowsSession, CallerOnStandardInputAndOutput) {
  tw_test::TempDir dir;
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  ASSERT_TRUE(CreatePipe(&in_read, &in_write, &sa, 0));
  ASSERT_TRUE(CreatePipe(&out_read, &out_write, &sa, 0));
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  tw_test::write_file("DOOR32.SYS", door32(0, -1, 4));
  std::string seen;
  {
    Door door("-N 4 -D DOOR32.SYS", in_read, out_write);
    ASSERT_TRUE(door.started);
    CloseHandle(in_read);
    CloseHandle(out_write);
    auto read_some = [&](std::string* s) {
      DWORD avail = 0;
      if (!PeekNamedPipe(out_read, nullptr, 0, nullptr, &avail, nullptr) || avail == 0) return false;
      char buf[4096];
      DWORD n = 0;
      if (!ReadFile(out_read, buf, sizeof buf, &n, nullptr) || n == 0) return false;
      s->append(buf, n);
      return true;
    };
    auto say = [&](const std::string& keys) {
      DWORD w = 0;
      WriteFile(in_write, keys.data(), static_cast<DWORD>(keys.size()), &w, nullptr);
    };
    ASSERT_TRUE(wait_for(&seen, "Would you like to join the Tournament", read_some)) << seen;
    say("Y");
    ASSERT_TRUE(wait_for(&seen, "Please enter the handle you want to use:", read_some)) << seen;
    say("Countess\r");
    ASSERT_TRUE(wait_for(&seen, "read the instructions", read_some)) << seen;
    say("N");
    for (int i = 0; i < 400 && !tw_test::exists("ONLINE.4"); ++i) read_some(&seen);
    EXPECT_TRUE(tw_test::exists("ONLINE.4")) << seen;
    CloseHandle(in_write);  // the caller's line drops
    for (int i = 0; i < 100 && door.wait_exit(50) < 0; ++i) read_some(&seen);
    EXPECT_EQ(door.wait_exit(), 0);
  }
  CloseHandle(out_read);
  expect_visit_kept("4");
}

}  // namespace
