// The encoder: exact bytes per emulation, and a real terminal (libvterm)
// fed with our bytes must show what our screen model says.
#include "doorlib/terminal.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <tuple>

#include "doorlib/channel.h"
#include "doorlib/cp437.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "harness/pty_harness.h"
#include "screen_check.h"

using od::Emulation;
using od::Terminal;

namespace {

// A terminal whose bytes are collected; the caller's terminal starts in a
// known state (cleared, home, plain colour) as after a clear screen.
struct Encoder {
  // Every byte the terminal flushes is appended to out.
  Terminal t;
  std::string out;
  // The clear is flushed and then discarded, so each case sees only its own bytes, written from
  // the cleared, home, plain-colour state.
  explicit Encoder(Emulation e, bool utf8 = false) {
    t.set_emulation(e);
    t.set_utf8(utf8);
    t.set_sink([this](const std::string& b) { out += b; });
    t.clear_screen();
    t.flush();
    out.clear();
  }
  // Output is held until flush, so take flushes first and then hands over the collected bytes,
  // leaving out empty.
  std::string take() {
    t.flush();
    std::string s;
    s.swap(out);
    return s;
  }
};

// A case: its description, the emulation, what is done to the terminal, and the exact bytes
// expected after the construction clear.
struct ByteCase {
  const char* what;
  Emulation emu;
  std::function<void(Terminal&)> act;
  std::string bytes;
};

void text(Terminal& t, const char* s) { t.write_text(s); }

const ByteCase kBytes[] = {
    {"a plain text stream: no colours, LF alone ends a line, no control bytes", Emulation::kPlain,
     [](Terminal& t) {
       // In a plain stream the colour is dropped, the CR and the ESC byte are left out (so "[2J"
       // appears as text), glyph 5 becomes '?', and the bell and the backspace send nothing.
       t.set_attr(0x0C);
       text(t, "Hi\n\r\x1b[2J");
       t.put_glyph(5);
       t.bell();
       text(t, "\b");
     },
     "Hi\n[2J?"},
    {"a clear in a plain text stream only starts a new line", Emulation::kPlain,
     [](Terminal& t) {
       text(t, "Which: ");
       // The second clear adds nothing, because the line has just ended.
       t.clear_screen();
       text(t, "Menu\r\n");
       t.clear_screen();
       text(t, "x");
     },
     "Which: \nMenu\nx"},
    {"a plain caller's next screen starts on a line of its own", Emulation::kAscii,
     [](Terminal& t) {
       text(t, "Which: ");
       // The line end comes before the form feed, because the cursor was not at column 1.
       t.clear_screen();
       text(t, "x");
     },
     "Which: \r\n\x0cx"},
    {"plain text after a clear needs no colour", Emulation::kAnsi, [](Terminal& t) { text(t, "Hi"); }, "Hi"},
    {"one colour change for a run of one colour", Emulation::kAnsi,
     [](Terminal& t) {
       // Setting 0x0B again changes nothing, so one sequence covers all of "abc".
       t.set_attr(0x0B);
       text(t, "ab");
       t.set_attr(0x0B);
       text(t, "c");
     },
     "\x1b[1;36mabc"},
    {"a colour set and changed back before any text sends nothing", Emulation::kAnsi,
     [](Terminal& t) {
       // No text was drawn in 0x0C, so going back to the current colour sends no code.
       t.set_attr(0x0C);
       t.set_attr(0x07);
       text(t, "x");
     },
     "x"},
    {"only the foreground changes", Emulation::kAnsi,
     [](Terminal& t) {
       // The PC colour numbers map onto the ANSI ones: 1 goes out as 34 and 2 as 32.
       t.set_attr(0x01);
       text(t, "a");
       t.set_attr(0x02);
       text(t, "b");
     },
     "\x1b[34ma\x1b[32mb"},
    {"only the background changes", Emulation::kAnsi,
     [](Terminal& t) {
       // 0x17 keeps the foreground 7 and changes only the background, to 44.
       t.set_attr(0x17);
       text(t, "a");
     },
     "\x1b[44ma"},
    {"bright to dark resets first, naming both colours", Emulation::kAnsi,
     [](Terminal& t) {
       // Bright cannot be switched off alone, so going from 0x0E to 0x06 resets and then names the
       // foreground and the background.
       t.set_attr(0x0E);
       text(t, "a");
       t.set_attr(0x06);
       text(t, "b");
     },
     "\x1b[1;33ma\x1b[0;33;40mb"},
    {"flashing", Emulation::kAnsi,
     [](Terminal& t) {
       // 0xCF has the blink bit, background 4 (41) and bright foreground 7; white is what the
       // clear set, so only 1 and 5 are added.
       t.set_attr(0xCF);
       text(t, "a");
     },
     "\x1b[1;5;41ma"},
    {"line end", Emulation::kAnsi, [](Terminal& t) { text(t, "ab\r\ncd"); }, "ab\r\ncd"},
    {"cursor to the next row, same column: a cursor move, never a bare line feed", Emulation::kAnsi,
     [](Terminal& t) {
       text(t, "ab");
       // From row 1, column 3 to row 2, column 3 is one ESC[B.
       t.move_to(2, 3);
       text(t, "c");
     },
     "ab\x1b[Bc"},
    {"a line feed only at column 1", Emulation::kAnsi,
     [](Terminal& t) {
       text(t, "ab");
       // At column 1 a CR LF and one more LF reach row 3 in fewer bytes than a cursor code.
       t.move_to(3, 1);
       text(t, "c");
     },
     "ab\r\n\nc"},
    {"no line feed onto a row the caller's screen lacks", Emulation::kAnsi,
     [](Terminal& t) {
       // The caller has 23 rows, so rows 22 and 24 are reached only by absolute moves.
       t.set_screen_rows(23);
       t.move_to(22, 1);
       text(t, "a");
       t.flush();
       t.move_to(24, 1);
       text(t, "b");
     },
     "\x1b[22Ha\x1b[24Hb"},
    {"cursor far away", Emulation::kAnsi,
     [](Terminal& t) {
       t.move_to(10, 40);
       text(t, "x");
     },
     "\x1b[10;40Hx"},
    {"cursor up", Emulation::kAnsi,
     [](Terminal& t) {
       t.move_to(10, 40);
       text(t, "x");
       t.flush();
       // After "x" the cursor stands at 10,41, so two rows up is ESC[2A.
       t.move_to(8, 41);
       text(t, "y");
     },
     "\x1b[10;40Hx\x1b[2Ay"},
    {"cursor back a little", Emulation::kAnsi,
     [](Terminal& t) {
       text(t, "abcd");
       t.flush();
       // A CR and a reprint of the "a" already shown cost fewer bytes than a cursor move back.
       t.move_to(1, 2);
       text(t, "X");
     },
     "abcd\raX"},
    {"only the last of what was drawn over the same cell goes out", Emulation::kAnsi,
     [](Terminal& t) {
       // With no flush in between, X replaces b in the pending bytes; the cursor then has to
       // return to column 3, so a CR and "aX" follow.
       text(t, "abcd");
       t.move_to(1, 2);
       text(t, "X");
     },
     "aXcd\raX"},
    {"a cell that already shows its glyph is not sent again", Emulation::kAnsi,
     [](Terminal& t) {
       text(t, "abcdefghij");
       t.flush();
       t.move_to(1, 1);
       // "ab" is reprinted after the CR, the unchanged run "defghi" (6 cells) is skipped with
       // ESC[6C, and only X and Z are new.
       text(t, "abXdefghiZ");
     },
     "abcdefghij\rabX\x1b[6CZ"},
    {"a short gap is printed over rather than jumped", Emulation::kAnsi,
     [](Terminal& t) {
       text(t, "abcdefgh");
       t.flush();
       t.move_to(1, 1);
       // "bc" is two cells, so it is printed over; the unchanged "efgh" is skipped with ESC[4C,
       // which leaves the cursor where the model has it.
       text(t, "XbcYefgh");
     },
     "abcdefgh\rXbcY\x1b[4C"},
    {"cursor home", Emulation::kAnsi,
     [](Terminal& t) {
       t.move_to(5, 5);
       text(t, "x");
       t.flush();
       t.move_to(1, 1);
       text(t, "y");
     },
     "\x1b[5;5Hx\x1b[Hy"},
    {"clear screen: a full reset of the colour, both named, first; nothing drawn before it", Emulation::kAnsi,
     [](Terminal& t) {
       // The "x" drawn before the clear is never sent; the clear resets to 0x1F with both colours
       // and homes the cursor, then 0x0E sets bright yellow on black.
       t.set_attr(0x1F);
       text(t, "x");
       t.clear_screen();
       t.set_attr(0x0E);
       text(t, "y");
     },
     "\x1b[0;37;44m\x1b[2J\x1b[H\x1b[1;33;40my"},
    {"clear to end of line", Emulation::kAnsi,
     [](Terminal& t) {
       // From home, two LFs reach row 3; then a CR and the "a" already shown bring the cursor to
       // column 2 for ESC[K.
       t.move_to(3, 1);
       text(t, "abcdef");
       t.flush();
       t.move_to(3, 2);
       t.clear_to_eol();
     },
     "\n\nabcdef\ra\x1b[K"},
    {"raw CP437 bytes, control glyphs made harmless; after a suit byte the next cell is placed afresh",
     Emulation::kAnsi,
     [](Terminal& t) {
       // 0xC4 and 0xFF go out raw and ESC becomes '?'. After each suit byte (0x03, 0x06) the next
       // cell is placed by a CR and a forward move, not by trusting the width the terminal drew.
       for (unsigned char c : {0xC4, 0x03, 0x06, 0x1B, 0xFF}) t.put_glyph(c);
     },
     "\xc4\x03\r\x1b[2C\x06\r\x1b[3C?\xff"},
    {"AVATAR colour and blink", Emulation::kAvatar,
     [](Terminal& t) {
       t.set_attr(0x0E);
       text(t, "a");
       t.set_attr(0x9E);
       text(t, "b");
     },
     // ^L leaves the AVATAR terminal in colour 3.
     "\x16\x01\x0e"
     "a\x16\x01\x1e\x16\x02"
     "b"},
    {"AVATAR cursor and repeat", Emulation::kAvatar,
     [](Terminal& t) {
       // A goto to 5,11, then the colour 7 the model holds (the clear left colour 3), then one
       // repeat code with the glyph and the count 20.
       t.move_to(5, 11);
       t.repeat(0xC4, 20);
     },
     "\x16\x08\x05\x0b\x16\x01\x07\x19\xc4\x14"},
    {"AVATAR codes carry no line feed byte: row or column 10 one step away, no repeat of 10", Emulation::kAvatar,
     [](Terminal& t) {
       // Colour 3 matches, so no colour code is sent. The goto stops at 9,9 and two one-step moves
       // finish, and the ten cells go out as a repeat of 9 and one literal glyph.
       t.set_attr(0x03);
       t.move_to(10, 10);
       t.repeat(0xC4, 10);
     },
     "\x16\x08\x09\x09\x16\x04\x16\x06\x19\xc4\x09\xc4"},
    {"AVATAR control glyphs that are commands are made harmless", Emulation::kAvatar,
     [](Terminal& t) {
       // 0x0C, 0x16 and 0x19 are AVATAR commands and become '?'; 0x03 goes raw and is followed by
       // a goto to 1,5 that places the next cell afresh.
       t.set_attr(0x03);
       for (unsigned char c : {0x0C, 0x16, 0x19, 0x03}) t.put_glyph(c);
     },
     "???\x03\x16\x08\x01\x05"},
    {"AVATAR clear to end of line", Emulation::kAvatar,
     [](Terminal& t) {
       t.set_attr(0x03);
       text(t, "abcd");
       t.flush();
       t.move_to(1, 2);
       t.clear_to_eol();
     },
     "abcd\ra\x16\x07"},
    {"ASCII drops colour", Emulation::kAscii,
     [](Terminal& t) {
       // Neither 0x0C nor 0x1E sends anything; only the text goes out.
       t.set_attr(0x0C);
       text(t, "a");
       t.set_attr(0x1E);
       text(t, "b\r\n");
     },
     "ab\r\n"},
    {"ASCII positioning is plain text", Emulation::kAscii,
     [](Terminal& t) {
       // The move and the clear to end of line send nothing; only "x" is written.
       t.move_to(10, 20);
       text(t, "x");
       t.clear_to_eol();
     },
     "x"},
    {"ASCII clear screen is a form feed", Emulation::kAscii, [](Terminal& t) { t.clear_screen(); }, "\x0c"},
    {"ASCII repeat", Emulation::kAscii, [](Terminal& t) { t.repeat('-', 3); }, "---"},
};

// Runs every row of kBytes as its own test.
class EncoderBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(EncoderBytes, Exact) {
  // Each case starts from a new Encoder, so no cell, cursor or colour is left over from the case
  // before.
  const ByteCase& c = GetParam();
  Encoder e(c.emu);
  c.act(e.t);
  EXPECT_EQ(e.take(), c.bytes) << c.what;
}

// One test instance per row of the table.
INSTANTIATE_TEST_SUITE_P(Table, EncoderBytes, ::testing::ValuesIn(kBytes));

TEST(Encoder, FirstOutputSetsCursorAndColourExplicitly) {
  // Nothing is known about the caller's terminal before the first clear.
  Terminal t;
  std::string out;
  t.set_sink([&](const std::string& b) { out += b; });
  // With no clear first, the cursor and the colour are unknown, so the first text is preceded by a
  // home and a full colour reset.
  t.write_text("A");
  t.flush();
  EXPECT_EQ(out, "\x1b[H\x1b[0;37;40mA");
}

TEST(Encoder, Utf8TranslatesBoxAndSuitGlyphs) {
  Encoder e(Emulation::kAnsi, true);
  // With UTF-8 on, box and suit glyphs become their Unicode code points and 0xFF becomes a
  // no-break space.
  for (unsigned char c : {0xC4, 0xB3, 0xDA, 0xBF, 0x03, 0x04, 0x05, 0x06, 0xFF}) e.t.put_glyph(c);
  EXPECT_EQ(e.take(),
            "\u2500\u2502\u250c\u2510"
            "\u2665\u2666\u2663\u2660\u00a0");
}

TEST(Encoder, Cp437TableAgreesWithThePcGlyphs) {
  // The harness's table comes from the C library (128-255) and the PC's
  // pictures (1-31, 127): an independent check of ours.
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(od::cp437_to_unicode(static_cast<unsigned char>(b)),
              tw_harness::cp437_glyph(static_cast<unsigned char>(b)))
        << b;
  // Mapping back gives the same byte for every value from 1 to 255, so the two tables are inverses
  // over that range.
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(od::unicode_to_cp437(od::cp437_to_unicode(static_cast<unsigned char>(b))), b) << b;
}

TEST(Encoder, SocketCallerReportsItsSizeWithNaws) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  od::SocketChannel ch(sv[0]);
  int rows = 0, cols = 0;
  EXPECT_FALSE(ch.size(&rows, &cols));  // nothing reported yet
  // WILL NAWS, then the size (60 x 20) split over two reads, around a key.
  const std::string part1("\xff\xfb\x1f\xff\xfa\x1f\x00", 7);
  const std::string part2("\x3c\x00\x14\xff\xf0x", 6);
  ASSERT_EQ(write(sv[1], part1.data(), part1.size()), static_cast<ssize_t>(part1.size()));
  unsigned char buf[16];
  // The report is incomplete, so this read gives no key; the part already received is kept until
  // the next read.
  EXPECT_EQ(ch.read(buf, sizeof buf, 50, false), 0);
  ASSERT_EQ(write(sv[1], part2.data(), part2.size()), static_cast<ssize_t>(part2.size()));
  ASSERT_EQ(ch.read(buf, sizeof buf, 1000, false), 1);
  EXPECT_EQ(buf[0], 'x');
  ASSERT_TRUE(ch.size(&rows, &cols));
  EXPECT_EQ(cols, 60);
  EXPECT_EQ(rows, 20);
  close(sv[1]);
  close(sv[0]);
}

// A 255 byte in the data is the IAC byte, so the channel sends it twice.
TEST(Encoder, SocketDoublesByte255) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  od::SocketChannel ch(sv[0]);
  ASSERT_TRUE(
      ch.write(std::string("a\xff"
                           "b\xff\xff",
                           5)));
  char buf[32];
  // One read is expected to take the option requests and the data together.
  ssize_t n = read(sv[1], buf, sizeof buf);
  // The channel first asks for character mode and the window size (its
  // options, 18 bytes of IAC commands, not doubled).
  std::string got(buf, static_cast<size_t>(n));
  ASSERT_GE(got.size(), 18u);
  EXPECT_EQ(got.substr(0, 3), "\xff\xfb\x01");  // IAC WILL ECHO
  EXPECT_EQ(got.substr(18), std::string("a\xff\xff"
                                        "b\xff\xff\xff\xff",
                                        8));
  close(sv[1]);
  // The caller gone: writing reports it instead of raising SIGPIPE.
  EXPECT_FALSE(ch.write("x"));
  close(sv[0]);
}

// ---------------------------------------------------------------- save, restore, windows

TEST(VirtualScreen, WindowRemoveRestoresExactlyWhatWasBeneath) {
  od::MemoryChannel& caller = od_testing::attach_memory_caller();
  od_clr_scr();
  for (int r = 1; r <= 24; ++r) {
    od_set_cursor(r, 1);
    // Each row gets its own foreground and background, so a restore that used the wrong colour
    // shows up in the comparison.
    od_set_attrib(r % 16 | ((r % 8) << 4));
    for (int c = 0; c < 80; ++c) od_putch(static_cast<unsigned char>('A' + (r + c) % 26));
  }
  od_set_cursor(7, 33);
  od_set_attrib(0x1E);
  od::Screen before = od_testing::screen();
  void* w = od_window_create(5, 10, 75, 13, "Make your choice", 9, 11, 0, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_NE(od_testing::row(10).find(" Make your choice "), std::string::npos);
  EXPECT_EQ(od_testing::screen().at(11, 6).ch, ' ');
  EXPECT_EQ(od_testing::screen().at(11, 6).attr, 0);
  // Clearing the output here means only the bytes of the removal are measured below.
  caller.clear_output();
  EXPECT_TRUE(od_window_remove(w));
  // The restore is buffered until this flush.
  od_testing::terminal().flush();
  const od::Screen& after = od_testing::screen();
  // All 25 rows are compared, including the one not drawn on.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(after.at(r, c), before.at(r, c)) << r << "," << c;
  // The cursor position and the current attribute come back as well as the cells.
  EXPECT_EQ(after.row, 7);
  EXPECT_EQ(after.col, 33);
  EXPECT_EQ(after.attr, 0x1E);
  // Only the window's cells were sent again (4 rows of 71 cells and the moves).
  EXPECT_LT(caller.output().size(), 4u * 71 * 3);
}

TEST(VirtualScreen, WindowsOffTheScreenAreRefused) {
  od_testing::attach_memory_caller();
  // Column 0, column 81 and row 26 are each outside the 80 by 25 screen, so these windows are
  // refused.
  EXPECT_EQ(od_window_create(0, 10, 20, 12, "x", 9, 11, 0, 0), nullptr);
  EXPECT_EQ(od_window_create(70, 10, 81, 12, "x", 9, 11, 0, 0), nullptr);
  EXPECT_EQ(od_window_create(5, 24, 20, 26, "x", 9, 11, 0, 0), nullptr);
  EXPECT_FALSE(od_window_remove(nullptr));
  // A handle removed once is stale: removing it again changes nothing.
  void* w = od_window_create(5, 10, 20, 12, "x", 9, 11, 0, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(od_window_remove(w));
  // Drawing after the removal makes any effect of a second removal visible.
  od_disp_str("after");
  od::Screen now = od_testing::screen();
  // The stale handle leaves the text and the cursor column as they were.
  EXPECT_FALSE(od_window_remove(w));
  EXPECT_EQ(od_testing::row(1), "after");
  EXPECT_EQ(od_testing::screen().col, now.col);
}

TEST(VirtualScreen, SaveAndRestoreOnAPlainTerminalChangeOnlyTheModel) {
  od_testing::CallerOptions plain;
  plain.ansi = false;
  // A caller with no cursor positioning.
  od::MemoryChannel& caller = od_testing::attach_memory_caller(plain);
  od_disp_str("first line\r\n");
  od::ScreenBuffer b = od::new_screen_buffer();
  od_save_screen(b.get());
  od_disp_str("second\r\n");
  caller.clear_output();
  // The restore sends no bytes to this caller; it only resets the model.
  od_restore_screen(b.get());
  EXPECT_EQ(caller.output(), "");
  EXPECT_EQ(od_testing::screen_text(), "first line\n");
}

TEST(VirtualScreen, ScrollingAtTheBottomKeepsModelAndTerminalTogether) {
  od::MemoryChannel& caller = od_testing::attach_memory_caller();
  od_clr_scr();
  tw_harness::Renderer term;
  // 40 lines at alternating colours force the screen to scroll many times.
  for (int i = 1; i <= 40; ++i) {
    od_set_attrib(i % 2 ? 0x1F : 0x07);
    od_printf("line %d\r\n", i);
  }
  od_testing::terminal().flush();
  // The renderer gets every byte sent, scroll line feeds included.
  term.feed(caller.output());
  EXPECT_EQ(od_testing::row(1), "line 17");
  EXPECT_EQ(od_testing::row(24), "line 40");
  screen_check::expect_same(od_testing::screen(), term, "after scrolling");
}

}  // namespace
