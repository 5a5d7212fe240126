// The top-15 bulletins, byte for byte, and their ANSI banners as a caller's
// terminal draws them.
#include <gtest/gtest.h>

#include "doorlib/terminal.h"
#include "fixture.h"

using namespace players_test;
using tw_test::exists;
using tw_test::read_file;

namespace {

// s must be no longer than width. Otherwise the size_t subtraction wraps and the string cannot be
// built. right below has the same rule.
std::string pad(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }
std::string right(const std::string& s, size_t width) { return std::string(width - s.size(), ' ') + s; }
const std::string kDashes = std::string(79, '-');
// The same 79-column rule, drawn with byte 0xC4 instead of '-' for the ANSI files.
const std::string kLines = std::string(79, '\xC4');

// Ace 1000 and Cy 500 on the hub, Bob 500 here; a rich deleted record.
void league_fixture(DataDir& d) {
  // This board is number 2, and its players are listed as "Home Board", not under the configured
  // link name "Ours".
  d.config.league.this_bbs_number = 2;
  core::LinkEntry hub;
  hub.bbs_number = 1;
  hub.name = "Hub Board";
  core::LinkEntry ours;
  ours.bbs_number = 2;
  ours.name = "Ours";
  d.config.league.info.links = {hub, ours};
  d.config.league.info.link_count = 2;
  // The record named "Deleted" is the richest, yet it never appears in any expected list below.
  write_players({{"Ace", "a", 1, 1000}, {"Bob", "b", 2, 500}, {"Cy", "c", 1, 500}, {"Deleted", "d", 1, 9999}});
}

// The column heads after their two leading blanks.
const std::string kPlayerColumns =
    "Rank  " + pad("Player's Handle", 20) + " " + pad("  Wealth", 10) + " " + pad("     BBS Name", 35) + "\r\n";
const std::string kBbsColumns =
    "Rank  " + pad("BBS Name", 35) + " " + pad("Total Players", 15) + " " + pad("Average Wealth", 15) + "\r\n";

// Hub Board has Ace and Cy, so it shows 2 players and (1000 + 500) / 2 = 750. Home Board shows Bob
// alone at 500. Wealth is right-aligned in 10 columns after "$ ", for example "$" plus six blanks
// plus "1000".
TEST(Bulletins, PlainFilesByteForByte) {
  DataDir d;
  league_fixture(d);
  // The second argument picks the set: 0 writes the TOP15 files and 1 writes the LST15 files.
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 0).halt);

  EXPECT_EQ(read_file("TOP15PLY.ASC"),
            "\r\n\r\n          *** Top 15 Players of the Current Tarnwick v1.10 Game ***\r\n\r\n  " + kPlayerColumns +
                kDashes + "\r\n" + "    1   " + pad("Ace", 20) + " $      1000   " + pad("Hub Board", 35) + "\r\n" +
                "    2   " + pad("Cy", 20) + " $       500   " + pad("Hub Board", 35) + "\r\n" + "    3   " +
                pad("Bob", 20) + " $       500   " + pad("Home Board", 35) + "\r\n");

  EXPECT_EQ(read_file("TOP15BBS.ASC"),
            "\r\n\r\n          *** Top 15 BBSs of the Current Tarnwick v1.10 Game ***\r\n\r\n  " + kBbsColumns +
                kDashes + "\r\n" + "    1   " + pad("Hub Board", 35) + " " + right("2", 10) + "        $" +
                right("750", 10) + " \r\n" + "    2   " + pad("Home Board", 35) + " " + right("1", 10) + "        $" +
                right("500", 10) + " \r\n");
}

TEST(Bulletins, AnsiFilesByteForByte) {
  DataDir d;
  league_fixture(d);
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 1).halt);

  const std::string ply = read_file("LST15PLY.ANS");
  // Only the banner prefix is compared here, since its drawing is checked cell by cell in the
  // Banner test.
  const std::string banner = players::bulletin_banner(false, 1);
  ASSERT_EQ(ply.substr(0, banner.size()), banner);
  EXPECT_EQ(ply.substr(banner.size()),
            "\r\n  \x1b[0;1;37m" + kPlayerColumns + "\x1b[0;36m" + kLines + "\r\n" + "  \x1b[0;1;37m  1   \x1b[0;36m" +
                pad("Ace", 20) + " \x1b[0;1;34m$\x1b[0;36m      1000   \x1b[0;34m" + pad("Hub Board", 35) + "\r\n" +
                "  \x1b[0;1;37m  2   \x1b[0;36m" + pad("Cy", 20) + " \x1b[0;1;34m$\x1b[0;36m       500   \x1b[0;34m" +
                pad("Hub Board", 35) + "\r\n" + "  \x1b[0;1;37m  3   \x1b[0;36m" + pad("Bob", 20) +
                " \x1b[0;1;34m$\x1b[0;36m       500   \x1b[0;34m" + pad("Home Board", 35) + "\r\n");

  const std::string bbs = read_file("LST15BBS.ANS");
  const std::string bbs_banner = players::bulletin_banner(true, 1);
  ASSERT_EQ(bbs.substr(0, bbs_banner.size()), bbs_banner);
  EXPECT_EQ(bbs.substr(bbs_banner.size()),
            "\r\n  \x1b[0;1;37m" + kBbsColumns + "\x1b[0;36m" + kLines + "\r\n" + "  \x1b[0;37m  1   \x1b[0;36m" +
                pad("Hub Board", 35) + " " + right("2", 10) + "        \x1b[0;34m$\x1b[0;36m" + right("750", 10) +
                " \r\n" + "  \x1b[0;37m  2   \x1b[0;36m" + pad("Home Board", 35) + " " + right("1", 10) +
                "        \x1b[0;34m$\x1b[0;36m" + right("500", 10) + " \r\n");
  // Set 1 also writes the plain player list, headed "Last" instead of "Current".
  const std::string last_head = "\r\n\r\n          *** Top 15 Players of the Last Tarnwick v1.10 Game ***\r\n\r\n";
  EXPECT_EQ(read_file("LST15PLY.ASC").substr(0, last_head.size()), last_head);
}

TEST(Bulletins, SetsAreKeptApartAndRewrittenWhole) {
  DataDir d;
  league_fixture(d);
  // No 'z' survives afterwards, so the file is rewritten whole, not overwritten in place over a
  // longer file.
  tw_test::write_file("TOP15BBS.ANS", std::string(5000, 'z'));  // an older, longer file
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 0).halt);
  for (const char* f : {"TOP15PLY.ASC", "TOP15PLY.ANS", "TOP15BBS.ASC", "TOP15BBS.ANS"}) EXPECT_TRUE(exists(f)) << f;
  for (const char* f : {"LST15PLY.ASC", "LST15PLY.ANS", "LST15BBS.ASC", "LST15BBS.ANS"}) EXPECT_FALSE(exists(f)) << f;
  EXPECT_EQ(read_file("TOP15BBS.ANS").find('z'), std::string::npos);

  // A second run produces the same bytes.
  std::string first = read_file("TOP15PLY.ANS") + read_file("TOP15BBS.ASC");
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 0).halt);
  EXPECT_EQ(read_file("TOP15PLY.ANS") + read_file("TOP15BBS.ASC"), first);
  EXPECT_TRUE(od_testing::caller().output().find("All finished creating score files") != std::string::npos);
}

TEST(Bulletins, OnlyTheFifteenRichest) {
  DataDir d;
  std::vector<std::string> names;
  // Wealth runs from 0 to 190 in steps of 10, so the richest fifteen are P19 down to P5. P4
  // (wealth 40) and a rank 16 must be absent.
  for (int i = 0; i < 20; ++i) names.push_back("P" + std::to_string(i));
  std::vector<Player> ps;
  for (int i = 0; i < 20; ++i)
    ps.push_back({names[static_cast<size_t>(i)].c_str(), "r", 0, static_cast<uint32_t>(i * 10)});
  write_players(ps);
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 0).halt);
  std::string asc = read_file("TOP15PLY.ASC");
  EXPECT_NE(asc.find("   15   P5 "), std::string::npos);
  EXPECT_NE(asc.find("    1   P19 "), std::string::npos);
  EXPECT_EQ(asc.find("P4 "), std::string::npos);
  EXPECT_EQ(asc.find("   16   "), std::string::npos);
}

// With no players and no league, each file holds only its heading, column heads and rule.
TEST(Bulletins, NoPlayersAndNoLeague) {
  DataDir d;
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 0).halt);
  EXPECT_EQ(read_file("TOP15PLY.ASC"),
            "\r\n\r\n          *** Top 15 Players of the Current Tarnwick v1.10 Game ***\r\n\r\n  " + kPlayerColumns +
                kDashes + "\r\n");
  EXPECT_EQ(read_file("TOP15BBS.ASC"),
            "\r\n\r\n          *** Top 15 BBSs of the Current Tarnwick v1.10 Game ***\r\n\r\n  " + kBbsColumns +
                kDashes + "\r\n");

  // With members but no players every configured BBS stands at 0.
  league_fixture(d);
  // Without PLAYER.DAT, both configured boards still appear with 0 players and $0, and Home Board
  // is listed first.
  plat::remove_file("PLAYER.DAT");
  EXPECT_FALSE(players::write_top15_bulletins(d.players, 0).halt);
  std::string bbs = read_file("TOP15BBS.ASC");
  EXPECT_NE(
      bbs.find("    1   " + pad("Home Board", 35) + " " + right("0", 10) + "        $" + right("0", 10) + " \r\n"),
      std::string::npos);
  EXPECT_NE(bbs.find("    2   " + pad("Hub Board", 35)), std::string::npos);
}

// ---------------------------------------------------------------- banners

const od::Cell& cell(int r, int c) { return od_testing::screen().at(r, c); }
// fg takes the low four bits of the attribute and bg takes bits 4 to 6. The constants below use
// the same 4-bit numbers.
int fg(int r, int c) { return cell(r, c).attr & 0x0F; }
int bg(int r, int c) { return (cell(r, c).attr >> 4) & 0x07; }
constexpr int kBrightCyan = 11, kCyan = 3, kBrightWhite = 15, kBlue = 1;

// The frame's columns depend only on the kind of list: 15 to 67 for players and 21 to 58 for BBSs.
TEST(Banner, DrawsFrameLetteringRuleAndCentredTitle) {
  struct Case {
    bool bbs;
    int set;
    int left, right;
    const char* title;
  };
  const Case cases[] = {
      {false, 0, 15, 67, "Top 15 Tarnwick Players in the Current Tournament"},
      {false, 1, 15, 67, "Top 15 Tarnwick Players in the Last Tournament"},
      {true, 0, 21, 58, "Top 15 Tarnwick BBS's in the Current Tournament"},
      {true, 1, 21, 58, "Top 15 Tarnwick BBS's in the Last Tournament"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DataDir d;
    // Text is printed first so that the banner's screen clear can be seen to remove it.
    od_printf("junk that the banner clears");
    std::string banner = players::bulletin_banner(c.bbs, c.set);
    // The banner must open with ANSI sequences that set a black background and clear the screen,
    // and close with an attribute reset and CRLF.
    EXPECT_EQ(banner.substr(0, 9), "\x1b[40m\x1b[2J");
    EXPECT_EQ(banner.substr(banner.size() - 6), "\x1b[0m\r\n");
    EXPECT_EQ(banner.find('\n'), banner.size() - 1);  // placed by cursor moves, not by lines
    // The banner is drawn through the terminal emulation onto the test screen, so every check
    // below reads screen cells.
    od_disp_emu(banner.c_str(), true);

    // Row 1: the top edge.
    EXPECT_EQ(cell(1, c.left).ch, 213);
    EXPECT_EQ(cell(1, c.right).ch, 184);
    for (int col = c.left + 1; col < c.right; ++col) EXPECT_EQ(cell(1, col).ch, 205) << col;
    EXPECT_EQ(fg(1, c.left), kBrightCyan);
    // The columns just outside the frame stay blank.
    EXPECT_EQ(cell(1, c.left - 1).ch, ' ');
    EXPECT_EQ(cell(1, c.right + 1).ch, ' ');
    // Rows 2 and 3: lettering on blue between bars; strokes only, bright above, dim below.
    int strokes = 0;
    for (int r = 2; r <= 3; ++r) {
      EXPECT_EQ(cell(r, c.left).ch, 179);
      EXPECT_EQ(cell(r, c.right).ch, 179);
      EXPECT_EQ(bg(r, c.left), 0);
      for (int col = c.left + 1; col < c.right; ++col) {
        unsigned char ch = cell(r, col).ch;
        // Inside the frame there are only blanks or codes 179 to 218, with more than 30 non-blank
        // cells across both rows.
        EXPECT_TRUE(ch == ' ' || (ch >= 179 && ch <= 218)) << r << "," << col;
        strokes += ch != ' ';
        EXPECT_EQ(bg(r, col), kBlue);
        EXPECT_EQ(fg(r, col), r == 2 ? kBrightCyan : kCyan);
      }
    }
    EXPECT_GT(strokes, 30);
    // Row 4: caps, and the bottom edge joined with the strokes above it.
    EXPECT_EQ(od_testing::row(4).substr(4, 3), "\xD5\xCD\xB8");
    EXPECT_EQ(od_testing::row(4).substr(72, 3), "\xD5\xCD\xB8");
    EXPECT_EQ(cell(4, c.left).ch, 212);
    EXPECT_EQ(cell(4, c.right).ch, 190);
    int joins = 0;
    for (int col = c.left + 1; col < c.right; ++col) {
      unsigned char ch = cell(4, col).ch;
      ASSERT_TRUE(ch == 205 || ch == 207) << col;
      // Each 207 sits under a stroke from row 3. At least six are required.
      if (ch == 207) {
        ++joins;
        unsigned char above = cell(3, col).ch;  // a stroke that runs down into the edge
        EXPECT_TRUE(above == 179 || above == 194 || above == 195 || above == 180 || above == 191 || above == 218)
            << col;
      }
    }
    EXPECT_GT(joins, 5);
    // Columns 8 and 72 lie just past the caps. Columns 14 and 68 lie just outside the players'
    // frame.
    for (int col : {8, 14, 68, 72}) EXPECT_EQ(cell(4, col).ch, ' ') << col;
    // Row 5: the double rule from column 5 to 75, joined with the caps, in alternating colours.
    EXPECT_EQ(cell(5, 5).ch, 212);
    EXPECT_EQ(cell(5, 6).ch, 205);
    EXPECT_EQ(cell(5, 7).ch, 207);
    for (int col = 8; col <= 72; ++col) EXPECT_EQ(cell(5, col).ch, 205) << col;
    EXPECT_EQ(cell(5, 73).ch, 207);
    EXPECT_EQ(cell(5, 74).ch, 205);
    EXPECT_EQ(cell(5, 75).ch, 190);
    EXPECT_EQ(cell(5, 4).ch, ' ');
    EXPECT_EQ(cell(5, 76).ch, ' ');
    // Colours alternate from column 5, bright on even distances: column 5 is bright cyan and
    // column 6 is cyan.
    for (int col = 5; col <= 75; ++col) EXPECT_EQ(fg(5, col), (col - 5) % 2 == 0 ? kBrightCyan : kCyan) << col;
    // Row 6: the title, centred, its words in their colours.
    std::string title = c.title;
    // The first title has 49 characters, so the indent is (80 - 49) / 2 = 15 and the title starts
    // in column 16.
    int indent = (80 - static_cast<int>(title.size())) / 2;
    EXPECT_EQ(od_testing::row(6), std::string(static_cast<size_t>(indent), ' ') + title);
    int col = indent + 1;
    EXPECT_EQ(fg(6, col), kBrightCyan);       // "Top 15 "
    EXPECT_EQ(fg(6, col + 7), kBrightWhite);  // "Tarnwick"
    size_t in_the = title.find("in the ");
    EXPECT_EQ(fg(6, col + static_cast<int>(in_the)), kBrightCyan);
    // in_the + 7 is the first letter of "Current" or "Last".
    EXPECT_EQ(fg(6, col + static_cast<int>(in_the) + 7), kBrightWhite);  // Current / Last
    EXPECT_EQ(fg(6, col + static_cast<int>(title.find("Tournament"))), kBrightCyan);
    // The junk is gone, and the cursor waits at the start of row 7.
    EXPECT_FALSE(od_testing::screen_contains("junk"));
    // The closing CRLF after row 6 leaves the cursor at row 7, column 1.
    EXPECT_EQ(od_testing::screen().row, 7);
    EXPECT_EQ(od_testing::screen().col, 1);
  }
}

}  // namespace
