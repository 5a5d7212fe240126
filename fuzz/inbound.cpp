// The files of an inbound package, applied by ApplyInboundData to a scratch
// data folder of BBS 2 in a league of three. Input, separated by
// kPartSeparator: a control part (first byte: the BBS that made the package;
// second byte, bit 0: no duplicate check), PLAYER.DAT as it stands,
// IN/QAX_FC_P.DAT, IN/QAX_FC_R.DAT, IN/QAX_FC_M.2, IN/QAX_FC_N.DAT and
// ROUTEINF.DAT as it stands (an empty part: no such file).
//
// Afterwards: nothing was written outside the data folder, ROUTEINF.DAT and
// PLAYER.DAT grew by whole slots or records only and not past their limits,
// and every message file holds whole, readable records of live players.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/bytes.h"
#include "core/league_file.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "league/league.h"
#include "messages/messages.h"
#include "players/players.h"
#include "program.h"

namespace {

namespace fs = std::filesystem;
using players::kPlayerRecordSize;

constexpr long long kRouteInfSize = 257 * static_cast<long long>(league::kRoutingRecordSize);
constexpr long long kPlayerFileMax = 32768 * static_cast<long long>(kPlayerRecordSize);

plat::LocalTime fixed_local_time() { return plat::LocalTime{2026, 3, 5, 7, 8, 9, 10, 4}; }
long long fixed_unix_time() { return 1772694489; }

int16_t maker_of(const std::string& control) {
  static const int16_t kMakers[] = {1, 3, 2, 0, -1, 255, 256, 32767};
  return control.empty() ? 1 : kMakers[static_cast<unsigned char>(control[0]) % 8];
}

bool live_record(const std::string& players, long long n) {
  if (n < 0 || (n + 1) * static_cast<long long>(kPlayerRecordSize) > static_cast<long long>(players.size()))
    return false;
  return !core::iequals(core::field_text(players.data() + n * kPlayerRecordSize, 21), players::kDeletedHandle);
}

void check_messages(const std::string& dir) {
  std::string players = tw_fuzz::read_file(dir + "PLAYER.DAT");
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".MSG") != 0) continue;
    std::string number = name.substr(0, name.size() - 4);
    if (number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
      tw_fuzz::fail("message file %s", name.c_str());
    long long n = std::stoll(number);
    if (!live_record(players, n)) tw_fuzz::fail("%s is no live player's message file", name.c_str());
    std::string bytes = tw_fuzz::read_file(e.path().string());
    messages::ByteReader in = messages::bytes_reader(bytes);
    messages::PlayerMessage m;
    messages::MessageRead r;
    while ((r = messages::read_player_message(in, &m)) == messages::MessageRead::kRecord)
      if (m.text_cut) tw_fuzz::fail("%s holds a cut message", name.c_str());
    if (r != messages::MessageRead::kEnd) tw_fuzz::fail("%s holds a damaged record", name.c_str());
  }
}

void write_part(const std::string& path, const std::string& bytes) {
  if (!bytes.empty()) tw_fuzz::write_file(path, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 7);
  door::Program& program = tw_fuzz::fresh_program();
  tw_fuzz::join_test_league(program.config);
  const std::string& dir = tw_fuzz::data_dir();
  program.league.clock = league::LeagueClock{fixed_local_time, fixed_unix_time};
  program.config.league.check_dupes = parts[0].size() < 2 || (parts[0][1] & 1) == 0;
  program.league.inbound.maker = maker_of(parts[0]);
  write_part(dir + "PLAYER.DAT", parts[1]);
  write_part(dir + "IN/QAX_FC_P.DAT", parts[2]);
  write_part(dir + "IN/QAX_FC_R.DAT", parts[3]);
  write_part(dir + "IN/QAX_FC_M.2", parts[4]);
  write_part(dir + "IN/QAX_FC_N.DAT", parts[5]);
  write_part(dir + "ROUTEINF.DAT", parts[6]);

  tw_fuzz::run_door([&] { return league::ApplyInboundData(program.league); });

  if (!tw_fuzz::snapshot(tw_fuzz::scratch(), {"data"}).empty()) tw_fuzz::fail("written outside the data folder");
  long long routes = tw_fuzz::file_size(dir + "ROUTEINF.DAT");
  long long routes_before = static_cast<long long>(parts[6].size());
  if (routes > std::max(routes_before, kRouteInfSize))
    tw_fuzz::fail("ROUTEINF.DAT grew from %lld to %lld bytes", routes_before, routes);
  long long players = tw_fuzz::file_size(dir + "PLAYER.DAT");
  long long players_before = static_cast<long long>(parts[1].size());
  if (players != players_before && players >= 0 &&
      (players % static_cast<long long>(kPlayerRecordSize) != 0 || players > std::max(players_before, kPlayerFileMax)))
    tw_fuzz::fail("PLAYER.DAT went from %lld to %lld bytes", players_before, players);
  check_messages(dir);
  return 0;
}
