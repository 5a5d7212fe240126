// Signed packages: the signature entries QAX_FC_S.DAT and QAX_FC_H.DAT, the
// LinkKey text of INTERBBS.CFG, the record of signed packages SIGNED.DAT and
// the key file QAX_FC.KEY. Input: those four, separated by kPartSeparator.
// What the readers take must be in its one canonical form: packed again it
// gives the bytes (or text) it was read from.
#include "league/signature.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "league/signature_detail.h"

using namespace league::sign;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = start_sodium();
  if (!started) tw_fuzz::fail("libsodium cannot start");
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 4);
  std::string why;

  Signature s;
  if (unpack_signature(parts[0], &s, &why)) {
    if (pack_signature(s) != parts[0]) tw_fuzz::fail("a signature entry reads back otherwise");
    signature_valid(s, s.key);
  }

  PublicKey key;
  if (parse_key_text(parts[1], &key)) {
    PublicKey again;
    if (!parse_key_text(key_text(key), &again) || again != key) tw_fuzz::fail("a LinkKey reads back otherwise");
  }

  std::vector<SeenPackage> seen;
  if (unpack_seen(parts[2], &seen)) {
    if (pack_seen(seen) != parts[2]) tw_fuzz::fail("SIGNED.DAT reads back otherwise");
    replay_problem(seen, 2, 1772694489, Hash{}, 1772694489);
  }

  SecretKey secret;
  if (unpack_key_file(parts[3], &secret, &why) && pack_key_file(secret) != parts[3])
    tw_fuzz::fail("a key file reads back otherwise");
  return 0;
}
