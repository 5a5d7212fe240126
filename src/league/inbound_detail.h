// The steps of taking in one inbound package, shared by the inbound files
// (not part of the league API): who sent and who made a package, the
// record of packages already applied, and the quarantine folder.
//
// A package is judged before anything of it is applied:
//   sender  the member named by FROMBBS.DAT (the last BBS that packed or
//           passed the archive on), matched by whole address;
//   maker   the BBS that made it: the origin of its routing record, or the
//           sender when it has none;
//   digest  what the maker put into it (every entry but FROMBBS.DAT, which
//           each BBS passing it on rewrites).
// Each check is a small function returning the reason of a refusal, ""
// when the package passes, so that further checks can stand beside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/league.h"
#include "league/signature.h"

namespace league {

namespace detail {

// ---- identification (package_check.cpp)

// The first blank-delimited word of a FROMBBS.DAT file, at most an address
// long; false when the file cannot be opened.
bool read_sender_word(const std::string& path, std::string* word);

// The member that sent a package with this FROMBBS.DAT word. Sets
// *sender_bbs and returns "" when it is a member other than this BBS;
// otherwise returns the reason of the refusal.
std::string check_sender(const core::LeagueState& league, const std::string& word, int16_t* sender_bbs);

// "" when `maker` is a member of the league other than this BBS;
// otherwise the reason of the refusal.
std::string check_maker(const core::LeagueState& league, int16_t maker);

// True when the routing record's origin has a slot in ROUTEINF.DAT: a link
// number of the league from 1 to kMaxRoutingOrigin.
constexpr int kMaxRoutingOrigin = 255;
bool routing_origin_allowed(const core::LeagueState& league, int16_t origin);

// ---- what the maker put into a package (package_digest.cpp)

constexpr size_t kDigestSize = 32;  // SHA-256

// SHA-256 over the name (in upper case), size, CRC-32 and time of every
// entry but FROMBBS.DAT and the passer's signature, in name order: the same for every copy of a
// package however it travelled. False (with *error) when the archive
// cannot be read.
bool package_digest(const std::string& archive, uint8_t digest[kDigestSize], std::string* error);

// ---- packages already applied (received.cpp): RECEIVED.DAT

struct ReceivedEntry {
  int16_t maker = 0;
  int32_t created = 0;  // the routing record's created time; 0 without one
  uint8_t digest[kDigestSize] = {};
  int32_t applied = 0;  // when this BBS applied it, seconds since 1970 UTC
};

constexpr size_t kReceivedEntrySize = 42;
constexpr size_t kReceivedEntriesKept = 4096;

void pack_received(const ReceivedEntry& e, uint8_t out[kReceivedEntrySize]);
void unpack_received(const uint8_t in[kReceivedEntrySize], ReceivedEntry* e);

std::string received_path();  // <data dir>RECEIVED.DAT
// True when a package of the same maker, created time and digest was applied.
bool received_before(const ReceivedEntry& e);
// Adds the entry, dropping the oldest beyond kReceivedEntriesKept. False
// (reported and logged) when the file cannot be written.
bool remember_received(const ReceivedEntry& e);

// ---- the quarantine folder (quarantine.cpp): IN/REFUSED

std::string refused_folder();  // <data dir>IN/REFUSED

// Moves a refused archive into the quarantine folder under a free name (its
// own, or with ".1", ".2", ... added) and shows and logs why.
void refuse_package(const std::string& archive, const std::string& reason);
// The same for a package whose honest part was applied: it is kept there
// instead of being passed on.
void keep_partly_refused(const std::string& archive);

// Package files in IN: FROMBBS.DAT, QAX_FC*.DAT, QAX_FC*.<this BBS> and the
// folder IN/UNPACK. Program files (*.EXE) and the quarantine folder are not.
// Removes what one package left there.
void clear_package_files(int16_t this_bbs);
// Moves package files an interrupted earlier run left in IN into the
// quarantine folder (they belong to no package that can be named).
void quarantine_leftovers(int16_t this_bbs);

// Text from outside (archive names, addresses) made safe to show.
std::string shown_text(const std::string& text);

// ---- the journal of the package being taken in (inbound_journal.cpp)
// IN/PACKAGE.JOB, made once a package has been judged and before anything
// of it is applied; the next run finishes a package a run left half done:
//   judging                          it is being judged (nothing applied yet)
//   archive <path>                   the received archive
//   package <sender> <maker> <created> <digest>
//   signed <maker> <created> <hash>  its maker's signature, to remember
//   applied / refused                something was applied / a part was refused
//   msg <n> <record> <dev> <inode> <offset>   message record n is being
//                                    appended to <record>.MSG (that file, at that offset)
//   remembered                       in RECEIVED.DAT and SIGNED.DAT
//   pass <job> / passed <job>        the outbound job that passes it on: chosen / made
// Every step of applying it leaves its file in IN until the step is done, so
// a step whose file is gone is done.
std::string package_journal_path();
// IN/RESET.DUE: the coordinator's reset order was applied; the tournament
// ends once the run's packages are in (and at the next run, when it was cut
// off before).
std::string reset_due_path();
// The journal of the package ctx.inbound.archive, made before it is judged
// ("judging": what is in IN is its own and nothing of it applied yet), and
// completed once it may be applied. False when it cannot be written
// (reported, noted: the package waits).
bool start_judging(Context& ctx);
bool judged(Context& ctx, int16_t sender, const ReceivedEntry& entry, const sign::SignedPackage& signed_package);
// Applies, remembers and passes on the package of the journal, from where
// it stands; removes the received archive, IN's package files and the
// journal when done. A step that cannot be done now (a full disk, an
// archiver failing) leaves the rest for the next run (reported, noted).
// `left_over`: an earlier run left it (said on the screen and in the log).
core::Halt continue_package(Context& ctx, bool left_over = false);
// The package an earlier run left half done, finished; then a reset order
// that is due.
core::Halt finish_inbound_leftover(Context& ctx);
// The tournament end the coordinator's reset order asks for, when one is due.
core::Halt reset_if_due(Context& ctx);
// What ApplyInboundData did, kept in the journal when it has one.
void mark_applied(Context& ctx);
void mark_part_refused(Context& ctx);

// Moves what the coordinator sent from IN/UNPACK to its place (inbound.cpp).
void place_coordinator_files(Context& ctx);

// ---- passing a package on (outbound.cpp)
// Sends the received archive ctx.inbound.archive on through the outbound job
// `job_name` (a new name when ""); `on_made` is told the job's name once it
// is made and before any copy goes. False when the job could not be made
// (reported, noted): the package waits for the next run.
core::Result<bool> send_received_package(Context& ctx, const std::string& job_name, int16_t from_bbs,
                                         void (*on_made)(Context&, const std::string&));

// ---- applying a package (inbound_apply.cpp, inbound_merge.cpp, inbound_messages.cpp)

constexpr long long kLastRecord = INT16_MAX;  // record numbers are signed 16-bit

// "QAX_FC" + suffix: the name of a package file ("_P.DAT", "_R.DAT", ...).
std::string package_file_name(const char* suffix);
// A refused part of the package: shown, logged, and the package is not
// passed on.
void refuse_part(Context& ctx, const std::string& what, const std::string& why);
// "BBS 3 (Far Board)".
std::string bbs_label(const Context& ctx, int16_t bbs);
// "the package was made by BBS 3 (Far Board)".
std::string made_by(const Context& ctx, int16_t maker);

// A live player of PLAYER.DAT.
struct LivePlayer {
  int record;
  std::string handle;
  std::string real_name;
  int16_t bbs;
  uint32_t wealth;
};
// The live players of PLAYER.DAT with record numbers up to 32767. Records
// past that cannot be numbered: they are damage, never used (reported
// when `report`). Halts when the player file cannot be opened.
core::Result<std::vector<LivePlayer>> scan_players(bool report);

// The players' records of the package merged into PLAYER.DAT. False when
// ApplyInboundData must end here (the merge stopped, or IN/QAX_FC_P.DAT
// cannot be opened; reported).
core::Result<bool> player_merge(Context& ctx);
// The league messages for this BBS delivered to the players' message files.
core::Halt message_delivery(Context& ctx);

}  // namespace detail

}  // namespace league
