// Win32 implementation of the platform layer: the local console, standard
// input and output over pipes or files, the caller's socket, and the
// console's close and break events.
//
// The console: output with virtual-terminal processing where Windows has it
// (the door's ANSI sequences), in the code page of what the door sends (UTF-8
// or 437, console_charset); input read as key events, the cursor and editing keys turned into
// the ANSI sequences a terminal sends. A socket handle (DOOR32.SYS) is told
// from a descriptor by asking Winsock about it.
#include <io.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"
#include "win32_private.h"

namespace plat {

namespace win {

bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

}  // namespace win

namespace {

bool socket_value(int fd) {
  if (fd <= 2 || !win::winsock_ready()) return false;
  int type = 0;
  int len = sizeof type;
  DWORD keep = ::GetLastError();
  bool yes = ::getsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0;
  ::SetLastError(keep);
  return yes;
}

bool console_mode(HANDLE h, DWORD* mode) {
  DWORD m = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &m)) return false;
  if (mode) *mode = m;
  return true;
}

// ---------------------------------------------------------------- hang-up

// Set by the console's close and break events; the event object wakes a
// wait for input (there are no signals to interrupt one).
volatile LONG g_hangup = 0;
volatile LONG g_hangups = 0;  // how many came, so that a wait can tell a new one
volatile LONG g_resized = 0;  // the console window changed size
HANDLE g_hangup_event = nullptr;

void say_hangup() {
  ::InterlockedExchange(&g_hangup, 1);
  ::InterlockedIncrement(&g_hangups);
  if (g_hangup_event) ::SetEvent(g_hangup_event);
}

// ---------------------------------------------------------------- console keys

std::string g_keys;  // console input turned into bytes, not yet read

void add_key(const KEY_EVENT_RECORD& k) {
  if (!k.bKeyDown) return;
  const char* seq = nullptr;
  if (k.uChar.AsciiChar == 0) {
    switch (k.wVirtualKeyCode) {
      case VK_UP:
        seq = "\033[A";
        break;
      case VK_DOWN:
        seq = "\033[B";
        break;
      case VK_RIGHT:
        seq = "\033[C";
        break;
      case VK_LEFT:
        seq = "\033[D";
        break;
      case VK_HOME:
        seq = "\033[H";
        break;
      case VK_END:
        seq = "\033[F";
        break;
      case VK_INSERT:
        seq = "\033[2~";
        break;
      case VK_DELETE:
        seq = "\033[3~";
        break;
      case VK_PRIOR:
        seq = "\033[5~";
        break;
      case VK_NEXT:
        seq = "\033[6~";
        break;
      default:
        return;  // shift, control and the like alone
    }
  }
  for (WORD i = 0; i < (k.wRepeatCount ? k.wRepeatCount : 1); ++i) {
    if (seq)
      g_keys += seq;
    else
      g_keys += k.uChar.AsciiChar;
  }
}

// Takes the waiting console events; false when the console cannot be read.
bool drain_console(HANDLE h) {
  for (;;) {
    DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(h, &count)) return false;
    if (count == 0) return true;
    INPUT_RECORD events[64];
    DWORD got = 0;
    if (!::ReadConsoleInputA(h, events, count < 64 ? count : 64, &got)) return false;
    for (DWORD i = 0; i < got; ++i) {
      if (events[i].EventType == KEY_EVENT) add_key(events[i].Event.KeyEvent);
      if (events[i].EventType == WINDOW_BUFFER_SIZE_EVENT) ::InterlockedExchange(&g_resized, 1);
    }
  }
}

long long deadline_after(int timeout_ms) { return timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms; }

// Milliseconds left until the deadline (INFINITE for none).
DWORD left_until(long long deadline) {
  if (deadline < 0) return INFINITE;
  long long left = deadline - monotonic_ms();
  return left <= 0 ? 0 : static_cast<DWORD>(left);
}

int wait_console(HANDLE h, int timeout_ms) {
  long long deadline = deadline_after(timeout_ms);
  for (;;) {
    if (!drain_console(h)) return -1;
    if (!g_keys.empty()) return 1;
    if (g_resized) return 0;
    HANDLE both[2] = {h, g_hangup_event};
    DWORD r = ::WaitForMultipleObjects(g_hangup_event ? 2 : 1, both, FALSE, left_until(deadline));
    if (hangup_signalled()) return -1;
    if (r == WAIT_TIMEOUT) return 0;
    if (r != WAIT_OBJECT_0) return -1;
  }
}

int wait_pipe(HANDLE h, int timeout_ms) {
  long long deadline = deadline_after(timeout_ms);
  for (;;) {
    DWORD avail = 0;
    if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr)) return -1;  // the other end is gone
    if (avail > 0) return 1;
    if (hangup_signalled()) return -1;
    DWORD left = left_until(deadline);
    if (left == 0) return 0;
    ::Sleep(left < 10 ? left : 10);
  }
}

// In slices, so that a hang-up event is seen within one.
int wait_socket(int fd, int timeout_ms) {
  constexpr DWORD kSliceMs = 200;
  SOCKET s = static_cast<SOCKET>(fd);
  long long deadline = deadline_after(timeout_ms);
  for (;;) {
    fd_set readable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&failed);
    FD_SET(s, &readable);
    FD_SET(s, &failed);
    DWORD left = left_until(deadline);
    DWORD slice = left < kSliceMs ? left : kSliceMs;
    timeval tv;
    tv.tv_sec = static_cast<long>(slice / 1000);
    tv.tv_usec = static_cast<long>(slice % 1000) * 1000;
    int r = ::select(0, &readable, nullptr, &failed, &tv);
    if (r < 0 || FD_ISSET(s, &failed)) return -1;
    if (r > 0) return 1;
    if (hangup_signalled()) return -1;
    if (left_until(deadline) == 0) return 0;
  }
}

// ---------------------------------------------------------------- console modes

struct Saved {
  bool have = false;
  HANDLE in = nullptr, out = nullptr;
  DWORD in_mode = 0, out_mode = 0;
  bool out_console = false;
};
Saved g_saved;
UINT g_out_cp = 0, g_in_cp = 0;  // the console's code pages before console_charset

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
      say_hangup();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Windows ends the process when this returns: the door gets the time
      // Windows allows (five seconds) to save the caller's record and end.
      say_hangup();
      ::Sleep(4500);
      return TRUE;
    default:
      return FALSE;  // Ctrl-C ends a batch run as it always does
  }
}

}  // namespace

// ---------------------------------------------------------------- terminal / io

bool is_terminal(int fd) { return !socket_value(fd) && console_mode(win::os_handle(fd), nullptr); }

bool is_socket(int fd) { return socket_value(fd); }

bool make_raw(int fd) {
  HANDLE in = win::os_handle(fd);
  DWORD mode = 0;
  if (!console_mode(in, &mode)) return false;
  if (!g_saved.have) {
    g_saved.have = true;
    g_saved.in = in;
    g_saved.in_mode = mode;
    g_saved.out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    g_saved.out_console = console_mode(g_saved.out, &g_saved.out_mode);
  }
  // No line editing, no echo, Ctrl-C a key like any other.
  DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  if (!::SetConsoleMode(in, raw | ENABLE_VIRTUAL_TERMINAL_INPUT)) ::SetConsoleMode(in, raw);
  if (g_saved.out_console) {
    // A line feed only moves down, as on a raw terminal; older consoles
    // without virtual-terminal processing keep their mode.
    DWORD out = g_saved.out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (!::SetConsoleMode(g_saved.out, out | DISABLE_NEWLINE_AUTO_RETURN)) ::SetConsoleMode(g_saved.out, out);
  }
  return true;
}

bool make_output_raw(int fd) {
  HANDLE out = win::os_handle(fd);
  DWORD mode = 0;
  if (!console_mode(out, &mode)) return false;
  if (!g_saved.have) {
    g_saved.have = true;
    g_saved.in = ::GetStdHandle(STD_INPUT_HANDLE);
    g_saved.in_mode = 0;
    console_mode(g_saved.in, &g_saved.in_mode);
    g_saved.out = out;
    g_saved.out_mode = mode;
    g_saved.out_console = true;
  }
  // A line feed only moves down, as on a raw terminal.
  DWORD vt = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (!::SetConsoleMode(out, vt | DISABLE_NEWLINE_AUTO_RETURN)) ::SetConsoleMode(out, vt);
  return true;
}

bool same_terminal(int a, int b) {
  // A process has one console: two descriptors that are both console handles show it.
  return is_terminal(a) && is_terminal(b);
}

void console_charset(bool utf8) {
  if (!console_mode(::GetStdHandle(STD_OUTPUT_HANDLE), nullptr)) return;
  if (!g_out_cp) {
    g_out_cp = ::GetConsoleOutputCP();
    g_in_cp = ::GetConsoleCP();
  }
  UINT cp = utf8 ? CP_UTF8 : 437;
  ::SetConsoleOutputCP(cp);
  ::SetConsoleCP(cp);
}

void restore_terminal() {
  if (g_out_cp) {
    ::SetConsoleOutputCP(g_out_cp);
    ::SetConsoleCP(g_in_cp);
    g_out_cp = g_in_cp = 0;
  }
  if (!g_saved.have) return;
  ::SetConsoleMode(g_saved.in, g_saved.in_mode);
  if (g_saved.out_console) ::SetConsoleMode(g_saved.out, g_saved.out_mode);
  g_saved.have = false;
}

int wait_readable(int fd, int timeout_ms) {
  if (socket_value(fd)) return wait_socket(fd, timeout_ms);
  HANDLE h = win::os_handle(fd);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return -1;
  if (console_mode(h, nullptr)) return wait_console(h, timeout_ms);
  switch (::GetFileType(h)) {
    case FILE_TYPE_PIPE:
      return wait_pipe(h, timeout_ms);
    case FILE_TYPE_DISK:
    case FILE_TYPE_CHAR:  // the null device: its end comes at once
      return 1;
    default:
      return -1;
  }
}

long read_fd(int fd, void* buf, size_t n) {
  if (socket_value(fd)) {
    int got = ::recv(static_cast<SOCKET>(fd), static_cast<char*>(buf), n > 65536 ? 65536 : static_cast<int>(n), 0);
    return got < 0 ? -1 : got;
  }
  HANDLE h = win::os_handle(fd);
  if (console_mode(h, nullptr)) {
    int r = g_keys.empty() ? wait_console(h, -1) : 1;
    if (r <= 0) return -1;
    size_t k = n < g_keys.size() ? n : g_keys.size();
    std::memcpy(buf, g_keys.data(), k);
    g_keys.erase(0, k);
    return static_cast<long>(k);
  }
  DWORD got = 0;
  if (!::ReadFile(h, buf, n > 65536 ? 65536 : static_cast<DWORD>(n), &got, nullptr))
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  return static_cast<long>(got);
}

bool write_fd(int fd, const void* buf, size_t n, bool socket) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  if (socket) {
    while (done < n) {
      size_t left = n - done;
      int w = ::send(static_cast<SOCKET>(fd), p + done, left > 65536 ? 65536 : static_cast<int>(left), 0);
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
    }
    return true;
  }
  HANDLE h = win::os_handle(fd);
  while (done < n) {
    size_t left = n - done;
    DWORD wrote = 0;
    if (!::WriteFile(h, p + done, left > 65536 ? 65536 : static_cast<DWORD>(left), &wrote, nullptr) || wrote == 0)
      return false;
    done += wrote;
  }
  return true;
}

// No signals here: the console's close, log-off, shut-down and Ctrl-Break
// events say the caller or the sysop has gone. A failing program never
// waits on a dialog box nobody at a BBS's console would answer.
void install_signal_handlers() {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  if (!g_hangup_event) g_hangup_event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool hangup_signalled() { return g_hangup != 0; }
unsigned hangup_signal_count() { return static_cast<unsigned>(g_hangups); }
bool take_resize_signal() { return ::InterlockedExchange(&g_resized, 0) != 0; }
void clear_hangup_signal() {
  ::InterlockedExchange(&g_hangup, 0);
  if (g_hangup_event) ::ResetEvent(g_hangup_event);
}

bool terminal_size(int fd, int* rows, int* cols) {
  HANDLE h = fd == 0 ? ::GetStdHandle(STD_OUTPUT_HANDLE) : win::os_handle(fd);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(h, &info)) return false;
  int r = info.srWindow.Bottom - info.srWindow.Top + 1;
  int c = info.srWindow.Right - info.srWindow.Left + 1;
  if (r <= 0 || c <= 0) return false;
  *rows = r;
  *cols = c;
  return true;
}

// The locale variables when set (as elsewhere), otherwise the console's code page.
bool locale_is_utf8() {
  const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* v : vars) {
    const char* val = std::getenv(v);
    if (val && *val) {
      std::string s(val);
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return s.find("UTF-8") != std::string::npos || s.find("UTF8") != std::string::npos;
    }
  }
  return ::GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace plat
