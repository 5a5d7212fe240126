#include "core/report.h"

#include <cstdarg>
#include <cstdint>

#include "doorlib/format.h"
#include "doorlib/opendoor.h"

namespace core {

void report_error(const std::string& logged, const char* shown_format, ...) {
  // As od_printf shows it: colour names act in the format, values stay as they are.
  od::FormatSink sink;
  sink.text = [](const std::string& text) { od_disp_str(text.c_str()); };
  sink.colour = [](uint8_t attribute) { od_set_attrib(attribute); };
  va_list ap;
  va_start(ap, shown_format);
  od::format_colours(shown_format, ap, od_control.colour_delimiter, sink);
  va_end(ap);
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
