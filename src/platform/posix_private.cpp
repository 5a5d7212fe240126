// POSIX implementation of the platform's private files: files only their
// owner may read and write, such as this BBS's secret league key.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>

#include "platform.h"

namespace plat {

namespace {

std::string error_text(int e) {
  char buf[128];
  return std::string(::strerror_r(e, buf, sizeof buf));
}

}  // namespace

int create_private_file(const std::string& path, std::string* why) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (why) *why = error_text(errno);
    return -1;
  }
  // The umask can only take bits away; a file system that ignores modes
  // still gets asked once more.
  if (::fchmod(fd, 0600) != 0) {
    if (why) *why = error_text(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return -1;
  }
  return fd;
}

bool entry_permissions(const std::string& path, unsigned* permissions, bool* regular) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  *permissions = static_cast<unsigned>(st.st_mode & 07777);
  *regular = S_ISREG(st.st_mode);
  return true;
}

bool read_private_file(const std::string& path, size_t limit, std::string* bytes, std::string* why) {
  bytes->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = errno == ELOOP ? "it is a link, not a plain file" : error_text(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "it is not a plain file";
    ::close(fd);
    return false;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      *why = error_text(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (bytes->size() + static_cast<size_t>(n) > limit) {
      *why = "it is longer than " + std::to_string(limit) + " bytes";
      ::close(fd);
      return false;
    }
    bytes->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace plat
