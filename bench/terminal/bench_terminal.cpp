// Terminal benchmark.
//  1. Bytes sent to draw a full 80x24 screen of mixed colours through our
//     encoder, against a naive encoding that sends the whole colour before
//     every character.
//  2. Start-up time of QAX_FC in local mode until the sign-on is on the
//     screen (TARNWICK_NO_SIGNON_PAUSE=1 skips the one-second pause).
// Usage: bench_terminal [path to QAX_FC] [runs]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "doorlib/terminal.h"
#include "harness/pty_harness.h"

namespace {

// Indexed by the low three bits of a foreground or background colour, giving the digit written
// after the 3 or 4 of an SGR code.
const char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The full colour of an attribute, as the naive encoder sends it each time.
std::string full_sgr(uint8_t a) {
  // Each sequence starts with 0 so that it resets everything and does not depend on the previous
  // colour. For example, attribute 0x1F gives "\x1b[0;1;37;44m": bit 8 adds ;1, foreground 7 gives
  // 37 and background 1 gives 44.
  std::string s = "\x1b[0";
  if (a & 8) s += ";1";
  if (a & 0x80) s += ";5";
  s += ";3";
  s += kAnsiDigit[a & 7];
  s += ";4";
  s += kAnsiDigit[(a >> 4) & 7];
  s += "m";
  return s;
}

struct Cell {
  unsigned char ch;
  uint8_t attr;
};

// A screen of coloured runs: run lengths from min_run to max_run, colours
// from a palette of door colours, text and box characters.
std::vector<std::vector<Cell>> make_screen(int min_run, int max_run, unsigned seed) {
  static const uint8_t palette[] = {0x07, 0x0F, 0x0B, 0x03, 0x09, 0x0C, 0x0E, 0x0A, 0x1F, 0x4F, 0x70, 0x8C};
  std::mt19937 rng(seed);
  std::vector<std::vector<Cell>> rows(24, std::vector<Cell>(80));
  for (auto& row : rows) {
    int c = 0;
    while (c < 80) {
      // A new run length and colour are drawn for each run; the inner loop stops at column 80, so
      // the last run of a row may be cut short.
      int len = std::uniform_int_distribution<int>(min_run, max_run)(rng);
      uint8_t attr = palette[std::uniform_int_distribution<int>(0, sizeof palette - 1)(rng)];
      for (int i = 0; i < len && c < 80; ++i, ++c) {
        int k = std::uniform_int_distribution<int>(0, 9)(rng);
        // k of 0 to 6 gives a letter, 7 or 8 gives 0xC4 and 9 gives a space, so the odds are 70%,
        // 20% and 10%.
        unsigned char ch = k < 7 ? static_cast<unsigned char>('a' + (c * 7 + i) % 26) : k < 9 ? 0xC4 : ' ';
        row[static_cast<size_t>(c)] = Cell{ch, attr};
      }
    }
  }
  return rows;
}

size_t ours(const std::vector<std::vector<Cell>>& rows, od::Emulation e) {
  od::Terminal t;
  std::string out;
  t.set_emulation(e);
  t.set_sink([&](const std::string& b) { out += b; });
  t.clear_screen();
  t.flush();
  // Output from the clear and its flush is dropped, so only the bytes that draw the cells are
  // counted.
  out.clear();
  for (size_t r = 0; r < rows.size(); ++r) {
    t.move_to(static_cast<int>(r) + 1, 1);
    for (const Cell& c : rows[r]) {
      t.set_attr(c.attr);
      t.put_glyph(c.ch);
    }
  }
  t.flush();
  return out.size();
}

size_t naive(const std::vector<std::vector<Cell>>& rows) {
  size_t n = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    // The same cursor move per row that ours() makes with move_to, so the two counts differ only
    // in how colour is sent.
    n += std::string("\x1b[" + std::to_string(r + 1) + ";1H").size();
    // The +1 is the character byte itself. Only sizes are added up; no output is built.
    for (const Cell& c : rows[r]) n += full_sgr(c.attr).size() + 1;
  }
  return n;
}

void bytes_report() {
  std::printf("Bytes to draw a full 80x24 screen (ANSI unless noted)\n");
  std::printf("%-34s %10s %10s %8s %10s\n", "screen", "ours", "naive", "ratio", "AVATAR");
  struct Kind {
    const char* name;
    int lo, hi;
  } kinds[] = {
      {"colour runs of 3-12 cells", 3, 12}, {"colour runs of 1-4 cells", 1, 4}, {"new colour every cell", 1, 1}};
  for (const Kind& k : kinds) {
    size_t o = 0, n = 0, a = 0;
    // Totals over five seeds are divided by 5 for the averages. The ratio uses the totals, which
    // equals the ratio of the averages.
    for (unsigned seed = 1; seed <= 5; ++seed) {
      auto rows = make_screen(k.lo, k.hi, seed);
      o += ours(rows, od::Emulation::kAnsi);
      n += naive(rows);
      a += ours(rows, od::Emulation::kAvatar);
    }
    std::printf("%-34s %10zu %10zu %7.2fx %10zu\n", k.name, o / 5, n / 5,
                static_cast<double>(n) / static_cast<double>(o), a / 5);
  }
}

void startup_report(const std::string& program, int runs) {
  if (access(program.c_str(), X_OK) != 0) {
    std::printf("\nStart-up: %s not built, skipped\n", program.c_str());
    return;
  }
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    std::string dir =
        std::filesystem::temp_directory_path() / ("tw-bench-" + std::to_string(getpid()) + "-" + std::to_string(i));
    std::filesystem::create_directories(dir);
    tw_harness::Options o;
    o.argv = {program, "-L", "-N", "1"};
    o.cwd = dir;
    o.env = {"TARNWICK_NO_SIGNON_PAUSE=1"};
    // The clock starts before the harness is built, so the time includes starting the program.
    auto t0 = std::chrono::steady_clock::now();
    tw_harness::Harness h(o);
    // Timing stops at the first sighting of the sign-on text, with a limit of 10000 ms. A run that
    // never shows it is left out of the figures and its screen is printed.
    bool seen = h.wait_for_output("Tarnwick v1.10", 10000);
    auto t1 = std::chrono::steady_clock::now();
    if (seen)
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    else
      std::fprintf(stderr, "run %d: no sign-on; screen:\n%s\n", i, h.screen_text().c_str());
    // Sends an empty line to the name prompt, then waits up to 5 s for the program to exit before
    // its directory is removed.
    h.wait_for_text("Please enter your name:", 5000);
    h.send("\r");
    h.wait_exit(5000);
    std::filesystem::remove_all(dir);
  }
  if (ms.empty()) {
    std::printf("\nStart-up: the sign-on never appeared (%s)\n", program.c_str());
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("\nStart-up of QAX_FC -L to the sign-on, without the 1 s pause (%zu runs)\n", ms.size());
  // For an even count, size/2 picks the upper of the two middle times.
  std::printf("  min %.1f ms   median %.1f ms   max %.1f ms\n", ms.front(), ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = argc > 1 ? argv[1] : TW_QAX_FC;
  // Runs are at least 1, with 20 when no count is given.
  int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
  bytes_report();
  startup_report(program, runs);
  return 0;
}
