// The league file INTERBBS.CFG: this BBS's league number, the link table,
// the league switches and overrides, LeagueInfo, and BBS names by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"

namespace core {

constexpr int PATH_CHARS = 80;

struct LinkEntry {
  std::string address;  // at most 23 characters
  int16_t bbs_number = 0;
  std::string name;  // at most 20 characters
  bool partner = false;
  std::string key;  // LinkKey: the member's public key as text; "" when it does not sign
};

struct LeagueInfo {
  std::string this_node_address;  // at most 23 characters
  std::string program_name;       // at most 35 characters
  std::string netmail_dir;        // at most PATH_CHARS characters
  int16_t crash = 0;
  int16_t hold = 0;
  int16_t kill_sent = 0;
  int16_t file_attach = 0;
  int16_t kill_file_sent = 0;
  std::string recipient_name;  // at most 35 characters
  std::string sender_name;     // at most 35 characters
  std::string subject;         // at most 71 characters
  int16_t link_count = 0;
  std::vector<LinkEntry> links;
};

struct LeagueState {
  int16_t this_bbs_number = 0;  // 0: local game; 1: the league coordinator
  bool wagon_wheel = false;
  bool check_dupes = true;
  LeagueInfo info;
};

// What a run reads once at its start and every subsystem consults: the
// settings of QAX_FC.CFG (with the league file's overrides) and the league
// file. The program owns it.
struct Config {
  Settings settings;
  LeagueState league;
};

// The league file holds at most this many members: the link count is a
// signed 16-bit number. Further LinkWith lines are reported and ignored.
constexpr size_t kMaxLinks = 32767;

// Reads INTERBBS.CFG into config.league (this BBS's number, the link table,
// the switches, LeagueInfo from the settings); its Max_Games and Length
// lines override the settings.
void ReadLeagueConfig(Config& config);
// The name of a BBS by its number: this BBS's own name, a member's LinkName,
// or "BBS <n> (Unknown)".
std::string BbsName(const LeagueState& league, int16_t bbs_number);

// True when two FidoNet addresses name the same node: zone:net/node[.point]
// compared by their numbers, a ".0" point the same as none, an "@domain"
// ignored, letters without regard to case. An address written without a
// zone (net/node) matches that net/node in any zone. Text that is no
// address at all is compared as text (without regard to case).
bool same_node_address(const std::string& a, const std::string& b);
// The first link entry, in file order, whose address is the same node as
// `address`; nullptr when none is.
const LinkEntry* find_link_by_address(const LeagueState& league, const std::string& address);
// The first link entry with this BBS number; nullptr when none has it.
const LinkEntry* find_link_by_number(const LeagueState& league, int16_t bbs_number);

}  // namespace core
