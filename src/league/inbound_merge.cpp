// The inbound player merge: the records of the package's maker merged into
// PLAYER.DAT by real name, the newer last day played winning, newcomers at
// the next free number. PLAYER.DAT is opened and held exclusively once for
// the whole package: read once when taken, every record written whole with
// one call. The console gets one summary per package, not a line per record.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/byte_file.h"
#include "core/bytes.h"
#include "core/ids.h"
#include "core/record_store.h"
#include "core/report.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/held_file.h"
#include "league/inbound_detail.h"
#include "league/league.h"
#include "players/players.h"

namespace league::detail {

namespace {

constexpr size_t kPackageBlock = 512;  // incoming records read at once
// The records that can be numbered (0 to 32767); the rest of a longer file is damage.
constexpr size_t kNumberedBytes = static_cast<size_t>(kLastRecord + 1) * players::kPlayerRecordSize;

// A player of this BBS counts as one: the number 0 is carried by players
// who joined before the league file existed.
bool ours(const Context& ctx, int16_t bbs) { return bbs == ctx.league().this_bbs_number || bbs == 0; }

bool is_deleted(const char* handle) { return core::iequals(core::field_text(handle, 21), players::kDeletedHandle); }

std::string name_key(const std::string& real_name) { return core::to_upper(real_name); }

void report_damage_past_last(const std::string& path, long long records) {
  if (records <= kLastRecord + 1) return;
  core::report_error("ERROR: Records past 32767 in " + path + " are damaged and left alone",
                     "`bright red`ERROR: %s holds %lld records past record 32767; they are damaged and left alone.\n\r",
                     path.c_str(), records - kLastRecord - 1);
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
  int next_free() const { return live_.empty() ? 0 : *live_.rbegin() + 1; }

 private:
  std::unordered_map<std::string, std::vector<Entry>> by_name_;
  std::set<int> live_;
};

enum class Merged { kAdded, kUpdated, kOlder, kRefused, kFull, kWriteError };

// What became of the records of one package.
struct Tally {
  long long received = 0, added = 0, updated = 0, older = 0, refused = 0;
  bool full_said = false;
};

// PLAYER.DAT held for one package, with the index of its live players.
class Merge {
 public:
  explicit Merge(Context& ctx) : ctx_(ctx), path_(players::record_file_path(players::RecordFile::kPlayer)) {}
  ~Merge() { release(); }
  Merge(const Merge&) = delete;
  Merge& operator=(const Merge&) = delete;

  bool taken() const { return handle_ >= 0; }
  // Opens PLAYER.DAT (created when missing) and holds it exclusively, with
  // the retries of the shared opening; reads it and indexes its players.
  // False when it cannot be read (reported); halts when it cannot be opened.
  core::Result<bool> take();
  Merged merge_one(players::PlayerRecord* incoming);
  void release() {
    if (handle_ >= 0) core::share_close(handle_);
    handle_ = -1;
  }
  std::string write_error() const { return store_ ? store_->error() : std::string(); }
  const std::string& path() const { return path_; }

 private:
  Merged keep_namesake(const players::PlayerRecord& incoming, int16_t owner_bbs);
  void clear_mail_of(int record);

  Context& ctx_;
  std::string path_;
  int handle_ = -1;
  std::unique_ptr<HeldFile> file_;
  std::unique_ptr<core::RecordStore> store_;
  PlayerIndex index_;
  bool mail_listed_ = false;
  std::set<int> numbers_with_mail_;  // N of the N.MSG, N.TMP and N.TM$ files found
};

core::Result<bool> Merge::take() {
  handle_ = core::share_open(path_, core::SH_CREATE | core::SH_RDWR);
  if (handle_ < 0) {
    core::report_file_error(core::FileStep::kOpening, path_);
    return {false, core::Halt::kPlayerFile};
  }
  file_ = std::make_unique<HeldFile>(handle_, kNumberedBytes);
  store_ = std::make_unique<core::RecordStore>(*file_, players::kPlayerRecordSize);
  if (!file_->load()) {
    core::report_file_error(core::FileStep::kReading, path_, file_->error());
    release();
    return {false, core::Halt()};
  }
  report_damage_past_last(path_, file_->size() / static_cast<long long>(players::kPlayerRecordSize));
  const std::string& image = file_->image();
  size_t records = image.size() / players::kPlayerRecordSize;
  for (size_t n = 0; n < records; ++n) {
    const uint8_t* r = reinterpret_cast<const uint8_t*>(image.data()) + n * players::kPlayerRecordSize;
    const char* handle = reinterpret_cast<const char*>(r + players::player_offset::kHandle);
    if (is_deleted(handle)) continue;
    std::string real = core::field_text(reinterpret_cast<const char*>(r + players::player_offset::kRealName), 51);
    index_.add(name_key(real), {static_cast<int>(n), core::get_u32(r + players::player_offset::kWealth),
                                core::get_i16(r + players::player_offset::kBbsNumber)});
  }
  return {true, core::Halt()};
}

// Another person of the same real name: the player here is kept.
Merged Merge::keep_namesake(const players::PlayerRecord& incoming, int16_t owner_bbs) {
  const int16_t maker = ctx_.inbound.maker;
  std::string owner = ours(ctx_, owner_bbs) ? "this BBS" : bbs_label(ctx_, owner_bbs);
  std::string real = core::field_text(incoming.real_name, sizeof incoming.real_name);
  std::string handle = core::field_text(incoming.handle, sizeof incoming.handle);
  od_printf("`bright red`     Kept the player %s of %s\n\r", real.c_str(), owner.c_str());
  od_printf("`bright red`       against the record of %s from %s\n\r", handle.c_str(), bbs_label(ctx_, maker).c_str());
  od_log_write(("Kept the player " + real + " of " + owner + " against the record of " + handle + " from " +
                bbs_label(ctx_, maker))
                   .c_str());
  return Merged::kRefused;
}

// A newcomer never reads mail left for an earlier holder of the number. The
// data directory is listed once for the package instead of looking for three
// files for every newcomer.
void Merge::clear_mail_of(int record) {
  if (!mail_listed_) {
    mail_listed_ = true;
    for (const std::string& name : plat::list_directory(core::kDataDir)) {
      if (name.size() < 5) continue;
      std::string ext = name.substr(name.size() - 4), stem = name.substr(0, name.size() - 4);
      if (ext != ".MSG" && ext != ".TMP" && ext != ".TM$") continue;
      if (stem.size() > 5 || stem.find_first_not_of("0123456789") != std::string::npos) continue;
      int n = std::stoi(stem);
      if (std::to_string(n) == stem) numbers_with_mail_.insert(n);  // the names remove_message_files removes
    }
  }
  if (numbers_with_mail_.erase(record)) players::remove_message_files(static_cast<int16_t>(record));
}

Merged Merge::merge_one(players::PlayerRecord* incoming) {
  std::string key = name_key(core::field_text(incoming->real_name, sizeof incoming->real_name));
  const PlayerIndex::Entry* found = index_.find(key, ctx_.inbound.maker);
  if (found && found->bbs != ctx_.inbound.maker) return keep_namesake(*incoming, found->bbs);
  uint8_t buf[players::kPlayerRecordSize];
  if (found) {
    int n = found->record;
    incoming->record_number = static_cast<int16_t>(n);
    uint8_t local[players::kPlayerRecordSize];
    if (store_->read(n, local) && incoming->last_day < core::get_i16(local + players::player_offset::kLastDay))
      return Merged::kOlder;
    players::pack_player(*incoming, buf);
    if (!store_->write(n, buf)) return Merged::kWriteError;
    if (is_deleted(incoming->handle))
      index_.remove(key, n);
    else
      index_.update(key, n, incoming->wealth);
    return Merged::kUpdated;
  }
  int n = index_.next_free();
  if (n > kLastRecord) return Merged::kFull;
  incoming->record_number = static_cast<int16_t>(n);
  clear_mail_of(n);
  players::pack_player(*incoming, buf);
  if (!store_->write(n, buf)) return Merged::kWriteError;
  if (!is_deleted(incoming->handle)) index_.add(key, {n, incoming->wealth, incoming->bbs_number});
  return Merged::kAdded;
}

// Counts what became of one record; false when the merge must stop.
bool count_merged(Context& ctx, Merged m, const std::string& handle, Tally* tally) {
  switch (m) {
    case Merged::kAdded:
    case Merged::kUpdated:
      mark_applied(ctx);
      ++(m == Merged::kAdded ? tally->added : tally->updated);
      return true;
    case Merged::kOlder:
      ++tally->older;
      return true;
    case Merged::kRefused:
      ++tally->refused;
      return true;
    case Merged::kFull:
      // Said once: every later newcomer of the package finds the file full too.
      if (!tally->full_said)
        core::report_error("ERROR: PLAYER.DAT is full, a league player could not be added",
                           "`bright red`The player file is full: %s could not be added.\n\r", handle.c_str());
      tally->full_said = true;
      ++tally->refused;
      return true;
    case Merged::kWriteError:
      break;
  }
  return false;
}

// One line on the console and one in the log for the package's players.
void show_tally(Context& ctx, const Tally& t) {
  if (t.received == 0) return;
  od_printf(
      "`cyan`     - Players received `bright cyan`%lld`cyan`: added `bright cyan`%lld`cyan`, updated `bright "
      "cyan`%lld`cyan`, older ignored `bright cyan`%lld`cyan`, refused `bright cyan`%lld\n\r",
      t.received, t.added, t.updated, t.older, t.refused);
  std::string line = "Players from " + bbs_label(ctx, ctx.inbound.maker) + ": " + std::to_string(t.received) +
                     " received, " + std::to_string(t.added) + " added, " + std::to_string(t.updated) + " updated, " +
                     std::to_string(t.older) + " older ignored, " + std::to_string(t.refused) + " refused";
  od_log_write(line.c_str());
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
  if (report) report_damage_past_last(path, n);
  return {out, core::Halt()};
}

namespace {

// Reads incoming records from IN/QAX_FC_P.DAT a block at a time.
class PackageReader {
 public:
  explicit PackageReader(int handle) : file_(handle), store_(file_, players::kPlayerRecordSize) {}
  // Whole records only: a cut-off last record is not applied.
  long long count() { return store_.count(); }
  // Record i (read in order); false when it cannot be read.
  bool read(long long i, long long count, players::PlayerRecord* rec) {
    if (i < first_ || i >= first_ + static_cast<long long>(block_.size() / players::kPlayerRecordSize)) {
      first_ = i;
      block_.resize(static_cast<size_t>(std::min<long long>(kPackageBlock, count - i)) * players::kPlayerRecordSize);
      if (!file_.read_at(i * static_cast<long long>(players::kPlayerRecordSize), block_.data(), block_.size())) {
        block_.clear();
        return false;
      }
    }
    players::unpack_player(block_.data() + static_cast<size_t>(i - first_) * players::kPlayerRecordSize, rec);
    return true;
  }

 private:
  core::HandleFile file_;
  core::RecordStore store_;
  std::vector<uint8_t> block_;
  long long first_ = 0;
};

// One incoming record of the maker's: merged while PLAYER.DAT is held
// (taken at the first such record when it did not exist at the start).
// False when the merge must stop (reported); halts when PLAYER.DAT cannot
// be opened.
core::Result<bool> merge_incoming(Context& ctx, Merge& merge, players::PlayerRecord* incoming, Tally* tally) {
  if (!merge.taken()) {
    core::Result<bool> taken = merge.take();
    if (taken.halt || !taken.value) return taken;
  }
  std::string handle = core::field_text(incoming->handle, sizeof incoming->handle);
  Merged m = merge.merge_one(incoming);
  if (count_merged(ctx, m, handle, tally)) return {true, core::Halt()};
  core::report_file_error(core::FileStep::kWriting, merge.path(), merge.write_error());
  return {false, core::Halt()};
}

}  // namespace

core::Result<bool> player_merge(Context& ctx) {
  std::string in_file = in_path(package_file_name("_P.DAT"));
  if (!plat::file_exists(in_file)) return {true, core::Halt()};
  int in = core::share_open(in_file, core::SH_RDONLY);
  if (in < 0) {
    core::report_error("ERROR: Couldn't create/open the IN" DIRSEP "GAME_P.DAT file",
                       "`bright red`ERROR: Couldn't create/open the IN" DIRSEP "%s_P.DAT file\n\r", core::kProgramId);
    return {false, core::Halt()};
  }
  PackageReader package(in);
  long long count = package.count();
  const int16_t maker = ctx.inbound.maker;
  Merge merge(ctx);
  // Held from here to the last record; a missing file is made only when a
  // record is written into it.
  if (plat::file_exists(merge.path())) {
    core::Result<bool> taken = merge.take();
    if (taken.halt || !taken.value) {
      if (!taken.halt) ctx.inbound.merge_stopped = true;
      core::share_close(in);
      return {false, taken.halt};
    }
  }
  Tally tally;
  core::Result<bool> merged{true, core::Halt()};
  for (long long i = 0; i < count && merged.value; ++i) {
    if (i > kLastRecord) {
      refuse_part(ctx, "the player records past record 32767", "they are damaged");
      break;
    }
    players::PlayerRecord incoming;
    if (!package.read(i, count, &incoming)) break;
    ++tally.received;
    // Names from another BBS are shown to callers: no control characters.
    make_printable(incoming.handle, sizeof incoming.handle);
    make_printable(incoming.real_name, sizeof incoming.real_name);
    if (incoming.bbs_number != maker) {
      std::string handle = core::field_text(incoming.handle, sizeof incoming.handle);
      refuse_part(ctx, "the record of " + handle + " for " + bbs_label(ctx, incoming.bbs_number), made_by(ctx, maker));
      ++tally.refused;
      continue;
    }
    merged = merge_incoming(ctx, merge, &incoming, &tally);
  }
  merge.release();
  core::share_close(in);
  show_tally(ctx, tally);
  if (merged.halt || !merged.value) {
    if (!merged.halt) ctx.inbound.merge_stopped = true;
    return {false, merged.halt};
  }
  plat::remove_file(in_file);
  return {true, core::Halt()};
}

}  // namespace league::detail
