// What a package may change, judged from what the harness put into it
// (never from what the door concluded), and the watch over one INBOUND run
// that holds the run to it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "package_league.h"

namespace tw_fuzz {

// What the harness knows of the package it built.
struct PackageFacts {
  std::vector<PackageEntry> entries;  // as the archive holds them
  SignatureSpec maker, passer;        // key 0: not signed
  bool changed_after_maker = false, changed_after_passer = false;
};

// The members a package may speak for. A package names its sender
// (FROMBBS.DAT) and its maker (the routing record's origin, or the signer
// of a valid maker's signature, or the sender); a member that signs speaks
// only through a valid signature of its own key, one that does not through
// whatever the package names. This BBS never speaks through a package.
class Oracle {
 public:
  Oracle(const LeagueSetup& setup, const PackageFacts& facts);
  // Players, messages and a routing slot of this member may be applied.
  bool may_speak_for(int bbs) const { return makers_.count(bbs) != 0; }
  // INTERBBS.CFG, screens and programs may come: the coordinator made and
  // sent the package.
  bool coordinator_files() const { return coordinator_files_; }
  // The coordinator made it: its reset order may be obeyed.
  bool reset() const { return may_speak_for(1) && setup_.this_bbs != 1; }
  // Every entry's bytes: a message may be delivered at most as often as
  // it stands there.
  const std::string& contents() const { return contents_; }
  std::string describe() const;

 private:
  LeagueSetup setup_;
  PackageFacts facts_;
  std::string contents_;
  std::set<int> senders_;  // members FROMBBS.DAT can name
  std::set<int> makers_;
  bool coordinator_files_ = false;
};

// The data folder, inbound, netmail and BSO folders and everything around
// them before an INBOUND run, to be compared after it.
class RunWatch {
 public:
  explicit RunWatch(const std::vector<PackageEntry>& entries);
  // Fails (tw_fuzz::fail) on anything the oracle does not allow.
  void check(const Oracle& oracle) const;
  // The archive is still in the inbound (kept for the next run).
  bool archive_left_in_inbound() const;
  // The message files of the data folder by name.
  std::map<std::string, std::string> message_files() const;

 private:
  void check_outside() const;
  void check_mail() const;
  void check_players(const Oracle& oracle, const std::string& before, const std::string& after) const;
  void check_messages(const Oracle& oracle, const std::map<std::string, std::string>& after) const;
  void check_routes(const Oracle& oracle, const std::string& after) const;
  void check_coordinator_files(const Oracle& oracle, const std::map<std::string, std::string>& after) const;

  std::map<std::string, std::string> outside_, data_;
  std::set<std::string> inbound_;
  std::vector<std::pair<std::string, bool>> absolute_;  // absolute entry names, and whether they existed
  std::set<std::string> unpacked_names_;                // the entries' file names (capitals) found nowhere but IN
};

}  // namespace tw_fuzz
