#include "fixtures.h"

#include <sstream>
#include <stdexcept>

#include "core/ids.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "game/game.h"
#include "game/random.h"
#include "players/players.h"

namespace game_test {

uint8_t card(const std::string& name) {
  if (name.empty() || name == ".") return 0;
  static const std::string ranks = "A23456789TJQK";
  static const std::string suits = "HCDS";
  if (name.size() != 2) throw std::invalid_argument("card name: " + name);
  size_t r = ranks.find(name[0]), s = suits.find(name[1]);
  if (r == std::string::npos || s == std::string::npos) throw std::invalid_argument("card name: " + name);
  return game::make_card(static_cast<int>(s), static_cast<int>(r));
}

namespace {
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}
}  // namespace

game::Board board(const BoardText& text) {
  game::Board b;
  for (size_t c = 0; c < text.columns.size() && c < players::kColumns; ++c) {
    std::vector<std::string> cards = words(text.columns[c]);
    for (size_t i = 0; i < cards.size(); ++i) b.columns[c][i] = card(cards[i]);
  }
  std::vector<std::string> f = words(text.free_cells), h = words(text.home_cells);
  for (size_t k = 0; k < 4 && k < f.size(); ++k) b.free_cells[k] = card(f[k]);
  for (size_t k = 0; k < 4 && k < h.size(); ++k) b.home_cells[k] = card(h[k]);
  return b;
}

void load_current(players::PlayerRecord& player, const game::Board& b) {
  game::board_to_record(b, &player);
  player.saved_game = 1;
}

game::Board current(const players::PlayerRecord& player) { return game::board_from_record(player); }

std::function<int()> cycle(std::vector<int> values) {
  auto i = std::make_shared<size_t>(0);
  return [values, i]() {
    int v = values[*i % values.size()];
    ++*i;
    return v;
  };
}

std::string plain_output() {
  const std::string& out = od_testing::caller().output();
  std::string plain;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !(out[i] >= '@' && out[i] <= '~')) ++i;
      continue;
    }
    plain.push_back(out[i]);
  }
  return plain;
}

bool invisible(int row, int col, int n) {
  for (int i = 0; i < n; ++i) {
    const od::Cell& cell = od_testing::screen().at(row, col + i);
    bool blank_on_black = cell.ch == ' ' && (cell.attr & 0x70) == 0;
    if (!blank_on_black && cell.attr != 0) return false;
  }
  return true;
}

void GameTest::SetUp() {
  player = players::PlayerRecord();
  od_testing::attach_memory_caller();

  od_control.program_name = core::kProgramName;
  game::set_uniform_source({});
  game::seed_random(1);
}

void GameTest::TearDown() { game::set_uniform_source({}); }

void GameTest::keys(const std::string& k) {
  for (char c : k) od_testing::caller().add_input(std::string(1, c));
}

}  // namespace game_test
