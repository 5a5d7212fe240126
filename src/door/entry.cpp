// Program entry, run modes, start-up sequence and exit handler.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/share.h"
#include "core/text.h"
#include "door/app.h"
#include "door/check.h"
#include "door/run_as.h"
#include "door/usage.h"
#include "doorlib/opendoor.h"
#include "game/game.h"
#include "league/league.h"
#include "league/signature.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "players/players.h"

namespace door {

namespace {

Program* g_running = nullptr;  // for the door library's callbacks only

void keyword_handler(const char* keyword, const char* value) {
  if (g_running) core::config_keyword_handler(g_running->config.settings, keyword, value);
}

void batch_prelude(Program& program, RunMode mode) {
  od_control.force_local = true;
  od_control.disable_options |= DIS_NAME_PROMPT;
  startup_sequence(program);
  core::ReadLeagueConfig(program.config);
  show_setting_problems(program, SettingsAudience::kBatch);
  od_control.clear_on_exit = mode == RunMode::kSendAll;
}

// The mode's task after the start-up; the value is the code of what failed
// first (0 when nothing did), so that the sysop's batch file or cron sees it.
core::Result<int> batch_task(Program& program, RunMode mode) {
  core::Result<int> due;
  switch (mode) {
    case RunMode::kRoute:
      due = daily_maintenance_if_due(program, false, false);
      if (due.halt) return due;
      league::MakeRoutingBulletins(program.league);
      od_log_write("Creating routing report");
      return due;
    case RunMode::kBulletins: {
      due = daily_maintenance_if_due(program, false, false);
      if (due.halt) return due;
      core::Result<bool> written = players::write_top15_bulletins(program.players, 0);
      if (written.halt) return {due.value, written.halt};
      if (!written.value && due.value == 0) due.value = 1;
      od_log_write("Creating top 15 bulletins");
      return due;
    }
    case RunMode::kInbound:
      due = daily_maintenance_if_due(program, false, false);
      if (due.halt) return due;
      od_log_write("Receiving inbound information");
      return {due.value, league::ProcessInboundPackages(program.league)};
    case RunMode::kOutbound:
      due = daily_maintenance_if_due(program, false, false);
      if (due.halt) return due;
      od_log_write("Sending Outbound information");
      return {due.value, league::MakeOutboundPackages(program.league, false)};
    case RunMode::kSendAll:
      league::SendToAllMembers(program.league);
      return due;
    case RunMode::kMaintain:
      od_log_write("Running Maintenance");
      return daily_maintenance_if_due(program, true, false);
    case RunMode::kReset:
      due = daily_maintenance_if_due(program, false, false);
      if (due.halt) return due;
      return {due.value, league::ResetLeague(program.league)};
    case RunMode::kDelete:
      return {0, players::delete_mode(program.players)};
    default:
      return due;
  }
}

[[noreturn]] void run_batch(Program& program, RunMode mode) {
  batch_prelude(program, mode);
  core::Result<int> done = batch_task(program, mode);
  if (done.halt) end_run(done.halt);
  od_exit(done.value, false);
}

[[noreturn]] void door_run(Program& program) {
  od_control.disable_options |= DIS_NAME_PROMPT;
  // The caller reads the door's last words (goodbye, an error, the end of
  // his time) on the screen it leaves.
  od_control.clear_on_exit = false;
  startup_sequence(program);
  core::ReadLeagueConfig(program.config);
  show_setting_problems(program, od_control.force_local ? SettingsAudience::kConsole : SettingsAudience::kCaller);
  if (od_control.force_local) {
    od_clr_scr();
    od_printf("\n\r\n\r`cyan`Running `bright cyan`%s`cyan` in LOCAL mode.\n\r\n\r", od_control.program_name.c_str());
    od_printf("`cyan`Please enter your name: `bright cyan`");
    char name[36];
    od_input_str(name, 35, 32, 127);
    od_control.caller_name = name;
    if (core::icompare(name, "               ") <= 0) od_exit(0, false);
  }
  // A maintenance that failed is shown and logged; the caller still plays.
  if (core::Halt halt = daily_maintenance_if_due(program, false, true).halt) end_run(halt);
  // Also writes this node's online file; the caller leaves when he is in
  // the door on another node.
  if (core::Halt halt = players::caller_lookup(program.players)) end_run(halt);
  if (core::Halt halt = messages::read_messages(program.messages)) end_run(halt);
  answerback_test();
  terminal_size_note();
  if (core::Halt halt = main_menu(program)) end_run(halt);
  od_exit(0, false);
}

}  // namespace

void set_identity() {
  od_control.program_name = core::kProgramName;
  od_control.program_version = core::kProgramVersion;
  od_control.program_notice = core::kProgramNotice;
}

void set_running_program(Program* program) { g_running = program; }

void startup_sequence(Program& program) {
  players::free_roster(program.players);
  program.players.bbs_list.clear();
  od_control.no_library_banner = true;
  od_control.cmd_line_help_handler = nullptr;
  od_control.config_support = true;
  od_control.config_keyword_handler = keyword_handler;
  od_control.personality_support = true;
  od_control.log_support = true;
  od_control.before_exit_handler = exit_handler;
  game::seed_random(static_cast<unsigned>(std::time(nullptr)));
  od_init();
  core::check_configuration_file(program.config.settings, od_control.config_file_name);
  std::string key_problem = league::sign::secret_key_problem();
  if (!key_problem.empty()) {
    core::report_error("ERROR: " + key_problem, "`bright red`ERROR: %s\n\r", key_problem.c_str());
    od_exit(1, false);
  }
  od_control.no_library_banner = true;
  od_control.cmd_line_help_handler = nullptr;
  od_control.status_help_text = std::string(core::kProgramNotice) + " - [F1]=User Info [F10]=Disable Status Line";
  const unsigned char box[8] = {0xDA, 0xC4, 0xB7, 0xB3, 0xD4, 0xBC, 0xCD, 0xBA};
  std::memcpy(od_control.box_chars, box, sizeof box);
  od_control.colour_code_char = 0;
  od_clr_scr();
  od_printf("`bright white`%s\n\r", od_control.program_name.c_str());
  const char* skip = std::getenv("TARNWICK_NO_SIGNON_PAUSE");
  if (!(skip && *skip == '1')) core::pause_ms(1000);
  program.players.skip_record_save = 1;
}

void end_run(core::Halt halt) { od_exit(exit_code_for(halt), false); }

void exit_handler() {
  if (!g_running) return;
  Program& program = *g_running;
  finish_interrupted_maintenance(program);
  bool record_saved = false;
  if (program.players.skip_record_save == 0) {
    core::Result<players::SaveResult> result = players::save_current_player(program.players);
    // The player file cannot be opened: the run ends at once, with code 1.
    if (result.halt) od_exit(exit_code_for(result.halt), false);
    players::SaveResult saved = result.value;
    record_saved = saved == players::SaveResult::kSaved;
    if (saved == players::SaveResult::kFileReplaced || saved == players::SaveResult::kRecordGone) {
      char line[200];
      std::snprintf(line, sizeof line, "%s's record was not written back: %s", od_control.caller_name.c_str(),
                    saved == players::SaveResult::kFileReplaced ? "the tournament was reset meanwhile"
                                                                : "the record was removed meanwhile");
      od_log_write(line);
    }
  }
  // Shown by the door library once this handler is done: only a record
  // that was written is said to be saved.
  if (od_control.exit_reason == OdExitReason::kTimeLimit)
    od_control.time_up_text = record_saved ? "Your time is up; your game is saved" : "Your time is up.";
  players::release_online(program.players, od_control.node_number);
  char name[64];
  std::snprintf(name, sizeof name, "CHATLINE.%d", od_control.node_number);
  std::string chat = core::data_path(name);
  if (plat::file_exists(chat)) plat::remove_file(chat);
  players::free_roster(program.players);
  program.players.bbs_list.clear();
  std::fflush(nullptr);
}

void door_main(const std::string& command_line) {
  od_control.window_show_mode = 0;
  set_identity();
  // Asked at the console, answered at once: no drop file, nothing touched.
  InformationRequest asked = information_request(command_line);
  if (asked != InformationRequest::kNone) {
    std::fputs((asked == InformationRequest::kHelp ? usage_text() : version_text()).c_str(), stdout);
    std::fflush(stdout);
    std::exit(0);
  }
  RunMode mode = select_mode(command_line);
  // CHECK only looks: it runs before anything below makes or removes a file.
  if (mode == RunMode::kCheck) std::exit(run_check(command_line));
  settle_run_identity(command_line, mode == RunMode::kDoor ? std::string() : mode_word(mode));
  od_control.no_library_banner = true;
  // The program of the run. door_main never returns: the run ends in
  // od_exit, while this frame still holds it.
  Program program;

  set_running_program(&program);
  std::string exe = core::kExeName;
  program.config_file_name = exe.substr(0, exe.size() - 3) + "CFG";
  od_control.config_file_name = program.config_file_name;
  od_parse_cmd_line(command_line.c_str());
  program.log_file_name = exe.substr(0, exe.size() - 7) + std::to_string(od_control.node_number) + ".LOG";
  od_control.log_file_name = program.log_file_name;
  for (const char* dir : {"IN", "OUT", "OUTBOUND"}) {
    std::string p = core::data_path(dir);
    if (!plat::file_exists(p)) plat::make_directory(p);
  }
  std::string from = core::data_path("FROMBBS.DAT");
  if (plat::file_exists(from)) plat::remove_file(from);
  if (command_line.empty()) {
    // The usage instead of the library's help: it names every switch too.
    std::fputs(usage_text().c_str(), stdout);
    std::fflush(stdout);
    std::exit(1);
  }
  program.league.binkley_flag = binkley_requested(command_line) ? 1 : 0;
  if (mode == RunMode::kConfig) {
    od_control.disable_options |= DIS_NAME_PROMPT;
    config_editor();
    std::string sysop = od_control.sysop_name.empty() ? std::string("no SysopName set") : od_control.sysop_name;
    od_log_write(("Configuring Program, sysop " + sysop).c_str());
    od_exit(0, false);
  }
  if (mode != RunMode::kDoor) run_batch(program, mode);
  door_run(program);
}

}  // namespace door
