// The replay window over signed packages (SIGNED.DAT). A maker's created
// time is signed, so it can be trusted to order that maker's packages.
// Mailers do not keep order, and an INBOUND run takes archives in directory
// order, so a package may arrive after a newer one of the same maker: it is
// applied when it was created within the window before the newest one
// applied here and is not one applied before. Older ones are refused.
//
// SIGNED.DAT: "QAXFCRPL", version 1 (16-bit), then records of 43 bytes,
// integers little-endian:
//    0   1  kind: 1 a package applied here, 2 a floor (see add_seen)
//    1   2  maker: BBS number, signed
//    3   8  created: the maker's signed created time, seconds since 1970 UTC
//   11  32  digest: BLAKE2b-256 of the maker's signature entry
#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "league/signature_detail.h"
#include "platform/platform.h"

namespace league::sign {

using core::get_i16;
using core::get_u16;
using core::get_u64;
using core::put_i16;
using core::put_u16;
using core::put_u64;

namespace {

constexpr char kMagic[8] = {'Q', 'A', 'X', 'F', 'C', 'R', 'P', 'L'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 10;
constexpr size_t kRecordSize = 43;
constexpr int64_t kNone = std::numeric_limits<int64_t>::min();

// a + b and a - b for b >= 0, held at the ends of the range instead of
// wrapping: a created time in SIGNED.DAT (or in a member's signature) may
// lie anywhere in it. A bound held at the lowest end is kNone, as it should
// be: no created time lies at or below it.
int64_t plus_held(int64_t a, int64_t b) {
  return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max() : a + b;
}
int64_t minus_held(int64_t a, int64_t b) {
  return a < std::numeric_limits<int64_t>::min() + b ? std::numeric_limits<int64_t>::min() : a - b;
}

// The created time at or below which a package of `maker` is refused;
// kNone when every one may come.
int64_t lower_bound_of(const std::vector<SeenPackage>& seen, int16_t maker, int64_t now) {
  int64_t newest = kNone, floor = kNone;
  for (const SeenPackage& p : seen) {
    if (p.maker != maker) continue;
    if (p.kind == SeenPackage::kFloor)
      floor = std::max(floor, p.created);
    else
      newest = std::max(newest, p.created);
  }
  int64_t bound = floor;
  if (newest != kNone)
    bound = std::max(bound, minus_held(std::min(newest, plus_held(now, kClockAllowance)), kReplayWindow));
  return bound;
}

std::string utc_text(int64_t t) {
  std::tm tm{};
  if (!plat::utc_calendar(t, &tm)) return std::to_string(t);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

}  // namespace

std::string replay_problem(const std::vector<SeenPackage>& seen, int16_t maker, int64_t created, const Hash& digest,
                           int64_t now) {
  for (const SeenPackage& p : seen)
    if (p.kind == SeenPackage::kApplied && p.maker == maker && p.created == created && p.digest == digest)
      return "it repeats a signed package that was applied here before";
  int64_t bound = lower_bound_of(seen, maker, now);
  if (bound != kNone && created <= bound)
    return "it was created " + utc_text(created) + ", not after " + utc_text(bound) +
           ", where the replay window of its maker begins: an old package sent again is not applied";
  return "";
}

void add_seen(std::vector<SeenPackage>* seen, const SeenPackage& applied, int64_t now) {
  const int16_t maker = applied.maker;
  seen->push_back(applied);
  int64_t bound = lower_bound_of(*seen, maker, now);
  // Older packages of this maker are refused by the window itself.
  std::erase_if(*seen, [&](const SeenPackage& p) {
    return p.maker == maker && p.kind == SeenPackage::kApplied && bound != kNone && p.created <= bound;
  });
  std::vector<size_t> mine;
  for (size_t i = 0; i < seen->size(); ++i)
    if ((*seen)[i].maker == maker && (*seen)[i].kind == SeenPackage::kApplied) mine.push_back(i);
  if (mine.size() <= kMaxSeenPerMaker) return;
  // Too many within the window: the oldest are forgotten, and a floor keeps
  // them (and anything older) from being applied again.
  std::sort(mine.begin(), mine.end(), [&](size_t a, size_t b) { return (*seen)[a].created < (*seen)[b].created; });
  size_t drop = mine.size() - kMaxSeenPerMaker;
  int64_t floor = (*seen)[mine[drop - 1]].created;
  std::vector<bool> gone(seen->size(), false);
  for (size_t k = 0; k < drop; ++k) gone[mine[k]] = true;
  for (size_t i = 0; i < seen->size(); ++i)
    if ((*seen)[i].maker == maker && (*seen)[i].kind == SeenPackage::kFloor) gone[i] = true;
  std::vector<SeenPackage> kept;
  for (size_t i = 0; i < seen->size(); ++i)
    if (!gone[i]) kept.push_back((*seen)[i]);
  SeenPackage f;
  f.kind = SeenPackage::kFloor;
  f.maker = maker;
  f.created = std::max(floor, lower_bound_of(*seen, maker, now));
  kept.push_back(f);
  seen->swap(kept);
}

std::string pack_seen(const std::vector<SeenPackage>& seen) {
  std::string out(kHeaderSize + seen.size() * kRecordSize, '\0');
  uint8_t* b = reinterpret_cast<uint8_t*>(out.data());
  std::memcpy(b, kMagic, sizeof kMagic);
  put_u16(b + 8, kVersion);
  uint8_t* r = b + kHeaderSize;
  for (const SeenPackage& p : seen) {
    r[0] = p.kind;
    put_i16(r + 1, p.maker);
    put_u64(r + 3, static_cast<uint64_t>(p.created));
    std::memcpy(r + 11, p.digest.data(), kHashSize);
    r += kRecordSize;
  }
  return out;
}

bool unpack_seen(const std::string& bytes, std::vector<SeenPackage>* seen) {
  seen->clear();
  const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < kHeaderSize || std::memcmp(b, kMagic, sizeof kMagic) != 0 || get_u16(b + 8) != kVersion)
    return false;
  if ((bytes.size() - kHeaderSize) % kRecordSize != 0) return false;
  for (size_t at = kHeaderSize; at < bytes.size(); at += kRecordSize) {
    const uint8_t* r = b + at;
    if (r[0] != SeenPackage::kApplied && r[0] != SeenPackage::kFloor) return false;
    SeenPackage p;
    p.kind = static_cast<SeenPackage::Kind>(r[0]);
    p.maker = get_i16(r + 1);
    p.created = static_cast<int64_t>(get_u64(r + 3));
    std::memcpy(p.digest.data(), r + 11, kHashSize);
    seen->push_back(p);
  }
  return true;
}

}  // namespace league::sign
