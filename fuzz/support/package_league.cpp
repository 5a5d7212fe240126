/*
 * Builds the package harness's fixed league and the packages its peers send. Keys are made once,
 * on the first member_key call, and shared by every later call. write_data_folder lays out a data
 * folder from league_file, packed player and routing records, a message, a screen and, when this
 * BBS signs, its key file. sign_entries runs add_signature for the maker and then for the passer,
 * so the passer's manifest lists the maker's signature entry. zip_archive then packs the entries
 * through libzip in a scratch file and returns the archive's bytes.
 */
#include "package_league.h"

#include <sodium.h>
#include <zip.h>

#include <cstdio>
#include <memory>

#include "core/bytes.h"
#include "fuzz_support.h"
#include "league/league.h"
#include "league/signature_detail.h"
#include "messages/records.h"
#include "players/record.h"

namespace tw_fuzz {

namespace {

using league::sign::ManifestEntry;
using league::sign::SecretKey;
using league::sign::Signature;
using league::sign::SignatureKind;

// Slot 0 is unused: members 1 to 3 and the stranger (kStranger) each get a seed and a matching
// public key. A failed sodium_init stops the harness through fail.
struct Keys {
  SecretKey key[kStranger + 1];
  Keys() {
    if (sodium_init() < 0) fail("libsodium cannot start");
    for (int m = 1; m <= kStranger; ++m) {
      // Seed byte i of member m is i*7 + m*31 cut to 8 bits, so member 2's byte 1 is 7 + 62 = 69;
      // the same keys come back on every run.
      for (size_t i = 0; i < league::sign::kKeySize; ++i) key[m].seed[i] = static_cast<uint8_t>(i * 7 + m * 31);
      uint8_t full[crypto_sign_SECRETKEYBYTES];
      crypto_sign_seed_keypair(key[m].public_key.data(), full, key[m].seed);
      // Only the seed and the public key are kept; the full secret key is wiped once the public
      // key is made.
      sodium_memzero(full, sizeof full);
    }
  }
};

// Returns exactly kPlayerRecordSize packed bytes, so records can be concatenated into PLAYER.DAT;
// `number` should match the record's place in that file.
std::string packed_player(const char* handle, const char* real_name, int16_t bbs, int16_t day, uint32_t wealth,
                          int16_t number) {
  players::PlayerRecord r;
  core::set_field(r.handle, sizeof r.handle, handle);
  core::set_field(r.real_name, sizeof r.real_name, real_name);
  r.bbs_number = bbs;
  r.last_day = day;
  r.wealth = wealth;
  r.record_number = number;
  uint8_t b[players::kPlayerRecordSize];
  players::pack_player(r, b);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

std::string routing_record(int16_t origin, long long created) {
  league::RoutingRecord r;
  core::set_field(r.date, sizeof r.date, "03/05/26");
  core::set_field(r.time, sizeof r.time, "06:58:09");
  // `created` is narrowed to 32 bits for the record.
  r.created = static_cast<int32_t>(created);
  core::set_field(r.version, sizeof r.version, "1.10");
  r.origin = origin;
  uint8_t b[league::kRoutingRecordSize];
  league::pack_routing_record(r, b);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// Size, and an unkeyed libsodium generic hash of the bytes as long as m.hash; the name is taken in
// capitals, so names differing only in case collide.
ManifestEntry manifest_entry(const PackageEntry& e) {
  ManifestEntry m;
  m.name = league::sign::upper_name(e.name);
  m.size = e.bytes.size();
  crypto_generichash(m.hash.data(), m.hash.size(), reinterpret_cast<const unsigned char*>(e.bytes.data()),
                     e.bytes.size(), nullptr, 0);
  return m;
}

// Adds (or replaces) the signature entry of that kind; false when the
// entries cannot be listed in one.
bool add_signature(std::vector<PackageEntry>* entries, SignatureKind kind, const SignatureSpec& spec) {
  const char* name = kind == SignatureKind::kMaker ? league::sign::kMakerEntry : league::sign::kPasserEntry;
  // Any earlier entry of this signature's name, in any case, is dropped first, so signing again
  // replaces it. On a false return below, that entry stays removed.
  std::erase_if(*entries, [name](const PackageEntry& e) { return league::sign::upper_name(e.name) == name; });
  Signature s;
  s.kind = kind;
  s.signer = spec.signer;
  s.created = spec.created;
  s.league = spec.league;
  s.key = member_key(spec.key).public_key;
  for (const PackageEntry& e : *entries) {
    std::string upper = league::sign::upper_name(e.name);
    // FROMBBS.DAT stays out of the maker's manifest; the passer's manifest includes it and the
    // maker's signature entry.
    if (kind == SignatureKind::kMaker && upper == league::sign::kSenderEntry) continue;
    // An empty name, or one of kNameWidth characters or more, cannot be listed, so the whole
    // signature is refused.
    if (upper.empty() || upper.size() >= league::sign::kNameWidth) return false;
    s.entries.push_back(manifest_entry(e));
  }
  if (!league::sign::sort_manifest(&s.entries)) return false;
  league::sign::sign_signature(&s, member_key(spec.key));
  entries->push_back({name, league::sign::pack_signature(s), false});
  return true;
}

}  // namespace

// Out-of-range numbers, 0 included, get the stranger's key.
const SecretKey& member_key(int member) {
  static const Keys keys;
  return keys.key[member >= 1 && member <= kStranger ? member : kStranger];
}

std::string member_address(int member) { return "1:1/" + std::to_string(member); }

std::string member_name(int member) {
  static const char* const kNames[] = {"", "Coordinator Board", "Second Board", "Third Board"};
  // Index 0 of kNames is never used; anything outside 1 to kMembers, the stranger too, is
  // "Stranger".
  return member >= 1 && member <= kMembers ? kNames[member] : "Stranger";
}

std::string league_file(const LeagueSetup& setup) {
  std::string text = "Check_For_Dupes TRUE\r\n";
  for (int m = 1; m <= kMembers; ++m) {
    text += "LinkWith " + member_address(m) + "\r\nLinkName " + member_name(m) + "\r\nLinkNumber " + std::to_string(m) +
            "\r\n";
    // Only the coordinator's link names the other two members as hosts.
    if (m == 1) text += "LinkHost 2 3\r\n";
    if (setup.signs[m]) text += league::sign::link_key_line(member_key(m).public_key) + "\r\n";
  }
  return text;
}

void write_data_folder(const std::string& dir, const LeagueSetup& setup) {
  const int16_t me = static_cast<int16_t>(setup.this_bbs);
  // Carla's BBS: 2 when this BBS is 1, else 1, so she always belongs to a member other than this
  // one.
  const int16_t other = me == 1 ? 2 : 1;
  write_file(dir + "INTERBBS.CFG", league_file(setup));
  write_file(
      dir + "PLAYER.DAT",
      packed_player("Ada", "Ada Lovelace", me, 3, 1234, 0) + packed_player("Bobby", "Robert Tables", 3, 2, 99, 1) +
          packed_player("Deleted", "Gone Player", 3, 1, 5, 2) + packed_player("Cy", "Cyrus Smith", 3, 3, 4000, 3) +
          packed_player("Old", "Old Timer", 0, 3, 50, 4) + packed_player("Carla", "Carla Other", other, 2, 700, 5));
  messages::PlayerMessage m;
  m.sender_handle = "Bobby";
  m.sender_real_name = "Robert Tables";
  m.sender_bbs = 3;
  m.text = "See you at the tables.";
  write_file(dir + "0.MSG", messages::pack_player_message(m));
  // All slots are zeros except slot 3, which holds BBS 3's record, created one day (86400 s)
  // before kNow.
  std::string routes(257 * league::kRoutingRecordSize, '\0');
  routes.replace(3 * league::kRoutingRecordSize, league::kRoutingRecordSize, routing_record(3, kNow - 86400));
  write_file(dir + "ROUTEINF.DAT", routes);
  write_file(dir + "CURRENT.DAY", std::string("\x03\x00", 2));
  write_file(dir + "QAX_12.ANS", "The screen this BBS shows.\r\n");
  if (setup.signs[setup.this_bbs]) {
    std::string why;
    if (!league::sign::write_new_key_file(dir + league::sign::kKeyFileName, member_key(setup.this_bbs), &why))
      fail("cannot write QAX_FC.KEY: %s", why.c_str());
  }
}

bool sign_entries(std::vector<PackageEntry>* entries, const SignatureSpec& maker, const SignatureSpec& passer) {
  // A key of 0 leaves that signature out. The maker signs first, so the passer covers the maker's
  // entry. A false return can leave the entries partly changed.
  if (maker.key != 0 && !add_signature(entries, SignatureKind::kMaker, maker)) return false;
  if (passer.key != 0 && !add_signature(entries, SignatureKind::kPasser, passer)) return false;
  return true;
}

std::string zip_archive(const std::vector<PackageEntry>& entries, bool stored) {
  std::string path = scratch() + "/package.zip";
  // The previous archive goes first, so a stale file is never read back.
  std::remove(path.c_str());
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) fail("libzip cannot make an archive");
  for (const PackageEntry& e : entries) {
    // A final argument of 0 means libzip does not free the buffer; e.bytes must stay alive until
    // zip_close, which the caller's const vector ensures.
    zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
    zip_int64_t i = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW) : -1;
    if (i < 0) {
      zip_source_free(src);
      // zip_file_add refuses a name already in the archive, so later entries of a repeated name
      // are left out rather than failing the build.
      continue;  // a name libzip takes only once
    }
    zip_uint64_t at = static_cast<zip_uint64_t>(i);
    zip_set_file_compression(za, at, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    zip_file_set_mtime(za, at, static_cast<time_t>(kNow - 3600), 0);
    // Mode 0120777 in the upper 16 bits of the external attributes marks the entry as a Unix
    // symbolic link.
    if (e.link) zip_file_set_external_attributes(za, at, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
  }
  if (zip_close(za) != 0) {
    // zip_close leaves the handle open when it fails, so zip_discard frees it before fail.
    zip_discard(za);
    fail("libzip cannot write the archive");
  }
  std::string bytes = read_file(path);
  std::remove(path.c_str());
  return bytes;
}

}  // namespace tw_fuzz
