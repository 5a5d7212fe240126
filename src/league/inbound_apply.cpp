// Applying the package files in IN for the BBS that made the package: its
// routing time, its players' records and the messages its players wrote,
// and a reset order when the coordinator made it. Whatever the package
// says for another BBS is refused and reported; the rest is applied.
#include <cstdio>
#include <string>

#include "core/byte_file.h"
#include "core/bytes.h"
#include "core/dos_text.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/record_store.h"
#include "core/report.h"
#include "core/share.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/inbound_detail.h"
#include "league/league.h"

namespace league {

namespace detail {

std::string package_file_name(const char* suffix) { return std::string(core::kProgramId) + suffix; }

void refuse_part(Context& ctx, const std::string& what, const std::string& why) {
  core::report_error("Refused " + what + ": " + why, "`bright red`     Refused %s\n\r`bright red`       %s\n\r",
                     what.c_str(), why.c_str());
  mark_part_refused(ctx);
}

std::string bbs_label(const Context& ctx, int16_t bbs) {
  return "BBS " + std::to_string(bbs) + " (" + core::BbsName(ctx.league(), bbs) + ")";
}

std::string made_by(const Context& ctx, int16_t maker) { return "the package was made by " + bbs_label(ctx, maker); }

}  // namespace detail

using namespace detail;

namespace {

void routing_time_step(Context& ctx) {
  std::string path = in_path(package_file_name("_R.DAT"));
  if (!plat::file_exists(path)) return;
  int h = core::share_open(path, core::SH_CREATE | core::SH_RDWR);
  if (h < 0) {
    core::report_error("ERROR: Couldn't create/open the IN" DIRSEP "GAME_R.DAT file",
                       "`bright red`ERROR: Couldn't create/open the IN" DIRSEP "%s_R.DAT file\n\r", core::kProgramId);
    return;
  }
  uint8_t b[kRoutingRecordSize];
  core::HandleFile file(h);
  bool whole = core::RecordStore(file, kRoutingRecordSize).read(0, b);
  core::share_close(h);
  if (!whole) {
    plat::remove_file(path);
    core::report_error("ERROR: Damaged IN" DIRSEP "GAME_R.DAT file",
                       "`bright red`ERROR: The IN" DIRSEP "%s_R.DAT file is damaged\n\r", core::kProgramId);
    return;
  }
  // The file goes once the record is dealt with: a run cut off before
  // that stores it again.
  RoutingRecord& r = ctx.inbound.routing;
  unpack_routing_record(b, &r);
  if (r.origin != ctx.inbound.maker) {
    refuse_part(ctx, "the routing record of " + bbs_label(ctx, r.origin), made_by(ctx, ctx.inbound.maker));
    plat::remove_file(path);
    return;
  }
  if (!routing_origin_allowed(ctx.league(), r.origin)) {
    // Not refused: a member numbered past 255 simply has no routing slot.
    core::report_error("Routing record of BBS " + std::to_string(r.origin) + " not stored: no slot in ROUTEINF.DAT",
                       "`bright red`     The routing record of BBS %d was not stored:\n\r"
                       "`bright red`       ROUTEINF.DAT keeps BBS 1 to %d\n\r",
                       r.origin, kMaxRoutingOrigin);
    plat::remove_file(path);
    return;
  }
  // These texts end up in the bulletins callers see.
  make_printable(r.date, sizeof r.date);
  make_printable(r.time, sizeof r.time);
  make_printable(r.version, sizeof r.version);
  r.arrived = static_cast<int32_t>(unix_time(ctx));
  r.routing_time = static_cast<int32_t>(static_cast<long long>(r.arrived) - r.created);
  long hours = static_cast<long>(r.routing_time) / 3600;
  long minutes = (static_cast<long>(r.routing_time) % 3600) / 60;
  od_printf(
      "\n\r`Cyan`     - Origin `bright cyan`%s`cyan`      Routing time `bright cyan`%2.2ld:%2.2ld`cyan` "
      "(hours:min)\n\r",
      core::BbsName(ctx.league(), r.origin).c_str(), hours, minutes);
  od_printf("`cyan`       Packet created on `bright cyan`%s`cyan` at `bright cyan`%s`cyan`\n\r", r.date, r.time);
  od_printf("`cyan`       Remote Version `bright cyan`%s", r.version);
  od_printf("\n\r");
  StoreRoutingRecord(r);
  mark_applied(ctx);
  plat::remove_file(path);
}

void reset_order_step(Context& ctx) {
  std::string path = in_path(package_file_name("_N.DAT"));
  if (!plat::file_exists(path)) return;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  uint8_t b[6];
  size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  bool marker = n == sizeof b && core::get_i16(b) == kResetMarker[0] && core::get_i16(b + 2) == kResetMarker[1] &&
                core::get_i16(b + 4) == kResetMarker[2];
  if (marker && ctx.inbound.maker != 1) {
    refuse_part(ctx, "the reset order", made_by(ctx, ctx.inbound.maker) + ", not by the coordinator");
    marker = false;
  }
  if (marker) {
    // Kept until the tournament has ended, also past a run that is cut off.
    std::string why;
    if (!core::replace_file(reset_due_path(), "reset\n", &why)) {
      core::report_file_error(core::FileStep::kWriting, reset_due_path(), why);
      ctx.inbound.merge_stopped = true;  // the package waits, its order with it
      return;
    }
    ctx.inbound.reset_due = true;
    mark_applied(ctx);
  }
  plat::remove_file(path);
}

}  // namespace

core::Halt ApplyInboundData(Context& ctx) {
  routing_time_step(ctx);
  core::Result<bool> merged = player_merge(ctx);
  if (merged.halt) return merged.halt;
  if (!merged.value) return core::Halt();
  if (core::Halt halt = message_delivery(ctx)) return halt;
  if (ctx.inbound.merge_stopped) return core::Halt();
  reset_order_step(ctx);
  return core::Halt();
}

}  // namespace league
