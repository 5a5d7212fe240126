/*
 * Opens the data files shared between nodes through the platform layer, choosing a share mode from
 * the caller's access flags or share request, and retries every open refused for access through
 * one common loop. share_open returns a raw handle for the share_read, share_write, share_seek,
 * share_length and share_close wrappers, while share_fopen and share_fsopen wrap the handle in a
 * stdio stream. The loop stores its refusal count in a file-level variable, which
 * share_last_failed_attempts reads back, so that count describes only the most recent open through
 * the loop. take_lock_file instead polls a lock file until it is taken, fails outright, a hang-up
 * signal arrives or the wait runs out.
 */
#include "core/share.h"

#include <cstring>

#include "core/report.h"
#include "doorlib/opendoor.h"
#include "platform/platform.h"

namespace core {

namespace {

// Overwritten by every open that goes through open_with_retries, share_fsopen included.
int g_last_failed = 0;
constexpr int kLockPauseMs = 200;  // between two tries of a lock file

plat::Share share_for_open(unsigned access) {
  // SH_SHARE_ALL overrides everything else. A plain read, with or without SH_BINARY, lets others
  // read; any other combination is exclusive, SH_RDONLY|SH_CREATE included.
  if (access & SH_SHARE_ALL) return plat::Share::kDenyNone;
  if (access == SH_RDONLY || access == (SH_RDONLY | SH_BINARY)) return plat::Share::kDenyWrite;
  return plat::Share::kExclusive;
}

unsigned plat_access(unsigned access) {
  // The low two bits (SH_RDONLY, SH_WRONLY, SH_RDWR) pass through unchanged; SH_SHARE_ALL and
  // SH_BINARY add nothing to the result.
  unsigned a = access & 3;
  if (access & SH_CREATE) a |= plat::kCreate;
  if (access & SH_APPEND) a |= plat::kAppend;
  return a;
}

struct Attempt {
  int handle = -1;
  int failed = 0;       // attempts refused for access
  bool denied = false;  // the last attempt was refused for access
};

// The retry rule of share_open and share_fopen: the first ten retries at
// once, the others 50 ms apart, 51 attempts in all; only a refusal for
// access is retried.
Attempt open_with_retries(const std::string& path, unsigned access, plat::Share share) {
  Attempt a;
  // A file held throughout is refused 51 times: after refusals 1 to 10 the loop retries at once,
  // and after refusals 11 to 50 it pauses 50 ms each time, 40 pauses in all, about 2 s.
  for (;;) {
    plat::OpenError err;
    a.handle = plat::open_shared(path, access, share, &err);
    if (a.handle >= 0) {
      a.denied = false;
      break;
    }
    a.denied = err == plat::OpenError::kAccessDenied;
    // Any other error, a missing file for one, ends the loop at once; failed then counts only the
    // earlier refusals.
    if (!a.denied) break;
    ++a.failed;
    if (a.failed == 51) break;
    if (a.failed > 10) pause_ms(50);
  }
  g_last_failed = a.failed;
  return a;
}

}  // namespace

int share_last_failed_attempts() { return g_last_failed; }

void pause_ms(int milliseconds) { plat::sleep_ms(milliseconds); }

int share_open(const std::string& path, unsigned access) {
  Attempt a = open_with_retries(path, plat_access(access), share_for_open(access));
  // A count of 26 to 50 means the loop did not give up on refusals, so the open then succeeded or
  // failed otherwise; 51 refusals print only the ACCESS DENIED line.
  if (a.failed >= 26 && a.failed <= 50)
    od_printf("`bright red`\r\nNOPEN COLLISION - File: %s Count: %d\r\n", path.c_str(), a.failed);
  if (a.handle < 0 && a.denied) od_printf("`Bright Red`\r\nNOPEN: ACCESS DENIED\r\n");
  return a.handle;
}

// The access argument is ignored; only share_request decides. Both read requests still ask for
// kCreate, so a missing file is made.
FILE* share_fopen(const std::string& path, unsigned, unsigned share_request) {
  plat::Share share;
  unsigned access;
  const char* mode;
  if (share_request == SH_REQ_DENYNONE) {
    share = plat::Share::kDenyNone;
    access = plat::kRead | plat::kCreate;
    mode = "rb";
  } else if (share_request == SH_REQ_READ) {
    share = plat::Share::kDenyWrite;
    access = plat::kRead | plat::kCreate;
    mode = "rb";
  } else {
    // Any request other than DENYNONE or READ, SH_REQ_UPDATE included, opens read-write and
    // exclusive.
    share = plat::Share::kExclusive;
    access = plat::kReadWrite | plat::kCreate;
    mode = "r+b";
  }
  Attempt a = open_with_retries(path, access, share);
  if (a.failed >= 26 && a.failed <= 50)
    od_printf("\n\r`BRIGHT RED`OPEN COLLISION - File: %s Count: %d\n\r", path.c_str(), a.failed);
  if (a.handle < 0 && a.denied) od_printf("\n\r`BRIGHT RED`NOPEN: ACCESS DENIED\n\r");
  if (a.handle < 0) return nullptr;
  // The stream mode matches the access requested above: "rb" for the read-only handle, "r+b" for
  // the read-write one.
  return plat::stream_from_handle(a.handle, mode);
}

FILE* share_fsopen(const std::string& path, const char* mode, FsShare share) {
  std::string m = mode ? mode : "rb";
  bool exists = plat::file_exists(path);
  // An r+ mode on a missing file becomes w+ so that the file is created; "rb" on a missing file
  // fails and returns null without a message.
  if (!exists && (m == "r+b" || m == "r+t")) m = m == "r+b" ? "w+b" : "w+t";
  // Any of w, + or a means read-write; "rt" or "rb" alone is read-only.
  bool write = m.find('w') != std::string::npos || m.find('+') != std::string::npos || m.find('a') != std::string::npos;
  unsigned access = write ? plat::kReadWrite : plat::kRead;
  if (m[0] == 'w' || m[0] == 'a') access |= plat::kCreate;
  if (m[0] == 'w') access |= plat::kTruncate;
  if (m[0] == 'a') access |= plat::kAppend;
  plat::Share ps = share == FsShare::kDenyNone    ? plat::Share::kDenyNone
                   : share == FsShare::kDenyWrite ? plat::Share::kDenyWrite
                                                  : plat::Share::kExclusive;
  // Streams are binary here; text files are read with their CR LF line ends.
  std::string smode;
  // For example, "w+t" becomes "w+b", and "rt" becomes "rb".
  for (char c : m)
    if (c != 't' && c != 'b') smode.push_back(c);
  smode += "b";
  // The same retries as the other opens: only a file held by another node
  // (or refused for access) is tried again, with the same pauses. A missing
  // file is no access problem: the caller hears of it by the null result.
  Attempt a = open_with_retries(path, access, ps);
  if (a.handle >= 0) return plat::stream_from_handle(a.handle, smode.c_str());
  if (a.denied) od_printf("\n\r`BRIGHT RED`FILE OPEN: ACCESS DENIED\n\r");
  return nullptr;
}

Result<int> take_lock_file(const std::string& path, int wait_ms, const std::function<void()>& while_waiting) {
  // Tries come kLockPauseMs (200 ms) apart, and the time is checked after each try: a wait_ms of
  // 1000 gives about six tries, and a wait_ms of 0 gives one.
  long long start = plat::monotonic_ms();
  for (;;) {
    int handle = -1;
    std::string why;
    plat::LockTry got = plat::try_lock_file(path, &handle, &why);
    if (got == plat::LockTry::kTaken) return {handle, Halt()};
    if (got == plat::LockTry::kFailed) {
      report_file_error(FileStep::kOpening, path, why);
      // Falls back to "door" when the door library holds no program name.
      std::string program = od_control.program_name.empty() ? std::string("door") : od_control.program_name;
      std::fprintf(stderr, "%s: ERROR OPENING %s: %s\n", program.c_str(), path.c_str(), why.c_str());
      std::fflush(stderr);
      return {-1, Halt::kLockFile};
    }
    if (plat::hangup_signalled()) {
      std::string line = "Hang-up or termination signal while waiting for " + path;
      od_log_write(line.c_str());
      return {-1, Halt::kSignal};
    }
    // A timeout returns -1 with no halt, so the caller can tell it apart from kLockFile and
    // kSignal.
    if (plat::monotonic_ms() - start >= wait_ms) return {-1, Halt()};
    // Runs only when another try will follow, after the timeout check.
    if (while_waiting) while_waiting();
    od_sleep(kLockPauseMs);
  }
}

long share_read(int handle, void* buffer, size_t n) { return plat::read_handle(handle, buffer, n); }
long share_write(int handle, const void* buffer, size_t n) { return plat::write_handle(handle, buffer, n); }
long long share_seek(int handle, long long offset, int whence) { return plat::seek_handle(handle, offset, whence); }
long long share_length(int handle) { return plat::handle_length(handle); }
void share_close(int handle) { plat::close_handle(handle); }

}  // namespace core
