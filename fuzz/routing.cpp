// ROUTEINF.DAT and the routing record of a package. Input: ROUTEINF.DAT,
// kPartSeparator, a 40-byte routing record (shorter is padded with zeros).
// The bulletins are made from the file, then the record is stored: the file
// never grows past its slots.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "league/league.h"
#include "program.h"

namespace {
constexpr long long kRouteInfSize = 257 * static_cast<long long>(kRoutingRecordSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 2);
  std::string dir = tw_fuzz::fresh_program();
  tw_fuzz::join_test_league();
  std::string path = dir + "ROUTEINF.DAT";
  if (!parts[0].empty()) tw_fuzz::write_file(path, parts[0]);
  long long before = static_cast<long long>(parts[0].size());

  uint8_t raw[kRoutingRecordSize] = {};
  std::memcpy(raw, parts[1].data(), std::min(parts[1].size(), sizeof raw));
  UnpackRoutingRecord(raw, &g_league_run.routing);
  tw_fuzz::run_door([] {
    MakeRoutingBulletins();
    StoreRoutingRecord();
  });
  long long after = tw_fuzz::file_size(path);
  if (after > std::max(before, kRouteInfSize))
    tw_fuzz::fail("ROUTEINF.DAT grew from %lld to %lld bytes", before, after);
  return 0;
}
