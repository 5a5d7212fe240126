// Win32 implementation of the platform layer: users, owners and access.
//
// Windows names users by security identifiers (SIDs), not numbers: a user
// number here is the place of a SID in this run's own table (the running
// user's is taken first). There is no superuser whose files another user
// could not open (an administrator's files get the folder's access list), so
// a run never needs to take another user's identity.
#include <string>
#include <vector>

// windows.h (from win32_private.h) before the security headers, which need it.
#include "win32_private.h"
// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include "platform.h"

namespace plat {

namespace {

std::vector<std::string> g_sids;  // user number - 1 -> SID text

std::string sid_text(PSID sid) {
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return "";
  std::string s(text);
  ::LocalFree(text);
  return s;
}

unsigned number_of(const std::string& sid) {
  for (size_t i = 0; i < g_sids.size(); ++i)
    if (g_sids[i] == sid) return static_cast<unsigned>(i + 1);
  g_sids.push_back(sid);
  return static_cast<unsigned>(g_sids.size());
}

std::string running_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  char buf[256];
  DWORD len = 0;
  std::string s;
  if (::GetTokenInformation(token, TokenUser, buf, sizeof buf, &len))
    s = sid_text(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
  ::CloseHandle(token);
  return s;
}

// Whether the running user's token is granted `want` on the entry.
bool granted(const std::string& path, DWORD want) {
  DWORD need = 0;
  SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  ::GetFileSecurityA(path.c_str(), what, nullptr, 0, &need);
  if (need == 0) return false;
  std::vector<char> sd(need);
  if (!::GetFileSecurityA(path.c_str(), what, sd.data(), need, &need)) return false;
  HANDLE token = nullptr, impersonation = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &token)) return false;
  bool ok = ::DuplicateToken(token, SecurityImpersonation, &impersonation) != 0;
  ::CloseHandle(token);
  if (!ok) return false;
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  ::MapGenericMask(&want, &mapping);
  PRIVILEGE_SET privileges;
  DWORD privileges_size = sizeof privileges;
  DWORD allowed = 0;
  BOOL status = FALSE;
  ok = ::AccessCheck(sd.data(), impersonation, want, &mapping, &privileges, &privileges_size, &allowed, &status) &&
       status;
  ::CloseHandle(impersonation);
  return ok;
}

}  // namespace

bool entry_owner(const std::string& path, Owner* owner) {
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr, nullptr, nullptr,
                              &sd) != ERROR_SUCCESS)
    return false;
  effective_user();  // the running user is number 1
  owner->user = number_of(sid ? sid_text(sid) : std::string());
  owner->group = 0;
  ::LocalFree(sd);
  return true;
}

unsigned effective_user() {
  static const std::string me = running_sid();
  return number_of(me);
}

bool running_as_superuser() { return false; }

std::string user_name(unsigned user) {
  if (user == 0 || user > g_sids.size()) return std::to_string(user);
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidA(g_sids[user - 1].c_str(), &sid)) return g_sids[user - 1];
  char name[256], domain[256];
  DWORD name_len = sizeof name, domain_len = sizeof domain;
  SID_NAME_USE use;
  std::string text = g_sids[user - 1];
  if (::LookupAccountSidA(nullptr, sid, name, &name_len, domain, &domain_len, &use)) text = name;
  ::LocalFree(sid);
  return text;
}

bool become_owner(const Owner&, std::string* why) {
  *why = "Windows runs the door as the user who starts it; run it as the owner of the data folder";
  return false;
}

bool may_write(const std::string& path) {
  DWORD a = win::entry_attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return granted(path, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD);
  return (a & FILE_ATTRIBUTE_READONLY) == 0 && granted(path, FILE_GENERIC_WRITE);
}

bool may_read(const std::string& path) {
  DWORD a = win::entry_attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return granted(path, FILE_LIST_DIRECTORY | FILE_TRAVERSE);
  return granted(path, FILE_GENERIC_READ);
}

long long modified_time(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return -1;
  unsigned long long t =
      (static_cast<unsigned long long>(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
  return static_cast<long long>(t / 10000000ULL) - 11644473600LL;  // 100 ns steps since 1601
}

}  // namespace plat
