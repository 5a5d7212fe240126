// Inbound packages: archives of other members found in the inbound
// directory, unpacked into IN, applied (routing time, player merge, message
// delivery), passed on, and the coordinator's reset order honoured.
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "core/share.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/inbound_names.h"
#include "league/league.h"
#include "messages/messages.h"
#include "players/players.h"

using namespace league_detail;

namespace {

constexpr size_t kAddressMax = 23;

std::string id_name(const char* suffix) { return std::string(kProgramId) + suffix; }

void pkunzip_error() {
  od_printf("`bright red`ERROR: PKUNZIP execution error.\n\r");
  od_log_write("ERROR: PKUNZIP execution error.");
}

// A ZIP archive starts with a local file header, or is an empty archive
// that holds only its end record.
bool looks_like_zip(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char b[4] = {};
  size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  return n == 4 && b[0] == 'P' && b[1] == 'K' && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
}

// The first blank-delimited word of FROMBBS.DAT, at most an address long.
// False when the file cannot be opened.
bool read_sender(std::string* sender) {
  sender->clear();
  std::string path = data_path("FROMBBS.DAT");
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    od_printf("`BRIGHT RED`ERROR OPENING %s\n\r", path.c_str());
    od_log_write("ERROR Opening: FROMBBS.DAT file");
    return false;
  }
  int c;
  while ((c = std::fgetc(f)) != EOF && (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')) {
  }
  while (c != EOF && !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')) {
    if (sender->size() < kAddressMax) sender->push_back(static_cast<char>(c));
    c = std::fgetc(f);
  }
  std::fclose(f);
  return true;
}

// ---------------------------------------------------------------- player merge

// The live players of PLAYER.DAT by real name, kept in step with every
// record the merge writes, so that each incoming record sees the players
// earlier records added without reloading the player file each time. Of
// several live players with one real name the first in wealth order is
// used: the highest wealth, of equal wealth the later record.
class PlayerIndex {
 public:
  struct Entry {
    int record;
    uint32_t wealth;
  };

  void add(const std::string& key, int record, uint32_t wealth) {
    by_name_[key].push_back({record, wealth});
    live_.insert(record);
  }
  void remove(const std::string& key, int record) {
    auto it = by_name_.find(key);
    if (it == by_name_.end()) return;
    std::vector<Entry>& v = it->second;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].record == record) {
        v.erase(v.begin() + static_cast<long>(i));
        break;
      }
    if (v.empty()) by_name_.erase(it);
    live_.erase(record);
  }
  void set_wealth(const std::string& key, int record, uint32_t wealth) {
    auto it = by_name_.find(key);
    if (it == by_name_.end()) return;
    for (Entry& e : it->second)
      if (e.record == record) e.wealth = wealth;
  }
  const Entry* first(const std::string& key) const {
    auto it = by_name_.find(key);
    if (it == by_name_.end()) return nullptr;
    const Entry* best = nullptr;
    for (const Entry& e : it->second)
      if (!best || e.wealth > best->wealth || (e.wealth == best->wealth && e.record > best->record)) best = &e;
    return best;
  }
  bool is_live(int record) const { return live_.count(record) != 0; }
  // One more than the highest live record number; 0 when there is none.
  int next_free() const { return live_.empty() ? 0 : *live_.rbegin() + 1; }

 private:
  std::unordered_map<std::string, std::vector<Entry>> by_name_;
  std::set<int> live_;
};

std::string name_key(const char* real_name) { return to_upper(field_text(real_name, 51)); }

bool is_deleted(const char* handle) { return iequals(field_text(handle, 21), kDeletedHandle); }

bool read_slot(int handle, int record, uint8_t buf[kPlayerRecordSize]) {
  if (share_seek(handle, static_cast<long long>(record) * kPlayerRecordSize, 0) < 0) return false;
  return share_read(handle, buf, kPlayerRecordSize) == static_cast<long>(kPlayerRecordSize);
}

bool write_slot(int handle, int record, const PlayerRecord& rec) {
  uint8_t buf[kPlayerRecordSize];
  pack_player(rec, buf);
  if (share_seek(handle, static_cast<long long>(record) * kPlayerRecordSize, 0) < 0) return false;
  return share_write(handle, buf, kPlayerRecordSize) == static_cast<long>(kPlayerRecordSize);
}

// Players another node added past the end this merge knows of (a caller
// joining meanwhile) are taken into the index, so a newcomer never lands
// on them.
void take_in_new_players(int handle, PlayerIndex* index) {
  long long length = share_length(handle);
  if (length < 0) return;
  long long count = length / static_cast<long long>(kPlayerRecordSize);
  for (long long n = index->next_free(); n < count && n <= INT16_MAX; ++n) {
    uint8_t buf[kPlayerRecordSize];
    if (!read_slot(handle, static_cast<int>(n), buf)) break;
    PlayerRecord rec;
    unpack_player(buf, &rec);
    if (is_deleted(rec.handle) || index->is_live(static_cast<int>(n))) continue;
    index->add(name_key(rec.real_name), static_cast<int>(n), rec.wealth);
  }
}

void player_merge_error() {
  od_printf("`bright red`ERROR: Couldn't create/open the IN" DIRSEP "%s_P.DAT file\n\r", kProgramId);
  od_log_write("ERROR: Couldn't create/open the IN" DIRSEP "GAME_P.DAT file\n\r");
}

// Returns false when ApplyInboundData must end here.
bool player_merge() {
  std::string in_file = in_path(id_name("_P.DAT"));
  if (!plat::file_exists(in_file)) return true;
  int in = share_open(in_file, SH_RDONLY);
  if (in < 0) {
    player_merge_error();
    return false;
  }
  // Whole records only: a cut-off last record is not applied.
  long long count = share_length(in) / static_cast<long long>(kPlayerRecordSize);

  load_roster(RosterOrder::kWealth);
  PlayerIndex index;
  for (const RosterEntry& e : g_players.roster) index.add(name_key(e.real_name), e.record_number, e.wealth);

  std::string player_file = record_file_path(RecordFile::kPlayer);
  bool stopped = false;
  for (long long i = 0; i < count; ++i) {
    uint8_t buf[kPlayerRecordSize];
    if (!read_slot(in, static_cast<int>(i), buf)) break;
    PlayerRecord incoming;
    unpack_player(buf, &incoming);
    // Names from another BBS are shown to callers: no control characters.
    make_printable(incoming.handle, sizeof incoming.handle);
    make_printable(incoming.real_name, sizeof incoming.real_name);
    std::string key = name_key(incoming.real_name);
    std::string handle_text = field_text(incoming.handle, sizeof incoming.handle);

    // The look-up, the comparison and the write happen while PLAYER.DAT is
    // held exclusively.
    int h = share_open(player_file, SH_CREATE | SH_RDWR);
    if (h < 0) {
      od_printf("`bright red`ERROR OPENING %s\n\r", player_file.c_str());
      std::string line = "ERROR Opening: " + player_file;
      od_log_write(line.c_str());
      share_close(in);
      od_exit(1, false);
    }
    const PlayerIndex::Entry* found = index.first(key);
    if (!found) {
      take_in_new_players(h, &index);
      found = index.first(key);
    }
    bool ok = true;
    if (found) {
      int n = found->record;
      incoming.record_number = static_cast<int16_t>(n);
      uint8_t local_buf[kPlayerRecordSize];
      bool newer = true;
      if (read_slot(h, n, local_buf)) {
        PlayerRecord local;
        unpack_player(local_buf, &local);
        newer = incoming.last_day >= local.last_day;
      }
      if (newer) {
        ok = write_slot(h, n, incoming);
        if (ok) {
          if (is_deleted(incoming.handle))
            index.remove(key, n);
          else
            index.set_wealth(key, n, incoming.wealth);
          od_printf("`cyan`Success updating `bright cyan`%s`cyan`'s information\n\r", handle_text.c_str());
        }
      } else {
        od_printf("`cyan`Old information for `bright cyan`%s`cyan` ignored\n\r", handle_text.c_str());
      }
    } else {
      int n = index.next_free();
      if (n > INT16_MAX) {
        share_close(h);
        od_printf("`bright red`The player file is full: %s could not be added.\n\r", handle_text.c_str());
        od_log_write("ERROR: PLAYER.DAT is full, a league player could not be added");
        continue;
      }
      incoming.record_number = static_cast<int16_t>(n);
      ok = write_slot(h, n, incoming);
      if (ok) {
        if (!is_deleted(incoming.handle)) index.add(key, n, incoming.wealth);
        od_printf("`cyan`Success updating `bright cyan`%s`cyan`'s information\n\r", handle_text.c_str());
      }
    }
    share_close(h);
    if (!ok) {
      // The rest stays in IN for the next run rather than being lost.
      od_printf("`bright red`ERROR WRITING %s\n\r", player_file.c_str());
      std::string line = "ERROR Writing: " + player_file;
      od_log_write(line.c_str());
      stopped = true;
      break;
    }
  }
  share_close(in);
  if (!stopped) plat::remove_file(in_file);
  return true;
}

// ---------------------------------------------------------------- routing time

void routing_time_step() {
  std::string path = in_path(id_name("_R.DAT"));
  if (!plat::file_exists(path)) return;
  int h = share_open(path, SH_CREATE | SH_RDWR);
  if (h < 0) {
    od_printf("`bright red`ERROR: Couldn't create/open the IN" DIRSEP "%s_R.DAT file\n\r", kProgramId);
    od_log_write("ERROR: Couldn't create/open the IN" DIRSEP "GAME_R.DAT file\n\r");
    return;
  }
  uint8_t b[kRoutingRecordSize];
  share_seek(h, 0, 0);
  long n = share_read(h, b, sizeof b);
  share_close(h);
  plat::remove_file(path);
  if (n != static_cast<long>(sizeof b)) {
    od_printf("`bright red`ERROR: The IN" DIRSEP "%s_R.DAT file is damaged\n\r", kProgramId);
    od_log_write("ERROR: Damaged IN" DIRSEP "GAME_R.DAT file");
    return;
  }
  RoutingRecord& r = g_league_run.routing;
  UnpackRoutingRecord(b, &r);
  // These texts end up in the bulletins callers see.
  make_printable(r.date, sizeof r.date);
  make_printable(r.time, sizeof r.time);
  make_printable(r.version, sizeof r.version);
  r.arrived = static_cast<int32_t>(unix_time());
  r.routing_time = static_cast<int32_t>(static_cast<long long>(r.arrived) - r.created);
  long hours = static_cast<long>(r.routing_time) / 3600;
  long minutes = (static_cast<long>(r.routing_time) % 3600) / 60;
  od_printf(
      "\n\r`Cyan`     - Origin `bright cyan`%s`cyan`      Routing time `bright cyan`%2.2ld:%2.2ld`cyan` "
      "(hours:min)\n\r",
      BbsName(r.origin), hours, minutes);
  od_printf("`cyan`       Packet created on `bright cyan`%s`cyan` at `bright cyan`%s`cyan`\n\r", r.date, r.time);
  od_printf("`cyan`       Remote Version `bright cyan`%s", r.version);
  od_printf("\n\r");
  StoreRoutingRecord();
}

// ---------------------------------------------------------------- messages

std::string pair_key(const std::string& handle, const std::string& real_name) {
  return to_upper(handle) + '\x01' + to_upper(real_name);
}

void message_delivery() {
  const int16_t me = g_league.this_bbs_number;
  std::string path = in_path(std::string(kProgramId) + "_M." + std::to_string(me));
  if (!plat::file_exists(path)) return;
  int h = share_open(path, SH_APPEND | SH_CREATE | SH_RDWR);
  if (h < 0) {
    od_printf("`bright red`ERROR: Couldn't create/open the IN" DIRSEP "%s_M.%d file\n\r", kProgramId, me);
    od_log_write("ERROR: Couldn't create/open the IN" DIRSEP "GAME_M.<BBS> file\n\r");
    return;
  }
  share_seek(h, 0, 0);

  load_roster(RosterOrder::kWealth);
  std::unordered_map<std::string, int16_t> players;
  for (const RosterEntry& e : g_players.roster)
    players.emplace(pair_key(field_text(e.handle, sizeof e.handle), field_text(e.real_name, sizeof e.real_name)),
                    e.record_number);

  ByteReader reader = handle_reader(h);
  for (;;) {
    LeagueMessage m;
    MessageRead r = read_league_message(reader, &m);
    if (r == MessageRead::kEnd) break;
    if (r == MessageRead::kDamaged || m.message.text_cut) {
      // A length that is negative, larger than the message buffer or past
      // the end of the file: that record is not delivered, and where the
      // next one would start cannot be trusted.
      od_printf("`bright red`ERROR: A damaged message record in %s was skipped\n\r", path.c_str());
      std::string line = "ERROR: Damaged message record skipped in " + path;
      od_log_write(line.c_str());
      break;
    }
    auto it = players.find(pair_key(m.recipient_handle, m.recipient_real_name));
    if (it == players.end()) continue;
    if (append_message_record(player_message_path(it->second), pack_player_message(m.message)) != 0) {
      od_printf("`bright red`ERROR: Couldn't create/open the Player's .MSG file\n\r");
      od_log_write("ERROR: Couldn't create/open the Player's .MSG file\n\r");
      continue;
    }
    od_printf("`cyan`Message for `bright cyan`%s`cyan` received.\n\r", m.recipient_handle.c_str());
  }
  share_close(h);
  plat::remove_file(path);
}

// ---------------------------------------------------------------- archives

// Files a package may never put into the data directory, even from the
// coordinator: this BBS's own state, logs and the program's settings, and
// the programs installed beside them (the archivers are *.EXE; the door and
// ARTLIB have no extension on Linux).
const char* const kNeverUnpacked[] = {"PLAYER.DAT", "CURRENT.DAY", "QAX_FC.CFG", "ROUTEINF.DAT", "FROMBBS.DAT",
                                      "*.MSG",      "*.TMP",       "*.LOG",      "*.LCK",        "ONLINE.*",
                                      "CHATLINE.*", "QAX_FC_M.*",  "QAX_FC",     "ARTLIB"};

void process_archive(const std::string& archive) {
  const int16_t me = g_league.this_bbs_number;
  g_league_run.inbound_archive = archive;
  std::string quoted;
  if (!quote_argument(archive, &quoted)) {
    od_printf("`bright red`     ERROR: %s can not be handed to PKUNZIP.EXE, left alone.\n\r", archive.c_str());
    std::string line = "ERROR: Inbound file name can not be handed to PKUNZIP.EXE: " + archive;
    od_log_write(line.c_str());
    return;
  }
  // (An archive gone meanwhile is reported by the unpacking step below.)
  if (plat::file_exists(archive) && !looks_like_zip(archive)) {
    od_printf("`bright red`     ERROR: %s is not a ZIP archive, removed.\n\r", archive.c_str());
    std::string line = "ERROR: Not a ZIP archive, removed: " + archive;
    od_log_write(line.c_str());
    plat::remove_file(archive);
    return;
  }

  od_printf("`cyan`     - Extracting FROMBBS.DAT\n\r");
  // An archive without FROMBBS.DAT must not inherit the sender of the one before.
  plat::remove_file(data_path("FROMBBS.DAT"));
  if (!od_spawn(("PKUNZIP.EXE -o " + quoted + " FROMBBS.DAT >NUL").c_str())) pkunzip_error();
  std::string sender;
  read_sender(&sender);

  int16_t origin = me;
  if (!sender.empty()) {
    for (const LinkEntry& link : g_league.info.links)
      if (link.address.find(sender) != std::string::npos) {
        origin = link.bbs_number;
        break;
      }
  }
  od_printf("`bright cyan`     Processing inbound data from `bright cyan`%s\n\r", BbsName(origin));

  od_printf("`bright cyan`     - Unzipping data\n\r");
  if (!plat::file_exists(archive)) {
    od_printf("`bright red`     ERROR: Opening %s\r\n", archive.c_str());
    od_log_write("ERROR: Opening");
    od_log_write(archive.c_str());
  }
  char patterns[64];
  std::snprintf(patterns, sizeof patterns, " %s*.DAT %s*.%d IN" DIRSEP " >NUL", kProgramId, kProgramId, me);
  if (!od_spawn(("PKUNZIP.EXE -o " + quoted + patterns).c_str())) {
    pkunzip_error();
    plat::remove_file(archive);
  }
  if (origin == 1 && me != 1) {
    if (!od_spawn(("PKUNZIP.EXE -o " + quoted + " *.exe IN" DIRSEP " >NUL").c_str())) {
      pkunzip_error();
      plat::remove_file(archive);
    }
    char excludes[64];
    std::snprintf(excludes, sizeof excludes, " -x*.exe -x%s.%d -x%s*.DAT", kProgramId, me, kProgramId);
    std::string command = "PKUNZIP.EXE -o " + quoted + excludes;
    for (const char* name : kNeverUnpacked) command += std::string(" -x") + name;
    command += " >NUL";
    if (!od_spawn(command.c_str())) {
      pkunzip_error();
      plat::remove_file(archive);
    }
  }

  ApplyInboundData();

  if (!sender.empty())
    SendPackage(true, origin);
  else
    od_printf("`bright cyan`     - Will not route information without FROMBBS.DAT file.\n\r");
  if (plat::file_exists(archive)) plat::remove_file(archive);
}

void forced_reset_check() {
  std::string path = in_path(id_name("_N.DAT"));
  if (!plat::file_exists(path)) return;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  uint8_t b[6];
  size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  plat::remove_file(path);
  if (n != sizeof b) return;
  if (get_i16(b) != kResetMarker[0] || get_i16(b + 2) != kResetMarker[1] || get_i16(b + 4) != kResetMarker[2]) return;
  od_printf("`bright cyan`     - Forced reset message found\n\r");
  od_log_write("Game Reset from remote system");
  g_settings.length = -5;
  tournament_end();
}

// The inbound directory with a separator at its end.
std::string inbound_directory() {
  std::string dir = g_settings.inbound_dir;
  if (!dir.empty() && dir.back() != DIRSEP_CHAR) dir += DIRSEP;
  return dir;
}

}  // namespace

void ApplyInboundData() {
  routing_time_step();
  if (!player_merge()) return;
  message_delivery();
}

void ProcessInboundPackages() {
  enter_data_directory();
  ensure_folder("IN");
  ensure_folder("OUT");
  ensure_folder("OUTBOUND");
  od_clr_scr();
  od_printf("`Brigth cyan`Processing Incoming %s Inter-BBS Packages\n\r\n\r", od_control.program_name.c_str());
  od_printf("`bright Cyan`  - Searching for Incoming Player Information.\n\r\n\r");
  g_league.info.program_name = program_name();

  od_printf("`bright cyan`     - Finding First Inbound File\n\r");
  std::string dir = inbound_directory();
  // FC*.<league ID>, and the copies a mailer stored under clash names.
  InboundArchiveSearch search(dir, kGameCode, g_settings.league_id);
  for (std::string name; !dir.empty() && search.next(&name);) process_archive(dir + name);
  g_league_run.inbound_archive.clear();

  forced_reset_check();
  od_printf("\n\r");
}
