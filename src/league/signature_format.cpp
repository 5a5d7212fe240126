// The signature entries QAX_FC_S.DAT and QAX_FC_H.DAT, packed field by
// field, integers little-endian:
//    0   8  "QAXFCSIG"
//    8   2  format version, 1
//   10   1  kind: 1 the maker's (QAX_FC_S.DAT), 2 the passer's (QAX_FC_H.DAT)
//   11   1  algorithm: 1 Ed25519 over BLAKE2b-256 entry hashes
//   12   2  signer: BBS number, signed
//   14   8  created: seconds since 1970 UTC, signed
//   22   4  league ID, upper case, NUL-padded
//   26  32  the signer's public key
//   58   2  number of entries n, at most 2048
//   60      n entries of 104 bytes, in ascending byte order of their names:
//            0  64  name in upper case, NUL-padded (at most 63 characters)
//           64   8  size in bytes
//           72  32  BLAKE2b-256 of the content
//   60+104n  64  Ed25519 signature over the domain text (with its NUL) and
//                the bytes before the signature
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "league/signature_detail.h"

namespace league::sign {

using core::get_i16;
using core::get_u16;
using core::get_u64;
using core::put_i16;
using core::put_u16;
using core::put_u64;

namespace {

constexpr char kMagic[8] = {'Q', 'A', 'X', 'F', 'C', 'S', 'I', 'G'};
constexpr uint16_t kVersion = 1;
constexpr uint8_t kAlgorithm = 1;
constexpr size_t kLeagueWidth = 4;
// Keeps a signature of these packages from counting as a signature of
// anything else made with the same key.
constexpr char kDomain[] = "Tarnwick league package signature, version 1";

static_assert(crypto_sign_BYTES == kSignatureSize);

bool canonical_name(const std::string& name) {
  if (name.empty() || name.size() >= kNameWidth) return false;
  for (unsigned char c : name)
    if (c < 32 || c == 127 || (c >= 'a' && c <= 'z')) return false;
  return true;
}

// The bytes before the signature.
std::string body(const Signature& s) {
  std::string out(kSignatureHeaderSize + s.entries.size() * kManifestEntrySize, '\0');
  uint8_t* b = reinterpret_cast<uint8_t*>(out.data());
  std::memcpy(b, kMagic, sizeof kMagic);
  put_u16(b + 8, kVersion);
  b[10] = static_cast<uint8_t>(s.kind);
  b[11] = kAlgorithm;
  put_i16(b + 12, s.signer);
  put_u64(b + 14, static_cast<uint64_t>(s.created));
  std::string league = upper_name(s.league.substr(0, kLeagueWidth - 1));
  std::memcpy(b + 22, league.data(), league.size());
  std::memcpy(b + 26, s.key.data(), kKeySize);
  put_u16(b + 58, static_cast<uint16_t>(s.entries.size()));
  uint8_t* e = b + kSignatureHeaderSize;
  for (const ManifestEntry& m : s.entries) {
    std::memcpy(e, m.name.data(), std::min(m.name.size(), kNameWidth - 1));
    put_u64(e + 64, m.size);
    std::memcpy(e + 72, m.hash.data(), kHashSize);
    e += kManifestEntrySize;
  }
  return out;
}

bool fail(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

bool unpack_entries(const uint8_t* e, size_t n, Signature* s, std::string* why) {
  s->entries.clear();
  for (size_t i = 0; i < n; ++i, e += kManifestEntrySize) {
    ManifestEntry m;
    const char* name = reinterpret_cast<const char*>(e);
    m.name.assign(name, strnlen(name, kNameWidth));
    for (size_t k = m.name.size(); k < kNameWidth; ++k)
      if (e[k] != 0) return fail(why, "an entry name is not NUL-padded");
    if (!canonical_name(m.name)) return fail(why, "an entry name is not in upper case or holds control characters");
    if (!s->entries.empty() && !(s->entries.back().name < m.name))
      return fail(why, "its entries are not in ascending order of their names");
    m.size = get_u64(e + 64);
    std::memcpy(m.hash.data(), e + 72, kHashSize);
    s->entries.push_back(std::move(m));
  }
  return true;
}

}  // namespace

std::string upper_name(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool sort_manifest(std::vector<ManifestEntry>* entries) {
  std::sort(entries->begin(), entries->end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.name < b.name; });
  for (size_t i = 1; i < entries->size(); ++i)
    if ((*entries)[i - 1].name == (*entries)[i].name) return false;
  return true;
}

std::string pack_signature(const Signature& s) {
  std::string out = body(s);
  out.append(reinterpret_cast<const char*>(s.signature.data()), kSignatureSize);
  return out;
}

bool unpack_signature(const std::string& bytes, Signature* s, std::string* why) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < kSignatureHeaderSize + kSignatureSize || std::memcmp(b, kMagic, sizeof kMagic) != 0)
    return fail(why, "it is not a signature entry");
  if (get_u16(b + 8) != kVersion) return fail(why, "it is of format version " + std::to_string(get_u16(b + 8)));
  if (b[10] != static_cast<uint8_t>(SignatureKind::kMaker) && b[10] != static_cast<uint8_t>(SignatureKind::kPasser))
    return fail(why, "its kind is unknown");
  if (b[11] != kAlgorithm) return fail(why, "its algorithm is unknown");
  size_t n = get_u16(b + 58);
  if (n > kMaxManifestEntries) return fail(why, "it lists more than 2048 entries");
  if (bytes.size() != kSignatureHeaderSize + n * kManifestEntrySize + kSignatureSize)
    return fail(why, "its length does not fit its number of entries");
  s->kind = static_cast<SignatureKind>(b[10]);
  s->signer = get_i16(b + 12);
  s->created = static_cast<int64_t>(get_u64(b + 14));
  const char* league = reinterpret_cast<const char*>(b + 22);
  s->league.assign(league, strnlen(league, kLeagueWidth - 1));
  for (size_t k = s->league.size(); k < kLeagueWidth; ++k)
    if (b[22 + k] != 0) return fail(why, "its league ID is longer than 3 characters or not NUL-padded");
  if (s->league != upper_name(s->league)) return fail(why, "its league ID is not in upper case");
  std::memcpy(s->key.data(), b + 26, kKeySize);
  if (!unpack_entries(b + kSignatureHeaderSize, n, s, why)) return false;
  std::memcpy(s->signature.data(), b + kSignatureHeaderSize + n * kManifestEntrySize, kSignatureSize);
  // What is verified is made again from the fields: it must be these very
  // bytes, or two entries could share one signature.
  if (body(*s) != bytes.substr(0, bytes.size() - kSignatureSize)) return fail(why, "it is not in canonical form");
  return true;
}

std::string signed_message(const Signature& s) { return std::string(kDomain, sizeof kDomain) + body(s); }

void sign_signature(Signature* s, const SecretKey& key) {
  s->key = key.public_key;
  std::string message = signed_message(*s);
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, key.seed);
  crypto_sign_detached(s->signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), sk);
  sodium_memzero(sk, sizeof sk);
}

bool signature_valid(const Signature& s, const PublicKey& key) {
  if (!start_sodium()) return false;
  std::string message = signed_message(s);
  return crypto_sign_verify_detached(s.signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

}  // namespace league::sign
