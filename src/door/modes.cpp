// Run-mode words on the command line.
#include "core/text.h"
#include "door/app.h"

namespace {

struct ModeWord {
  RunMode mode;
  const char* word;
};

// Table order decides, not the order on the command line.
const ModeWord kModes[] = {
    {RunMode::kConfig, "CONFIG"},     {RunMode::kRoute, "ROUTE"},       {RunMode::kBulletins, "BULLETINS"},
    {RunMode::kInbound, "INBOUND"},   {RunMode::kOutbound, "OUTBOUND"}, {RunMode::kSendAll, "SENDALL"},
    {RunMode::kMaintain, "MAINTAIN"}, {RunMode::kReset, "RESET"},       {RunMode::kDelete, "DELETE"},
};

}  // namespace

RunMode select_mode(const std::string& command_line) {
  std::string u = to_upper(command_line);
  for (const ModeWord& m : kModes)
    if (u.find(m.word) != std::string::npos) return m.mode;
  return RunMode::kDoor;
}

const char* mode_word(RunMode mode) {
  for (const ModeWord& m : kModes)
    if (m.mode == mode) return m.word;
  return "";
}

bool binkley_requested(const std::string& command_line) {
  return to_upper(command_line).find("BINKLEY") != std::string::npos;
}

std::string join_command_line(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (!line.empty()) line.push_back(' ');
    std::string a = argv[i];
    if (a.empty() || a.find_first_of(" \t") != std::string::npos)
      line += "\"" + a + "\"";
    else
      line += a;
  }
  return line;
}
