// The inbound signature check on its own: a package's files laid into IN
// as PKUNZIP.EXE leaves them, the archive beside, and the league file's
// LinkKey lines. BBS 2 receives; 1 (the coordinator) and 3 sign.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/league_file.h"
#include "league/signature_detail.h"
#include "league_fixture.h"
#include "signature_fixture.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace league::sign;
using signature_test::Entries;
using signature_test::sign_package;
using signature_test::with_entry;
using signature_test::without_entry;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

// A fixed clock value; the created times of the signatures are measured from it, so every run
// signs the same times.
const long long kNow = league_test::fixed_unix_time();

class SignatureCheck : public league_test::LeagueTest {
 protected:
  // Gives BBSs 1 and 3 fresh keys in k1.key and k3.key and puts each one's LinkKey line after its
  // LinkNumber, so 2 and 4 have no key. The keys array is indexed by BBS number. The text is kept
  // in config_ for tests that edit it.
  void SetUp() override {
    LeagueTest::SetUp();
    std::string keys[4];
    for (int n : {1, 3}) {
      SecretKey key;
      ASSERT_TRUE(generate_key(&key));
      std::string why;
      ASSERT_TRUE(write_new_key_file(key_file(n), key, &why)) << why;
      keys[n] = link_key_line(key.public_key) + "\n";
    }
    config_ = "LinkWith 1:100/1\nLinkName Coordinator\nLinkNumber 1\nLinkHost 2 3\n" + keys[1] +
              "LinkWith 1:100/2\nLinkName Second\nLinkNumber 2\n"
              "LinkWith 1:100/3\nLinkName Third\nLinkNumber 3\n" +
              keys[3] + "LinkWith 1:100/4\nLinkName Fourth\nLinkNumber 4\n";
    league(config_, "1:100/2");
  }
  static std::string key_file(int n) { return "k" + std::to_string(n) + ".key"; }

  // An honest package of BBS 3, sent by 3.
  Entries honest() const {
    // Holds a routing record from origin 3 created a minute before kNow, and messages for both 2
    // and 4. BBS 3 signs as maker and as sender for the league ABC.
    Entries e = {{"FROMBBS.DAT", "1:100/3\n"},
                 {"QAX_FC_R.DAT", signature_test::routing_record(3, kNow - 60)},
                 {"QAX_FC_P.DAT", signature_test::pack_players({signature_test::player("Bob", "Bob B", 3, 1, 5)})},
                 {"QAX_FC_M.2", "messages for BBS 2"},
                 {"QAX_FC_M.4", "messages for BBS 4"}};
    return sign_package(e, key_file(3), 3, key_file(3), 3, kNow - 60, "ABC");
  }

  // The archive in the inbound folder and, in IN, what PKUNZIP.EXE unpacks.
  std::string offer(const Entries& e) {
    // IN is emptied each time, so each case sees only its own files. Only FROMBBS.DAT and those
    // QAX_FC entries that contain .DAT or end in .2 are laid out. The signatures and the messages
    // for BBS 2 land in IN, while QAX_FC_M.4 and other names stay only in the archive.
    fs::remove_all("IN");
    fs::create_directory("IN");
    std::string archive = "inbound/FC020001.ABC";
    signature_test::write_zip(archive, e);
    for (const auto& [name, data] : e)
      if (name == "FROMBBS.DAT" || name.rfind("QAX_FC", 0) == 0) {
        if (name.find(".DAT") != std::string::npos || name.ends_with(".2")) write_file("IN/" + name, data);
      }
    return archive;
  }

  // Returns "" when the package is taken, or else the reason for refusing it. maker goes in as the
  // assumed maker and can come back changed.
  std::string check(const std::string& archive, int16_t sender, int16_t* maker, SignedPackage* out) {
    return check_package_signatures(run.league, archive, sender, maker, out);
  }

  std::string config_;
};

// Every case is offered with 3 as sender and maker, and the expected text is the exact refusal, or
// "" for acceptance. Re-signing with an empty maker key keeps the old maker signature, so a
// changed QAX_FC_M.4 is caught even though it never reaches IN.
TEST_F(SignatureCheck, ReasonsForRefusal) {
  const Entries h = honest();
  Signature s;
  std::string why;
  ASSERT_TRUE(unpack_signature(signature_test::entry_of(h, "QAX_FC_S.DAT"), &s, &why));
  // A copy of the valid maker signature with only its kind switched.
  Signature as_passer = s;
  as_passer.kind = SignatureKind::kPasser;
  struct Case {
    const char* what;
    Entries entries;
    const char* reason;
  } cases[] = {
      {"honest", h, ""},
      {"cut short", with_entry(h, "QAX_FC_S.DAT", signature_test::entry_of(h, "QAX_FC_S.DAT").substr(0, 300)),
       "its maker's signature QAX_FC_S.DAT is damaged (its length does not fit its number of entries)"},
      {"a passer's in the maker's place", with_entry(h, "QAX_FC_S.DAT", pack_signature(as_passer)),
       "its QAX_FC_S.DAT is no maker's signature"},
      {"another league", sign_package(without_entry(h, "QAX_FC_S.DAT"), key_file(3), 3, key_file(3), 3, kNow, "XYZ"),
       "it is signed for the league XYZ, not for this one"},
      {"a message for BBS 4 changed",
       sign_package(with_entry(h, "QAX_FC_M.4", "changed"), "", 0, key_file(3), 3, kNow, "ABC"),
       "it was changed after BBS 3 (Third) signed it (QAX_FC_M.4 was changed)"},
      {"the sender's signature names another",
       sign_package(without_entry(h, "QAX_FC_H.DAT"), "", 0, key_file(3), 9, kNow, "ABC"),
       "its FROMBBS.DAT names BBS 3 (Third), but its sender's signature names BBS 9"},
      {"its sender's claim changed", with_entry(h, "FROMBBS.DAT", "1:100/3 \n"),
       "it was changed after its sender BBS 3 (Third) signed it (FROMBBS.DAT was changed)"},
      {"a file added", with_entry(h, "NOTES.TXT", "added"),
       "it was changed after BBS 3 (Third) signed it (NOTES.TXT was added)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int16_t maker = 3;
    SignedPackage out;
    EXPECT_EQ(check(offer(c.entries), 3, &maker, &out), c.reason);
  }
  int16_t maker = 3;
  SignedPackage out;
  // On acceptance, out is filled from the maker's signature: its signer 3 and its created time
  // kNow - 60.
  ASSERT_EQ(check(offer(h), 3, &maker, &out), "");
  EXPECT_TRUE(out.maker_signed);
  EXPECT_EQ(out.maker, 3);
  EXPECT_EQ(out.created, kNow - 60);
}

// What is applied is what was checked: the files in IN, not the archive.
TEST_F(SignatureCheck, TheUnpackedFilesAreChecked) {
  std::string archive = offer(honest());
  // Only the copy in IN changes; the archive still matches the signature.
  write_file("IN/QAX_FC_P.DAT", signature_test::pack_players({signature_test::player("Bob", "Bob B", 3, 1, 999)}));
  int16_t maker = 3;
  SignedPackage out;
  EXPECT_EQ(check(archive, 3, &maker, &out), "it was changed after BBS 3 (Third) signed it (QAX_FC_P.DAT was changed)");

  archive = offer(honest());
  // A file in IN that the archive does not hold is refused by name.
  write_file("IN/QAX_FC_N.DAT", signature_test::reset_marker());
  EXPECT_EQ(check(archive, 3, &maker, &out), "it changed while it was checked (QAX_FC_N.DAT)");
}

TEST_F(SignatureCheck, LinksWithoutAGoodKey) {
  // Both signatures are dropped, and BBS 4, which has no LinkKey, is named as sender and origin.
  Entries plain = without_entry(without_entry(honest(), "QAX_FC_S.DAT"), "QAX_FC_H.DAT");
  plain = with_entry(plain, "FROMBBS.DAT", "1:100/4\n");
  plain = with_entry(plain, "QAX_FC_R.DAT", signature_test::routing_record(4, kNow));
  // Maker and sender without a LinkKey: as before signatures.
  int16_t maker = 4;
  SignedPackage out;
  EXPECT_EQ(check(offer(plain), 4, &maker, &out), "");
  EXPECT_FALSE(out.maker_signed);

  // A BBS that signs does not take in what it could not sign to pass on.
  Entries huge = with_entry(plain, "QAX_FC_M.4", std::string((64 << 20) + 1, '\0'));
  EXPECT_EQ(check(offer(huge), 4, &maker, &out), "");
  SecretKey own;
  std::string why;
  ASSERT_TRUE(generate_key(&own));
  // With QAX_FC.KEY present this BBS signs, so the same package is now refused; the key is removed
  // again afterwards.
  ASSERT_TRUE(write_new_key_file("QAX_FC.KEY", own, &why));
  EXPECT_EQ(check(offer(huge), 4, &maker, &out), "its entries cannot be checked (it unpacks to more than 64 MiB)");
  EXPECT_EQ(check(offer(plain), 4, &maker, &out), "");
  fs::remove("QAX_FC.KEY");

  // A LinkKey line that holds no key refuses everything of that member.
  std::string broken = config_;
  // Finds BBS 3's LinkKey line, the first one after "LinkNumber 3", and overwrites the four
  // characters after its 16-character prefix.
  size_t at = broken.find("LinkKey ed25519:", broken.find("LinkNumber 3"));
  broken.replace(at + 16, 4, "zzzz");
  league(broken, "1:100/2");
  maker = 3;
  EXPECT_EQ(check(offer(honest()), 3, &maker, &out),
            "the LinkKey of BBS 3 (Third) in INTERBBS.CFG is no key (LEAGUEKEY show prints the right line)");
}

// Without a routing record the maker is its signer, not the member that
// passed it on; files unpacked for the coordinator do not stay.
TEST_F(SignatureCheck, APackageWithoutRoutingRecordIsItsSigners) {
  // FROMBBS.DAT names the coordinator, which signs as sender with k1.key, while BBS 3 signs as
  // maker.
  Entries e = {{"FROMBBS.DAT", "1:100/1\n"}, {"PLAYINFO.DAT", "for the coordinator"}, {"INTERBBS.CFG", "x"}};
  e = sign_package(e, key_file(3), 3, key_file(1), 1, kNow, "ABC");
  std::string archive = offer(e);
  fs::create_directory("IN/UNPACK");
  write_file("IN/UNPACK/INTERBBS.CFG", "x");
  int16_t maker = 1;  // taken from FROMBBS.DAT
  SignedPackage out;
  EXPECT_EQ(check(archive, 1, &maker, &out), "");
  // With no routing record to name the maker, the check replaces the assumed 1 with the signer of
  // the maker signature.
  EXPECT_EQ(maker, 3);
  EXPECT_TRUE(out.maker_signed);
  EXPECT_EQ(out.maker, 3);
  // The check deletes files left in IN/UNPACK.
  EXPECT_FALSE(exists("IN/UNPACK/INTERBBS.CFG"));
}

// Passed on, a package is signed as it was checked when it came in: a copy
// exchanged in the inbound folder meanwhile does not get this BBS's word.
TEST_F(SignatureCheck, APackageIsSignedOnAsItWasChecked) {
  // This BBS, number 2, gets its own key so that make_signature_entries can sign as a passer.
  SecretKey own;
  std::string why;
  ASSERT_TRUE(generate_key(&own));
  ASSERT_TRUE(write_new_key_file("QAX_FC.KEY", own, &why));
  std::string archive = offer(honest());
  int16_t maker = 3;
  SignedPackage out;
  ASSERT_EQ(check(archive, 3, &maker, &out), "");
  // After the check, the archive is replaced by one whose QAX_FC_M.4 differs, and FROMBBS.DAT
  // names this BBS as sender.
  signature_test::write_zip(archive, with_entry(honest(), "QAX_FC_M.4", "exchanged"));
  write_file("FROMBBS.DAT", "1:100/2\n");
  std::string files;
  ASSERT_TRUE(make_signature_entries(run.league, archive, false, &files, &why)) << why;
  // Only the passer signature is made; it is listed with a leading space and its OUTBOUND path.
  EXPECT_EQ(files, " OUTBOUND" DIRSEP "QAX_FC_H.DAT");
  Signature h;
  ASSERT_TRUE(unpack_signature(read_file("OUTBOUND/QAX_FC_H.DAT"), &h, &why)) << why;
  EXPECT_TRUE(signature_valid(h, own.public_key));
  EXPECT_EQ(h.signer, 2);
  std::vector<ManifestEntry> now;
  ASSERT_TRUE(hash_archive(archive, nullptr, &now, &why));
  // The passer signature covers the local FROMBBS.DAT, not the one in the archive, so the local
  // hash is swapped in before comparing.
  std::erase_if(now, [](const ManifestEntry& m) { return m.name == "FROMBBS.DAT"; });
  ManifestEntry sender;
  ASSERT_TRUE(hash_file("FROMBBS.DAT", "FROMBBS.DAT", &sender, &why));
  now.push_back(sender);
  ASSERT_TRUE(sort_manifest(&now));
  // The only difference from the current archive is QAX_FC_M.4, so what was signed is the content
  // as it was checked.
  EXPECT_EQ(manifest_difference(h.entries, covered_entries(now, SignatureKind::kPasser)), "QAX_FC_M.4 was changed");
  remove_signature_entries();
  EXPECT_FALSE(exists("OUTBOUND/QAX_FC_H.DAT"));
}

}  // namespace
