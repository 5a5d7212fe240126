// Times signing and checking one league package at the largest size a
// member sends: 32,767 player records (8 MiB), a routing record and message
// files for two members, packed at maximum compression as PKZIP.EXE -ex
// does. Signing is what the maker adds to making a package: reading the
// packed archive back, hashing every entry, two Ed25519 signatures and the
// two signature entries. Checking is what a receiver adds to taking one in:
// hashing what was unpacked into IN and the rest of the archive, two
// Ed25519 verifications and the replay window. The building blocks are
// timed on their own too.
//
// Usage: bench_signature [runs]   (default 9; best and median are shown)
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/ids.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "league/league.h"
#include "league/signature_detail.h"
#include "messages/records.h"
#include "platform/platform.h"
#include "players/players.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace league::sign;

namespace {

constexpr int kPlayers = 32767;

std::string players() {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(kPlayers) * players::kPlayerRecordSize);
  uint8_t buf[players::kPlayerRecordSize];
  for (int i = 0; i < kPlayers; ++i) {
    players::PlayerRecord r;
    core::set_field(r.handle, sizeof r.handle, "P" + std::to_string(i));
    core::set_field(r.real_name, sizeof r.real_name, "Player Number " + std::to_string(i));
    r.bbs_number = 3;
    r.last_day = 7;
    r.wealth = static_cast<uint32_t>(i * 7919 % 100000);
    r.record_number = static_cast<int16_t>(i);
    r.columns[i % 8][0] = static_cast<uint8_t>(1 + i % 52);
    players::pack_player(r, buf);
    bytes.append(reinterpret_cast<char*>(buf), sizeof buf);
  }
  return bytes;
}

std::string messages(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    messages::LeagueMessage m;
    m.recipient_handle = "P" + std::to_string(i);
    m.recipient_real_name = "Player Number " + std::to_string(i);
    m.message.sender_handle = "Q" + std::to_string(i);
    m.message.sender_real_name = "Sender " + std::to_string(i);
    m.message.sender_bbs = 3;
    m.message.text = std::string(400, static_cast<char>('a' + i % 26));
    out += messages::pack_league_message(m);
  }
  return out;
}

void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    zip_int64_t i = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(za) != 0) std::abort();
}

struct Times {
  double best = 0, median = 0;
};

Times time_runs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    prepare();
    auto t0 = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2]};
}

void report(const char* what, Times t) { std::printf("  %-58s %9.2f ms  (median %.2f)\n", what, t.best, t.median); }

void fail(const std::string& what) {
  std::fprintf(stderr, "bench_signature: %s\n", what.c_str());
  std::exit(1);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

void write_file(const std::string& path, const std::string& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) fail("write " + path);
}

std::string read_file(const std::string& path) {
  std::string s(static_cast<size_t>(fs::file_size(path)), '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f || std::fread(s.data(), 1, s.size(), f) != s.size()) fail("read " + path);
  std::fclose(f);
  return s;
}

// The state of one run, as the program owns it.
struct Run {
  core::Config config;
  ::players::Context players{config};
  ::messages::Context messages{players};
  ::league::Context league{config, players, messages};
};
std::unique_ptr<Run> g_state;

// What BBS 3 puts into OUT for its largest package.
Entries package_content() {
  league::RoutingRecord rr;
  rr.origin = 3;
  rr.created = 1800000000;
  uint8_t rb[league::kRoutingRecordSize];
  league::pack_routing_record(rr, rb);
  return {{"QAX_FC_P.DAT", players()},
          {"QAX_FC_R.DAT", std::string(reinterpret_cast<char*>(rb), sizeof rb)},
          {"QAX_FC_M.2", messages(50)},
          {"QAX_FC_M.4", messages(50)}};
}

// The maker BBS 3 signs, as SendPackage does after PKZIP.EXE -m; returns the
// whole package as it leaves, signatures included.
Entries time_signing(int runs, const Entries& content, Times* sign) {
  g_state->config.settings.this_bbs_address = "1:100/3";
  core::ReadLeagueConfig(g_state->config);
  std::string files, why;
  *sign = time_runs(
      runs,
      [&] {
        write_zip("OUTBOUND/TEMPFILE.ZIP", content);
        write_file("FROMBBS.DAT", "1:100/3\n");
      },
      [&] {
        if (!make_signature_entries(g_state->league, "OUTBOUND/TEMPFILE.ZIP", true, &files, &why))
          fail("signing: " + why);
      });
  Entries package = content;
  package.push_back({"FROMBBS.DAT", "1:100/3\n"});
  package.push_back({kMakerEntry, read_file("OUTBOUND/" + std::string(kMakerEntry))});
  package.push_back({kPasserEntry, read_file("OUTBOUND/" + std::string(kPasserEntry))});
  return package;
}

// BBS 2 checks it, with the files PKUNZIP.EXE unpacks lying in IN.
Times time_checking(int runs, const Entries& package) {
  fs::remove("QAX_FC.KEY");
  g_state->config.settings.this_bbs_address = "1:100/2";
  core::ReadLeagueConfig(g_state->config);
  return time_runs(
      runs,
      [&] {
        fs::remove("SIGNED.DAT");
        for (const auto& [name, data] : package)
          if (name != "QAX_FC_M.4") write_file("IN/" + name, data);
      },
      [&] {
        int16_t maker = 3;
        SignedPackage out;
        std::string reason = check_package_signatures(g_state->league, "FC020001.TWL", 3, &maker, &out);
        if (!reason.empty() || !out.maker_signed) fail("checking: " + reason);
      });
}

// For scale: making and taking in the package without signing, our
// archivers run as the door runs them.
void time_archivers(int runs, const Entries& content, Times* zip, Times* unzip) {
  std::string pkzip = plat::find_program("PKZIP.EXE"), pkunzip = plat::find_program("PKUNZIP.EXE");
  if (pkzip.empty() || pkunzip.empty()) fail("PKZIP.EXE and PKUNZIP.EXE must lie beside this program");
  auto run = [](const std::string& program, const std::vector<std::string>& args) {
    int code = 0;
    if (!plat::run_program(program, args, true, &code) || code != 0) fail(program + " failed");
  };
  *zip = time_runs(
      runs,
      [&] {
        fs::remove("OUTBOUND/TEMPFILE.ZIP");
        for (const auto& [name, data] : content) write_file("OUT/" + name, data);
      },
      [&] {
        run(pkzip, {"PKZIP.EXE", "-ex", "-m", "OUTBOUND/TEMPFILE.ZIP", "OUT/*.*"});
      });
  *unzip = time_runs(
      runs, [] {},
      [&] {
        run(pkunzip, {"PKUNZIP.EXE", "-o", "FC020001.TWL", "QAX_FC*.DAT", "QAX_FC*.2", "IN/"});
      });
}

// The building blocks: one hash of the player file, one signature, one check.
void time_blocks(int runs, const std::string& player_file, const SecretKey& key) {
  Times hash = time_runs(
      runs, [] {},
      [&] {
        unsigned char h[32];
        crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(player_file.data()), player_file.size(),
                           nullptr, 0);
      });
  Signature s;
  s.kind = SignatureKind::kMaker;
  s.signer = 3;
  s.league = "TWL";
  s.entries.resize(6);
  for (size_t i = 0; i < s.entries.size(); ++i) s.entries[i].name = "E" + std::to_string(i);
  Times ed_sign = time_runs(
      runs, [] {},
      [&] {
        for (int i = 0; i < 100; ++i) sign_signature(&s, key);
      });
  Times ed_verify = time_runs(
      runs, [] {},
      [&] {
        for (int i = 0; i < 100; ++i)
          if (!signature_valid(s, key.public_key)) fail("verify");
      });
  report("BLAKE2b-256 of the 8 MiB player file", hash);
  std::printf("  %-58s %9.1f us\n", "Ed25519 sign of one signature entry", ed_sign.best * 1000 / 100);
  std::printf("  %-58s %9.1f us\n", "Ed25519 verify of one signature entry", ed_verify.best * 1000 / 100);
}

// A scratch data directory: the maker BBS 3 with its key, BBS 2 receiving.
void set_up(SecretKey* key) {
  for (const char* d : {"IN", "OUT", "OUTBOUND"}) fs::create_directories(d);
  od_testing::attach_memory_caller();
  g_state = std::make_unique<Run>();
  g_state->config.settings.league_id = "TWL";
  std::string why;
  if (!generate_key(key) || !write_new_key_file("QAX_FC.KEY", *key, &why)) fail("no key: " + why);
  write_file("INTERBBS.CFG", "LinkWith 1:100/2\nLinkNumber 2\nLinkHost 3\nLinkWith 1:100/3\nLinkNumber 3\n" +
                                 link_key_line(key->public_key) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  if (sodium_init() < 0) fail("libsodium does not start");
  fs::path old = fs::current_path();
  fs::path dir = fs::temp_directory_path() / ("tarnwick-bench-signature-" + std::to_string(plat::process_id()));
  fs::create_directories(dir);
  fs::current_path(dir);
  SecretKey key;
  set_up(&key);

  const Entries content = package_content();
  size_t raw = 0;
  for (const auto& e : content) raw += e.second.size();
  Times sign, zip, unzip;
  Entries package = time_signing(runs, content, &sign);
  write_zip("FC020001.TWL", package);
  long long packed = static_cast<long long>(fs::file_size("FC020001.TWL"));
  Times check = time_checking(runs, package);
  time_archivers(runs, content, &zip, &unzip);

  std::printf("bench_signature: one package of %d player records, 100 messages (%zu bytes unpacked, %lld packed)\n",
              kPlayers, raw, packed);
  report("sign (maker: read back the archive, hash, 2 signatures)", sign);
  report("check (receiver: hash IN and the rest, 2 verifications)", check);
  report("for scale: PKZIP.EXE -ex -m packing OUT (no signing)", zip);
  report("for scale: PKUNZIP.EXE unpacking the package into IN", unzip);
  time_blocks(runs, content[0].second, key);

  fs::current_path(old);
  fs::remove_all(dir);
  return 0;
}
