#include "game/loop.h"

#include <string>

#include "core/ids.h"
#include "core/screens.h"
#include "doorlib/format.h"
#include "doorlib/opendoor.h"
#include "game/display.h"
#include "game/game.h"
#include "game/play.h"
#include "game/text_board.h"
#include "players/record.h"

namespace game {

int win_ratio(int16_t wins, int16_t games) {
  if (games <= 0) return 0;
  return static_cast<int>(static_cast<double>(wins) / static_cast<double>(games) * 100.0);
}

bool daily_limit_reached(int16_t games_today, int16_t max_games) { return max_games != -1 && games_today > max_games; }

namespace {

// A saved board that cannot be played (a damaged record) is dropped with a
// word to the caller and a line in the log; the game loop deals a new one.
void drop_damaged_game(players::PlayerRecord& p) {
  if (p.saved_game != 1 || board_consistent(board_from_record(p))) return;
  std::string line = od::sformat("Saved game of %s is damaged, dealing a new one",
                                 core::field_text(p.handle, sizeof p.handle).c_str());
  od_log_write(line.c_str());
  p.saved_game = 0;
  ask("`bright red`Your saved game is damaged and cannot be continued.",
      "`cyan`A new game will be dealt.  Press any key to continue", "ANY", 0);
}

// Cards on the home cells: a home cell holds its pile's top card.
int cards_home(const players::PlayerRecord& p) {
  int n = 0;
  for (uint8_t card : board_from_record(p).home_cells)
    if (card != 0) n += card_rank(card) + 1;
  return n;
}

// One line in the door log for each game that ends or is put aside.
void log_game(const players::PlayerRecord& p, const char* how) {
  std::string line =
      od::sformat("%s %s: %d cards home, wealth $%lu", core::field_text(p.handle, sizeof p.handle).c_str(), how,
                  cards_home(p), static_cast<unsigned long>(p.wealth));
  od_log_write(line.c_str());
}

}  // namespace

void game_loop(players::PlayerRecord& p, int16_t max_games) {
  core::screen_clear();
  core::show_screen("FREETITL");
  char k = ask("Do you need instructions (`bright cyan`y`cyan`/`bright cyan`N`cyan`) or `bright red`Q`cyan`)uit?", "",
               "YN\n\rQ", 0);
  if (k == 'Q') return;
  if (k == 'Y') {
    core::show_screen(core::kProgramId);
    core::press_any_key();
    plain_line_open();
  }
  for (;;) {
    if (daily_limit_reached(p.games_today, max_games)) {
      ask("Sorry, you can not play again today.", "Come back tomorrow.  Press any key to continue.", "ANY", 0);
      return;
    }
    ++p.games_today;
    drop_damaged_game(p);
    if (p.saved_game == 1) {
      k = ask("Do you wish to continue your saved game (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?", "", "YN\n\r", 0);
      if (k == 'N') p.saved_game = 0;
    }
    draw_board(p);
    Outcome outcome = play(p);
    // Worked out before this game's outcome is counted.
    int ratio = win_ratio(p.win_count, p.game_count);
    std::string message;
    switch (outcome) {
      case Outcome::kWon:
        message = od::sformat("Congratulations!  You won the game (`bright cyan`%2d%%`cyan` Win Ratio).", ratio);
        ++p.win_count;
        p.wealth += 100;
        draw_wealth(p);
        log_game(p, "won a game");
        break;
      case Outcome::kLost:
        message = od::sformat("To bad, you lost that game (`bright cyan`%2d%%`cyan` Win Ratio).", ratio);
        log_game(p, "lost a game");
        break;
      case Outcome::kSaved:
        log_game(p, "saved a game for later");
        ask("Come back when you want to continue.",
            od::sformat("You currently have a `bright cyan`%2d%%`cyan` Win Ratio and `bright cyan`$%lu`cyan`", ratio,
                        static_cast<unsigned long>(p.wealth)),
            "ANY", 0);
        return;
    }
    p.saved_game = 0;
    k = ask(message, "Do you wish to play another game (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?", "YN\n\r", 0);
    if (k == 'N') return;
  }
}

}  // namespace game
