// ONLINE.<node>: the player on each node, and one player on one node at a time.
//
// A node keeps its online file open with a shared lock for as long as its
// caller is in the door, so a file that nobody holds was left by a node
// that ended without cleaning up (a crash, a power cut) and means nothing.
// The look at the other nodes' files and the writing of our own are one step
// between nodes: both happen while QAX_FC_O.LCK is held, so two nodes that
// let the same player in at the same moment cannot both miss each other.
#include <cctype>
#include <cstring>

#include "core/ids.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "players/players.h"

namespace players {

namespace {

constexpr const char* kOnlineLock = "QAX_FC_O.LCK";
constexpr int kOnlineLockWaitMs = 30 * 1000;  // the holder only looks at a few small files
constexpr size_t kOnlineBytes = 36;           // the handle field and 15 bytes of the real name

// The node number of an online file's name ("ONLINE.12" gives 12), -1 for other names.
int node_of(const std::string& name) {
  const std::string prefix = "ONLINE.";
  if (name.size() <= prefix.size() || !core::iequals(name.substr(0, prefix.size()), prefix)) return -1;
  std::string digits = name.substr(prefix.size());
  if (digits.size() > 5) return -1;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  return std::stoi(digits);
}

// True when a running node holds the file: its exclusive open is refused.
bool held_by_running_node(const std::string& path) {
  plat::OpenError err;
  int h = plat::open_shared(path, plat::kRead, plat::Share::kExclusive, &err);
  if (h >= 0) {
    plat::close_handle(h);
    return false;
  }
  return err == plat::OpenError::kAccessDenied;
}

// The same player: the same handle and the same start of the real name.
bool same_player(const uint8_t* a, const uint8_t* b) {
  return core::iequals(core::field_text(reinterpret_cast<const char*>(a), 21),
                       core::field_text(reinterpret_cast<const char*>(b), 21)) &&
         core::iequals(core::field_text(reinterpret_cast<const char*>(a) + 21, 15),
                       core::field_text(reinterpret_cast<const char*>(b) + 21, 15));
}

bool names_player(const std::string& path, const uint8_t* mine) {
  int h = plat::open_shared(path, plat::kRead, plat::Share::kDenyNone, nullptr);
  if (h < 0) return false;
  uint8_t theirs[kOnlineBytes] = {};
  long got = plat::read_handle(h, theirs, kOnlineBytes);
  plat::close_handle(h);
  return got == static_cast<long>(kOnlineBytes) && same_player(theirs, mine);
}

// Another running node with this player, or -1. Files nobody holds go.
int find_player_elsewhere(const uint8_t* mine, int16_t node) {
  int found = -1;
  for (const std::string& name : plat::list_directory(core::kDataDir)) {
    int other = node_of(name);
    if (other < 0 || other == node) continue;
    std::string path = core::data_path(name);
    if (!held_by_running_node(path)) {
      plat::remove_file(path);
      continue;
    }
    if (found < 0 && names_player(path, mine)) found = other;
  }
  return found;
}

}  // namespace

std::string online_file_path(int16_t node) { return core::data_path("ONLINE." + std::to_string(node)); }

core::Result<int> claim_online(Context& ctx, const PlayerRecord& rec, int16_t node) {
  uint8_t packed[kPlayerRecordSize];
  pack_player(rec, packed);
  core::Result<int> taken = core::take_lock_file(core::data_path(kOnlineLock), kOnlineLockWaitMs, nullptr);
  if (taken.halt) return {-1, taken.halt};
  int lock = taken.value;
  if (lock < 0) od_log_write("QAX_FC_O.LCK stayed held: the online check went on without it");
  int elsewhere = find_player_elsewhere(packed, node);
  if (elsewhere < 0) {
    release_online(ctx, node);
    std::string path = online_file_path(node);
    // Held with a shared lock for the whole visit: readers may look, and
    // other nodes can tell it from a file left behind.
    int h =
        plat::open_shared(path, plat::kReadWrite | plat::kCreate | plat::kTruncate, plat::Share::kDenyWrite, nullptr);
    if (h >= 0) {
      if (plat::write_handle(h, packed, kOnlineBytes) != static_cast<long>(kOnlineBytes)) {
        od_log_write("ERROR Writing: the online file");
      }
      ctx.online_handle = h;
    }
  }
  if (lock >= 0) core::share_close(lock);
  return {elsewhere, core::Halt()};
}

void release_online(Context& ctx, int16_t node) {
  std::string path = online_file_path(node);
  if (ctx.online_handle >= 0) {
    plat::remove_file(path);
    plat::close_handle(ctx.online_handle);
    ctx.online_handle = -1;
    return;
  }
  // Not ours: left behind it goes; a running door's (a batch run with the
  // same node number) stays.
  if (plat::file_exists(path) && !held_by_running_node(path)) plat::remove_file(path);
}

}  // namespace players
