// Kill anywhere: INBOUND, MAINTAIN and OUTBOUND on BBS 2 of a three-BBS
// league (league_runs.h), each killed with SIGKILL at file-changing system
// calls spread over the whole run (strace counts them in a first run, then
// injects the signal at the k-th call of one of them), then run again; the
// packages are carried and applied at the other members. Every league
// message in flight must lie at its addressee exactly once, every player at
// every member, every package at every destination (nothing left waiting
// or refused), every player file whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "league_runs.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace league_runs;

namespace {

// System calls that may change a file; their file-changing calls are the
// kill points.
const char* const kTraced =
    "openat,write,pwrite64,writev,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,ftruncate,fsync,"
    "fdatasync,link,linkat";

// Points per mode (the sanitizer build's program is several times slower:
// it takes a sample of them, spread the same way).
#ifdef TW_SANITIZED_BUILD
constexpr size_t kPoints = 20;
#else
constexpr size_t kPoints = 55;
#endif

struct Point {
  std::string call;
  int ordinal = 0;     // the k-th call of that system call in the run
  std::string target;  // the file it changes, as strace shows it
};

// The file-changing calls of a run, in order, from strace -y output.
std::vector<Point> file_changing_calls(const std::string& trace) {
  std::vector<Point> out;
  std::map<std::string, int> seen;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    size_t paren = line.find('(');
    if (paren == std::string::npos || line.compare(0, 3, "---") == 0 || line.compare(0, 3, "+++") == 0) continue;
    std::string call = line.substr(0, paren);
    int ordinal = ++seen[call];
    bool changes = true;
    size_t quote = line.find('"', paren);
    std::string target = quote == std::string::npos ? "" : line.substr(quote, line.find('"', quote + 1) - quote);
    if (call == "openat") {
      changes = line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos ||
                line.find("O_CREAT") != std::string::npos || line.find("O_TRUNC") != std::string::npos;
    } else if (call == "write" || call == "pwrite64" || call == "writev" || call == "fsync" || call == "ftruncate") {
      // The file the descriptor names, as -y shows it: not a terminal, pipe
      // or /dev/null, nor the run's own output (run.out).
      size_t lt = line.find('<', paren), gt = line.find('>', paren);
      target = lt < gt && gt != std::string::npos ? line.substr(lt + 1, gt - lt - 1) : "";
      changes = !target.empty() && target[0] == '/' && target.rfind("/dev/", 0) != 0 &&
                target.find("/run.out") == std::string::npos;
    }
    if (changes) out.push_back({call, ordinal, target});
  }
  return out;
}

// What kind of change a call makes: the call and the name of the file it
// changes, digits made one (every N.MSG, every process's temporary file).
std::string kind_of(const Point& p) {
  std::string name = p.target.substr(p.target.find_last_of('/') + 1), kind = p.call + " ";
  for (char c : name)
    if (!(c >= '0' && c <= '9') || kind.back() != '#') kind.push_back(c >= '0' && c <= '9' ? '#' : c);
  return kind;
}

// `n` points spread over the run so that every kind of change gets its
// share, not only the long loops (a record after the other into
// PLAYER.DAT): each call weighs one over the number of calls of its kind,
// and the points lie at even steps of the weight, in the order of the run.
std::vector<Point> spread(const std::vector<Point>& all, size_t n, size_t* kinds) {
  std::map<std::string, int> count;
  for (const Point& p : all) ++count[kind_of(p)];
  *kinds = count.size();
  if (all.size() <= 2 * n) return all;  // a short run: every call
  double total = static_cast<double>(count.size()), step = total / static_cast<double>(n), at = step / 2, sum = 0;
  std::vector<Point> out;
  for (const Point& p : all) {
    sum += 1.0 / count[kind_of(p)];
    while (out.size() < n && sum >= at) {
      if (out.empty() || out.back().call != p.call || out.back().ordinal != p.ordinal) out.push_back(p);
      at += step;
    }
  }
  return out;
}

// A run under strace: the leak checker of the sanitizer build does not
// work under a tracer (the rest of the sanitizers do).
DoorRun under_strace() {
  DoorRun how;
  const char* asan = std::getenv("ASAN_OPTIONS");
  how.env = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0"};
  return how;
}

struct Mode {
  const char* word;
  std::function<bool(const Message&)> in_flight;
  std::map<int, std::vector<int>> homes_at;  // member -> the BBSs whose players it must hold
  std::set<int> inbound_waits;
};

struct PointResult {
  Point point;
  bool killed = false;
  std::vector<std::string> failed_runs;
  Outcome outcome;
};

// One kill point from a fresh copy of the league to the check.
PointResult run_point(const League& base, const Mode& mode, const Point& point, const std::string& dir) {
  PointResult r;
  r.point = point;
  League league = copy_league(base, dir);
  std::string inject = point.call + ":signal=KILL:when=" + std::to_string(point.ordinal);
  DoorRun traced = under_strace();
  traced.prefix = {"strace", "-o", "/dev/null", "-e", "trace=" + point.call, "-e", "inject=" + inject};
  Ran killed = run_door(league.bbs(2), mode.word, traced);
  r.killed = killed.killed;
  auto must_run = [&](int bbs, const char* word) {
    Ran ran = run_door(league.bbs(bbs), word);
    if (ran.code != 0)
      r.failed_runs.push_back(std::string(word) + " on BBS " + std::to_string(bbs) + " ended with " +
                              std::to_string(ran.code) + ":\n" + tw_test::read_file(league.bbs(bbs) + "/run.out") +
                              tw_test::read_file(league.bbs(bbs) + "/run.err"));
  };
  must_run(2, mode.word);
  if (carry_mail(league) < 0) r.failed_runs.push_back("a netmail message names no member or a missing archive");
  must_run(1, "INBOUND");
  must_run(3, "INBOUND");
  if (carry_mail(league) != 0) r.failed_runs.push_back("the packages went on travelling");
  std::vector<const Message*> expected;
  for (const Message& m : league.messages)
    if (mode.in_flight(m)) expected.push_back(&m);
  r.outcome = check_league(league, expected, mode.homes_at, mode.inbound_waits);
  std::error_code ec;
  if (r.failed_runs.empty() && r.outcome.detail.empty() && r.outcome.leftovers.empty()) fs::remove_all(dir, ec);
  return r;
}

void kill_anywhere(const Mode& mode) {
  ASSERT_TRUE(tw_test::exists("/usr/bin/strace")) << "strace is needed (scripts/deps.sh test)";
  auto started = std::chrono::steady_clock::now();
  tw_test::TempDir root;
  League base;
  std::string why;
  ASSERT_TRUE(make_league(root.path() + "/base", LeagueSize(), &base, &why)) << why;

  // The run without a kill, traced: where its file-changing calls are.
  League counted = copy_league(base, root.path() + "/count");
  std::string trace = counted.bbs(2) + "/trace.txt";
  DoorRun counting = under_strace();
  counting.prefix = {"strace", "-o", trace, "-y", "-e", std::string("trace=") + kTraced};
  Ran clean = run_door(counted.bbs(2), mode.word, counting);
  ASSERT_EQ(clean.code, 0) << tw_test::read_file(counted.bbs(2) + "/run.out");
  // TW_KILL_TRACE=<folder> keeps the counted run's trace there, to look at.
  if (const char* keep = std::getenv("TW_KILL_TRACE"))
    fs::copy_file(trace, std::string(keep) + "/" + mode.word + ".trace", fs::copy_options::overwrite_existing);
  std::vector<Point> calls = file_changing_calls(tw_test::read_file(trace));
  ASSERT_GE(calls.size(), kPoints) << "the run made only " << calls.size() << " file-changing calls";
  size_t kinds = 0;
  std::vector<Point> points = spread(calls, kPoints, &kinds);
  EXPECT_GE(points.size(), kPoints * 9 / 10);

  std::vector<PointResult> results(points.size());
  std::atomic<size_t> next{0};
  unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u);
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < points.size();)
        results[i] = run_point(base, mode, points[i], root.path() + "/p" + std::to_string(i));
    });
  for (std::thread& t : pool) t.join();

  int killed = 0, checked = 0, lost = 0, twice = 0;
  for (const PointResult& r : results) {
    SCOPED_TRACE(std::string(mode.word) + " killed at " + r.point.call + " #" + std::to_string(r.point.ordinal));
    killed += r.killed;
    checked += r.outcome.messages_checked;
    lost += r.outcome.lost;
    twice += r.outcome.twice;
    for (const std::string& f : r.failed_runs) ADD_FAILURE() << f;
    EXPECT_EQ(r.outcome.lost, 0) << r.outcome.detail;
    EXPECT_EQ(r.outcome.twice, 0) << r.outcome.detail;
    EXPECT_EQ(r.outcome.misplaced, 0) << r.outcome.detail;
    EXPECT_EQ(r.outcome.players_missing, 0) << r.outcome.detail;
    EXPECT_EQ(r.outcome.player_files_damaged, 0) << r.outcome.detail;
    for (const std::string& f : r.outcome.leftovers) ADD_FAILURE() << "left over: " << f;
  }
  // Nearly every point lies inside the run; the odd one a run that took
  // another path may pass.
  EXPECT_GE(killed, static_cast<int>(points.size()) * 9 / 10);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "Kill anywhere, %s: %zu file-changing calls of %zu kinds, %zu points tried, %d killed; %d messages "
      "checked, %d lost, %d twice; %.1f s with %u workers\n",
      mode.word, calls.size(), kinds, points.size(), killed, checked, lost, twice, seconds, workers);
}

TEST(KillAnywhere, Inbound) {
  kill_anywhere({"INBOUND", [](const Message& m) { return m.from_bbs != 2; }, {{2, {1, 3}}, {1, {3}}, {3, {1}}}, {}});
}

TEST(KillAnywhere, Maintain) {
  kill_anywhere({"MAINTAIN", [](const Message&) { return true; }, {{2, {1, 3}}, {1, {2, 3}}, {3, {1, 2}}}, {}});
}

TEST(KillAnywhere, Outbound) {
  kill_anywhere({"OUTBOUND", [](const Message& m) { return m.from_bbs == 2; }, {}, {2}});
}

}  // namespace
