// The names under which a league archive may wait in the mailer's inbound.
//
// An archive arrives as FC<...>.<league ID>. When a file of that name is
// still waiting there, the mailer stores the new one under another name:
// binkd adds ".1", ".2", ... ("FC013574.001.1"); binkd with its other
// rename style, and other mailers, change the last character of the
// extension ("FC013574.000"). Such a renamed extension could equally be
// another league's ID (league 000 beside league 001), so it is taken only
// beside its own name, or after its own name was taken in the same run.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace league {

enum class InboundNameKind {
  kNone,       // not an archive of this league
  kOwn,        // FC*.<league ID>
  kNumbered,   // <own name>.<number>
  kRenamedExt  // FC<digits>.<league ID with another last character>
};

struct InboundName {
  InboundNameKind kind = InboundNameKind::kNone;
  std::string own_key;     // the name the archive was sent under, in capitals
  unsigned long copy = 0;  // the number of a numbered copy; the changed character of a renamed one
};

// Pure: what `name` is for the game code (its first two characters) and the
// league ID (its first three). Letters are compared without regard to case.
InboundName classify_inbound_name(const std::string& name, const std::string& game_code, const std::string& league_id);

// Pure: the archives to take of the names in an inbound folder, in the order
// to take them: by the name they were sent under, each first under its own
// name, then its numbered and renamed copies. `taken_own` holds the own
// names (capitals) already taken in this run.
std::vector<std::string> select_inbound_archives(const std::vector<std::string>& names, const std::string& game_code,
                                                 const std::string& league_id, const std::set<std::string>& taken_own);

// The archive search of an INBOUND run: the regular files of the inbound
// folder that select_inbound_archives takes. When those are done the folder is
// looked at again, so a copy the mailer stored meanwhile under a clash name
// is taken in the same run; a name is never given twice.
class InboundArchiveSearch {
 public:
  InboundArchiveSearch(std::string dir, std::string game_code, std::string league_id);
  // The next file name (without the folder); false when none is left.
  bool next(std::string* name);

 private:
  std::string dir_, game_code_, league_id_;
  std::vector<std::string> queue_;
  size_t at_ = 0;
  std::set<std::string> given_;      // exact names given in this run
  std::set<std::string> taken_own_;  // own names (capitals) given in this run
};

}  // namespace league
