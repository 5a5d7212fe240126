// League packages: outbound packing and sending, inbound unpacking and
// merging, routing times and their bulletins, the league reset and the
// sysop broadcast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/halt.h"
#include "core/league_file.h"
#include "league/signature.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "players/players.h"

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

// ---- the state of the league subsystem for one run
// The package being taken in.
struct Inbound {
  std::string archive;    // the archive being processed (passed on by SendPackage)
  RoutingRecord routing;  // the record ApplyInboundData completed
  // The package ApplyInboundData applies speaks only for the BBS that made
  // it: player records and messages of other BBSs are refused, and only a
  // package the coordinator made may order a reset.
  int16_t maker = 0;
  bool part_refused = false;  // set by ApplyInboundData: a part was refused
  bool applied = false;       // set by ApplyInboundData: something was written
  // Set by ApplyInboundData: a step could not be done now (PLAYER.DAT, a
  // message file or the journal could not be written); the package waits.
  bool merge_stopped = false;
  bool reset_due = false;        // set by ApplyInboundData: the coordinator ordered a reset
  sign::CheckedEntries checked;  // the entries of the package whose signatures were checked last
  // The journal of the package being applied (IN/PACKAGE.JOB), "" when
  // ApplyInboundData runs on its own; and what the package's maker put into
  // it (the digest of RECEIVED.DAT), "" when unknown.
  std::string journal;
  std::string digest;
};

// The clocks the package steps read; nullptr: the real ones (tests set them).
struct LeagueClock {
  plat::LocalTime (*local_time)() = nullptr;
  long long (*unix_time)() = nullptr;
};

// The program owns one and hands it to every operation below; a test makes
// a fresh one.
struct Context {
  Context(core::Config& run_config, players::Context& players_ctx, messages::Context& messages_ctx)
      : config(&run_config), players(&players_ctx), messages(&messages_ctx) {}
  core::LeagueState& league() const { return config->league; }
  core::Settings& settings() const { return config->settings; }

  core::Config* config;  // the settings and the league file (LeagueInfo is filled before each send)
  players::Context* players;
  messages::Context* messages;  // the sysop's broadcast is written in the message buffer
  Inbound inbound;
  uint8_t binkley_flag = 0;  // BINKLEY on the command line: "^" before an attached archive
  LeagueClock clock;
  // What failed in this run's league steps without stopping them (each
  // failure was shown and logged where it came): 0 nothing, 1 a file, a
  // message or the league lock, -1 an archiver. The first failure stays.
  int failure = 0;
  // The league lock (QAX_FC_L.LCK), held by every step that uses OUT,
  // OUTBOUND or the inbound: the handle, and how many steps of this run
  // hold it now.
  int lock_handle = -1;
  int lock_depth = 0;
};

// ---- outbound (OUTBOUND mode, daily maintenance, coordinator's reset)
// These and the inbound steps halt with kArchiver when an archiver or copy
// command cannot be run, and with kPlayerFile when a player file cannot be
// opened (both shown and logged); kSignal or kLockFile when the league lock
// cannot be waited for. Failures that let the run go on are kept in
// Context::failure.
//
// Each runs under the league lock and first finishes what a run that was
// killed or failed left: a package half applied, packages half sent.
core::Halt MakeOutboundPackages(Context& ctx, bool with_players);
// pass_on false: packs OUT into a new package; true: sends on the inbound
// archive just applied. from_bbs: the BBS the data came from.
core::Halt SendPackage(Context& ctx, bool pass_on, int16_t from_bbs);
// 0 when copied, -1 when a file cannot be opened or written.
core::Result<int> CopyPackageFile(const char* source, const char* target);

// "<data dir>OUTBOUND/FC<bbs><second><hundredths>.<league>" for a destination,
// made from the local time now; a name already taken in OUTBOUND moves on
// by hundredths until it is free.
std::string make_archive_name(const Context& ctx, int16_t bbs_number);

// ---- inbound (INBOUND mode, daily maintenance, coordinator's reset)
// Packages that may not be applied (an unknown sender or maker, a repeat,
// an archive that cannot be unpacked) are moved into IN/REFUSED.
core::Halt ProcessInboundPackages(Context& ctx);
// Applies the package files in IN for ctx.inbound.maker.
core::Halt ApplyInboundData(Context& ctx);

// ---- routing times (ROUTEINF.DAT, BBSTIMES.ASC / .ANS)
// Stores a routing record in the slot of its origin.
void StoreRoutingRecord(const RoutingRecord& record);
// False when a bulletin could not be written (reported; the old one stays).
bool MakeRoutingBulletins(const Context& ctx);

// ---- reset and broadcast
core::Halt ResetLeague(Context& ctx);
void SendToAllMembers(Context& ctx);

}  // namespace league
