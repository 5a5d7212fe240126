/*
 * Turns the split command-line words of the two archivers into ZipArgs and UnzipArgs, and holds
 * the name and limit checks applied to archive entries. Both parsers follow one scheme: "--" ends
 * the options, is_option_word decides which words are option letters, and the other words become
 * the archive name followed by files or patterns. PKUNZIP words of the form "--name=N" go to
 * parse_limit_option, which writes into UnzipLimits through member pointers. The functions after
 * the usage texts are independent of each other. The three limit checks return an empty string
 * when the value is within its limit and a message otherwise.
 */
#include "tools/zip/zipcli.h"

#include <cctype>

#include "platform/platform.h"

namespace ziptool {

namespace {

// Casting to unsigned char first keeps bytes above 127 (CP437 glyphs held in a signed char) from
// reaching std::toupper as negative values.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "-ex", "/o", "-x*.exe"; not "-" alone, not "/tmp/a.zip".
bool is_option_word(const std::string& w) {
  // A lone "-" or "/" is a name, not an option.
  if (w.size() < 2) return false;
  if (w[0] == '-') return true;
  // A leading '/' counts only when no later '/' follows, so "/ex" is an option and "/tmp/a.zip" a
  // name.
  return w[0] == '/' && w.find('/', 1) == std::string::npos;
}

}  // namespace

// Any error stops parsing at once and returns with the fields set so far; help is checked before
// the name count, so "-?" alone is not an error.
ZipArgs parse_pkzip_args(const std::vector<std::string>& words) {
  ZipArgs a;
  bool options_done = false;
  std::vector<std::string> names;
  for (const std::string& w : words) {
    // Only the first "--" ends the options; any later "--" is taken as a name.
    if (!options_done && w == "--") {
      options_done = true;
      continue;
    }
    if (options_done || !is_option_word(w)) {
      names.push_back(w);
      continue;
    }
    // Every letter after the lead character is its own option, so "-mex" sets move and best
    // compression.
    for (size_t i = 1; i < w.size(); ++i) {
      char c = upper(w[i]);
      if (c == 'E') {
        // -e reads the following letter as its level; at the end of the word l is '\0' and falls
        // to the error.
        char l = i + 1 < w.size() ? upper(w[i + 1]) : '\0';
        switch (l) {
          case 'X':
            a.level = Level::kBest;
            break;
          case 'N':
            a.level = Level::kNormal;
            break;
          case 'F':
            a.level = Level::kFast;
            break;
          case 'S':
            a.level = Level::kFastest;
            break;
          case '0':
            a.level = Level::kStore;
            break;
          default:
            a.error = "option -e needs one of x, n, f, s or 0 (as in -ex)";
            return a;
        }
        // Skips the level letter so it is not read again as an option of its own.
        ++i;
      } else if (c == 'M') {
        a.move = true;
      } else if (c == 'U' || c == 'A') {
        a.update = true;
      } else if (c == '?' || c == 'H') {
        a.help = true;
      } else {
        a.error = std::string("unknown option -") + w[i];
        return a;
      }
    }
  }
  if (a.help) return a;
  if (names.empty()) {
    a.error = "no archive named";
    return a;
  }
  // The first name is the archive; PKZIP needs at least one file or pattern after it.
  a.archive = names[0];
  a.files.assign(names.begin() + 1, names.end());
  if (a.files.empty()) a.error = "no files named";
  return a;
}

namespace {

// "--max-bytes=N" and its kin; false with `error` set when the word is
// not one of them or its number is not a positive decimal number.
bool parse_limit_option(const std::string& w, UnzipLimits* limits, std::string* error) {
  struct Option {
    const char* name;
    unsigned long long UnzipLimits::*field;
  };
  // Each prefix names the UnzipLimits field it sets; ratio_from has no option and keeps its
  // default.
  const Option options[] = {{"--max-bytes=", &UnzipLimits::max_bytes},
                            {"--max-entries=", &UnzipLimits::max_entries},
                            {"--max-ratio=", &UnzipLimits::max_ratio}};
  for (const Option& o : options) {
    std::string prefix = o.name;
    // Matches by prefix, so "--max-bytes=" with nothing after it is found here and refused below
    // for lacking a number.
    if (w.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = w.substr(prefix.size());
    unsigned long long v = 0;
    // At most 18 digits keep v below 10^18, so v * 10 + digit cannot overflow; "--max-ratio=0" and
    // "--max-ratio=1x" are both refused.
    bool ok = !digits.empty() && digits.size() <= 18;
    for (char c : digits) {
      if (c < '0' || c > '9') ok = false;
      if (ok) v = v * 10 + static_cast<unsigned long long>(c - '0');
    }
    if (!ok || v == 0) {
      *error = "option " + prefix + " needs a positive number";
      return false;
    }
    // For example "--max-ratio=250" sets limits->max_ratio to 250.
    limits->*o.field = v;
    return true;
  }
  *error = "unknown option " + w;
  return false;
}

}  // namespace

UnzipArgs parse_pkunzip_args(const std::vector<std::string>& words,
                             const std::function<bool(const std::string&)>& is_directory) {
  UnzipArgs a;
  bool options_done = false;
  std::vector<std::string> names;
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (!options_done && w == "--") {
      options_done = true;
      continue;
    }
    // Words longer than two that start with "--" are limit options only before a "--" word; after
    // it they are names.
    if (!options_done && w.size() > 2 && w[0] == '-' && w[1] == '-') {
      if (!parse_limit_option(w, &a.limits, &a.error)) return a;
      continue;
    }
    if (options_done || !is_option_word(w)) {
      names.push_back(w);
      continue;
    }
    for (size_t i = 1; i < w.size(); ++i) {
      char c = upper(w[i]);
      if (c == 'O') {
        a.overwrite = true;
      } else if (c == 'X') {
        // The rest of the word is the pattern; "-x PATTERN" takes the next word.
        std::string pattern = w.substr(i + 1);
        // In "-ox*.exe" o sets overwrite and the pattern is "*.exe"; a bare "-x" takes the next
        // word whatever it holds, even one starting with '-'.
        if (pattern.empty()) {
          if (k + 1 >= words.size()) {
            a.error = "option -x needs a pattern (as in -x*.exe)";
            return a;
          }
          pattern = words[++k];
        }
        a.excludes.push_back(pattern);
        // The pattern used up the rest of the word, so no letters remain to read.
        break;
      } else if (c == '?' || c == 'H') {
        a.help = true;
      } else {
        a.error = std::string("unknown option -") + w[i];
        return a;
      }
    }
  }
  if (a.help) return a;
  if (names.empty()) {
    a.error = "no archive named";
    return a;
  }
  a.archive = names[0];
  // The target folder is looked for only among two or more names, so the archive itself is never
  // taken as the folder.
  if (names.size() >= 2) {
    const std::string& last = names.back();
    // is_directory may be an empty std::function; it is then not called, and only a trailing
    // separator marks a folder.
    if (is_separator(last.back()) || (is_directory && is_directory(last))) {
      a.target_dir = last;
      names.pop_back();
    }
  }
  // When only the archive (and a folder) remain, patterns is empty, which entry_selected treats as
  // every entry.
  a.patterns.assign(names.begin() + 1, names.end());
  return a;
}

const char* pkzip_usage() {
  return "PKZIP.EXE - stores files in a ZIP archive\n"
         "Usage: PKZIP.EXE [options] archive file...\n"
         "  archive   the ZIP archive, created when missing\n"
         "  file      a file name or a DOS pattern such as OUT/*.* ('*' and '?',\n"
         "            letters in any case; *.* matches every file); entries are\n"
         "            stored under the bare file name, without the folder\n"
         "Options (letters may be combined; '/' may stand for '-'):\n"
         "  -ex       best compression       -en  normal (the default)\n"
         "  -ef       fast                   -es  fastest      -e0  store only\n"
         "  -m        move: delete the files once the archive is written\n"
         "  -u        update: add new files and replace entries of the same name\n"
         "            (letters in any case); -a is the same\n"
         "  -?        this text\n"
         "Exit codes: 0 done; 1 bad command line; 2 no file matched (the archive\n"
         "  is left alone, none is created); 3 the archive is not a readable ZIP\n"
         "  archive; 4 a file could not be read or the archive not written\n"
         "  (nothing is deleted); 5 stored, but some files were skipped or could\n"
         "  not be deleted. The archive is on the disk before the files are\n"
         "  deleted.\n";
}

const char* pkunzip_usage() {
  return "PKUNZIP.EXE - extracts files from a ZIP archive\n"
         "Usage: PKUNZIP.EXE [options] archive [pattern...] [folder/]\n"
         "  pattern   entries to extract, DOS wildcards, letters in any case\n"
         "            (none: every entry; *.* matches every entry)\n"
         "  folder/   target folder: a last word ending in / or \\ or naming an\n"
         "            existing folder, letters in any case; created when missing\n"
         "            (default: the working directory)\n"
         "Options (letters may be combined; '/' may stand for '-'):\n"
         "  -o        overwrite existing files (without it they are kept)\n"
         "  -x<pat>   leave out the entries matching pat (may be repeated)\n"
         "  --max-bytes=N    write at most N bytes in all (default 67108864)\n"
         "  --max-entries=N  refuse archives of more than N entries (default 2048)\n"
         "  --max-ratio=N    refuse entries of more than 1 MiB that unpack to more\n"
         "                   than N times their packed size (default 500)\n"
         "  -?        this text\n"
         "Only plain files with bare names are written, under the name in upper\n"
         "case (as DOS writes it), each under a temporary name that is renamed\n"
         "into place. Refused (with a message, the other entries go on): names\n"
         "with a folder, an absolute path, a drive letter or '..'; links and\n"
         "devices; encrypted entries.\n"
         "Exit codes: 0 done; 1 bad command line; 2 no entry matched; 3 the\n"
         "  archive is missing, not a ZIP archive or damaged (nothing is\n"
         "  written); 4 an entry could not be extracted; 5 some entries were\n"
         "  refused or, without -o, not replaced (4 wins over 5); 6 the archive\n"
         "  passes a limit: nothing is written (what this run wrote is removed);\n"
         "  7 entries could not be written (a full disk, a folder that cannot be\n"
         "  made): the archive is fine, try again with room.\n";
}

std::string native_path(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// Stops at one character, so "/" and "\\" survive; "OUT//" becomes "OUT".
std::string strip_trailing_separators(const std::string& path) {
  std::string out = path;
  while (out.size() > 1 && is_separator(out.back())) out.pop_back();
  return out;
}

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Equal lengths are required first; letters then go through upper(), so "frombbs.dat" and
  // "FROMBBS.DAT" are the same name.
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

DirAndPattern split_path(const std::string& arg) {
  size_t cut = arg.find_last_of("/\\");
  // A name with no separator has no folder; a trailing separator, as in "OUT/", gives an empty
  // pattern.
  if (cut == std::string::npos) return {"", arg};
  // "/x" lies in the root folder.
  return {cut == 0 ? std::string("/") : arg.substr(0, cut), arg.substr(cut + 1)};
}

// The checks run in a fixed order and the first hit wins: "a/../b" is reported as kParentFolder,
// not kHasFolder, and a control byte is reported before any "..".
NameProblem check_entry_name(const std::string& name) {
  if (name.empty() || name == ".") return NameProblem::kEmpty;
  if (is_separator(name[0])) return NameProblem::kAbsolute;
  // Only a letter followed by ':' counts; "1:x" goes on to the later checks.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return NameProblem::kDriveLetter;
  for (unsigned char c : name)
    if (c < 32 || c == 127) return NameProblem::kControlChar;
  // ".." as a whole path component, with either separator.
  size_t start = 0;
  // start runs to one past the end so the last component is examined too; "x\\.." yields
  // components "x" and "..", and "..." or "a..b" are not parent folders.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return NameProblem::kParentFolder;
    start = end + 1;
  }
  if (name.find_first_of("/\\") != std::string::npos) return NameProblem::kHasFolder;
  // Compared without regard to case, so "qax_fc.key" is refused too.
  if (same_name(name, "QAX_FC.KEY")) return NameProblem::kSecretKey;
  return NameProblem::kNone;
}

const char* name_problem_text(NameProblem p) {
  switch (p) {
    case NameProblem::kNone:
      return "a plain name";
    case NameProblem::kEmpty:
      return "the name is empty";
    case NameProblem::kAbsolute:
      return "the name is an absolute path";
    case NameProblem::kDriveLetter:
      return "the name carries a drive letter";
    case NameProblem::kParentFolder:
      return "the name leads out of the folder (..)";
    case NameProblem::kHasFolder:
      return "the name carries a folder";
    case NameProblem::kControlChar:
      return "the name holds control characters";
    case NameProblem::kSecretKey:
      return "it is the door's secret league key, which never leaves this BBS";
  }
  // Reached only for a value outside the listed enumerators.
  return "the name is not allowed";
}

bool entry_selected(const std::string& name, const std::vector<std::string>& patterns,
                    const std::vector<std::string>& excludes) {
  // Excludes are tested first, so an entry matching both a pattern and an exclude is left out.
  for (const std::string& x : excludes)
    if (plat::wildcard_match(x, name)) return false;
  if (patterns.empty()) return true;
  for (const std::string& p : patterns)
    if (plat::wildcard_match(p, name)) return true;
  return false;
}

std::string entry_count_problem(unsigned long long entries, const UnzipLimits& limits) {
  // A count equal to the limit passes: with the default max_entries 2048 entries pass and 2049 do
  // not.
  if (entries <= limits.max_entries) return "";
  return "it holds " + std::to_string(entries) + " entries, more than " + std::to_string(limits.max_entries);
}

std::string entry_ratio_problem(unsigned long long size, unsigned long long compressed_size,
                                const UnzipLimits& limits) {
  // Entries of at most ratio_from bytes are never refused by ratio, however well they compress.
  if (size <= limits.ratio_from) return "";
  // size / compressed_size > max_ratio, without dividing (compressed_size may be 0).
  if (compressed_size > 0 && size / compressed_size < limits.max_ratio) return "";
  if (compressed_size > 0 && size / compressed_size == limits.max_ratio && size % compressed_size == 0) return "";
  return "it unpacks " + std::to_string(compressed_size) + " bytes to " + std::to_string(size) + ", more than " +
         std::to_string(limits.max_ratio) + " times as many";
}

std::string total_size_problem(unsigned long long total, const UnzipLimits& limits) {
  // A total equal to max_bytes passes.
  if (total <= limits.max_bytes) return "";
  return "it unpacks to " + std::to_string(total) + " bytes, more than " + std::to_string(limits.max_bytes);
}

std::string dos_file_name(const std::string& name) {
  std::string out = name;
  // Only ASCII a to z change; bytes above 127 are kept as they are, unlike upper() above, which
  // goes through std::toupper.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace ziptool
