#include "game/text_board.h"

#include "core/ids.h"
#include "core/screens.h"
#include "doorlib/opendoor.h"
#include "players/record.h"

namespace game {
namespace {

// The caller's choice for this visit: true after T on the card pictures.
bool g_text_chosen = false;
// Where a plain caller's cursor is: at the start of a line, at the end of
// the move prompt (which is written over in place), or after other text.
enum class Line { kFresh, kPrompt, kOpen };
Line g_line = Line::kFresh;

bool can_position() { return od_control.ansi_capable || od_control.avatar_capable || od_control.rip_capable; }
// The question window of a plain caller is written where the cursor is.
bool plain_questions() { return !od_control.ansi_capable && !od_control.rip_capable; }

// Ends the plain caller's open line, so that what follows starts a line.
void close_line() {
  if (g_line != Line::kFresh) od_disp_str("\r\n");
  g_line = Line::kFresh;
}

std::string place_text(char key, int code) { return std::string(1, key) + " " + (code ? card_name(code) : "empty"); }

}  // namespace

std::string card_name(int code) {
  if (!valid_card(code)) return "";
  static const char* const kRank[kRanks] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
  static const char kSuit[4] = {'H', 'C', 'D', 'S'};
  return std::string(kRank[card_rank(code)]) + kSuit[card_suit(code)];
}

std::vector<std::string> text_board_lines(const Board& board, const TextBoardView& view) {
  std::vector<std::string> lines;
  lines.push_back(view.title + "   Wealth: $" + std::to_string(view.wealth));
  std::string free = "Free:", home = "Home:";
  for (int k = 0; k < players::kFreeCells; ++k)
    free += (k ? ", " : " ") + place_text(key_for_place(free_place(k)), board.free_cells[k]);
  for (int k = 0; k < players::kHomeCells; ++k)
    home += (k ? ", " : " ") + place_text(key_for_place(home_place(k)), board.home_cells[k]);
  lines.push_back(free);
  lines.push_back(home);
  for (int c = 0; c < players::kColumns; ++c) {
    std::string line = std::string(1, key_for_place(column_place(c))) + ":";
    if (board.columns[c][0] == 0) line += " empty";
    for (int i = 0; i < players::kColumnCells && board.columns[c][i] != 0; ++i)
      line += " " + card_name(board.columns[c][i]);
    lines.push_back(line);
  }
  lines.push_back(view.can_switch ? "KEYS: Q)uit, R)edraw, I)nstructions, T) card pictures or choose a card."
                                  : "KEYS: Q)uit, R)edraw, I)nstructions or choose a card.");
  return lines;
}

bool text_board_on() { return g_text_chosen || !can_position(); }
bool board_choice_offered() { return can_position(); }
void toggle_text_board() { g_text_chosen = !g_text_chosen; }

void reset_text_board() {
  g_text_chosen = false;
  g_line = Line::kFresh;
}

void draw_text_board(const players::PlayerRecord& p) {
  TextBoardView view;
  view.title = od_control.program_name.empty() ? std::string(core::kProgramName) : od_control.program_name;
  view.wealth = p.wealth;
  view.can_switch = board_choice_offered();
  std::vector<std::string> lines = text_board_lines(board_from_record(p), view);
  if (can_position()) {
    od_clr_scr();
  } else {
    // Below what went before, an empty line apart.
    close_line();
    od_disp_str("\r\n");
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // The title line and the keys stand out; the cards are plain.
    od_printf(i == 0 || i + 1 == lines.size() ? "`bright white`" : "`cyan`");
    od_disp_str(lines[i].c_str());
    od_disp_str("\r\n");
  }
  // Lines to be read: they go out in their order, not colour by colour.
  if (can_position()) od_send_in_reading_order();
  g_line = Line::kFresh;
}

void draw_text_wealth(const players::PlayerRecord& player) {
  if (can_position()) {
    draw_text_board(player);
    return;
  }
  close_line();
  od_printf("`bright white`Wealth: $%lu", static_cast<unsigned long>(player.wealth));
  g_line = Line::kOpen;
}

void text_move_prompt(char source, char destination) {
  if (g_line == Line::kOpen) close_line();
  od_printf("\r`cyan`Move: `bright cyan`%c`cyan` to `bright cyan`%c ", source, destination);
  g_line = Line::kPrompt;
}

char ask(const std::string& first, const std::string& second, const char* keys, int lower) {
  if (!plain_questions()) return core::question_window(first, second, keys, lower);
  close_line();
  char k = core::question_window(first, second, keys, lower);
  // The plain question ends with a line end after the answer.
  g_line = Line::kFresh;
  return k;
}

void plain_line_open() {
  if (!can_position()) g_line = Line::kOpen;
}

}  // namespace game
