// PKZIP.EXE: stores files in a ZIP archive (libzip). The door runs it as
//   PKZIP.EXE -ex OUTBOUND/PKG00001.ZIP OUT/PKG00001/*.*
//   PKZIP.EXE -ex -u OUTBOUND/PKG00001.ZIP FROMBBS.DAT
// Entries get the bare file name. libzip writes the archive through a
// temporary file, so a failed run leaves an existing archive as it was; the
// archive is on the disk before the run ends, and -m deletes the files only
// after that. With -m every file
// is also held locked (as the door's writers lock it) from the moment it is
// read until it is deleted: a node appending to it meanwhile waits, then finds
// the file gone and starts a new one, so nothing it writes is lost.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/zip/zipcli.h"

namespace {

using namespace ziptool;

struct Source {
  std::string path;  // as opened
  std::string name;  // entry name: the bare file name
};

std::string bare_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

bool readable(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Expands the file arguments into the files to store. Problems are reported
// and counted in *skipped.
std::vector<Source> collect_sources(const ZipArgs& a, int* skipped) {
  std::vector<Source> out;
  auto add = [&](const std::string& path) {
    std::string name = bare_name(path);
    if (same_file(path, a.archive)) return;  // never store the archive in itself
    NameProblem p = check_entry_name(name);
    if (p != NameProblem::kNone) {
      std::fprintf(stderr, "PKZIP: %s skipped: %s\n", path.c_str(), name_problem_text(p));
      ++*skipped;
      return;
    }
    for (const Source& s : out) {
      if (!same_name(s.name, name)) continue;
      if (!same_file(s.path, path)) {
        std::fprintf(stderr, "PKZIP: %s skipped: a file named %s is already being stored\n", path.c_str(),
                     s.name.c_str());
        ++*skipped;
      }
      return;
    }
    if (!readable(path)) {
      std::fprintf(stderr, "PKZIP: %s skipped: cannot be read\n", path.c_str());
      ++*skipped;
      return;
    }
    out.push_back({path, name});
  };

  for (const std::string& arg : a.files) {
    if (plat::is_regular_file(arg)) {
      add(arg);
      continue;
    }
    std::string native = native_path(arg);
    if (plat::is_regular_file(native)) {
      add(native);
      continue;
    }
    if (has_wildcards(native)) {
      DirAndPattern s = split_path(native);
      std::vector<std::string> names = plat::find_files(s.dir, s.pattern);
      std::sort(names.begin(), names.end());
      for (const std::string& n : names) add(join(s.dir, n));
      continue;
    }
    if (plat::is_directory(native))
      std::fprintf(stderr, "PKZIP: %s skipped: it is a folder\n", arg.c_str());
    else
      std::fprintf(stderr, "PKZIP: %s not found\n", arg.c_str());
    ++*skipped;
  }
  return out;
}

void set_compression(zip_t* za, zip_uint64_t idx, Level level) {
  switch (level) {
    case Level::kBest:
      zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, 9);
      break;
    case Level::kNormal:
      zip_set_file_compression(za, idx, ZIP_CM_DEFAULT, 0);
      break;
    case Level::kFast:
      zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, 3);
      break;
    case Level::kFastest:
      zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, 1);
      break;
    case Level::kStore:
      zip_set_file_compression(za, idx, ZIP_CM_STORE, 0);
      break;
  }
}

// Unix attributes in the upper half: a regular file, rw-r--r--.
constexpr zip_uint32_t kFileAttributes = 0100644u << 16;

// A file read while held exclusively; the lock lasts until release().
struct Held {
  int handle = -1;
  std::string data;
  void release() {
    plat::close_handle(handle);
    handle = -1;
  }
};

// Takes the lock, waiting a while for a writer to finish, and reads the file.
bool hold_and_read(const std::string& path, Held* held) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    plat::OpenError err;
    int h = plat::open_shared(path, plat::kRead, plat::Share::kExclusive, &err);
    if (h < 0) {
      if (err != plat::OpenError::kAccessDenied) return false;
      plat::sleep_ms(50);
      continue;
    }
    char buf[65536];
    long n;
    held->data.clear();
    while ((n = plat::read_handle(h, buf, sizeof buf)) > 0) held->data.append(buf, static_cast<size_t>(n));
    if (n < 0) {
      plat::close_handle(h);
      return false;
    }
    held->handle = h;
    return true;
  }
  return false;
}

std::string open_error_text(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// With -m, the files are held from here until they are deleted (or let go
// on failure); one that cannot be held or read stays for the next run.
std::vector<Held> hold_sources(std::vector<Source>* sources, int* skipped) {
  std::vector<Held> held;
  std::vector<Source> kept;
  held.reserve(sources->size());
  for (const Source& s : *sources) {
    Held h;
    if (!hold_and_read(s.path, &h)) {
      std::fprintf(stderr, "PKZIP: %s skipped: in use or cannot be read; it stays for the next run\n", s.path.c_str());
      ++*skipped;
      continue;
    }
    kept.push_back(s);
    held.push_back(std::move(h));
  }
  sources->swap(kept);
  return held;
}

// Adds or replaces one entry (from the held bytes, or from the file);
// false, with the reason on standard error, when it cannot.
bool store_entry(zip_t* za, const Source& s, Held* held, Level level) {
  zip_source_t* src = held ? zip_source_buffer(za, held->data.data(), held->data.size(), 0)
                           : zip_source_file(za, s.path.c_str(), 0, -1);
  if (!src) {
    std::fprintf(stderr, "PKZIP: cannot read %s: %s\n", s.path.c_str(), zip_strerror(za));
    return false;
  }
  zip_int64_t idx = zip_name_locate(za, s.name.c_str(), ZIP_FL_NOCASE);
  bool replacing = idx >= 0;
  bool taken = false;  // libzip owns the source once it was accepted
  if (replacing) {
    zip_uint64_t at = static_cast<zip_uint64_t>(idx);
    taken = zip_file_replace(za, at, src, 0) == 0;
    // The entry takes the new spelling of the name.
    const char* old_name = taken ? zip_get_name(za, at, 0) : nullptr;
    if (!old_name || (s.name != old_name && zip_file_rename(za, at, s.name.c_str(), ZIP_FL_ENC_GUESS) != 0)) idx = -1;
  } else {
    idx = zip_file_add(za, s.name.c_str(), src, ZIP_FL_ENC_GUESS);
    taken = idx >= 0;
  }
  if (idx < 0) {
    std::fprintf(stderr, "PKZIP: cannot store %s: %s\n", s.path.c_str(), zip_strerror(za));
    if (!taken) zip_source_free(src);
    return false;
  }
  set_compression(za, static_cast<zip_uint64_t>(idx), level);
  // A file read from disk is recorded as a plain file, read and write for its
  // owner and read for others, whatever this system's own modes say (Windows
  // has none): an archive holds the same bytes whichever system made it.
  if (!held) zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, kFileAttributes);
  std::printf("  %s: %s\n", replacing ? "Updating" : "Adding", s.name.c_str());
  return true;
}

int run(ZipArgs a) {
  // The DOS form "OUTBOUND\\PKG00001.ZIP" names the same archive.
  if (!plat::file_exists(a.archive)) a.archive = native_path(a.archive);
  if (plat::file_exists(a.archive) && !plat::is_regular_file(a.archive)) {
    std::fprintf(stderr, "PKZIP: %s is not a file\n", a.archive.c_str());
    return kExitBadArchive;
  }
  int skipped = 0;
  std::vector<Source> sources = collect_sources(a, &skipped);
  std::vector<Held> held;
  if (a.move) held = hold_sources(&sources, &skipped);
  auto release_all = [&held]() {
    for (Held& h : held) h.release();
  };
  if (sources.empty()) {
    std::fprintf(stderr, "PKZIP: no files found to store; %s left alone\n", a.archive.c_str());
    return kExitNoFiles;
  }

  int code = 0;
  zip_t* za = zip_open(a.archive.c_str(), ZIP_CREATE | ZIP_CHECKCONS, &code);
  if (!za) {
    if (code == ZIP_ER_NOZIP)
      std::fprintf(stderr, "PKZIP: %s is not a ZIP archive\n", a.archive.c_str());
    else
      std::fprintf(stderr, "PKZIP: cannot open %s: %s\n", a.archive.c_str(), open_error_text(code).c_str());
    release_all();
    return kExitBadArchive;
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    if (store_entry(za, sources[i], a.move ? &held[i] : nullptr, a.level)) continue;
    zip_discard(za);
    release_all();
    return kExitFailed;
  }
  if (zip_close(za) != 0) {
    std::fprintf(stderr, "PKZIP: cannot write %s: %s\n", a.archive.c_str(), zip_strerror(za));
    zip_discard(za);
    release_all();
    return kExitFailed;
  }
  // On the disk before anything stored in it is deleted, and before the
  // door relies on it.
  if (!plat::sync_file(a.archive)) {
    std::fprintf(stderr, "PKZIP: cannot write %s to the disk: %s\n", a.archive.c_str(),
                 plat::last_error_text().c_str());
    release_all();
    return kExitFailed;
  }

  if (a.move) {
    for (size_t i = 0; i < sources.size(); ++i) {
      if (!plat::remove_file(sources[i].path)) {
        std::fprintf(stderr, "PKZIP: %s stored but could not be deleted\n", sources[i].path.c_str());
        ++skipped;
      }
      held[i].release();
    }
  }
  return skipped ? kExitSkipped : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  ZipArgs a = parse_pkzip_args(words);
  if (!a.error.empty()) {
    std::fprintf(stderr, "PKZIP: %s\n\n%s", a.error.c_str(), pkzip_usage());
    return kExitUsage;
  }
  if (a.help) {
    std::fputs(pkzip_usage(), stdout);
    return kExitOk;
  }
  return run(a);
}
