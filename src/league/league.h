// League packages: outbound packing and sending, inbound unpacking and
// merging, routing times and their bulletins, the league reset and the
// sysop broadcast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/halt.h"
#include "platform/platform.h"

namespace league {

// ---- routing record (OUT\QAX_FC_R.DAT in a package, slots of ROUTEINF.DAT)
constexpr size_t kRoutingRecordSize = 40;

struct RoutingRecord {
  char date[9] = {};         // "MM/DD/YY" of making
  char time[9] = {};         // "HH:MM:SS" of making
  int32_t created = 0;       // seconds since 1970 UTC
  int32_t arrived = 0;       // filled by the receiver
  int32_t routing_time = 0;  // arrived - created, filled by the receiver
  char version[6] = {};      // the sender's version text
  int16_t origin = 0;        // the sender's BBS number
  int16_t reserved = 1;
};

void pack_routing_record(const RoutingRecord& record, uint8_t out[kRoutingRecordSize]);
void unpack_routing_record(const uint8_t in[kRoutingRecordSize], RoutingRecord* record);

// ---- reset marker (OUT\QAX_FC_N.DAT): three signed 16-bit values
constexpr int16_t kResetMarker[3] = {0x5754, 0x5352, 0x0110};

// ---- state of a league run
struct LeagueRunState {
  std::string inbound_archive;  // the archive being processed (passed on by SendPackage)
  RoutingRecord routing;        // the record ApplyInboundData completed, for StoreRoutingRecord
  // The package ApplyInboundData applies speaks only for the BBS that made
  // it: player records and messages of other BBSs are refused, and only a
  // package the coordinator made may order a reset.
  int16_t maker = 0;
  bool part_refused = false;   // set by ApplyInboundData: a part was refused
  bool applied = false;        // set by ApplyInboundData: something was written
  bool merge_stopped = false;  // set by ApplyInboundData: PLAYER.DAT could not be written
  bool reset_due = false;      // set by ApplyInboundData: the coordinator ordered a reset
};
extern LeagueRunState g_league_run;
void reset_league_run_state();

// ---- outbound (OUTBOUND mode, daily maintenance, coordinator's reset)
// These and the inbound steps halt with kArchiver when an archiver or copy
// command cannot be run, and with kPlayerFile when a player file cannot be
// opened (both shown and logged).
core::Halt MakeOutboundPackages(bool with_players);
// pass_on false: packs OUT into a new package; true: sends on the inbound
// archive just applied. from_bbs: the BBS the data came from.
core::Halt SendPackage(bool pass_on, int16_t from_bbs);
// 0 when copied, -1 when a file cannot be opened or written.
core::Result<int> CopyPackageFile(const char* source, const char* target);

// "<data dir>OUTBOUND/FC<bbs><second><hundredths>.<league>" for a destination,
// made from the local time now; a name already taken in OUTBOUND moves on
// by hundredths until it is free.
std::string make_archive_name(int16_t bbs_number);

// ---- inbound (INBOUND mode, daily maintenance, coordinator's reset)
// Packages that may not be applied (an unknown sender or maker, a repeat,
// an archive that cannot be unpacked) are moved into IN/REFUSED.
core::Halt ProcessInboundPackages();
// Applies the package files in IN for g_league_run.maker.
core::Halt ApplyInboundData();

// ---- routing times (ROUTEINF.DAT, BBSTIMES.ASC / .ANS)
void StoreRoutingRecord();
void MakeRoutingBulletins();

// ---- reset and broadcast
core::Halt ResetLeague();
void SendToAllMembers();

// ---- test hooks: the clocks the package steps read (nullptr: the real ones)
struct LeagueClock {
  plat::LocalTime (*local_time)() = nullptr;
  long long (*unix_time)() = nullptr;
};
void set_league_clock(const LeagueClock& clock);

}  // namespace league
