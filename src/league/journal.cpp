/*
 * Reads and writes the step journals as newline-ended text lines. create_journal writes all lines
 * at once through core::replace_file. read_journal returns only lines that end in a newline.
 * append_journal adds one line under an exclusive share and rolls back a failed write.
 * journal_fields splits a line at single blanks.
 */
#include "league/journal.h"

#include <string>
#include <vector>

#include "core/dos_text.h"
#include "platform/platform.h"

namespace league::detail {

bool create_journal(const std::string& path, const std::vector<std::string>& lines, std::string* why) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return core::replace_file(path, text, why);
}

bool read_journal(const std::string& path, std::vector<std::string>* lines) {
  lines->clear();
  int h = plat::open_shared(path, plat::kRead, plat::Share::kDenyWrite, nullptr);
  if (h < 0) return false;
  std::string text;
  char buf[8192];
  long n;
  while ((n = plat::read_handle(h, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  plat::close_handle(h);
  size_t start = 0;
  // Text after the last newline is not returned, so a torn final line reads as nothing.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines->push_back(text.substr(start, end - start));
  return true;
}

bool append_journal(const std::string& path, const std::string& line, bool durable) {
  int h = plat::open_shared(path, plat::kReadWrite | plat::kAppend, plat::Share::kExclusive, nullptr);
  if (h < 0) return false;
  long long before = plat::handle_length(h);
  std::string text = line + "\n";
  // A line a power cut tore stays a line of its own, read as nothing.
  char last = '\n';
  // When the file does not end in a newline, a newline is put first so the new line stays apart
  // from the torn fragment.
  if (before > 0 && plat::seek_handle(h, before - 1, 0) == before - 1 && plat::read_handle(h, &last, 1) == 1 &&
      last != '\n')
    text = "\n" + text;
  bool ok = before >= 0 && plat::write_handle(h, text.data(), text.size()) == static_cast<long>(text.size());
  if (ok && durable) ok = plat::sync_handle(h);
  // A piece of a line would join the next one.
  if (!ok && before >= 0) plat::truncate_handle(h, before);
  plat::close_handle(h);
  return ok;
}

std::vector<std::string> journal_fields(const std::string& line, size_t rest_from) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= line.size()) {
    // With rest_from 5, the sixth field takes everything after the fifth blank, blanks included.
    // Two blanks in a row give an empty field.
    if (rest_from > 0 && out.size() == rest_from) {
      out.push_back(line.substr(start));
      break;
    }
    size_t blank = line.find(' ', start);
    if (blank == std::string::npos) {
      out.push_back(line.substr(start));
      break;
    }
    out.push_back(line.substr(start, blank - start));
    start = blank + 1;
  }
  return out;
}

}  // namespace league::detail
