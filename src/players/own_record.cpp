// The caller's own record: taken at the start of the visit and written back
// after every game and at the end, always into the player file it came from,
// only over the same player and only while this door's online file is its
// own (see online.cpp: a door whose node was taken over writes nothing).
//
// Another node may end the tournament while this caller plays: it removes
// PLAYER.DAT, and the next join makes a new one, which the file system may
// even give the old file's number. So two checks guard every write back,
// both made while the file is held exclusively: the open file must be the
// one the record came from (device and file number), and the slot must
// still hold a live record of the caller's real name. Either alone has a
// gap (a reused file number; a newcomer of the same name), together they
// have none that matters, and the stored formats stay as they are.
#include <cstdio>

#include "core/byte_file.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/record_store.h"
#include "core/report.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "players/players.h"

namespace players {

namespace {

bool deleted(const PlayerRecord& r) { return core::iequals(r.handle, kDeletedHandle); }

constexpr int kHeldPauseMs = 200;  // between two tries of a player file another process holds

// Goes on trying to open PLAYER.DAT while another process holds it, at
// most patience_ms, until a hang-up or termination signal comes: -1 when it
// stayed held (or cannot be opened at all).
int open_when_free(const std::string& path, int patience_ms) {
  long long until = plat::monotonic_ms() + patience_ms;
  unsigned signals = plat::hangup_signal_count();
  bool told = false;
  for (;;) {
    plat::OpenError err;
    int h = plat::open_shared(path, plat::kReadWrite, plat::Share::kExclusive, &err);
    if (h >= 0 || err != plat::OpenError::kAccessDenied) return h;
    if (plat::monotonic_ms() >= until || plat::hangup_signal_count() != signals) return -1;
    if (!told) {
      od_printf("\n\r`cyan`The player file is busy: your game is saved as soon as it is free...\n\r");
      told = true;
    }
    core::pause_ms(kHeldPauseMs);
  }
}

// PLAYER.DAT held exclusively, never created: a write back must not make a
// new player file. The value is nullptr when the file is not there; a file
// that is there but cannot be opened (after patience_ms more, see
// open_when_free) halts the run, as for every writer.
core::Result<FILE*> open_for_update(const std::string& path, int patience_ms = 0) {
  if (!plat::file_exists(path)) return {};
  int h = core::share_open(path, core::SH_RDWR);
  if (h < 0 && patience_ms > 0 && plat::file_exists(path)) h = open_when_free(path, patience_ms);
  if (h < 0) {
    if (!plat::file_exists(path)) return {};  // removed meanwhile
    core::report_file_error(core::FileStep::kOpening, path);
    return {nullptr, core::Halt::kPlayerFile};
  }
  return {plat::stream_from_handle(h, "r+b"), core::Halt()};
}

// The slot as it stands, when it holds a live record of `real_name`.
bool slot_holds(core::RecordStore& store, int16_t number, const char* real_name, PlayerRecord* out) {
  uint8_t buf[kPlayerRecordSize];
  if (!store.read(number, buf)) return false;
  unpack_player(buf, out);
  return !deleted(*out) && core::iequals(out->real_name, real_name);
}

SaveResult write_slot(FILE* f, core::RecordStore& store, const std::string& path, const PlayerRecord& rec) {
  uint8_t buf[kPlayerRecordSize];
  pack_player(rec, buf);
  bool ok = store.write(rec.record_number, buf);
  std::string why = store.error();
  ok = std::fclose(f) == 0 && ok;
  if (ok) return SaveResult::kSaved;
  core::report_file_error(core::FileStep::kWriting, path, why);
  return SaveResult::kFailed;
}

// kSaved when the open player file is the one the current record came from,
// its slot still holds the same live player and no other door took this
// node over (checked while the file is held, so that a take-over and a
// newer visit of the player elsewhere come either before or after).
SaveResult still_ours(const Context& ctx, const core::HandleFile& file, core::RecordStore& store) {
  const PlayerRecord& rec = ctx.current;
  if (!online_claim_kept(ctx)) return SaveResult::kTakenOver;
  plat::FileId id;
  if (ctx.player_file_known && (!plat::handle_file_id(file.handle(), &id) || !(id == ctx.player_file_id)))
    return SaveResult::kFileReplaced;
  PlayerRecord there;
  if (slot_holds(store, rec.record_number, rec.real_name, &there)) return SaveResult::kSaved;
  return store.count() <= rec.record_number ? SaveResult::kFileReplaced : SaveResult::kRecordGone;
}

}  // namespace

core::Result<SaveResult> claim_own_record(Context& ctx, int16_t record_number, const char* real_name) {
  std::string path = record_file_path(RecordFile::kPlayer);
  core::Result<FILE*> opened = open_for_update(path);
  if (opened.halt) return {SaveResult::kFailed, opened.halt};
  FILE* f = opened.value;
  if (!f) return {SaveResult::kRecordGone, core::Halt()};
  int handle = plat::stream_handle(f);
  core::HandleFile file(handle);
  core::RecordStore store(file, kPlayerRecordSize);
  PlayerRecord& rec = ctx.current;
  if (!slot_holds(store, record_number, real_name, &rec)) {
    std::fclose(f);
    return {SaveResult::kRecordGone, core::Halt()};
  }
  rec.record_number = record_number;
  if (rec.last_day < ctx.current_day) rec.games_today = 0;
  rec.last_day = ctx.current_day;
  if (rec.bbs_number == 0) rec.bbs_number = ctx.league().this_bbs_number;
  ctx.player_file_known = plat::handle_file_id(handle, &ctx.player_file_id);
  return {write_slot(f, store, path, rec), core::Halt()};
}

core::Result<SaveResult> save_current_player(Context& ctx, int patience_ms) {
  std::string path = record_file_path(RecordFile::kPlayer);
  core::Result<FILE*> opened = open_for_update(path, patience_ms);
  if (opened.halt) return {SaveResult::kFailed, opened.halt};
  FILE* f = opened.value;
  if (!f) return {SaveResult::kFileReplaced, core::Halt()};
  core::HandleFile file(plat::stream_handle(f));
  core::RecordStore store(file, kPlayerRecordSize);
  SaveResult where = still_ours(ctx, file, store);
  if (where != SaveResult::kSaved) {
    std::fclose(f);
    return {where, core::Halt()};
  }
  return {write_slot(f, store, path, ctx.current), core::Halt()};
}

SaveResult check_current_player(const Context& ctx) {
  std::string path = record_file_path(RecordFile::kPlayer);
  if (!plat::file_exists(path)) return SaveResult::kFileReplaced;
  int h = core::share_open(path, core::SH_RDONLY);
  if (h < 0) return plat::file_exists(path) ? SaveResult::kSaved : SaveResult::kFileReplaced;
  core::HandleFile file(h);
  core::RecordStore store(file, kPlayerRecordSize);
  SaveResult where = still_ours(ctx, file, store);
  core::share_close(h);
  return where;
}

}  // namespace players
