// POSIX implementation of the platform layer: shared opening of data files
// with the locks that emulate share modes, file identity and lock files.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>

#include "platform.h"

namespace plat {

// ---------------------------------------------------------------- shared files

namespace {
// Owner and group: nodes may run as different users of the BBS's group; the
// players' messages are nobody else's business.
constexpr mode_t kNewFileMode = 0660;

std::string error_text(int e) {
  char buf[128];
  // The GNU form returns the text (maybe not in buf).
  return std::string(::strerror_r(e, buf, sizeof buf));
}
}  // namespace

int open_shared(const std::string& path, unsigned access, Share share, OpenError* err) {
  OpenError dummy;
  if (!err) err = &dummy;
  *err = OpenError::kNone;
  int flags = O_CLOEXEC;
  switch (access & 3) {
    case kRead:
      flags |= O_RDONLY;
      break;
    case kWrite:
      flags |= O_WRONLY;
      break;
    default:
      flags |= O_RDWR;
      break;
  }
  if (access & kCreate) flags |= O_CREAT;
  if (access & kAppend) flags |= O_APPEND;
  if ((access & 3) != kRead) {
    // A read-only file stays read-only for every user, root included, as
    // the read-only attribute does.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      *err = OpenError::kAccessDenied;
      return -1;
    }
  }
  // A link put where a data file belongs is never followed, and a device or
  // pipe in its place is no data file (opening a pipe would also wait for a
  // writer): both are refused. New files are for the BBS's own users only.
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK, kNewFileMode);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)
      *err = OpenError::kAccessDenied;
    else if (errno == ENOENT)
      *err = OpenError::kNotFound;
    else
      *err = OpenError::kOther;
    return -1;
  }
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    *err = OpenError::kOther;
    return -1;
  }
  // Regular files never block; later reads and writes stay ordinary.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int op = (share == Share::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (::flock(fd, op) != 0) {
    int e = errno;
    ::close(fd);
    *err = (e == EWOULDBLOCK || e == EAGAIN) ? OpenError::kAccessDenied : OpenError::kOther;
    return -1;
  }
  if ((access & kTruncate) && (access & 3) != kRead) {
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      *err = OpenError::kOther;
      return -1;
    }
  }
  return fd;
}

long read_handle(int handle, void* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(handle, buf, n);
    if (r < 0 && errno == EINTR) continue;
    return static_cast<long>(r);
  }
}

long write_handle(int handle, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(handle, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<long>(done) : -1;
    }
    if (w == 0) break;
    done += static_cast<size_t>(w);
  }
  return static_cast<long>(done);
}

long long seek_handle(int handle, long long offset, int whence) {
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  return static_cast<long long>(::lseek(handle, static_cast<off_t>(offset), w));
}

long write_handle_at(int handle, const void* buf, size_t n, long long offset) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(handle, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<long>(done) : -1;
    }
    if (w == 0) break;
    done += static_cast<size_t>(w);
  }
  return static_cast<long>(done);
}

long long handle_length(int handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

bool truncate_handle(int handle, long long length) { return ::ftruncate(handle, static_cast<off_t>(length)) == 0; }

bool handle_is_path(int handle, const std::string& path) {
  struct stat open_file, named;
  if (::fstat(handle, &open_file) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool file_id(const std::string& path, FileId* id) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  id->device = static_cast<unsigned long long>(st.st_dev);
  id->inode = static_cast<unsigned long long>(st.st_ino);
  return true;
}

bool handle_file_id(int handle, FileId* id) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return false;
  id->device = static_cast<unsigned long long>(st.st_dev);
  id->inode = static_cast<unsigned long long>(st.st_ino);
  return true;
}

LockTry try_lock_file(const std::string& path, int* handle, std::string* why) {
  *handle = -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    if (why) *why = error_text(errno);
    return LockTry::kFailed;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why) *why = "not a regular file";
    return LockTry::kFailed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK || e == EAGAIN) return LockTry::kHeld;
    if (why) *why = error_text(e);
    return LockTry::kFailed;
  }
  *handle = fd;
  return LockTry::kTaken;
}

int create_new_file(const std::string& path, std::string* why) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && why) *why = error_text(errno);
  return fd;
}

bool sync_handle(int handle) { return ::fsync(handle) == 0; }

bool sync_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // some file systems refuse it for folders: that is no failure of the file
    ::close(dir);
  }
  return ok;
}

std::string last_error_text() { return error_text(errno); }

int stream_handle(FILE* stream) { return stream ? ::fileno(stream) : -1; }

void close_handle(int handle) {
  if (handle >= 0) ::close(handle);
}

FILE* stream_from_handle(int handle, const char* mode) {
  FILE* f = ::fdopen(handle, mode);
  if (!f) ::close(handle);
  return f;
}

}  // namespace plat
