#include "core/report.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "doorlib/format.h"
#include "doorlib/opendoor.h"

namespace core {

namespace {

// A run whose output is a file (cron's mail) also tells its standard error:
// the shown text, one line, without colours.
void tell_standard_error(const std::string& shown) {
  std::string line;
  for (char c : shown) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!line.empty() && line.back() != '\n') line.push_back('\n');
      continue;
    }
    line.push_back(c);
  }
  while (!line.empty() && line.front() == '\n') line.erase(0, 1);
  if (line.empty()) return;
  if (line.back() != '\n') line.push_back('\n');
  od_sleep(0);  // what went before first, where both go to one file
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

void report_error(const std::string& logged, const char* shown_format, ...) {
  // As od_printf shows it: colour names act in the format, values stay as they are.
  std::string shown;
  od::FormatSink sink;
  sink.text = [&shown](const std::string& text) {
    shown += text;
    od_disp_str(text.c_str());
  };
  sink.colour = [](uint8_t attribute) { od_set_attrib(attribute); };
  va_list ap;
  va_start(ap, shown_format);
  od::format_colours(shown_format, ap, od_control.colour_delimiter, sink);
  va_end(ap);
  if (od_control.plain_output) tell_standard_error(shown);
  od_log_write(logged.c_str());
}

void report_file_error(FileStep step, const std::string& path, const std::string& why) {
  static const char* const kShown[] = {"OPENING", "READING", "WRITING", "CREATING"};
  static const char* const kLogged[] = {"Opening", "Reading", "Writing", "Creating"};
  int i = static_cast<int>(step);
  std::string reason = why.empty() ? std::string() : ": " + why;
  report_error(std::string("ERROR ") + kLogged[i] + ": " + path + reason, "`bright red`ERROR %s %s%s\n\r", kShown[i],
               path.c_str(), reason.c_str());
}

}  // namespace core
