// The pieces of signed packages, as pure functions over plain structs: the
// signature entries' format, the entries of a package a signature lists,
// and the replay window. Used by the league's signing and checking, and by
// their tests. See league/signature.h for what travels and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "league/signature.h"

namespace league::sign {

// ---------------------------------------------------------------- the signature entry (signature_format.cpp)

enum class SignatureKind : uint8_t { kMaker = 1, kPasser = 2 };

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
// The entries of the inbound package checked last, if it was `archive`
// (check_package_signatures keeps them for signing the package on).
bool checked_entries(const Context& ctx, const std::string& archive, std::vector<ManifestEntry>* entries);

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

}  // namespace league::sign
