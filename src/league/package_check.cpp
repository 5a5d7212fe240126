// Who sent and who made an inbound package.
#include <cstdio>
#include <string>

#include "core/league_file.h"
#include "league/common.h"
#include "league/inbound_detail.h"

namespace league {

namespace detail {

namespace {

// read_sender_word keeps at most this many characters of the word; the rest of the word is read
// and dropped.
constexpr size_t kAddressMax = 23;

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A BBS number a member may carry: this BBS's number 0 means "no league",
// and an entry without a LinkNumber line carries 0 too.
bool is_member(const core::LeagueState& league, int16_t bbs) {
  return bbs > 0 && core::find_link_by_number(league, bbs) != nullptr;
}

}  // namespace

// Leading blanks are skipped and the first word is read; false comes only when the file cannot be
// opened, so an empty file gives true with an empty word.
bool read_sender_word(const std::string& path, std::string* word) {
  word->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int c;
  while ((c = std::fgetc(f)) != EOF && is_blank(c)) {
  }
  while (c != EOF && !is_blank(c)) {
    if (word->size() < kAddressMax) word->push_back(static_cast<char>(c));
    c = std::fgetc(f);
  }
  std::fclose(f);
  return true;
}

// The empty string means accepted, and only then is *sender_bbs set; any other value is the reason
// for refusing, and *sender_bbs is left as it was.
std::string check_sender(const core::LeagueState& league, const std::string& word, int16_t* sender_bbs) {
  if (word.empty()) return "its FROMBBS.DAT names no sender";
  const core::LinkEntry* link = core::find_link_by_address(league, word);
  if (!link || link->bbs_number <= 0)
    return "its FROMBBS.DAT names " + shown_text(word) + ", which is no member of this league";
  if (link->bbs_number == league.this_bbs_number)
    return "its FROMBBS.DAT names " + shown_text(word) + ", the address of this BBS";
  *sender_bbs = link->bbs_number;
  return "";
}

std::string check_maker(const core::LeagueState& league, int16_t maker) {
  // The maker > 0 test keeps a maker of 0 from matching a this_bbs_number of 0; is_member then
  // refuses 0.
  if (maker > 0 && maker == league.this_bbs_number) return "it was made by this BBS";
  if (!is_member(league, maker))
    return "it was made by BBS " + std::to_string(maker) + ", which is no member of this league";
  return "";
}

bool routing_origin_allowed(const core::LeagueState& league, int16_t origin) {
  // The origin must lie in 1..kMaxRoutingOrigin and be the number of a link.
  return origin >= 1 && origin <= kMaxRoutingOrigin && core::find_link_by_number(league, origin) != nullptr;
}

// Names read from packages go through make_printable on a copy before they are shown or logged.
std::string shown_text(const std::string& text) {
  std::string out = text;
  make_printable(out.data(), out.size());
  return out;
}

}  // namespace detail

}  // namespace league
