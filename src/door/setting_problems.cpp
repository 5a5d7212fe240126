// What was wrong with QAX_FC.CFG and INTERBBS.CFG, told where the sysop
// sees it: they are the sysop's business, never the caller's.
#include <cstdio>

#include "core/ids.h"
#include "core/report.h"
#include "core/screens.h"
#include "door/app.h"
#include "doorlib/opendoor.h"
#include "platform/platform.h"

namespace door {

std::string setting_problems_summary(size_t count, const std::string& log_file) {
  return std::string(core::kProgramId) + ": " + std::to_string(count) + (count == 1 ? " problem" : " problems") +
         " in the configuration, written to " + log_file + " (" + core::kProgramId + " CHECK lists them)\n";
}

void show_setting_problems(Program& program, SettingsAudience audience) {
  core::Settings& settings = program.config.settings;
  if (settings.problems.empty()) return;
  if (audience == SettingsAudience::kCaller) {
    // The caller's screen is no place for them: the log has each, the
    // BBS's side (standard error) one line.
    for (const std::string& p : settings.problems) od_log_write(p.c_str());
    std::fputs(setting_problems_summary(settings.problems.size(), program.log_file_name).c_str(), stderr);
    std::fflush(stderr);
    settings.problems.clear();
    return;
  }
  std::vector<std::string> problems = settings.problems;
  core::report_setting_problems(settings);
  // A batch run at a terminal whose standard error goes elsewhere (a file)
  // lists them there too; without a terminal the report already does.
  if (audience == SettingsAudience::kBatch && !od_control.plain_output && !plat::is_terminal(2)) {
    for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
    std::fflush(stderr);
  }
  // At the console they stay on the screen until the sysop has read them.
  if (audience == SettingsAudience::kConsole && !od_control.plain_output) core::press_any_key();
}

}  // namespace door
