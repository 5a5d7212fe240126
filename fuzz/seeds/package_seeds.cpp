// Seeds of the package target (see fuzz/package.cpp for the control
// bytes): the packages of the league tests, honest and dishonest, for the
// data folder of support/package_league.h. A member's players and
// messages, the coordinator's reset with its league file and files, a
// package passed on by the coordinator, forged resets and makers, entries
// that point outside, two copies of one package, a package changed after
// signing, a namesake of a local player, a pass-on into a BSO outbound.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "records.h"
#include "seeds.h"

namespace {

using seeds::league_message;
using seeds::message;
using seeds::player;
using seeds::player_file;
using seeds::reset_marker;
using seeds::routing_record;

constexpr int32_t kMade = 1772694489 - 600;

struct Package {
  std::string control;
  std::string fromb, routing, players, messages, reset;
  std::vector<std::string> extra;  // "NAME\n" + bytes
};

std::string bytes_of(const Package& p) {
  const std::string sep = tw_fuzz::kPartSeparator;
  std::string s = p.control + sep + p.fromb + sep + p.routing + sep + p.players + sep + p.messages + sep + p.reset;
  for (const std::string& e : p.extra) s += sep + e;
  return s;
}

std::string control(std::vector<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

// An honest package of BBS 3 for BBS 2: players (one newer, one new) and a
// message for a player here.
Package from_three() {
  Package p;
  p.fromb = "1:1/3\n";
  p.routing = routing_record(3, kMade);
  p.players = player_file({player("Cy", "Cyrus Smith", 3, 5000, false), player("Newcomer", "New Comer", 3, 7, true)});
  p.messages = league_message("Ada", "Ada Lovelace", message("Cy", "Cyrus Smith", 3, "Good game!\r\nCy"));
  return p;
}

// The coordinator's reset, with its league file, a screen and a program.
Package reset_from_one(const std::string& league) {
  Package p;
  p.fromb = "1:1/1\n";
  p.routing = routing_record(1, kMade);
  p.reset = reset_marker();
  p.extra = {"INTERBBS.CFG\n" + league, "QAX_12.ANS\nThe coordinator's screen.\r\n", "TOOL.EXE\nMZ"};
  return p;
}

}  // namespace

void package_seeds() {
  const std::string league = seeds_source_file("data/INTERBBS.CFG.SAMPLE");
  auto seed = [](const std::string& name, const Package& p) { seeds_write("package", name, bytes_of(p)); };

  Package p = from_three();
  seed("member", p);
  p.control = control({2, 3, 3});
  seed("member-signed", p);
  p.control = control({2 | 4});
  seed("member-that-does-not-sign", p);
  p.control = control({2, 3, 3, 1});
  seed("changed-after-signing", p);
  p.control = control({2, 1 | 4 | (3 << 3), 3});
  seed("signed-with-a-strangers-key", p);
  p.control = control({2, 3 | 0x80, 3});
  seed("signed-for-another-league", p);
  p.control = control({2, 3, 3, 0, 30});
  seed("signed-ahead-of-the-clock", p);
  p.control = control({2, 3, 2});
  seed("sent-on-signed-by-another", p);
  p.control = control({0, 0, 0, 0, 0, 7});
  seed("two-copies", p);
  p.control = control({8});
  seed("passed-on-into-bso", p);
  p.control = control({0, 0, 0, 0, 0, 2, 1 | 4});
  seed("numbered-copy-stored-lower-case", p);
  p.control = control({0, 0, 0, 0, 0, 3});
  seed("renamed-extension", p);
  p.control = control({2, 3, 3, 0, 0, 0, 0, 0, 0x40, 0, 0x01});
  seed("damaged-signed", p);
  p.control = control({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6});
  seed("cut-short", p);

  p = from_three();
  p.players =
      player_file({player("Ada2", "Ada Lovelace", 3, 99999, false), player("Ada", "Ada Lovelace", 2, 1, false)});
  seed("namesake-of-a-local-player", p);

  p = reset_from_one(league);
  seed("coordinator-reset", p);
  p.control = control({2, 1, 1});
  seed("coordinator-reset-signed", p);

  p = from_three();
  p.fromb = "1:1/1\n";
  p.control = control({2, 3, 1});
  seed("passed-on-by-the-coordinator-signed", p);

  p = reset_from_one(league);
  p.fromb = "1:1/3\n";
  p.routing = routing_record(3, kMade);
  seed("reset-from-a-member", p);
  p = reset_from_one(league);
  p.control = control({2, 3 | (1 << 3), 3});  // BBS 3's key, naming the coordinator as signer
  seed("reset-signed-by-a-member", p);

  p = from_three();
  p.control = control({0, 0, 0, 0, 0, 0, 2});
  p.extra = {"QAX_FC_X.DAT\n../../../outside/sentinel", "../ESCAPE.DAT\nout", "/tmp/TW-ABSOLUTE.DAT\nout",
             "IN/QAX_FC_P.DAT\n" + player_file({player("Sneak", "Sneaky Pete", 3, 1, false)})};
  seed("entries-pointing-outside", p);

  p = Package();
  p.control = control({1});
  p.fromb = "1:1/2\n";
  p.routing = routing_record(2, kMade);
  p.players = player_file({player("Sam", "Sam Second", 2, 300, false), player("Ada", "Ada Lovelace", 1, 5, false)});
  p.messages = league_message("Ada", "Ada Lovelace", message("Sam", "Sam Second", 2, "Hello coordinator"));
  p.reset = reset_marker();
  seed("at-the-coordinator", p);
}
