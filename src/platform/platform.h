// Operating-system calls. This header is the only way the rest of the program
// reaches the OS: files with share locks, directories, processes, terminal
// modes, signals and the clock. It includes no OS header itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace plat {

// ---------------------------------------------------------------- paths
// The platform's path separator as a string literal, for building formats
// such as "%sIN" DIRSEP "%s_P.DAT".
#ifdef _WIN32
#define DIRSEP "\\"
#define DIRSEP_CHAR '\\'
#else
#define DIRSEP "/"
#define DIRSEP_CHAR '/'
#endif

// A path separator: the platform's own; on Windows also '/', which Windows
// takes as well.
inline bool is_separator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}
// True when the path names its place from the root ("/srv"; on Windows also
// "C:\\FTN", "C:/FTN", "\\\\server\\share" and "\\FTN").
bool is_absolute_path(const std::string& path);

bool file_exists(const std::string& path);  // any kind of entry
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);
bool make_directory(const std::string& path);    // true when created
bool remove_directory(const std::string& path);  // an empty one; true when removed
bool remove_file(const std::string& path);       // true when removed
bool rename_file(const std::string& from, const std::string& to);
// Renames only when `to` does not exist yet: 0 renamed, 1 `to` exists
// (nothing changed), -1 another failure.
int rename_no_replace(const std::string& from, const std::string& to);
long long file_length(const std::string& path);  // -1 when missing
// True when both paths name the same existing file (links included).
bool same_file(const std::string& a, const std::string& b);
bool change_directory(const std::string& path);
std::string current_directory();
std::string executable_directory();  // folder of the running program

// Plain entry names in a directory ("" = current), unsorted, without "." and "..".
std::vector<std::string> list_directory(const std::string& dir);

// DOS wildcard match ('*' and '?'), letters compared without regard to case.
// "*.*" matches every name, also names without a dot.
bool wildcard_match(const std::string& pattern, const std::string& name);

// Regular files in `dir` whose names match the DOS pattern, in directory order.
std::vector<std::string> find_files(const std::string& dir, const std::string& pattern);

// ---------------------------------------------------------------- shared files
// Open modes for open_shared.
enum Access : unsigned {
  kRead = 0,
  kWrite = 1,
  kReadWrite = 2,
  kCreate = 0x100,
  kAppend = 0x800,
  kTruncate = 0x1000,
};

enum class Share { kExclusive, kDenyWrite, kDenyNone };

enum class OpenError { kNone, kAccessDenied, kNotFound, kOther };

// Opens a file (always binary) and takes the lock that emulates the share
// mode: an exclusive lock for kExclusive, a shared lock otherwise. A lock held
// by another open, or missing permission, is kAccessDenied; so is opening
// for writing a file that has no write permission for anyone (the read-only
// attribute), even for the superuser. Returns a handle
// (>= 0) or -1. Truncation, when asked, happens only after the lock is held.
// A link is never followed and only regular files are opened (others are
// kOther); new files get read and write permission for owner and group.
int open_shared(const std::string& path, unsigned access, Share share, OpenError* err);

long read_handle(int handle, void* buf, size_t n);                // bytes read, 0 at end, -1 error
long write_handle(int handle, const void* buf, size_t n);         // bytes written or -1
long long seek_handle(int handle, long long offset, int whence);  // whence 0 set, 1 cur, 2 end
long long handle_length(int handle);
bool truncate_handle(int handle, long long length);
// Writes at `offset`, the handle's position untouched (one call, not a seek
// and a write): bytes written or -1.
long write_handle_at(int handle, const void* buf, size_t n, long long offset);
// True when `path` names the very file open on `handle`, not another file
// put in its place since (after a rename or a delete).
bool handle_is_path(int handle, const std::string& path);
void close_handle(int handle);

// The identity of a file on its device: equal identities name the very same
// file, not another one put under the same name since. (A file system may
// give a new file the number of one deleted before it.)
struct FileId {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileId&) const = default;
};
bool file_id(const std::string& path, FileId* id);  // false when missing (links are not followed)
bool handle_file_id(int handle, FileId* id);

// Lock files. Opens `path` (created when missing; read access is enough, so a
// lock file left read-only by another user still serves) and takes an
// exclusive lock without waiting. kTaken: *handle holds the lock until
// close_handle. kHeld: another process holds it. kFailed: the file cannot be
// opened or locked, *why says why in the system's words.
enum class LockTry { kTaken, kHeld, kFailed };
LockTry try_lock_file(const std::string& path, int* handle, std::string* why);

// Creates a new file for writing, as an ordinary program would (permissions
// from the umask), never over an existing file or through a link. Returns a
// handle or -1 (*why then says why).
int create_new_file(const std::string& path, std::string* why);
// Writes what the system still buffers for the handle to the disk; false when that fails.
bool sync_handle(int handle);
// The same for a file named by its path (and for the folder that lists
// it, so a file just renamed into place stays there after a power cut).
bool sync_file(const std::string& path);

// The handle under a stream from stream_from_handle (for file identity and
// whole-record writes; do not mix with buffered stream input or output).
int stream_handle(FILE* stream);

// The system's words for the error of the last call that failed ("No space
// left on device"); read it right after the failure.
std::string last_error_text();

// Wraps a handle from open_shared in a stdio stream ("rb", "r+b", "wb", ...);
// closing the stream releases the lock. Returns nullptr on failure (the
// handle is closed then).
FILE* stream_from_handle(int handle, const char* mode);

// ---------------------------------------------------------------- clock
struct LocalTime {
  int year;   // full year, e.g. 2026
  int month;  // 1-12
  int day;    // 1-31
  int hour, minute, second;
  int hundredths;
  int weekday;  // 0 = Sunday
};
LocalTime local_time_now();
long long unix_time_now();  // seconds since 1970-01-01 UTC
// The UTC calendar time of t (seconds since 1970-01-01 UTC); false when the
// system's calendar cannot hold it.
bool utc_calendar(long long t, std::tm* out);
// The local time zone at t: its offset east of UTC in seconds and its short
// name ("CET"; "" where the system has none, as on Windows for zones other
// than UTC). False when the system cannot say.
bool local_zone(long long t, int* offset_seconds, std::string* abbreviation);
long long monotonic_ms();
void sleep_ms(int ms);
// A function run at the start of every sleep_ms, given the pause: the door
// library sends the caller's screen before the program pauses. nullptr for none.
void set_before_sleep(void (*hook)(int ms));

// ---------------------------------------------------------------- processes
// Runs `program` with `args` (args[0] is the program name as the child sees
// it), waits for it and stores its exit status. Never uses a shell. With
// discard_output the child's stdout and stderr go to the null device; its
// stdin is always the null device. Returns false when it could not be run.
bool run_program(const std::string& program, const std::vector<std::string>& args, bool discard_output,
                 int* exit_status);

// Looks a program name up: beside our executable first, then on PATH.
// Returns "" when not found. A name containing a separator is taken as a path.
std::string find_program(const std::string& name);

int process_id();
// True when a process of that number runs (also one of another user).
bool process_alive(int pid);

// The command line from which a Windows program's C runtime (and
// CommandLineToArgvW) gives back exactly `args`: an empty argument, or one
// with a blank, tab or quote, goes in quotes, where a quote is escaped with
// a backslash and backslashes are doubled only before a quote. run_program
// hands the child this line on Windows.
std::string windows_command_line(const std::vector<std::string>& args);

// ---------------------------------------------------------------- terminal / io
bool is_terminal(int fd);
bool is_socket(int fd);
// Raw mode on a terminal: no echo, no line buffering, no signal keys, no
// input translation, no output processing. The old mode is restored by
// restore_terminal (also called from the exit paths).
bool make_raw(int fd);
// Output processing off on a terminal (no LF to CR LF) and nothing else;
// restored by restore_terminal too.
bool make_output_raw(int fd);
void restore_terminal();
// Both descriptors are the same terminal.
bool same_terminal(int a, int b);

// The local console shows the characters the door sends: UTF-8 or code page
// 437 bytes. On Windows the console's code page is set to match (and put
// back by restore_terminal); a terminal elsewhere reads what it reads.
void console_charset(bool utf8);

// Waits up to timeout_ms (-1 = for ever) for input on fd. Returns 1 when
// readable, 0 on timeout, -1 on hang-up or error.
int wait_readable(int fd, int timeout_ms);
// read(2)/recv on fd: bytes read, 0 at end of input, -1 on error (hang-up).
long read_fd(int fd, void* buf, size_t n);
// Writes all bytes; false on a broken connection. Never raises SIGPIPE.
bool write_fd(int fd, const void* buf, size_t n, bool socket);

// Installs handlers for hang-up and termination signals (they only set a
// flag) and ignores SIGPIPE and SIGXFSZ (a write past the file-size limit
// then fails as on a full disk).
void install_signal_handlers();
bool hangup_signalled();         // SIGHUP or SIGTERM seen
unsigned hangup_signal_count();  // how many SIGHUP and SIGTERM came (a wait can tell a new one)
void clear_hangup_signal();      // tests
// True once after the terminal's window changed size (SIGWINCH); a
// wait_readable that was waiting returns 0 for it.
bool take_resize_signal();

// Terminal size of fd, false when unknown.
bool terminal_size(int fd, int* rows, int* cols);

// True when the locale asks for UTF-8 (LC_ALL, LC_CTYPE or LANG).
bool locale_is_utf8();

// ---------------------------------------------------------------- users
// Who runs the program and who owns its files. The door's data folder belongs
// to the user the BBS runs doors as; a run as the superuser would leave files
// that user cannot open.
struct Owner {
  unsigned user = 0;
  unsigned group = 0;
};
// The owner of an entry, a link not followed; false when there is none.
bool entry_owner(const std::string& path, Owner* owner);
unsigned effective_user();
bool running_as_superuser();
// The user's login name, or its number as text when it has none.
std::string user_name(unsigned user);
// Takes on the identity of `owner` for good (its groups, group and user):
// everything the run makes from here on is that user's. False (*why says
// why) when the system refuses: the run must not go on then.
bool become_owner(const Owner& owner, std::string* why);
// Whether this run may write into (a folder: create and remove entries in)
// or read an entry, by its effective identity.
bool may_write(const std::string& path);
bool may_read(const std::string& path);
// Seconds since 1970 UTC of an entry's last change of content; -1 when missing.
long long modified_time(const std::string& path);

// ---------------------------------------------------------------- private files
// Files only their owner may read and write, such as this BBS's secret
// league key.
// Creates a new file with permission for its owner only (0600), never over
// an existing entry or through a link. Returns a handle or -1 (*why says why).
int create_private_file(const std::string& path, std::string* why);
// The permission bits (07777) of an entry, a link not followed, and whether
// it is a regular file; false when there is no such entry.
bool entry_permissions(const std::string& path, unsigned* permissions, bool* regular);
// Reads a whole regular file of at most `limit` bytes, never through a link;
// false (*why says why) otherwise.
bool read_private_file(const std::string& path, size_t limit, std::string* bytes, std::string* why);

}  // namespace plat
