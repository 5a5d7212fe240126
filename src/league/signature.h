// Signed league packages. A member that has a secret key (QAX_FC.KEY, made
// by LEAGUEKEY) signs every package it makes and every package it passes
// on; a receiver checks the signatures of the members whose link in
// INTERBBS.CFG carries a LinkKey. Members without a LinkKey are treated as
// before, so a league can mix signing members with members that run the
// original format.
//
// Two entries travel in a package:
//   QAX_FC_S.DAT  the maker's signature over what the maker put into the
//                 package: every entry but FROMBBS.DAT and the two
//                 signature entries, each by name, size and BLAKE2b-256 of
//                 its content, with the maker's number and created time;
//   QAX_FC_H.DAT  the last passer's signature over every entry but itself,
//                 FROMBBS.DAT and QAX_FC_S.DAT included: who sent it on.
// Passing a package on replaces FROMBBS.DAT and QAX_FC_H.DAT only, so the
// maker's signature stays valid however the package travels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace league_sign {

inline constexpr const char* kKeyFileName = "QAX_FC.KEY";
inline constexpr const char* kMakerEntry = "QAX_FC_S.DAT";
inline constexpr const char* kPasserEntry = "QAX_FC_H.DAT";
inline constexpr const char* kSenderEntry = "FROMBBS.DAT";

constexpr size_t kKeySize = 32;
constexpr size_t kHashSize = 32;
constexpr size_t kSignatureSize = 64;

using PublicKey = std::array<uint8_t, kKeySize>;
using Hash = std::array<uint8_t, kHashSize>;
using SignatureBytes = std::array<uint8_t, kSignatureSize>;

// ---------------------------------------------------------------- keys (signature_key.cpp)

// This BBS's secret key: the Ed25519 seed and the public key made from it.
// The seed is wiped when the object goes.
struct SecretKey {
  uint8_t seed[kKeySize] = {};
  PublicKey public_key = {};
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey();
};

// False only when libsodium cannot start (no usable random source).
bool start_sodium();

// A new random key.
bool generate_key(SecretKey* key);

// The text of a public key in INTERBBS.CFG: "ed25519:" and 64 hex digits.
std::string key_text(const PublicKey& key);
// Reads that text (the prefix and the digits in any case); false when it is
// not one.
bool parse_key_text(const std::string& text, PublicKey* key);
// "LinkKey <key text>", the line LEAGUEKEY prints.
std::string link_key_line(const PublicKey& key);

// QAX_FC.KEY, 76 bytes: "QAXFCKEY", version 1 and algorithm 1 (Ed25519) as
// 16-bit little-endian numbers, the 32-byte seed, the 32-byte public key.
constexpr size_t kKeyFileSize = 76;
std::string pack_key_file(const SecretKey& key);
// False (*why) when the bytes are not a whole key of this version, or the
// public key is not the one the seed makes.
bool unpack_key_file(const std::string& bytes, SecretKey* key, std::string* why);

// Writes a new key file, readable and writable by its owner only; never
// over an existing one. False (*why) when it cannot.
bool write_new_key_file(const std::string& path, const SecretKey& key, std::string* why);
// Reads and checks a key file; never through a link. False (*why) when it
// cannot be read or is damaged.
bool read_key_file(const std::string& path, SecretKey* key, std::string* why);

// Why a key file must not be used: it is a link or no plain file, or
// others than its owner may read or write it. "" when it is private or
// does not exist.
std::string key_file_exposure(const std::string& path);

// ---------------------------------------------------------------- the signature entry (signature_format.cpp)

enum class SignatureKind : uint8_t { kMaker = 1, kPasser = 2 };

struct ManifestEntry {
  std::string name;  // as in the archive, in upper case
  uint64_t size = 0;
  Hash hash = {};  // BLAKE2b-256 of the content
};

struct Signature {
  SignatureKind kind = SignatureKind::kMaker;
  int16_t signer = 0;                  // BBS number of the maker or passer
  int64_t created = 0;                 // when it was signed, seconds since 1970 UTC
  std::string league;                  // the league ID, at most 3 characters
  PublicKey key = {};                  // the signer's public key (only a hint: checks use the LinkKey)
  std::vector<ManifestEntry> entries;  // in ascending order of their names
  SignatureBytes signature = {};
};

constexpr size_t kSignatureHeaderSize = 60;
constexpr size_t kManifestEntrySize = 104;
constexpr size_t kNameWidth = 64;  // names of at most 63 characters
constexpr size_t kMaxManifestEntries = 2048;
constexpr size_t kMaxSignatureFileSize =
    kSignatureHeaderSize + kMaxManifestEntries * kManifestEntrySize + kSignatureSize;

// The file's bytes, the signature last.
std::string pack_signature(const Signature& s);
// False (*why) when the bytes are not a signature entry of this version:
// wrong length, unknown kind or algorithm, names not in canonical form or
// order.
bool unpack_signature(const std::string& bytes, Signature* s, std::string* why);
// What is signed: a domain text, then the file's bytes before the signature.
std::string signed_message(const Signature& s);
void sign_signature(Signature* s, const SecretKey& key);
bool signature_valid(const Signature& s, const PublicKey& key);

// Upper-cases ASCII letters (DOS names).
std::string upper_name(const std::string& name);
// Sorts entries into the canonical order; false when two share a name.
bool sort_manifest(std::vector<ManifestEntry>* entries);

// ---------------------------------------------------------------- entries (signature_archive.cpp)

// Every entry of an archive by name (upper case), size and hash, in
// canonical order. `local_copy` may name a file that holds an entry's
// content as it was unpacked (the hash is then taken from that file, and
// its size must be the declared one); "" reads the entry from the archive.
// Bounded like PKUNZIP.EXE: at most 2048 entries and 64 MiB in all.
using LocalCopy = std::function<std::string(const std::string& upper_name)>;
bool hash_archive(const std::string& archive, LocalCopy local_copy, std::vector<ManifestEntry>* entries,
                  std::string* why);
bool hash_file(const std::string& path, const std::string& name, ManifestEntry* entry, std::string* why);

// The entries a signature of that kind covers, from all the package's entries.
std::vector<ManifestEntry> covered_entries(const std::vector<ManifestEntry>& all, SignatureKind kind);
// "" when `signed_entries` are exactly `present`; else which entry differs.
std::string manifest_difference(const std::vector<ManifestEntry>& signed_entries,
                                const std::vector<ManifestEntry>& present);

// ---------------------------------------------------------------- replays (signature_replay.cpp)

// The signed packages applied here, in SIGNED.DAT. A package is refused when
// its maker's created time is not newer than the newest one applied from
// that maker less the replay window, or when it is one applied before.
constexpr int64_t kReplayWindow = 30LL * 24 * 3600;
// A created time ahead of this BBS's clock counts at most this far ahead.
constexpr int64_t kClockAllowance = 24LL * 3600;
constexpr size_t kMaxSeenPerMaker = 4096;

struct SeenPackage {
  enum Kind : uint8_t { kApplied = 1, kFloor = 2 } kind = kApplied;
  int16_t maker = 0;
  int64_t created = 0;
  Hash digest = {};  // of the maker's signature entry
};

// "" when a package of `maker` created at `created` with this digest may be
// applied; else why not.
std::string replay_problem(const std::vector<SeenPackage>& seen, int16_t maker, int64_t created, const Hash& digest,
                           int64_t now);
// Adds an applied package and drops what the window no longer needs.
void add_seen(std::vector<SeenPackage>* seen, const SeenPackage& applied, int64_t now);

std::string pack_seen(const std::vector<SeenPackage>& seen);
bool unpack_seen(const std::string& bytes, std::vector<SeenPackage>* seen);

// ---------------------------------------------------------------- the league's use (signature_check.cpp,
// signature_sign.cpp)

// What the inbound check learnt of a package signed by its maker, to be
// remembered once the package is applied.
struct SignedPackage {
  bool maker_signed = false;
  int16_t maker = 0;
  int64_t created = 0;
  Hash digest = {};
};

// Checks the signatures of an inbound package whose files are unpacked into
// IN (and IN/UNPACK), against the LinkKey lines of the maker and of the
// sender. *maker is the routing record's origin (or the sender); a package
// without a routing record is its signer's when its maker's signature is
// valid. "" when the package may be applied; else the reason to refuse it.
std::string check_package_signatures(const std::string& archive, int16_t sender, int16_t* maker, SignedPackage* out);
// Remembers an applied package in SIGNED.DAT (nothing for unsigned ones).
void remember_signed_package(const SignedPackage& package);

// Before FROMBBS.DAT goes into `archive` (a new package, or one passed on):
// with QAX_FC.KEY, writes the signature entries and sets *files to their
// names for PKZIP.EXE (each after a blank); without, "" and nothing signed.
// False (*why) when this BBS has a key but cannot sign.
bool make_signature_entries(const std::string& archive, bool new_package, std::string* files, std::string* why);
// Removes the signature entries written for PKZIP.EXE.
void remove_signature_entries();

// The door refuses to run with a secret key others may read: "" when
// QAX_FC.KEY in the data directory is private or missing, else what to
// show and log.
std::string secret_key_problem();

}  // namespace league_sign
