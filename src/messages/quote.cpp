#include <string>
#include <vector>

#include "messages/messages.h"

namespace messages {

bool quote_message_buffer(Context& ctx, size_t limit, bool crlf_editor) {
  if (limit > kMaxMessageText) limit = kMaxMessageText;
  std::string old(ctx.buffer, message_length(ctx));
  clear_message_buffer(ctx);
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
  size_t stored = 0;  // the quote's length as the editor will store it
  bool cut = false;
  for (const std::string& line : lines) {
    size_t size = line.size();
    if (crlf_editor && line.back() == '\n' && (size < 2 || line[size - 2] != '\r')) ++size;
    if (stored + size > limit) {
      if (quoted.empty()) quoted = line.substr(0, limit);
      cut = true;
      break;
    }
    quoted += line;
    stored += size;
  }
  set_message_text(ctx, quoted.data(), quoted.size());
  return cut;
}

}  // namespace messages
