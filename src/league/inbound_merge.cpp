// The inbound player merge: the records of the package's maker merged into
// PLAYER.DAT by real name, the newer last day played winning, newcomers at
// the next free number.
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/byte_file.h"
#include "core/ids.h"
#include "core/record_store.h"
#include "core/report.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/inbound_detail.h"
#include "league/league.h"
#include "players/players.h"

namespace league::detail {

namespace {

// A player of this BBS counts as one: the number 0 is carried by players
// who joined before the league file existed.
bool ours(const Context& ctx, int16_t bbs) { return bbs == ctx.league().this_bbs_number || bbs == 0; }

bool is_deleted(const char* handle) { return core::iequals(core::field_text(handle, 21), players::kDeletedHandle); }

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

bool read_slot(core::RecordStore& file, long long record, players::PlayerRecord* rec) {
  uint8_t buf[players::kPlayerRecordSize];
  if (!file.read(record, buf)) return false;
  players::unpack_player(buf, rec);
  return true;
}

// Whole or not at all: a write cut short is cut back.
bool write_slot(core::RecordStore& file, int record, const players::PlayerRecord& rec) {
  uint8_t buf[players::kPlayerRecordSize];
  players::pack_player(rec, buf);
  return file.write(record, buf);
}

// Players another node added past the end this merge knows of (a caller
// joining meanwhile) are taken into the index, so a newcomer never lands
// on them.
void take_in_new_players(core::RecordStore& file, PlayerIndex* index) {
  long long count = file.count();
  for (long long n = index->next_free(); n < count && n <= kLastRecord; ++n) {
    players::PlayerRecord rec;
    if (!read_slot(file, n, &rec)) break;
    if (is_deleted(rec.handle) || index->is_live(static_cast<int>(n))) continue;
    index->add(name_key(core::field_text(rec.real_name, sizeof rec.real_name)),
               {static_cast<int>(n), rec.wealth, rec.bbs_number});
  }
}

enum class Merged { kWritten, kOlder, kRefused, kFull, kWriteError };

// One incoming record, while PLAYER.DAT is held exclusively.
Merged merge_one(Context& ctx, core::RecordStore& file, players::PlayerRecord* incoming, PlayerIndex* index) {
  const int16_t maker = ctx.inbound.maker;
  std::string key = name_key(core::field_text(incoming->real_name, sizeof incoming->real_name));
  std::string handle = core::field_text(incoming->handle, sizeof incoming->handle);
  const PlayerIndex::Entry* found = index->find(key, maker);
  if (!found || found->bbs != maker) {
    take_in_new_players(file, index);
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
    players::PlayerRecord local;
    if (read_slot(file, n, &local) && incoming->last_day < local.last_day) return Merged::kOlder;
    if (!write_slot(file, n, *incoming)) return Merged::kWriteError;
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
  if (!write_slot(file, n, *incoming)) return Merged::kWriteError;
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

// One incoming record merged while PLAYER.DAT is held: false when the
// merge must stop (reported). Halts when the player file cannot be opened.
core::Result<bool> merge_record(Context& ctx, players::PlayerRecord* incoming, PlayerIndex* index) {
  std::string player_file = players::record_file_path(players::RecordFile::kPlayer);
  std::string handle = core::field_text(incoming->handle, sizeof incoming->handle);
  int h = core::share_open(player_file, core::SH_CREATE | core::SH_RDWR);
  if (h < 0) {
    core::report_file_error(core::FileStep::kOpening, player_file);
    return {false, core::Halt::kPlayerFile};
  }
  core::HandleFile file(h);
  core::RecordStore store(file, players::kPlayerRecordSize);
  Merged m = merge_one(ctx, store, incoming, index);
  core::share_close(h);
  return {report_merged(ctx, m, handle, player_file), core::Halt()};
}

}  // namespace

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

core::Result<bool> player_merge(Context& ctx) {
  std::string in_file = in_path(package_file_name("_P.DAT"));
  if (!plat::file_exists(in_file)) return {true, core::Halt()};
  int in = core::share_open(in_file, core::SH_RDONLY);
  if (in < 0) {
    core::report_error("ERROR: Couldn't create/open the IN" DIRSEP "GAME_P.DAT file",
                       "`bright red`ERROR: Couldn't create/open the IN" DIRSEP "%s_P.DAT file\n\r", core::kProgramId);
    return {false, core::Halt()};
  }
  core::HandleFile in_file_bytes(in);
  core::RecordStore package(in_file_bytes, players::kPlayerRecordSize);
  // Whole records only: a cut-off last record is not applied.
  long long count = package.count();
  const int16_t maker = ctx.inbound.maker;
  PlayerIndex index;
  core::Result<std::vector<LivePlayer>> live = scan_players(true);
  if (live.halt) {
    core::share_close(in);
    return {false, live.halt};
  }
  for (const LivePlayer& p : live.value) index.add(name_key(p.real_name), {p.record, p.wealth, p.bbs});

  for (long long i = 0; i < count; ++i) {
    if (i > kLastRecord) {
      refuse_part(ctx, "the player records past record 32767", "they are damaged");
      break;
    }
    players::PlayerRecord incoming;
    if (!read_slot(package, i, &incoming)) break;
    // Names from another BBS are shown to callers: no control characters.
    make_printable(incoming.handle, sizeof incoming.handle);
    make_printable(incoming.real_name, sizeof incoming.real_name);
    if (incoming.bbs_number != maker) {
      std::string handle = core::field_text(incoming.handle, sizeof incoming.handle);
      refuse_part(ctx, "the record of " + handle + " for " + bbs_label(ctx, incoming.bbs_number), made_by(ctx, maker));
      continue;
    }
    core::Result<bool> merged = merge_record(ctx, &incoming, &index);
    if (merged.halt || !merged.value) {
      if (!merged.halt) ctx.inbound.merge_stopped = true;
      core::share_close(in);
      return {false, merged.halt};
    }
  }
  core::share_close(in);
  plat::remove_file(in_file);
  return {true, core::Halt()};
}

}  // namespace league::detail
