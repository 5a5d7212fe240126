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
#include <string>
#include <vector>

namespace league {
struct Context;
}

namespace league::sign {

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

// ---------------------------------------------------------------- signing and checking
// (signature_sign.cpp, signature_check.cpp)

// A file of a package: its name, size and hash.
struct ManifestEntry {
  std::string name;  // as in the archive, in upper case
  uint64_t size = 0;
  Hash hash = {};  // BLAKE2b-256 of the content
};

// The entries of the inbound package checked last, kept for signing it on.
struct CheckedEntries {
  std::string archive;
  std::vector<ManifestEntry> entries;
};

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
// valid. A BBS that has a key of its own also refuses a package it could not
// sign to pass on. "" when the package may be applied; else the reason to
// refuse it.
std::string check_package_signatures(Context& ctx, const std::string& archive, int16_t sender, int16_t* maker,
                                     SignedPackage* out);
// Remembers an applied package in SIGNED.DAT (nothing for unsigned ones).
// False when SIGNED.DAT could not be written (reported).
bool remember_signed_package(const Context& ctx, const SignedPackage& package);

// Before FROMBBS.DAT goes into `archive` (a new package, or one passed on):
// with QAX_FC.KEY, writes the signature entries and sets *files to their
// names for PKZIP.EXE (each after a blank); without, "" and nothing signed.
// False (*why) when this BBS has a key but cannot sign.
bool make_signature_entries(const Context& ctx, const std::string& archive, bool new_package, std::string* files,
                            std::string* why);
// Removes the signature entries written for PKZIP.EXE.
void remove_signature_entries();

// The door refuses to run with a secret key others may read: "" when
// QAX_FC.KEY in the data directory is private or missing, else what to
// show and log.
std::string secret_key_problem();

}  // namespace league::sign
