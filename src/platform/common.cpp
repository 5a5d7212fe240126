// The platform layer's pure parts, the same on every system: DOS wildcards
// and the Windows form of a command line.
#include <cctype>

#include "platform.h"

namespace plat {

static bool wild(const char* p, const char* n) {
  // Iterative matcher with single backtrack point for '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = ++p;
      resume = n;
      continue;
    }
    if (*p &&
        (*p == '?' || std::toupper(static_cast<unsigned char>(*p)) == std::toupper(static_cast<unsigned char>(*n)))) {
      ++p;
      ++n;
      continue;
    }
    if (star) {
      p = star;
      n = ++resume;
      continue;
    }
    return false;
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  // DOS: "NAME.*" also matches "NAME" without an extension.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos) {
    return wild(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
  }
  return wild(pattern.c_str(), name.c_str());
}

bool is_absolute_path(const std::string& path) {
  if (!path.empty() && is_separator(path[0])) return true;
#ifdef _WIN32
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && is_separator(path[2]))
    return true;
#endif
  return false;
}

std::string windows_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes count only before a quote: there each stands doubled,
      // and the quote gets one of its own.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    // Before the closing quote, too.
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

}  // namespace plat
