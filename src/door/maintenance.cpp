// The daily maintenance and its guard between nodes.
#include <string>

#include "core/ids.h"
#include "core/report.h"
#include "core/share.h"
#include "door/app.h"
#include "doorlib/opendoor.h"
#include "league/league.h"
#include "platform/platform.h"
#include "players/players.h"

namespace door {

namespace {

// Nodes that start on the same new date would all find the old date in the
// date file. The check and the maintenance therefore run while this node
// holds an exclusive lock on QAX_FC_D.LCK; a node that finds it held waits
// for the other node to finish and then checks the date again, which by
// then is today's.
constexpr const char* kLockName = "QAX_FC_D.LCK";
constexpr int kLockWaitMs = 15 * 60 * 1000;

// The league steps run the archivers; one that cannot be run would end the
// whole program in the middle of the maintenance (and throw a caller out).
// So they are looked for first, and without them the league steps wait for
// a later maintenance: the archives stay in the inbound folder, OUT keeps
// its files.
bool archivers_ready() {
  for (const char* name : {"PKZIP.EXE", "PKUNZIP.EXE"}) {
    if (!plat::find_program(name).empty()) continue;
    core::report_error(std::string("ERROR: ") + name + " cannot be run; the league packages were not processed",
                       "`bright red`ERROR: %s cannot be run: the league packages were not processed.\n\r", name);
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The door log follows the maintenance step by step: "Maintenance: <step>, <outcome>".
void log_step(const char* step, const std::string& outcome) {
  od_log_write((std::string("Maintenance: ") + step + ", " + outcome).c_str());
}

// The league steps, when the archivers are there: the packages that came
// in (before the day advances; also looked for without INTERBBS.CFG) and
// the one that goes out (after it, only in a league). The value is the
// step's failure (0 when it did all it had to, see league::Context::failure).
core::Result<int> league_step(Program& program, bool inbound, bool league, bool archivers) {
  const char* step = inbound ? "inbound packages" : "outbound package";
  if (!archivers) {
    log_step(step, "left for later (no archivers)");
    return {0, core::Halt()};
  }
  if (!inbound && !league) return {0, core::Halt()};
  int before = program.league.failure;
  program.league.failure = 0;
  core::Halt halt =
      inbound ? league::ProcessInboundPackages(program.league) : league::MakeOutboundPackages(program.league, true);
  int failed = program.league.failure;
  program.league.failure = before ? before : failed;
  if (league) log_step(step, halt ? "stopped" : failed ? "FAILED" : "done");
  return {failed, halt};
}

}  // namespace

core::Result<int> daily_maintenance(Program& program) {
  int code = 0;
  bool league = plat::file_exists(core::data_path("INTERBBS.CFG"));
  bool archivers = !league || archivers_ready();
  if (!archivers) code = -1;
  MaintenanceProgress& progress = program.maintenance;
  progress = MaintenanceProgress();
  progress.running = true;
  // A halt leaves the progress as it is: the exit handler finishes what it can.
  core::Result<int> step = league_step(program, true, league, archivers);
  if (step.halt) return {code, step.halt};
  if (!code) code = step.value;
  bool advanced = players::advance_day(program.players);
  if (!advanced) code = code ? code : 1;
  log_step("day", advanced ? "now day " + std::to_string(program.players.current_day) : std::string("FAILED"));
  progress.day_advanced = true;
  step = league_step(program, false, league, archivers);
  if (step.halt) return {code, step.halt};
  if (!code) code = step.value;
  core::Result<bool> ended = players::tournament_end(program.players);
  if (ended.halt) return {code, ended.halt};
  if (!ended.value) code = code ? code : 1;
  log_step("tournament end check", ended.value ? "done" : "FAILED");
  if (!players::write_date_file()) code = code ? code : 1;
  progress = MaintenanceProgress();
  if (code != 0)
    od_log_write("ERROR: the daily maintenance did not finish all its steps");
  else
    od_log_write("Maintenance: finished");
  return {code, core::Halt()};
}

void finish_interrupted_maintenance(Program& program) {
  MaintenanceProgress& progress = program.maintenance;
  if (!progress.running) return;
  bool advanced = progress.day_advanced;
  progress = MaintenanceProgress();
  od_log_write("ERROR: the daily maintenance was cut short");
  // The day went on already: today's maintenance is done, whatever failed
  // after it, so the next start does not advance the day once more.
  if (advanced) players::write_date_file();
}

core::Result<int> daily_maintenance_if_due(Program& program, bool force, bool announce) {
  bool told = false;
  auto tell = [&] {
    if (!announce || told) return;
    od_printf("Please wait, doing daily maintenance...\n\r");
    od_sleep(0);  // seen while the maintenance runs, not after it
    told = true;
  };
  // While another node holds the lock it is only really maintaining while
  // the date file still holds another date.
  core::Result<int> taken = core::take_lock_file(core::data_path(kLockName), kLockWaitMs, [&] {
    if (players::maintenance_pending()) tell();
  });
  if (taken.halt) return {0, taken.halt};
  int lock = taken.value;
  if (lock < 0) od_log_write("Daily maintenance lock held too long by another node; going on without it");
  core::Result<int> done;
  if (force || players::daily_check()) {
    tell();
    done = daily_maintenance(program);
  }
  // A halted maintenance keeps the lock until the run has ended: its exit
  // handler may still write the date file.
  if (done.halt) return done;
  if (lock >= 0) core::share_close(lock);
  return done;
}

}  // namespace door
