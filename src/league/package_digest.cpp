// What the maker put into a package, as one SHA-256 digest read from the
// archive's directory (names, sizes, CRC-32s and times), so that a copy of
// a package is recognised however it travelled: each BBS that passes it on
// only replaces FROMBBS.DAT and its own signature QAX_FC_H.DAT.
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/bytes.h"
#include "league/inbound_detail.h"
#include "league/signature.h"

namespace league {

namespace detail {

namespace {

struct Item {
  std::string name;  // upper case
  uint64_t size = 0;
  uint32_t crc = 0;
  int64_t mtime = 0;
  bool operator<(const Item& o) const {
    return std::tie(name, size, crc, mtime) < std::tie(o.name, o.size, o.crc, o.mtime);
  }
};

std::string upper_ascii(const char* s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void add_u32(crypto_hash_sha256_state* h, uint32_t v) {
  uint8_t b[4];
  core::put_u32(b, v);
  crypto_hash_sha256_update(h, b, sizeof b);
}

void add_u64(crypto_hash_sha256_state* h, uint64_t v) {
  add_u32(h, static_cast<uint32_t>(v));
  add_u32(h, static_cast<uint32_t>(v >> 32));
}

}  // namespace

bool package_digest(const std::string& archive, uint8_t digest[kDigestSize], std::string* error) {
  int code = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    *error = zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  std::vector<Item> items;
  zip_int64_t entries = zip_get_num_entries(za, 0);
  for (zip_int64_t k = 0; k < entries; ++k) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(k), ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      *error = zip_strerror(za);
      zip_discard(za);
      return false;
    }
    Item it;
    it.name = upper_ascii(st.name);
    // Each BBS that passes a package on rewrites these two.
    if (it.name == "FROMBBS.DAT" || it.name == sign::kPasserEntry) continue;
    it.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    it.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    it.mtime = (st.valid & ZIP_STAT_MTIME) ? static_cast<int64_t>(st.mtime) : 0;
    items.push_back(std::move(it));
  }
  zip_discard(za);
  std::sort(items.begin(), items.end());

  crypto_hash_sha256_state h;
  crypto_hash_sha256_init(&h);
  for (const Item& it : items) {
    add_u32(&h, static_cast<uint32_t>(it.name.size()));
    crypto_hash_sha256_update(&h, reinterpret_cast<const unsigned char*>(it.name.data()), it.name.size());
    add_u64(&h, it.size);
    add_u32(&h, it.crc);
    add_u64(&h, static_cast<uint64_t>(it.mtime));
  }
  crypto_hash_sha256_final(&h, digest);
  return true;
}

}  // namespace detail

}  // namespace league
