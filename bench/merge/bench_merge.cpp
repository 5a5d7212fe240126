// Times the inbound player merge (ApplyInboundData on IN/QAX_FC_P.DAT):
// 10,000 incoming records into a 10,000-player file, as updates of known
// players, as newcomers, and half and half; then the same at smaller sizes
// to show the growth. For comparison, a reference merge that reloads the
// roster from PLAYER.DAT for every incoming record (the plain reading of the
// merge rule) is timed at sizes where it still finishes.
//
// Usage: bench_merge [largest size]   (default 10000)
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

}  // namespace

int main(int argc, char** argv) {
  size_t largest = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  if (largest < 1000 || largest > 32000) largest = 10000;
  fs::path old = fs::current_path();
  fs::path dir = fs::temp_directory_path() / ("tarnwick-bench-merge-" + std::to_string(plat::process_id()));
  fs::create_directories(dir / "IN");
  fs::current_path(dir);

  std::printf("Inbound player merge, %zu incoming records into a %zu-player file\n", largest, largest);
  for (Mix mix : {Mix::kUpdates, Mix::kNewcomers, Mix::kHalf}) {
    prepare(largest, largest, mix);
    start_run();
    double ms = time_ms(apply);
    std::printf("  %-14s %9.1f ms   (PLAYER.DAT now %ju records)\n", mix_name(mix), ms,
                static_cast<uintmax_t>(fs::file_size("PLAYER.DAT") / 253));
  }

  std::printf("\nGrowth, half known and half new (n incoming into n players)\n");
  std::printf("  %8s %14s %18s\n", "n", "merge ms", "reference ms");
  for (size_t n : {1000ul, 2000ul, 4000ul, 8000ul, 16000ul}) {
    if (n > largest * 2) break;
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
