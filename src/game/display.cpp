/*
 * Draws the graphical game screen through od_printf colour tokens, or hands over to the text board
 * when it is on. A card is five rows of seven cells at (x, y): a corner or picture character, a
 * border, three middle characters, a border and a corner, each 's' in kPicture replaced by the
 * suit symbol. draw_board paints the frame, labels, place keys and wealth, then either deals a
 * fresh game, which draws each card as it goes, or redraws the board saved in the record.
 */
#include "game/display.h"

#include <cstring>

#include "core/ids.h"
#include "core/screens.h"
#include "doorlib/opendoor.h"
#include "game/text_board.h"
#include "players/record.h"

namespace game {
namespace {

constexpr unsigned char kBorder = 179;
// Indexed by card_suit, in the order of its suit codes.
constexpr unsigned char kSuitSymbol[4] = {3, 5, 4, 6};  // heart, club, diamond, spade

// Each row: left corner, the three middle characters, right corner.
// 's' stands for the suit's symbol; the court cards use line-drawing characters.
constexpr const char* kPicture[kRanks][5] = {
    {"A    ", "s    ", "  s  ", "    s", "    A"},                          // Ace
    {"2 s  ", "s    ", "     ", "    s", "  s 2"},                          // Two
    {"3 s  ", "s    ", "  s  ", "    s", "  s 3"},                          // Three
    {"4s s ", "s    ", "     ", "    s", " s s4"},                          // Four
    {"5s s ", "s    ", "  s  ", "    s", " s s5"},                          // Five
    {"6s s ", "s    ", " s s ", "    s", " s s6"},                          // Six
    {"7s s ", "s s  ", " s s ", "    s", " s s7"},                          // Seven
    {"8s s ", "s s  ", " s s ", "  s s", " s s8"},                          // Eight
    {"9s s ", "ss s ", "  s  ", " s ss", " s s9"},                          // Nine
    {"1s s ", "0s s ", "ss ss", " s s1", " s s0"},                          // Ten
    {"J    ", "s  \xD1 ", "   \xB3 ", " \xD4\xCD\xBEs", "    J"},           // Jack
    {"Q    ", "s\xD5\xCD\xB8 ", " \xB3 \xB3 ", " \xD4\xCD\xB5s", "    Q"},  // Queen
    {"K    ", "s\xB3\xD5\xBE ", " \xC6\xB5  ", " \xB3\xD4\xB8s", "    K"},  // King
};

constexpr int kHomeLabelRow = 13;
constexpr int kFreeLabelRow = 4;

void draw_home_label() {
  od_set_cursor(kHomeLabelRow, kStackX);
  od_printf("`bright white` Home ");
}

}  // namespace

// Codes outside 1 to 52 draw nothing. The picture is chosen by card_rank, so the Ace (code 13 in
// hearts, rank 0) uses the first one. Hearts and diamonds print in red, clubs and spades in black,
// the borders in bright black, all on white.
void draw_card(int x, int y, int code) {
  if (!valid_card(code)) return;
  int suit = card_suit(code);
  bool red = suit_red(suit);
  unsigned char symbol = kSuitSymbol[suit];
  const char* const* rows = kPicture[card_rank(code)];
  for (int r = 0; r < 5; ++r) {
    unsigned char ch[5];
    for (int i = 0; i < 5; ++i) {
      char c = rows[r][i];
      ch[i] = c == 's' ? symbol : static_cast<unsigned char>(c);
    }
    od_set_cursor(y + r, x);
    if (red)
      od_printf(
          "`red on white`%c`bright black on white`%c`red on white`%c%c%c`bright black on white`%c`red on white`%c",
          ch[0], kBorder, ch[1], ch[2], ch[3], kBorder, ch[4]);
    else
      od_printf(
          "`black on white`%c`bright black on white`%c`black on white`%c%c%c`bright black on white`%c`black on "
          "white`%c",
          ch[0], kBorder, ch[1], ch[2], ch[3], kBorder, ch[4]);
  }
}

void blank_card(int x, int y) {
  od_set_color(D_BLACK, D_BLACK);
  // The black box covers x to x + 7 and y to y + 5, one column and one row past the seven-by-five
  // card.
  od_draw_box(x, y, x + 7, y + 5);
  // The blanking box reaches one row below the card: below the last free
  // cell that row holds the Home label.
  if (y <= kHomeLabelRow && y + 5 >= kHomeLabelRow && x + 7 >= kStackX && x <= kStackX + 5) draw_home_label();
}

void draw_wealth(const players::PlayerRecord& player) {
  if (text_board_on()) {
    draw_text_wealth(player);
    return;
  }
  od_set_cursor(2, 67);
  // %5lu pads to five digits; a larger wealth widens the field.
  od_printf("`bright white`$%5lu", static_cast<unsigned long>(player.wealth));
}

// Cells before `from` are left alone and empty cells are skipped, not blanked.
void draw_free_cells(const Board& board, int from) {
  for (int k = from; k < players::kFreeCells; ++k)
    if (board.free_cells[k] != 0) draw_card(kStackX, free_y(k), board.free_cells[k]);
}

void draw_home_cells(const Board& board, int from) {
  for (int k = from; k < players::kHomeCells; ++k)
    if (board.home_cells[k] != 0) draw_card(kStackX, home_y(k), board.home_cells[k]);
}

void draw_board(players::PlayerRecord& p) {
  if (text_board_on()) {
    // The deal must come first: in text mode deal_game only fills the record.
    if (p.saved_game != 1) deal_game(p);
    draw_text_board(p);
    return;
  }
  core::screen_clear();
  od_printf("`cyan`");
  od_draw_box(1, 1, 75, 23);

  const std::string& name = od_control.program_name.empty() ? std::string(core::kProgramName) : od_control.program_name;
  // Centred in the 75-column frame: an 11-character name starts at (75 - 11) / 2 = 32; a name of
  // 74 or more characters starts at column 1.
  int title_x = (75 - static_cast<int>(name.size())) / 2;
  od_set_cursor(1, title_x < 1 ? 1 : title_x);
  od_printf("`bright white`%s", name.c_str());
  draw_home_label();
  od_set_cursor(kFreeLabelRow, kStackX);
  od_printf("`bright white` Free ");
  od_set_cursor(22, 3);
  od_printf(
      "`bright white`KEYS: `bright cyan`Q`cyan`)uit `bright cyan`R`cyan`)edraw `bright cyan`I`cyan`)nstructions "
      "`bright cyan`T`cyan`)ext or choose a card.");
  draw_wealth(p);

  for (int c = 0; c < players::kColumns; ++c) {
    // Column keys sit on row 2, eight columns apart starting at column 5.
    od_set_cursor(2, 5 + 8 * c);
    od_printf("`bright white`%c", key_for_place(column_place(c)));
  }
  for (int k = 0; k < players::kFreeCells; ++k) {
    od_set_cursor(free_y(k), kStackX - 1);
    od_printf("`bright white`%c", key_for_place(free_place(k)));
  }
  for (int k = 0; k < players::kHomeCells; ++k) {
    od_set_cursor(home_y(k), kStackX - 1);
    od_printf("`bright white`%c", key_for_place(home_place(k)));
  }

  // saved_game 1 marks a board held in the record; anything else deals a new one, which draws its
  // own cards.
  if (p.saved_game != 1) {
    deal_game(p);
    return;
  }
  Board board = board_from_record(p);
  draw_home_cells(board, 0);
  draw_free_cells(board, 0);
  // Each column is drawn from cell 0 up to its first empty cell.
  for (int c = 0; c < players::kColumns; ++c)
    for (int i = 0; i < players::kColumnCells && board.columns[c][i] != 0; ++i)
      draw_card(column_x(c), cell_y(i), board.columns[c][i]);
}

void deal_game(players::PlayerRecord& p) {
  // The text board shows the deal when it is done.
  bool text = text_board_on();
  // Every deal counts as a game, and the record's board is cleared before the codes are placed.
  ++p.game_count;
  board_to_record(Board(), &p);
  std::array<uint8_t, kCards> codes = deal_codes();
  for (int step = 0; step < kCards; ++step) {
    // Dealt across the columns row by row: step 9 goes to column 1, cell 1, and steps 48 to 51
    // fill cell 6 of columns 0 to 3, so those four get seven cards and the other four six.
    int c = step % players::kColumns, i = step / players::kColumns;
    uint8_t code = codes[static_cast<size_t>(step)];
    p.columns[c][i] = code;
    if (!text) draw_card(column_x(c), cell_y(i), code);
  }
  p.saved_game = 1;
}

}  // namespace game
