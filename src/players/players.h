// Players and tournament: the player file and roster, joining and lookup,
// listings, bulletins, the tournament day and the tournament end.
//
// Their state lives in a players::Context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/halt.h"
#include "core/league_file.h"
#include "platform/platform.h"
#include "players/record.h"

namespace players {

struct RosterEntry {
  int16_t record_number = 0;
  char handle[21] = {};
  char real_name[51] = {};
  int16_t bbs_number = 0;
  uint32_t wealth = 0;
};

// kFile: as the records stand in the file, unsorted, for the steps that
// need no order (sums, counts, a scan for one player, a top few).
enum class RosterOrder { kWealth, kBbs, kFile };

// Where read_record reads from and write_record writes to.
enum class RecordFile { kPlayer, kLeagueIn, kLeagueOut };

struct BbsListEntry {
  int16_t bbs_number = 0;
  uint32_t value = 0;  // total or average wealth
  uint32_t player_count = 0;
};

// The state of the players subsystem for one run: the program owns one and
// hands it to every operation below; a test makes a fresh one.
struct Context {
  explicit Context(const core::Config& run_config) : config(&run_config) {}
  const core::LeagueState& league() const { return config->league; }
  const core::Settings& settings() const { return config->settings; }

  const core::Config* config;  // the settings and the league file of the run
  PlayerRecord current;        // the caller of this door run; the board of the game in progress
  PlayerRecord scratch;        // DELETE mode
  int16_t current_day = 0;
  std::vector<RosterEntry> roster;     // in the order of the last load
  RosterEntry looked_up;               // filled by the player lookup and the message reader
  std::vector<BbsListEntry> bbs_list;  // built for every BBS listing
  // The player file the current player record was loaded from or added to:
  // the record goes back only into that very file (another node may have
  // ended the tournament and a new PLAYER.DAT stand in its place).
  plat::FileId player_file_id;
  bool player_file_known = false;
  int online_handle = -1;        // our online file, held while the caller is in the door
  std::string online_path;       // its name when it was written (ONLINE.<node>)
  int16_t skip_record_save = 1;  // 1: no current player record to write back at exit
};

// The handle that marks a deleted record (compared without regard to case).
inline constexpr const char* kDeletedHandle = "Deleted";

// ---- player file
// PLAYER.DAT, IN/QAX_FC_P.DAT or OUT/QAX_FC_P.DAT in the data directory.
std::string record_file_path(RecordFile file);
std::string current_day_path();  // CURRENT.DAY
// Every operation on the player file below that cannot open it shows and
// logs that and gives Halt::kPlayerFile: the run cannot go on.
//
// The record as stored (a league file's records keep the numbers they have
// at home), or none when there is no such file or record (said on the
// screen). Refreshes the current day from CURRENT.DAY first.

using RecordRead = core::Result<std::optional<PlayerRecord>>;
RecordRead read_record(Context& ctx, int16_t record_number, RecordFile source);
// True when written; false when the record could not be written whole
// (shown and logged; the file keeps no piece of it).
core::Result<bool> write_record(const PlayerRecord& rec, int16_t record_number, RecordFile target);
// A player of the roster as the listings and bulletins show him: his record
// read from PLAYER.DAT, or, when it cannot be read, the roster entry's handle,
// wealth and BBS.
core::Result<PlayerRecord> listed_record(Context& ctx, const RosterEntry& entry);

// Removes a player's message file, its reading copy and its scratch copy
// (N.MSG, N.TMP, N.TM$).
void remove_message_files(int16_t record_number);
core::Halt load_roster(Context& ctx, RosterOrder order);
void free_roster(Context& ctx);
// One more than the highest record number in the loaded roster (0 when empty).
int16_t next_free_record_number(const Context& ctx);
// Puts entries that stand in file order into the chosen order: highest key
// first, of two equal keys the later in the file first.
void sort_roster(std::vector<RosterEntry>* roster, RosterOrder order);
// The first `count` entries (fewer when there are fewer) of a roster loaded
// in file order, in the chosen order, ties as sort_roster breaks them.
std::vector<RosterEntry> roster_top(const std::vector<RosterEntry>& file_order, RosterOrder order, size_t count);
// Of the entries of a roster loaded in file order whose real name equals
// `real_name` (without regard to case), the first in wealth order; nullptr
// when there is none.
const RosterEntry* first_by_real_name(const std::vector<RosterEntry>& file_order, std::string_view real_name);
// Writes a new player into PLAYER.DAT at the next free record number, counted
// and written while the file is held exclusively, so that two nodes adding
// players at the same moment never take the same number. Message files left
// under that number are removed first. Sets rec->record_number and returns
// it (and remembers the player file, see Context); kNewRecordFull when
// the file has no room left (record numbers are 16-bit), kNewRecordFailed
// when it could not be read or the record not written whole (reported; the
// file is as it was).
constexpr int16_t kNewRecordFull = -1;
constexpr int16_t kNewRecordFailed = -2;
core::Result<int16_t> write_new_record(Context& ctx, PlayerRecord* rec);

// ---- the caller's own record
enum class SaveResult {
  kSaved,
  kFailed,        // not written (reported); the file keeps no piece of it
  kFileReplaced,  // the player file is gone or is another file now (a tournament end)
  kRecordGone,    // the slot holds another player or a deleted record now
  kTakenOver,     // another door took this node's online file over: this one's caller is gone
};
// Reads the caller's record at `record_number` into the current player
// record while PLAYER.DAT is held, readies it for this visit (games today,
// last day played, BBS number) and writes it back; remembers the player
// file. kRecordGone when that slot no longer holds a live record of
// `real_name`.
core::Result<SaveResult> claim_own_record(Context& ctx, int16_t record_number, const char* real_name);
// Writes the current player record back at its number, only into the player
// file it came from, only over the same live player and only while this
// door's online file is still its own. patience_ms: how long to go on trying
// (beyond the usual retries) while another process holds PLAYER.DAT; a
// hang-up or termination signal that comes meanwhile ends the wait.
core::Result<SaveResult> save_current_player(Context& ctx, int patience_ms = 0);
// The same check without writing: kSaved when the record is still there.
SaveResult check_current_player(const Context& ctx);

// ---- who is on which node: ONLINE.<node>
// Writes this node's online file for the current player and keeps it held
// while the caller is in the door. When another running door has the same
// player, nothing is written and that door's node number is returned; -1
// when the player is now online here. Online files that no running door
// holds (left by a node that crashed) are removed on the way; a file of this
// node (above 0) that a door still holds is taken over. Halts when the lock
// file QAX_FC_O.LCK cannot be taken at all.
core::Result<int> claim_online(Context& ctx, const PlayerRecord& rec, int16_t node);
// This door's online file is still its own (or it wrote none): no other door
// took the node over.
bool online_claim_kept(const Context& ctx);
// Removes our online file, only while it is still ours (locked: the caller
// holds QAX_FC_O.LCK already); without one, a file of this node that no
// running door holds.
void release_online(Context& ctx, int16_t node, bool locked = false);
std::string online_file_path(int16_t node);

// ---- joining and lookup
// Finds the caller's record, or joins him, and writes his online file. Halts
// with kCallerLeaves when he does not play here (he declined to join, his
// name plays on another BBS, he is in the door on another node, the player
// file is full) and kNotJoined when his new record could not be written.
core::Halt caller_lookup(Context& ctx);
core::Result<int> handle_check(Context& ctx, const char* handle);  // 0 accepted, -1 refused
core::Result<int> player_lookup(Context& ctx, const char* typed);  // 0 chosen (in ctx.looked_up), -1 none
bool handle_match(const char* handle, const char* typed);
core::Halt delete_mode(Context& ctx);

// ---- listings
constexpr int kListAllPlayers = -5;
constexpr int kListTop15 = -4;
core::Halt view_scores_menu(Context& ctx);
core::Halt player_listing(Context& ctx, int selector);
core::Halt bbs_listing(Context& ctx, bool by_average);
void competing_bbs_list(const Context& ctx);
void build_bbs_list(Context& ctx, bool by_average);

// ---- bulletins
// 0 current (TOP15), 1 last (LST15). False when a file could not be written
// (reported; the old file is kept).
core::Result<bool> write_top15_bulletins(Context& ctx, int set);
// The ANSI banner at the head of a bulletin file (CP437 bytes, ending in CR LF).
std::string bulletin_banner(bool bbs, int set);

// ---- tournament day
std::string today_date_text();  // "MM/DD/YY"
std::string date_file_path();   // QAX_FC_D.DAT
bool daily_check();             // true when the daily maintenance is due
// The day advance of the daily maintenance (CURRENT.DAY one day on); false
// when CURRENT.DAY could not be opened or written (reported).
bool advance_day(Context& ctx);
// Acts only past the tournament length (a length of -5 forces the end: the
// league reset and the coordinator's reset order). False when the end was
// due but put off because the last standings could not be written (nothing
// was removed).
core::Result<bool> tournament_end(Context& ctx);

// Removes every player message file, reading and scratch copy (<digits>.MSG,
// .TMP, .TM$).
void remove_all_message_files();
// Today's date into the date file, the last step of the daily maintenance;
// false when it failed (reported).
bool write_date_file();
// The date file is missing or holds another date (nothing shown or written).
bool maintenance_pending();

}  // namespace players
