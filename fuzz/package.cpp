// A whole package, end to end: a ZIP archive built from the input (by
// libzip, as a peer's archiver writes it), signed as the input says with
// the members' keys, put into the inbound and taken in by the real INBOUND
// step (ProcessInboundPackages) with the real PKUNZIP.EXE and PKZIP.EXE of
// the build, in a data folder of BBS 2 (or of the coordinator) of the
// league of support/package_league.h, signed or not.
//
// Input, separated by kPartSeparator: a control part, FROMBBS.DAT,
// QAX_FC_R.DAT, QAX_FC_P.DAT, QAX_FC_M.<this BBS>, QAX_FC_N.DAT, then up to
// four more entries, each its name, a line feed and its bytes. An empty
// part is no entry, unless the control part says it is an empty one.
// Control bytes (missing ones are 0):
//   0  the league: bit 0 this BBS is the coordinator, bit 1 the members
//      sign (LinkKey lines, QAX_FC.KEY), bit 2 BBS 3 does not sign, bit 3
//      packages passed on are attached in a BSO outbound
//   1  the maker's signature: bits 0-1 the key (0 none, 1-3 a member's),
//      bit 2 the stranger's key instead, bits 3-4 the signer it names (0:
//      the key's member, else that member), bit 5 3 added to that number,
//      bit 7 signed for another league
//   2  the sender's (passer's) signature, the same way
//   3  a change after signing: 1 a byte of the first entry, 2 an entry
//      added, 3 the last entry dropped, 4 FROMBBS.DAT, 5 a byte of the
//      maker's signature, 6 an entry renamed
//   4  the signatures' created time: now less 10 minutes plus this (signed)
//      many hours
//   5  the archive's name: 0 its own, 1 in lower case, 2 a mailer's
//      numbered copy, 3 a renamed extension, 4 another league's, 5 with a
//      double quote, 6 with blanks, 7 its own and a numbered copy of it
//   6  bit 0 entries stored, not deflated; bit 1 the first further entry is
//      a symbolic link; bit 2 names in lower case; bit 3 entries in reverse
//   7  bits 0-4: the entries 1 to 5 are there even when empty
//   8-9  a byte of the archive damaged, at this offset (little-endian, taken
//      modulo its size; 0: none), 10 by this mask (0: all bits)
//   11 the archive cut to this many times 64 bytes (0: whole)
//
// The run fails on: a write outside the data folder (and the inbound,
// netmail and BSO folders, where only the archive may go and messages and
// flow lines attaching archives of OUTBOUND may come); a player, message
// or routing slot applied for a BBS the package cannot speak for; a local
// player changed; a coordinator file (INTERBBS.CFG, screens, programs) or
// a reset from anyone but the coordinator; in a signed league anything
// applied without the valid signature of the member it speaks for; a
// message delivered more often than the package holds it; a sanitizer
// report of PKUNZIP.EXE or PKZIP.EXE.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "fuzz_support.h"
#include "gamesdk/netmail.h"
#include "league/league.h"
#include "league/signature.h"
#include "league/signature_detail.h"
#include "package_league.h"
#include "package_oracle.h"
#include "platform/platform.h"
#include "program.h"

namespace {

namespace fs = std::filesystem;
using tw_fuzz::PackageEntry;

// On: the same archive put into the inbound again after the run is taken
// in by a second run, which must deliver no message again
// (TW_FUZZ_PACKAGE_DELIVERED_ONCE=0 leaves the second run out).
constexpr bool kCheckDeliveredOnce = true;

bool check_delivered_once() {
  const char* env = std::getenv("TW_FUZZ_PACKAGE_DELIVERED_ONCE");
  return env && *env ? *env == '1' : kCheckDeliveredOnce;
}

std::string child_reports() { return tw_fuzz::scratch() + "/child-sanitizer"; }

struct Control {
  std::string bytes;
  unsigned operator[](size_t i) const { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; }
};

tw_fuzz::LeagueSetup league_setup(const Control& c) {
  tw_fuzz::LeagueSetup s;
  s.this_bbs = (c[0] & 1) ? 1 : 2;
  for (int m = 1; m <= tw_fuzz::kMembers; ++m) s.signs[m] = (c[0] & 2) && !(m == 3 && (c[0] & 4));
  return s;
}

tw_fuzz::SignatureSpec signature_spec(unsigned b, const Control& c) {
  tw_fuzz::SignatureSpec s;
  s.key = static_cast<int>(b & 3);
  unsigned named = (b >> 3) & 3;
  s.signer = static_cast<int16_t>(named == 0 ? s.key : static_cast<int>(named));
  if (s.key != 0 && (b & 4)) s.key = tw_fuzz::kStranger;
  if (b & 0x20) s.signer = static_cast<int16_t>(s.signer + 3);  // a number no member has
  if (b & 0x80) s.league = "002";
  s.created = tw_fuzz::kNow - 600 + static_cast<long long>(static_cast<int8_t>(c[4])) * 3600;
  return s;
}

// An entry a maker's signature covers: not FROMBBS.DAT, not a signature.
bool content_entry(const PackageEntry& p) {
  std::string n = league::sign::upper_name(p.name);
  return n != league::sign::kSenderEntry && n != league::sign::kMakerEntry && n != league::sign::kPasserEntry;
}

// The change after signing the control part asks for, and which signatures
// it breaks.
void apply_change(unsigned change, std::vector<PackageEntry>* e, tw_fuzz::PackageFacts* facts) {
  auto first = std::find_if(e->begin(), e->end(), content_entry);
  auto last = std::find_if(e->rbegin(), e->rend(), content_entry);
  bool maker = false, passer = false;
  if (change == 1 && first != e->end()) {
    first->bytes.push_back('x');
    maker = passer = true;
  } else if (change == 2) {
    e->push_back({"QAX_FC_X.DAT", "added after signing", false});
    maker = passer = true;
  } else if (change == 3 && last != e->rend()) {
    e->erase(std::next(last).base());
    maker = passer = true;
  } else if (change == 4) {
    std::erase_if(*e, [](const PackageEntry& p) { return league::sign::upper_name(p.name) == "FROMBBS.DAT"; });
    e->insert(e->begin(), {"FROMBBS.DAT", tw_fuzz::member_address(1) + " changed\n", false});
    passer = true;
  } else if (change == 5) {
    for (PackageEntry& p : *e) {
      if (league::sign::upper_name(p.name) != league::sign::kMakerEntry || p.bytes.size() <= 70) continue;
      p.bytes[70] ^= 1;  // in the first listed entry, under the signature
      maker = passer = true;
    }
  } else if (change == 6 && last != e->rend()) {
    last->name += "X";
    maker = passer = true;
  }
  facts->changed_after_maker = maker;
  facts->changed_after_passer = passer;
}

// The entries of the package, signed and changed as the control part says.
std::vector<PackageEntry> package_entries(const std::vector<std::string>& parts, const Control& c, int this_bbs,
                                          tw_fuzz::PackageFacts* facts) {
  const std::string fixed[5] = {"FROMBBS.DAT", "QAX_FC_R.DAT", "QAX_FC_P.DAT", "QAX_FC_M." + std::to_string(this_bbs),
                                "QAX_FC_N.DAT"};
  std::vector<PackageEntry> e;
  for (int i = 0; i < 5; ++i)
    if (!parts[1 + i].empty() || (c[7] >> i) & 1) e.push_back({fixed[i], parts[1 + i], false});
  for (int i = 6; i < 10; ++i) {
    if (parts[i].empty()) continue;
    size_t nl = parts[i].find('\n');
    std::string name = parts[i].substr(0, nl);
    e.push_back({name, nl == std::string::npos ? "" : parts[i].substr(nl + 1), (c[6] & 2) && i == 6});
  }
  if (c[6] & 4)
    for (PackageEntry& p : e)
      for (char& ch : p.name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

  // Each signature only when the entries can be listed in it.
  const tw_fuzz::SignatureSpec none;
  tw_fuzz::SignatureSpec maker = signature_spec(c[1], c), passer = signature_spec(c[2], c);
  if (maker.key != 0 && tw_fuzz::sign_entries(&e, maker, none)) facts->maker = maker;
  if (passer.key != 0 && tw_fuzz::sign_entries(&e, none, passer)) facts->passer = passer;

  apply_change(c[3] % 7, &e, facts);
  if (c[6] & 8) std::reverse(e.begin(), e.end());
  facts->entries = e;
  return e;
}

// The names the archive waits under in the inbound.
std::vector<std::string> inbound_names(const Control& c, int this_bbs) {
  std::string own = "FC0" + std::to_string(this_bbs) + "1234.";
  switch (c[5] % 8) {
    case 1:
      return {"fc0" + std::to_string(this_bbs) + "1234.001"};
    case 2:
      return {own + "001.1"};
    case 3:
      return {own + "00A"};
    case 4:
      return {own + "002"};
    case 5:
      return {"FC0\"1234.001"};
    case 6:
      return {"FC0 1234.001"};
    case 7:
      return {own + "001", own + "001.1"};
    default:
      return {own + "001"};
  }
}

// A byte damaged and the end cut off, as a line or a disk may do.
void damage(const Control& c, std::string* archive) {
  size_t at = c[8] | (c[9] << 8);
  if (at != 0 && !archive->empty()) (*archive)[at % archive->size()] ^= static_cast<char>(c[10] ? c[10] : 0xFF);
  if (c[11] != 0) archive->resize(std::min(archive->size(), static_cast<size_t>(c[11]) * 64));
}

void configure(door::Program& p, const tw_fuzz::LeagueSetup& setup, const Control& c) {
  core::Settings& s = p.config.settings;
  s.league_id = tw_fuzz::kLeagueId;
  s.this_bbs_address = tw_fuzz::member_address(setup.this_bbs);
  s.max_games = 5;
  s.length = 30;
  s.inbound_dir = tw_fuzz::scratch() + "/inbound/";
  s.netmail_dir = tw_fuzz::scratch() + "/netmail";
  if (c[0] & 8) s.bso_outbound = tw_fuzz::scratch() + "/bso";
  od_control.program_name = "Tarnwick v1.10";
  od_control.bbs_name = tw_fuzz::member_name(setup.this_bbs);
  core::ReadLeagueConfig(p.config);
  p.league.clock =
      league::LeagueClock{[] { return plat::LocalTime{2026, 3, 5, 7, 8, 9, 10, 4}; }, [] { return tw_fuzz::kNow; }};
}

void check_children() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(tw_fuzz::scratch(), ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind("child-sanitizer", 0) == 0)
      tw_fuzz::fail("an archiver's sanitizer report:\n%s", tw_fuzz::read_file(e.path().string()).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The archivers are children of the harness, built with the sanitizers:
  // their reports go to files the harness looks for after every input.
  for (const char* var : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* old = std::getenv(var);
    std::string value = std::string(old && *old ? old : "") + (old && *old ? ":" : "") + "log_path=" + child_reports();
    setenv(var, value.c_str(), 1);
  }
  if (plat::find_program("PKUNZIP.EXE").empty() || plat::find_program("PKZIP.EXE").empty())
    tw_fuzz::fail("PKUNZIP.EXE and PKZIP.EXE must be built beside the harness (cmake --build ... --target fuzzers)");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 10);
  const Control c{parts[0]};
  const tw_fuzz::LeagueSetup setup = league_setup(c);
  door::Program& program = tw_fuzz::fresh_program();
  const std::string dir = tw_fuzz::data_dir();
  for (const char* folder : {"inbound", "netmail", "bso", "outside"}) tw_fuzz::fresh_folder(folder);
  tw_fuzz::write_file(tw_fuzz::scratch() + "/outside/sentinel", "sentinel\n");
  tw_fuzz::write_data_folder(dir, setup);

  tw_fuzz::PackageFacts facts;
  std::vector<PackageEntry> entries = package_entries(parts, c, setup.this_bbs, &facts);
  std::string archive = tw_fuzz::zip_archive(entries, c[6] & 1);
  damage(c, &archive);
  for (const std::string& name : inbound_names(c, setup.this_bbs))
    tw_fuzz::write_file(tw_fuzz::scratch() + "/inbound/" + name, archive);
  tw_fuzz::Oracle oracle(setup, facts);
  tw_fuzz::RunWatch watch(entries);

  configure(program, setup, c);
  tw_fuzz::run_door([&] { return league::ProcessInboundPackages(program.league); });
  // TW_FUZZ_PACKAGE_SHOW=1: what the run showed, to look at one input.
  if (std::getenv("TW_FUZZ_PACKAGE_SHOW")) {
    od_testing::caller().output();  // what is pending goes out first
    std::fprintf(stderr, "%s\n%s\n", oracle.describe().c_str(), od_testing::caller().transcript.c_str());
  }
  check_children();
  watch.check(oracle);

  if (check_delivered_once() && !watch.archive_left_in_inbound()) {
    auto messages = watch.message_files();
    for (const std::string& name : inbound_names(c, setup.this_bbs))
      tw_fuzz::write_file(tw_fuzz::scratch() + "/inbound/" + name, archive);
    door::Program& again = tw_fuzz::next_program();
    configure(again, setup, c);
    tw_fuzz::run_door([&] { return league::ProcessInboundPackages(again.league); });
    check_children();
    if (watch.message_files() != messages) tw_fuzz::fail("the same package applied again delivered messages again");
  }
  return 0;
}
