// The pieces of signed packages on their own: key texts and key files, the
// signature entry's format, the entries an archive holds, and the replay
// window.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "league/signature_detail.h"
#include "signature_fixture.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace league::sign;
using tw_test::read_file;
using tw_test::write_file;

namespace {

ManifestEntry entry(const std::string& name, uint64_t size, uint8_t fill) {
  ManifestEntry m;
  m.name = name;
  m.size = size;
  m.hash.fill(fill);
  return m;
}

Signature sample(const SecretKey& key) {
  Signature s;
  s.kind = SignatureKind::kMaker;
  s.signer = 3;
  s.created = 1078470489;
  s.league = "TWL";
  s.entries = {entry("QAX_FC_M.2", 300, 1), entry("QAX_FC_P.DAT", 253, 2), entry("QAX_FC_R.DAT", 40, 3)};
  sign_signature(&s, key);
  return s;
}

TEST(SignatureKeys, KeyTextRoundTripAndRefusals) {
  SecretKey key;
  ASSERT_TRUE(generate_key(&key));
  std::string text = key_text(key.public_key);
  EXPECT_EQ(text.size(), 8u + 64u);
  PublicKey back;
  ASSERT_TRUE(parse_key_text(text, &back));
  EXPECT_EQ(back, key.public_key);
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(parse_key_text(upper, &back));
  EXPECT_EQ(back, key.public_key);
  EXPECT_EQ(link_key_line(key.public_key), "LinkKey " + text);

  for (const std::string& bad :
       {std::string(""), text.substr(8), "ed448:" + text.substr(8), text + "0", text.substr(0, text.size() - 1),
        text.substr(0, 70) + "zz", "ed25519 " + text.substr(8)})
    EXPECT_FALSE(parse_key_text(bad, &back)) << bad;
}

TEST(SignatureKeys, KeyFilesAreCheckedWhole) {
  tw_test::TempDir dir;
  SecretKey key;
  ASSERT_TRUE(generate_key(&key));
  std::string why;
  ASSERT_TRUE(write_new_key_file("QAX_FC.KEY", key, &why)) << why;
  EXPECT_EQ(fs::status("QAX_FC.KEY").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(write_new_key_file("QAX_FC.KEY", key, &why));  // never over an old one
  SecretKey back;
  ASSERT_TRUE(read_key_file("QAX_FC.KEY", &back, &why)) << why;
  EXPECT_EQ(back.public_key, key.public_key);

  const std::string good = read_file("QAX_FC.KEY");
  ASSERT_EQ(good.size(), kKeyFileSize);
  std::string other_public = good;
  other_public[50] ^= 1;
  std::string other_secret = good;
  other_secret[20] ^= 1;
  struct Case {
    std::string bytes;
    const char* why;
  } cases[] = {
      {good.substr(0, 75), "not a key file"},
      {good + "x", "longer than"},
      {"QAXFCKEZ" + good.substr(8), "not a key file"},
      {good.substr(0, 8) + "\x02" + good.substr(9), "another version"},
      {other_public, "damaged"},
      {other_secret, "damaged"},
  };
  for (const Case& c : cases) {
    write_file("BAD.KEY", c.bytes);
    EXPECT_FALSE(read_key_file("BAD.KEY", &back, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(SignatureKeys, OnlyAPrivatePlainFileIsAKeyFile) {
  tw_test::TempDir dir;
  EXPECT_EQ(key_file_exposure("QAX_FC.KEY"), "");  // no key: nothing to hide
  write_file("QAX_FC.KEY", "k");
  using P = fs::perms;
  const struct {
    P perms;
    const char* mode;
  } cases[] = {{P::owner_read | P::owner_write, nullptr},
               {P::owner_read, nullptr},
               {P::owner_read | P::owner_write | P::group_read, "0640"},
               {P::owner_read | P::owner_write | P::others_read, "0604"},
               {P::owner_read | P::owner_write | P::group_write, "0620"}};
  for (const auto& c : cases) {
    fs::permissions("QAX_FC.KEY", c.perms);
    std::string problem = key_file_exposure("QAX_FC.KEY");
    if (!c.mode)
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(std::string("(mode ") + c.mode + ")"), std::string::npos) << problem;
  }
  fs::rename("QAX_FC.KEY", "real.key");
  fs::create_symlink("real.key", "QAX_FC.KEY");
  EXPECT_NE(key_file_exposure("QAX_FC.KEY").find("is a link or no plain file"), std::string::npos);
  std::string why;
  SecretKey key;
  EXPECT_FALSE(read_key_file("QAX_FC.KEY", &key, &why));
}

TEST(SignatureFormat, RoundTripAndEveryByteIsSigned) {
  SecretKey key;
  ASSERT_TRUE(generate_key(&key));
  Signature s = sample(key);
  std::string bytes = pack_signature(s);
  ASSERT_EQ(bytes.size(), kSignatureHeaderSize + 3 * kManifestEntrySize + kSignatureSize);
  Signature back;
  std::string why;
  ASSERT_TRUE(unpack_signature(bytes, &back, &why)) << why;
  EXPECT_EQ(pack_signature(back), bytes);
  EXPECT_TRUE(signature_valid(back, key.public_key));
  EXPECT_EQ(back.key, key.public_key);

  // A change of any byte makes the entry unreadable or its signature invalid.
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string changed = bytes;
    changed[i] ^= 0x20;
    Signature c;
    if (unpack_signature(changed, &c, &why)) {
      EXPECT_FALSE(signature_valid(c, key.public_key)) << "byte " << i;
    }
  }
  // Another key, and the same bytes signed without the domain text, do not count.
  SecretKey other;
  ASSERT_TRUE(generate_key(&other));
  EXPECT_FALSE(signature_valid(back, other.public_key));
  std::string body = bytes.substr(0, bytes.size() - kSignatureSize);
  unsigned char sk[crypto_sign_SECRETKEYBYTES], pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, key.seed);
  crypto_sign_detached(back.signature.data(), nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                       sk);
  EXPECT_FALSE(signature_valid(back, key.public_key));
}

TEST(SignatureFormat, EntriesNotInCanonicalFormAreRefused) {
  SecretKey key;
  ASSERT_TRUE(generate_key(&key));
  const std::string good = pack_signature(sample(key));
  const size_t first_name = kSignatureHeaderSize, second_name = kSignatureHeaderSize + kManifestEntrySize;
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    std::string bytes;
    const char* why;
  } cases[] = {
      {good.substr(0, 100), "not a signature entry"},
      {patched(0, "QAXFCSIH"), "not a signature entry"},
      {patched(8, std::string("\x02\x00", 2)), "format version 2"},
      {patched(10, std::string("\x03", 1)), "kind is unknown"},
      {patched(11, std::string("\x02", 1)), "algorithm is unknown"},
      {patched(58, std::string("\x01\x08", 2)), "more than 2048 entries"},
      {good + "x", "length does not fit"},
      {patched(first_name, "qax_fc_m.2"), "upper case"},
      {patched(first_name, "QAX_FC_Q.DAT"), "ascending order"},
      {patched(second_name, std::string("QAX_FC_M.2\0\0\0", 13)), "ascending order"},  // the same name twice
      {patched(first_name + 20, "X"), "NUL-padded"},
      {patched(first_name, std::string(kNameWidth, '\0')), "upper case"},  // an empty name
      {patched(25, "X"), "league ID"},
      {patched(22, "tWL"), "league ID"},
  };
  for (const Case& c : cases) {
    Signature s;
    std::string why;
    EXPECT_FALSE(unpack_signature(c.bytes, &s, &why)) << c.why;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.why << ": " << why;
  }
}

TEST(SignatureEntries, WhatEachSignatureCoversAndWhatDiffers) {
  std::vector<ManifestEntry> all = {entry("FROMBBS.DAT", 8, 1), entry("INTERBBS.CFG", 90, 2),
                                    entry("QAX_FC_H.DAT", 400, 3), entry("QAX_FC_P.DAT", 253, 4),
                                    entry("QAX_FC_S.DAT", 400, 5)};
  auto names = [](const std::vector<ManifestEntry>& v) {
    std::string out;
    for (const ManifestEntry& m : v) out += m.name + " ";
    return out;
  };
  EXPECT_EQ(names(covered_entries(all, SignatureKind::kMaker)), "INTERBBS.CFG QAX_FC_P.DAT ");
  EXPECT_EQ(names(covered_entries(all, SignatureKind::kPasser)), "FROMBBS.DAT INTERBBS.CFG QAX_FC_P.DAT QAX_FC_S.DAT ");

  const std::vector<ManifestEntry> signed_ = {entry("A.DAT", 1, 1), entry("C.DAT", 3, 3)};
  struct Case {
    std::vector<ManifestEntry> present;
    std::string difference;
  } cases[] = {
      {signed_, ""},
      {{entry("A.DAT", 1, 1)}, "C.DAT is missing"},
      {{entry("A.DAT", 1, 1), entry("B.DAT", 2, 2), entry("C.DAT", 3, 3)}, "B.DAT was added"},
      {{entry("A.DAT", 1, 1), entry("C.DAT", 3, 3), entry("D.DAT", 0, 0)}, "D.DAT was added"},
      {{entry("A.DAT", 2, 1), entry("C.DAT", 3, 3)}, "A.DAT was changed"},
      {{entry("A.DAT", 1, 1), entry("C.DAT", 3, 9)}, "C.DAT was changed"},
  };
  for (const Case& c : cases) EXPECT_EQ(manifest_difference(signed_, c.present), c.difference);
}

// Any honest archiver's order and spelling of the names give one list.
TEST(SignatureEntries, ArchivesListedInCanonicalOrder) {
  tw_test::TempDir dir;
  using signature_test::write_zip;
  write_zip("a.zip", {{"QAX_FC_R.DAT", "r"}, {"qax_fc_p.dat", "players"}, {"FROMBBS.DAT", "1:1/1\n"}});
  write_zip("b.zip", {{"FROMBBS.DAT", "1:1/1\n"}, {"QAX_FC_P.DAT", "players"}, {"QAX_FC_R.DAT", "r"}});
  std::vector<ManifestEntry> a, b;
  std::string why;
  ASSERT_TRUE(hash_archive("a.zip", nullptr, &a, &why)) << why;
  ASSERT_TRUE(hash_archive("b.zip", nullptr, &b, &why)) << why;
  EXPECT_EQ(manifest_difference(a, b), "");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[1].name, "QAX_FC_P.DAT");
  EXPECT_EQ(a[1].size, 7u);

  // A copy unpacked beside is hashed instead of the entry; its size must agree.
  write_file("P.DAT", "PLAYERS");
  ASSERT_TRUE(hash_archive(
      "a.zip", [](const std::string& name) { return name == "QAX_FC_P.DAT" ? std::string("P.DAT") : ""; }, &b, &why));
  EXPECT_EQ(manifest_difference(a, b), "QAX_FC_P.DAT was changed");
  write_file("P.DAT", "short");
  EXPECT_FALSE(hash_archive(
      "a.zip", [](const std::string& name) { return name == "QAX_FC_P.DAT" ? std::string("P.DAT") : ""; }, &b, &why));

  write_zip("twice.zip", {{"QAX_FC_P.DAT", "one"}, {"qax_fc_p.dat", "two"}});
  EXPECT_FALSE(hash_archive("twice.zip", nullptr, &a, &why));
  EXPECT_NE(why.find("same name"), std::string::npos) << why;
  signature_test::Entries crowd;
  for (int i = 0; i < 2049; ++i) crowd.push_back({"E" + std::to_string(i), ""});
  write_zip("crowd.zip", crowd);
  EXPECT_FALSE(hash_archive("crowd.zip", nullptr, &a, &why));
  EXPECT_NE(why.find("2048"), std::string::npos) << why;
  write_zip("big.zip", {{"BIG.DAT", std::string((64 << 20) + 1, '\0')}});
  EXPECT_FALSE(hash_archive("big.zip", nullptr, &a, &why));
  EXPECT_NE(why.find("64 MiB"), std::string::npos) << why;
}

// The replay window: seen packages of one maker, at times counted from T.
TEST(SignatureReplay, TheWindowAndTheRepeats) {
  const int64_t T = 1'800'000'000, day = 24 * 3600;
  Hash a, b, c;
  a.fill(1);
  b.fill(2);
  c.fill(3);
  std::vector<SeenPackage> seen;
  add_seen(&seen, {SeenPackage::kApplied, 3, T, a}, T);
  struct Case {
    int16_t maker;
    int64_t created;
    Hash digest;
    int64_t now;
    const char* problem;  // nullptr: may be applied
  } cases[] = {
      {3, T, a, T, "repeats a signed package"},
      {3, T, b, T, nullptr},                     // another package made in the same second
      {3, T + 60, b, T, nullptr},                // newer
      {3, T - 29 * day, b, T, nullptr},          // late, within the window
      {3, T - 30 * day, b, T, "replay window"},  // as old as the window
      {3, T - 400 * day, b, T, "replay window"},
      {4, T - 400 * day, b, T, nullptr},  // another maker has its own window
  };
  for (const Case& k : cases) {
    std::string p = replay_problem(seen, k.maker, k.created, k.digest, k.now);
    if (!k.problem)
      EXPECT_EQ(p, "") << k.created - T;
    else
      EXPECT_NE(p.find(k.problem), std::string::npos) << k.created - T << ": " << p;
  }
  // A maker whose clock ran far ahead once moves the window only as far as
  // this BBS's clock allows: its packages made after the clock was set
  // right still count.
  std::vector<SeenPackage> ahead;
  add_seen(&ahead, {SeenPackage::kApplied, 3, T + 100 * day, a}, T);
  EXPECT_EQ(replay_problem(ahead, 3, T - 28 * day, b, T), "");
  EXPECT_NE(replay_problem(ahead, 3, T - 30 * day, b, T), "");

  add_seen(&seen, {SeenPackage::kApplied, 3, T + 31 * day, b}, T + 31 * day);
  EXPECT_EQ(seen.size(), 1u) << "what the window refuses anyway is forgotten";
  add_seen(&seen, {SeenPackage::kApplied, 3, T + 31 * day - 3600, c}, T + 31 * day);
  EXPECT_NE(replay_problem(seen, 3, T + 31 * day - 3600, c, T + 31 * day), "");

  std::vector<SeenPackage> back;
  ASSERT_TRUE(unpack_seen(pack_seen(seen), &back));
  EXPECT_EQ(pack_seen(back), pack_seen(seen));
  EXPECT_FALSE(unpack_seen(pack_seen(seen) + "x", &back));
  EXPECT_FALSE(unpack_seen("QAXFCRPL\x02", &back));
}

// A maker that sends more packages within the window than are kept: the
// oldest are forgotten behind a floor, so none of them comes back.
TEST(SignatureReplay, AFloorKeepsForgottenPackagesOut) {
  const int64_t T = 1'800'000'000;
  std::vector<SeenPackage> seen;
  Hash h{};
  for (size_t i = 0; i <= kMaxSeenPerMaker; ++i) {
    h[0] = static_cast<uint8_t>(i);
    h[1] = static_cast<uint8_t>(i >> 8);
    add_seen(&seen, {SeenPackage::kApplied, 3, T + static_cast<int64_t>(i), h}, T + 5000);
  }
  EXPECT_EQ(seen.size(), kMaxSeenPerMaker + 1);  // the kept ones and one floor
  Hash first{};
  EXPECT_NE(replay_problem(seen, 3, T, first, T + 5000).find("replay window"), std::string::npos);
  Hash fresh;
  fresh.fill(0xEE);
  EXPECT_EQ(replay_problem(seen, 3, T + 1, fresh, T + 5000), "");
}

// Created times at the ends of their range (a damaged SIGNED.DAT, or a
// member's clock gone wild) keep the window's arithmetic within its range
// (the sanitizer build checks that it does not overflow).
TEST(SignatureReplay, CreatedTimesAtTheEndsOfTheRange) {
  const int64_t lowest = std::numeric_limits<int64_t>::min(), highest = std::numeric_limits<int64_t>::max();
  Hash h{}, other;
  other.fill(7);
  std::vector<SeenPackage> seen;
  add_seen(&seen, {SeenPackage::kApplied, 3, lowest + 1, h}, 1'800'000'000);
  EXPECT_EQ(replay_problem(seen, 3, lowest + 1, other, 1'800'000'000), "") << "a window that begins below the range";
  EXPECT_NE(replay_problem(seen, 3, lowest + 1, h, 1'800'000'000).find("repeats"), std::string::npos);
  std::vector<SeenPackage> late;
  add_seen(&late, {SeenPackage::kApplied, 3, highest, h}, highest);
  EXPECT_NE(replay_problem(late, 3, highest - kReplayWindow, other, highest), "");
  EXPECT_EQ(replay_problem(late, 3, highest - kReplayWindow + 1, other, highest), "");
}

}  // namespace
