/*
 * Seeds a 64-bit Mersenne Twister from two clocks and draws uniform integers from it.
 */
#include "base/random_source.h"

#include <chrono>

namespace melodrift {

void RandomSource::SeedFromClock() {
  // Mixes steady and wall clock ticks with XOR.
  engine_.seed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

int64_t RandomSource::Draw(int64_t n) {
  // n of 1 or less returns 0 without consuming a draw.
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int64_t>(0, n - 1)(engine_);
}

}  // namespace melodrift
