// Test helpers: a fresh temporary data directory per test, and small file helpers.
#pragma once

#include <string>

namespace tw_test {

// Makes a new empty directory and makes it the working directory; removes it
// (and goes back) when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_cwd_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // "" when missing
bool exists(const std::string& path);
long long file_size(const std::string& path);  // -1 when missing

// Folder of the built programs (QAX_FC, PKZIP.EXE, ...).
std::string bin_dir();
// Folder of the source tree.
std::string source_dir();

}  // namespace tw_test
