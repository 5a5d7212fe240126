/*
 * Runs one game as a loop of key presses. play collects a source place and then a destination
 * place; carry_out applies the rule for the destination and passes a legal move to column_move or
 * move_card; after that, automatic_home and end_of_move_check run. Each move is first worked out
 * on a copy of the board read from the player's record, then written back with store_board, and
 * only then drawn, so the screen never shows more than the record holds. On the text board the
 * card-by-card drawing is skipped, and play redraws the whole text board once the automatic moves
 * are done.
 */
#include "game/play.h"

#include <memory>

#include "core/ids.h"
#include "core/screens.h"
#include "doorlib/format.h"
#include "doorlib/opendoor.h"
#include "game/display.h"
#include "game/text_board.h"
#include "players/record.h"

namespace game {
namespace {

// The keys accepted while a move is being built: columns 1-8, free cells A S D F, home cells Z X C
// V, space to drop the chosen source, then Q, R and I.
constexpr const char* kMoveKeys = "12345678ASDFZXCV QRI";
// With T: a caller who can have either board switches between them.
constexpr const char* kMoveKeysWithBoards = "12345678ASDFZXCV QRIT";

Board current_board(const players::PlayerRecord& player) { return board_from_record(player); }
void store_board(players::PlayerRecord& player, const Board& board) { board_to_record(board, &player); }

void show_message(const char* first, const char* second) { ask(first, second, "ANY", 0); }

// While a move is being built, the destination is always shown as '?'; only the text board later
// shows the finished move.
void move_prompt(char source) {
  if (text_board_on()) {
    text_move_prompt(source, '?');
    return;
  }
  od_set_cursor(22, 60);
  od_printf("`cyan` Move: `bright cyan`%c`cyan` to `bright cyan`%c ", source, '?');
}

void instructions(const players::PlayerRecord& player) {
  od::ScreenBuffer saved = od::new_screen_buffer();
  od_save_screen(saved.get());
  core::screen_clear();
  core::show_screen(core::kProgramId);
  core::press_any_key();
  od_restore_screen(saved.get());
  // A plain caller's screen cannot be put back: the board comes again below.
  plain_line_open();
  if (text_board_on() && !board_choice_offered()) draw_text_board(player);
}

// The question after Q: false to go back to the game, true with the outcome.
bool quit_question(Outcome* outcome) {
  char k = ask("`bright cyan`G`cyan`)o back to the game, `bright cyan`s`cyan`)ave or `bright cyan`f`cyan`)orfiet?", "",
               "SGF\n\r", 0);
  if (k == 'F') {
    *outcome = Outcome::kLost;
    return true;
  }
  if (k == 'S') {
    *outcome = Outcome::kSaved;
    return true;
  }
  return false;
}

// Carries out a complete move whose cards were read from the board.
void carry_out(players::PlayerRecord& player, Place from, uint8_t card, Place to, uint8_t dest_card) {
  switch (to.kind) {
    case PlaceKind::kColumn:
      // A column source is first offered as a column move; when that returns false (single card
      // chosen, over the limit or no run fits), the single top card is tested below.
      if (from.kind == PlaceKind::kColumn && column_move(player, from.index, to.index)) return;
      if (column_rule(card, dest_card) && column_has_room(current_board(player), to.index, 1) && !(from == to))
        move_card(player, from, to);
      else
        show_message("ILLEGAL MOVE: You can only move a card into a column",
                     "if it is empty, or if it is the opposite color and one smaller.");
      return;
    // Only emptiness is tested, so a card may also go from one free cell to another.
    case PlaceKind::kFree:
      if (free_cell_rule(card, dest_card))
        move_card(player, from, to);
      else
        show_message("ILLEGAL MOVE: You can only move a card into a Free Cell",
                     "if it is empty.  Press any key to continue");
      return;
    case PlaceKind::kHome:
      if (home_rule(card, dest_card))
        move_card(player, from, to);
      else
        show_message("ILLEGAL MOVE: All cards in a Home Cell must be the same",
                     "suit and in order starting with an Ace.");
      return;
    case PlaceKind::kNone:
      return;
  }
}

}  // namespace

void move_card(players::PlayerRecord& player, Place from, Place to) {
  Board before = current_board(player);
  Board after = before;
  // The record changes in one step, so a door that ends while the screen is
  // being drawn keeps every card.
  if (!apply_card_move(&after, from, to)) return;
  store_board(player, after);
  if (to.kind == PlaceKind::kHome) player.wealth += 1;
  // The text board is drawn whole after the move.
  if (text_board_on()) return;

  // The old top cell is blanked and the card under it, read from before, is drawn again whole:
  // with three cards, row 5 is blanked and columns[c][1] is redrawn at row 4.
  if (from.kind == PlaceKind::kColumn) {
    int c = from.index, top = column_top(before, c);
    blank_card(column_x(c), cell_y(top));
    if (top > 0) draw_card(column_x(c), cell_y(top - 1), before.columns[c][top - 1]);
  } else if (from.kind == PlaceKind::kFree) {
    blank_card(kStackX, free_y(from.index));
    // Free cell pictures lie one row apart and overlap, so blanking one cuts into its neighbours;
    // every occupied free cell is drawn again from A.
    draw_free_cells(after, 0);
  }
  switch (to.kind) {
    case PlaceKind::kColumn: {
      // Column cells also lie one row apart, so drawing the new top card alone puts it over the
      // cards beneath.
      int i = column_top(after, to.index);
      draw_card(column_x(to.index), cell_y(i), after.columns[to.index][i]);
      break;
    }
    case PlaceKind::kFree:
      // Drawing from the new card through V keeps the later, overlapping cells on top of it.
      draw_free_cells(after, to.index);
      break;
    case PlaceKind::kHome:
      draw_home_cells(after, to.index);
      draw_wealth(player);
      break;
    case PlaceKind::kNone:
      break;
  }
}

bool column_move(players::PlayerRecord& player, int s, int d) {
  Board before = current_board(player);
  if (column_question_needed(before, s, d)) {
    char k = ask("Do you want to move the `bright cyan`C`cyan`)olumn or a `bright cyan`s`cyan`)ingle card?", "",
                 "CS\n\r", 0);
    // S turns this into a single-card move, which carry_out then tests.
    if (k == 'S') return false;
  }
  ColumnPlan plan = plan_column_move(before, s, d);
  if (plan.result == ColumnPlan::kOverLimit) {
    ask(od::sformat("That requires moving `bright cyan`%d`cyan` cards.  You could only move "
                    "`bright cyan`%d`cyan`.",
                    plan.count, plan.limit),
        "", "ANY", 0);
    // After the message, false sends carry_out on to the single-card test.
    return false;
  }
  if (plan.result != ColumnPlan::kMove) return false;
  Board after = before;
  if (!apply_column_move(&after, s, d, plan.base)) return false;
  store_board(player, after);
  if (text_board_on()) return true;

  // Works down from the top to base, redrawing each time the card left beneath: with five cards
  // and base 3, cell 4 is blanked and 3 drawn, then 3 is blanked and 2 drawn.
  int top = column_count(before, s) - 1;
  for (int i = top; i >= plan.base; --i) {
    blank_card(column_x(s), cell_y(i));
    if (i > 0) draw_card(column_x(s), cell_y(i - 1), before.columns[s][i - 1]);
  }
  int dn = column_count(before, d);
  // The moved cards come from before, bottom first, each over the last: dn 2 and count 2 put
  // columns[s][3] in cell 2 and columns[s][4] in cell 3.
  for (int j = 0; j < plan.count; ++j) draw_card(column_x(d), cell_y(dn + j), before.columns[s][plan.base + j]);
  return true;
}

void automatic_home(players::PlayerRecord& player) {
  // The moves are found on a copy, then replayed one by one through move_card, so each is stored,
  // drawn and paid its dollar.
  for (const CardMove& m : automatic_home_moves(current_board(player))) move_card(player, m.from, m.to);
}

EndCheck end_of_move_check(const players::PlayerRecord& player) {
  EndCheck e = end_of_move(current_board(player));
  if (e == EndCheck::kCaution)
    ask("Caution, there is only one legal move left!", "Press any key to continue", "ANY", 1);
  return e;
}

Outcome play(players::PlayerRecord& player) {
  for (;;) {
    // A nonzero card marks a chosen source; from and to are reset for each move by the outer loop.
    Place from, to;
    uint8_t card = 0, dest_card = 0;
    bool complete = false;
    while (!complete) {
      char source = card ? key_for_place(from) : '?';
      move_prompt(source);
      char key = od_get_answer(board_choice_offered() ? kMoveKeysWithBoards : kMoveKeys);
      // The text board's prompt is written again once the move is complete,
      // with its destination.
      if (!text_board_on()) move_prompt(source);
      Place p = place_for_key(key);
      switch (p.kind) {
        case PlaceKind::kColumn:
        case PlaceKind::kFree: {
          // With no source yet, the place becomes the source only if it holds a card; with a
          // source, any column or free cell completes the move, even the source itself.
          uint8_t here = card_at(current_board(player), p);
          if (card == 0) {
            // An empty place offers no card: the next key is a source again.
            if (here != 0) {
              from = p;
              card = here;
            }
          } else {
            to = p;
            dest_card = here;
            complete = true;
          }
          break;
        }
        // A home cell can only be a destination.
        case PlaceKind::kHome:
          if (card == 0) {
            show_message("ILLEGAL MOVE: You cannot move cards out of the Home Cells.\n\r", "Press any key to continue");
          } else {
            to = p;
            dest_card = card_at(current_board(player), p);
            complete = true;
          }
          break;
        case PlaceKind::kNone:
          if (key == ' ') {
            from = Place();
            card = 0;
          } else if (key == 'I') {
            instructions(player);
          } else if (key == 'R') {
            // deal_game sets the saved-game flag, so during play draw_board redraws the record's
            // board instead of dealing.
            draw_board(player);
          } else if (key == 'T') {
            toggle_text_board();
            draw_board(player);
          } else if (key == 'Q') {
            Outcome outcome;
            // Going back keeps the chosen source.
            if (quit_question(&outcome)) return outcome;
          }
          break;
      }
    }
    if (text_board_on()) text_move_prompt(key_for_place(from), key_for_place(to));
    carry_out(player, from, card, to, dest_card);
    automatic_home(player);
    // The text board is drawn once, after the move and every automatic home move.
    if (text_board_on()) draw_text_board(player);
    // kCaution and kGoOn start the outer loop again for the next move.
    EndCheck e = end_of_move_check(player);
    if (e == EndCheck::kWon) return Outcome::kWon;
    if (e == EndCheck::kLost) return Outcome::kLost;
  }
}

}  // namespace game
