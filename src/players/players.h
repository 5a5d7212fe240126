// Players and tournament: the player file and roster, joining and lookup,
// listings, bulletins, the tournament day and the tournament end.
//
// The global state lives in g_players; reset_player_state() empties it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "players/record.h"

struct RosterEntry {
  int16_t record_number = 0;
  char handle[21] = {};
  char real_name[51] = {};
  int16_t bbs_number = 0;
  uint32_t wealth = 0;
};

enum class RosterOrder { kWealth, kBbs };

// Where read_record reads from and write_record writes to.
enum class RecordFile { kPlayer, kLeagueIn, kLeagueOut };

struct BbsListEntry {
  int16_t bbs_number = 0;
  uint32_t value = 0;  // total or average wealth
  uint32_t player_count = 0;
};

struct PlayerState {
  PlayerRecord current;  // the caller of this door run; the board of the game in progress
  PlayerRecord scratch;  // DELETE mode and the league merge
  int16_t current_day = 0;
  std::vector<RosterEntry> roster;     // in the order of the last load
  RosterEntry looked_up;               // filled by the player lookup and the message reader
  std::vector<BbsListEntry> bbs_list;  // built for every BBS listing
};

extern PlayerState g_players;
void reset_player_state();

// The handle that marks a deleted record (compared without regard to case).
inline constexpr const char* kDeletedHandle = "Deleted";

// ---- player file
// PLAYER.DAT, IN/QAX_FC_P.DAT or OUT/QAX_FC_P.DAT in the data directory.
std::string record_file_path(RecordFile file);
std::string current_day_path();  // CURRENT.DAY
// Returns 0 when read, -1 when there is no such file or record.
int read_record(PlayerRecord* dest, int16_t record_number, RecordFile source);
// Ends the door (code 1) when the file cannot be opened.
void write_record(const PlayerRecord& rec, int16_t record_number, RecordFile target);
void load_roster(RosterOrder order);
void free_roster();
// One more than the highest record number in the loaded roster (0 when empty).
int16_t next_free_record_number();
// Puts entries that stand in file order into the chosen order: highest key
// first, of two equal keys the later in the file first.
void sort_roster(std::vector<RosterEntry>* roster, RosterOrder order);
// Writes a new player into PLAYER.DAT at the next free record number, counted
// and written while the file is held exclusively, so that two nodes adding
// players at the same moment never take the same number. Sets
// rec->record_number and returns it; -1 when the file has no room left
// (record numbers are 16-bit). Ends the door (code 1) when the file cannot
// be opened.
int16_t write_new_record(PlayerRecord* rec);

// ---- joining and lookup
void caller_lookup();
int handle_check(const char* handle);  // 0 accepted, -1 refused
int player_lookup(const char* typed);  // 0 chosen (in g_players.looked_up), -1 none
bool handle_match(const char* handle, const char* typed);
void delete_mode();

// ---- listings
constexpr int kListAllPlayers = -5;
constexpr int kListTop15 = -4;
void view_scores_menu();
void player_listing(int selector);
void bbs_listing(bool by_average);
void competing_bbs_list();
void build_bbs_list(bool by_average);

// ---- bulletins
void write_top15_bulletins(int set);  // 0 current (TOP15), 1 last (LST15)
// The ANSI banner at the head of a bulletin file (CP437 bytes, ending in CR LF).
std::string bulletin_banner(bool bbs, int set);

// ---- tournament day
std::string today_date_text();  // "MM/DD/YY"
std::string date_file_path();   // QAX_FC_D.DAT
bool daily_check();             // true when the daily maintenance is due
void advance_day();             // step 2 of the daily maintenance
void tournament_end();          // acts only past the tournament length
void write_date_file();         // step 5 of the daily maintenance
