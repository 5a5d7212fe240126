/*
 * Sorts the names in an inbound folder into three kinds: a league's own archive names, copies with
 * a trailing number, and copies whose extension has a changed last character. It then picks which
 * of them to take and in what order. classify_inbound_name tries the own pattern first, then that
 * pattern plus an all-digit suffix, then the renamed-extension shape. select_inbound_archives
 * drops renamed copies whose own name is neither listed nor taken already, and sorts the rest.
 * InboundArchiveSearch hands names out of a queue and rescans the folder when the queue runs dry,
 * keeping given names and their own keys across rescans.
 */
#include "league/inbound_names.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <utility>

#include "core/text.h"
#include "platform/platform.h"

namespace league {

namespace {

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The number of a copy suffix, kept within range.
unsigned long copy_number(const std::string& digits) {
  unsigned long v = 0;
  // Once v passes 99999999 it stops growing, so a long suffix cannot overflow: "123456789012"
  // yields 123456789.
  for (char c : digits) v = v > 99999999ul ? v : v * 10 + static_cast<unsigned long>(c - '0');
  return v;
}

// The pattern of the own names: game code, anything, "." and the league ID.
std::string own_pattern(const std::string& game_code, const std::string& league_id) {
  // For a game code starting "FC" and league "001" this gives "FC*.001".
  return game_code.substr(0, 2) + "*." + league_id.substr(0, 3);
}

// "FC<digits>.<ext>" with the extension of the league ID's length, equal to
// it but for a changed last character (a letter or digit).
bool renamed_extension(const std::string& name, const std::string& game, const std::string& league, char* changed) {
  size_t dot = name.rfind('.');
  // An empty league would make league.size() - 1 wrap below, and a dot inside the game code leaves
  // no stem to check.
  if (league.empty() || dot == std::string::npos || dot < game.size()) return false;
  std::string stem = name.substr(0, dot), ext = name.substr(dot + 1);
  if (!core::iequals(stem.substr(0, game.size()), game) || !all_digits(stem.substr(game.size()))) return false;
  // For league "001" and "FC013574.000", the extension has three characters and its first two,
  // "00", match.
  if (ext.size() != league.size() || !core::iequals(ext.substr(0, ext.size() - 1), league.substr(0, league.size() - 1)))
    return false;
  char last = ext.back();
  // The last character must differ from the league's, ignoring case, so the own name
  // "FC013574.001" is not taken as a renamed copy of itself.
  if (!is_alnum(last) || core::iequals(std::string(1, last), league.substr(league.size() - 1))) return false;
  *changed = last;
  return true;
}

}  // namespace

InboundName classify_inbound_name(const std::string& name, const std::string& game_code, const std::string& league_id) {
  const std::string game = game_code.substr(0, 2), league = league_id.substr(0, 3);
  InboundName r;
  if (plat::wildcard_match(own_pattern(game, league), name)) {
    r.kind = InboundNameKind::kOwn;
    r.own_key = core::to_upper(name);
    return r;
  }
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && all_digits(name.substr(dot + 1)) &&
      plat::wildcard_match(own_pattern(game, league), name.substr(0, dot))) {
    r.kind = InboundNameKind::kNumbered;
    r.own_key = core::to_upper(name.substr(0, dot));
    r.copy = copy_number(name.substr(dot + 1));
    return r;
  }
  char changed = 0;
  if (renamed_extension(name, game, league, &changed)) {
    r.kind = InboundNameKind::kRenamedExt;
    // The key rebuilds the name the archive was sent under: "FC013574.000" keys to "FC013574.001".
    // copy holds the changed character in capitals.
    r.own_key = core::to_upper(name.substr(0, name.size() - 1) + league.substr(league.size() - 1));
    r.copy = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(changed)));
  }
  return r;
}

std::vector<std::string> select_inbound_archives(const std::vector<std::string>& names, const std::string& game_code,
                                                 const std::string& league_id, const std::set<std::string>& taken_own) {
  std::vector<std::pair<InboundName, std::string>> found;
  std::set<std::string> own_present;
  for (const std::string& name : names) {
    InboundName n = classify_inbound_name(name, game_code, league_id);
    if (n.kind == InboundNameKind::kNone) continue;
    if (n.kind == InboundNameKind::kOwn) own_present.insert(n.own_key);
    found.emplace_back(n, name);
  }
  std::vector<std::pair<InboundName, std::string>> take;
  for (const auto& f : found) {
    // A renamed extension may be another league's own archive, so it is kept only when its own
    // name is in this listing or was given earlier in the run.
    if (f.first.kind == InboundNameKind::kRenamedExt && !own_present.count(f.first.own_key) &&
        !taken_own.count(f.first.own_key))
      continue;
    take.push_back(f);
  }
  // Entries are grouped by own key. Within a key, the enum order puts kOwn before kNumbered before
  // kRenamedExt, and copies follow by number or changed character.
  std::sort(take.begin(), take.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(a.first.own_key, static_cast<int>(a.first.kind), a.first.copy, a.second) <
           std::make_tuple(b.first.own_key, static_cast<int>(b.first.kind), b.first.copy, b.second);
  });
  std::vector<std::string> out;
  for (const auto& t : take) out.push_back(t.second);
  return out;
}

InboundArchiveSearch::InboundArchiveSearch(std::string dir, std::string game_code, std::string league_id)
    : dir_(std::move(dir)), game_code_(std::move(game_code)), league_id_(std::move(league_id)) {}

bool InboundArchiveSearch::next(std::string* name) {
  // The folder is rescanned only after the queue is used up. given_ leaves out names already
  // returned, so a rescan yields only files that arrived meanwhile, and false when there are none.
  if (at_ >= queue_.size()) {
    std::vector<std::string> files;
    for (const std::string& n : plat::list_directory(dir_)) {
      std::string full = dir_;
      if (!full.empty() && full.back() != DIRSEP_CHAR) full += DIRSEP;
      if (!given_.count(n) && plat::is_regular_file(full + n)) files.push_back(n);
    }
    queue_ = select_inbound_archives(files, game_code_, league_id_, taken_own_);
    at_ = 0;
    if (queue_.empty()) return false;
  }
  *name = queue_[at_++];
  given_.insert(*name);
  // Recording the own key lets a later renamed copy of this archive be taken even after the own
  // file is gone.
  taken_own_.insert(classify_inbound_name(*name, game_code_, league_id_).own_key);
  return true;
}

}  // namespace league
