// Times the roster load (wealth and BBS order) and the top-15 listing over
// player files of 1,000, 10,000 and 100,000 records, with random wealth and
// BBS numbers and one record in twenty deleted. Prints a table and the
// growth from one size to the next (10x more records: about 10x the time
// for n log n, 100x for n squared). Then the sign-on lookup of a known
// caller in a full player file of 32,767 players (median; target under 5 ms).
//
// Usage: bench_roster [repetitions]   (default 5; the best time is shown)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "players/players.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

void write_player_file(size_t n, std::mt19937& rng, bool some_deleted = true) {
  std::uniform_int_distribution<uint32_t> wealth(0, 5000000);
  std::uniform_int_distribution<int> bbs(0, 40);
  std::uniform_int_distribution<int> deleted(0, 19);
  std::string bytes;
  bytes.reserve(n * players::kPlayerRecordSize);
  players::PlayerRecord r;
  uint8_t buf[players::kPlayerRecordSize];
  for (size_t i = 0; i < n; ++i) {
    std::string handle = "Player" + std::to_string(i);
    core::set_field(r.handle, sizeof r.handle, some_deleted && deleted(rng) == 0 ? "Deleted" : handle);
    core::set_field(r.real_name, sizeof r.real_name, "Real " + handle);
    r.bbs_number = static_cast<int16_t>(bbs(rng));
    r.wealth = wealth(rng);
    r.record_number = static_cast<int16_t>(i);
    players::pack_player(r, buf);
    bytes.append(reinterpret_cast<const char*>(buf), players::kPlayerRecordSize);
  }
  FILE* f = std::fopen("PLAYER.DAT", "wb");
  if (!f) {
    std::perror("PLAYER.DAT");
    std::exit(1);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

template <typename F>
double best_ms(int reps, F&& f) {
  double best = 1e300;
  for (int i = 0; i < reps; ++i) {
    auto t0 = Clock::now();
    f();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    best = std::min(best, ms);
  }
  return best;
}

// The sign-on lookup of a door run for a caller who plays here: his record
// found by real name, read, his online file claimed and his record written
// back. The median of `runs` lookups, in ms.
double signon_median_ms(players::Context& ctx, const std::string& caller, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    od_testing::attach_memory_caller();
    od_control.caller_name = caller;
    od_control.node_number = 1;
    ctx.skip_record_save = 1;
    auto t0 = Clock::now();
    core::Halt halt = players::caller_lookup(ctx);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    players::release_online(ctx, 1);
    if (halt || ctx.skip_record_save != 0) {
      std::fprintf(stderr, "sign-on lookup of %s failed\n", caller.c_str());
      std::exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void top15_listing(players::Context& ctx) {
  od_testing::attach_memory_caller();
  od_testing::caller().add_input("x");  // the key after the 15th row
  (void)players::player_listing(ctx, players::kListTop15);
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  fs::path dir = fs::temp_directory_path() / ("tarnwick-bench-roster-" + std::to_string(plat::process_id()));
  fs::create_directories(dir);
  fs::path old = fs::current_path();
  fs::current_path(dir);

  od_testing::attach_memory_caller();
  core::Config config;
  players::Context ctx(config);

  std::mt19937 rng(1234);
  const size_t sizes[] = {1000, 10000, 100000};
  struct Row {
    size_t n;
    size_t live;
    double wealth_ms, bbs_ms, top15_ms;
  };
  std::vector<Row> rows;
  for (size_t n : sizes) {
    write_player_file(n, rng);
    Row row{n, 0, 0, 0, 0};
    row.wealth_ms = best_ms(reps, [&ctx] { (void)players::load_roster(ctx, players::RosterOrder::kWealth); });
    row.live = ctx.roster.size();
    row.bbs_ms = best_ms(reps, [&ctx] { (void)players::load_roster(ctx, players::RosterOrder::kBbs); });
    row.top15_ms = best_ms(reps, [&ctx] { top15_listing(ctx); });
    rows.push_back(row);
  }

  std::printf("Roster load and top-15 listing, best of %d runs (ms)\n\n", reps);
  std::printf("%9s %9s %14s %14s %16s\n", "records", "live", "wealth order", "BBS order", "top-15 listing");
  for (const Row& r : rows)
    std::printf("%9zu %9zu %14.2f %14.2f %16.2f\n", r.n, r.live, r.wealth_ms, r.bbs_ms, r.top15_ms);
  std::printf(
      "\nGrowth for 10x the records (n log n: a little over 10x, more once the file outgrows the caches; n squared: "
      "100x)\n");
  for (size_t i = 1; i < rows.size(); ++i)
    std::printf("%9zu -> %-9zu wealth %5.1fx   BBS %5.1fx   top-15 %5.1fx\n", rows[i - 1].n, rows[i].n,
                rows[i].wealth_ms / rows[i - 1].wealth_ms, rows[i].bbs_ms / rows[i - 1].bbs_ms,
                rows[i].top15_ms / rows[i - 1].top15_ms);

  // A full player file: every record number in use, none deleted.
  constexpr size_t kFull = 32767;
  write_player_file(kFull, rng, false);
  (void)players::load_roster(ctx, players::RosterOrder::kWealth);
  config.league.check_dupes = false;  // random BBS numbers: every caller plays here
  const int runs = std::max(21, reps * 5);
  std::printf("\nSign-on lookup at %zu players, median of %d runs\n", ctx.roster.size(), runs);
  for (size_t who : {size_t{0}, kFull / 2, kFull - 1})
    std::printf("  caller Real Player%-6zu (record %5zu) %8.3f ms\n", who, who,
                signon_median_ms(ctx, "real player" + std::to_string(who), runs));

  fs::current_path(old);
  fs::remove_all(dir);
  return 0;
}
