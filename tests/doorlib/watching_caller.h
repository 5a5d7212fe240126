// A scripted caller who looks at the screen every time the door waits for a
// key: tests see what a menu or window showed while it was waiting.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "doorlib/door_state.h"
#include "doorlib/testing.h"

namespace widgets_test {

class WatchingCaller : public od::Channel {
 public:
  // Each chunk is typed at one key wait; after the last the caller hangs up.
  std::vector<std::string> chunks;
  std::vector<od::Screen> seen;  // the screen at each key wait

  long read(unsigned char* buf, size_t n, int, bool key_wait) override {
    if (ready_.empty() && key_wait) {
      seen.push_back(od::state().term.screen());
      if (next_ >= chunks.size()) return -1;
      ready_ = chunks[next_++];
    }
    if (ready_.empty()) return 0;
    size_t k = ready_.size() < n ? ready_.size() : n;
    std::memcpy(buf, ready_.data(), k);
    ready_.erase(0, k);
    return static_cast<long>(k);
  }
  bool write(const std::string&) override { return true; }

 private:
  size_t next_ = 0;
  std::string ready_;
};

// Replaces the memory caller (attach one first) with a watching caller.
inline WatchingCaller& watch(std::vector<std::string> chunks) {
  auto w = std::make_unique<WatchingCaller>();
  w->chunks = std::move(chunks);
  WatchingCaller& ref = *w;
  od::state().memory = nullptr;
  od::state().channel = std::move(w);
  return ref;
}

inline std::string row_of(const od::Screen& s, int r) { return s.row_text(r); }

}  // namespace widgets_test
