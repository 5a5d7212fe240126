// Applying the package files in IN for the BBS that made the package: its
// routing time, its players' records and the messages its players wrote,
// and a reset order when the coordinator made it. Whatever the package
// says for another BBS is refused and reported; the rest is applied.
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/inbound_detail.h"
#include "league/league.h"
#include "messages/messages.h"
#include "players/players.h"

namespace league {

using namespace detail;

namespace {

constexpr long long kLastRecord = INT16_MAX;  // record numbers are signed 16-bit
constexpr size_t kMaxInboundText = 3750;      // the message buffer holds at most this much

std::string id_name(const char* suffix) { return std::string(core::kProgramId) + suffix; }

// A refused part of the package: shown, logged, and the package is not
// passed on.
void refuse_part(Context& ctx, const std::string& what, const std::string& why) {
  core::report_error("Refused " + what + ": " + why, "`bright red`     Refused %s\n\r`bright red`       %s\n\r",
                     what.c_str(), why.c_str());
  ctx.inbound.part_refused = true;
}

// A player of this BBS counts as one: the number 0 is carried by players
// who joined before the league file existed.
bool ours(Context& ctx, int16_t bbs) { return bbs == ctx.league().this_bbs_number || bbs == 0; }

std::string bbs_label(const Context& ctx, int16_t bbs) {
  return "BBS " + std::to_string(bbs) + " (" + core::BbsName(ctx.league(), bbs) + ")";
}

std::string made_by(Context& ctx, int16_t maker) { return "the package was made by " + bbs_label(ctx, maker); }

// ---------------------------------------------------------------- the player file

struct LivePlayer {
  int record;
  std::string handle;
  std::string real_name;
  int16_t bbs;
  uint32_t wealth;
};

bool is_deleted(const char* handle) { return core::iequals(core::field_text(handle, 21), players::kDeletedHandle); }

// The live players of PLAYER.DAT with record numbers up to 32767. Records
// past that cannot be numbered: they are reported as damage, never used.
core::Result<std::vector<LivePlayer>> scan_players(bool report) {
  std::vector<LivePlayer> out;
  std::string path = players::record_file_path(players::RecordFile::kPlayer);
  if (!plat::file_exists(path)) return {out, core::Halt()};
  FILE* f = core::share_fopen(path, core::SH_BINARY, core::SH_REQ_READ);
  if (!f) {
    core::report_file_error(core::FileStep::kOpening, path);
    return {out, core::Halt::kPlayerFile};
  }
  uint8_t b[players::kPlayerRecordSize];
  long long n = 0;
  for (; std::fread(b, 1, sizeof b, f) == sizeof b; ++n) {
    if (n > kLastRecord) continue;
    players::PlayerRecord r;
    players::unpack_player(b, &r);
    if (is_deleted(r.handle)) continue;
    out.push_back({static_cast<int>(n), core::field_text(r.handle, sizeof r.handle),
                   core::field_text(r.real_name, sizeof r.real_name), r.bbs_number, r.wealth});
  }
  std::fclose(f);
  if (report && n > kLastRecord + 1) {
    core::report_error(
        "ERROR: Records past 32767 in " + path + " are damaged and left alone",
        "`bright red`ERROR: %s holds %lld records past record 32767; they are damaged and left alone.\n\r",
        path.c_str(), n - kLastRecord - 1);
  }
  return {out, core::Halt()};
}

// The live players by real name (in upper case), kept in step with every
// record the merge writes.
class PlayerIndex {
 public:
  struct Entry {
    int record;
    uint32_t wealth;
    int16_t bbs;
  };

  void add(const std::string& key, const Entry& e) {
    by_name_[key].push_back(e);
    live_.insert(e.record);
  }
  void remove(const std::string& key, int record) {
    auto it = by_name_.find(key);
    if (it != by_name_.end()) {
      std::vector<Entry>& v = it->second;
      for (size_t i = 0; i < v.size(); ++i)
        if (v[i].record == record) {
          v.erase(v.begin() + static_cast<long>(i));
          break;
        }
      if (v.empty()) by_name_.erase(it);
    }
    live_.erase(record);
  }
  void update(const std::string& key, int record, uint32_t wealth) {
    auto it = by_name_.find(key);
    if (it == by_name_.end()) return;
    for (Entry& e : it->second)
      if (e.record == record) e.wealth = wealth;
  }
  // Of the players with this real name, the first in wealth order (highest
  // wealth, of equal wealth the later record) among those of BBS `bbs`, or
  // else among all of them.
  const Entry* find(const std::string& key, int16_t bbs) const {
    auto it = by_name_.find(key);
    if (it == by_name_.end()) return nullptr;
    const Entry* best = nullptr;
    for (bool own_only : {true, false}) {
      for (const Entry& e : it->second) {
        if (own_only && e.bbs != bbs) continue;
        if (!best || e.wealth > best->wealth || (e.wealth == best->wealth && e.record > best->record)) best = &e;
      }
      if (best) return best;
    }
    return nullptr;
  }
  bool is_live(int record) const { return live_.count(record) != 0; }
  int next_free() const { return live_.empty() ? 0 : *live_.rbegin() + 1; }

 private:
  std::unordered_map<std::string, std::vector<Entry>> by_name_;
  std::set<int> live_;
};

std::string name_key(const std::string& real_name) { return core::to_upper(real_name); }

bool read_slot(int handle, long long record, uint8_t buf[players::kPlayerRecordSize]) {
  if (core::share_seek(handle, record * static_cast<long long>(players::kPlayerRecordSize), 0) < 0) return false;
  return core::share_read(handle, buf, players::kPlayerRecordSize) == static_cast<long>(players::kPlayerRecordSize);
}

bool write_slot(int handle, int record, const players::PlayerRecord& rec) {
  uint8_t buf[players::kPlayerRecordSize];
  players::pack_player(rec, buf);
  if (core::share_seek(handle, static_cast<long long>(record) * players::kPlayerRecordSize, 0) < 0) return false;
  return core::share_write(handle, buf, players::kPlayerRecordSize) == static_cast<long>(players::kPlayerRecordSize);
}

// Players another node added past the end this merge knows of (a caller
// joining meanwhile) are taken into the index, so a newcomer never lands
// on them.
void take_in_new_players(int handle, PlayerIndex* index) {
  long long length = core::share_length(handle);
  if (length < 0) return;
  long long count = length / static_cast<long long>(players::kPlayerRecordSize);
  for (long long n = index->next_free(); n < count && n <= kLastRecord; ++n) {
    uint8_t buf[players::kPlayerRecordSize];
    if (!read_slot(handle, n, buf)) break;
    players::PlayerRecord rec;
    players::unpack_player(buf, &rec);
    if (is_deleted(rec.handle) || index->is_live(static_cast<int>(n))) continue;
    index->add(name_key(core::field_text(rec.real_name, sizeof rec.real_name)),
               {static_cast<int>(n), rec.wealth, rec.bbs_number});
  }
}

enum class Merged { kWritten, kOlder, kRefused, kFull, kWriteError };

// One incoming record, while PLAYER.DAT is held exclusively on `h`.
Merged merge_one(Context& ctx, int h, players::PlayerRecord* incoming, PlayerIndex* index) {
  const int16_t maker = ctx.inbound.maker;
  std::string key = name_key(core::field_text(incoming->real_name, sizeof incoming->real_name));
  std::string handle = core::field_text(incoming->handle, sizeof incoming->handle);
  const PlayerIndex::Entry* found = index->find(key, maker);
  if (!found || found->bbs != maker) {
    take_in_new_players(h, index);
    found = index->find(key, maker);
  }
  if (found && found->bbs != maker) {
    // Another person of the same real name: the player here is kept.
    std::string owner = ours(ctx, found->bbs) ? "this BBS" : bbs_label(ctx, found->bbs);
    std::string real = core::field_text(incoming->real_name, sizeof incoming->real_name);
    od_printf("`bright red`     Kept the player %s of %s\n\r", real.c_str(), owner.c_str());
    od_printf("`bright red`       against the record of %s from %s\n\r", handle.c_str(), bbs_label(ctx, maker).c_str());
    od_log_write(("Kept the player " + real + " of " + owner + " against the record of " + handle + " from " +
                  bbs_label(ctx, maker))
                     .c_str());
    return Merged::kRefused;
  }
  if (found) {
    int n = found->record;
    incoming->record_number = static_cast<int16_t>(n);
    uint8_t local_buf[players::kPlayerRecordSize];
    if (read_slot(h, n, local_buf)) {
      players::PlayerRecord local;
      players::unpack_player(local_buf, &local);
      if (incoming->last_day < local.last_day) return Merged::kOlder;
    }
    if (!write_slot(h, n, *incoming)) return Merged::kWriteError;
    if (is_deleted(incoming->handle))
      index->remove(key, n);
    else
      index->update(key, n, incoming->wealth);
    return Merged::kWritten;
  }
  int n = index->next_free();
  if (n > kLastRecord) return Merged::kFull;
  incoming->record_number = static_cast<int16_t>(n);
  // A newcomer never reads mail left for an earlier holder of the number.
  players::remove_message_files(static_cast<int16_t>(n));
  if (!write_slot(h, n, *incoming)) return Merged::kWriteError;
  if (!is_deleted(incoming->handle)) index->add(key, {n, incoming->wealth, incoming->bbs_number});
  return Merged::kWritten;
}

// Shows what became of one record; false when the merge must stop.
bool report_merged(Context& ctx, Merged m, const std::string& handle, const std::string& player_file) {
  switch (m) {
    case Merged::kWritten:
      ctx.inbound.applied = true;
      od_printf("`cyan`Success updating `bright cyan`%s`cyan`'s information\n\r", handle.c_str());
      return true;
    case Merged::kOlder:
      od_printf("`cyan`Old information for `bright cyan`%s`cyan` ignored\n\r", handle.c_str());
      return true;
    case Merged::kRefused:
      return true;
    case Merged::kFull:
      core::report_error("ERROR: PLAYER.DAT is full, a league player could not be added",
                         "`bright red`The player file is full: %s could not be added.\n\r", handle.c_str());
      return true;
    case Merged::kWriteError:
      break;
  }
  core::report_file_error(core::FileStep::kWriting, player_file);
  return false;
}

// False when ApplyInboundData must end here.
core::Result<bool> player_merge(Context& ctx) {
  std::string in_file = in_path(id_name("_P.DAT"));
  if (!plat::file_exists(in_file)) return {true, core::Halt()};
  int in = core::share_open(in_file, core::SH_RDONLY);
  if (in < 0) {
    core::report_error("ERROR: Couldn't create/open the IN" DIRSEP "GAME_P.DAT file",
                       "`bright red`ERROR: Couldn't create/open the IN" DIRSEP "%s_P.DAT file\n\r", core::kProgramId);
    return {false, core::Halt()};
  }
  // Whole records only: a cut-off last record is not applied.
  long long count = core::share_length(in) / static_cast<long long>(players::kPlayerRecordSize);
  const int16_t maker = ctx.inbound.maker;
  PlayerIndex index;
  core::Result<std::vector<LivePlayer>> live = scan_players(true);
  if (live.halt) {
    core::share_close(in);
    return {false, live.halt};
  }
  for (const LivePlayer& p : live.value) index.add(name_key(p.real_name), {p.record, p.wealth, p.bbs});

  std::string player_file = players::record_file_path(players::RecordFile::kPlayer);
  for (long long i = 0; i < count; ++i) {
    if (i > kLastRecord) {
      refuse_part(ctx, "the player records past record 32767", "they are damaged");
      break;
    }
    uint8_t buf[players::kPlayerRecordSize];
    if (!read_slot(in, i, buf)) break;
    players::PlayerRecord incoming;
    players::unpack_player(buf, &incoming);
    // Names from another BBS are shown to callers: no control characters.
    make_printable(incoming.handle, sizeof incoming.handle);
    make_printable(incoming.real_name, sizeof incoming.real_name);
    std::string handle = core::field_text(incoming.handle, sizeof incoming.handle);
    if (incoming.bbs_number != maker) {
      refuse_part(ctx, "the record of " + handle + " for " + bbs_label(ctx, incoming.bbs_number), made_by(ctx, maker));
      continue;
    }
    int h = core::share_open(player_file, core::SH_CREATE | core::SH_RDWR);
    if (h < 0) {
      core::report_file_error(core::FileStep::kOpening, player_file);
      core::share_close(in);
      return {false, core::Halt::kPlayerFile};
    }
    Merged m = merge_one(ctx, h, &incoming, &index);
    core::share_close(h);
    if (!report_merged(ctx, m, handle, player_file)) {
      ctx.inbound.merge_stopped = true;
      core::share_close(in);
      return {false, core::Halt()};
    }
  }
  core::share_close(in);
  plat::remove_file(in_file);
  return {true, core::Halt()};
}

// ---------------------------------------------------------------- routing time

void routing_time_step(Context& ctx) {
  std::string path = in_path(id_name("_R.DAT"));
  if (!plat::file_exists(path)) return;
  int h = core::share_open(path, core::SH_CREATE | core::SH_RDWR);
  if (h < 0) {
    core::report_error("ERROR: Couldn't create/open the IN" DIRSEP "GAME_R.DAT file",
                       "`bright red`ERROR: Couldn't create/open the IN" DIRSEP "%s_R.DAT file\n\r", core::kProgramId);
    return;
  }
  uint8_t b[kRoutingRecordSize];
  core::share_seek(h, 0, 0);
  long n = core::share_read(h, b, sizeof b);
  core::share_close(h);
  plat::remove_file(path);
  if (n != static_cast<long>(sizeof b)) {
    core::report_error("ERROR: Damaged IN" DIRSEP "GAME_R.DAT file",
                       "`bright red`ERROR: The IN" DIRSEP "%s_R.DAT file is damaged\n\r", core::kProgramId);
    return;
  }
  RoutingRecord& r = ctx.inbound.routing;
  unpack_routing_record(b, &r);
  if (r.origin != ctx.inbound.maker) {
    refuse_part(ctx, "the routing record of " + bbs_label(ctx, r.origin), made_by(ctx, ctx.inbound.maker));
    return;
  }
  if (!routing_origin_allowed(ctx.league(), r.origin)) {
    // Not refused: a member numbered past 255 simply has no routing slot.
    core::report_error("Routing record of BBS " + std::to_string(r.origin) + " not stored: no slot in ROUTEINF.DAT",
                       "`bright red`     The routing record of BBS %d was not stored:\n\r"
                       "`bright red`       ROUTEINF.DAT keeps BBS 1 to %d\n\r",
                       r.origin, kMaxRoutingOrigin);
    return;
  }
  // These texts end up in the bulletins callers see.
  make_printable(r.date, sizeof r.date);
  make_printable(r.time, sizeof r.time);
  make_printable(r.version, sizeof r.version);
  r.arrived = static_cast<int32_t>(unix_time(ctx));
  r.routing_time = static_cast<int32_t>(static_cast<long long>(r.arrived) - r.created);
  long hours = static_cast<long>(r.routing_time) / 3600;
  long minutes = (static_cast<long>(r.routing_time) % 3600) / 60;
  od_printf(
      "\n\r`Cyan`     - Origin `bright cyan`%s`cyan`      Routing time `bright cyan`%2.2ld:%2.2ld`cyan` "
      "(hours:min)\n\r",
      core::BbsName(ctx.league(), r.origin).c_str(), hours, minutes);
  od_printf("`cyan`       Packet created on `bright cyan`%s`cyan` at `bright cyan`%s`cyan`\n\r", r.date, r.time);
  od_printf("`cyan`       Remote Version `bright cyan`%s", r.version);
  od_printf("\n\r");
  StoreRoutingRecord(r);
  ctx.inbound.applied = true;
}

// ---------------------------------------------------------------- messages

std::string pair_key(const std::string& handle, const std::string& real_name) {
  return core::to_upper(handle) + '\x01' + core::to_upper(real_name);
}

// The whole file; false when it cannot be opened or read.
bool read_whole(const std::string& path, std::string* bytes) {
  int h = core::share_open(path, core::SH_APPEND | core::SH_CREATE | core::SH_RDWR);
  if (h < 0) return false;
  core::share_seek(h, 0, 0);
  bytes->clear();
  char buf[65536];
  long n;
  while ((n = core::share_read(h, buf, sizeof buf)) > 0) bytes->append(buf, static_cast<size_t>(n));
  core::share_close(h);
  return n == 0;
}

// Blanks control characters of a fixed text field in a packed record.
void printable_field(std::string* record, size_t at, size_t width) { make_printable(record->data() + at, width); }

// Who may have written a message in a package: a player of its maker, or
// one still numbered 0 (who joined there before the league file existed).
// Without the duplicate check a player plays on every member under the
// number of the BBS he joined first, so a player of any member may.
bool sender_may_write(Context& ctx, int16_t from_bbs, int16_t maker) {
  if (from_bbs == maker || from_bbs == 0) return true;
  return !ctx.league().check_dupes && from_bbs > 0 && core::find_link_by_number(ctx.league(), from_bbs) != nullptr;
}

// Delivers the messages of `bytes` (league message records); false when a
// damaged record stopped the delivery.
core::Result<bool> deliver_messages(Context& ctx, const std::string& bytes, const std::string& path) {
  const int16_t maker = ctx.inbound.maker;
  core::Result<std::vector<LivePlayer>> live = scan_players(false);
  if (live.halt) return {false, live.halt};
  std::unordered_map<std::string, int> players;
  for (const LivePlayer& p : live.value) players.emplace(pair_key(p.handle, p.real_name), p.record);

  size_t at = 0;
  while (at < bytes.size()) {
    const size_t head = messages::kLeagueAddressSize + messages::kPlayerMessageHeaderSize;
    const uint8_t* r = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    int16_t length = bytes.size() - at >= head ? core::get_i16(r + messages::kLeagueAddressSize + 74) : -1;
    if (length < 0 || static_cast<size_t>(length) > kMaxInboundText || bytes.size() - at - head < size_t(length)) {
      // Where the next record would start cannot be trusted.
      refuse_part(ctx, "the damaged message record in " + path + " and those after it",
                  "where the next record starts cannot be known");
      return {false, core::Halt()};
    }
    std::string message = bytes.substr(at + messages::kLeagueAddressSize, messages::kPlayerMessageHeaderSize + length);
    std::string to_handle = core::field_text(bytes.data() + at, messages::kMessageHandleWidth);
    std::string to_real =
        core::field_text(bytes.data() + at + messages::kMessageHandleWidth, messages::kMessageRealNameWidth);
    at += head + static_cast<size_t>(length);

    int16_t from_bbs = core::get_i16(reinterpret_cast<const uint8_t*>(message.data()) + 72);
    std::string from = shown_text(core::field_text(message.data(), messages::kMessageHandleWidth));
    if (!sender_may_write(ctx, from_bbs, maker)) {
      refuse_part(ctx, "a message from " + from + " of " + bbs_label(ctx, from_bbs), made_by(ctx, maker));
      continue;
    }
    // A player who joined before the league file existed still writes as
    // BBS 0; the message comes from the maker all the same.
    if (from_bbs == 0) core::put_i16(reinterpret_cast<uint8_t*>(message.data()) + 72, maker);
    printable_field(&message, 0, messages::kMessageHandleWidth);
    printable_field(&message, messages::kMessageHandleWidth, messages::kMessageRealNameWidth);

    auto it = players.find(pair_key(to_handle, to_real));
    if (it == players.end()) continue;
    if (messages::append_message_record(messages::player_message_path(static_cast<int16_t>(it->second)), message) !=
        0) {
      core::report_error("ERROR: Couldn't create/open the Player's .MSG file",
                         "`bright red`ERROR: Couldn't create/open the Player's .MSG file\n\r");
      continue;
    }
    od_printf("`cyan`Message for `bright cyan`%s`cyan` received.\n\r", shown_text(to_handle).c_str());
    ctx.inbound.applied = true;
  }
  return {true, core::Halt()};
}

core::Halt message_delivery(Context& ctx) {
  const int16_t me = ctx.league().this_bbs_number;
  std::string path = in_path(std::string(core::kProgramId) + "_M." + std::to_string(me));
  if (!plat::file_exists(path)) return core::Halt();
  std::string bytes;
  if (!read_whole(path, &bytes)) {
    core::report_error("ERROR: Couldn't create/open the IN" DIRSEP "GAME_M.<BBS> file",
                       "`bright red`ERROR: Couldn't create/open the IN" DIRSEP "%s_M.%d file\n\r", core::kProgramId,
                       me);
    return core::Halt();
  }
  core::Result<bool> delivered = deliver_messages(ctx, bytes, path);
  if (delivered.halt) return delivered.halt;
  if (!delivered.value) od_log_write(("ERROR: Damaged message record skipped in " + path).c_str());
  plat::remove_file(path);
  return core::Halt();
}

// ---------------------------------------------------------------- reset order

void reset_order_step(Context& ctx) {
  std::string path = in_path(id_name("_N.DAT"));
  if (!plat::file_exists(path)) return;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  uint8_t b[6];
  size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  plat::remove_file(path);
  if (n != sizeof b) return;
  if (core::get_i16(b) != kResetMarker[0] || core::get_i16(b + 2) != kResetMarker[1] ||
      core::get_i16(b + 4) != kResetMarker[2])
    return;
  if (ctx.inbound.maker != 1) {
    refuse_part(ctx, "the reset order", made_by(ctx, ctx.inbound.maker) + ", not by the coordinator");
    return;
  }
  ctx.inbound.reset_due = true;
  ctx.inbound.applied = true;
}

}  // namespace

core::Halt ApplyInboundData(Context& ctx) {
  routing_time_step(ctx);
  core::Result<bool> merged = player_merge(ctx);
  if (merged.halt) return merged.halt;
  if (!merged.value) return core::Halt();
  if (core::Halt halt = message_delivery(ctx)) return halt;
  reset_order_step(ctx);
  return core::Halt();
}

}  // namespace league
