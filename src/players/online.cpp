// ONLINE.<node>: the player on each node, and one player on one node at a time.
//
// A node keeps its online file open with a shared lock for as long as its
// caller is in the door, so a file that nobody holds was left by a node
// that ended without cleaning up (a crash, a power cut) and means nothing.
// The look at the other nodes' files and the writing of our own are one step
// between nodes: both happen while QAX_FC_O.LCK is held, so two nodes that
// let the same player in at the same moment cannot both miss each other.
//
// The file a door holds is its claim, and the file itself (not its name) is
// the writer's identity. A BBS may start a door on a node whose last door
// has not ended (its caller gone, the door waiting for keys that never
// come): the BBS says the node is free, so the new door replaces the file
// with one of its own. The old door still holds its own file, no longer
// under the name: it removes nothing that is not its own and writes its
// player's record back no more (that player may be playing elsewhere by
// then). Doors without a node number (node 0) cannot tell a leftover from
// another line: a second such door takes ONLINE.0.<process id> instead, and
// all of them look at each other.
#include <cctype>
#include <cstring>
#include <string>

#include "core/ids.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "platform/platform.h"
#include "players/players.h"

namespace players {

namespace {

constexpr const char* kOnlineLock = "QAX_FC_O.LCK";
constexpr int kOnlineLockWaitMs = 30 * 1000;  // the holder only looks at a few small files
constexpr size_t kOnlineBytes = 36;           // the handle field and 15 bytes of the real name

// The node number of an online file's name ("ONLINE.12" gives 12, and a
// second door without a node number's "ONLINE.0.4711" gives 0), -1 for
// other names.
int node_of(const std::string& name) {
  const std::string prefix = "ONLINE.";
  if (name.size() <= prefix.size() || !core::iequals(name.substr(0, prefix.size()), prefix)) return -1;
  std::string digits = name.substr(prefix.size());
  auto all_digits = [](const std::string& d, size_t most) {
    if (d.empty() || d.size() > most) return false;
    for (char c : d)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  if (digits.compare(0, 2, "0.") == 0) return all_digits(digits.substr(2), 10) ? 0 : -1;
  return all_digits(digits, 5) ? std::stoi(digits) : -1;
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

// Another running door with this player, or -1. Files nobody holds go. A
// file of our own node number (above 0) is no other door: it is taken over.
int find_player_elsewhere(const Context& ctx, const uint8_t* mine, int16_t node) {
  int found = -1;
  for (const std::string& name : plat::list_directory(core::kDataDir)) {
    int other = node_of(name);
    if (other < 0 || (other == node && node > 0)) continue;
    std::string path = core::data_path(name);
    if (ctx.online_handle >= 0 && plat::handle_is_path(ctx.online_handle, path)) continue;
    if (!held_by_running_node(path)) {
      plat::remove_file(path);
      continue;
    }
    if (found < 0 && names_player(path, mine)) found = other;
  }
  return found;
}

// Writes our claim: the node's file, made anew (another door's file of the
// same node is taken over); for node 0 another name when that file is held.
void write_claim(Context& ctx, const uint8_t* packed, int16_t node) {
  std::string path = online_file_path(node);
  if (plat::file_exists(path)) {
    bool held = held_by_running_node(path);
    if (held && node == 0) {
      path = core::data_path("ONLINE.0." + std::to_string(plat::process_id()));
    } else {
      plat::remove_file(path);
      if (held) {
        std::string line =
            "ONLINE." + std::to_string(node) +
            " was still held by an earlier door on this node: taken over (that door writes nothing back)";
        od_log_write(line.c_str());
      }
    }
  }
  // Held with a shared lock for the whole visit: readers may look, and
  // other nodes can tell it from a file left behind.
  int h = plat::open_shared(path, plat::kReadWrite | plat::kCreate | plat::kTruncate, plat::Share::kDenyWrite, nullptr);
  if (h < 0) return;
  if (plat::write_handle(h, packed, kOnlineBytes) != static_cast<long>(kOnlineBytes))
    od_log_write("ERROR Writing: the online file");
  ctx.online_handle = h;
  ctx.online_path = path;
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
  int elsewhere = find_player_elsewhere(ctx, packed, node);
  if (elsewhere < 0) {
    release_online(ctx, node, lock >= 0);
    write_claim(ctx, packed, node);
  }
  if (lock >= 0) core::share_close(lock);
  return {elsewhere, core::Halt()};
}

bool online_claim_kept(const Context& ctx) {
  return ctx.online_handle < 0 || plat::handle_is_path(ctx.online_handle, ctx.online_path);
}

void release_online(Context& ctx, int16_t node, bool locked) {
  if (ctx.online_handle >= 0) {
    // Only our own file goes, and only while no other door can be putting
    // its own in its place.
    int lock = -1;
    if (!locked) {
      core::Result<int> taken = core::take_lock_file(core::data_path(kOnlineLock), kOnlineLockWaitMs, nullptr);
      lock = taken.halt ? -1 : taken.value;
    }
    if ((locked || lock >= 0) && plat::handle_is_path(ctx.online_handle, ctx.online_path))
      plat::remove_file(ctx.online_path);
    if (lock >= 0) core::share_close(lock);
    plat::close_handle(ctx.online_handle);
    ctx.online_handle = -1;
    ctx.online_path.clear();
    return;
  }
  // Not ours: left behind it goes; a running door's (a batch run with the
  // same node number) stays.
  std::string path = online_file_path(node);
  if (plat::file_exists(path) && !held_by_running_node(path)) plat::remove_file(path);
}

}  // namespace players
