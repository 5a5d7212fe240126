// Opening the data files that all nodes share. Every open picks a share mode
// from the kind of access, retries while another node holds the file, and
// tells the caller when the file stayed locked. Writers hold a file for
// themselves alone; readers let others read but not write.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "core/halt.h"

namespace core {

// Access flags, combined by the callers.
constexpr unsigned SH_RDONLY = 0x0000;
constexpr unsigned SH_WRONLY = 0x0001;
constexpr unsigned SH_RDWR = 0x0002;
constexpr unsigned SH_SHARE_ALL = 0x0040;  // share_open only: others may read and write meanwhile
constexpr unsigned SH_CREATE = 0x0100;
constexpr unsigned SH_APPEND = 0x0800;
constexpr unsigned SH_BINARY = 0x8000;

// share_fopen share requests
constexpr unsigned SH_REQ_DENYNONE = 0x40;
constexpr unsigned SH_REQ_READ = 0x00;
constexpr unsigned SH_REQ_UPDATE = 0x10;

// share_fsopen share modes
enum class FsShare { kDenyNone, kDenyWrite, kExclusive };

// Returns a handle (use share_read and friends), or -1.
int share_open(const std::string& path, unsigned access);
// Returns a binary stream ("r+b" for SH_REQ_UPDATE, "rb" otherwise); a
// missing file is created empty. nullptr on failure.
FILE* share_fopen(const std::string& path, unsigned access, unsigned share_request);
// Returns a stream opened with `mode` ("rt", "rb", "r+b", "w+t", ...), with
// the retries of share_open; nullptr on failure ("FILE OPEN: ACCESS DENIED"
// when the file stayed held or was refused; nothing said for a missing file).
FILE* share_fsopen(const std::string& path, const char* mode, FsShare share);

long share_read(int handle, void* buffer, size_t n);
long share_write(int handle, const void* buffer, size_t n);
long long share_seek(int handle, long long offset, int whence);  // 0 start, 1 current, 2 end
long long share_length(int handle);
void share_close(int handle);

void pause_ms(int milliseconds);

// Lock files between nodes (QAX_FC_D.LCK, QAX_FC_O.LCK): takes an exclusive
// lock on `path` (created when missing), waiting while another node holds
// it, at most wait_ms; `while_waiting` (may be empty) is called before each
// pause. The value is the handle (close it with share_close to let go), or
// -1 when the wait ran out. A file that cannot be opened or locked at all is
// an error, not a wait: which file and why go to the screen (bright red),
// standard error and the door log, and the halt is Halt::kLockFile. A
// hang-up or termination signal while waiting gives Halt::kSignal (logged);
// a caller who hangs up ends the door in the door library's pause.
Result<int> take_lock_file(const std::string& path, int wait_ms, const std::function<void()>& while_waiting);

// Test hook: counts the attempts of the last share_open/share_fopen.
int share_last_failed_attempts();

}  // namespace core
