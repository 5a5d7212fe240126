// Times the inbound player merge (ApplyInboundData on IN/QAX_FC_P.DAT) at
// the largest package there can be, 32,767 records: as updates of 32,767
// known players, as newcomers into an empty file, and half and half into
// 16,384 players (the file then holds every record number). For each: the
// time (median of three), the system calls per incoming record and the bytes
// shown on the console. Then the growth at smaller sizes, beside a reference
// merge that reloads the roster from PLAYER.DAT for every incoming record
// (the plain reading of the merge rule), timed where it still finishes.
//
// System calls: read and write calls from /proc/self/io (no tool needed);
// all calls with strace -c when strace is installed (scripts/deps.sh bench),
// a run on an empty package subtracted (the start of the process).
//
// Usage: bench_merge [largest size]   (default and at most 32767)
//        bench_merge --apply DIR      (one merge in DIR, for the count)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/league_file.h"
#include "core/settings.h"
#include "core/text.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"
#include "league/league.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "players/players.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

enum class Mix { kUpdates, kNewcomers, kHalf };

const char* mix_name(Mix m) {
  switch (m) {
    case Mix::kUpdates:
      return "updates";
    case Mix::kNewcomers:
      return "newcomers";
    default:
      return "half and half";
  }
}

std::string pack_records(size_t n, size_t first_name, int16_t bbs, int16_t day) {
  std::string bytes;
  bytes.reserve(n * players::kPlayerRecordSize);
  uint8_t buf[players::kPlayerRecordSize];
  for (size_t i = 0; i < n; ++i) {
    players::PlayerRecord r;
    std::string id = std::to_string(first_name + i);
    core::set_field(r.handle, sizeof r.handle, "P" + id);
    core::set_field(r.real_name, sizeof r.real_name, "Player Number " + id);
    r.bbs_number = bbs;
    r.last_day = day;
    r.wealth = static_cast<uint32_t>((first_name + i) * 7919 % 100000);
    r.record_number = static_cast<int16_t>(i);
    players::pack_player(r, buf);
    bytes.append(reinterpret_cast<const char*>(buf), players::kPlayerRecordSize);
  }
  return bytes;
}

void write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

// PLAYER.DAT with `local` players 0..local-1; IN/QAX_FC_P.DAT with `incoming`
// records, known or new names as the mix says.
void prepare(size_t local, size_t incoming, Mix mix) {
  // Players of BBS 3 known here, updated and joined by a package BBS 3 made.
  write("PLAYER.DAT", pack_records(local, 0, 3, 5));
  std::string in;
  if (mix == Mix::kUpdates) in = pack_records(incoming, 0, 3, 6);
  if (mix == Mix::kNewcomers) in = pack_records(incoming, local, 3, 6);
  if (mix == Mix::kHalf) in = pack_records(incoming / 2, 0, 3, 6) + pack_records(incoming - incoming / 2, local, 3, 6);
  write("IN/QAX_FC_P.DAT", in);
}

// The state of one run, as the program owns it; start_run makes it afresh.
struct Run {
  core::Config config;
  players::Context players{config};
  messages::Context messages{players};
  league::Context league{config, players, messages};
};
std::unique_ptr<Run> g_state;

void start_run() {
  od_testing::attach_memory_caller();
  g_state = std::make_unique<Run>();
  g_state->config.league.this_bbs_number = 2;
  g_state->league.inbound.maker = 3;
}

core::Halt apply() { return league::ApplyInboundData(g_state->league); }

double time_ms(core::Halt (*f)()) {
  auto t0 = Clock::now();
  (void)f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The reference: for every incoming record a fresh roster load, a walk for
// the real name and a write through the record operations.
void reference_merge() {
  long long count = static_cast<long long>(fs::file_size("IN/QAX_FC_P.DAT")) / 253;
  for (long long i = 0; i < count; ++i) {
    players::Context& ctx = g_state->players;
    (void)players::load_roster(ctx, players::RosterOrder::kWealth);
    players::PlayerRecord& in = ctx.current;
    in = players::read_record(ctx, static_cast<int16_t>(i), players::RecordFile::kLeagueIn).value.value_or(in);
    const players::RosterEntry* match = nullptr;
    for (const players::RosterEntry& e : ctx.roster)
      if (core::iequals(e.real_name, in.real_name)) {
        match = &e;
        break;
      }
    if (match) {
      in.record_number = match->record_number;
      players::PlayerRecord& old = ctx.scratch;
      old = players::read_record(ctx, match->record_number, players::RecordFile::kPlayer).value.value_or(old);
      if (in.last_day >= old.last_day) (void)players::write_record(in, in.record_number, players::RecordFile::kPlayer);
    } else {
      in.record_number = players::next_free_record_number(ctx);
      (void)players::write_record(in, in.record_number, players::RecordFile::kPlayer);
    }
  }
  fs::remove("IN/QAX_FC_P.DAT");
}

std::string read_all(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

bool same_result_as_reference(size_t n, Mix mix) {
  prepare(n, n, mix);
  start_run();
  (void)apply();
  std::string ours = read_all("PLAYER.DAT");
  prepare(n, n, mix);
  start_run();
  reference_merge();
  return ours == read_all("PLAYER.DAT");
}

// Read and write system calls of this process so far (/proc/self/io).
long long io_calls() {
  FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return -1;
  char line[128];
  long long calls = 0;
  while (std::fgets(line, sizeof line, f)) {
    long long v = 0;
    if (std::sscanf(line, "syscr: %lld", &v) == 1 || std::sscanf(line, "syscw: %lld", &v) == 1) calls += v;
  }
  std::fclose(f);
  return calls;
}

// All system calls of one `--apply` run under strace -c, or -1 without strace.
long long strace_calls(const std::string& self, const std::string& strace) {
  if (strace.empty()) return -1;
  std::string out = (fs::current_path() / "strace.txt").string();
  int status = 0;
  if (!plat::run_program(strace, {"strace", "-f", "-c", "-o", out, self, "--apply", fs::current_path().string()}, true,
                         &status) ||
      status != 0)
    return -1;
  // The last line: "100.00    0.012345           0     12345       123 total".
  std::string text = read_all(out), last;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.find("total") != std::string::npos) last = line;
    at = end + 1;
  }
  double pct = 0, secs = 0;
  long long usecs = 0, calls = -1;
  if (std::sscanf(last.c_str(), "%lf %lf %lld %lld", &pct, &secs, &usecs, &calls) == 4) return calls;
  // Without a usecs/call column (older strace) the calls stand third.
  if (std::sscanf(last.c_str(), "%lf %lf %lld", &pct, &secs, &calls) == 3) return calls;
  return -1;
}

struct Figures {
  double ms;
  double io_per_record;
  double all_per_record;  // -1 without strace
  size_t console_bytes;
  size_t records_after;
};

Figures measure(size_t local, size_t incoming, Mix mix, const std::string& self, const std::string& strace) {
  Figures f{};
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    prepare(local, incoming, mix);
    start_run();
    long long io0 = io_calls();
    times.push_back(time_ms(apply));
    long long io1 = io_calls();
    f.io_per_record = static_cast<double>(io1 - io0) / static_cast<double>(incoming);
    f.console_bytes = od_testing::caller().output().size();
  }
  std::sort(times.begin(), times.end());
  f.ms = times[1];
  f.records_after = static_cast<size_t>(fs::file_size("PLAYER.DAT") / 253);
  prepare(local, 0, mix);
  long long base = strace_calls(self, strace);
  prepare(local, incoming, mix);
  long long all = strace_calls(self, strace);
  f.all_per_record = base < 0 || all < 0 ? -1 : static_cast<double>(all - base) / static_cast<double>(incoming);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--apply") {
    fs::current_path(argv[2]);
    start_run();
    (void)apply();
    return 0;
  }
  size_t largest = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32767;
  if (largest < 1000 || largest > 32767) largest = 32767;
  std::string self = argv[0];
  if (self.find('/') == std::string::npos) self = plat::find_program(self);
  self = fs::absolute(self).string();
  std::string strace = plat::find_program("strace");
  fs::path old = fs::current_path();
  fs::path dir = fs::temp_directory_path() / ("tarnwick-bench-merge-" + std::to_string(plat::process_id()));
  fs::create_directories(dir / "IN");
  fs::current_path(dir);

  std::printf("Inbound player merge, a package of %zu records (median of 3 runs)\n", largest);
  std::printf("  %-14s %8s %8s %10s %16s %16s %14s\n", "", "players", "after", "ms", "read+write/rec",
              strace.empty() ? "(no strace)" : "all calls/rec", "console bytes");
  struct Scenario {
    Mix mix;
    size_t local;
  };
  for (const Scenario& sc :
       {Scenario{Mix::kUpdates, largest}, Scenario{Mix::kNewcomers, 0}, Scenario{Mix::kHalf, largest - largest / 2}}) {
    Figures f = measure(sc.local, largest, sc.mix, self, strace);
    std::printf("  %-14s %8zu %8zu %10.1f %16.2f %16.2f %14zu\n", mix_name(sc.mix), sc.local, f.records_after, f.ms,
                f.io_per_record, f.all_per_record, f.console_bytes);
  }

  std::printf("\nGrowth, half known and half new (n incoming into n players)\n");
  std::printf("  %8s %14s %18s\n", "n", "merge ms", "reference ms");
  for (size_t n : {1000ul, 2000ul, 4000ul, 8000ul, 16000ul}) {
    if (n > largest) break;
    prepare(n, n, Mix::kHalf);
    start_run();
    double ours = time_ms(apply);
    double ref = -1;
    if (n <= 4000) {
      prepare(n, n, Mix::kHalf);
      start_run();
      ref = time_ms([] {
        reference_merge();
        return core::Halt();
      });
    }
    if (ref >= 0)
      std::printf("  %8zu %14.1f %18.1f\n", n, ours, ref);
    else
      std::printf("  %8zu %14.1f %18s\n", n, ours, "(not run)");
  }

  bool same = true;
  for (Mix mix : {Mix::kUpdates, Mix::kNewcomers, Mix::kHalf}) same = same && same_result_as_reference(1000, mix);
  std::printf("\nSame PLAYER.DAT as the reference merge (1000 into 1000, each mix): %s\n", same ? "yes" : "NO");

  fs::current_path(old);
  fs::remove_all(dir);
  return same ? 0 : 1;
}
