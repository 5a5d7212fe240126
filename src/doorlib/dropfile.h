// Drop files written by the BBS for the door: DOOR32.SYS, DOOR.SYS (52-line,
// 31-line and 6-line forms), DORINFOn.DEF and CHAIN.TXT. The readers are
// pure: text in, DropInfo out.
#pragma once

#include <string>

namespace od {

enum class DropKind { kNone, kDoor32, kDoorSys, kDorinfo, kChainTxt };

struct DropInfo {
  DropKind kind = DropKind::kNone;
  std::string caller_name;  // real name where the file has one, else the name the BBS uses
  std::string caller_alias;
  std::string bbs_name;  // empty when the file has none
  std::string sysop_name;
  int node = 0;  // 0 when the file has none
  bool ansi = false, avatar = false, rip = false;
  int minutes_left = 0;  // 0 when unknown
  int seconds_left = 0;  // the same in seconds, exact where the file gives seconds; 0 when unknown
  int comm_type = 0;     // DOOR32.SYS: 0 local/stdio, 1 serial, 2 telnet socket
  int socket_handle = -1;
  int rows = 0, cols = 0;  // 0 when unknown
};

// Each returns false with a reason when the text is not a usable drop file.
bool parse_door32(const std::string& text, DropInfo* out, std::string* error);
bool parse_door_sys(const std::string& text, DropInfo* out, std::string* error);
bool parse_dorinfo(const std::string& text, int node_from_name, DropInfo* out, std::string* error);
bool parse_chain_txt(const std::string& text, DropInfo* out, std::string* error);

// Finds the drop file for `path`: a file is taken as it is (its kind from its
// name); a folder is searched, names without regard to case, for DOOR32.SYS,
// DOOR.SYS, DORINFO<node>.DEF, DORINFO1.DEF and CHAIN.TXT in that order.
// Returns the full path, or "" with kind kNone.
std::string find_drop_file(const std::string& path, int node, DropKind* kind);

// Reads and parses the drop file at `path` (found by find_drop_file).
bool read_drop_file(const std::string& path, DropKind kind, DropInfo* out, std::string* error);

}  // namespace od
