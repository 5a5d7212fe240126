#include <string>
#include <vector>

#include "messages/messages.h"

void quote_message_buffer() {
  std::string old(g_messages.buffer, message_length());
  clear_message_buffer();
  // Quoted lines, each with its line feed when the old line had one; the
  // text after the last line feed is a line of its own (">" alone when empty).
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t lf = old.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back(">" + old.substr(start));
      break;
    }
    lines.push_back(">" + old.substr(start, lf + 1 - start));
    start = lf + 1;
  }
  // A quote is one character per line longer than its text: keep the lines
  // that fit whole; when not even the first one does, keep what fits of it.
  std::string quoted;
  for (const std::string& line : lines) {
    if (quoted.size() + line.size() > kMaxMessageText) {
      if (quoted.empty()) quoted = line.substr(0, kMaxMessageText);
      break;
    }
    quoted += line;
  }
  set_message_text(quoted.data(), quoted.size());
}
