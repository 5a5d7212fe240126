// The league of the package harness: three members at 1:1/1 (the
// coordinator), 1:1/2 and 1:1/3, each with a fixed Ed25519 key, and a
// stranger with a key of its own; the data folder this BBS starts from;
// and packages as a peer makes them (entries, signatures, a ZIP archive
// written by libzip).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/signature.h"

namespace tw_fuzz {

constexpr int kMembers = 3;
constexpr int kStranger = 4;            // a key that belongs to no member
constexpr long long kNow = 1772694489;  // the league's clock: 5 March 2026
inline constexpr const char* kLeagueId = "001";

// The secret key of member 1 to 3, or of the stranger (4).
const league::sign::SecretKey& member_key(int member);
std::string member_address(int member);  // "1:1/<member>"
std::string member_name(int member);

struct LeagueSetup {
  int this_bbs = 2;               // 1: this BBS is the coordinator
  bool signs[kMembers + 1] = {};  // by member number: its link carries a LinkKey
};

// INTERBBS.CFG of the league: every member, LinkHost lines making all of
// them partners, LinkKey lines for the members that sign.
std::string league_file(const LeagueSetup& setup);

// The data folder this BBS starts from, written into `dir` (with its
// separator): INTERBBS.CFG, PLAYER.DAT (players of this BBS, of others, a
// deleted record, one who joined before the league file), a message file,
// ROUTEINF.DAT, CURRENT.DAY, a screen file the coordinator may replace, and
// QAX_FC.KEY when this BBS signs.
void write_data_folder(const std::string& dir, const LeagueSetup& setup);

// An entry of a package.
struct PackageEntry {
  std::string name;
  std::string bytes;
  bool link = false;  // a Unix symbolic link to `bytes`
};

// What a signature over the entries says.
struct SignatureSpec {
  int key = 0;  // 0: none; 1 to 3 a member's key, 4 the stranger's
  int16_t signer = 0;
  long long created = 0;
  std::string league = kLeagueId;
};

// Signs the entries as a peer does: the maker's signature QAX_FC_S.DAT over
// every entry but FROMBBS.DAT and the two signatures, then the passer's
// QAX_FC_H.DAT over every entry but itself. False when the entries cannot
// be signed (two of the same name, a name no signature holds).
bool sign_entries(std::vector<PackageEntry>* entries, const SignatureSpec& maker, const SignatureSpec& passer);

// A ZIP archive of the entries, as libzip writes it (deflated unless
// `stored`), every entry with the same fixed time.
std::string zip_archive(const std::vector<PackageEntry>& entries, bool stored);

}  // namespace tw_fuzz
