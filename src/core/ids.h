// The program's identity texts, derived names and run-wide flags.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace core {

inline constexpr const char* kProgramName = "Tarnwick v1.10";
inline constexpr const char* kProgramVersion = "Version 1.10";
inline constexpr const char* kProgramNotice = "Copyright (C) 2026 The Tarnwick Developers";
inline constexpr const char* kVersionText = "1.10";
inline constexpr const char* kProgramId = "QAX_FC";
inline constexpr const char* kGameCode = "FC";
// A fixed text, never the real module file name: the configuration, log and
// screen-library names derive from it.
inline constexpr const char* kExeName = "QAX_FC.EXE";

// Flags and names owned by the program's entry, one copy per run.
struct RunState {
  std::string data_dir = "." DIRSEP;  // put in front of every data file name
  int16_t skip_record_save = 1;       // 1: no player record to write back at exit
  uint8_t binkley_flag = 0;           // BINKLEY on the command line
  std::string config_file_name;       // QAX_FC.CFG
  std::string log_file_name;          // QAX<node>.LOG
};

extern RunState g_run;
void reset_run_state();

// Data directory + name, e.g. data_path("PLAYER.DAT") gives "./PLAYER.DAT".
std::string data_path(const std::string& name);

}  // namespace core
