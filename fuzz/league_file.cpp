// INTERBBS.CFG, read by core::ReadLeagueConfig's three passes. Input: this BBS's
// address, kPartSeparator, then the file. The link table must stay within its
// fields, and address matching must be reflexive and symmetric.
#include "core/league_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/settings.h"
#include "fuzz_support.h"
#include "program.h"

namespace {

// Returns true when a non-blank character comes before any '@': "  1:2/3" gives true, while " @x",
// an all-blank string and an empty one give false.
bool has_node_text(const std::string& address) {
  for (char c : address) {
    if (c == '@') return false;
    if (!std::isspace(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// Checks what ReadLeagueConfig left in the config: the link count must match the link table and
// stay within kMaxLinks, and the league overrides must stay in range.
void check_links(const core::Config& config) {
  const core::LeagueInfo& info = config.league.info;
  if (info.link_count != static_cast<int16_t>(info.links.size()) || info.links.size() > core::kMaxLinks)
    tw_fuzz::fail("link count %d for %zu links", info.link_count, info.links.size());
  if (config.settings.max_games < -1 || config.settings.length < 0) tw_fuzz::fail("league overrides out of range");
  size_t checked = 0;
  for (const core::LinkEntry& e : info.links) {
    if (e.address.size() > 23 || e.name.size() > 20) tw_fuzz::fail("a link field is longer than its width");
    // Past the sixteenth link only the width check runs, so the pair loop runs at most 16 times
    // the table size.
    if (++checked > 16) continue;  // the pairs below grow with the square
    core::BbsName(config.league, e.bbs_number);
    // Only an address with node text before any '@' has to be found by itself.
    if (has_node_text(e.address) && !core::find_link_by_address(config.league, e.address))
      tw_fuzz::fail("link %s is not found by its own address", e.address.c_str());
    for (const core::LinkEntry& f : info.links)
      if (core::same_node_address(e.address, f.address) != core::same_node_address(f.address, e.address))
        tw_fuzz::fail("address matching is not symmetric: %s / %s", e.address.c_str(), f.address.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 2);
  core::Config& config = tw_fuzz::fresh_program().config;
  // The address is cut to 23 characters, the same width the link check allows a link address.
  config.settings.this_bbs_address = parts[0].substr(0, 23);
  config.settings.league_id = "001";
  config.settings.max_games = 5;
  tw_fuzz::write_file(tw_fuzz::data_dir() + "INTERBBS.CFG", parts[1]);
  tw_fuzz::run_door([&] {
    // Reads the file written above, then checks what it gave, both inside the door run.
    core::ReadLeagueConfig(config);
    check_links(config);
  });
  return 0;
}
