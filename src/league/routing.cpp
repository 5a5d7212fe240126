// Routing records: the 40-byte codec, ROUTEINF.DAT and the BBSTIMES bulletins.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/share.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/league.h"

namespace league {

namespace {

constexpr int kRouteSlots = 257;

std::string routeinf_path() { return core::data_path("ROUTEINF.DAT"); }

void routeinf_error() {
  core::report_error("ERROR Opening: ROUTEINF.DAT file", "`BRIGHT RED`ERROR OPENING %s\n\r", routeinf_path().c_str());
}

// A new ROUTEINF.DAT holds 257 slots of "0" characters. False when it
// cannot be made.
bool prepare_routeinf() {
  std::string path = routeinf_path();
  if (plat::file_exists(path)) return true;
  FILE* f = core::share_fopen(path, core::SH_BINARY, core::SH_REQ_UPDATE);
  if (!f) {
    routeinf_error();
    return false;
  }
  std::string zeros(kRouteSlots * kRoutingRecordSize, '0');
  bool ok = std::fwrite(zeros.data(), 1, zeros.size(), f) == zeros.size();
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    // A half-made file would pass for a real one next time.
    plat::remove_file(path);
    routeinf_error();
  }
  return ok;
}

// Slot n of the open file; false when the file ends before it.
bool read_slot(FILE* f, int n, RoutingRecord* r) {
  if (n < 0) return false;
  uint8_t b[kRoutingRecordSize];
  if (std::fseek(f, static_cast<long>(n) * static_cast<long>(kRoutingRecordSize), SEEK_SET) != 0) return false;
  if (std::fread(b, 1, sizeof b, f) != sizeof b) return false;
  unpack_routing_record(b, r);
  return true;
}

// A bulletin written as DOS text: every "\n" goes out as CR LF.
class Bulletin {
 public:
  explicit Bulletin(FILE* f) : f_(f) {}
  void put(const std::string& text) {
    for (char c : text) {
      if (c == '\n') std::fputc('\r', f_);
      std::fputc(c, f_);
    }
  }
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    put(buf);
  }
  bool close() { return std::fclose(f_) == 0; }

 private:
  FILE* f_;
};

std::string text_of(const char* field, size_t width) { return core::field_text(field, width); }

}  // namespace

void pack_routing_record(const RoutingRecord& r, uint8_t out[kRoutingRecordSize]) {
  std::memset(out, 0, kRoutingRecordSize);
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
  if (!prepare_routeinf()) return;
  // ROUTEINF.DAT never grows past its slots.
  if (r.origin < 0 || r.origin >= kRouteSlots) return;
  FILE* f = core::share_fopen(routeinf_path(), core::SH_BINARY, core::SH_REQ_UPDATE);
  if (!f) {
    routeinf_error();
    return;
  }
  uint8_t b[kRoutingRecordSize];
  pack_routing_record(r, b);
  if (std::fseek(f, static_cast<long>(r.origin) * static_cast<long>(kRoutingRecordSize), SEEK_SET) == 0)
    std::fwrite(b, 1, sizeof b, f);
  std::fclose(f);
}

void MakeRoutingBulletins(const Context& ctx) {
  if (!prepare_routeinf()) return;
  od_printf("`Bright cyan`Creating Routing Bulletins.\n\r\n\r");
  od_printf("`Cyan`Removing old files...\n\r");
  std::string ans_path = core::data_path("BBSTIMES.ANS"), asc_path = core::data_path("BBSTIMES.ASC");
  if (plat::file_exists(ans_path)) plat::remove_file(ans_path);
  if (plat::file_exists(asc_path)) plat::remove_file(asc_path);

  od_printf("`Cyan`Opening new bulletins ...\n\r");
  FILE* routes = core::share_fopen(routeinf_path(), core::SH_BINARY, core::SH_REQ_UPDATE);
  if (!routes) {
    routeinf_error();
    return;
  }
  FILE* ans_file = core::share_fsopen(ans_path, "w+t", core::FsShare::kDenyWrite);
  FILE* asc_file = ans_file ? core::share_fsopen(asc_path, "w+t", core::FsShare::kDenyWrite) : nullptr;
  if (!ans_file || !asc_file) {
    const std::string& failed = ans_file ? asc_path : ans_path;
    core::report_file_error(core::FileStep::kCreating, failed);
    if (ans_file) {
      std::fclose(ans_file);
      plat::remove_file(ans_path);
    }
    std::fclose(routes);
    return;
  }
  Bulletin ans(ans_file), asc(asc_file);

  od_printf("`Cyan`Writing new bulletins ..");
  ans.printf("\n\n                \033[0;1;37m*** \033[0;1;36mRouting Times for %s \033[0;1;37m***\n\n",
             core::kProgramId);
  asc.printf("\n\n                *** Routing Times for %s ***\n\n", core::kProgramId);
  ans.printf("\n \033[0;1;37m%-3s %-25s %-23s     %s\n", " #", "BBS Name", "Route Time (Packet Date)", "Version");
  asc.printf(" %-3s %-25s %-23s     %s\n", " #", "BBS Name", "Route Time (Packet Date)", "Version");
  ans.put("\033[0;36m" + std::string(79, '\xC4') + "\n");
  asc.put(std::string(79, '-') + "\n");

  const int16_t me = ctx.league().this_bbs_number;
  for (const core::LinkEntry& link : ctx.league().info.links) {
    const int n = link.bbs_number;
    RoutingRecord r;
    bool have = read_slot(routes, n, &r);
    if ((!have || r.origin != n) && n != me) {
      std::string name = core::BbsName(ctx.league(), static_cast<int16_t>(n));
      ans.printf("\033[1;37m%3d  \033[0;36m%-25.25s \033[0;37m%s\n", n, name.c_str(), "No data available");
      asc.printf("%3d  %-25.25s %s\n", n, name.c_str(), "No data available");
    } else if (n == me) {
      std::string name = core::BbsName(ctx.league(), static_cast<int16_t>(n));
      ans.printf("\033[1;37m%3d  \033[0;36m%-25.25s \033[0;37m%-25.25s   \033[0;1;36m%5.5s", n, name.c_str(),
                 "Created Report", core::kVersionText);
      asc.printf("%3d  %-25.25s %-25.25s   %5.5s", n, name.c_str(), "Created Report", core::kVersionText);
      ans.put("\n");
      asc.put("\n");
    } else {
      std::string name = core::BbsName(ctx.league(), r.origin);
      long hours = static_cast<long>(r.routing_time) / 3600;
      long minutes = (static_cast<long>(r.routing_time) % 3600) / 60;
      std::string date = text_of(r.date, 9), time = text_of(r.time, 9), version = text_of(r.version, 6);
      ans.printf(
          "\033[1;37m%3d  \033[0;36m%-25.25s \033[0;1;35m%2.2ld:%2.2ld \033[0;1;37m(%8.8s %8.8s)   "
          "\033[0;1;36m%5.5s",
          r.origin, name.c_str(), hours, minutes, date.c_str(), time.c_str(), version.c_str());
      asc.printf("%3d  %-25.25s %2.2ld:%2.2ld (%8.8s %8.8s)   %5.5s", r.origin, name.c_str(), hours, minutes,
                 date.c_str(), time.c_str(), version.c_str());
      ans.put("\n");
      asc.put("\n");
    }
    od_printf("`Cyan`.");
  }

  od_printf("`Cyan`\n\r");
  od_printf("`Cyan`Closing all files...\n\r");
  od_printf("`Cyan`All finished creating score files\n\r");
  ans.close();
  asc.close();
  std::fclose(routes);
}

}  // namespace league
