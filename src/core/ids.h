// The program's identity texts and the data directory.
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

// The data directory, put in front of every data file name: the current
// directory of the run.
inline constexpr const char* kDataDir = "." DIRSEP;

// Data directory + name, e.g. data_path("PLAYER.DAT") gives "./PLAYER.DAT".
inline std::string data_path(const std::string& name) { return kDataDir + name; }

}  // namespace core
