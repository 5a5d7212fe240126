// POSIX implementation of the platform layer: users, owners and access.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform.h"

namespace plat {

// lstat is used, so for a link this reports the link's own owner, not its target's.
bool entry_owner(const std::string& path, Owner* owner) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  owner->user = static_cast<unsigned>(st.st_uid);
  owner->group = static_cast<unsigned>(st.st_gid);
  return true;
}

unsigned effective_user() { return static_cast<unsigned>(::geteuid()); }

bool running_as_superuser() { return ::geteuid() == 0; }

std::string user_name(unsigned user) {
  // If the entry does not fit in this buffer, getpwuid_r fails and the numeric id is used instead.
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(static_cast<uid_t>(user), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  // An unknown user comes back as its decimal id, for example "1001".
  return std::to_string(user);
}

// The order is needed: groups, then gid, then uid, because once setuid gives up the superuser
// identity, the groups can no longer be changed.
bool become_owner(const Owner& owner, std::string* why) {
  auto fail = [why](const char* step) {
    *why = std::string(step) + ": " + std::strerror(errno);
    return false;
  };
  // The user's own groups when the system knows the user; else the folder's group alone.
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  gid_t group = static_cast<gid_t>(owner.group);
  int rc = -1;
  if (::getpwuid_r(static_cast<uid_t>(owner.user), &pw, buf.data(), buf.size(), &found) == 0 && found)
    rc = ::initgroups(found->pw_name, group);
  // rc stays nonzero when the user is unknown or initgroups fails; the supplementary list is then
  // just the group.
  if (rc != 0 && ::setgroups(1, &group) != 0) return fail("setgroups");
  if (::setgid(group) != 0) return fail("setgid");
  if (::setuid(static_cast<uid_t>(owner.user)) != 0) return fail("setuid");
  // Refused for good: the superuser's identity must not come back.
  if (owner.user != 0 && (::setuid(0) == 0 || ::geteuid() == 0)) {
    *why = "the superuser's identity could be taken back";
    return false;
  }
  return true;
}

// Uses the effective ids (AT_EACCESS). A folder also needs search permission for its entries to be
// created.
bool may_write(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  int mode = S_ISDIR(st.st_mode) ? (W_OK | X_OK) : W_OK;
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

bool may_read(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  int mode = S_ISDIR(st.st_mode) ? (R_OK | X_OK) : R_OK;
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// Returns seconds since the epoch, or -1 when stat fails.
long long modified_time(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtime);
}

}  // namespace plat
