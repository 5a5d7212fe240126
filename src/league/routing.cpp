// Routing records: the 40-byte codec, ROUTEINF.DAT and the BBSTIMES bulletins.
#include <cstdio>
#include <cstring>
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
#include "league/league.h"

namespace league {

namespace {

// Slots are indexed by BBS number, so only origins 0 to 256 have a slot, and StoreRoutingRecord
// drops any other origin.
constexpr int kRouteSlots = 257;

std::string routeinf_path() { return core::data_path("ROUTEINF.DAT"); }

void routeinf_error() {
  core::report_error("ERROR Opening: ROUTEINF.DAT file", "`BRIGHT RED`ERROR OPENING %s\n\r", routeinf_path().c_str());
}

// ROUTEINF.DAT held for this node alone, created empty when missing;
// nullptr when it cannot be opened (reported).
FILE* hold_routeinf() {
  FILE* f = core::share_fopen(routeinf_path(), core::SH_BINARY, core::SH_REQ_UPDATE);
  if (!f) routeinf_error();
  return f;
}

// A new ROUTEINF.DAT holds 257 slots of "0" characters. False when it
// cannot be made.
bool prepare_routeinf() {
  std::string path = routeinf_path();
  // An existing file counts as prepared whatever its length; read_slot reports any slot past its
  // end as absent, and bulletin_line shows that member as having no data.
  if (plat::file_exists(path)) return true;
  FILE* f = hold_routeinf();
  if (!f) return false;
  core::HandleFile file(plat::stream_handle(f));
  core::RecordStore slots(file, kRoutingRecordSize);
  // Slots are filled with the character '0', not zero bytes, so an untouched slot unpacks with '0'
  // characters in its origin bytes; that gives an origin far above 256, which never equals a slot
  // number.
  const std::string zeros(kRoutingRecordSize, '0');
  bool ok = true;
  // The loop stops at the first failed write, and ok carries that failure through the close.
  for (int n = 0; ok && n < kRouteSlots; ++n) ok = slots.write(n, reinterpret_cast<const uint8_t*>(zeros.data()));
  // A failed close also counts as failure, because buffered writes can be lost there.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    // A half-made file would pass for a real one next time.
    plat::remove_file(path);
    routeinf_error();
  }
  return ok;
}

// Slot n of ROUTEINF.DAT; false when the file ends before it.
bool read_slot(core::RecordStore& slots, int n, RoutingRecord* r) {
  uint8_t b[kRoutingRecordSize];
  if (!slots.read(n, b)) return false;
  unpack_routing_record(b, r);
  return true;
}

std::string text_of(const char* field, size_t width) { return core::field_text(field, width); }

// The heads of BBSTIMES.ANS and BBSTIMES.ASC.
void bulletin_heads(core::DosTextFile& ans, core::DosTextFile& asc) {
  ans.text("\n\n                \033[0;1;37m*** \033[0;1;36mRouting Times for %s \033[0;1;37m***\n\n",
           core::kProgramId);
  asc.text("\n\n                *** Routing Times for %s ***\n\n", core::kProgramId);
  ans.text("\n \033[0;1;37m%-3s %-25s %-23s     %s\n", " #", "BBS Name", "Route Time (Packet Date)", "Version");
  asc.text(" %-3s %-25s %-23s     %s\n", " #", "BBS Name", "Route Time (Packet Date)", "Version");
  ans.text("%s\n", ("\033[0;36m" + std::string(79, '\xC4')).c_str());
  asc.text("%s\n", std::string(79, '-').c_str());
}

// The line of one member: its routing time, "Created Report" for this BBS,
// or "No data available".
void bulletin_line(const Context& ctx, core::RecordStore& slots, int n, core::DosTextFile& ans,
                   core::DosTextFile& asc) {
  const int16_t me = ctx.league().this_bbs_number;
  RoutingRecord r;
  bool have = read_slot(slots, n, &r);
  // A slot counts as data only when its stored origin equals its own index, which rules out
  // untouched and misplaced slots. This BBS's own number is handled by the next branch whether or
  // not its slot holds data.
  if ((!have || r.origin != n) && n != me) {
    std::string name = core::BbsName(ctx.league(), static_cast<int16_t>(n));
    ans.text("\033[1;37m%3d  \033[0;36m%-25.25s \033[0;37m%s\n", n, name.c_str(), "No data available");
    asc.text("%3d  %-25.25s %s\n", n, name.c_str(), "No data available");
  } else if (n == me) {
    std::string name = core::BbsName(ctx.league(), static_cast<int16_t>(n));
    ans.text("\033[1;37m%3d  \033[0;36m%-25.25s \033[0;37m%-25.25s   \033[0;1;36m%5.5s\n", n, name.c_str(),
             "Created Report", core::kVersionText);
    asc.text("%3d  %-25.25s %-25.25s   %5.5s\n", n, name.c_str(), "Created Report", core::kVersionText);
  } else {
    std::string name = core::BbsName(ctx.league(), r.origin);
    // For example, a routing_time of 5430 seconds gives 1 hour and (5430 % 3600) / 60 = 30
    // minutes, printed as "01:30"; %2.2ld sets a minimum width, so 100 hours or more prints wider.
    long hours = static_cast<long>(r.routing_time) / 3600;
    long minutes = (static_cast<long>(r.routing_time) % 3600) / 60;
    // The text fields are copied with their fixed widths so each is cut at its end marker even if
    // the bytes read in lack one.
    std::string date = text_of(r.date, 9), time = text_of(r.time, 9), version = text_of(r.version, 6);
    ans.text(
        "\033[1;37m%3d  \033[0;36m%-25.25s \033[0;1;35m%2.2ld:%2.2ld \033[0;1;37m(%8.8s %8.8s)   "
        "\033[0;1;36m%5.5s\n",
        r.origin, name.c_str(), hours, minutes, date.c_str(), time.c_str(), version.c_str());
    asc.text("%3d  %-25.25s %2.2ld:%2.2ld (%8.8s %8.8s)   %5.5s\n", r.origin, name.c_str(), hours, minutes,
             date.c_str(), time.c_str(), version.c_str());
  }
}

// Puts a bulletin in place; a failure is reported and the old file stays.
bool finish(core::DosTextFile& bulletin) {
  if (bulletin.commit()) return true;
  core::report_file_error(core::FileStep::kCreating, bulletin.path());
  return false;
}

}  // namespace

void pack_routing_record(const RoutingRecord& r, uint8_t out[kRoutingRecordSize]) {
  // Clearing first leaves zeros in every byte the copies below skip, including the end marker
  // after each text field.
  std::memset(out, 0, kRoutingRecordSize);
  // strnlen caps each text field at its width (8, 8 and 5), so an overlong field can never spill
  // into the number at the next offset.
  std::memcpy(out + 0, r.date, strnlen(r.date, 8));
  std::memcpy(out + 9, r.time, strnlen(r.time, 8));
  core::put_i32(out + 18, r.created);
  core::put_i32(out + 22, r.arrived);
  core::put_i32(out + 26, r.routing_time);
  std::memcpy(out + 30, r.version, strnlen(r.version, 5));
  core::put_i16(out + 36, r.origin);
  core::put_i16(out + 38, r.reserved);
}

void unpack_routing_record(const uint8_t in[kRoutingRecordSize], RoutingRecord* r) {
  // Nine bytes are copied and byte 8 is then forced to zero, so a stored field without an end
  // marker still ends inside the array.
  std::memcpy(r->date, in + 0, 9);
  r->date[8] = '\0';
  std::memcpy(r->time, in + 9, 9);
  r->time[8] = '\0';
  r->created = core::get_i32(in + 18);
  r->arrived = core::get_i32(in + 22);
  r->routing_time = core::get_i32(in + 26);
  std::memcpy(r->version, in + 30, 6);
  r->version[5] = '\0';
  r->origin = core::get_i16(in + 36);
  r->reserved = core::get_i16(in + 38);
}

void StoreRoutingRecord(const RoutingRecord& r) {
  // The file is created before the origin is checked, so even a record that is then dropped leaves
  // ROUTEINF.DAT in place.
  if (!prepare_routeinf()) return;
  // ROUTEINF.DAT never grows past its slots.
  if (r.origin < 0 || r.origin >= kRouteSlots) return;
  FILE* f = hold_routeinf();
  if (!f) return;
  uint8_t b[kRoutingRecordSize];
  pack_routing_record(r, b);
  core::HandleFile file(plat::stream_handle(f));
  // The result of the write and of the close below is not checked, so a failed store goes
  // unreported.
  core::RecordStore(file, kRoutingRecordSize).write(r.origin, b);
  std::fclose(f);
}

bool MakeRoutingBulletins(const Context& ctx) {
  if (!prepare_routeinf()) return false;
  od_printf("`Bright cyan`Creating Routing Bulletins.\n\r\n\r");
  // Each new file takes the place of the old one only once it is written whole.
  od_printf("`Cyan`Removing old files...\n\r");
  od_printf("`Cyan`Opening new bulletins ...\n\r");
  // ROUTEINF.DAT stays held by this node until both bulletins are committed, so no record is
  // stored while the bulletins are written.
  FILE* routes = hold_routeinf();
  if (!routes) return false;
  core::HandleFile file(plat::stream_handle(routes));
  core::RecordStore slots(file, kRoutingRecordSize);
  core::DosTextFile ans(core::data_path("BBSTIMES.ANS"));
  core::DosTextFile asc(core::data_path("BBSTIMES.ASC"));

  od_printf("`Cyan`Writing new bulletins ..");
  bulletin_heads(ans, asc);
  // The bulletin has one line per entry of the league's link list, in that order.
  for (const core::LinkEntry& link : ctx.league().info.links) {
    bulletin_line(ctx, slots, link.bbs_number, ans, asc);
    od_printf("`Cyan`.");
  }

  od_printf("`Cyan`\n\r");
  od_printf("`Cyan`Closing all files...\n\r");
  od_printf("`Cyan`All finished creating score files\n\r");
  // The && stops after a failed ANS commit, so the ASC file is then not committed either and both
  // old bulletins stay.
  bool written = finish(ans) && finish(asc);
  std::fclose(routes);
  return written;
}

}  // namespace league
