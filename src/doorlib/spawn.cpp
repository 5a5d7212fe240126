/*
 * Splits od_spawn command lines into words, copies files for the COPY built-in and runs other
 * programs that the platform layer finds. od_spawn flushes the door's output first. COPY is
 * handled here through copy_file and never starts a process. Any other program gets the split
 * words, and its output is discarded when >NUL was given or on any connection but the local
 * console.
 */
#include "spawn.h"

#include <cctype>
#include <cstdio>

#include "door_state.h"
#include "opendoor.h"
#include "platform/platform.h"

namespace od {

namespace {
bool is_nul(const std::string& w) {
  if (w.size() != 3) return false;
  return std::toupper(static_cast<unsigned char>(w[0])) == 'N' &&
         std::toupper(static_cast<unsigned char>(w[1])) == 'U' && std::toupper(static_cast<unsigned char>(w[2])) == 'L';
}
}  // namespace

SpawnCommand split_command_line(const std::string& line) {
  SpawnCommand cmd;
  std::vector<std::string> words;
  std::vector<bool> was_quoted;
  std::string cur;
  // quoted flips at each double quote. have marks that a word has begun, so "" alone still gives
  // an empty word. any_quote keeps a quoted ">NUL" as a plain argument.
  bool quoted = false, have = false, any_quote = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
      any_quote = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (have) {
        words.push_back(cur);
        was_quoted.push_back(any_quote);
      }
      cur.clear();
      have = false;
      any_quote = false;
    } else {
      cur.push_back(c);
      have = true;
    }
  }
  if (have) {
    words.push_back(cur);
    was_quoted.push_back(any_quote);
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // ">NUL" written as one word, in any case: ">nul" is four bytes and its last three match.
    if (!was_quoted[i] && w.size() == 4 && w[0] == '>' && is_nul(w.substr(1))) {
      cmd.discard_output = true;
      continue;
    }
    // A bare ">" followed by NUL drops both words; a ">" followed by anything else stays an
    // argument.
    if (!was_quoted[i] && w == ">" && i + 1 < words.size() && is_nul(words[i + 1])) {
      cmd.discard_output = true;
      ++i;
      continue;
    }
    cmd.words.push_back(w);
  }
  return cmd;
}

bool copy_file(const std::string& source, const std::string& target_path) {
  // Into a folder: under the source's own name, as the shell does.
  std::string target = target_path;
  // For example, source C:\a\b.txt and target dir/ give dir/b.txt, because no separator is added
  // after one that is already there.
  if (plat::is_directory(target)) {
    size_t slash = source.find_last_of("/\\");
    if (!target.empty() && target.back() != '/' && target.back() != '\\') target += DIRSEP;
    target += slash == std::string::npos ? source : source.substr(slash + 1);
  }
  // Copying a file onto itself would empty it.
  if (plat::same_file(source, target)) return false;
  FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) return false;
  FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char buf[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (std::fwrite(buf, 1, n, out) != n) {
      ok = false;
      break;
    }
  }
  // A read error ends the loop just as end of file does, so ferror must be checked afterwards to
  // tell the two apart.
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  // A failed copy removes the half-written target.
  if (!ok) plat::remove_file(target);
  return ok;
}

}  // namespace od

bool od_spawn(const char* command_line, int* exit_code) {
  if (!command_line) return false;
  od::SpawnCommand cmd = od::split_command_line(command_line);
  // An empty or all-blank line has no program to run.
  if (cmd.words.empty()) return false;
  od::flush_output();
  std::string prog = cmd.words[0];
  std::string upper = prog;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "COPY") {
    // COPY needs exactly a source and a target, and exit_code is set only when the copy succeeds.
    if (cmd.words.size() != 3) return false;
    bool copied = od::copy_file(cmd.words[1], cmd.words[2]);
    if (copied && exit_code) *exit_code = 0;
    return copied;
  }
  std::string path = plat::find_program(prog);
  if (path.empty()) {
    std::string msg = "Cannot run " + prog + ": program not found";
    od_log_write(msg.c_str());
    return false;
  }
  // Only the sysop at the local console may see what a child prints: on a
  // BBS line our standard output is the caller's, and the child's text
  // would break the screen the door keeps.
  bool discard = cmd.discard_output || od_control.connection != OdConnection::kLocal;
  int status = 0;
  bool ran = plat::run_program(path, cmd.words, discard, &status);
  // exit_code is left untouched when the program could not be run.
  if (ran && exit_code) *exit_code = status;
  return ran;
}
