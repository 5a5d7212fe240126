// Packages on their way out (not part of the league API). Every package, a
// new one or one passed on, is a job with a journal, so that a run killed
// or failing half-way is finished by the next run and repeats nothing:
//
//   OUTBOUND/PKGnnnnn.JOB  the journal, one fact a line:
//     new <from>                      made of the files taken out of OUT
//     pass <from> <maker> <digest>    a received package passed on ("-": digest unknown)
//     adopted                         the staging archive is a TEMPFILE.ZIP an earlier version left
//     ready                           the staging archive is whole, on the disk, and may go out
//     copy <bbs> <path>               the copy for member <bbs> is made under that name
//     sent <bbs>                      ... and attached (netmail or flow file)
//   OUTBOUND/PKGnnnnn.ZIP  the staging archive, copied once per destination
//   OUT/PKGnnnnn/          a new package's files, taken out of OUT: they
//                          go only when every destination has its copy
//
// The league lock is held throughout, so one run at a time touches them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/halt.h"
#include "core/league_file.h"
#include "league/league.h"

namespace league::detail {

struct OutboundJob {
  std::string name;  // "PKG00001"
  bool pass_on = false;
  bool adopted = false;
  int16_t from_bbs = 0;    // the BBS the data came from
  int16_t maker = 0;       // passed on: the package's maker
  std::string digest_hex;  // passed on: what the maker put into it, "-" when unknown
  bool ready = false;
  std::map<int16_t, std::string> copies;  // destination -> its archive in OUTBOUND
  std::set<int16_t> sent;
  bool loaded = false;  // read from a journal a run left (its copies may exist already)

  std::string journal() const;  // OUTBOUND/<name>.JOB
  std::string archive() const;  // OUTBOUND/<name>.ZIP
  std::string folder() const;   // OUT/<name>
};

// A job name that no job, staging archive or folder uses.
std::string next_job_name();
// The journal of a job; false when there is none, or it is no job's.
bool load_job(const std::string& name, OutboundJob* job);

// The members a package goes to (partners, or the hub and its spokes).
std::vector<core::LinkEntry> job_destinations(const Context& ctx, bool pass_on, int16_t from_bbs, int16_t maker);

// A new package: takes the files waiting in OUT into a new job's folder.
// False when there was nothing to take.
bool start_new_job(Context& ctx, OutboundJob* job);
// A received package to pass on: its staging archive made from the received
// archive, with this BBS as its sender (and signer), and its journal
// written ready. A job of that name already made for this package is taken
// as it is. False when it could not be made (reported, noted as a failure).
core::Result<bool> start_pass_job(Context& ctx, const std::string& name, const std::string& received, int16_t from_bbs,
                                  int16_t maker, OutboundJob* job);
// Builds the staging archive when it is not ready, then sends it to every
// destination that has not got it; removes the job once all have. The
// value is the last netmail result (-1: there was nothing to send).
core::Result<int> run_job(Context& ctx, OutboundJob& job);
// Finishes every job an earlier run left, oldest first, and takes in a
// TEMPFILE.ZIP an earlier version left.
core::Halt finish_leftover_jobs(Context& ctx);

// True when a name is a temporary file of ours (never package data).
bool temporary_name(const std::string& name);

}  // namespace league::detail
