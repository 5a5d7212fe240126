// Run-mode words on the command line.
#include <cctype>
#include <string>
#include <vector>

#include "core/text.h"
#include "door/app.h"

namespace door {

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
    {RunMode::kCheck, "CHECK"},
};

// The words of a command line, double quotes grouping, as the door library
// splits it.
std::vector<std::string> command_words(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  bool quoted = false, have = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (have) words.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur.push_back(c);
      have = true;
    }
  }
  if (have) words.push_back(cur);
  return words;
}

// A switch that takes the next word as its value (-N 1, -D path), as the
// door library reads them: a word such as /home/bbs is a path, not a switch.
bool takes_next_word(const std::string& w) {
  if (w.size() != 2 || (w[0] != '-' && w[0] != '/')) return false;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(w[1])));
  return c == 'N' || c == 'D';
}

// The words that can be the program's own: every word but the values of -N and -D.
std::vector<std::string> program_words(const std::string& line) {
  std::vector<std::string> all = command_words(line);
  std::vector<std::string> out;
  for (size_t i = 0; i < all.size(); ++i) {
    if (takes_next_word(all[i])) {
      ++i;
      continue;
    }
    out.push_back(core::to_upper(all[i]));
  }
  return out;
}

bool has_word(const std::vector<std::string>& words, const char* word) {
  for (const std::string& w : words)
    if (w == word) return true;
  return false;
}

}  // namespace

RunMode select_mode(const std::string& command_line) {
  // Whole words only: a path such as /home/bbs/configs/node1/ holds CONFIG
  // but is no mode word, and a caller's drop-file path never starts a
  // sysop's tool.
  std::vector<std::string> words = program_words(command_line);
  for (const ModeWord& m : kModes)
    if (has_word(words, m.word)) return m.mode;
  return RunMode::kDoor;
}

const char* mode_word(RunMode mode) {
  for (const ModeWord& m : kModes)
    if (m.mode == mode) return m.word;
  return "";
}

bool binkley_requested(const std::string& command_line) { return has_word(program_words(command_line), "BINKLEY"); }

bool command_line_has(const std::string& command_line, const char* word) {
  return has_word(program_words(command_line), core::to_upper(word).c_str());
}

int exit_code_for(core::Halt halt) {
  switch (halt.why()) {
    case core::Halt::kPlayerFile:
    case core::Halt::kLockFile:
    case core::Halt::kNotJoined:
      return 1;
    case core::Halt::kArchiver:
    case core::Halt::kSigning:
      return -1;

    default:
      return 0;
  }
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

}  // namespace door
