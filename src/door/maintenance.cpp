// The daily maintenance and its guard between nodes.
#include <string>

#include "core/ids.h"
#include "door/app.h"
#include "doorlib/opendoor.h"
#include "league/league.h"
#include "platform/platform.h"
#include "players/players.h"

namespace {

// Nodes that start on the same new date would all find the old date in the
// date file. The check and the maintenance therefore run while this node
// holds an exclusive lock on QAX_FC_D.LCK; a node that finds it held waits
// for the other node to finish and then checks the date again, which by
// then is today's.
constexpr const char* kLockName = "QAX_FC_D.LCK";
constexpr int kLockWaitMs = 15 * 60 * 1000;

int take_lock(bool announce) {
  std::string path = data_path(kLockName);
  bool told = false;
  long long start = plat::monotonic_ms();
  for (;;) {
    plat::OpenError err;
    int h = plat::open_shared(path, plat::kReadWrite | plat::kCreate, plat::Share::kExclusive, &err);
    if (h >= 0) return h;
    if (err != plat::OpenError::kAccessDenied) return -1;
    if (announce && !told) {
      od_printf("Please wait, doing daily maintenance...\n\r");
      told = true;
    }
    if (plat::monotonic_ms() - start > kLockWaitMs) {
      od_log_write("Daily maintenance lock held too long by another node; going on without it");
      return -1;
    }
    plat::sleep_ms(200);
  }
}

}  // namespace

void daily_maintenance() {
  ProcessInboundPackages();
  advance_day();
  if (plat::file_exists(data_path("INTERBBS.CFG"))) MakeOutboundPackages(true);
  tournament_end();
  write_date_file();
}

void daily_maintenance_if_due(bool force, bool announce) {
  int lock = take_lock(announce);
  if (force || daily_check()) {
    if (announce) od_printf("Please wait, doing daily maintenance...\n\r");
    daily_maintenance();
  }
  if (lock >= 0) plat::close_handle(lock);
}
