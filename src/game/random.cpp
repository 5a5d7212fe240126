/*
 * Draws 15-bit uniform values either from a Mersenne Twister seeded with 1 until seed_random, or
 * from an installed replacement clamped to 0..32767, and scales them to 0..n for random_integer.
 */
#include "game/random.h"

#include <cstdint>
#include <random>

#include "game/game.h"

namespace game {
namespace {

std::mt19937& generator() {
  static std::mt19937 g(1u);
  return g;
}

std::function<int()>& replacement() {
  static std::function<int()> f;
  return f;
}

// 15 bits of a 32-bit draw: every value 0 to 32767 equally likely.
int next_uniform() {
  if (replacement()) {
    int r = replacement()();
    if (r < 0) r = 0;
    if (r > kUniformMax) r = kUniformMax;
    return r;
  }
  // Shifting by 17 keeps the top 15 of the 32 bits.
  return static_cast<int>(generator()() >> 17);
}

}  // namespace

void set_uniform_source(std::function<int()> source) { replacement() = std::move(source); }

int scale_uniform(int r, int n) {
  if (n <= 0) return 0;
  // r 16384 with n 51 gives 16384 x 52 / 32767 = 26.
  int64_t v = static_cast<int64_t>(r) * (static_cast<int64_t>(n) + 1) / kUniformMax;
  // Only r = 32767 reaches n + 1.
  return v > n ? n : static_cast<int>(v);
}

void seed_random(unsigned seed) { generator().seed(seed); }

int random_integer(int n) { return scale_uniform(next_uniform(), n); }

}  // namespace game
