/*
 * Gives each harness a private scratch folder, made on first use by scratch() and removed by an
 * atexit handler. It also provides file helpers, a tree snapshot for spotting changes, the
 * splitter for multi-part inputs, and fail(). fresh_folder empties a folder under the scratch
 * folder for each input. Taking a snapshot before and after a step and passing both to
 * snapshot_difference names the first path that changed. fail aborts, which skips the atexit
 * removal and leaves the folder in place.
 */
#include "fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tw_fuzz {

namespace fs = std::filesystem;

namespace {

// Null until scratch() first runs; remove_scratch does nothing while it is null.
std::string* g_scratch = nullptr;

void remove_scratch() {
  if (!g_scratch) return;
  std::error_code ec;
  fs::remove_all(*g_scratch, ec);
}

std::string make_scratch() {
  std::error_code ec;
  // Memory-backed folders first: every input makes and removes files.
  const char* base = std::getenv("TW_FUZZ_SCRATCH");
  // An empty variable counts as unset; /dev/shm is tried only when TW_FUZZ_SCRATCH gives nothing.
  if ((!base || !*base) && fs::is_directory("/dev/shm", ec)) base = "/dev/shm";
  if (!base || !*base) base = std::getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  fs::create_directories(base, ec);
  std::string pattern = std::string(base) + "/tw-fuzz-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    std::fprintf(stderr, "fuzz: cannot make a scratch folder under %s\n", base);
    std::abort();
  }
  return fs::absolute(buf.data()).string();
}

}  // namespace

const std::string& scratch() {
  if (!g_scratch) {
    g_scratch = new std::string(make_scratch());
    std::atexit(remove_scratch);
  }
  return *g_scratch;
}

std::string fresh_folder(const std::string& name) {
  std::string path = scratch() + "/" + name;
  std::error_code ec;
  fs::remove_all(path, ec);
  fs::create_directories(path, ec);
  // ec holds only the result of create_directories, so a failed removal matters only if the folder
  // then cannot be made.
  if (ec) fail("cannot make %s: %s", path.c_str(), ec.message().c_str());
  return path;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write %s", path.c_str());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file and an empty one both give an empty string.
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

long long file_size(const std::string& path) {
  std::error_code ec;
  // symlink_status is used, so a link gives -1 even when it points at a regular file.
  auto st = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(st)) return -1;
  return static_cast<long long>(fs::file_size(path, ec));
}

std::map<std::string, std::string> snapshot(const std::string& root, const std::vector<std::string>& skip) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  // An error ends the walk without notice, and the entries gathered so far are returned.
  for (; !ec && it != end; it.increment(ec)) {
    std::string rel = it->path().lexically_relative(root).string();
    bool skipped = false;
    for (const std::string& s : skip)
      if (rel.compare(0, s.size(), s) == 0) skipped = true;
    if (skipped) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink(ec)) {
      out[rel] = "->" + fs::read_symlink(it->path(), ec).string();
    } else if (it->is_directory(ec)) {
      out[rel] = "/";
    } else {
      out[rel] = read_file(it->path().string());
    }
  }
  return out;
}

std::string snapshot_difference(const std::map<std::string, std::string>& before,
                                const std::map<std::string, std::string>& after) {
  // Removed and changed paths are found first, in sorted order, before any path that was made.
  for (const auto& [path, bytes] : before) {
    auto it = after.find(path);
    if (it == after.end()) return path + " was removed";
    if (it->second != bytes) return path + " was changed";
  }
  for (const auto& [path, bytes] : after)
    if (!before.count(path)) return path + " was made";
  return "";
}

void fail(const char* format, ...) {
  std::fputs("fuzz: invariant broken: ", stderr);
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::abort();
}

std::vector<std::string> split_parts(const uint8_t* data, size_t size, size_t count) {
  std::string all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  const std::string sep = kPartSeparator;
  size_t at = 0;
  // Makes at most count - 1 cuts. With count 3, a@@@@b@@@@c@@@@d gives a, b and c@@@@d, while
  // a@@@@b gives a, b and an empty third part.
  while (parts.size() + 1 < count) {
    size_t next = all.find(sep, at);
    if (next == std::string::npos) break;
    parts.push_back(all.substr(at, next - at));
    at = next + sep.size();
  }
  parts.push_back(at <= all.size() ? all.substr(at) : std::string());
  parts.resize(count);
  return parts;
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace tw_fuzz
