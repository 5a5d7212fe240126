/*
 * Gives each test a fresh working directory and small whole-file helpers. TempDir's constructor
 * makes a uniquely named folder under the system temp folder and changes into it. Its destructor
 * changes back and deletes the folder, ignoring errors. Files are read and written whole, in
 * binary. read_file gives "" and file_size gives -1 when a file cannot be used.
 */
#include "support/support.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tw_test {

TempDir::TempDir() {
  old_cwd_ = fs::current_path().string();
#ifdef _WIN32
  // No mkdtemp: a name of this process's own, made anew until one is free.
  for (int n = 0;; ++n) {
    fs::path p = fs::temp_directory_path() / ("tarnwick-test-" + std::to_string(_getpid()) + "-" + std::to_string(n));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      break;
    }
    // The loop stops with an exception once names 0 through 1001 have all failed.
    if (n > 1000) throw std::runtime_error("no temporary directory");
  }
#else
  std::string tmpl = (fs::temp_directory_path() / "tarnwick-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so tmpl then holds the created folder's name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
#endif
  fs::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Goes back before removing, so the process is not left inside a deleted folder; both calls
  // report into ec instead of throwing.
  fs::current_path(old_cwd_, ec);
  fs::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) { return fs::exists(path); }

long long file_size(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(n);
}

#ifndef TW_BIN_DIR
#define TW_BIN_DIR "."
#endif
#ifndef TW_SOURCE_DIR
#define TW_SOURCE_DIR "."
#endif

std::string bin_dir() {
  const char* e = std::getenv("TW_BIN_DIR");
  // An empty TW_BIN_DIR variable counts as unset and falls back to the built-in value.
  return e && *e ? e : TW_BIN_DIR;
}
std::string source_dir() { return TW_SOURCE_DIR; }

}  // namespace tw_test
