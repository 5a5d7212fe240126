// This BBS's secret league key (QAX_FC.KEY) and the text form of public
// keys in INTERBBS.CFG. Used by the door and by LEAGUEKEY.
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "league/signature.h"
#include "platform/platform.h"

namespace league::sign {

using core::get_u16;
using core::put_u16;

namespace {

// The key file holds an 8-byte magic, a 16-bit version at offset 8, a 16-bit algorithm at 10, the
// 32-byte seed at 12 and the public key at 44.
constexpr char kKeyMagic[8] = {'Q', 'A', 'X', 'F', 'C', 'K', 'E', 'Y'};
constexpr uint16_t kKeyVersion = 1;
constexpr uint16_t kAlgorithmEd25519 = 1;
constexpr const char* kKeyPrefix = "ed25519:";

static_assert(crypto_sign_SEEDBYTES == kKeySize && crypto_sign_PUBLICKEYBYTES == kKeySize);

// Accepts digits of either case, so parse_key_text reads upper- or lower-case hex; -1 marks any
// other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The public key the seed makes.
bool public_key_of(const uint8_t seed[kKeySize], PublicKey* out) {
  // Derives the whole key pair from the seed, keeps only the public half and wipes the expanded
  // secret key before returning; *out is untouched when derivation fails.
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  bool ok = crypto_sign_seed_keypair(pk, sk, seed) == 0;
  sodium_memzero(sk, sizeof sk);
  if (ok) std::memcpy(out->data(), pk, kKeySize);
  return ok;
}

}  // namespace

// Wipes the seed whenever a SecretKey goes out of scope.
SecretKey::~SecretKey() { sodium_memzero(seed, sizeof seed); }

bool start_sodium() { return sodium_init() >= 0; }

bool generate_key(SecretKey* key) {
  if (!start_sodium()) return false;
  // Only the seed is random; the public key is always derived from it, so the two cannot disagree.
  randombytes_buf(key->seed, sizeof key->seed);
  return public_key_of(key->seed, &key->public_key);
}

// Writes the prefix and then two lower-case hex digits per byte, high nibble first: a byte 0x3c
// becomes "3c", so a key gives 8 + 64 = 72 characters.
std::string key_text(const PublicKey& key) {
  static const char digits[] = "0123456789abcdef";
  std::string out = kKeyPrefix;
  for (uint8_t b : key) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

bool parse_key_text(const std::string& text, PublicKey* key) {
  const size_t prefix = std::strlen(kKeyPrefix);
  // Anything but exactly 72 characters is refused, so surrounding spaces must be stripped by the
  // caller.
  if (text.size() != prefix + 2 * kKeySize) return false;
  for (size_t i = 0; i < prefix; ++i) {
    char c = text[i];
    // The prefix is compared case-blind: "ED25519:" is accepted.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kKeyPrefix[i]) return false;
  }
  for (size_t i = 0; i < kKeySize; ++i) {
    int hi = hex_value(text[prefix + 2 * i]), lo = hex_value(text[prefix + 2 * i + 1]);
    // A bad digit returns false with the bytes before it already written into *key.
    if (hi < 0 || lo < 0) return false;
    (*key)[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

std::string link_key_line(const PublicKey& key) { return "LinkKey " + key_text(key); }

std::string pack_key_file(const SecretKey& key) {
  uint8_t b[kKeyFileSize];
  std::memcpy(b, kKeyMagic, sizeof kKeyMagic);
  put_u16(b + 8, kKeyVersion);
  put_u16(b + 10, kAlgorithmEd25519);
  std::memcpy(b + 12, key.seed, kKeySize);
  std::memcpy(b + 44, key.public_key.data(), kKeySize);
  std::string out(reinterpret_cast<char*>(b), sizeof b);
  // Only the stack copy is wiped here; the returned string still holds the seed, and
  // write_new_key_file wipes it after writing.
  sodium_memzero(b, sizeof b);
  return out;
}

bool unpack_key_file(const std::string& bytes, SecretKey* key, std::string* why) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() != kKeyFileSize || std::memcmp(b, kKeyMagic, sizeof kKeyMagic) != 0) {
    *why = "it is not a key file of this door";
    return false;
  }
  if (get_u16(b + 8) != kKeyVersion || get_u16(b + 10) != kAlgorithmEd25519) {
    *why = "it is a key file of another version (" + std::to_string(get_u16(b + 8)) + ")";
    return false;
  }
  if (!start_sodium()) {
    *why = "the cryptography library cannot start";
    return false;
  }
  std::memcpy(key->seed, b + 12, kKeySize);
  PublicKey made;
  // The stored public key must be the one the seed makes, which catches a damaged or altered file.
  if (!public_key_of(key->seed, &made) || std::memcmp(made.data(), b + 44, kKeySize) != 0) {
    *why = "it is damaged (its public key is not the one its secret makes)";
    return false;
  }
  key->public_key = made;
  return true;
}

bool write_new_key_file(const std::string& path, const SecretKey& key, std::string* why) {
  // An existing key file is never overwritten, so a second key cannot silently replace the first.
  if (plat::file_exists(path)) {
    *why = path + " already exists";
    return false;
  }
  int h = plat::create_private_file(path, why);
  if (h < 0) return false;
  std::string bytes = pack_key_file(key);
  // Success needs every byte written and synced; on any failure the file is removed so no partial
  // key is left behind.
  bool ok = plat::write_handle(h, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  if (ok) ok = plat::sync_handle(h);
  if (!ok) *why = plat::last_error_text();
  plat::close_handle(h);
  sodium_memzero(bytes.data(), bytes.size());
  if (!ok) plat::remove_file(path);
  return ok;
}

bool read_key_file(const std::string& path, SecretKey* key, std::string* why) {
  std::string bytes;
  if (!plat::read_private_file(path, kKeyFileSize, &bytes, why)) return false;
  bool ok = unpack_key_file(bytes, key, why);
  sodium_memzero(bytes.data(), bytes.size());
  return ok;
}

std::string key_file_exposure(const std::string& path) {
  unsigned mode = 0;
  bool regular = false;
  if (!plat::entry_permissions(path, &mode, &regular)) return "";
  if (!regular) return path + " is a link or no plain file";
  // Only group and other bits count: mode 0600 passes, while 0640 is reported as "(mode 0640)".
  if ((mode & 077) == 0) return "";
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", mode & 07777);
  return path + " can be read or written by others than its owner (mode " + octal + ")";
}

}  // namespace league::sign
