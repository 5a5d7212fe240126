// The door program: entry and run modes, start-up, exit handler, daily
// maintenance, main menu and information screens, configuration editor.
#pragma once

#include <string>

#include "core/halt.h"
#include "core/league_file.h"
#include "league/league.h"
#include "messages/messages.h"
#include "players/players.h"

namespace door {

enum class RunMode {
  kDoor,
  kConfig,
  kRoute,
  kBulletins,
  kInbound,
  kOutbound,
  kSendAll,
  kMaintain,
  kReset,
  kDelete,
  kCheck
};

// The mode a command line selects: the first mode word of the table order
// (CONFIG, ROUTE, BULLETINS, INBOUND, OUTBOUND, SENDALL, MAINTAIN, RESET,
// DELETE, CHECK) that is a whole word of the line, in any case, and not the value
// of -N or -D; a door run when none is.
RunMode select_mode(const std::string& command_line);
const char* mode_word(RunMode mode);
// True when BINKLEY is a word of the command line (as mode words are found).
bool binkley_requested(const std::string& command_line);
// True when `word` (any case) is a whole word of the command line, as mode
// words are found: --version, --as-owner.
bool command_line_has(const std::string& command_line, const char* word);

// Argument vector to the one command line text the program works on.
std::string join_command_line(int argc, char** argv);

// The whole run; ends through od_exit.
[[noreturn]] void door_main(const std::string& command_line);

// Only the program ends the process. The exit code of a run that halted:
// 1 when the player file or a lock file cannot be opened or a newcomer's
// record not written, -1 when an archiver or copy command cannot be run or
// a package cannot be signed, 0 when the caller does not play here or a
// hang-up or termination signal came.
int exit_code_for(core::Halt halt);
// Ends the run that halted with its exit code.
[[noreturn]] void end_run(core::Halt halt);

// Where the daily maintenance of this run stands, for the exit handler.
struct MaintenanceProgress {
  bool running = false;
  bool day_advanced = false;
};

// What the program owns for one run: the settings and the league file, the
// state of each subsystem, the names the run derives and where the
// maintenance stands. Every part of the run gets it (or the part of it it
// needs) handed down.
struct Program {
  Program() : players(config), messages(players), league(config, players, messages) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  core::Config config;
  players::Context players;
  messages::Context messages;
  league::Context league;
  std::string config_file_name;  // QAX_FC.CFG
  std::string log_file_name;     // QAX<node>.LOG
  MaintenanceProgress maintenance;
};

// The door library calls the keyword handler and the exit handler without a
// context: they act on the program of the run, named here by door_main.
void set_running_program(Program* program);

// Who reads what was wrong with the settings: the sysop at the console
// (local mode: shown until a key), a batch run (shown, and on standard
// error), or a caller's run (the door log, and one line on standard error).
enum class SettingsAudience { kConsole, kBatch, kCaller };
// Tells the problems noted in the settings, then forgets them.
void show_setting_problems(Program& program, SettingsAudience audience);
// The one line of standard error for a caller's run.
std::string setting_problems_summary(size_t count, const std::string& log_file);

// Pieces of the run.
void set_identity();
void startup_sequence(Program& program);
void exit_handler();
// Runs the daily maintenance when due (or always, with force), making sure
// two nodes that start on the same new date don't both run it; announce:
// tell the caller while a maintenance runs. The value is daily_maintenance's
// code (0 when none was due).
core::Result<int> daily_maintenance_if_due(Program& program, bool force, bool announce);
// The steps in order. The value is 0, or the exit code a batch run ends
// with when a step failed (reported and logged): -1 when the archivers
// cannot be run (the league steps were left out), 1 when a data file
// failed. The date file is written in any case once the day was advanced.
// A halt stops the steps where it came.
core::Result<int> daily_maintenance(Program& program);
// For the exit handler: a maintenance cut short after the day advanced
// still records today's date, so the day is not advanced again today.
void finish_interrupted_maintenance(Program& program);
// Writes the current player record back after a game; when the player file
// was replaced or the record removed meanwhile, tells the caller and ends
// the door (nothing is written).
core::Halt save_player_or_leave(Program& program);

void answerback_test();
// When the caller's terminal reports fewer than 80 columns or 24 rows: one
// line that says so, a moment to read it, and on.
void terminal_size_note();
// The main menu until the caller quits; a halt of what he chose ends it.
core::Halt main_menu(Program& program);
void information_menu(const Program& program);
void credits_screen();
void goodbye_screen();

void config_editor();

// Configuration editor values, read by position and written in order.
struct EditorConfig {
  std::string sysop_name = "No Name";
  std::string bbs_name = "No Board";
  std::string bbs_dir = "C:\\BBS\\";
  std::string max_games = "5";
  std::string length = "0";
  std::string league = "00";
  std::string address = "1:1/0";
  std::string netmail_dir = "C:\\FD\\NETMAIL\\";
  bool logging = true;
  bool crash = false;
  bool hold = false;
  bool erase = true;
  std::string inbound_dir = "C:\\FD\\inbound\\";
  std::string total_nodes = "1";
};
EditorConfig read_editor_config(const std::string& text);
std::string write_editor_config(const EditorConfig& c);
// A directory as typed: gets the platform separator when it does not end in one.
std::string close_directory(const std::string& typed, size_t limit);

}  // namespace door
