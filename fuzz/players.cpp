// PLAYER.DAT (and CURRENT.DAY), as the roster, the top-15 bulletins, the
// score listings and the saved game of a record read them. Input: PLAYER.DAT,
// CURRENT.DAY, the caller's keys in the listings and the caller's keys in the
// game of record 0, separated by kPartSeparator. A saved board that can be
// played must still be one after the game.
#include "players/players.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/settings.h"
#include "fuzz_support.h"
#include "game/board.h"
#include "game/game.h"
#include "program.h"

namespace {

void check_roster(const players::Context& ctx) {
  const std::vector<players::RosterEntry>& r = ctx.roster;
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].record_number < 0) tw_fuzz::fail("roster entry with record %d", r[i].record_number);
    if (i > 0 && r[i - 1].wealth < r[i].wealth) tw_fuzz::fail("roster not in wealth order");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 4);
  door::Program& program = tw_fuzz::fresh_program();
  players::Context& ctx = program.players;
  tw_fuzz::join_test_league(program.config);
  game::seed_random(1);
  const std::string& dir = tw_fuzz::data_dir();
  tw_fuzz::write_file(dir + "PLAYER.DAT", parts[0]);
  if (!parts[1].empty()) tw_fuzz::write_file(dir + "CURRENT.DAY", parts[1]);

  tw_fuzz::run_door([&] {
    if (players::load_roster(ctx, players::RosterOrder::kWealth)) return;
    check_roster(ctx);
    static_cast<void>(players::write_top15_bulletins(ctx, 0));
  });
  tw_fuzz::type_keys(parts[2]);
  tw_fuzz::run_door([&] { return players::view_scores_menu(ctx); });

  od_testing::attach_memory_caller();
  tw_fuzz::type_keys(parts[3]);
  bool loaded = false, playable = false;
  tw_fuzz::run_door([&] {
    players::RecordRead read = players::read_record(ctx, 0, players::RecordFile::kPlayer);
    if (read.halt || !read.value) return;
    ctx.current = *read.value;
    loaded = true;
    const players::PlayerRecord& p = ctx.current;
    playable = p.saved_game != 1 || game::board_consistent(game::board_from_record(p));
    game::game_loop(ctx.current, program.config.settings.max_games);
  });
  // Also when the caller hung up in the middle of a move.
  const players::PlayerRecord& p = ctx.current;
  if (loaded && playable && p.saved_game == 1 && !game::board_consistent(game::board_from_record(p)))
    tw_fuzz::fail("the game left an unplayable board");
  return 0;
}
