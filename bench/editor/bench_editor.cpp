// Time per key in the multi-line editor while a message is typed to the
// full 3,750-byte buffer (3,749 characters): the first hundred keys against
// the last hundred. A caller that types one key at each key wait stamps the
// time of every wait, so a key's time is everything the editor and the door
// do for it, the screen update included.
//
// Usage: bench_editor [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "doorlib/door_state.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimedCaller : public od::Channel {
 public:
  explicit TimedCaller(std::string keys) : keys_(std::move(keys)) {}
  long read(unsigned char* buf, size_t, int, bool key_wait) override {
    if (!key_wait) return 0;
    stamps.push_back(Clock::now());
    if (next_ >= keys_.size()) return -1;
    buf[0] = static_cast<unsigned char>(keys_[next_++]);
    return 1;
  }
  bool write(const std::string& bytes) override {
    sent += bytes.size();
    return true;
  }
  std::vector<Clock::time_point> stamps;
  size_t sent = 0;

 private:
  std::string keys_;
  size_t next_ = 0;
};

// 3,749 characters of words; with line_ends, Enter after about 70 of them.
std::string text(bool line_ends) {
  static const char* const kWords[] = {"the",  "quick", "brown", "fox",   "jumps", "over", "a",
                                       "lazy", "dog",   "while", "cards", "go",    "home"};
  std::string s;
  size_t line = 0;
  for (size_t i = 0; s.size() < 3749; ++i) {
    std::string w = kWords[(i * 7) % 13];
    if (line_ends && line + w.size() > 70) {
      s += '\r';
      line = 0;
    }
    s += w;
    s += ' ';
    line += w.size() + 1;
  }
  s.resize(3749);
  return s;
}

struct Result {
  double first_us, last_us, first_median_us, last_median_us, total_s;
  size_t bytes, stored;
};

Result type(const std::string& keys) {
  od_testing::attach_memory_caller();
  auto caller = std::make_unique<TimedCaller>(keys + "\x1a");
  TimedCaller* c = caller.get();
  od::state().memory = nullptr;
  od::state().channel = std::move(caller);
  std::vector<char> buffer(3750, 0);
  OdMultiEditOptions o;
  o.area_top = 2;
  o.area_bottom = 23;
  od_multiline_edit(buffer.data(), static_cast<unsigned>(buffer.size()), &o);
  auto us = [&](size_t from, size_t to) {
    return std::chrono::duration<double, std::micro>(c->stamps[to] - c->stamps[from]).count() /
           static_cast<double>(to - from);
  };
  // The median key: the view scrolls now and then (every line of text, in
  // the second half), and the whole area is sent again that once.
  auto median_us = [&](size_t from, size_t to) {
    std::vector<double> v;
    for (size_t i = from; i < to; ++i) v.push_back(us(i, i + 1));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  size_t n = c->stamps.size() - 1;  // one stamp per key, and the wait after the last
  Result r{us(0, 100),
           us(n - 100, n),
           median_us(0, 100),
           median_us(n - 100, n),
           std::chrono::duration<double>(c->stamps[n] - c->stamps[0]).count(),
           c->sent,
           std::strlen(buffer.data())};
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("Multi-line editor: typing 3,749 characters into a 3,750-byte buffer (median of %d runs)\n", runs);
  std::printf("time per key, mean (median) of the first and the last hundred keys\n");
  std::printf("%-22s %22s %22s %10s %11s %7s\n", "text", "first 100 keys", "last 100 keys", "all keys", "bytes sent",
              "stored");
  for (bool line_ends : {false, true}) {
    std::vector<Result> rs;
    for (int i = 0; i < runs; ++i) rs.push_back(type(text(line_ends)));
    auto mid = [&](auto field) {
      std::vector<double> v;
      for (const Result& r : rs) v.push_back(field(r));
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    std::printf("%-22s %9.1f us (%6.1f us) %9.1f us (%6.1f us) %8.3f s %11zu %7zu\n",
                line_ends ? "lines of 70 (Enter)" : "one paragraph", mid([](const Result& r) { return r.first_us; }),
                mid([](const Result& r) { return r.first_median_us; }), mid([](const Result& r) { return r.last_us; }),
                mid([](const Result& r) { return r.last_median_us; }), mid([](const Result& r) { return r.total_s; }),
                rs[0].bytes, rs[0].stored);
  }
  return 0;
}
