// PKUNZIP.EXE: extracts files from a ZIP archive (libzip). The door runs it as
//   PKUNZIP.EXE -o <archive> FROMBBS.DAT IN/
//   PKUNZIP.EXE -o <archive> QAX_FC*.DAT QAX_FC*.2 IN/
//   PKUNZIP.EXE -o <archive> INTERBBS.CFG *.ANS *.ASC *.RIP *.ART *.EXE IN/UNPACK/
// Received archives are outside input: only plain files with bare names are
// written, never through an existing link, each under a temporary name that
// is renamed into place once the data is complete and its CRC checked. The
// limits on size, entries and packing ratio are checked against what the
// archive declares before anything is written, and no entry is written
// past its declared size.
#include "tools/zip/pkunzip.h"

#include <zip.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/zip/zipcli.h"

namespace {

using namespace ziptool;
namespace fs = std::filesystem;

// Unix file type bits in the upper half of the external attributes.
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixRegular = 0100000;
// DOS attribute bits: volume label and folder.
constexpr zip_uint32_t kDosLabelOrFolder = 0x18;

// Entry names are outside input: show control bytes as '?'.
std::string shown(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return out;
}

std::string open_error_text(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// DOS names are not case-sensitive: "in\\" finds an existing folder IN.
std::string existing_folder_any_case(const std::string& path) {
  DirAndPattern s = split_path(path);
  for (const std::string& n : plat::list_directory(s.dir)) {
    if (!same_name(n, s.pattern)) continue;
    std::string full = s.dir.empty() ? n : (s.dir == "/" ? s.dir + n : s.dir + "/" + n);
    if (plat::is_directory(full)) return full;
  }
  return path;
}

struct Counts {
  int matched = 0;
  int refused = 0;  // refused or kept (no -o)
  int failed = 0;
  int not_written = 0;  // of the failed: this side could not write (a full disk)
};

// How an entry's extraction went.
enum class Extracted { kDone, kFailed, kNotWritten };

// Why an entry that passed the name check is still not written; "" = fine.
std::string entry_refusal(zip_t* za, zip_uint64_t i, const zip_stat_t& st) {
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return "it is encrypted";
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) == 0) {
    zip_uint32_t type = (attr >> 16) & kUnixTypeMask;
    if (opsys == ZIP_OPSYS_UNIX && type != 0 && type != kUnixRegular)
      return "it is a link or special file, not a plain file";
    if (attr & kDosLabelOrFolder) return "it is a folder, not a plain file";
  }
  if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) return "its size is unknown";
  return "";
}

// Opens a new temporary file in the target folder. "x" makes the open fail
// on any existing name, a planted link included.
FILE* open_temp(const std::string& prefix, std::string* temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = prefix + "PKUNZIP-" + std::to_string(plat::process_id()) + "-" + std::to_string(attempt) + ".TMP";
    FILE* f = std::fopen(temp->c_str(), "wbx");
    if (f) return f;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// Writes entry i to `target` through a temporary file. Reports its own errors.
Extracted extract_entry(zip_t* za, zip_uint64_t i, const zip_stat_t& st, const std::string& name,
                        const std::string& prefix, const std::string& target) {
  zip_file_t* zf = zip_fopen_index(za, i, 0);
  if (!zf) {
    std::fprintf(stderr, "PKUNZIP: %s not extracted: %s\n", shown(name).c_str(), zip_strerror(za));
    return Extracted::kFailed;
  }
  std::string temp;
  FILE* out = open_temp(prefix, &temp);
  if (!out) {
    std::fprintf(stderr, "PKUNZIP: %s not extracted: cannot create a file in %s\n", shown(name).c_str(),
                 prefix.empty() ? "the working directory" : prefix.c_str());
    zip_fclose(zf);
    return Extracted::kNotWritten;
  }

  bool not_written = false;
  std::string problem;
  std::vector<char> buf(65536);
  zip_uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
    if (n < 0) {
      problem = std::string("damaged data: ") + zip_file_strerror(zf);
      break;
    }
    if (n == 0) break;
    total += static_cast<zip_uint64_t>(n);
    if (total > st.size) {  // more than declared: stop writing at once
      problem = "it holds more data than its declared size";
      break;
    }
    if (std::fwrite(buf.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      problem = "write error";
      not_written = true;
      break;
    }
  }
  if (problem.empty() && total != st.size) problem = "it holds less data than its declared size";
  int close_code = zip_fclose(zf);
  if (problem.empty() && close_code != 0) problem = "damaged data: " + open_error_text(close_code);
  if (std::fclose(out) != 0 && problem.empty()) {
    problem = "write error";
    not_written = true;
  }

  if (problem.empty() && (st.valid & ZIP_STAT_MTIME)) {
    // Keep the date stored in the archive, as DOS archivers do.
    std::error_code ec;
    fs::last_write_time(temp, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(st.mtime)), ec);
  }
  // rename replaces whatever is at the target, a link included, without
  // following it.
  if (problem.empty() && !plat::rename_file(temp, target)) {
    problem = "cannot replace " + target;
    not_written = true;
  }
  if (!problem.empty()) {
    plat::remove_file(temp);
    std::fprintf(stderr, "PKUNZIP: %s not extracted: %s\n", shown(name).c_str(), problem.c_str());
    return not_written ? Extracted::kNotWritten : Extracted::kFailed;
  }
  return Extracted::kDone;
}

// An entry chosen to be written.
struct Planned {
  zip_uint64_t index;
  zip_stat_t st;
  std::string name;    // as stored
  std::string target;  // prefix + the DOS form of the name
};

// Picks the entries to write and checks the limits before anything is
// written. Returns kExitOk to go on, or the exit code to stop with.
int plan_entries(zip_t* za, const UnzipArgs& a, const std::string& prefix, std::vector<Planned>* plan, Counts* c) {
  zip_int64_t entries = zip_get_num_entries(za, 0);
  std::string problem = entry_count_problem(static_cast<unsigned long long>(entries < 0 ? 0 : entries), a.limits);
  if (!problem.empty()) {
    std::fprintf(stderr, "PKUNZIP: %s refused: %s\n", a.archive.c_str(), problem.c_str());
    return kExitLimit;
  }
  unsigned long long total = 0;
  for (zip_int64_t k = 0; k < entries; ++k) {
    zip_uint64_t i = static_cast<zip_uint64_t>(k);
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_GUESS);
    if (!raw) {
      std::fprintf(stderr, "PKUNZIP: entry %lld has no readable name\n", static_cast<long long>(k));
      ++c->failed;
      continue;
    }
    std::string name = raw;
    if (!entry_selected(name, a.patterns, a.excludes)) continue;
    ++c->matched;

    NameProblem p = check_entry_name(name);
    if (p != NameProblem::kNone) {
      std::fprintf(stderr, "PKUNZIP: %s refused: %s\n", shown(name).c_str(), name_problem_text(p));
      ++c->refused;
      continue;
    }
    Planned e{i, {}, name, prefix + dos_file_name(name)};
    zip_stat_init(&e.st);
    if (zip_stat_index(za, i, 0, &e.st) != 0) {
      std::fprintf(stderr, "PKUNZIP: %s not extracted: %s\n", shown(name).c_str(), zip_strerror(za));
      ++c->failed;
      continue;
    }
    std::string why = entry_refusal(za, i, e.st);
    if (!why.empty()) {
      std::fprintf(stderr, "PKUNZIP: %s refused: %s\n", shown(name).c_str(), why.c_str());
      ++c->refused;
      continue;
    }
    problem = entry_ratio_problem(e.st.size, e.st.comp_size, a.limits);
    if (problem.empty()) {
      total += e.st.size;  // sizes are at most 2^64 - 1 each; stop adding once past the limit
      problem = total_size_problem(total, a.limits);
    }
    if (!problem.empty()) {
      std::fprintf(stderr, "PKUNZIP: %s refused at %s: %s\n", a.archive.c_str(), shown(name).c_str(), problem.c_str());
      return kExitLimit;
    }
    plan->push_back(std::move(e));
  }
  return kExitOk;
}

// The target folder with its separator ("" = the working directory); false
// when it cannot be made.
bool target_prefix(const UnzipArgs& a, std::string* prefix) {
  prefix->clear();
  if (a.target_dir.empty()) return true;
  std::string dir = strip_trailing_separators(a.target_dir);
  if (!plat::is_directory(dir)) dir = native_path(dir);
  if (!plat::is_directory(dir)) dir = existing_folder_any_case(dir);
  if (!plat::is_directory(dir) && !plat::make_directory(dir)) {
    std::fprintf(stderr, "PKUNZIP: cannot create the folder %s\n", dir.c_str());
    return false;
  }
  *prefix = dir == "/" ? dir : dir + "/";
  return true;
}

int run(UnzipArgs a) {
  if (!plat::file_exists(a.archive)) a.archive = native_path(a.archive);
  if (!plat::file_exists(a.archive)) {
    std::fprintf(stderr, "PKUNZIP: archive %s not found\n", a.archive.c_str());
    return kExitBadArchive;
  }
  if (!plat::is_regular_file(a.archive)) {
    std::fprintf(stderr, "PKUNZIP: %s is not a ZIP archive\n", a.archive.c_str());
    return kExitBadArchive;
  }

  int code = 0;
  zip_t* za = zip_open(a.archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) {
    if (code == ZIP_ER_NOZIP)
      std::fprintf(stderr, "PKUNZIP: %s is not a ZIP archive\n", a.archive.c_str());
    else
      std::fprintf(stderr, "PKUNZIP: %s cannot be read: %s\n", a.archive.c_str(), open_error_text(code).c_str());
    return kExitBadArchive;
  }

  std::string prefix;
  if (!target_prefix(a, &prefix)) {
    zip_discard(za);
    return kExitNoRoom;
  }

  Counts c;
  std::vector<Planned> plan;
  int stop = plan_entries(za, a, prefix, &plan, &c);
  if (stop != kExitOk) {
    zip_discard(za);
    return stop;
  }
  for (const Planned& e : plan) {
    std::error_code ec;
    fs::file_status there = fs::symlink_status(e.target, ec);
    if (fs::is_directory(there)) {
      std::fprintf(stderr, "PKUNZIP: %s not extracted: a folder of that name exists\n", shown(e.name).c_str());
      ++c.failed;
      continue;
    }
    if (fs::exists(there) && !a.overwrite) {
      std::fprintf(stderr, "PKUNZIP: %s exists and was kept (-o replaces it)\n", e.target.c_str());
      ++c.refused;
      continue;
    }
    Extracted done = extract_entry(za, e.index, e.st, e.name, prefix, e.target);
    if (done == Extracted::kDone) {
      std::printf("  Extracting: %s\n", e.target.c_str());
    } else {
      ++c.failed;
      if (done == Extracted::kNotWritten) ++c.not_written;
    }
  }
  zip_discard(za);

  if (c.matched == 0) {
    std::fprintf(stderr, "PKUNZIP: no entry of %s matches\n", a.archive.c_str());
    return kExitNoFiles;
  }
  // A full disk is no fault of the archive: it is worth trying again.
  if (c.not_written && c.not_written == c.failed) return kExitNoRoom;
  if (c.failed) return kExitFailed;  // before kExitSkipped: the graver news
  if (c.refused) return kExitSkipped;
  return kExitOk;
}

}  // namespace

int ziptool::pkunzip_main(const std::vector<std::string>& words) {
  UnzipArgs a = parse_pkunzip_args(
      words, [](const std::string& w) { return plat::is_directory(w) || plat::is_directory(native_path(w)); });
  if (!a.error.empty()) {
    std::fprintf(stderr, "PKUNZIP: %s\n\n%s", a.error.c_str(), pkunzip_usage());
    return kExitUsage;
  }
  if (a.help) {
    std::fputs(pkunzip_usage(), stdout);
    return kExitOk;
  }
  return run(a);
}
