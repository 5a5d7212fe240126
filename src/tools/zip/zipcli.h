// Command lines and name rules shared by our archivers PKZIP.EXE and
// PKUNZIP.EXE. Everything here is a pure function of its arguments (the one
// directory question is asked through a callback), so it can be tested
// without touching files.
//
// Both programs are started by the door through od_spawn, which splits the
// command line itself and never involves a shell: every word arrives here as
// a plain name, blanks, quotes, ';', '$()' and backquotes included.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ziptool {

// Exit codes of both programs.
enum ExitCode : int {
  kExitOk = 0,          // everything asked for was done (also -? help)
  kExitUsage = 1,       // bad command line; the usage text is printed
  kExitNoFiles = 2,     // no file (PKZIP) or no entry (PKUNZIP) matched; nothing changed
  kExitBadArchive = 3,  // archive missing, not a ZIP archive, or damaged
  kExitFailed = 4,      // a file could not be read or written; see the messages
  kExitSkipped = 5,     // done, but some files were skipped (see the messages)
  kExitLimit = 6,       // PKUNZIP: the archive passes a size limit; nothing of this run is kept
  kExitNoRoom = 7,      // PKUNZIP: a file could not be written (a full disk); nothing is wrong with the archive
};

// What PKUNZIP is willing to unpack from one archive in one run. The
// defaults hold the largest package a league member sends (32,767 player
// records of 253 bytes are 8 MiB; messages, the league file and screens
// come on top) many times over, and stop archives made to fill the disk.
struct UnzipLimits {
  unsigned long long max_bytes = 64ULL * 1024 * 1024;  // all entries written in one run, together
  unsigned long long max_entries = 2048;               // entries in the archive
  unsigned long long max_ratio = 500;                  // uncompressed : compressed size of one entry...
  unsigned long long ratio_from = 1024ULL * 1024;      // ...counted for entries larger than this
};

// Compression chosen with -e<x|n|f|s|0>.
enum class Level { kNormal, kBest, kFast, kFastest, kStore };

struct ZipArgs {
  bool help = false;
  Level level = Level::kNormal;
  bool move = false;    // -m: delete the files once the archive is written
  bool update = false;  // -u (-a is the same): add new entries, replace same-named ones
  std::string archive;
  std::vector<std::string> files;  // names or DOS patterns, each may carry a folder
  std::string error;               // not empty: the command line is wrong
};

struct UnzipArgs {
  bool help = false;
  bool overwrite = false;  // -o: replace existing files without asking
  std::string archive;
  std::vector<std::string> patterns;  // entries to extract (none = all)
  std::vector<std::string> excludes;  // -x<pattern>: entries left out
  std::string target_dir;             // "" = the working directory
  UnzipLimits limits;                 // --max-bytes=N, --max-entries=N, --max-ratio=N
  std::string error;
};

// Parses the words after the program name. Options start with '-', or with
// '/' when the word holds no other '/' (so "/o" is an option and "/tmp/a.zip"
// a name); letters may be combined ("-mex") and are read without regard to
// case. "--" ends the options.
ZipArgs parse_pkzip_args(const std::vector<std::string>& words);

// As above. The last of at least two names is the target folder when it ends
// in '/' or '\\' or when is_directory says it names a folder.
UnzipArgs parse_pkunzip_args(const std::vector<std::string>& words,
                             const std::function<bool(const std::string&)>& is_directory);

const char* pkzip_usage();
const char* pkunzip_usage();

// '\\' becomes '/': the DOS form of a relative path, as the door's command
// lines were first written, works too.
std::string native_path(const std::string& path);

// Removes trailing '/' and '\\' (a lone "/" stays).
std::string strip_trailing_separators(const std::string& path);

bool has_wildcards(const std::string& s);

// Names compared as DOS does: letters without regard to case.
bool same_name(const std::string& a, const std::string& b);

// Splits "OUT/*.*" into folder "OUT" and pattern "*.*"; "*.DAT" has folder "".
// Both separators count.
struct DirAndPattern {
  std::string dir;
  std::string pattern;
};
DirAndPattern split_path(const std::string& arg);

// Why an entry name may not be written as a file in the target folder.
enum class NameProblem {
  kNone,
  kEmpty,         // "" or "."
  kAbsolute,      // starts with '/' or '\\'
  kDriveLetter,   // "C:..."
  kParentFolder,  // ".." as a path component
  kHasFolder,     // any '/' or '\\': DOS packages carry bare names only
  kControlChar,   // a byte below 32 or 127
  kSecretKey,     // QAX_FC.KEY, the door's secret league key: never packed, never unpacked
};
NameProblem check_entry_name(const std::string& name);
const char* name_problem_text(NameProblem p);

// True when `name` matches one of `patterns` (or there are none) and none of
// `excludes`. DOS wildcards, without regard to case; "*.*" matches all.
bool entry_selected(const std::string& name, const std::vector<std::string>& patterns,
                    const std::vector<std::string>& excludes);

// Why an archive passes one of the limits; "" when it does not. The sizes
// are those the archive declares: PKUNZIP never writes more of an entry
// than its declared size.
std::string entry_count_problem(unsigned long long entries, const UnzipLimits& limits);
std::string entry_ratio_problem(unsigned long long size, unsigned long long compressed_size, const UnzipLimits& limits);
std::string total_size_problem(unsigned long long total, const UnzipLimits& limits);

// The name a DOS archiver writes for an entry: letters in upper case, as
// the door looks its files up ("frombbs.dat" becomes FROMBBS.DAT).
std::string dos_file_name(const std::string& name);

}  // namespace ziptool
