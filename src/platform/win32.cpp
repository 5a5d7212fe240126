// Win32 implementation of the platform layer: paths, folders, the clock and
// child programs.
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform.h"
#include "win32_private.h"

namespace plat {

namespace {

// Files and the standard streams are binary, as on every other system: no
// line end is rewritten behind the program's back (a text file's CR LF is
// written as such by whoever writes it).
struct BinaryFiles {
  BinaryFiles() {
    _fmode = _O_BINARY;
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
  }
} const g_binary_files;

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return is_separator(dir.back()) ? dir + name : dir + "\\" + name;
}

// The identity of what a path names, a link followed (`follow`) or not.
bool identity(const std::string& path, bool follow, FileId* id) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (!ok) return false;
  id->device = info.dwVolumeSerialNumber;
  id->inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

namespace win {

DWORD entry_attributes(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

}  // namespace win

bool file_exists(const std::string& path) { return win::entry_attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool is_regular_file(const std::string& path) {
  DWORD a = win::entry_attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool is_directory(const std::string& path) {
  DWORD a = win::entry_attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool make_directory(const std::string& path) { return ::CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool remove_directory(const std::string& path) { return ::RemoveDirectoryA(path.c_str()) != 0; }

bool remove_file(const std::string& path) {
  // Folders are not files (DeleteFile refuses them as well).
  if (is_directory(path)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return ::DeleteFileA(path.c_str()) != 0;
}

namespace {

// Windows 10's rename with POSIX semantics: replaces a target that others
// hold open (they keep the file they opened), in one step.
bool posix_rename(const std::string& from, const std::string& to) {
  int n = ::MultiByteToWideChar(CP_ACP, 0, to.c_str(), -1, nullptr, 0);
  if (n <= 1) return false;
  std::vector<wchar_t> name(static_cast<size_t>(n));
  ::MultiByteToWideChar(CP_ACP, 0, to.c_str(), -1, name.data(), n);
  DWORD bytes = static_cast<DWORD>((name.size() - 1) * sizeof(wchar_t));
  std::vector<char> buf(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  constexpr DWORD kReplaceIfExists = 1, kPosixSemantics = 2;  // FILE_RENAME_FLAG_*
  constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  *reinterpret_cast<DWORD*>(info) = kReplaceIfExists | kPosixSemantics;
  info->RootDirectory = nullptr;
  info->FileNameLength = bytes;
  std::memcpy(info->FileName, name.data(), bytes);
  HANDLE h = ::CreateFileA(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = ::SetFileInformationByHandle(h, kRenameInfoEx, info, static_cast<DWORD>(buf.size())) != 0;
  ::CloseHandle(h);
  return ok;
}

}  // namespace

// As rename(2): an existing target is replaced, also while others hold it
// open (every open of ours lets others delete and rename). Where Windows
// cannot replace a held file in one step (before Windows 10, other file
// systems, Wine), the held target is first renamed aside and deleted once
// the new file has its name; its holders keep reading what they opened.
bool rename_file(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DWORD e = ::GetLastError();
  if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || !is_regular_file(to) || !is_regular_file(from))
    return false;
  if (posix_rename(from, to)) return true;
  for (int n = 0; n < 100; ++n) {
    std::string aside = to + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(n) + ".OLD";
    if (!::MoveFileExA(to.c_str(), aside.c_str(), 0)) {
      if (::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS) continue;
      break;
    }
    if (!::MoveFileExA(from.c_str(), to.c_str(), 0)) {
      DWORD why = ::GetLastError();
      ::MoveFileExA(aside.c_str(), to.c_str(), 0);
      ::SetLastError(why);
      return false;
    }
    ::DeleteFileA(aside.c_str());
    return true;
  }
  ::SetLastError(e);
  return false;
}

int rename_no_replace(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), 0)) return 0;
  DWORD e = ::GetLastError();
  if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return 1;
  return file_exists(to) ? 1 : -1;
}

long long file_length(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return -1;
  return static_cast<long long>((static_cast<unsigned long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
}

bool same_file(const std::string& a, const std::string& b) {
  FileId ia, ib;
  return identity(a, true, &ia) && identity(b, true, &ib) && ia == ib;
}

bool file_id(const std::string& path, FileId* id) { return identity(path, false, id); }

bool change_directory(const std::string& path) { return ::SetCurrentDirectoryA(path.c_str()) != 0; }

std::string current_directory() {
  char buf[MAX_PATH * 2];
  DWORD n = ::GetCurrentDirectoryA(sizeof buf, buf);
  if (n == 0 || n >= sizeof buf) return ".";
  return std::string(buf, n);
}

std::string executable_directory() {
  char buf[MAX_PATH * 2];
  DWORD n = ::GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return ".";
  std::string p(buf, n);
  size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : p.substr(0, cut);
}

std::vector<std::string> list_directory(const std::string& dir) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA(join(dir.empty() ? std::string(".") : dir, "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) continue;
    out.emplace_back(fd.cFileName);
  } while (::FindNextFileA(h, &fd));
  ::FindClose(h);
  return out;
}

// FindFirstFile lists the folder; the names are matched here, by the same
// rules as on every system (its own matching also tries the short 8.3
// names, so "*.DAT" would find "X.DATA").
std::vector<std::string> find_files(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA(join(dir.empty() ? std::string(".") : dir, "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
    if (wildcard_match(pattern, fd.cFileName)) out.emplace_back(fd.cFileName);
  } while (::FindNextFileA(h, &fd));
  ::FindClose(h);
  return out;
}

// ---------------------------------------------------------------- clock

LocalTime local_time_now() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  LocalTime lt;
  lt.year = st.wYear;
  lt.month = st.wMonth;
  lt.day = st.wDay;
  lt.hour = st.wHour;
  lt.minute = st.wMinute;
  lt.second = st.wSecond;
  lt.hundredths = st.wMilliseconds / 10;
  lt.weekday = st.wDayOfWeek;
  return lt;
}

long long unix_time_now() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  unsigned long long t = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // 100-nanosecond steps since 1601-01-01.
  return static_cast<long long>(t / 10000000ULL) - 11644473600LL;
}

bool utc_calendar(long long t, std::tm* out) {
  __time64_t tt = static_cast<__time64_t>(t);
  return ::_gmtime64_s(out, &tt) == 0;
}

// The performance counter: GetTickCount64 moves in steps of 10 to 16 ms.
// Windows names its zones ("W. Europe Standard Time") but has no short
// names for them: only UTC itself gets one.
bool local_zone(long long t, int* offset_seconds, std::string* abbreviation) {
  abbreviation->clear();
  __time64_t tt = static_cast<__time64_t>(t);
  std::tm local{}, utc{};
  if (::_localtime64_s(&local, &tt) != 0 || ::_gmtime64_s(&utc, &tt) != 0) return false;
  // The difference of the two calendars, both read as UTC.
  utc.tm_isdst = 0;
  local.tm_isdst = 0;
  *offset_seconds = static_cast<int>(::_mkgmtime64(&local) - ::_mkgmtime64(&utc));
  if (*offset_seconds == 0) *abbreviation = "UTC";
  return true;
}

long long monotonic_ms() {
  static const long long frequency = [] {
    LARGE_INTEGER f;
    return ::QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 0LL;
  }();
  if (frequency == 0) return static_cast<long long>(::GetTickCount64());
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now.QuadPart / frequency * 1000 + now.QuadPart % frequency * 1000 / frequency;
}

namespace {
void (*g_before_sleep)(int) = nullptr;
}  // namespace

void set_before_sleep(void (*hook)(int)) { g_before_sleep = hook; }

// Sleep may wake up to a clock step early (Wine's does): it sleeps again
// until the whole pause has passed.
void sleep_ms(int ms) {
  if (g_before_sleep) g_before_sleep(ms);
  if (ms <= 0) return;
  long long end = monotonic_ms() + ms;
  for (long long left = ms; left > 0; left = end - monotonic_ms()) ::Sleep(static_cast<DWORD>(left));
}

// ---------------------------------------------------------------- processes

namespace {

bool runnable(const std::string& path) { return is_regular_file(path); }

bool has_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot != std::string::npos && name.find_first_of("\\/", dot) == std::string::npos;
}

// The name as given, then with .EXE when it has no extension of its own.
std::string find_in(const std::string& dir, const std::string& name) {
  std::string full = join(dir, name);
  if (runnable(full)) return full;
  if (!has_extension(name) && runnable(full + ".EXE")) return full + ".EXE";
  return "";
}

// A copy of one of our standard handles the child may inherit, or the null
// device; *owned tells whether it must be closed after the start.
HANDLE child_handle(DWORD which, bool null_device, bool* owned) {
  *owned = true;
  if (!null_device) {
    HANDLE ours = ::GetStdHandle(which);
    HANDLE copy = nullptr;
    if (ours && ours != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
      return copy;
  }
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE nul = ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) {
    *owned = false;
    return nullptr;
  }
  return nul;
}

}  // namespace

std::string find_program(const std::string& name) {
  if (name.empty()) return "";
  if (name.find_first_of("\\/:") != std::string::npos) return find_in("", name);
  std::string beside = find_in(executable_directory(), name);
  if (!beside.empty()) return beside;
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string p(path);
  size_t start = 0;
  while (start <= p.size()) {
    size_t semi = p.find(';', start);
    std::string dir = p.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!dir.empty()) {
      std::string found = find_in(dir, name);
      if (!found.empty()) return found;
    }
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return "";
}

// No shell: the program is started by its path, with the command line its C
// runtime splits back into `args`. Only the three standard handles are
// handed down.
bool run_program(const std::string& program, const std::vector<std::string>& args, bool discard_output,
                 int* exit_status) {
  std::string line = windows_command_line(args.empty() ? std::vector<std::string>{program} : args);
  bool own[3];
  HANDLE std_handles[3] = {child_handle(STD_INPUT_HANDLE, true, &own[0]),
                           child_handle(STD_OUTPUT_HANDLE, discard_output, &own[1]),
                           child_handle(STD_ERROR_HANDLE, discard_output, &own[2])};
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = std_handles[0];
  si.hStdOutput = std_handles[1];
  si.hStdError = std_handles[2];
  PROCESS_INFORMATION pi;
  std::vector<char> writable(line.begin(), line.end());
  writable.push_back('\0');
  BOOL started =
      ::CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  DWORD start_error = ::GetLastError();
  for (int i = 0; i < 3; ++i)
    if (own[i] && std_handles[i]) ::CloseHandle(std_handles[i]);
  if (!started) {
    ::SetLastError(start_error);
    return false;
  }
  ::CloseHandle(pi.hThread);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  bool ok = ::GetExitCodeProcess(pi.hProcess, &code) != 0;
  ::CloseHandle(pi.hProcess);
  if (exit_status) *exit_status = ok ? static_cast<int>(code) : -1;
  return true;
}

int process_id() { return static_cast<int>(::GetCurrentProcessId()); }

bool process_alive(int pid) {
  if (pid <= 0) return false;
  HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Access denied: it runs, as another user.
  if (!h) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  ::CloseHandle(h);
  return running;
}

}  // namespace plat
