// QAX_FC.CFG: read by the door library at start-up (keywords it does not
// take go to the program's handler) and by keyword in the configuration
// editor. Settings read must be in range; saving what the editor read must
// give the same file when read and saved again.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/settings.h"
#include "door/app.h"
#include "doorlib/opendoor.h"
#include "fuzz_support.h"
#include "program.h"

namespace {

core::Settings* g_settings = nullptr;  // the settings of the input being read

void keyword_handler(const char* keyword, const char* value) {
  core::config_keyword_handler(*g_settings, keyword, value);
}

void check_settings(const core::Settings& s) {
  if (s.max_games < -1) tw_fuzz::fail("MaxGames %d", s.max_games);
  if (s.length < 0) tw_fuzz::fail("Length %d", s.length);
  if (s.league_id.size() > 3) tw_fuzz::fail("League ID of %zu characters", s.league_id.size());
  for (char c : s.league_id)
    if (!std::isalnum(static_cast<unsigned char>(c))) tw_fuzz::fail("League ID holds 0x%02x", c & 0xFF);
  if (s.this_bbs_address.size() > 23 || s.netmail_dir.size() > 127 || s.inbound_dir.size() > 127 ||
      s.bso_outbound.size() > 255)
    tw_fuzz::fail("a text setting is longer than its field");
  for (int16_t flag : {s.crash, s.hold, s.erase_on_send})
    if (flag != 0 && flag != 1) tw_fuzz::fail("a Yes/No setting is %d", flag);
  if (od_control.inactivity_seconds < 0) tw_fuzz::fail("InactivityTimeout %d", od_control.inactivity_seconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  core::Settings& settings = tw_fuzz::fresh_program().config.settings;
  g_settings = &settings;
  std::string path = tw_fuzz::data_dir() + "QAX_FC.CFG";
  tw_fuzz::write_file(path, text);
  od_control.config_file_name = path;
  od_control.config_support = true;
  od_control.config_keyword_handler = keyword_handler;
  tw_fuzz::run_door([&] {
    od_init();
    core::check_configuration_file(settings, path);
    check_settings(settings);
    core::report_setting_problems(settings);
  });

  std::string saved = door::write_editor_config(door::read_editor_config(text));
  if (door::write_editor_config(door::read_editor_config(saved)) != saved)
    tw_fuzz::fail("the configuration editor changes a file it saved itself");
  return 0;
}
