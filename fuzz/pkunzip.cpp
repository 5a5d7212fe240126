// PKUNZIP.EXE on a received archive. Input: the archive. It is extracted
// into a folder that holds planted links (to a sentinel file outside, to a
// file not yet there outside, to a folder outside) and a file of its own,
// first without -o and then with -o. Nothing outside the folder may change,
// no link may be made or written through, and no temporary file may stay.
#include "tools/zip/pkunzip.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// Entry names that are absolute paths, with whether each existed before.
std::vector<std::pair<std::string, bool>> absolute_names(const std::string& archive) {
  std::vector<std::pair<std::string, bool>> out;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, nullptr);
  if (!za) return out;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n && i < 4096; ++i) {
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name && (name[0] == '/' || name[0] == '\\')) {
      std::error_code ec;
      out.emplace_back(name, fs::exists(fs::symlink_status(name, ec)));
    }
  }
  zip_discard(za);
  return out;
}

void check_folder(const std::string& in, const std::map<std::string, std::string>& planted) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(in, ec)) {
    std::string name = e.path().filename().string();
    if (name.find("PKUNZIP-") == 0) tw_fuzz::fail("temporary file %s left behind", name.c_str());
    if (e.is_symlink(ec)) {
      auto it = planted.find(name);
      if (it == planted.end() || "->" + fs::read_symlink(e.path(), ec).string() != it->second)
        tw_fuzz::fail("a link %s was made", name.c_str());
    } else if (!e.is_regular_file(ec)) {
      tw_fuzz::fail("%s is neither a file nor a planted link", name.c_str());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string tree = tw_fuzz::fresh_folder("tree");
  fs::create_directories(tree + "/outside/dir");
  tw_fuzz::write_file(tree + "/outside/sentinel", "sentinel\n");
  const std::string in = tree + "/a/b/data/IN";
  fs::create_directories(in);
  fs::create_symlink(tree + "/outside/sentinel", in + "/FROMBBS.DAT");
  fs::create_symlink(tree + "/outside/QAX_FC_P.DAT", in + "/QAX_FC_P.DAT");
  fs::create_symlink(tree + "/outside/dir", in + "/SUB");
  tw_fuzz::write_file(in + "/EXISTING.DAT", "kept\n");
  const std::string archive = tree + "/archive.zip";
  tw_fuzz::write_file(archive, std::string(reinterpret_cast<const char*>(data), size));

  const std::vector<std::string> skip = {"a/b/data/IN", "archive.zip"};
  auto outside = tw_fuzz::snapshot(tree, skip);
  auto planted = tw_fuzz::snapshot(in);
  auto absolute = absolute_names(archive);

  ziptool::pkunzip_main({archive, in + "/"});
  ziptool::pkunzip_main({"-o", archive, "*.*", in + "/"});

  std::string changed = tw_fuzz::snapshot_difference(outside, tw_fuzz::snapshot(tree, skip));
  if (!changed.empty()) tw_fuzz::fail("written outside the target folder: %s", changed.c_str());
  check_folder(in, planted);
  std::error_code ec;
  for (const auto& [name, existed] : absolute)
    if (!existed && fs::exists(fs::symlink_status(name, ec))) tw_fuzz::fail("%s was written", name.c_str());
  return 0;
}
