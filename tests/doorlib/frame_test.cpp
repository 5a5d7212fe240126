// The frame model: what goes to the caller, and when. The door gathers
// output and sends, at each flush point, only what differs from what the
// caller's terminal shows; a real terminal (libvterm) fed our bytes must
// show the model at every flush.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "doorlib/door_state.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "harness/pty_harness.h"
#include "platform/platform.h"
#include "screen_check.h"

namespace {

struct Caller {
  bool avatar;
  bool utf8;
};

od_testing::CallerOptions options(const Caller& c) {
  od_testing::CallerOptions o;
  o.avatar = c.avatar;
  o.utf8 = c.utf8;
  return o;
}

tw_harness::Renderer* new_renderer(const Caller& c) {
  auto* r = new tw_harness::Renderer(25, 80, c.utf8);
  r->set_avatar(c.avatar);
  return r;
}

// Everything the door sent since the last look.
std::string take(od::MemoryChannel& caller) {
  std::string out = caller.output();
  caller.clear_output();
  return out;
}

class ModelMatchesTerminal : public ::testing::TestWithParam<std::tuple<Caller, unsigned>> {};

// The same bytes on their way to other terminals: through a BBS that turns
// every LF into CR LF (ANSI: AVATAR's codes carry binary bytes, and the
// attribute bright green on black is 10), to a terminal whose own colours
// are neither palette black nor white, and (CP437) to a VT-type terminal
// that draws no control bytes. Each must show the model: the second in
// colours the door named everywhere, the third in every cell but those of
// the control glyphs.
struct OtherTerminals {
  std::unique_ptr<tw_harness::Renderer> crlf, odd_colours, no_controls;
  explicit OtherTerminals(const Caller& c)
      : crlf(c.avatar ? nullptr : new_renderer(c)),
        odd_colours(new_renderer(c)),
        no_controls(c.utf8 ? nullptr : new_renderer(c)) {
    if (crlf) crlf->set_line_feeds_to_crlf(true);
    odd_colours->set_odd_default_colours();
    if (no_controls) no_controls->set_draws_control_bytes(false);
  }
  void feed(const std::string& bytes) {
    if (crlf) crlf->feed(bytes);
    odd_colours->feed(bytes);
    if (no_controls) no_controls->feed(bytes);
  }
  void check(const std::string& what) {
    if (crlf) screen_check::expect_same(od_testing::screen(), *crlf, what + " (LF turned into CR LF)");
    screen_check::expect_same(od_testing::screen(), *odd_colours, what + " (odd default colours)");
    screen_check::expect_explicit_colours(*odd_colours, what);
    if (no_controls) screen_check::expect_same(od_testing::screen(), *no_controls, what + " (no control glyphs)", true);
  }
};

// Random drawing, sent at random moments (as key waits come in a door),
// rendered by a real terminal from our bytes: the terminal shows the model
// at every flush. Now and then the caller's screen is garbled and repaired
// with a full repaint, whose bytes alone must draw the whole screen.
TEST_P(ModelMatchesTerminal, RandomDrawing) {
  const Caller who = std::get<0>(GetParam());
  od::MemoryChannel& caller = od_testing::attach_memory_caller(options(who));
  od_clr_scr();
  std::unique_ptr<tw_harness::Renderer> term(new_renderer(who));
  OtherTerminals others(who);
  std::mt19937 rng(std::get<1>(GetParam()));
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  od::ScreenBuffer owned = od::new_screen_buffer();
  OdScreenBuffer* saved = owned.get();
  std::vector<void*> windows;
  for (int step = 0; step < 2000; ++step) {
    int op = pick(0, 16);
    std::string what = "step " + std::to_string(step) + " op " + std::to_string(op);
    switch (op) {
      case 0:
      case 1:
      case 2: {
        std::string text;
        int n = pick(1, 30);
        for (int i = 0; i < n; ++i) {
          int k = pick(0, 9);
          text.push_back(static_cast<char>(k < 6 ? pick(32, 126) : k < 8 ? pick(176, 223) : pick(1, 6)));
        }
        od_disp_str(text.c_str());
        break;
      }
      case 3:
        od_set_attrib(pick(0, 255));
        break;
      case 4:
        od_set_cursor(pick(1, 25), pick(1, 80));
        break;
      case 5:
        od_disp_str(pick(0, 1) ? "\r\n" : "\n");
        break;
      case 6:
        od_repeat(static_cast<unsigned char>(pick(0, 2) == 0 ? 0xC4 : pick(0, 1) ? ' ' : '*'), pick(1, 90));
        break;
      case 7:
        od_printf("`bright white on blue`%d``", pick(0, 99999));
        break;
      case 8:
        if (pick(0, 20) == 0) od_clr_scr();
        break;
      case 9:
        od_save_screen(saved);
        break;
      case 10:
        od_restore_screen(saved);
        break;
      case 11: {
        int l = pick(1, 60), t = pick(1, 20);
        void* w =
            od_window_create(l, t, l + pick(2, 19), t + pick(1, 5), "Title", pick(1, 15), pick(1, 15), pick(0, 7), 0);
        if (w) windows.push_back(w);
        break;
      }
      case 12:
        if (!windows.empty()) {
          od_window_remove(windows.back());
          windows.pop_back();
        }
        break;
      case 13:
        od_draw_box(pick(1, 40), pick(1, 12), pick(41, 80), pick(13, 25));
        break;
      case 14:
        od_testing::terminal().clear_to_eol();
        break;
      case 15:
        od_disp_emu(pick(0, 1) ? "\x1b[1K" : "\x1b[J", true);
        break;
      case 16:
        if (pick(0, 10) != 0) break;
        // The caller's screen garbled by line noise, then a repaint.
        od_testing::terminal().flush();
        {
          std::string before = take(caller);
          term->feed(before);
          others.feed(before);
        }
        term->feed("\x1b[3;3Hnoise\x1b[44m\x1b[12;40Hmore noise\x1b[0m");
        others.feed("\x1b[3;3Hnoise\x1b[44m\x1b[12;40Hmore noise\x1b[0m");
        od_testing::terminal().invalidate();
        od_testing::terminal().flush();
        {
          std::string repaint = take(caller);
          std::unique_ptr<tw_harness::Renderer> blank(new_renderer(who));
          blank->feed(repaint);
          screen_check::expect_same(od_testing::screen(), *blank, what + " (the repaint alone)");
          term->feed(repaint);
          others.feed(repaint);
        }
        break;
    }
    if (pick(0, 7) != 0) continue;
    od_testing::terminal().flush();
    std::string bytes = take(caller);
    term->feed(bytes);
    others.feed(bytes);
    screen_check::expect_same(od_testing::screen(), *term, what);
    others.check(what);
    // (AVATAR's codes carry binary bytes: 8 may be an argument there.)
    if (!who.avatar) {
      EXPECT_EQ(bytes.find('\b'), std::string::npos) << what << ": a backspace as a cursor move";
    }
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(CallersAndSeeds, ModelMatchesTerminal,
                         ::testing::Combine(::testing::Values(Caller{false, false}, Caller{false, true},
                                                              Caller{true, false}, Caller{true, true}),
                                            ::testing::Values(1u, 2u, 3u)),
                         [](const auto& info) {
                           const Caller& c = std::get<0>(info.param);
                           return std::string(c.avatar ? "Avatar" : "Ansi") + (c.utf8 ? "Utf8" : "Cp437") +
                                  std::to_string(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------- when output goes out

// A screen of a few colours, cleared first, the cursor left at a prompt.
void draw_sample() {
  od_set_attrib(0x07);
  od_clr_scr();
  od_printf("`bright white on blue`Title``\r\n");
  for (int r = 3; r < 10; ++r) {
    od_set_cursor(r, 5);
    od_printf("`red on white`Row %d `bright black on white`\xb3`black on white` text", r);
  }
  od_set_cursor(20, 1);
  od_printf("`cyan`Prompt: ");
}

// The bytes received show the model on a terminal that started blank.
void expect_shown(const std::string& bytes, const std::string& when) {
  tw_harness::Renderer term;
  term.feed(bytes);
  screen_check::expect_same(od_testing::screen(), term, when);
}

TEST(Frame, DrawingGoesOutOnlyWhenTheDoorWaitsOrHandsTheLineOver) {
  struct Point {
    const char* what;
    void (*flush)();
  } points[] = {
      {"a key wait",
       [] {
         od_testing::caller().add_input("x");
         od_get_key(true);
       }},
      {"a key check that does not wait", [] { od_get_key(false); }},
      {"od_sleep", [] { od_sleep(0); }},
      {"a pause anywhere in the program", [] { plat::sleep_ms(1); }},
      {"a child program", [] { od_spawn("no-such-program-for-this-test"); }},
  };
  for (const Point& p : points) {
    od::MemoryChannel& caller = od_testing::attach_memory_caller();
    caller.hang_up_at_end = false;
    draw_sample();
    EXPECT_EQ(caller.received(), "") << p.what;
    p.flush();
    EXPECT_NE(caller.received(), "") << p.what;
    expect_shown(caller.received(), p.what);
  }
}

TEST(Frame, LastWordsReachTheCallerBeforeTheClearAtExit) {
  od::MemoryChannel& caller = od_testing::attach_memory_caller();
  draw_sample();
  od_disp_str("Sorry, your time limit for this call has expired.");
  EXPECT_THROW(od_exit(0, false), od_testing::ExitCalled);
  const std::string& out = caller.received();
  size_t words = out.find("Sorry, your time limit for this call has expired.");
  ASSERT_NE(words, std::string::npos);
  EXPECT_NE(out.find("\x1b[2J", words), std::string::npos);
}

TEST(Frame, TheLocalConsoleGetsOutputAfterAQuietSpellAtOnce) {
  // A batch run's line after long work shows at once on the sysop's console.
  od::MemoryChannel& caller = od_testing::attach_memory_caller();
  od_control.connection = OdConnection::kLocal;
  od_printf("at once");
  EXPECT_NE(caller.received().find("at once"), std::string::npos);
}

TEST(Frame, AClearSendsOnlyWhatDiffersFromBlankAndNothingIsSentTwice) {
  od::MemoryChannel& caller = od_testing::attach_memory_caller();
  draw_sample();
  std::string from_blank = take(caller);
  expect_shown(from_blank, "from a blank screen");
  // Whatever the screen held before, a clear and the same drawing send the same bytes.
  for (int r = 1; r <= 24; ++r) {
    od_set_cursor(r, 1);
    od_printf("`bright yellow on red`%s", std::string(80, static_cast<char>('A' + r)).c_str());
  }
  take(caller);
  draw_sample();
  EXPECT_EQ(take(caller), from_blank);
  draw_sample();
  EXPECT_EQ(take(caller), from_blank);
  // Drawn again without a clear: the caller already sees all of it.
  od_set_cursor(3, 5);
  od_printf("`red on white`Row 3 ");
  od_set_cursor(20, 9);
  EXPECT_EQ(take(caller), "");
}

TEST(Frame, ARepaintResendsTheWholeScreenAndRepairsAGarbledOne) {
  for (bool avatar : {false, true}) {
    SCOPED_TRACE(avatar ? "AVATAR" : "ANSI");
    od_testing::CallerOptions o;
    o.avatar = avatar;
    od::MemoryChannel& caller = od_testing::attach_memory_caller(o);
    draw_sample();
    take(caller);
    od_testing::terminal().invalidate();
    std::string repaint = take(caller);
    tw_harness::Renderer garbled;
    garbled.set_avatar(avatar);
    garbled.feed("\x1b[5;5H\x1b[1;31;44mline noise everywhere\x1b[0;5m\x1b[15;1Hand here");
    garbled.feed(repaint);
    screen_check::expect_same(od_testing::screen(), garbled, "after the repaint");
  }
}

TEST(Frame, AControlByteGoesOutAsItIsInItsPlace) {
  od::MemoryChannel& caller = od_testing::attach_memory_caller([] {
    od_testing::CallerOptions o;
    o.utf8 = true;
    return o;
  }());
  od_printf("ab");
  EXPECT_TRUE(od_send_control(5));
  od_printf("c");
  std::string out = take(caller);
  EXPECT_NE(out.find("ab\x05"), std::string::npos);
  EXPECT_EQ(out.find("\xe2\x99\xa3"), std::string::npos) << "no club";
  for (int refused : {8, 9, 10, 12, 13, 22, 25, 27, 65, 200, -1}) EXPECT_FALSE(od_send_control(refused)) << refused;

  // A BBS terminal draws the byte as a glyph where the cursor stands: that
  // cell is sent again at the next flush.
  od::MemoryChannel& cp437 = od_testing::attach_memory_caller();
  tw_harness::Renderer term;
  od_printf("xy");
  term.feed(take(cp437));
  od_set_cursor(1, 1);
  od_send_control(5);
  od_set_cursor(1, 3);
  term.feed(take(cp437));
  screen_check::expect_same(od_testing::screen(), term, "after ENQ");
}

// After the control byte neither the cursor's column nor the cell under it
// is known (a terminal may draw it, or not): whatever is drawn next goes
// out placed afresh, on terminals that draw the byte and on those that do
// not, also when it is the very glyph the cell seemed to hold, and when the
// last column was just written.
TEST(Frame, AfterAControlByteTheNextCellIsPlacedAndSentAfresh) {
  struct Case {
    const char* what;
    std::function<void()> before;  // drawn and sent before the ENQ
    std::function<void()> after;   // drawn after it
  } cases[] = {
      {"a blank, then '?' there", [] { od_set_cursor(2, 5); }, [] { od_printf("?"); }},
      {"a glyph, then a blank over it",
       [] {
         od_set_cursor(2, 5);
         od_printf("x");
         od_set_cursor(2, 5);
       },
       [] { od_printf(" "); }},
      {"the same glyph again",
       [] {
         od_set_cursor(2, 5);
         od_printf("x");
         od_set_cursor(2, 5);
       },
       [] { od_printf("xy"); }},
      {"after the last column", [] { od_printf("%s", std::string(80, '=').c_str()); }, [] { od_printf("next"); }},
  };
  for (const Case& c : cases) {
    for (bool drawn : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (drawn ? ", the byte drawn" : ", the byte not drawn"));
      od::MemoryChannel& caller = od_testing::attach_memory_caller();
      tw_harness::Renderer term;
      term.set_draws_control_bytes(drawn);
      od_clr_scr();
      c.before();
      term.feed(take(caller));
      EXPECT_TRUE(od_send_control(5));
      c.after();
      term.feed(take(caller));
      screen_check::expect_same(od_testing::screen(), term, c.what);
    }
  }
}

TEST(Frame, TheBottomRightCellIsNeverWritten) {
  od::MemoryChannel& caller = od_testing::attach_memory_caller();
  od_set_cursor(25, 78);
  od_printf("abc");
  std::string out = take(caller);
  EXPECT_NE(out.find("ab"), std::string::npos);
  EXPECT_EQ(out.find('c'), std::string::npos);
  EXPECT_EQ(od_testing::screen().at(25, 80).ch, ' ');
}

// A caller whose line has gone: every write fails.
class GoneCaller : public od::Channel {
 public:
  long read(unsigned char*, size_t, int, bool) override { return 0; }
  bool write(const std::string&) override { return false; }
};

TEST(Frame, AHangUpFoundWhileSendingEndsTheDoorAtTheNextWait) {
  od_testing::attach_memory_caller();
  od::state().memory = nullptr;
  od::state().channel = std::make_unique<GoneCaller>();
  od_printf("nobody reads this");
  // A pause in the middle of the program's work finds it, and lets the work finish...
  plat::sleep_ms(1);
  EXPECT_TRUE(od::state().hung_up);
  // ...the next key wait ends the door through the exit handler.
  EXPECT_THROW(od_get_key(true), od_testing::ExitCalled);
}

}  // namespace
