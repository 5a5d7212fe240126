#include "tools/zip/zipcli.h"

#include <cctype>

#include "platform/platform.h"

namespace ziptool {

namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "-ex", "/o", "-x*.exe"; not "-" alone, not "/tmp/a.zip".
bool is_option_word(const std::string& w) {
  if (w.size() < 2) return false;
  if (w[0] == '-') return true;
  return w[0] == '/' && w.find('/', 1) == std::string::npos;
}

}  // namespace

ZipArgs parse_pkzip_args(const std::vector<std::string>& words) {
  ZipArgs a;
  bool options_done = false;
  std::vector<std::string> names;
  for (const std::string& w : words) {
    if (!options_done && w == "--") {
      options_done = true;
      continue;
    }
    if (options_done || !is_option_word(w)) {
      names.push_back(w);
      continue;
    }
    for (size_t i = 1; i < w.size(); ++i) {
      char c = upper(w[i]);
      if (c == 'E') {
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
  a.archive = names[0];
  a.files.assign(names.begin() + 1, names.end());
  if (a.files.empty()) a.error = "no files named";
  return a;
}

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
        if (pattern.empty()) {
          if (k + 1 >= words.size()) {
            a.error = "option -x needs a pattern (as in -x*.exe)";
            return a;
          }
          pattern = words[++k];
        }
        a.excludes.push_back(pattern);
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
  if (names.size() >= 2) {
    const std::string& last = names.back();
    if (is_separator(last.back()) || (is_directory && is_directory(last))) {
      a.target_dir = last;
      names.pop_back();
    }
  }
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
         "  not be deleted.\n";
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
         "  -?        this text\n"
         "Only plain files with bare names are written, each under a temporary\n"
         "name that is renamed into place. Refused (with a message, the other\n"
         "entries go on): names with a folder, an absolute path, a drive letter\n"
         "or '..'; links and devices; encrypted entries; entries larger than\n"
         "256 MiB.\n"
         "Exit codes: 0 done; 1 bad command line; 2 no entry matched; 3 the\n"
         "  archive is missing, not a ZIP archive or damaged (nothing is\n"
         "  written); 4 an entry could not be extracted; 5 some entries were\n"
         "  refused or, without -o, not replaced (4 wins over 5).\n";
}

std::string native_path(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string strip_trailing_separators(const std::string& path) {
  std::string out = path;
  while (out.size() > 1 && is_separator(out.back())) out.pop_back();
  return out;
}

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

DirAndPattern split_path(const std::string& arg) {
  size_t cut = arg.find_last_of("/\\");
  if (cut == std::string::npos) return {"", arg};
  // "/x" lies in the root folder.
  return {cut == 0 ? std::string("/") : arg.substr(0, cut), arg.substr(cut + 1)};
}

NameProblem check_entry_name(const std::string& name) {
  if (name.empty() || name == ".") return NameProblem::kEmpty;
  if (is_separator(name[0])) return NameProblem::kAbsolute;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return NameProblem::kDriveLetter;
  for (unsigned char c : name)
    if (c < 32 || c == 127) return NameProblem::kControlChar;
  // ".." as a whole path component, with either separator.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return NameProblem::kParentFolder;
    start = end + 1;
  }
  if (name.find_first_of("/\\") != std::string::npos) return NameProblem::kHasFolder;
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
  }
  return "the name is not allowed";
}

bool entry_selected(const std::string& name, const std::vector<std::string>& patterns,
                    const std::vector<std::string>& excludes) {
  for (const std::string& x : excludes)
    if (plat::wildcard_match(x, name)) return false;
  if (patterns.empty()) return true;
  for (const std::string& p : patterns)
    if (plat::wildcard_match(p, name)) return true;
  return false;
}

}  // namespace ziptool
