// Bytes on the caller's line while a game is played.
//
// The real QAX_FC runs as a stdio door (DOOR32.SYS, comm type 0) under a
// pseudo-terminal, rendered by libvterm: ANSI, AVATAR and plain ASCII
// callers (the text board), each with CP437 and UTF-8. A caller deals a
// game, presses R, makes one illegal move and then plays a solver's winning
// line key by key. When libfaketime is installed the door's clock starts at
// a fixed time for each game, so the same deals come every run (and two
// builds of the door can be compared game for game).
// For each step the benchmark counts the bytes the door sent, and for each
// move it works out from the screens before and after an estimate of what
// a difference needs: the glyph bytes of the changed cells, a cursor move
// per run of changed cells and a colour change wherever the colour of the
// changed cells changes in reading order. R's bytes alone are fed to a
// blank terminal, which must then show the whole board.
//
// Usage: bench_board [path to QAX_FC] [games per terminal] [ANSI|AVATAR|UTF-8]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "game/board.h"
#include "game/game.h"
#include "game/text_board.h"
#include "harness/pty_harness.h"
#include "players/record.h"
#include "solver.h"

namespace fs = std::filesystem;

namespace {

struct Terminal {
  const char* name;
  int emulation;  // DOOR32.SYS line 10: 0 ASCII, 1 ANSI, 2 AVATAR
  bool utf8;
};

constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
constexpr long long kFirstDeal = 1772359200;  // 2026-03-01 10:00:00 UTC: game n starts n hours later

struct Stats {
  std::vector<double> deal, redraw, source, move, estimate, ratio, to_free, free_to_column, to_home, column_to_column;
  std::vector<double> window_open, window_close, windowed;
  int redraw_alone_ok = 0, redraw_alone_bad = 0, games = 0, unsolved = 0, refused = 0;
};

void write_file(const fs::path& p, const std::string& s) {
  FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return;
  std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
}

// A door folder: the default screens, the settings, one player, the drop file.
void set_up(const fs::path& dir, const Terminal& t) {
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(TW_DATA_DIR)) {
    std::string ext = e.path().extension().string();
    if (ext == ".ANS" || ext == ".ASC") fs::copy_file(e.path(), dir / e.path().filename());
  }
  write_file(dir / "QAX_FC.CFG", "SysopName Sysop\nSystemName Bench BBS\nBBSDir ./\nMaxGames 50\nLength 30\n");
  write_file(dir / "DOOR32.SYS",
             "0\n-1\n38400\nBench BBS\n1\nGrace Hopper\nGrace\n10\n60\n" + std::to_string(t.emulation) + "\n1\n");
  players::PlayerRecord p;
  std::snprintf(p.handle, sizeof p.handle, "Grace");
  std::snprintf(p.real_name, sizeof p.real_name, "Grace Hopper");
  uint8_t b[players::kPlayerRecordSize];
  players::pack_player(p, b);
  write_file(dir / "PLAYER.DAT", std::string(reinterpret_cast<char*>(b), sizeof b));
}

// Reads until the door has been quiet for a while.
void settle(tw_harness::Harness& h, int quiet_ms = 80) {
  for (int i = 0; i < 200; ++i) {
    size_t n = h.raw_output().size();
    h.pump(quiet_ms);
    if (h.raw_output().size() == n) return;
  }
}

using Cells = std::vector<std::pair<unsigned, int>>;

Cells snapshot(const tw_harness::Renderer& r) {
  Cells c;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) c.emplace_back(r.code_point(row, col), r.pc_attr(row, col));
  return c;
}

bool same_look(const std::pair<unsigned, int>& a, const std::pair<unsigned, int>& b) {
  if (a.first == 0x20 && b.first == 0x20) return (a.second & 0x70) == (b.second & 0x70);
  return a == b;
}

int utf8_length(unsigned cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

double estimate(const Cells& before, const Cells& after, const Terminal& t) {
  double bytes = 0;
  int runs = 0, changes = 0, colour = -1;
  for (int row = 0; row < 25; ++row) {
    bool in_run = false;
    for (int col = 0; col < 80; ++col) {
      const auto& a = before[static_cast<size_t>(row * 80 + col)];
      const auto& b = after[static_cast<size_t>(row * 80 + col)];
      if (same_look(a, b)) {
        in_run = false;
        continue;
      }
      bytes += t.utf8 ? utf8_length(b.first) : 1;
      if (!in_run) ++runs;
      in_run = true;
      if (b.first != 0x20 && b.second != colour) {
        ++changes;
        colour = b.second;
      }
    }
  }
  return bytes + 4.0 * runs + (t.emulation == 2 ? 3.0 : 6.0) * changes;
}

// The game dealt by the door: its generator is seeded with the time of its
// start, so the seeds of those seconds are tried against the screen (rank
// and colour of every card's top row).
bool find_deal(const tw_harness::Renderer& r, long long from, long long to, game::Board* board) {
  for (long long seed = from; seed <= to; ++seed) {
    game::seed_random(static_cast<unsigned>(seed));
    std::array<uint8_t, game::kCards> codes = game::deal_codes();
    bool match = true;
    game::Board b;
    for (int step = 0; step < game::kCards && match; ++step) {
      int c = step % players::kColumns, i = step / players::kColumns, code = codes[static_cast<size_t>(step)];
      b.columns[c][i] = static_cast<uint8_t>(code);
      unsigned corner = static_cast<unsigned char>("A234567891JQK"[game::card_rank(code)]);
      int attr = game::card_red(code) ? 0x74 : 0x70;
      match = r.code_point(3 + i, 2 + 8 * c) == corner && r.pc_attr(3 + i, 2 + 8 * c) == attr;
    }
    if (match) {
      *board = b;
      return true;
    }
  }
  return false;
}

// The same for the text board: its line of column 1 ("1: 5H KS ...").
bool find_text_deal(const tw_harness::Renderer& r, long long from, long long to, game::Board* board) {
  for (long long seed = from; seed <= to; ++seed) {
    game::seed_random(static_cast<unsigned>(seed));
    std::array<uint8_t, game::kCards> codes = game::deal_codes();
    game::Board b;
    std::string first = "1:";
    for (int step = 0; step < game::kCards; ++step) {
      int c = step % players::kColumns, i = step / players::kColumns;
      b.columns[c][i] = codes[static_cast<size_t>(step)];
      if (c == 0) first += " " + game::card_name(codes[static_cast<size_t>(step)]);
    }
    for (int row = 1; row <= r.rows(); ++row) {
      if (r.row(row) != first) continue;
      *board = b;
      return true;
    }
  }
  return false;
}

// Every cell of a screen shown by a blank terminal fed the bytes alone.
bool renders_alone(const std::string& bytes, const tw_harness::Renderer& full, const Terminal& t) {
  tw_harness::Renderer blank(25, 80, t.utf8);
  blank.set_avatar(t.emulation == 2);
  blank.feed(bytes);
  Cells a = snapshot(blank), b = snapshot(full);
  for (size_t i = 0; i + 1 < a.size(); ++i)
    if (!same_look(a[i], b[i])) return false;
  return true;
}

size_t mark(tw_harness::Harness& h) { return h.raw_output().size(); }

// Waits for the door to answer (more bytes than `since`), then for it to be quiet.
void settle_after(tw_harness::Harness& h, size_t since) {
  for (int i = 0; i < 100 && mark(h) == since; ++i) h.pump(50);
  settle(h);
}

// After the destination key: answers the column question, closes a caution
// window. False when a window came up (the move is then no plain move).
bool finish_move(tw_harness::Harness& h, const bench::KeyMove& m, Stats* s, size_t start) {
  bool window = m.answer != 0;
  if (m.answer) {
    h.wait_for_text("Do you want to move the C)olumn", 5000);
    h.send(std::string(1, m.answer));
  }
  for (int i = 0; i < 50; ++i) {
    settle(h);
    if (h.contains("Caution")) {
      h.send(" ");
      window = true;
      continue;
    }
    if (h.contains("Congratulations")) window = true;
    if (h.contains("Move: ? to ?") || h.contains("Congratulations")) break;
  }
  if (window) s->windowed.push_back(static_cast<double>(h.raw_output().size() - start));
  return !window;
}

void play(tw_harness::Harness& h, const game::Board& dealt, const Terminal& t, Stats* s) {
  std::vector<bench::KeyMove> line = bench::solve(dealt);
  if (line.empty()) {
    ++s->unsolved;
    return;
  }
  game::Board b = dealt;
  for (const bench::KeyMove& m : line) {
    Cells before = snapshot(h.screen());
    game::Place from = game::place_for_key(m.source), to = game::place_for_key(m.dest);
    size_t m0 = mark(h);
    h.send(std::string(1, m.source));
    h.wait_for_text(std::string("Move: ") + m.source + " to ?", 5000);
    settle(h);
    size_t m1 = mark(h);
    s->source.push_back(static_cast<double>(m1 - m0));
    h.send(std::string(1, m.dest));
    bool plain = finish_move(h, m, s, m0);
    if (h.contains("ILLEGAL MOVE") || h.contains("That requires moving") ||
        (!m.answer && h.contains("Do you want to move the C)olumn"))) {
      // The door refused what the solver thought legal: the rest of the line means nothing.
      std::fprintf(stderr, "move %zu, %c%c%c, refused by the door:\n%s\n", static_cast<size_t>(&m - line.data()),
                   m.source, m.dest, m.answer ? m.answer : ' ', h.screen_text().c_str());
      for (int c = 0; c < players::kColumns; ++c) {
        std::fprintf(stderr, "column %d:", c + 1);
        for (int i = 0; i < players::kColumnCells && b.columns[c][i]; ++i) std::fprintf(stderr, " %d", b.columns[c][i]);
        std::fprintf(stderr, "\n");
      }
      std::fprintf(stderr, "free %d %d %d %d home %d %d %d %d\n", b.free_cells[0], b.free_cells[1], b.free_cells[2],
                   b.free_cells[3], b.home_cells[0], b.home_cells[1], b.home_cells[2], b.home_cells[3]);
      ++s->refused;
      return;
    }
    bench::play_move(&b, m);
    if (!plain) continue;
    double bytes = static_cast<double>(mark(h) - m0);
    double est = estimate(before, snapshot(h.screen()), t);
    s->move.push_back(bytes);
    s->estimate.push_back(est);
    s->ratio.push_back(bytes / est);
    if (to.kind == game::PlaceKind::kFree) s->to_free.push_back(bytes);
    if (to.kind == game::PlaceKind::kHome) s->to_home.push_back(bytes);
    if (from.kind == game::PlaceKind::kFree && to.kind == game::PlaceKind::kColumn) s->free_to_column.push_back(bytes);
    if (from.kind == game::PlaceKind::kColumn && to.kind == game::PlaceKind::kColumn)
      s->column_to_column.push_back(bytes);
    if (bytes / est > 2 && getenv("TW_BENCH_VERBOSE"))
      std::fprintf(stderr, "move %c%c: %.0f bytes, estimate %.0f\n", m.source, m.dest, bytes, est);
  }
}

// What the door sent since `from`.
std::string since(const tw_harness::Harness& h, size_t from) { return h.raw_output().substr(from); }

// The text board: a teletype keeps everything it was sent on the screen, so
// what the door said to a move (a question, a caution) is read from its
// bytes since the move began.
void play_text(tw_harness::Harness& h, const game::Board& dealt, Stats* s) {
  std::vector<bench::KeyMove> line = bench::solve(dealt);
  if (line.empty()) {
    ++s->unsolved;
    return;
  }
  for (const bench::KeyMove& m : line) {
    game::Place from = game::place_for_key(m.source), to = game::place_for_key(m.dest);
    size_t m0 = mark(h);
    h.send(std::string(1, m.source));
    settle_after(h, m0);
    size_t m1 = mark(h);
    s->source.push_back(static_cast<double>(m1 - m0));
    h.send(std::string(1, m.dest));
    settle_after(h, m1);
    bool window = m.answer != 0;
    if (m.answer) {
      h.send(std::string(1, m.answer));
      settle_after(h, mark(h));
    }
    if (since(h, m0).find("Caution") != std::string::npos) {
      h.send(" ");
      settle_after(h, mark(h));
      window = true;
    }
    std::string said = since(h, m0);
    if (said.find("ILLEGAL MOVE") != std::string::npos || said.find("That requires moving") != std::string::npos) {
      std::fprintf(stderr, "move %c%c refused by the door (text board)\n", m.source, m.dest);
      ++s->refused;
      return;
    }
    if (said.find("Congratulations") != std::string::npos) window = true;
    double bytes = static_cast<double>(mark(h) - m0);
    if (window) {
      s->windowed.push_back(bytes);
      continue;
    }
    s->move.push_back(bytes);
    if (to.kind == game::PlaceKind::kFree) s->to_free.push_back(bytes);
    if (to.kind == game::PlaceKind::kHome) s->to_home.push_back(bytes);
    if (from.kind == game::PlaceKind::kFree && to.kind == game::PlaceKind::kColumn) s->free_to_column.push_back(bytes);
    if (from.kind == game::PlaceKind::kColumn && to.kind == game::PlaceKind::kColumn)
      s->column_to_column.push_back(bytes);
  }
}

// One illegal move: a column's top card onto an empty home cell when it is
// no Ace, which opens the illegal-move window; then the key that closes it.
void illegal_move(tw_harness::Harness& h, const game::Board& b, bool text, Stats* s) {
  for (int c = 0; c < players::kColumns; ++c) {
    uint8_t card = b.columns[c][game::column_top(b, c)];
    if (game::card_rank(card) == game::kAce) continue;
    size_t m0 = mark(h);
    h.send(std::string(1, static_cast<char>('1' + c)) + "Z");
    if (!text) h.wait_for_text("ILLEGAL MOVE", 5000);
    settle_after(h, m0);
    size_t m1 = mark(h);
    s->window_open.push_back(static_cast<double>(m1 - m0));
    h.send(" ");
    if (!text) h.wait_for_no_text("ILLEGAL MOVE", 5000);
    settle_after(h, m1);
    s->window_close.push_back(static_cast<double>(mark(h) - m1));
    return;
  }
}

// The door's clock for game n, when libfaketime can set it: a fixed start,
// so every run (and every build) deals the same games. 0 when it cannot.
long long fake_start(int n, tw_harness::Options* o) {
  if (access(kFakeTime, R_OK) != 0) return 0;
  time_t t = static_cast<time_t>(kFirstDeal + 3600LL * n);
  struct tm local;
  localtime_r(&t, &local);
  char when[64];
  std::strftime(when, sizeof when, "@%Y-%m-%d %H:%M:%S", &local);
  o->env.push_back(std::string("LD_PRELOAD=") + kFakeTime);
  o->env.push_back(std::string("FAKETIME=") + when);
  o->env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
  return static_cast<long long>(t);
}

void one_game(const std::string& program, const Terminal& t, int n, Stats* s) {
  fs::path dir = fs::temp_directory_path() / ("tw-bench-board-" + std::to_string(getpid()) + "-" + std::to_string(n));
  fs::remove_all(dir);
  set_up(dir, t);
  tw_harness::Options o;
  o.argv = {program, "-D", (dir / "DOOR32.SYS").string()};
  if (t.utf8) o.argv.push_back("-U");
  o.cwd = dir.string();
  o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
  o.utf8 = t.utf8;
  o.avatar = t.emulation == 2;
  long long faked = fake_start(n, &o);
  long long started = faked ? faked : static_cast<long long>(std::time(nullptr));
  tw_harness::Harness h(o);
  if (!h.wait_for_text("Which:", 15000)) {
    std::fprintf(stderr, "no main menu:\n%s\n", h.screen_text().c_str());
    return;
  }
  h.send("P");
  h.wait_for_text("Do you need instructions", 5000);
  settle(h);
  size_t m0 = mark(h);
  h.send("N");
  h.wait_for_text("Move: ? to ?", 5000);
  settle(h);
  s->deal.push_back(static_cast<double>(mark(h) - m0));
  game::Board dealt;
  bool text = t.emulation == 0;
  long long last = faked ? faked + 30 : static_cast<long long>(std::time(nullptr)) + 1;
  if (!(text ? find_text_deal(h.screen(), started - 2, last, &dealt) : find_deal(h.screen(), started - 2, last, &dealt))) {
    std::fprintf(stderr, "the deal was not found on the screen\n");
    return;
  }
  size_t r0 = mark(h);
  h.send("R");
  settle_after(h, r0);
  std::string redraw = h.raw_output().substr(r0);
  s->redraw.push_back(static_cast<double>(redraw.size()));
  if (!text) (renders_alone(redraw, h.screen(), t) ? s->redraw_alone_ok : s->redraw_alone_bad)++;
  illegal_move(h, dealt, text, s);
  if (text)
    play_text(h, dealt, s);
  else
    play(h, dealt, t, s);
  ++s->games;
  h.signal(15);
  h.wait_exit(5000);
  fs::remove_all(dir);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void row(const char* what, const std::vector<double>& v) {
  if (v.empty()) {
    std::printf("  %-44s %8s\n", what, "-");
    return;
  }
  double lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
  std::printf("  %-44s %8.0f %8.0f %8.0f %6zu\n", what, median(v), lo, hi, v.size());
}

void report(const Terminal& t, const Stats& s) {
  std::printf("\n%s: %d games played (%d not solved, %d left when the door refused a move)\n", t.name, s.games,
              s.unsolved, s.refused);
  std::printf("  %-44s %8s %8s %8s %6s\n", "bytes", "median", "min", "max", "n");
  row("the board after a deal", s.deal);
  row("R (redraw)", s.redraw);
  row("source key alone (\"Move: 1 to ?\")", s.source);
  row("one whole move (source + destination key)", s.move);
  row("  to a free cell", s.to_free);
  row("  free cell to column", s.free_to_column);
  row("  to home by hand", s.to_home);
  row("  column to column", s.column_to_column);
  row("  with a window (column question, caution, win)", s.windowed);
  row("illegal-move window opening", s.window_open);
  row("illegal-move window closing", s.window_close);
  if (t.emulation == 0) {
    // A teletype gets the text board again after each move: no estimate of changed cells, no targets.
    std::printf("  (text board: sent whole after every move)\n");
    return;
  }
  row("changed-cells estimate of a move", s.estimate);
  std::printf("  %-44s %8.2f (max %.2f)\n", "move bytes / estimate, median", median(s.ratio),
              s.ratio.empty() ? 0.0 : *std::max_element(s.ratio.begin(), s.ratio.end()));
  std::printf("  R's bytes alone draw the whole board on a blank terminal: %d of %d\n", s.redraw_alone_ok,
              s.redraw_alone_ok + s.redraw_alone_bad);
  double worst_deal = s.deal.empty() ? 0 : *std::max_element(s.deal.begin(), s.deal.end());
  double worst_r = s.redraw.empty() ? 0 : *std::max_element(s.redraw.begin(), s.redraw.end());
  std::printf("  targets: deal <= 3072 %s, median move <= 250 %s, median ratio <= 1.3 %s, R <= 3072 %s\n",
              worst_deal <= 3072 ? "met" : "MISSED", median(s.move) <= 250 ? "met" : "MISSED",
              median(s.ratio) <= 1.3 ? "met" : "MISSED", worst_r <= 3072 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = argc > 1 ? argv[1] : TW_QAX_FC;
  int games = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  if (access(program.c_str(), X_OK) != 0) {
    std::printf("%s not built\n", program.c_str());
    return 1;
  }
  const Terminal terminals[] = {{"ANSI, CP437", 1, false},  {"AVATAR, CP437", 2, false}, {"ASCII, CP437", 0, false},
                                {"ANSI, UTF-8", 1, true},   {"AVATAR, UTF-8", 2, true},  {"ASCII, UTF-8", 0, true}};
  std::printf("Bytes sent by %s as a stdio door through a pty\n", program.c_str());
  int n = 0;
  const char* only = argc > 3 ? argv[3] : nullptr;  // a part of a terminal's name
  for (const Terminal& t : terminals) {
    if (only && !std::strstr(t.name, only)) continue;
    Stats s;
    for (int g = 0; g < games; ++g) {
      // Game g deals the same cards for every terminal when the clock can be set.
      bool fixed = access(kFakeTime, R_OK) == 0;
      one_game(program, t, fixed ? g : n, &s);
      ++n;
      // Otherwise the next game needs another second: its seed is the time of its start.
      if (!fixed) sleep(1);
    }
    report(t, s);
  }
  return 0;
}
