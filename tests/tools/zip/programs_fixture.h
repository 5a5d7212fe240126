// Running PKZIP.EXE and PKUNZIP.EXE as the door runs them, and making and
// reading archives for the checks.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/support.h"

namespace zip_test {

namespace fs = std::filesystem;
using tw_test::read_file;
using tw_test::write_file;
using Words = std::vector<std::string>;

struct Outcome {
  int code = -1;
  std::string out, err;
};

inline std::string sh_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs a program with its output captured. The capture files lie outside the
// test's directory, so they never show up in it.
inline Outcome run_captured(const std::string& program, const Words& args) {
  static int serial = 0;
  std::string base = fs::temp_directory_path().string() + "/tw-zip-capture-" + std::to_string(plat::process_id()) +
                     "-" + std::to_string(serial++);
  std::string cmd = sh_quote(program);
  for (const std::string& a : args) cmd += " " + sh_quote(a);
  cmd += " >" + sh_quote(base + ".out") + " 2>" + sh_quote(base + ".err") + "; echo $? >" + sh_quote(base + ".rc");
  int ignored = std::system(cmd.c_str());
  (void)ignored;
  Outcome r;
  r.code = std::atoi(read_file(base + ".rc").c_str());
  r.out = read_file(base + ".out");
  r.err = read_file(base + ".err");
  for (const char* ext : {".out", ".err", ".rc"}) fs::remove(base + ext);
  return r;
}

inline Outcome pkzip(const Words& args) { return run_captured(tw_test::bin_dir() + "/PKZIP.EXE", args); }
inline Outcome pkunzip(const Words& args) { return run_captured(tw_test::bin_dir() + "/PKUNZIP.EXE", args); }

// Entry names as Info-ZIP lists them, in archive order.
inline Words unzip_names(const std::string& archive) {
  Outcome r = run_captured("unzip", {"-Z1", archive});
  Words names;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    if (end > start) names.push_back(r.out.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

inline bool unzip_test_ok(const std::string& archive) { return run_captured("unzip", {"-t", archive}).code == 0; }

// Every file, folder and link below `root`, as relative paths.
inline std::set<std::string> tree(const std::string& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
  return out;
}

struct Entry {
  std::string name;
  std::string data;
  uint32_t unix_mode = 0;  // 0: leave libzip's default attributes
};

// Writes an archive with libzip, names exactly as given.
inline void make_zip(const std::string& path, const std::vector<Entry>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const Entry& e : entries) {
    zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    ASSERT_NE(src, nullptr);
    zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(idx, 0) << e.name;
    if (e.unix_mode)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, e.unix_mode << 16);
  }
  ASSERT_EQ(zip_close(za), 0);
}

inline void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Changes the declared uncompressed size of the archive's only entry, in the
// local header and in the central directory.
inline void patch_declared_size(const std::string& path, uint32_t size) {
  std::string z = read_file(path);
  size_t local = z.find(std::string("PK\x03\x04", 4));
  size_t central = z.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  put32(z, local + 22, size);
  put32(z, central + 24, size);
  write_file(path, z);
}

inline std::string repeated(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line + std::to_string(i) + "\n";
  return s;
}

}  // namespace zip_test
