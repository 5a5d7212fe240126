// POSIX implementation of the platform layer.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform.h"

// Declared here because run_program hands the current environment to each child it spawns.
extern char** environ;

namespace plat {

// stat follows links, so a link whose target is missing counts as not existing.
bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The 0777 mode is narrowed by the process umask.
bool make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool remove_directory(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool rename_file(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// Returns 0 when moved, 1 when the target already exists, and -1 on any other failure.
int rename_no_replace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return 1;
  // EINVAL or ENOSYS means the kernel or file system lacks the no-replace flag, so the link path
  // below is tried; any other error is final.
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // File systems without the atomic form: a hard link fails when the target exists.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  // EEXIST from link means the target is there, and nothing has been moved.
  if (errno == EEXIST) return 1;
  struct stat st;
  // link can also fail where hard links are unsupported; a target that exists by then still counts
  // as taken.
  if (::stat(to.c_str(), &st) == 0) return 1;
  // This is the last resort, and rename itself would replace a target that appears after the stat
  // check.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

// Compares device and inode, so two names for one file match, through links or hard links. If
// either path is missing, the result is false.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Returns -1 when stat fails, for example on a missing file.
long long file_length(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

bool change_directory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string current_directory() {
  char buf[PATH_MAX];
  // getcwd fails when the path does not fit in PATH_MAX; the caller then gets "." instead.
  if (::getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

std::string executable_directory() {
  char buf[PATH_MAX];
  // readlink writes no terminating NUL, so one byte is kept free for it. A failure or an empty
  // result gives ".".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string p(buf);
  size_t slash = p.rfind('/');
  // For example, "/opt/bbs/bin/door" gives "/opt/bbs/bin".
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// Names come in readdir's order, unsorted. An unreadable folder gives the same empty list as an
// empty one.
std::vector<std::string> list_directory(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return out;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out.emplace_back(e->d_name);
  }
  ::closedir(d);
  return out;
}

// Returns bare names, not paths, and only for entries that stat reports as regular files.
std::vector<std::string> find_files(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> out;
  std::string base = dir.empty() ? std::string(".") : dir;
  for (const std::string& name : list_directory(base)) {
    if (!wildcard_match(pattern, name)) continue;
    std::string full = base;
    // base is never empty here, so back() is valid. For example, "data" and "MSG.DAT" give
    // "data/MSG.DAT".
    if (full.back() != '/') full += '/';
    full += name;
    if (is_regular_file(full)) out.push_back(name);
  }
  return out;
}

// ---------------------------------------------------------------- clock

LocalTime local_time_now() {
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  // The seconds and the microseconds come from one reading, so the hundredths belong to the same
  // second.
  time_t t = tv.tv_sec;
  struct tm tmv;
  ::localtime_r(&t, &tmv);
  LocalTime lt;
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar numbers.
  lt.year = tmv.tm_year + 1900;
  lt.month = tmv.tm_mon + 1;
  lt.day = tmv.tm_mday;
  lt.hour = tmv.tm_hour;
  lt.minute = tmv.tm_min;
  lt.second = tmv.tm_sec;
  // For example, 456789 microseconds / 10000 = 45 hundredths.
  lt.hundredths = static_cast<int>(tv.tv_usec / 10000);
  lt.weekday = tmv.tm_wday;
  return lt;
}

long long unix_time_now() { return static_cast<long long>(::time(nullptr)); }

bool utc_calendar(long long t, std::tm* out) {
  time_t tt = static_cast<time_t>(t);
  return ::gmtime_r(&tt, out) != nullptr;
}

// tm_gmtoff is the offset in seconds east of UTC, for example 3600 for UTC+1. A null tm_zone gives
// an empty abbreviation.
bool local_zone(long long t, int* offset_seconds, std::string* abbreviation) {
  time_t tt = static_cast<time_t>(t);
  struct tm tmv;
  if (!::localtime_r(&tt, &tmv)) return false;
  *offset_seconds = static_cast<int>(tmv.tm_gmtoff);
  *abbreviation = tmv.tm_zone ? tmv.tm_zone : "";
  return true;
}

long long monotonic_ms() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // The monotonic clock does not jump when the wall clock is set. For example, 12 s and 345678901
  // ns give 12345 ms.
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {
// A hook that sleep_ms calls with the requested milliseconds before pausing.
void (*g_before_sleep)(int) = nullptr;
}  // namespace

void set_before_sleep(void (*hook)(int)) { g_before_sleep = hook; }

void sleep_ms(int ms) {
  // The hook runs before the zero check, so it also sees calls with zero or negative values.
  if (g_before_sleep) g_before_sleep(ms);
  if (ms <= 0) return;
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // On EINTR, nanosleep writes the remaining time back into ts, so the loop resumes with only what
  // is left. Any other error ends the pause.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------- processes

std::string find_program(const std::string& name) {
  if (name.empty()) return "";
  // A name with a slash is checked as given, relative to the current folder, with no search. Only
  // the execute permission is tested.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  // The program's own folder is searched before PATH.
  std::string beside = executable_directory() + "/" + name;
  if (::access(beside.c_str(), X_OK) == 0 && is_regular_file(beside)) return beside;
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string p(path);
  size_t start = 0;
  // Using <= lets a trailing colon yield one last empty entry. Empty entries mean the current
  // folder, so "/bin::" tries "/bin", ".", ".".
  while (start <= p.size()) {
    size_t colon = p.find(':', start);
    std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (dir.empty()) dir = ".";
    std::string full = dir + "/" + name;
    if (::access(full.c_str(), X_OK) == 0 && is_regular_file(full)) return full;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

// Returns false when the spawn or the wait fails, or when exec fails. A child killed by a signal
// still returns true, with status -1.
bool run_program(const std::string& program, const std::vector<std::string>& args, bool discard_output,
                 int* exit_status) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's input is always /dev/null, so it cannot read from the caller's terminal.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (discard_output) {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which outlive the spawn call. args[0] becomes the
  // child's argv[0], while the program is found by its path, with no PATH search.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  for (;;) {
    // The loop retries when a signal handler installed without SA_RESTART interrupts waitpid.
    pid_t w = ::waitpid(pid, &status, 0);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return false;
  }
  if (WIFEXITED(status)) {
    // posix_spawn reports a failed exec as exit status 127.
    if (WEXITSTATUS(status) == 127) return false;
    if (exit_status) *exit_status = WEXITSTATUS(status);
    return true;
  }
  if (exit_status) *exit_status = -1;
  return true;
}

int process_id() { return static_cast<int>(::getpid()); }

bool process_alive(int pid) {
  // kill treats 0 and negative ids as process groups, so they are refused first.
  if (pid <= 0) return false;
  // EPERM: it runs, as another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// ---------------------------------------------------------------- terminal / io

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

bool is_socket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

namespace {
// The modes to restore at the end: the input terminal's, and the output
// terminal's when it is another one.
struct SavedMode {
  bool saved = false;
  int fd = -1;
  struct termios mode;
};
// Two slots: one for the input terminal and one for the output terminal.
SavedMode g_saved[2];
// These are set only by the signal handlers, and are volatile sig_atomic_t so the main code sees
// the writes. g_hangups counts every hangup and is never reset.
volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_hangups = 0;
volatile sig_atomic_t g_resized = 0;

void on_hangup(int) {
  g_hangup = 1;
  g_hangups = g_hangups + 1;
}
void on_resize(int) { g_resized = 1; }

// Only the first mode seen for each fd is kept, so a repeated make_raw cannot overwrite the
// original with an already raw mode. Once both slots are in use, further fds are not saved.
void save_mode(int fd, const struct termios& t) {
  for (SavedMode& s : g_saved)
    if (s.saved && s.fd == fd) return;
  for (SavedMode& s : g_saved) {
    if (s.saved) continue;
    s.saved = true;
    s.fd = fd;
    s.mode = t;
    return;
  }
}
}  // namespace

// Turns off echo, line editing, signal keys, CR/NL translation and flow control on input, and all
// output processing, and sets 8-bit characters.
bool make_raw(int fd) {
  struct termios t;
  if (::tcgetattr(fd, &t) != 0) return false;
  save_mode(fd, t);
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // With these values, a read blocks until at least one byte arrives, with no timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Only output processing is turned off, so "\n" is no longer sent as CR LF; input settings stay as
// they were.
bool make_output_raw(int fd) {
  struct termios t;
  if (::tcgetattr(fd, &t) != 0) return false;
  save_mode(fd, t);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

void console_charset(bool) {}

// Each slot is freed after it is restored, so a later make_raw saves afresh and a second call does
// nothing.
void restore_terminal() {
  for (SavedMode& s : g_saved) {
    if (!s.saved) continue;
    ::tcsetattr(s.fd, TCSANOW, &s.mode);
    s.saved = false;
  }
}

// Both must be character devices with the same device number, as when stdin and stdout are one
// tty.
bool same_terminal(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev && sa.st_dev == sb.st_dev && S_ISCHR(sb.st_mode);
}

// Returns 1 when readable, 0 on a timeout or a pending resize, and -1 on a hangup or an error.
// After any other interruption, poll starts again with the full timeout.
int wait_readable(int fd, int timeout_ms) {
  struct pollfd p;
  p.fd = fd;
  p.events = POLLIN;
  p.revents = 0;
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0) {
      if (errno == EINTR) {
        if (g_hangup) return -1;
        // g_resized stays set until take_resize_signal clears it.
        if (g_resized) return 0;  // the caller repaints, then waits again
        continue;
      }
      return -1;
    }
    if (r == 0) return 0;
    // POLLIN is checked before the hangup bits, so data still buffered is read before -1 is
    // reported.
    if (p.revents & POLLIN) return 1;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
    return 1;
  }
}

// Returns 0 at end of file. Interrupted reads are retried unless a hangup is pending.
long read_fd(int fd, void* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r < 0 && errno == EINTR) {
      if (g_hangup) return -1;
      continue;
    }
    if (r < 0) return -1;
    return static_cast<long>(r);
  }
}

// Either writes all n bytes or returns false. MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE.
bool write_fd(int fd, const void* buf, size_t n, bool socket) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t w = socket ? ::send(fd, p + done, n - done, MSG_NOSIGNAL) : ::write(fd, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Non-blocking descriptors wait up to 5 s for room; bytes sent before a failure stay sent.
      if (errno == EAGAIN) {
        struct pollfd pf;
        pf.fd = fd;
        pf.events = POLLOUT;
        pf.revents = 0;
        if (::poll(&pf, 1, 5000) <= 0) return false;
        continue;
      }
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

void install_signal_handlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  // SIGHUP and SIGTERM get no SA_RESTART, so blocked reads and polls return EINTR and the loops
  // above see g_hangup.
  sa.sa_handler = on_hangup;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGHUP, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  // A window size change only interrupts waits (poll is never restarted).
  sa.sa_handler = on_resize;
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // A file that reaches the size limit is a failed write we report, not the
  // end of the program.
  ::signal(SIGXFSZ, SIG_IGN);
}

bool hangup_signalled() { return g_hangup != 0; }
unsigned hangup_signal_count() { return static_cast<unsigned>(g_hangups); }
// Clearing the flag lets reads and waits continue; hangup_signal_count keeps the total.
void clear_hangup_signal() { g_hangup = 0; }

// Reports and clears a pending resize in one call.
bool take_resize_signal() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool terminal_size(int fd, int* rows, int* cols) {
  struct winsize ws;
  // A zero row or column count is treated as unknown, and the outputs are left untouched.
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *cols = ws.ws_col;
  return true;
}

bool locale_is_utf8() {
  const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // The first of these that is set and non-empty decides alone. For example, LC_ALL="C" gives
  // false even with a UTF-8 LANG, and "en_US.utf8" becomes "EN_US.UTF8", which matches.
  for (const char* v : vars) {
    const char* val = std::getenv(v);
    if (val && *val) {
      std::string s(val);
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return s.find("UTF-8") != std::string::npos || s.find("UTF8") != std::string::npos;
    }
  }
  return false;
}

}  // namespace plat
