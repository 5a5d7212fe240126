// Message files: a player's N.MSG (player message records) and a league
// message file (league message records). Input: the N.MSG bytes,
// kPartSeparator, the league message bytes, kPartSeparator, the caller's
// keys while the messages are read (a "Y" becomes "N": replies go to the
// editors, which the editor target fuzzes). The readers never keep more text
// than the buffer holds, and a reading that ends leaves no message behind.
#include "messages/messages.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "players/players.h"
#include "program.h"

namespace {

void read_all_records(const std::string& player_bytes, const std::string& league_bytes) {
  using namespace messages;
  ByteReader in = bytes_reader(player_bytes);
  PlayerMessage m;
  for (int n = 0; n < 10000 && read_player_message(in, &m) == MessageRead::kRecord; ++n)
    if (m.text.size() > kMaxMessageText) tw_fuzz::fail("a message text of %zu bytes", m.text.size());
  ByteReader league = bytes_reader(league_bytes);
  LeagueMessage l;
  for (int n = 0; n < 10000 && read_league_message(league, &l) == MessageRead::kRecord; ++n)
    if (l.message.text.size() > kMaxMessageText)
      tw_fuzz::fail("a league message text of %zu bytes", l.message.text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 3);
  read_all_records(parts[0], parts[1]);

  door::Program& program = tw_fuzz::fresh_program();
  tw_fuzz::join_test_league(program.config);
  const std::string& dir = tw_fuzz::data_dir();
  program.players.current.record_number = 7;
  tw_fuzz::write_file(dir + "7.MSG", parts[0]);
  for (char& k : parts[2])
    if (k == 'Y' || k == 'y') k = 'N';
  tw_fuzz::type_keys(parts[2]);
  core::Halt halt;
  int code = tw_fuzz::run_door([&] { halt = messages::read_messages(program.messages); });
  if (code == tw_fuzz::kReturned && !halt && (plat::file_exists(dir + "7.MSG") || plat::file_exists(dir + "7.TMP")))
    tw_fuzz::fail("the reading ended and left messages behind");
  return 0;
}
