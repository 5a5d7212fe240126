// The board on the caller's screen: the door's own screen model, the exact
// bytes of a card, and what a real terminal emulator makes of them.
#include "game/display.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/ids.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "fixtures.h"
#include "game/play.h"
#include "game/random.h"
#include "harness/pty_harness.h"
#include "players/players.h"

using namespace game;
using game_test::card;

namespace {

// n characters of a screen row from column col.
std::string cells(int row, int col, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(od_testing::screen().at(row, col + i).ch));
  return s;
}

uint8_t attr(int row, int col) { return od_testing::screen().at(row, col).attr; }

// What a terminal emulator shows for everything the caller was sent so far:
// a BBS terminal in CP437, or a modern one in UTF-8.
std::unique_ptr<tw_harness::Renderer> render(bool utf8) {
  od_printf("``");  // sends what is pending
  auto r = std::make_unique<tw_harness::Renderer>(25, 80, utf8);
  r->feed(od_testing::caller().output());
  return r;
}

// n cells of a rendered row from column col, as UTF-8.
std::string span(const tw_harness::Renderer& r, int row, int col, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += r.cell(row, col + i).text;
  return s;
}

// A picture row written the way it looks: '|' is the border (179), 's' the suit symbol.
std::string picture(const std::string& row, char symbol) {
  std::string s = row;
  for (char& c : s) {
    if (c == '|') c = static_cast<char>(179);
    if (c == 's') c = symbol;
  }
  return s;
}

class Display : public game_test::GameTest {};

TEST_F(Display, EveryRankHasItsPicture) {
  const char* rows[kRanks][5] = {
      {"A|   | ", "s|   | ", " | s | ", " |   |s", " |   |A"},
      {"2| s | ", "s|   | ", " |   | ", " |   |s", " | s |2"},
      {"3| s | ", "s|   | ", " | s | ", " |   |s", " | s |3"},
      {"4|s s| ", "s|   | ", " |   | ", " |   |s", " |s s|4"},
      {"5|s s| ", "s|   | ", " | s | ", " |   |s", " |s s|5"},
      {"6|s s| ", "s|   | ", " |s s| ", " |   |s", " |s s|6"},
      {"7|s s| ", "s| s | ", " |s s| ", " |   |s", " |s s|7"},
      {"8|s s| ", "s| s | ", " |s s| ", " | s |s", " |s s|8"},
      {"9|s s| ", "s|s s| ", " | s | ", " |s s|s", " |s s|9"},
      {"1|s s| ", "0|s s| ", "s|s s|s", " |s s|1", " |s s|0"},
      {"J|   | ", "s|  \xD1| ", " |  \xB3| ", " |\xD4\xCD\xBE|s", " |   |J"},
      {"Q|   | ", "s|\xD5\xCD\xB8| ", " |\xB3 \xB3| ", " |\xD4\xCD\xB5|s", " |   |Q"},
      {"K|   | ", "s|\xB3\xD5\xBE| ", " |\xC6\xB5 | ", " |\xB3\xD4\xB8|s", " |   |K"},
  };
  const char symbols[4] = {3, 5, 4, 6};
  for (int suit = 0; suit < 4; ++suit) {
    for (int rank = 0; rank < kRanks; ++rank) {
      SCOPED_TRACE(testing::Message() << "suit " << suit << " rank " << rank);
      od_clr_scr();
      draw_card(10, 4, make_card(suit, rank));
      uint8_t face = suit_red(suit) ? 0x74 : 0x70;  // red or black on white
      for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(cells(4 + r, 10, 7), picture(rows[rank][r], symbols[suit])) << "row " << r + 1;
        for (int c = 0; c < 7; ++c) EXPECT_EQ(attr(4 + r, 10 + c), c == 1 || c == 5 ? 0x78 : face) << r << "," << c;
      }
      EXPECT_EQ(cells(9, 10, 7), std::string(7, ' '));  // nothing below the card
    }
  }
}

TEST_F(Display, OneCardByteForByteInCp437AndUtf8) {
  // Row by row, the borders in bright black between the face's runs: no
  // line feed or backspace moves the cursor (a BBS may turn LF into CR LF),
  // so the cheap way down a column is gone. A suit sent as a CP437 control
  // byte may not be drawn, so the next cell is placed afresh after it.
  const std::string cp437 =
      "\x1b[3;2H\x1b[0;30;47mA\x1b[1m\xb3   \xb3 \r\n\x1b[C\x1b[0;30;47m\x06\r\x1b[2C\x1b[1m\xb3   \xb3 \r\n\x1b[C "
      "\xb3\x1b[0;30;47m \x06\r\x1b[5C\x1b[1m \xb3 \r\n\x1b[C \xb3   \xb3\x1b[0;30;47m\x06\r\n\x1b[C\x1b[1m \xb3   "
      "\xb3\x1b[0;30;47mA";
  const std::string utf8 =
      "\x1b[3;2H\x1b[0;30;47mA\x1b[1m\xe2\x94\x82   \xe2\x94\x82 \r\n\x1b[C\x1b[0;30;47m\xe2\x99\xa0\x1b[1m\xe2\x94"
      "\x82   \xe2\x94\x82 \r\n\x1b[C \xe2\x94\x82\x1b[0;30;47m \xe2\x99\xa0\x1b[1m \xe2\x94\x82 \r\n\x1b[C \xe2"
      "\x94\x82   \xe2\x94\x82\x1b[0;30;47m\xe2\x99\xa0\r\n\x1b[C\x1b[1m \xe2\x94\x82   \xe2\x94\x82\x1b[0;30;"
      "47mA";
  for (bool u : {false, true}) {
    SCOPED_TRACE(u ? "UTF-8" : "CP437");
    od_testing::CallerOptions o;
    o.utf8 = u;
    od_testing::attach_memory_caller(o);
    draw_card(column_x(0), cell_y(0), card("AS"));
    od_printf("``");  // sends what is pending
    EXPECT_EQ(od_testing::caller().output(), u ? utf8 : cp437);
  }
}

// Ends before the move prompt at column 60.
constexpr const char* kKeysLine = "KEYS: Q)uit R)edraw I)nstructions T)ext or choose a card.";

// The frame, title, labels, keys line and wealth of every board screen.
void expect_furniture(uint32_t wealth) {
  using od_testing::row;
  EXPECT_EQ(row(1).substr(29, 14), "Tarnwick v1.10");
  EXPECT_EQ(static_cast<unsigned char>(row(1)[0]), 0xDA);
  EXPECT_EQ(static_cast<unsigned char>(row(1)[74]), 0xBF);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(row(2)[static_cast<size_t>(4 + 8 * c)], '1' + c);
  char w[16];
  std::snprintf(w, sizeof w, "$%5u", wealth);
  EXPECT_EQ(row(2).substr(66, 6), w);
  EXPECT_EQ(row(4).substr(66, 6), " Free ");
  EXPECT_EQ(row(13).substr(66, 6), " Home ");
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(row(5 + k)[65], "ASDF"[k]);
    EXPECT_EQ(row(14 + k)[65], "ZXCV"[k]);
  }
  // Up to column 49: a long column 7 or 8 covers the rest.
  EXPECT_EQ(row(22).substr(2, 47), std::string(kKeysLine).substr(0, 47));
  EXPECT_EQ(attr(1, 30), 0x0F);  // bright white title
  EXPECT_EQ(attr(1, 2), 0x03);   // cyan frame
}

TEST_F(Display, DealtBoard) {
  set_uniform_source(game_test::cycle({0}));  // codes 1 to 52 in order
  player.wealth = 1234;
  draw_board(player);
  expect_furniture(1234);
  EXPECT_EQ(od_testing::row(22).substr(2, 58), std::string(kKeysLine) + " ");
  // Overlapping columns: the top row of every card, the last card whole.
  // Column c cell i holds code 8i + c + 1.
  for (int c = 0; c < players::kColumns; ++c) {
    int n = c < 4 ? 7 : 6;
    for (int i = 0; i < n; ++i) {
      int code = 8 * i + c + 1;
      char corner = "A234567891JQK"[card_rank(code)];
      EXPECT_EQ(cells(cell_y(i), column_x(c), 1), std::string(1, corner)) << c << "/" << i;
    }
  }
  // Column 1 ends with code 49, the Jack of spades, rows 9 to 13.
  EXPECT_EQ(cells(9, 2, 7), picture("J|   | ", 6));
  EXPECT_EQ(cells(13, 2, 7), picture(" |   |J", 6));
  // Column 5 ends with code 45, the Seven of spades; column 6 with 46, the Eight.
  EXPECT_EQ(cells(12, 34, 7), picture(" |s s|7", 6));
  EXPECT_EQ(cells(11, 42, 7), picture(" | s |s", 6));
  EXPECT_EQ(player.saved_game, 1);

  // The same on a BBS terminal that takes the CP437 bytes as they come.
  auto vt = render(false);
  EXPECT_EQ(span(*vt, 1, 30, 14), "Tarnwick v1.10");
  EXPECT_EQ(span(*vt, 1, 1, 2), "┌─");
  EXPECT_EQ(span(*vt, 2, 1, 14), "│   1       2 ");
  EXPECT_EQ(span(*vt, 2, 67, 6), "$ 1234");
  EXPECT_EQ(span(*vt, 22, 3, 57), kKeysLine);
  EXPECT_EQ(span(*vt, 3, 2, 7), "2│ ♥ │ ");  // code 1, the Two of hearts, under the rest of column 1
  EXPECT_EQ(span(*vt, 3, 10, 7), "3│ ♥ │ ");
  EXPECT_EQ(span(*vt, 9, 2, 7), "J│   │ ");
  EXPECT_EQ(span(*vt, 10, 2, 7), "♠│  ╤│ ");
  EXPECT_EQ(span(*vt, 11, 2, 7), " │  ││ ");
  EXPECT_EQ(span(*vt, 12, 2, 7), " │╘═╛│♠");
  EXPECT_EQ(span(*vt, 13, 2, 7), " │   │J");
  EXPECT_EQ(span(*vt, 8, 10, 7), "4│♠ ♠│ ");  // code 42, the Four of spades, sixth in column 2
  EXPECT_EQ(vt->pc_attr(3, 2), 0x74);
  EXPECT_EQ(vt->pc_attr(3, 3), 0x78);
  EXPECT_EQ(vt->pc_attr(9, 2), 0x70);
  EXPECT_EQ(vt->pc_attr(2, 5), 0x0F);
}

// A game in progress: two home piles, two free cells, short columns.
game_test::BoardText mid_game() {
  return {{"9C 8H", "KD", "", "", "", "", "", "TH 9S 8D 7C 6H 5S 4H 3C 2D 2S 2C 3S 4S 5D 6C 7D KS"},
          "KS . QD .",
          "5H 3C . ."};
}

TEST_F(Display, SavedGameIsRedrawnNotDealt) {
  game_test::load_current(player, game_test::board(mid_game()));
  player.game_count = 8;
  draw_board(player);
  expect_furniture(0);
  EXPECT_EQ(player.game_count, 8);
  // Home: Z shows its top row under X, X is whole.
  EXPECT_EQ(cells(14, 67, 7), picture("5|s s| ", 3));
  EXPECT_EQ(cells(15, 67, 7), picture("3| s | ", 5));
  EXPECT_EQ(cells(19, 67, 7), picture(" | s |3", 5));
  // Free: A shows two rows above D, D is whole.
  EXPECT_EQ(cells(5, 67, 7), picture("K|   | ", 6));
  EXPECT_EQ(cells(6, 67, 7), picture("s|\xB3\xD5\xBE| ", 6));
  EXPECT_EQ(cells(7, 67, 7), picture("Q|   | ", 4));
  EXPECT_EQ(cells(11, 67, 7), picture(" |   |Q", 4));
  // Columns.
  EXPECT_EQ(cells(3, 2, 7), picture("9|s s| ", 5));
  EXPECT_EQ(cells(4, 2, 7), picture("8|s s| ", 3));
  EXPECT_EQ(cells(8, 2, 7), picture(" |s s|8", 3));
  EXPECT_EQ(cells(3, 18, 7), std::string(7, ' '));
  // The 17th card of column 8 covers rows 19 to 23, over the bottom of the frame.
  EXPECT_EQ(cells(19, 58, 7), picture("K|   | ", 6));
  EXPECT_EQ(cells(22, 58, 7), picture(" |\xB3\xD4\xB8|s", 6));
  EXPECT_EQ(cells(23, 58, 7), picture(" |   |K", 6));
  EXPECT_EQ(static_cast<unsigned char>(od_testing::row(23)[56]), 0xC4);
}

TEST_F(Display, ModernTerminalShowsTheBoardInUnicode) {
  od_testing::CallerOptions o;
  o.utf8 = true;
  od_testing::attach_memory_caller(o);
  od_control.program_name = core::kProgramName;
  game_test::load_current(player, game_test::board(mid_game()));
  player.wealth = 77;
  draw_board(player);

  auto vt = render(true);
  EXPECT_EQ(span(*vt, 1, 30, 14), "Tarnwick v1.10");
  EXPECT_EQ(span(*vt, 1, 1, 3), "┌──");
  EXPECT_EQ(span(*vt, 2, 67, 6), "$   77");
  EXPECT_EQ(span(*vt, 4, 66, 7), "  Free ");
  EXPECT_EQ(span(*vt, 13, 66, 7), "  Home ");
  EXPECT_EQ(span(*vt, 22, 3, 47), std::string(kKeysLine).substr(0, 47));
  // Eight of hearts, whole, in column 1.
  EXPECT_EQ(span(*vt, 4, 2, 7), "8│♥ ♥│ ");
  EXPECT_EQ(span(*vt, 5, 2, 7), "♥│ ♥ │ ");
  EXPECT_EQ(span(*vt, 6, 2, 7), " │♥ ♥│ ");
  EXPECT_EQ(span(*vt, 7, 2, 7), " │ ♥ │♥");
  EXPECT_EQ(span(*vt, 8, 2, 7), " │♥ ♥│8");
  // The Queen of diamonds in free cell D, under the King of spades in A.
  EXPECT_EQ(span(*vt, 6, 67, 7), "♠││╒╛│ ");
  EXPECT_EQ(span(*vt, 8, 67, 7), "♦│╒═╕│ ");
  EXPECT_EQ(span(*vt, 9, 67, 7), " ││ ││ ");
  EXPECT_EQ(span(*vt, 10, 67, 7), " │╘═╡│♦");
  // Three of clubs on home cell X, the King of spades closing column 8.
  EXPECT_EQ(span(*vt, 15, 67, 7), "3│ ♣ │ ");
  EXPECT_EQ(span(*vt, 21, 58, 7), " │╞╡ │ ");
  // Colours: red suit on white, the border bright black on white, black suit on white.
  EXPECT_EQ(vt->pc_attr(4, 2), 0x74);
  EXPECT_EQ(vt->pc_attr(4, 3), 0x78);
  EXPECT_EQ(vt->pc_attr(15, 70), 0x70);
  EXPECT_EQ(vt->pc_attr(2, 67), 0x0F);
}

TEST_F(Display, EmptiedFreeCellLeavesNoHalfCoveredCard) {
  game_test::load_current(player, game_test::board({{"KD", "", "QC", "QH"}, "KS QD JC TH"}));
  draw_board(player);
  move_card(player, free_place(1), column_place(1));  // the Queen of diamonds leaves the middle
  EXPECT_EQ(cells(5, 67, 7), picture("K|   | ", 6));
  EXPECT_EQ(cells(6, 67, 7), picture("s|\xB3\xD5\xBE| ", 6));  // the King shows its second row again
  EXPECT_EQ(cells(7, 67, 7), picture("J|   | ", 5));
  EXPECT_EQ(cells(8, 67, 7), picture("1|s s| ", 3));
  EXPECT_EQ(cells(12, 67, 7), picture(" |s s|0", 3));
  EXPECT_EQ(cells(3, 10, 7), picture("Q|   | ", 4));

  // Emptying the last free cell blanks down to the Home label, which stays.
  move_card(player, free_place(3), column_place(2));
  EXPECT_EQ(cells(8, 67, 7), picture("s|  \xD1| ", 5));  // the Jack's second row
  EXPECT_TRUE(game_test::invisible(12, 67, 7));
  EXPECT_EQ(od_testing::row(13).substr(66, 6), " Home ");
  EXPECT_EQ(cells(4, 18, 7), picture("1|s s| ", 3));
}

}  // namespace
