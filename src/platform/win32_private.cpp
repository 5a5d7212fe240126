// Win32 implementation of the platform's private files: files only their
// owner may read and write, such as this BBS's secret league key. A private
// file gets an access list of its own, inheriting nothing, that lets only
// the user who made it in. Its permissions read as POSIX bits: the owner's
// from the file, the group's and others' set when anyone else (but the
// system itself and the administrators, who can take any file) is let in.
#include <fcntl.h>
#include <io.h>

// windows.h (from win32_private.h) before the security headers, which need it.
#include "win32_private.h"
// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <cstring>
#include <memory>

#include "platform.h"

namespace plat {

namespace {

struct LocalFreer {
  void operator()(void* p) const { ::LocalFree(p); }
};

// The running user's SID as text ("S-1-5-21-..."), or "".
std::string user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  char buf[256];
  DWORD len = 0;
  std::string text;
  if (::GetTokenInformation(token, TokenUser, buf, sizeof buf, &len)) {
    char* sid = nullptr;
    if (::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &sid)) {
      text = sid;
      ::LocalFree(sid);
    }
  }
  ::CloseHandle(token);
  return text;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != 0; }

// Whether anyone but the owner, the running user, the system and the
// administrators may read or write the file.
bool others_let_in(const std::string& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  std::unique_ptr<void, LocalFreer> hold(sd);
  if (!dacl) return true;  // no list at all lets everyone in
  std::string me = user_sid();
  for (WORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask &
         (FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL)) == 0)
      continue;
    PSID sid = &allowed->SidStart;
    if ((owner && ::EqualSid(sid, owner)) || is_well_known(sid, WinLocalSystemSid) ||
        is_well_known(sid, WinBuiltinAdministratorsSid) || is_well_known(sid, WinCreatorOwnerRightsSid))
      continue;
    char* text = nullptr;
    bool mine = ::ConvertSidToStringSidA(sid, &text) && me == text;
    if (text) ::LocalFree(text);
    if (!mine) return true;
  }
  return false;
}

}  // namespace

int create_private_file(const std::string& path, std::string* why) {
  std::string me = user_sid();
  // Protected (P): nothing inherited from the folder; full access for the
  // user alone.
  std::string sddl = "D:P(A;;FA;;;" + (me.empty() ? std::string("OW") : me) + ")";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    if (why) *why = win::error_text(::GetLastError());
    return -1;
  }
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd, FALSE};
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD e = ::GetLastError();
  ::LocalFree(sd);
  if (h == INVALID_HANDLE_VALUE) {
    if (why) *why = win::error_text(e);
    return -1;
  }
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    ::DeleteFileA(path.c_str());
    if (why) *why = "no descriptor left";
  }
  return fd;
}

bool entry_permissions(const std::string& path, unsigned* permissions, bool* regular) {
  DWORD a = win::entry_attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  *regular = (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
  unsigned bits = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (!others_let_in(path)) bits &= 0600;
  *permissions = bits;
  return true;
}

bool read_private_file(const std::string& path, size_t limit, std::string* bytes, std::string* why) {
  bytes->clear();
  DWORD a = win::entry_attributes(path);
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *why = "it is a link, not a plain file";
    return false;
  }
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *why = win::error_text(::GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    *why = "it is not a plain file";
    ::CloseHandle(h);
    return false;
  }
  char buf[4096];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      *why = win::error_text(::GetLastError());
      ::CloseHandle(h);
      return false;
    }
    if (n == 0) break;
    if (bytes->size() + n > limit) {
      *why = "it is longer than " + std::to_string(limit) + " bytes";
      ::CloseHandle(h);
      return false;
    }
    bytes->append(buf, n);
  }
  ::CloseHandle(h);
  return true;
}

}  // namespace plat
