// Writes the seed corpora of fuzz/corpus from valid examples: the files the
// program's own writers make (player, message, routing and netmail records,
// screen libraries, package archives), the shipped data files and the drop
// files of the tests. Run by hand after a format changes:
//   build-fuzz/bin/fuzz_make_seeds <source folder> <corpus folder>
#include <sodium.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/league_file.h"
#include "door/app.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "gamesdk/netmail.h"
#include "league/league.h"
#include "league/signature.h"
#include "league/signature_detail.h"
#include "messages/records.h"
#include "players/record.h"
#include "records.h"
#include "seeds.h"
#include "tools/artlib/artlib.h"

namespace {

namespace fs = std::filesystem;
using league::kRoutingRecordSize;
using players::PlayerRecord;

// Set once by main from its two arguments. Every read through seeds_source_file and every write
// through seeds_write joins names onto these, so the seed generators must only run after main has
// set them.
std::string g_source, g_corpus;
// The separator placed between the parts of one seed, matching the separator the fuzz targets
// split their input on.
const std::string kSep = tw_fuzz::kPartSeparator;

}  // namespace

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string rather
// than an error.
std::string seeds_source_file(const std::string& name) {
  std::ifstream in(g_source + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes to <corpus>/<target>/seed-<name>, creating the target folder first. The trunc flag makes
// a rerun replace an older seed of the same name.
void seeds_write(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(g_corpus + "/" + target);
  std::ofstream out(g_corpus + "/" + target + "/seed-" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  seeds_write(target, name, bytes);
}

std::string source_file(const std::string& name) { return seeds_source_file(name); }

using seeds::league_message;
using seeds::message;
using seeds::player;
using seeds::player_file;
using seeds::reset_marker;
using seeds::routing_record;

// ---------------------------------------------------------------- archives

struct Entry {
  std::string name;
  std::string bytes;
  bool link = false;  // a Unix symbolic link to `bytes`
};

// Builds the zip in a temporary file because libzip writes to a path, then reads it back as bytes
// and deletes it. zip_source_buffer is given freep 0, so libzip does not own the entry bytes; they
// live in `entries`, which outlives zip_close.
std::string archive(const std::vector<Entry>& entries) {
  std::string path = (fs::temp_directory_path() / "tw-seed.zip").string();
  fs::remove(path);
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const Entry& e : entries) {
    zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
    zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
    // A fixed timestamp, together with the fixed compression level, keeps the archive bytes the
    // same from run to run.
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(i), 1772694489, 0);
    // Places the Unix mode in the high 16 bits of the external attributes: file type symbolic link
    // with permissions 0777. The entry's bytes are then the link target.
    if (e.link) zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
  }
  zip_close(za);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  fs::remove(path);
  return s.str();
}

// A signed maker's entry, the LinkKey text, SIGNED.DAT and QAX_FC.KEY, from a
// fixed seed so that the seeds stay the same.
void signature_seeds() {
  using namespace league::sign;
  // If libsodium cannot start, the signature seed is silently skipped.
  if (sodium_init() < 0) return;
  SecretKey key;
  // A fixed seed gives the same key pair, and so the same signature, on every run; for example
  // seed[0] is 1, seed[1] is 8 and seed[2] is 15.
  for (size_t i = 0; i < kKeySize; ++i) key.seed[i] = static_cast<uint8_t>(i * 7 + 1);
  uint8_t full[crypto_sign_SECRETKEYBYTES];
  // Only the public half is kept in `key`. The full secret key exists just for this call and is
  // wiped right after.
  crypto_sign_seed_keypair(key.public_key.data(), full, key.seed);
  sodium_memzero(full, sizeof full);
  Signature sig;
  sig.kind = SignatureKind::kMaker;
  sig.signer = 3;
  sig.created = 1772690000;
  sig.league = "001";
  sig.key = key.public_key;
  for (const char* name : {"QAX_FC_M.2", "QAX_FC_P.DAT", "QAX_FC_R.DAT"}) {
    ManifestEntry e;
    e.name = name;
    e.size = 253;
    // Filler hash bytes: for "QAX_FC_M.2", name[4] is 'F', so the hash runs 'F', 'G', 'H', and so
    // on.
    for (size_t i = 0; i < kHashSize; ++i) e.hash[i] = static_cast<uint8_t>(name[4] + i);
    sig.entries.push_back(e);
  }
  // Called only once every field and entry is set, so the packed signature is exactly what was
  // signed.
  sign_signature(&sig, key);
  std::vector<SeenPackage> seen(2);
  seen[0].maker = 3;
  seen[0].created = 1772690000;
  seen[1].kind = SeenPackage::kFloor;
  seen[1].maker = 1;
  seen[1].created = 1772600000;
  // Four parts: the packed signature, the public key as text, the packed seen list and the key
  // file.
  seed("signature", "maker",
       pack_signature(sig) + kSep + key_text(key.public_key) + kSep + pack_seen(seen) + kSep + pack_key_file(key));
}

}  // namespace

// Exits with 2 unless given exactly the source and corpus folders. seed_random(1) runs before any
// generator, so dealt boards repeat on every run.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <source folder> <corpus folder>\n");
    return 2;
  }
  g_source = argv[1];
  g_corpus = argv[2];
  game::seed_random(1);
  drop_file_seeds();
  text_seeds();
  bso_seeds();
  frame_seeds();
  signature_seeds();

  // Ada's record gets a dealt saved game. Cy's wealth is near the top of the unsigned 32-bit
  // range.
  PlayerRecord ada = player("Ada", "Ada Lovelace", 2, 1234, true);
  PlayerRecord bob = player("Bobby", "Robert Tables", 1, 99, false);
  PlayerRecord gone = player("Deleted", "Gone Player", 2, 5, false);
  PlayerRecord cy = player("Cy", "Cyrus Smith", 3, 4000000000u, false);
  std::string players = player_file({ada, bob, gone, cy});
  // The explicit length keeps the zero byte, which a bare literal would end the string at.
  std::string day = std::string("\x03\x00", 2);
  // The parts follow the players target: PLAYER.DAT, CURRENT.DAY, the listing keys and then the
  // keys for record 0's game.
  seed("players", "roster", players + kSep + day + kSep + "1" + "\r" + "4" + "\r" + "Q" + kSep + "NYAZ1A");
  // With only Ada in the file, record 0 holds the saved game. The keys include ESC [ A, a
  // cursor-up sequence.
  seed("players", "saved-game", player_file({ada}) + kSep + day + kSep + "Q" + kSep + "NY12AS5" + "\x1b[A" + "Q");

  // A message of the maximum length, broken every 71st character starting at index 70 (70, 141,
  // 212, …), so each line has 70 x's.
  std::string longest(messages::kMaxMessageText, 'x');
  for (size_t i = 70; i < longest.size(); i += 71) longest[i] = '\n';
  std::string msgs = pack_player_message(message("Bobby", "Robert Tables", 1, "Hello there,\r\nsee you.")) +
                     pack_player_message(message("Cy", "Cyrus Smith", 3, longest));
  std::string league = league_message("Ada", "Ada Lovelace", message("Cy", "Cyrus Smith", 3, "`bright red`Hi!``"));
  seed("messages", "two", msgs + kSep + league + kSep + "NNNNNNNN");
  // Two adjacent separators leave the league message part empty.
  seed("messages", "short", pack_player_message(message("Bobby", "Robert Tables", 1, "Reply?")) + kSep + kSep + "NN");

  // A full-size file of 257 slots, the size routing.cpp allows. Slot n holds the record of origin
  // n, here 1 and 3, and the rest are '0' characters.
  std::string routeinf(257 * kRoutingRecordSize, '0');
  routeinf.replace(1 * kRoutingRecordSize, kRoutingRecordSize, routing_record(1, 1772690000));
  routeinf.replace(3 * kRoutingRecordSize, kRoutingRecordSize, routing_record(3, 1772600000));
  seed("routing", "routeinf", routeinf + kSep + routing_record(3, 1772694000));
  // An empty first part means the routing target writes no ROUTEINF.DAT, so storing must create
  // the file.
  seed("routing", "new-file", kSep + routing_record(1, 1772694000));

  std::string incoming =
      player_file({player("Cy", "Cyrus Smith", 3, 5000, true), player("Newcomer", "New Comer", 3, 7, false)});
  std::string to_ada = league_message("Ada", "Ada Lovelace", message("Cy", "Cyrus Smith", 3, "Good game!"));
  seed("inbound", "member",
       std::string("\x01\x00", 2) + kSep + players + kSep + incoming + kSep + routing_record(3, 1772690000) + kSep +
           to_ada + kSep + kSep + routeinf);
  seed("inbound", "coordinator-reset",
       std::string("\x00\x00", 2) + kSep + players + kSep + kSep + routing_record(1, 1772690000) + kSep + kSep +
           reset_marker() + kSep);

  // snprintf cuts each text to its field and terminates it.
  gamesdk::NetmailHeader h;
  std::snprintf(h.from, sizeof h.from, "QAX_FC League 001");
  std::snprintf(h.to, sizeof h.to, "QAX_FC League 001");
  std::snprintf(h.subject, sizeof h.subject, "/bbs/door/OUTBOUND/FC2090712.001");
  std::snprintf(h.date, sizeof h.date, "05 Mar 26  07:08:09");
  h.dest_node = 3;
  h.orig_node = 2;
  h.orig_net = h.dest_net = 101;
  h.orig_zone = h.dest_zone = 99;
  h.attribute = 0x0393;
  uint8_t hb[gamesdk::kNetmailHeaderSize];
  gamesdk::pack_netmail_header(h, hb);
  seed("netmail", "header", std::string(reinterpret_cast<const char*>(hb), sizeof hb));

  std::string p_dat = player_file({player("Cy", "Cyrus Smith", 3, 5000, false)});
  seed("pkunzip", "package",
       archive({{"FROMBBS.DAT", "99:101/3 Tarn Valley Online"},
                {"QAX_FC_P.DAT", p_dat},
                {"QAX_FC_R.DAT", routing_record(3, 1772690000)},
                {"QAX_FC_M.2", to_ada}}));
  // Names that escape by "..", an absolute path, a path through the planted SUB link, a lower-case
  // twin of the planted FROMBBS.DAT link, and a file the target folder already holds.
  seed("pkunzip", "hostile",
       archive({{"../ESCAPE.DAT", "x"},
                {"/tmp/ABSOLUTE.DAT", "x"},
                {"SUB/INSIDE.DAT", "x"},
                {"frombbs.dat", "99:101/1"},
                {"EXISTING.DAT", "new"}}));
  // Entries stored as symbolic links. From tree/a/b/data/IN, four ".." steps reach tree, so the
  // first link aims at the outside sentinel.
  seed("pkunzip", "links",
       archive({{"QAX_FC_P.DAT", "../../../../outside/sentinel", true},
                {"LINK.DAT", "/etc/passwd", true},
                {"FROMBBS.DAT", "99:101/1"}}));

  // An ANSI library of two shipped screens, encoded by ARTLIB, paired with a loose screen file.
  // The plain seed leaves the library part empty.
  artlib::Library lib;
  lib.kind = artlib::Kind::kAns;
  for (const char* name : {"QAX_10", "QAX_4"}) {
    artlib::Screen s;
    s.name = name;
    std::string error;
    artlib::screen_lines(source_file(std::string("data/") + name + ".ANS"), lib.kind, &s.lines, &error);
    lib.screens.push_back(s);
  }
  seed("screens", "library", source_file("data/QAX_12.ANS") + kSep + artlib::encode_library(lib));
  seed("screens", "plain", source_file("data/QAX_FC_7.ASC") + kSep);
  // Last: their dealt games take numbers from the random generator.
  web_seeds();
  package_seeds();
  return 0;
}
