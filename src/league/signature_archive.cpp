// The entries of a package as a signature lists them: name (upper case),
// size and BLAKE2b-256 of the content, read from the archive or from the
// files it was unpacked into.
#include <sodium.h>
#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

#include "league/signature_detail.h"

namespace league::sign {

namespace {

// The same bounds as PKUNZIP.EXE's: no honest package comes near them.
constexpr zip_int64_t kMaxEntries = 2048;
// This limit applies to the sum of all declared entry sizes, and hash_file applies it to each file
// it reads.
constexpr uint64_t kMaxTotal = 64ULL * 1024 * 1024;
constexpr size_t kPiece = 65536;

// Checks at compile time that libsodium's default generichash length equals the Hash array size
// that every hashing call below passes.
static_assert(crypto_generichash_BYTES == kHashSize);

std::string zip_open_error(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// Sets *why and returns false, so a caller can write "return fail(...)".
bool fail(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

// Hashes entry i of the archive, which must hold exactly `size` bytes.
bool hash_entry(zip_t* za, zip_uint64_t i, uint64_t size, Hash* hash, std::string* why) {
  zip_file_t* zf = zip_fopen_index(za, i, 0);
  if (!zf) return fail(why, zip_strerror(za));
  crypto_generichash_state h;
  crypto_generichash_init(&h, nullptr, 0, kHashSize);
  std::vector<unsigned char> buf(kPiece);
  uint64_t total = 0;
  bool ok = true;
  // The running total is checked against the declared size after every piece, so an entry whose
  // header understates its size is stopped after at most one piece beyond it.
  for (;;) {
    zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
    if (n < 0) {
      ok = fail(why, zip_file_strerror(zf));
      break;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > size) {
      ok = fail(why, "it holds more data than its declared size");
      break;
    }
    crypto_generichash_update(&h, buf.data(), static_cast<size_t>(n));
  }
  // A close error is reported only when nothing failed before it, so the first reason found is the
  // one kept.
  if (zip_fclose(zf) != 0 && ok) ok = fail(why, "its data is damaged");
  if (ok && total != size) ok = fail(why, "it holds less data than its declared size");
  // The hash state is finalized on every path, but the hash is meaningful only when ok is true.
  crypto_generichash_final(&h, hash->data(), kHashSize);
  return ok;
}

// The declared name and size of entry i; false when it cannot be read or
// is encrypted.
bool entry_facts(zip_t* za, zip_uint64_t i, ManifestEntry* m, std::string* why) {
  zip_stat_t st;
  zip_stat_init(&st);
  // An entry must have both a readable name and a declared size; without them it cannot be listed.
  if (zip_stat_index(za, i, ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
    return fail(why, "an entry cannot be read: " + std::string(zip_strerror(za)));
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    return fail(why, "an entry is encrypted");
  m->name = upper_name(st.name);
  m->size = st.size;
  return true;
}

bool hash_all(zip_t* za, const LocalCopy& local_copy, std::vector<ManifestEntry>* entries, std::string* why) {
  zip_int64_t count = zip_get_num_entries(za, 0);
  // A negative count, meaning libzip could not count the entries, is reported with the same text
  // as too many entries.
  if (count < 0 || count > kMaxEntries) return fail(why, "it holds more than 2048 entries");
  uint64_t total = 0;
  // All declared sizes are checked in a first pass, so an archive that is too large fails before
  // any data is read.
  for (zip_int64_t k = 0; k < count; ++k) {
    ManifestEntry m;
    if (!entry_facts(za, static_cast<zip_uint64_t>(k), &m, why)) return false;
    // Because each size is at most 64 MiB and the running total stays at or below it, the sum
    // cannot overflow. For example, entries of 40 and 30 MiB reach a total of 70 MiB at the second
    // entry and fail.
    if (m.size > kMaxTotal || (total += m.size) > kMaxTotal) return fail(why, "it unpacks to more than 64 MiB");
    entries->push_back(std::move(m));
  }
  for (zip_int64_t k = 0; k < count; ++k) {
    ManifestEntry& m = (*entries)[static_cast<size_t>(k)];
    // When local_copy names an unpacked file, that file, the one that will be applied, is hashed
    // instead of the archive data, and its size must match the declared size.
    std::string copy = local_copy ? local_copy(m.name) : "";
    std::string problem;
    if (!copy.empty()) {
      ManifestEntry local;
      if (!hash_file(copy, m.name, &local, &problem)) return fail(why, m.name + ": " + problem);
      if (local.size != m.size) return fail(why, m.name + " was unpacked with another size than the archive declares");
      m.hash = local.hash;
    } else if (!hash_entry(za, static_cast<zip_uint64_t>(k), m.size, &m.hash, &problem)) {
      return fail(why, m.name + ": " + problem);
    }
  }
  // manifest_difference walks the list in sorted order; a false result here is reported as a
  // duplicate name.
  if (!sort_manifest(entries)) return fail(why, "two of its entries have the same name");
  return true;
}

}  // namespace

bool hash_archive(const std::string& archive, LocalCopy local_copy, std::vector<ManifestEntry>* entries,
                  std::string* why) {
  // Cleared first so no entries from an earlier call mix in; after a failure the list may still
  // hold part of this archive's entries.
  entries->clear();
  if (!start_sodium()) return fail(why, "the cryptography library cannot start");
  int code = 0;
  // ZIP_CHECKCONS has libzip check the archive's consistency when opening it; zip_discard below
  // closes the archive without writing anything.
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) return fail(why, zip_open_error(code));
  bool ok = hash_all(za, local_copy, entries, why);
  zip_discard(za);
  return ok;
}

bool hash_file(const std::string& path, const std::string& name, ManifestEntry* entry, std::string* why) {
  if (!start_sodium()) return fail(why, "the cryptography library cannot start");
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail(why, "cannot be read");
  crypto_generichash_state h;
  crypto_generichash_init(&h, nullptr, 0, kHashSize);
  std::vector<unsigned char> buf(kPiece);
  uint64_t total = 0;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
    total += n;
    // Reading stops once the total passes 64 MiB, which makes ok false below.
    if (total > kMaxTotal) break;
    crypto_generichash_update(&h, buf.data(), n);
  }
  bool ok = !std::ferror(f) && total <= kMaxTotal;
  std::fclose(f);
  crypto_generichash_final(&h, entry->hash.data(), kHashSize);
  if (!ok) return fail(why, total > kMaxTotal ? "it is larger than 64 MiB" : "cannot be read");
  // The name and size are set only on success, while the hash is overwritten on every path.
  entry->name = upper_name(name);
  entry->size = total;
  return true;
}

std::vector<ManifestEntry> covered_entries(const std::vector<ManifestEntry>& all, SignatureKind kind) {
  std::vector<ManifestEntry> out;
  for (const ManifestEntry& m : all) {
    // Both signature kinds skip the passer's own entry. A maker signature also skips FROMBBS.DAT
    // and the maker entry, so it stays valid when the package is passed on.
    if (m.name == kPasserEntry) continue;
    if (kind == SignatureKind::kMaker && (m.name == kSenderEntry || m.name == kMakerEntry)) continue;
    out.push_back(m);
  }
  return out;
}

std::string manifest_difference(const std::vector<ManifestEntry>& signed_entries,
                                const std::vector<ManifestEntry>& present) {
  // Merges two lists sorted by name and returns the first difference found. For example, with
  // signed entries [A, C] and present entries [A, B, C], A matches and then B sorts before C,
  // giving "B was added".
  size_t i = 0, j = 0;
  while (i < signed_entries.size() || j < present.size()) {
    if (j == present.size() || (i < signed_entries.size() && signed_entries[i].name < present[j].name))
      return signed_entries[i].name + " is missing";
    if (i == signed_entries.size() || present[j].name < signed_entries[i].name) return present[j].name + " was added";
    if (signed_entries[i].size != present[j].size || signed_entries[i].hash != present[j].hash)
      return present[j].name + " was changed";
    ++i;
    ++j;
  }
  return "";
}

}  // namespace league::sign
