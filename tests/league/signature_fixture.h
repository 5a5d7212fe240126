// A league of three BBSs with the real program, its archivers and LEAGUEKEY:
// BBS 1 is the coordinator, 2 and 3 are members; each has its own data
// directory, netmail and inbound folders, and a small mailer carries the
// archives between them. Members that sign made their key with LEAGUEKEY
// new, and the league file every member holds carries their LinkKey lines.
// Helpers read, change and sign archives as a dishonest member would.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "league_fixture.h"
#include "players/record.h"
#include "support/support.h"

namespace signature_test {

using league_test::Entries;

struct Bbs {
  int number = 0;
  std::string address;
  std::string name;
  std::string dir;  // absolute
  bool signs = false;
  std::string key_line;  // "LinkKey ed25519:..." as LEAGUEKEY printed it
  std::string path(const std::string& name_in_dir) const { return dir + "/" + name_in_dir; }
  std::string inbound() const { return dir + "/inbound"; }
  std::string netmail() const { return dir + "/netmail"; }
};

// An archive the mailer carried: who sent it and what it held.
struct Carried {
  int from = 0;
  int to = 0;
  std::string archive;  // its name
  std::vector<std::string> entries;
};

class SignedLeague {
 public:
  // Three BBSs; `signing` says which of 1, 2, 3 make a key.
  void set_up(bool wagon_wheel, const std::vector<bool>& signing);

  // A batch run of QAX_FC in a BBS's data directory; expects exit code 0
  // unless told. What it sent stays in last_screen, the screen it left (rows
  // joined) in last_rendered.
  int batch(const Bbs& b, const std::string& mode, int expected = 0, const std::string& question = "",
            const std::string& answer = "");
  // The mailer: every stored message goes to its destination member, its
  // archive into that member's inbound folder. Returns how many moved.
  int deliver_mail();
  // INBOUND on every BBS and the mailer, until nothing moves.
  void exchange();

  // The players of a BBS as "Real Name (Handle) on BBS n has $w" lines.
  std::string standings(const Bbs& b) const;
  // Writes PLAYER.DAT with the records.
  void write_players(const Bbs& b, const std::vector<players::PlayerRecord>& records) const;
  // Appends a league message to OUT/QAX_FC_M.<to bbs>, as the door's sender does.
  void post(const Bbs& from, int to_bbs, const std::string& from_handle, const std::string& from_real,
            const std::string& to_handle, const std::string& to_real, const std::string& text) const;

  // Every file of a BBS's data directory outside IN, inbound and netmail,
  // the log, FROMBBS.DAT and the daily check's lock file left out.
  std::map<std::string, std::string> snapshot(const Bbs& b) const;
  std::string log(const Bbs& b) const;

  tw_test::TempDir root;
  std::vector<Bbs> bbs;
  std::vector<Carried> carried;
  std::string last_screen;
  std::string last_rendered;
};

players::PlayerRecord player(const std::string& handle, const std::string& real_name, int16_t bbs, int16_t day,
                             uint32_t wealth);
std::string pack_players(const std::vector<players::PlayerRecord>& records);
std::string routing_record(int16_t origin, long long created);
using league_test::reset_marker;
// A league message record, as the door's sender writes it into OUT.
std::string league_message(int16_t from_bbs, const std::string& from_handle, const std::string& from_real,
                           const std::string& to_handle, const std::string& to_real, const std::string& text);

// Archives as a peer's archiver writes them (libzip), and read back whole.
using league_test::write_zip;
Entries read_zip(const std::string& path);
Entries read_zip_bytes(const std::string& bytes);
std::string entry_of(const Entries& e, const std::string& name);
std::vector<std::string> zip_names(const std::string& path);
// The entries with `name` replaced (or added) / removed.
Entries with_entry(Entries e, const std::string& name, const std::string& data);
Entries without_entry(Entries e, const std::string& name);

// Signs a package as a member holding the key file would: its maker's
// signature (signer `maker`) over its content, then its sender's signature
// (signer `sender`) over everything. An empty key file leaves that one out.
Entries sign_package(Entries e, const std::string& maker_key, int16_t maker, const std::string& sender_key,
                     int16_t sender, long long created, const std::string& league = "TWL");

}  // namespace signature_test
