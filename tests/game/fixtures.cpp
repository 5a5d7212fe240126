/*
 * Builds card game boards for tests from short card names, reads a board back from the lines the
 * text board prints, and drives the memory caller. `card` and `board` turn two-letter names into
 * `game::make_card` codes and place them into columns (bottom card first) and into the free and
 * home cells. `parse_text_board` reads the longer names the screen uses ("10H") through
 * `text_card` and `parse_cells`, and fails on any line that does not match. `GameTest::SetUp`
 * gives each test a fresh record, the memory caller and random seed 1, and `keys` queues input
 * that the door reads when it waits.
 */
#include "fixtures.h"

#include <sstream>
#include <stdexcept>

#include "core/ids.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "game/game.h"
#include "game/random.h"
#include "game/text_board.h"
#include "players/players.h"

namespace game_test {

uint8_t card(const std::string& name) {
  // "." or an empty name means no card and gives code 0; this is checked before the length test,
  // so "" never throws.
  if (name.empty() || name == ".") return 0;
  static const std::string ranks = "A23456789TJQK";
  static const std::string suits = "HCDS";
  if (name.size() != 2) throw std::invalid_argument("card name: " + name);
  size_t r = ranks.find(name[0]), s = suits.find(name[1]);
  if (r == std::string::npos || s == std::string::npos) throw std::invalid_argument("card name: " + name);
  // The suit index comes first, then the rank index with the Ace at 0: "TC" finds s = 1 and r = 9,
  // giving make_card(1, 9).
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
  // Columns past players::kColumns are ignored, and columns the text leaves out keep the default
  // Board contents.
  for (size_t c = 0; c < text.columns.size() && c < players::kColumns; ++c) {
    std::vector<std::string> cards = words(text.columns[c]);
    for (size_t i = 0; i < cards.size(); ++i) b.columns[c][i] = card(cards[i]);
  }
  std::vector<std::string> f = words(text.free_cells), h = words(text.home_cells);
  // Only the first four names count; if fewer are given, the remaining cells keep the default
  // Board contents.
  for (size_t k = 0; k < 4 && k < f.size(); ++k) b.free_cells[k] = card(f[k]);
  for (size_t k = 0; k < 4 && k < h.size(); ++k) b.home_cells[k] = card(h[k]);
  return b;
}

namespace {
// "AH", "10C", "QS" as the text board names them.
int text_card(const std::string& name) {
  static const std::vector<std::string> ranks = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
  static const std::string suits = "HCDS";
  // A name needs at least a rank and a suit letter; everything before the last character is the
  // rank, so "10H" has rank "10".
  if (name.size() < 2) return -1;
  size_t s = suits.find(name.back());
  std::string rank = name.substr(0, name.size() - 1);
  for (size_t r = 0; r < ranks.size(); ++r)
    if (ranks[r] == rank && s != std::string::npos) return game::make_card(static_cast<int>(s), static_cast<int>(r));
  return -1;
}

// "A 10H, S empty, D empty, F empty" after "Free: ".
bool parse_cells(const std::string& line, const std::string& head, const char* keys, uint8_t cells[4]) {
  // rfind at position 0 tests only whether the line starts with head.
  if (line.rfind(head, 0) != 0) return false;
  std::istringstream in(line.substr(head.size()));
  for (int k = 0; k < 4; ++k) {
    std::string key, name;
    // Each cell is its key letter followed by a name, in the order keys gives, for example A S D
    // F.
    if (!(in >> key >> name) || key != std::string(1, keys[k])) return false;
    // The first three names end with a comma, which is removed; a comma on the fourth makes it
    // fail to read as a card.
    if (k < 3) {
      if (name.empty() || name.back() != ',') return false;
      name.pop_back();
    }
    int code = name == "empty" ? 0 : text_card(name);
    if (code < 0) return false;
    cells[k] = static_cast<uint8_t>(code);
  }
  std::string rest;
  // Any word after the fourth cell fails the line.
  return !(in >> rest);
}
}  // namespace

bool parse_text_board(const std::vector<std::string>& lines, game::Board* out) {
  // The board has two cell lines and then one line per column.
  if (lines.size() != 10) return false;
  // The board is built in a local, so *out is written only when every line reads.
  game::Board b;
  if (!parse_cells(lines[0], "Free: ", "ASDF", b.free_cells)) return false;
  if (!parse_cells(lines[1], "Home: ", "ZXCV", b.home_cells)) return false;
  for (int c = 0; c < players::kColumns; ++c) {
    const std::string& line = lines[static_cast<size_t>(2 + c)];
    std::string head = std::to_string(c + 1) + ":";
    if (line.rfind(head, 0) != 0) return false;
    std::vector<std::string> names = words(line.substr(head.size()));
    // A column with no cards is written as the single word "empty".
    if (names.size() == 1 && names[0] == "empty") continue;
    if (names.empty() || names.size() > players::kColumnCells) return false;
    for (size_t i = 0; i < names.size(); ++i) {
      int code = text_card(names[i]);
      // One unreadable name fails the whole board, and the column is not partly filled into *out.
      if (code <= 0) return false;
      b.columns[c][i] = static_cast<uint8_t>(code);
    }
  }
  *out = b;
  return true;
}

void load_current(players::PlayerRecord& player, const game::Board& b) {
  game::board_to_record(b, &player);
  // Flag 1 marks the record as holding a game in progress, which the loop offers to continue.
  player.saved_game = 1;
}

game::Board current(const players::PlayerRecord& player) { return game::board_from_record(player); }

std::function<int()> cycle(std::vector<int> values) {
  // The position lives in a shared_ptr because the lambda is not mutable and its copies must
  // advance together; cycle({3, 5}) yields 3, 5, 3, 5, ...
  auto i = std::make_shared<size_t>(0);
  return [values, i]() {
    int v = values[*i % values.size()];
    ++*i;
    return v;
  };
}

std::string plain_output() { return od_testing::transcript(); }

bool invisible(int row, int col, int n) {
  for (int i = 0; i < n; ++i) {
    const od::Cell& cell = od_testing::screen().at(row, col + i);
    // The mask 0x70 keeps the background bits, so a blank counts as invisible whatever its
    // foreground, as long as the background is black.
    bool blank_on_black = cell.ch == ' ' && (cell.attr & 0x70) == 0;
    // A cell that is not a blank on black passes only with attribute 0, black on black.
    if (!blank_on_black && cell.attr != 0) return false;
  }
  return true;
}

void GameTest::SetUp() {
  // A fresh record must come before the caller is attached and the game state is reset, so no test
  // sees the previous test's values.
  player = players::PlayerRecord();
  od_testing::attach_memory_caller();

  od_control.program_name = core::kProgramName;
  // Any uniform source a test installed with cycle is replaced by an empty function, and seed 1
  // makes each test's deals the same.
  game::set_uniform_source({});
  game::reset_text_board();
  game::seed_random(1);
}

// The source is cleared again so a test's cycle does not carry into the next test.
void GameTest::TearDown() { game::set_uniform_source({}); }

void GameTest::keys(const std::string& k) {
  // Each character is queued separately, so the door receives one key per wait.
  for (char c : k) od_testing::caller().add_input(std::string(1, c));
}

}  // namespace game_test
