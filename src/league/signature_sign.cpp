// Signing outbound packages with this BBS's secret key, and the door's
// start-up rule for that key.
#include <string>
#include <vector>

#include "core/dos_text.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/settings.h"
#include "league/common.h"
#include "league/signature_detail.h"
#include "platform/platform.h"

namespace league::sign {

namespace {

using detail::outbound_path;

void warn(const std::string& text) {
  core::report_error("WARNING: " + text, "`bright red`WARNING: %s\n\r", text.c_str());
}

// What INTERBBS.CFG says of this BBS's key, against the key it has.
void compare_with_league_file(const Context& ctx, const PublicKey* own) {
  const core::LinkEntry* me = core::find_link_by_number(ctx.league(), ctx.league().this_bbs_number);
  if (!me || me->key.empty()) return;
  PublicKey listed;
  if (!own)
    warn("INTERBBS.CFG holds a LinkKey for this BBS, but there is no QAX_FC.KEY: the members refuse its packages");
  else if (!parse_key_text(me->key, &listed) || listed != *own)
    warn(
        "QAX_FC.KEY is not the key INTERBBS.CFG names for this BBS: the members refuse its packages "
        "until the coordinator's league file carries its new LinkKey line");
}

// Every name must fit a signature entry.
bool signable(const std::vector<ManifestEntry>& entries, std::string* why) {
  if (entries.size() > kMaxManifestEntries) {
    *why = "the package holds more than 2048 files";
    return false;
  }
  for (const ManifestEntry& m : entries) {
    bool fits = !m.name.empty() && m.name.size() < kNameWidth;
    for (unsigned char c : m.name) fits = fits && c >= 32 && c != 127;
    if (!fits) {
      *why = "the file " + m.name + " has a name no signature can hold";
      return false;
    }
  }
  return true;
}

// Signs the entries a signature of that kind covers and writes it into
// OUTBOUND; adds the written entry to *all.
bool write_signature(const Context& ctx, SignatureKind kind, const SecretKey& key, std::vector<ManifestEntry>* all,
                     std::string* why) {
  Signature s;
  s.kind = kind;
  s.signer = ctx.league().this_bbs_number;
  s.created = detail::unix_time(ctx);
  s.league = ctx.settings().league_id.substr(0, 3);
  s.entries = covered_entries(*all, kind);
  if (!signable(s.entries, why)) return false;
  sign_signature(&s, key);
  const char* name = kind == SignatureKind::kMaker ? kMakerEntry : kPasserEntry;
  std::string path = outbound_path(name);
  std::string error;
  bool ok = core::replace_file(path, pack_signature(s), &error);
  ManifestEntry entry;
  if (!ok || !hash_file(path, name, &entry, why)) {
    *why = "cannot write " + path;
    return false;
  }
  std::erase_if(*all, [&](const ManifestEntry& m) { return m.name == name; });
  all->push_back(entry);
  return sort_manifest(all);
}

}  // namespace

bool make_signature_entries(const Context& ctx, const std::string& archive, bool new_package, std::string* files,
                            std::string* why) {
  files->clear();
  std::string key_path = core::data_path(kKeyFileName);
  if (!plat::file_exists(key_path)) {
    compare_with_league_file(ctx, nullptr);
    return true;
  }
  SecretKey key;
  if (!read_key_file(key_path, &key, why)) {
    *why = std::string(kKeyFileName) + ": " + *why;
    return false;
  }
  compare_with_league_file(ctx, &key.public_key);

  // The entries as the archive will hold them: FROMBBS.DAT as written now.
  // A package passed on is signed as it was checked when it came in, so a
  // copy exchanged in the inbound folder meanwhile does not carry this
  // BBS's signature.
  std::vector<ManifestEntry> all;
  if ((new_package || !checked_entries(ctx, archive, &all)) && !hash_archive(archive, nullptr, &all, why)) {
    *why = archive + ": " + *why;
    return false;
  }
  std::string sender_path = core::data_path(kSenderEntry);
  if (plat::is_regular_file(sender_path)) {
    ManifestEntry sender;
    if (!hash_file(sender_path, kSenderEntry, &sender, why)) return false;
    std::erase_if(all, [](const ManifestEntry& m) { return m.name == kSenderEntry; });
    all.push_back(sender);
    sort_manifest(&all);
  }
  if (new_package && !write_signature(ctx, SignatureKind::kMaker, key, &all, why)) return false;
  if (!write_signature(ctx, SignatureKind::kPasser, key, &all, why)) return false;
  if (new_package) *files += std::string(" OUTBOUND" DIRSEP) + kMakerEntry;
  *files += std::string(" OUTBOUND" DIRSEP) + kPasserEntry;
  return true;
}

void remove_signature_entries() {
  for (const char* name : {kMakerEntry, kPasserEntry}) {
    std::string path = outbound_path(name);
    if (plat::file_exists(path)) plat::remove_file(path);
  }
}

std::string secret_key_problem() {
  std::string exposure = key_file_exposure(core::data_path(kKeyFileName));
  if (exposure.empty()) return "";
  return exposure + "; the door does not run until it is a plain file only its owner may read (chmod 600 " +
         kKeyFileName + ")";
}

}  // namespace league::sign
