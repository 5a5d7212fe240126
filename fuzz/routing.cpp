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
constexpr long long kRouteInfSize = 257 * static_cast<long long>(league::kRoutingRecordSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 2);
  door::Program& program = tw_fuzz::fresh_program();
  tw_fuzz::join_test_league(program.config);
  std::string path = tw_fuzz::data_dir() + "ROUTEINF.DAT";
  if (!parts[0].empty()) tw_fuzz::write_file(path, parts[0]);
  long long before = static_cast<long long>(parts[0].size());

  uint8_t raw[league::kRoutingRecordSize] = {};
  std::memcpy(raw, parts[1].data(), std::min(parts[1].size(), sizeof raw));
  league::RoutingRecord record;
  league::unpack_routing_record(raw, &record);
  tw_fuzz::run_door([&] {
    league::MakeRoutingBulletins(program.league);
    league::StoreRoutingRecord(record);
  });
  long long after = tw_fuzz::file_size(path);
  if (after > std::max(before, kRouteInfSize))
    tw_fuzz::fail("ROUTEINF.DAT grew from %lld to %lld bytes", before, after);
  return 0;
}
