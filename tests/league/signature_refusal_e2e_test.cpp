// Signed packages that must be refused, end to end: forged coordinator
// packages, honest packages changed on the way, replays, and the rules that
// keep the secret key secret. Every member of the three-BBS league signs
// (partner links: 1 hosts 2, 2 hosts 3); BBS 2 receives. A refused package
// changes nothing outside IN, is kept in IN/REFUSED, is not passed on, and
// its reason is on the screen and in the log.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <string>

#include "harness/pty_harness.h"
#include "league/signature_detail.h"
#include "signature_fixture.h"

namespace fs = std::filesystem;
using namespace signature_test;
using tw_test::exists;
using tw_test::read_file;
using tw_test::write_file;

namespace {

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

long long now() { return static_cast<long long>(std::time(nullptr)); }

// Text without its blanks: a long line the door wraps on the screen loses
// the blank at the wrap.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

class SignedRefusals : public ::testing::Test, public SignedLeague {
 protected:
  void SetUp() override {
    set_up(false, {true, true, true});
    write_players(two(), {player("Alice", "Alice Archer", 2, 1, 102)});
  }
  const Bbs& one() const { return bbs[0]; }
  const Bbs& two() const { return bbs[1]; }
  const Bbs& three() const { return bbs[2]; }
  std::string key(const Bbs& b) const { return b.path("QAX_FC.KEY"); }
  // Whether the screen the last run left shows `text`.
  bool shown(const std::string& text) const {
    return squeezed(last_rendered).find(squeezed(text)) != std::string::npos;
  }

  // The one archive the mailer just put into BBS 2's inbound, taken out.
  std::string take_delivered() {
    std::string found;
    for (const auto& e : fs::directory_iterator(two().inbound())) {
      EXPECT_TRUE(found.empty()) << "more than one archive";
      found = e.path().string();
    }
    EXPECT_FALSE(found.empty());
    std::string bytes = read_file(found);
    fs::remove(found);
    return bytes;
  }

  // Offers BBS 2 one archive and expects it refused for `reason`.
  void expect_refused(const std::string& name, const Entries& entries, const std::string& reason) {
    write_zip("offered.zip", entries);
    expect_refused_archive(name, read_file("offered.zip"), reason);
  }
  void expect_refused_archive(const std::string& name, const std::string& archive, const std::string& reason) {
    SCOPED_TRACE(name);
    auto before = snapshot(two());
    auto mail = std::distance(fs::directory_iterator(two().netmail()), fs::directory_iterator());
    write_file(two().inbound() + "/" + name, archive);
    batch(two(), "INBOUND");
    auto after = snapshot(two());
    for (const auto& [file, data] : after) EXPECT_TRUE(before.count(file) && before.at(file) == data) << file;
    for (const auto& [file, data] : before) EXPECT_TRUE(after.count(file)) << file << " removed";
    EXPECT_TRUE(exists(two().path("IN/REFUSED/" + name)));
    EXPECT_TRUE(fs::is_empty(two().inbound()));
    EXPECT_EQ(std::distance(fs::directory_iterator(two().netmail()), fs::directory_iterator()), mail) << "passed on";
    EXPECT_TRUE(shown(reason)) << last_rendered;
    std::string log = this->log(two());
    size_t line = log.find(name + ": ");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.substr(line, log.find('\n', line) - line).find(reason), std::string::npos) << log;
  }
};

// A member that claims to be the coordinator, to reset the league and
// replace the league file, is refused however it signs.
TEST_F(SignedRefusals, ForgedCoordinatorPackagesAreRefused) {
  const Entries forged = {{"QAX_FC_R.DAT", routing_record(1, now() - 60)},
                          {"QAX_FC_N.DAT", reset_marker()},
                          {"INTERBBS.CFG", "LinkWith 9:9/9\nLinkNumber 1\n"},
                          {"QAX_FC_P.DAT", pack_players({player("Mallory", "Mallory Mole", 1, 9, 999999)})}};
  const Entries as_one = with_entry(forged, "FROMBBS.DAT", "1:100/1\n");
  const Entries as_three = with_entry(forged, "FROMBBS.DAT", "1:100/3\n");
  const std::string made_by_three = "it is signed by BBS 3 (Board Three) but claims to be made by BBS 1 (Board One)";
  const std::string not_signed = "it is not signed, but its maker BBS 1 (Board One) signs its packages";

  // A real package of the coordinator, whose signature the forger copies.
  batch(one(), "MAINTAIN");
  deliver_mail();
  Entries real = read_zip_bytes(take_delivered());

  struct Case {
    const char* name;
    Entries entries;
    std::string reason;
  } cases[] = {
      {"FC020001.TWL", as_one, not_signed},
      {"FC020002.TWL", sign_package(as_three, "", 0, key(three()), 3, now()), not_signed},
      {"FC020003.TWL", sign_package(as_three, key(three()), 3, key(three()), 3, now()), made_by_three},
      {"FC020004.TWL", sign_package(as_one, key(three()), 1, key(three()), 1, now()), made_by_three},
      {"FC020005.TWL", with_entry(with_entry(real, "QAX_FC_N.DAT", reset_marker()), "INTERBBS.CFG", "LinkWith 9:9/9\n"),
       "it was changed after BBS 1 (Board One) signed it (INTERBBS.CFG was changed)"},
  };
  for (const Case& c : cases) expect_refused(c.name, c.entries, c.reason);
  EXPECT_EQ(log(two()).find("Game Reset from remote system"), std::string::npos);

  // The coordinator's own package is applied.
  write_zip(two().inbound() + "/FC020006.TWL", real);
  batch(two(), "INBOUND");
  EXPECT_FALSE(exists(two().path("IN/REFUSED/FC020006.TWL")));
  EXPECT_EQ(log(two()).find("FC020006.TWL:"), std::string::npos) << log(two());
}

// An honest package of BBS 3 changed on its way to BBS 2.
TEST_F(SignedRefusals, TamperedHonestPackagesAreRefused) {
  write_players(three(), {player("Bob", "Bob Baker", 3, 1, 103)});
  batch(three(), "MAINTAIN");
  deliver_mail();
  const Entries honest = read_zip_bytes(take_delivered());
  const std::string rich = pack_players({player("Bob", "Bob Baker", 3, 1, 999999)});

  // The forger also writes the new hash into the maker's signature entry.
  Entries rehashed = with_entry(honest, "QAX_FC_P.DAT", rich);
  {
    league::sign::Signature s;
    std::string why;
    ASSERT_TRUE(league::sign::unpack_signature(entry_of(honest, "QAX_FC_S.DAT"), &s, &why)) << why;
    write_file("rich.dat", rich);
    for (league::sign::ManifestEntry& m : s.entries)
      if (m.name == "QAX_FC_P.DAT") {
        ASSERT_TRUE(league::sign::hash_file("rich.dat", m.name, &m, &why));
      }
    rehashed = with_entry(rehashed, "QAX_FC_S.DAT", league::sign::pack_signature(s));
  }
  const std::string changed = "it was changed after BBS 3 (Board Three) signed it (";
  struct Case {
    const char* name;
    Entries entries;
    std::string reason;
  } cases[] = {
      {"FC020001.TWL", with_entry(honest, "QAX_FC_P.DAT", rich), changed + "QAX_FC_P.DAT was changed)"},
      {"FC020002.TWL", rehashed, "its signature is not a valid signature of its maker BBS 3 (Board Three)"},
      {"FC020003.TWL", with_entry(honest, "QAX_FC_M.2", "a forged message"), changed + "QAX_FC_M.2 was added)"},
      {"FC020004.TWL", without_entry(honest, "QAX_FC_S.DAT"),
       "it is not signed, but its maker BBS 3 (Board Three) signs its packages"},
      {"FC020005.TWL", without_entry(honest, "QAX_FC_H.DAT"),
       "its FROMBBS.DAT names BBS 3 (Board Three), which signs its packages, but it holds no signature of its sender"},
      {"FC020006.TWL", with_entry(honest, "FROMBBS.DAT", "1:100/1\n"),
       "its FROMBBS.DAT names BBS 1 (Board One), but it was sent on and signed by BBS 3 (Board Three)"},
  };
  for (const Case& c : cases) expect_refused(c.name, c.entries, c.reason);

  // Untouched, it is applied and passed on to the coordinator.
  write_zip(two().inbound() + "/FC020007.TWL", honest);
  batch(two(), "INBOUND");
  EXPECT_EQ(standings(two()), "Alice Archer (Alice) on BBS 2 has $102\nBob Baker (Bob) on BBS 3 has $103\n");
  EXPECT_FALSE(fs::is_empty(two().netmail()));
}

// A package applied once is never applied again: not delivered twice by the
// mailer, not with RECEIVED.DAT gone, not passed on again by another
// member. Older packages arriving late are applied within the window;
// those older than it are refused.
TEST_F(SignedRefusals, ReplayedPackagesDeliverNothingTwice) {
  post(three(), 2, "Bob", "Bob Baker", "Alice", "Alice Archer", "first word");
  batch(three(), "OUTBOUND");
  deliver_mail();
  const std::string first = take_delivered();
  post(three(), 2, "Bob", "Bob Baker", "Alice", "Alice Archer", "second word");
  batch(three(), "OUTBOUND");
  deliver_mail();
  const std::string second = take_delivered();

  // The newer arrives first; the older one, late, still counts.
  write_file(two().inbound() + "/FC020001.TWL", second);
  batch(two(), "INBOUND");
  write_file(two().inbound() + "/FC020002.TWL", first);
  batch(two(), "INBOUND");
  const std::string once = read_file(two().path("0.MSG"));
  EXPECT_EQ(count(once, "first word"), 1u);
  EXPECT_EQ(count(once, "second word"), 1u);

  Entries relayed =
      sign_package(with_entry(read_zip_bytes(first), "FROMBBS.DAT", "1:100/1\n"), "", 0, key(one()), 1, now());
  const std::string repeat = "it repeats a signed package that was applied here before";
  expect_refused_archive("FC020003.TWL", first, "it repeats a package that was applied here before");
  // Without RECEIVED.DAT; packed again; passed on and signed by another member.
  fs::remove(two().path("RECEIVED.DAT"));
  expect_refused_archive("FC020004.TWL", first, repeat);
  expect_refused("FC020005.TWL", read_zip_bytes(first), repeat);
  expect_refused("FC020006.TWL", relayed, repeat);
  EXPECT_EQ(read_file(two().path("0.MSG")), once);

  // Made 40 days before the newest package of BBS 3 applied here.
  long long old = now() - 40LL * 24 * 3600;
  Entries ancient = {{"FROMBBS.DAT", "1:100/3\n"},
                     {"QAX_FC_R.DAT", routing_record(3, old)},
                     {"QAX_FC_M.2", league_message(3, "Bob", "Bob Baker", "Alice", "Alice Archer", "ancient")}};
  ancient = sign_package(ancient, key(three()), 3, key(three()), 3, old);
  expect_refused("FC020007.TWL", ancient, "where the replay window of its maker begins");
  EXPECT_EQ(read_file(two().path("0.MSG")), once);
}

// A member that lost its key makes a new one; until the league file carries
// its new LinkKey line its packages are refused (and it is warned), then
// the sysop moves them back and they are applied.
TEST_F(SignedRefusals, ReplacingALostKey) {
  fs::remove(key(three()));
  tw_harness::Options o;
  o.argv = {tw_test::bin_dir() + "/LEAGUEKEY", "new"};
  o.cwd = three().dir;
  o.transport = tw_harness::Transport::kPipes;
  tw_harness::Harness h(o);
  ASSERT_EQ(h.wait_exit(30000), 0);
  std::string line = h.raw_output().substr(0, h.raw_output().find('\n'));
  ASSERT_NE(line, three().key_line);

  post(three(), 2, "Bob", "Bob Baker", "Alice", "Alice Archer", "with my new key");
  batch(three(), "OUTBOUND");
  EXPECT_NE(log(three()).find("WARNING: QAX_FC.KEY is not the key INTERBBS.CFG names for this BBS"), std::string::npos);
  deliver_mail();
  std::string name = fs::directory_iterator(two().inbound())->path().filename().string();
  batch(two(), "INBOUND");
  EXPECT_NE(log(two()).find(name + ": its signature is not a valid signature of its maker BBS 3"), std::string::npos);

  // The coordinator's new league file arrives; the sysop moves it back.
  std::string league = read_file(two().path("INTERBBS.CFG"));
  league.replace(league.find(three().key_line), three().key_line.size(), line);
  write_file(two().path("INTERBBS.CFG"), league);
  fs::rename(two().path("IN/REFUSED/" + name), two().inbound() + "/" + name);
  batch(two(), "INBOUND");
  EXPECT_EQ(count(read_file(two().path("0.MSG")), "with my new key"), 1u);
}

// The secret key never leaves the BBS and no other user may read it.
TEST_F(SignedRefusals, TheSecretKeyStaysSecret) {
  const std::string secret = read_file(key(two()));
  // The door does not run while others may read the key, or through a link.
  fs::permissions(key(two()), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  batch(two(), "OUTBOUND", 1);
  EXPECT_TRUE(shown("QAX_FC.KEY can be read or written by others than its owner (mode 0644)")) << last_rendered;
  EXPECT_NE(log(two()).find("chmod 600 QAX_FC.KEY"), std::string::npos);
  fs::rename(key(two()), two().path("real.key"));
  fs::create_symlink("real.key", key(two()));
  batch(two(), "OUTBOUND", 1);
  EXPECT_TRUE(shown("QAX_FC.KEY is a link or no plain file")) << last_rendered;
  fs::remove(key(two()));
  fs::rename(two().path("real.key"), key(two()));
  fs::permissions(key(two()), fs::perms::owner_read | fs::perms::owner_write);

  // Never packed, even from OUT.
  write_file(two().path("OUT/QAX_FC.KEY"), secret);
  post(two(), 3, "Alice", "Alice Archer", "Bob", "Bob Baker", "hello");
  batch(two(), "OUTBOUND");
  deliver_mail();
  ASSERT_FALSE(carried.empty());
  for (const Carried& c : carried)
    for (const std::string& entry : c.entries) EXPECT_NE(league::sign::upper_name(entry), "QAX_FC.KEY");
  EXPECT_EQ(read_file(two().path("OUT/QAX_FC.KEY")), secret);

  // Never unpacked over, in any spelling.
  write_zip("keys.zip", {{"qax_fc.key", "not the key"}, {"NOTES.TXT", "notes"}});
  tw_harness::Options o;
  o.argv = {tw_test::bin_dir() + "/PKUNZIP.EXE", "-o", root.path() + "/keys.zip"};
  o.cwd = two().dir;
  o.transport = tw_harness::Transport::kPipes;
  tw_harness::Harness unzip(o);
  EXPECT_EQ(unzip.wait_exit(30000), 5);
  EXPECT_EQ(read_file(key(two())), secret);
  EXPECT_EQ(read_file(two().path("NOTES.TXT")), "notes");

  // LEAGUEKEY never replaces a key, and writes a new one for its owner only.
  o.argv = {tw_test::bin_dir() + "/LEAGUEKEY", "new"};
  tw_harness::Harness again(o);
  EXPECT_EQ(again.wait_exit(30000), 2);
  EXPECT_EQ(read_file(key(two())), secret);
  o.argv = {"/bin/sh", "-c", "umask 000 && exec \"$0\" new fresh", tw_test::bin_dir() + "/LEAGUEKEY"};
  o.cwd = root.path();
  fs::create_directory("fresh");
  tw_harness::Harness fresh(o);
  EXPECT_EQ(fresh.wait_exit(30000), 0) << fresh.stderr_text();
  EXPECT_EQ(fs::status("fresh/QAX_FC.KEY").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  o.argv = {tw_test::bin_dir() + "/LEAGUEKEY", "show"};
  o.cwd = two().dir;
  tw_harness::Harness show(o);
  EXPECT_EQ(show.wait_exit(30000), 0);
  EXPECT_EQ(show.raw_output(), two().key_line + "\n");
}

}  // namespace
