// Win32 implementation of the platform layer: shared opening of data files
// with Windows' own share modes, file identity and lock files.
//
// Handles are C runtime descriptors over Win32 file handles, so that a
// stream can be put on them. Every open lets others delete and rename the
// file (FILE_SHARE_DELETE), as POSIX systems do: a holder of a file that is
// renamed away or replaced keeps the file it opened.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform.h"
#include "win32_private.h"

namespace plat {

namespace win {

std::string error_text(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "The file is in use by another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DIRECTORY:
      return "Is a directory";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    default:
      break;
  }
  char buf[256];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf, nullptr);
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ' || buf[n - 1] == '.')) --n;
  if (n == 0) return "system error " + std::to_string(code);
  return std::string(buf, n);
}

HANDLE os_handle(int fd) {
  switch (fd) {
    case 0:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return ::GetStdHandle(STD_ERROR_HANDLE);
    default:
      return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  }
}

}  // namespace win

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD share_bits(Share share) {
  switch (share) {
    case Share::kExclusive:
      return FILE_SHARE_DELETE;
    case Share::kDenyWrite:
      return FILE_SHARE_READ | FILE_SHARE_DELETE;
    default:
      return kShareAll;
  }
}

OpenError open_error(DWORD e) {
  switch (e) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return OpenError::kAccessDenied;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenError::kNotFound;
    default:
      return OpenError::kOther;
  }
}

// What a path names before it is opened: a folder, a link or a device is no
// data file (and a folder opened as a file would read as access denied).
bool plain_or_missing(const std::string& path) {
  DWORD a = win::entry_attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return true;
  return (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool is_plain_handle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// A C runtime descriptor for the handle (closed on failure).
int descriptor(HANDLE h, int flags) {
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

bool identity_of(HANDLE h, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return false;
  id->device = info.dwVolumeSerialNumber;
  id->inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

int open_shared(const std::string& path, unsigned access, Share share, OpenError* err) {
  OpenError dummy;
  if (!err) err = &dummy;
  *err = OpenError::kNone;
  unsigned mode = access & 3;
  DWORD want = mode == kRead ? GENERIC_READ : mode == kWrite ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  if (!plain_or_missing(path)) {
    *err = OpenError::kOther;
    ::SetLastError(ERROR_DIRECTORY);
    return -1;
  }
  // The read-only attribute refuses writers (Windows does so too; said here
  // so that every file system and every user agrees).
  DWORD attributes = win::entry_attributes(path);
  if (mode != kRead && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    *err = OpenError::kAccessDenied;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  HANDLE h =
      ::CreateFileA(path.c_str(), want, share_bits(share), nullptr, (access & kCreate) ? OPEN_ALWAYS : OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *err = open_error(::GetLastError());
    return -1;
  }
  if (!is_plain_handle(h)) {
    ::CloseHandle(h);
    *err = OpenError::kOther;
    return -1;
  }
  // Emptied only now that the share mode holds.
  if ((access & kTruncate) && mode != kRead && !::SetEndOfFile(h)) {
    DWORD e = ::GetLastError();
    ::CloseHandle(h);
    *err = OpenError::kOther;
    ::SetLastError(e);
    return -1;
  }
  int flags = mode == kRead ? _O_RDONLY : mode == kWrite ? _O_WRONLY : _O_RDWR;
  if (access & kAppend) flags |= _O_APPEND;
  int fd = descriptor(h, flags);
  if (fd < 0) *err = OpenError::kOther;
  return fd;
}

long read_handle(int handle, void* buf, size_t n) {
  unsigned count = n > INT_MAX ? INT_MAX : static_cast<unsigned>(n);
  return static_cast<long>(::_read(handle, buf, count));
}

long write_handle(int handle, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    size_t left = n - done;
    int w = ::_write(handle, p + done, left > INT_MAX ? INT_MAX : static_cast<unsigned>(left));
    if (w < 0) return done ? static_cast<long>(done) : -1;
    if (w == 0) break;
    done += static_cast<size_t>(w);
  }
  return static_cast<long>(done);
}

long long seek_handle(int handle, long long offset, int whence) {
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  return static_cast<long long>(::_lseeki64(handle, offset, w));
}

// WriteFile at an offset moves the file pointer of a synchronous handle:
// it is put back afterwards.
long write_handle_at(int handle, const void* buf, size_t n, long long offset) {
  HANDLE h = win::os_handle(handle);
  LARGE_INTEGER zero = {}, here;
  if (h == INVALID_HANDLE_VALUE || !::SetFilePointerEx(h, zero, &here, FILE_CURRENT)) return -1;
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    OVERLAPPED at;
    std::memset(&at, 0, sizeof at);
    unsigned long long where = static_cast<unsigned long long>(offset) + done;
    at.Offset = static_cast<DWORD>(where);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    size_t left = n - done;
    DWORD wrote = 0;
    if (!::WriteFile(h, p + done, left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left), &wrote, &at) || wrote == 0)
      break;
    done += wrote;
  }
  DWORD e = ::GetLastError();
  ::SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
  if (done == 0 && n > 0) {
    ::SetLastError(e);
    return -1;
  }
  return static_cast<long>(done);
}

long long handle_length(int handle) { return static_cast<long long>(::_filelengthi64(handle)); }

bool truncate_handle(int handle, long long length) { return ::_chsize_s(handle, length) == 0; }

bool handle_is_path(int handle, const std::string& path) {
  FileId open_file, named;
  return handle_file_id(handle, &open_file) && file_id(path, &named) && open_file == named;
}

bool handle_file_id(int handle, FileId* id) {
  HANDLE h = win::os_handle(handle);
  return h != INVALID_HANDLE_VALUE && identity_of(h, id);
}

void close_handle(int handle) {
  if (handle >= 0) ::_close(handle);
}

// A lock file is held by a lock on its first byte (LockFileEx), not by the
// share mode: others may still open it, as a lock file left read-only by
// another user still serves.
LockTry try_lock_file(const std::string& path, int* handle, std::string* why) {
  *handle = -1;
  if (!plain_or_missing(path)) {
    if (why) *why = is_directory(path) ? "Is a directory" : "not a regular file";
    return LockTry::kFailed;
  }
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (why) *why = win::error_text(::GetLastError());
    return LockTry::kFailed;
  }
  if (!is_plain_handle(h)) {
    ::CloseHandle(h);
    if (why) *why = "not a regular file";
    return LockTry::kFailed;
  }
  OVERLAPPED at;
  std::memset(&at, 0, sizeof at);
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    DWORD e = ::GetLastError();
    ::CloseHandle(h);
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING || e == ERROR_SHARING_VIOLATION) return LockTry::kHeld;
    if (why) *why = win::error_text(e);
    return LockTry::kFailed;
  }
  // Closing the handle lets the lock go.
  *handle = descriptor(h, _O_RDONLY);
  if (*handle < 0) {
    if (why) *why = "no descriptor left";
    return LockTry::kFailed;
  }
  return LockTry::kTaken;
}

int create_new_file(const std::string& path, std::string* why) {
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (why) *why = win::error_text(::GetLastError());
    return -1;
  }
  return descriptor(h, _O_WRONLY);
}

bool sync_handle(int handle) {
  HANDLE h = win::os_handle(handle);
  return h != INVALID_HANDLE_VALUE && ::FlushFileBuffers(h) != 0;
}

bool sync_file(const std::string& path) {
  // Windows writes a folder's entries itself: only the file's data is asked for.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = ::FlushFileBuffers(h) != 0;
  ::CloseHandle(h);
  return ok;
}

std::string last_error_text() {
  DWORD e = ::GetLastError();
  if (e != 0) return win::error_text(e);
  return std::strerror(errno);
}

int stream_handle(FILE* stream) { return stream ? ::_fileno(stream) : -1; }

FILE* stream_from_handle(int handle, const char* mode) {
  FILE* f = ::_fdopen(handle, mode);
  if (!f) ::_close(handle);
  return f;
}

}  // namespace plat
