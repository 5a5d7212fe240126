/*
 * Drives a league of three BBSs, each one a folder where the real QAX_FC binary runs under a
 * terminal harness. set_up must come first: it writes each member's config, a marker saying
 * today's maintenance has run, an optional key made by LEAGUEKEY, and one shared league file.
 * batch runs a mode on one member. deliver_mail reads each netmail header, moves the attached
 * archive to the addressed member's inbound folder and records its contents in carried, and
 * exchange repeats delivery and INBOUND runs until nothing moves. The remaining helpers build
 * player files, routing records and messages, and read, edit and sign lists of zip entries.
 */
#include "signature_fixture.h"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "gamesdk/netmail.h"
#include "harness/pty_harness.h"
#include "league/league.h"
#include "league/signature_detail.h"
#include "messages/records.h"

namespace fs = std::filesystem;
using tw_test::read_file;
using tw_test::write_file;

namespace signature_test {

namespace {

// Indexed by BBS number minus one.
const char* const kNames[] = {"Board One", "Board Two", "Board Three"};

// The league file: partner links (a chain 1 - 2 - 3) or the wagon wheel
// (hub 1), with the LinkKey line of every member that signs.
std::string league_file(bool wagon, const std::vector<Bbs>& all) {
  std::string out = wagon ? "Use_Wagon_Wheel TRUE\n" : "";
  for (const Bbs& b : all) {
    out += "LinkWith " + b.address + "\nLinkName " + b.name + "\nLinkNumber " + std::to_string(b.number) + "\n";
    // Without the wagon wheel, BBS 1 names 2 as its host and 2 names 3. BBS 3 names none, which
    // ends the chain.
    if (!wagon && b.number < 3) out += "LinkHost " + std::to_string(b.number + 1) + "\n";
    if (b.signs) out += b.key_line + "\n";
  }
  return out;
}

// LEAGUEKEY new in the BBS's folder; the LinkKey line it printed.
std::string make_key(const Bbs& b) {
  // Runs LEAGUEKEY over pipes in the member's folder and takes its whole output, less trailing
  // line ends, as the key line. So that output must be the single LinkKey line.
  tw_harness::Options o;
  o.argv = {tw_test::bin_dir() + "/LEAGUEKEY", "new"};
  o.cwd = b.dir;
  o.transport = tw_harness::Transport::kPipes;
  tw_harness::Harness h(o);
  EXPECT_EQ(h.wait_exit(30000), 0) << h.stderr_text();
  std::string out = h.raw_output();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  EXPECT_EQ(out.rfind("LinkKey ed25519:", 0), 0u) << out;
  return out;
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm t = *std::localtime(&now);
  char buf[32];
  // Month is 0-based and year counts from 1900, so tm_mon 2 is written as 03 and tm_year 124 as
  // 24, followed by a line end.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d\n", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
  return buf;
}

}  // namespace

void SignedLeague::set_up(bool wagon_wheel, const std::vector<bool>& signing) {
  // signing needs at least three flags, one per member in order.
  for (int i = 0; i < 3; ++i) {
    Bbs b;
    b.number = i + 1;
    b.address = "1:100/" + std::to_string(i + 1);
    b.name = kNames[i];
    b.dir = root.path() + "/bbs" + std::to_string(i + 1);
    b.signs = signing[static_cast<size_t>(i)];
    fs::create_directories(b.netmail());
    fs::create_directories(b.inbound());
    write_file(b.path("QAX_FC.CFG"), "SysopName Sysop " + std::to_string(i + 1) + "\nSystemName " + b.name +
                                         "\nBBSDir ./\nMaxGames 5\nLength 0\nLeague TWL\nThisBBSAddress " + b.address +
                                         "\nNetMailDir " + b.netmail() +
                                         "/\nCrash No\nHold No\nEraseOnSend Yes\nInboundDir " + b.inbound() +
                                         "/\nTotalNodes 1\n");
    // Today's maintenance is done: only MAINTAIN runs it.
    write_file(b.path("QAX_FC_D.DAT"), today());
    // The key is made only once the folder and its config exist; the league file waits until every
    // key line is known.
    if (b.signs) b.key_line = make_key(b);
    bbs.push_back(b);
  }
  std::string league = league_file(wagon_wheel, bbs);
  // Every member gets the same league file.
  for (const Bbs& b : bbs) write_file(b.path("INTERBBS.CFG"), league);
}

// When a question is given, waits for it on screen and then sends the answer. The exit code is
// checked against expected, and the raw and rendered screens are kept in last_screen and
// last_rendered for later checks.
int SignedLeague::batch(const Bbs& b, const std::string& mode, int expected, const std::string& question,
                        const std::string& answer) {
  tw_harness::Options o;
  o.argv = {tw_test::bin_dir() + "/QAX_FC", mode};
  o.cwd = b.dir;
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  tw_harness::Harness h(o);
  if (!question.empty()) {
    EXPECT_TRUE(h.wait_for_text(question)) << h.screen_text();
    h.send(answer);
  }
  int code = h.wait_exit(60000);
  EXPECT_EQ(code, expected) << mode << " on BBS " << b.number << "\n" << h.screen_text();
  last_screen = h.raw_output();
  last_rendered = h.screen_text();
  return code;
}

int SignedLeague::deliver_mail() {
  int delivered = 0;
  for (const Bbs& from : bbs) {
    for (const auto& e : fs::directory_iterator(from.netmail())) {
      std::string bytes = read_file(e.path().string());
      // A file too short for a header is flagged and skipped, and it stays in place.
      if (bytes.size() < gamesdk::kNetmailHeaderSize) {
        ADD_FAILURE() << "short netmail " << e.path();
        continue;
      }
      gamesdk::NetmailHeader h;
      gamesdk::unpack_netmail_header(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
      // The destination member is found by its zone:net/node address.
      std::string dest =
          std::to_string(h.dest_zone) + ":" + std::to_string(h.dest_net) + "/" + std::to_string(h.dest_node);
      const Bbs* to = nullptr;
      for (const Bbs& b : bbs)
        if (b.address == dest) to = &b;
      std::string attached = h.subject;
      // The subject holds the attached archive's path, sometimes behind a leading ^ that is
      // dropped here.
      if (!attached.empty() && attached[0] == '^') attached.erase(0, 1);
      EXPECT_NE(to, nullptr) << "no member at " << dest;
      EXPECT_TRUE(tw_test::exists(attached)) << attached;
      if (to && tw_test::exists(attached)) {
        std::string name = fs::path(attached).filename().string();
        // The entry names are read before the archive is moved into the member's inbound folder.
        carried.push_back({from.number, to->number, name, zip_names(attached)});
        fs::rename(attached, to->inbound() + "/" + name);
      }
      // The netmail is removed and counted even when no member matched, so each message is handled
      // once.
      fs::remove(e.path());
      ++delivered;
    }
  }
  return delivered;
}

void SignedLeague::exchange() {
  // A package passed on through another member needs one delivery and one INBOUND run per hop,
  // hence several rounds. Six rounds that do not settle count as a failure.
  for (int round = 0; round < 6; ++round) {
    int moved = deliver_mail();
    bool waiting = false;
    for (const Bbs& b : bbs) waiting = waiting || !fs::is_empty(b.inbound());
    // Stops only when this round moved no mail and every inbound folder is empty.
    if (moved == 0 && !waiting) return;
    for (const Bbs& b : bbs) batch(b, "INBOUND");
  }
  ADD_FAILURE() << "packages still travelling after six rounds";
}

std::string SignedLeague::standings(const Bbs& b) const {
  std::string bytes = read_file(b.path("PLAYER.DAT"));
  std::vector<std::string> lines;
  // Reads whole records only and ignores a shorter tail. The lines are sorted so the result does
  // not depend on record order.
  for (size_t off = 0; off + players::kPlayerRecordSize <= bytes.size(); off += players::kPlayerRecordSize) {
    players::PlayerRecord r;
    players::unpack_player(reinterpret_cast<const uint8_t*>(bytes.data() + off), &r);
    lines.push_back(std::string(r.real_name) + " (" + r.handle + ") on BBS " + std::to_string(r.bbs_number) + " has $" +
                    std::to_string(r.wealth));
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

void SignedLeague::write_players(const Bbs& b, const std::vector<players::PlayerRecord>& records) const {
  write_file(b.path("PLAYER.DAT"), pack_players(records));
}

void SignedLeague::post(const Bbs& from, int to_bbs, const std::string& from_handle, const std::string& from_real,
                        const std::string& to_handle, const std::string& to_real, const std::string& text) const {
  // Appends to the member's outgoing message file for that BBS, so several posts accumulate.
  std::string path = from.path("OUT/QAX_FC_M." + std::to_string(to_bbs));
  fs::create_directories(from.path("OUT"));
  write_file(path, read_file(path) + league_message(static_cast<int16_t>(from.number), from_handle, from_real,
                                                    to_handle, to_real, text));
}

std::map<std::string, std::string> SignedLeague::snapshot(const Bbs& b) const {
  std::map<std::string, std::string> s;
  for (auto it = fs::recursive_directory_iterator(b.dir); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), b.dir).string();
    // The mail and package folders change between runs, so their trees are left out.
    if (rel == "IN" || rel == "inbound" || rel == "netmail") {
      it.disable_recursion_pending();
      continue;
    }
    // The lock files of the daily check and of the league steps are made by
    // the first run that takes them.
    if (rel == "QAX0.LOG" || rel == "FROMBBS.DAT" || rel == "QAX_FC_D.LCK" || rel == "QAX_FC_L.LCK" ||
        !it->is_regular_file())
      continue;
    // Keyed by path relative to the member's folder.
    s[rel] = read_file(it->path().string());
  }
  return s;
}

std::string SignedLeague::log(const Bbs& b) const { return read_file(b.path("QAX0.LOG")); }

players::PlayerRecord player(const std::string& handle, const std::string& real_name, int16_t bbs, int16_t day,
                             uint32_t wealth) {
  players::PlayerRecord r;
  core::set_field(r.handle, sizeof r.handle, handle);
  core::set_field(r.real_name, sizeof r.real_name, real_name);
  r.bbs_number = bbs;
  r.last_day = day;
  r.wealth = wealth;
  return r;
}

std::string pack_players(const std::vector<players::PlayerRecord>& records) {
  std::string out;
  int16_t n = 0;
  for (players::PlayerRecord r : records) {
    // Record numbers follow list order from 0. r is a copy, so the caller's records keep their own
    // numbers.
    r.record_number = n++;
    uint8_t b[players::kPlayerRecordSize];
    players::pack_player(r, b);
    out.append(reinterpret_cast<char*>(b), sizeof b);
  }
  return out;
}

std::string routing_record(int16_t origin, long long created) {
  league::RoutingRecord r;
  core::set_field(r.date, sizeof r.date, "03/05/04");
  core::set_field(r.time, sizeof r.time, "07:08:09");
  // Cast to 32 bits to fit the record's created field.
  r.created = static_cast<int32_t>(created);
  core::set_field(r.version, sizeof r.version, "1.10");
  r.origin = origin;
  uint8_t b[league::kRoutingRecordSize];
  league::pack_routing_record(r, b);
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

std::string league_message(int16_t from_bbs, const std::string& from_handle, const std::string& from_real,
                           const std::string& to_handle, const std::string& to_real, const std::string& text) {
  // Reorders the arguments into league_test::league_message's order: recipient first, then sender,
  // then the sender's BBS.
  return league_test::league_message(to_handle, to_real, from_handle, from_real, from_bbs, text);
}

Entries read_zip(const std::string& path) {
  Entries out;
  int err = 0;
  // If the archive cannot be opened, the test is flagged and an empty list is returned.
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(za, nullptr) << path;
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(f, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
    zip_fclose(f);
    out.push_back({st.name, data});
  }
  // zip_discard closes the read-only archive without writing anything.
  zip_discard(za);
  return out;
}

Entries read_zip_bytes(const std::string& bytes) {
  // Goes through scratch.zip in the working folder, which is removed afterwards.
  write_file("scratch.zip", bytes);
  Entries e = read_zip("scratch.zip");
  fs::remove("scratch.zip");
  return e;
}

// Returns the first entry with that name. A missing name fails the test and gives an empty string.
std::string entry_of(const Entries& e, const std::string& name) {
  for (const auto& [n, d] : e)
    if (n == name) return d;
  ADD_FAILURE() << "no entry " << name;
  return "";
}

std::vector<std::string> zip_names(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& [name, data] : read_zip(path)) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// Replaces the first entry of that name in place, keeping its position, or else appends a new one.
Entries with_entry(Entries e, const std::string& name, const std::string& data) {
  for (auto& [n, d] : e)
    if (n == name) {
      d = data;
      return e;
    }
  e.push_back({name, data});
  return e;
}

// Drops every entry with that name.
Entries without_entry(Entries e, const std::string& name) {
  std::erase_if(e, [&](const auto& p) { return p.first == name; });
  return e;
}

namespace {

// Adds one signature of that kind over the archive's entries.
Entries add_signature(Entries e, league::sign::SignatureKind kind, const std::string& key_file, int16_t signer,
                      long long created, const std::string& league) {
  using namespace league::sign;
  // Any old signature of the same kind is removed before hashing, so the new one is not computed
  // over it.
  const char* name = kind == SignatureKind::kMaker ? kMakerEntry : kPasserEntry;
  e = without_entry(e, name);
  // Named after the key file, so k3.key hashes through k3.key.zip beside it.
  std::string scratch = key_file + ".zip";
  write_zip(scratch, e);
  std::vector<ManifestEntry> all;
  std::string why;
  EXPECT_TRUE(hash_archive(scratch, nullptr, &all, &why)) << why;
  fs::remove(scratch);
  SecretKey key;
  EXPECT_TRUE(read_key_file(key_file, &key, &why)) << why;
  Signature s;
  s.kind = kind;
  s.signer = signer;
  s.created = created;
  s.league = league;
  // covered_entries picks which of the hashed entries this kind of signature covers.
  s.entries = covered_entries(all, kind);
  sign_signature(&s, key);
  e.push_back({name, pack_signature(s)});
  return e;
}

}  // namespace

// An empty key name skips that signature. The maker signs first, so the sender's hashes are taken
// over a list that already holds the maker's entry.
Entries sign_package(Entries e, const std::string& maker_key, int16_t maker, const std::string& sender_key,
                     int16_t sender, long long created, const std::string& league) {
  using league::sign::SignatureKind;
  if (!maker_key.empty()) e = add_signature(e, SignatureKind::kMaker, maker_key, maker, created, league);
  if (!sender_key.empty()) e = add_signature(e, SignatureKind::kPasser, sender_key, sender, created, league);
  return e;
}

}  // namespace signature_test
