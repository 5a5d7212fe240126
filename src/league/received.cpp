// RECEIVED.DAT: the packages this BBS has applied, so that a repeat (a
// mailer delivering an archive twice, a package coming round a ring of
// partners, a peer replaying an old one) is not applied again. Records of
// 42 bytes, oldest first, at most kReceivedEntriesKept of them:
//   0   2  maker: BBS number, signed 16-bit little-endian
//   2   4  created: the routing record's created time (0 without one), signed 32-bit
//   6  32  digest: SHA-256 of what the maker put into the package
//  38   4  applied: when this BBS applied it, seconds since 1970 UTC, signed 32-bit
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/dos_text.h"
#include "core/ids.h"
#include "core/report.h"
#include "doorlib/opendoor.h"
#include "league/inbound_detail.h"

namespace league {

namespace detail {

namespace {

// The whole records of the file; a cut-off tail is damage and is dropped.
std::vector<ReceivedEntry> read_all() {
  std::vector<ReceivedEntry> out;
  FILE* f = std::fopen(received_path().c_str(), "rb");
  if (!f) return out;
  uint8_t b[kReceivedEntrySize];
  while (std::fread(b, 1, sizeof b, f) == sizeof b) {
    ReceivedEntry e;
    unpack_received(b, &e);
    out.push_back(e);
  }
  std::fclose(f);
  return out;
}

bool same_package(const ReceivedEntry& a, const ReceivedEntry& b) {
  return a.maker == b.maker && a.created == b.created && std::memcmp(a.digest, b.digest, kDigestSize) == 0;
}

}  // namespace

void pack_received(const ReceivedEntry& e, uint8_t out[kReceivedEntrySize]) {
  core::put_i16(out, e.maker);
  core::put_i32(out + 2, e.created);
  std::memcpy(out + 6, e.digest, kDigestSize);
  core::put_i32(out + 38, e.applied);
}

void unpack_received(const uint8_t in[kReceivedEntrySize], ReceivedEntry* e) {
  e->maker = core::get_i16(in);
  e->created = core::get_i32(in + 2);
  std::memcpy(e->digest, in + 6, kDigestSize);
  e->applied = core::get_i32(in + 38);
}

std::string received_path() { return core::data_path("RECEIVED.DAT"); }

bool received_before(const ReceivedEntry& e) {
  for (const ReceivedEntry& old : read_all())
    if (same_package(old, e)) return true;
  return false;
}

bool remember_received(const ReceivedEntry& e) {
  std::vector<ReceivedEntry> all = read_all();
  all.push_back(e);
  size_t first = all.size() > kReceivedEntriesKept ? all.size() - kReceivedEntriesKept : 0;

  // Written whole under a temporary name, then renamed into place: a run
  // that stops half-way leaves the old record intact.
  std::string bytes;
  for (size_t i = first; i < all.size(); ++i) {
    uint8_t b[kReceivedEntrySize];
    pack_received(all[i], b);
    bytes.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  std::string path = received_path();
  std::string why;
  bool ok = core::replace_file(path, bytes, &why);
  if (!ok) {
    core::report_error("ERROR: Couldn't write RECEIVED.DAT; a package may be applied again",
                       "`bright red`ERROR: Couldn't write %s; this package may be applied again.\n\r", path.c_str());
  }
  return ok;
}

}  // namespace detail

}  // namespace league
