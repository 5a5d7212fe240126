// Checking the signatures of an inbound package. A member whose link in
// INTERBBS.CFG carries a LinkKey must sign what it makes (QAX_FC_S.DAT) and
// what it passes on (QAX_FC_H.DAT); members without one are treated as
// before. The package's files are unpacked into IN when this runs: what
// will be applied is hashed from those files, the rest from the archive.
#include <sodium.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/dos_text.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/report.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "league/common.h"
#include "league/inbound_detail.h"
#include "league/signature_detail.h"
#include "platform/platform.h"

namespace league::sign {

namespace {

using detail::in_path;

std::string label(const Context& ctx, int16_t bbs) {
  return "BBS " + std::to_string(bbs) + " (" + BbsName(ctx.league(), bbs) + ")";
}

// A member's LinkKey: 0 when it has none, 1 with *key set, -1 when the line
// holds no key.
int link_key(const Context& ctx, int16_t bbs, PublicKey* key) {
  const core::LinkEntry* link = bbs > 0 ? core::find_link_by_number(ctx.league(), bbs) : nullptr;
  if (!link || link->key.empty()) return 0;
  return parse_key_text(link->key, key) ? 1 : -1;
}

std::string bad_key(const Context& ctx, int16_t bbs) {
  return "the LinkKey of " + label(ctx, bbs) + " in INTERBBS.CFG is no key (LEAGUEKEY show prints the right line)";
}

// The member whose key made this signature, 0 when none did.
int16_t true_signer(const Context& ctx, const Signature& s) {
  for (const core::LinkEntry& link : ctx.league().info.links) {
    PublicKey key;
    if (link.bbs_number > 0 && parse_key_text(link.key, &key) && key == s.key && signature_valid(s, key))
      return link.bbs_number;
  }
  return 0;
}

// A signature entry unpacked into IN: 0 when absent, 1 read, -1 damaged.
int load_entry(const char* name, Signature* s, std::string* raw, std::string* why) {
  std::string path = in_path(name);
  if (!plat::file_exists(path)) return 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *why = "it cannot be read";
    return -1;
  }
  raw->assign(kMaxSignatureFileSize + 1, '\0');
  size_t n = std::fread(raw->data(), 1, raw->size(), f);
  std::fclose(f);
  raw->resize(n);
  if (n > kMaxSignatureFileSize) {
    *why = "it is too long";
    return -1;
  }
  return unpack_signature(*raw, s, why) ? 1 : -1;
}

bool has_routing_record() {
  return plat::file_length(in_path(std::string(core::kProgramId) + "_R.DAT")) >=
         static_cast<long long>(kRoutingRecordSize);
}

// The package files PKUNZIP.EXE puts into IN, and the coordinator's files.
bool package_file_name(const Context& ctx, const std::string& name) {
  std::string mine = std::string(core::kProgramId) + "*." + std::to_string(ctx.league().this_bbs_number);
  return name == kSenderEntry || plat::wildcard_match(std::string(core::kProgramId) + "*.DAT", name) ||
         plat::wildcard_match(mine, name);
}

std::string unpacked_copy(const Context& ctx, const std::string& name) {
  std::string path = in_path(name);
  if (package_file_name(ctx, name) && plat::is_regular_file(path)) return path;
  path = in_path("UNPACK" DIRSEP + name);
  return plat::is_regular_file(path) ? path : "";
}

bool listed(const std::vector<ManifestEntry>& all, const std::string& name) {
  for (const ManifestEntry& m : all)
    if (m.name == upper_name(name)) return true;
  return false;
}

// A file unpacked for this package that the archive does not list (it was
// exchanged while this run read it); "" when there is none.
std::string unlisted_file(const Context& ctx, const std::vector<ManifestEntry>& all) {
  for (const std::string& name : plat::find_files(in_path(""), "*.*"))
    if (package_file_name(ctx, upper_name(name)) && !listed(all, name)) return name;
  for (const std::string& name : plat::find_files(in_path("UNPACK"), "*.*"))
    if (!listed(all, name)) return name;
  return "";
}

bool same_league(const Context& ctx, const Signature& s) {
  return upper_name(s.league) == upper_name(ctx.settings().league_id.substr(0, 3));
}

std::string maker_problem(const Context& ctx, int state, const Signature& s, const std::string& why, int16_t maker,
                          const PublicKey& key, const std::vector<ManifestEntry>& all) {
  if (state == 0) return "it is not signed, but its maker " + label(ctx, maker) + " signs its packages";
  if (state < 0) return "its maker's signature " + std::string(kMakerEntry) + " is damaged (" + why + ")";
  if (s.kind != SignatureKind::kMaker) return "its " + std::string(kMakerEntry) + " is no maker's signature";
  if (!signature_valid(s, key)) {
    int16_t other = true_signer(ctx, s);
    if (other != 0) return "it is signed by " + label(ctx, other) + " but claims to be made by " + label(ctx, maker);
    return "its signature is not a valid signature of its maker " + label(ctx, maker);
  }
  if (s.signer != maker)
    return "its signature names BBS " + std::to_string(s.signer) + " as its maker, but it claims to be made by " +
           label(ctx, maker);
  if (!same_league(ctx, s)) return "it is signed for the league " + s.league + ", not for this one";
  std::string changed = manifest_difference(s.entries, covered_entries(all, SignatureKind::kMaker));
  if (!changed.empty()) return "it was changed after " + label(ctx, maker) + " signed it (" + changed + ")";
  return "";
}

std::string passer_problem(const Context& ctx, int state, const Signature& s, const std::string& why, int16_t sender,
                           const PublicKey& key, const std::vector<ManifestEntry>& all) {
  std::string named = "its FROMBBS.DAT names " + label(ctx, sender);
  if (state == 0) return named + ", which signs its packages, but it holds no signature of its sender";
  if (state < 0) return "its sender's signature " + std::string(kPasserEntry) + " is damaged (" + why + ")";
  if (s.kind != SignatureKind::kPasser) return "its " + std::string(kPasserEntry) + " is no sender's signature";
  if (!signature_valid(s, key)) {
    int16_t other = true_signer(ctx, s);
    if (other != 0) return named + ", but it was sent on and signed by " + label(ctx, other);
    return named + ", but its sender's signature is not a valid signature of that member";
  }
  if (s.signer != sender) return named + ", but its sender's signature names BBS " + std::to_string(s.signer);
  if (!same_league(ctx, s)) return "it is signed for the league " + s.league + ", not for this one";
  std::string changed = manifest_difference(s.entries, covered_entries(all, SignatureKind::kPasser));
  if (!changed.empty()) return "it was changed after its sender " + label(ctx, sender) + " signed it (" + changed + ")";
  return "";
}

std::vector<SeenPackage> load_seen(bool report) {
  std::vector<SeenPackage> seen;
  std::string bytes, why;
  std::string path = core::data_path("SIGNED.DAT");
  if (!plat::file_exists(path)) return seen;
  if (!plat::read_private_file(path, 64ULL << 20, &bytes, &why) || !unpack_seen(bytes, &seen)) {
    seen.clear();
    if (report) {
      core::report_error("ERROR: SIGNED.DAT is damaged; the signed packages applied before are forgotten",
                         "`bright red`ERROR: %s is damaged; the signed packages applied before are forgotten.\n\r",
                         path.c_str());
    }
  }
  return seen;
}

Hash digest_of(const std::string& raw) {
  Hash h;
  crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), nullptr, 0);
  return h;
}

// A package without a routing record is its signer's, when the maker's
// signature holds: passed on, its FROMBBS.DAT names the passer.
int16_t claimed_maker(const Context& ctx, int16_t maker, int state, const Signature& s) {
  if (has_routing_record() || state != 1 || s.signer == maker) return maker;
  PublicKey key;
  if (link_key(ctx, s.signer, &key) != 1 || !signature_valid(s, key)) return maker;
  return s.signer;
}

}  // namespace

bool checked_entries(const Context& ctx, const std::string& archive, std::vector<ManifestEntry>* entries) {
  const CheckedEntries& checked = ctx.inbound.checked;
  if (checked.archive.empty() || checked.archive != archive) return false;
  *entries = checked.entries;
  return true;
}

std::string check_package_signatures(Context& ctx, const std::string& archive, int16_t sender, int16_t* maker,
                                     SignedPackage* out) {
  *out = SignedPackage();
  ctx.inbound.checked = CheckedEntries();
  Signature ms, ps;
  std::string mraw, praw, mwhy, pwhy;
  int mstate = load_entry(kMakerEntry, &ms, &mraw, &mwhy);
  int pstate = load_entry(kPasserEntry, &ps, &praw, &pwhy);
  int16_t claimed = claimed_maker(ctx, *maker, mstate, ms);
  if (claimed != *maker) {
    std::string reason = detail::check_maker(ctx.league(), claimed);
    if (!reason.empty()) return reason;
    // Unpacked because its sender was taken for its maker: files for the
    // data directory come only from packages the coordinator made.
    for (const std::string& name : plat::find_files(in_path("UNPACK"), "*.*"))
      if (claimed != 1) plat::remove_file(in_path("UNPACK" DIRSEP + name));
  }
  PublicKey mkey, pkey;
  int mk = link_key(ctx, claimed, &mkey), pk = link_key(ctx, sender, &pkey);
  // This BBS signs what it passes on: a package it could not sign (past the
  // archive limits, damaged) is refused now rather than half applied.
  bool passes_on_signed = plat::file_exists(core::data_path(kKeyFileName));
  if (mk == 0 && pk == 0 && !passes_on_signed) return "";  // as before signatures
  if (mk < 0) return bad_key(ctx, claimed);
  if (pk < 0) return bad_key(ctx, sender);
  od_printf("`cyan`     - Checking signatures\n\r");

  std::vector<ManifestEntry> all;
  std::string why;
  LocalCopy copy = [&ctx](const std::string& name) { return unpacked_copy(ctx, name); };
  if (!hash_archive(archive, copy, &all, &why)) return "its entries cannot be checked (" + why + ")";
  std::string stray = unlisted_file(ctx, all);
  if (!stray.empty()) return "it changed while it was checked (" + detail::shown_text(stray) + ")";
  ctx.inbound.checked = {archive, all};

  if (mk == 1) {
    std::string reason = maker_problem(ctx, mstate, ms, mwhy, claimed, mkey, all);
    if (!reason.empty()) return reason;
    Hash digest = digest_of(mraw);
    reason = replay_problem(load_seen(true), claimed, ms.created, digest, detail::unix_time(ctx));
    if (!reason.empty()) return reason;
    out->maker_signed = true;
    out->maker = claimed;
    out->created = ms.created;
    out->digest = digest;
  }
  if (pk == 1) {
    std::string reason = passer_problem(ctx, pstate, ps, pwhy, sender, pkey, all);
    if (!reason.empty()) return reason;
  }
  *maker = claimed;
  return "";
}

bool remember_signed_package(const Context& ctx, const SignedPackage& package) {
  if (!package.maker_signed) return true;
  std::vector<SeenPackage> seen = load_seen(false);
  SeenPackage p;
  p.maker = package.maker;
  p.created = package.created;
  p.digest = package.digest;
  add_seen(&seen, p, detail::unix_time(ctx));
  // Written whole, or the old record stays.
  std::string path = core::data_path("SIGNED.DAT");
  std::string error;
  if (core::replace_file(path, pack_seen(seen), &error)) return true;
  core::report_error("ERROR: Couldn't write SIGNED.DAT; an old signed package may be applied again",
                     "`bright red`ERROR: Couldn't write %s; an old signed package may be applied again.\n\r",
                     path.c_str());
  return false;
}

}  // namespace league::sign
