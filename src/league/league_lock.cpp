// The league lock: one run at a time uses OUT, OUTBOUND and the inbound.
// A cron job's OUTBOUND and the daily maintenance of a caller's door would
// otherwise pack, send and unpack into the same folders at once.
#include <string>

#include "core/ids.h"
#include "core/report.h"
#include "core/share.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/league.h"

namespace league {

namespace detail {

namespace {

constexpr const char* kLeagueLockName = "QAX_FC_L.LCK";
// As long as the maintenance lock waits: the longest honest league run is
// far shorter.
constexpr int kLeagueLockWaitMs = 15 * 60 * 1000;

}  // namespace

core::Result<bool> take_league_lock(Context& ctx) {
  if (ctx.lock_depth > 0) {
    ++ctx.lock_depth;
    return {true, core::Halt()};
  }
  std::string path = core::data_path(kLeagueLockName);
  bool told = false;
  core::Result<int> taken = core::take_lock_file(path, kLeagueLockWaitMs, [&] {
    if (told) return;
    od_printf("`cyan`     - Another league run is going on; waiting for it to end...\n\r");
    od_sleep(0);
    told = true;
  });
  if (taken.halt) return {false, taken.halt};
  if (taken.value < 0) {
    core::report_error("ERROR: another league run held " + std::string(kLeagueLockName) +
                           " too long; the league step was left for the next run",
                       "`bright red`ERROR: Another league run held %s too long: this step waits for the next run.\n\r",
                       kLeagueLockName);
    note_failure(ctx, 1);
    return {false, core::Halt()};
  }
  ctx.lock_handle = taken.value;
  ctx.lock_depth = 1;
  remove_league_leftovers(ctx);
  return {true, core::Halt()};
}

void release_league_lock(Context& ctx) {
  if (ctx.lock_depth <= 0) return;
  if (--ctx.lock_depth > 0) return;
  core::share_close(ctx.lock_handle);
  ctx.lock_handle = -1;
}

}  // namespace detail

}  // namespace league
