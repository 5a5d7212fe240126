// The player file PLAYER.DAT, the league record files, CURRENT.DAY and the roster.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>

#include "core/byte_file.h"
#include "core/ids.h"
#include "core/record_store.h"
#include "core/report.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "players/players.h"

namespace players {

namespace {

constexpr size_t kRecordsPerBlock = 512;  // records read at once by the roster load

bool is_deleted_handle(const char* handle21) {
  // Most handles differ at once; the rest are compared in full.
  if (handle21[0] != 'D' && handle21[0] != 'd') return false;
  char h[22] = {};
  std::memcpy(h, handle21, 21);
  return core::iequals(h, kDeletedHandle);
}

// Reads the first two bytes of CURRENT.DAY from an open stream; false when
// the file is shorter.
bool read_day(FILE* f, int16_t* day) {
  uint8_t b[2];
  if (std::fread(b, 1, 2, f) != 2) return false;
  *day = core::get_i16(b);
  return true;
}

// One more than the highest live record of the open player file (0 when it
// has none), read in blocks; false when reading fails.
bool highest_live_record(core::ByteFile& file, long long* next) {
  long long length = file.size();
  if (length < 0) return false;
  long long count = length / static_cast<long long>(kPlayerRecordSize);
  std::vector<uint8_t> block(kRecordsPerBlock * kPlayerRecordSize);
  *next = 0;
  for (long long first = 0; first < count; first += kRecordsPerBlock) {
    long long n = std::min<long long>(kRecordsPerBlock, count - first);
    size_t bytes = static_cast<size_t>(n) * kPlayerRecordSize;
    if (!file.read_at(first * static_cast<long long>(kPlayerRecordSize), block.data(), bytes)) return false;
    for (long long i = 0; i < n; ++i)
      if (!is_deleted_handle(reinterpret_cast<const char*>(block.data() + i * kPlayerRecordSize)))
        *next = first + i + 1;
  }
  return true;
}

}  // namespace

std::string record_file_path(RecordFile file) {
  switch (file) {
    case RecordFile::kLeagueIn:
      return core::data_path(std::string("IN" DIRSEP) + core::kProgramId + "_P.DAT");
    case RecordFile::kLeagueOut:
      return core::data_path(std::string("OUT" DIRSEP) + core::kProgramId + "_P.DAT");
    default:
      return core::data_path("PLAYER.DAT");
  }
}

std::string current_day_path() { return core::data_path("CURRENT.DAY"); }

RecordRead read_record(Context& ctx, int16_t record_number, RecordFile source) {
  std::string day_path = current_day_path();
  // The read open creates a missing CURRENT.DAY; an empty one leaves the day as it was.
  FILE* day = core::share_fopen(day_path, core::SH_BINARY, core::SH_REQ_READ);
  if (day) {
    read_day(day, &ctx.current_day);
    std::fclose(day);
  } else {
    core::report_error("ERROR Opening: " + day_path + ", current day set to 0",
                       "ERROR OPENING %s current day set to 0.\n\r", day_path.c_str());
    ctx.current_day = 0;
  }

  std::string path = record_file_path(source);
  if (!plat::file_exists(path)) {
    od_printf("No PLAYER.DAT file found\n\r");
    return {};
  }
  FILE* f = core::share_fopen(path, core::SH_BINARY, core::SH_REQ_READ);
  if (!f) {
    core::report_error("ERROR Opening: " + path, "ERROR OPENING %s\n\r", path.c_str());
    return {std::nullopt, core::Halt::kPlayerFile};
  }
  uint8_t buf[kPlayerRecordSize];
  core::HandleFile file(plat::stream_handle(f));
  bool ok = core::RecordStore(file, kPlayerRecordSize).read(record_number, buf);
  std::fclose(f);

  if (!ok) {
    od_printf("`Bright red`%d is an Invalid Account Number!`dark cyan` List players for account numbers.\n\r",
              record_number);
    return {};
  }
  PlayerRecord rec;
  unpack_player(buf, &rec);
  return {rec, core::Halt()};
}

core::Result<bool> write_record(const PlayerRecord& rec, int16_t record_number, RecordFile target) {
  std::string path = record_file_path(target);
  FILE* f = core::share_fopen(path, core::SH_BINARY, core::SH_REQ_UPDATE);
  if (!f) {
    core::report_file_error(core::FileStep::kOpening, path);
    return {false, core::Halt::kPlayerFile};
  }
  if (record_number < 0) {
    // No such place in the file: writing before its start would land on another record.
    std::fclose(f);
    char line[120];
    std::snprintf(line, sizeof line, "ERROR Writing: record %d is not a valid account number", record_number);
    od_log_write(line);
    return {false, core::Halt()};
  }
  uint8_t buf[kPlayerRecordSize];
  pack_player(rec, buf);
  // Whole records only: a write cut short (a full disk) is cut back, and a
  // seek past the end makes the file longer with a gap that reads as zeros.
  core::HandleFile file(plat::stream_handle(f));
  core::RecordStore store(file, kPlayerRecordSize);
  bool ok = store.write(record_number, buf);
  std::string why = store.error();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) core::report_file_error(core::FileStep::kWriting, path, why);
  return {ok, core::Halt()};
}

void remove_message_files(int16_t record_number) {
  for (const char* ext : {".MSG", ".TMP", ".TM$"}) {
    std::string path = core::data_path(std::to_string(record_number) + ext);
    if (plat::file_exists(path)) plat::remove_file(path);
  }
}

void free_roster(Context& ctx) {
  ctx.roster.clear();
  ctx.roster.shrink_to_fit();
}

void sort_roster(std::vector<RosterEntry>* roster, RosterOrder order) {
  if (order == RosterOrder::kFile) return;
  // The entries stand in file order. Reversed, a stable sort by key puts the
  // later of two equal keys first, whatever the 16-bit record numbers say.
  std::reverse(roster->begin(), roster->end());
  if (order == RosterOrder::kWealth) {
    std::stable_sort(roster->begin(), roster->end(),
                     [](const RosterEntry& a, const RosterEntry& b) { return a.wealth > b.wealth; });
  } else {
    std::stable_sort(roster->begin(), roster->end(),
                     [](const RosterEntry& a, const RosterEntry& b) { return a.bbs_number > b.bbs_number; });
  }
}

std::vector<RosterEntry> roster_top(const std::vector<RosterEntry>& file_order, RosterOrder order, size_t count) {
  count = std::min(count, file_order.size());
  // Places in the file, the later first of two equal keys (the place, not
  // the 16-bit record number, which wraps in a damaged file).
  std::vector<size_t> at(file_order.size());
  std::iota(at.begin(), at.end(), size_t{0});
  auto before = [&file_order, order](size_t a, size_t b) {
    const RosterEntry& x = file_order[a];
    const RosterEntry& y = file_order[b];
    if (order == RosterOrder::kWealth && x.wealth != y.wealth) return x.wealth > y.wealth;
    if (order == RosterOrder::kBbs && x.bbs_number != y.bbs_number) return x.bbs_number > y.bbs_number;
    return order == RosterOrder::kFile ? a < b : a > b;
  };
  std::partial_sort(at.begin(), at.begin() + static_cast<long>(count), at.end(), before);
  std::vector<RosterEntry> top;
  top.reserve(count);
  for (size_t i = 0; i < count; ++i) top.push_back(file_order[at[i]]);
  return top;
}

const RosterEntry* first_by_real_name(const std::vector<RosterEntry>& file_order, std::string_view real_name) {
  // Compared as core::iequals compares (same length, the same letters after
  // std::tolower), through a table made once for this scan.
  unsigned char lower[256];
  for (int c = 0; c < 256; ++c) lower[c] = static_cast<unsigned char>(std::tolower(c));
  auto same_name = [&lower, real_name](const char* name) {
    size_t i = 0;
    for (; i < real_name.size(); ++i) {
      unsigned char a = static_cast<unsigned char>(name[i]);
      if (a == 0 || lower[a] != lower[static_cast<unsigned char>(real_name[i])]) return false;
    }
    return name[i] == '\0';
  };
  // In wealth order the highest wealth comes first and, of equal wealth, the
  // later in the file: walking the file, an equal wealth further on wins.
  const RosterEntry* first = nullptr;
  for (const RosterEntry& e : file_order)
    if ((!first || e.wealth >= first->wealth) && same_name(e.real_name)) first = &e;
  return first;
}

core::Result<PlayerRecord> listed_record(Context& ctx, const RosterEntry& entry) {
  RecordRead read = read_record(ctx, entry.record_number, RecordFile::kPlayer);
  if (read.halt) return {PlayerRecord(), read.halt};
  if (read.value) return {*read.value, core::Halt()};
  PlayerRecord rec;
  rec.record_number = entry.record_number;
  core::set_field(rec.handle, sizeof rec.handle, entry.handle);
  rec.wealth = entry.wealth;
  rec.bbs_number = entry.bbs_number;
  return {rec, core::Halt()};
}

core::Halt load_roster(Context& ctx, RosterOrder order) {
  free_roster(ctx);

  std::string day_path = current_day_path();
  if (!plat::file_exists(day_path)) {
    ctx.current_day = 0;
  } else {
    FILE* day = core::share_fopen(day_path, core::SH_BINARY, core::SH_REQ_READ);
    if (day) {
      read_day(day, &ctx.current_day);
      std::fclose(day);
    } else {
      core::report_file_error(core::FileStep::kOpening, day_path);
      ctx.current_day = 0;
    }
  }

  std::string path = record_file_path(RecordFile::kPlayer);
  if (!plat::file_exists(path)) return core::Halt();
  FILE* f = core::share_fopen(path, core::SH_BINARY, core::SH_REQ_READ);
  if (!f) {
    core::report_file_error(core::FileStep::kOpening, path);
    return core::Halt::kPlayerFile;
  }

  std::vector<RosterEntry>& roster = ctx.roster;
  long long length = plat::file_length(path);
  size_t records = length > 0 ? static_cast<size_t>(length) / kPlayerRecordSize : 0;
  try {
    roster.reserve(records);
  } catch (const std::bad_alloc&) {
    core::report_error("Insufficient memory for Player Listing",
                       "`RED`Insufficient memory available to load Player Listing.\n\r");
    std::fclose(f);
    return core::Halt();
  }

  std::vector<uint8_t> block(kRecordsPerBlock * kPlayerRecordSize);
  size_t count = 0;
  for (;;) {
    size_t got = std::fread(block.data(), 1, block.size(), f);
    size_t whole = got / kPlayerRecordSize;  // a trailing partial record is no record
    for (size_t i = 0; i < whole; ++i, ++count) {
      const uint8_t* r = block.data() + i * kPlayerRecordSize;
      const char* handle = reinterpret_cast<const char*>(r + player_offset::kHandle);
      if (is_deleted_handle(handle)) continue;
      RosterEntry e;
      e.record_number = static_cast<int16_t>(count);
      std::memcpy(e.handle, handle, 21);
      e.handle[20] = '\0';
      std::memcpy(e.real_name, r + player_offset::kRealName, 51);
      e.real_name[50] = '\0';
      e.bbs_number = core::get_i16(r + player_offset::kBbsNumber);
      e.wealth = core::get_u32(r + player_offset::kWealth);
      try {
        roster.push_back(e);
      } catch (const std::bad_alloc&) {
        core::report_error("Insufficient memory to load player file",
                           "`bright red`Insufficient memory available to load player file.\n");
      }
    }
    if (got < block.size()) break;
  }
  std::fclose(f);
  sort_roster(&roster, order);
  return core::Halt();
}

int16_t next_free_record_number(const Context& ctx) {
  int16_t next = 0;
  for (const RosterEntry& e : ctx.roster)
    if (e.record_number >= next) next = static_cast<int16_t>(e.record_number + 1);
  return next;
}

core::Result<int16_t> write_new_record(Context& ctx, PlayerRecord* rec) {
  std::string path = record_file_path(RecordFile::kPlayer);
  // Held exclusively from the count to the write: a node joining at the same
  // moment waits, then finds this record live and takes the next number.
  FILE* f = core::share_fopen(path, core::SH_BINARY, core::SH_REQ_UPDATE);
  if (!f) {
    core::report_file_error(core::FileStep::kOpening, path);
    return {kNewRecordFailed, core::Halt::kPlayerFile};
  }
  int handle = plat::stream_handle(f);
  core::HandleFile file(handle);
  core::RecordStore store(file, kPlayerRecordSize);
  long long next = 0;
  if (!highest_live_record(file, &next)) {
    std::string why = file.error();
    std::fclose(f);
    core::report_error("ERROR Reading: " + path + (why.empty() ? "" : ": " + why), "`bright red`ERROR READING %s\n\r",
                       path.c_str());
    return {kNewRecordFailed, core::Halt()};
  }
  if (next > INT16_MAX) {
    std::fclose(f);
    core::report_error("ERROR: PLAYER.DAT is full, no more players can join",
                       "`bright red`The player file is full: no more players can join.\n\r");
    return {kNewRecordFull, core::Halt()};
  }
  // A newcomer never reads what was left for an earlier holder of the number.
  remove_message_files(static_cast<int16_t>(next));
  rec->record_number = static_cast<int16_t>(next);
  uint8_t buf[kPlayerRecordSize];
  pack_player(*rec, buf);
  bool ok = store.write(next, buf);
  std::string why = store.error();
  if (ok) ctx.player_file_known = plat::handle_file_id(handle, &ctx.player_file_id);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    core::report_file_error(core::FileStep::kWriting, path, why);
    return {kNewRecordFailed, core::Halt()};
  }
  return {rec->record_number, core::Halt()};
}

}  // namespace players
