#include "playlist/side_by_side_sums.h"

#include <cstring>
#include <type_traits>

namespace melodrift {

namespace {

constexpr int kColumns = 256;

// A vector of N doubles, of N 64-bit masks and of N 32-bit integers (GCC and Clang vector
// extensions).
template <int N>
struct Vectors {
  typedef double Doubles __attribute__((vector_size(N * sizeof(double))));
  typedef int64_t Masks __attribute__((vector_size(N * sizeof(int64_t))));
  typedef int32_t Ints __attribute__((vector_size(N * sizeof(int32_t))));
};

// Four 32-bit integers: a 128-bit register, which every x86-64 processor has.
typedef int32_t Ints4 __attribute__((vector_size(4 * sizeof(int32_t))));
typedef double Doubles4 __attribute__((vector_size(4 * sizeof(double))));

// The tracks' values column by column, as 32-bit integers or as doubles (exact):
// block[c * kSideBySideTracks + t] is column c of track t, so that the sums load the column of
// several tracks at once. Four columns of four tracks at a time, transposed in registers.
__attribute__((always_inline)) inline void Store(Ints4 column, int32_t* to) {
  std::memcpy(to, &column, sizeof column);
}

__attribute__((always_inline)) inline void Store(Ints4 column, double* to) {
  const Doubles4 doubles = __builtin_convertvector(column, Doubles4);
  std::memcpy(to, &doubles, sizeof doubles);
}

template <typename Element>
__attribute__((always_inline)) inline void Transpose(const int32_t* const* values, Element* block) {
  for (int c = 0; c < kColumns; c += 4) {
#pragma GCC unroll 4
    for (int t = 0; t < kSideBySideTracks; t += 4) {
      Ints4 a, b, d, e;
      std::memcpy(&a, values[t] + c, sizeof a);
      std::memcpy(&b, values[t + 1] + c, sizeof b);
      std::memcpy(&d, values[t + 2] + c, sizeof d);
      std::memcpy(&e, values[t + 3] + c, sizeof e);
      const Ints4 ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
      const Ints4 ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
      const Ints4 de_low = __builtin_shufflevector(d, e, 0, 4, 1, 5);
      const Ints4 de_high = __builtin_shufflevector(d, e, 2, 6, 3, 7);
      const Ints4 column0 = __builtin_shufflevector(ab_low, de_low, 0, 1, 4, 5);
      const Ints4 column1 = __builtin_shufflevector(ab_low, de_low, 2, 3, 6, 7);
      const Ints4 column2 = __builtin_shufflevector(ab_high, de_high, 0, 1, 4, 5);
      const Ints4 column3 = __builtin_shufflevector(ab_high, de_high, 2, 3, 6, 7);
      Store(column0, block + (c + 0) * kSideBySideTracks + t);
      Store(column1, block + (c + 1) * kSideBySideTracks + t);
      Store(column2, block + (c + 2) * kSideBySideTracks + t);
      Store(column3, block + (c + 3) * kSideBySideTracks + t);
    }
  }
}

// Inlined into each width's function below, so that it is compiled for that width's registers.
template <int N, bool kBoosted>
__attribute__((always_inline)) inline void Sums(const BinTerms& bins, double start,
                                                const int32_t* const* values, double* sums) {
  using Doubles = typename Vectors<N>::Doubles;
  using Masks = typename Vectors<N>::Masks;
  using Ints = typename Vectors<N>::Ints;
  constexpr int kVectors = kSideBySideTracks / N;
  // The widest registers convert as fast as they add, and a block of integers stays in the
  // first-level cache; narrower ones are faster converting once, in the transposition.
  using Element = std::conditional_t<N == 8, int32_t, double>;
  alignas(64) Element block[kColumns * kSideBySideTracks];
  Transpose(values, block);
  Doubles sum[kVectors];
#pragma GCC unroll 16
  for (int v = 0; v < kVectors; ++v) sum[v] = start - Doubles{};
  for (int c = 0; c < kColumns; ++c) {
    // x - 0 is x in every lane, also -0: a broadcast.
    const Doubles seed = bins.seed[c] - Doubles{};
    // The weights as bits, so that each lane picks its own with a mask.
    const Masks above = (Masks)(bins.weights[2 * c + 1] - Doubles{});
    const Masks below = (Masks)(bins.weights[2 * c] - Doubles{});
    const Doubles boost = bins.boost[c] - Doubles{};
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v) {
      Doubles value;
      if constexpr (std::is_same_v<Element, int32_t>) {
        Ints ints;
        std::memcpy(&ints, block + c * kSideBySideTracks + v * N, sizeof ints);
        value = __builtin_convertvector(ints, Doubles);
      } else {
        std::memcpy(&value, block + c * kSideBySideTracks + v * N, sizeof value);
      }
      const Doubles difference = seed - value;
      const Doubles d2 = difference * difference;
      const Masks is_above = value > seed;
      const Masks weight_bits = (above & is_above) | (below & ~is_above);
      sum[v] += d2 * (Doubles)weight_bits;
      if constexpr (kBoosted) sum[v] += d2 * boost;
    }
  }
#pragma GCC unroll 16
  for (int v = 0; v < kVectors; ++v) {
#pragma GCC unroll 16
    for (int lane = 0; lane < N; ++lane) sums[v * N + lane] = sum[v][lane];
  }
}

void Sums2(const BinTerms& bins, bool boosted, double start, const int32_t* const* values,
           double* sums) {
  if (boosted) {
    Sums<2, true>(bins, start, values, sums);
  } else {
    Sums<2, false>(bins, start, values, sums);
  }
}

__attribute__((target("avx2"))) void Sums4(const BinTerms& bins, bool boosted, double start,
                                           const int32_t* const* values, double* sums) {
  if (boosted) {
    Sums<4, true>(bins, start, values, sums);
  } else {
    Sums<4, false>(bins, start, values, sums);
  }
}

__attribute__((target("avx512f"))) void Sums8(const BinTerms& bins, bool boosted, double start,
                                              const int32_t* const* values, double* sums) {
  if (boosted) {
    Sums<8, true>(bins, start, values, sums);
  } else {
    Sums<8, false>(bins, start, values, sums);
  }
}

}  // namespace

LaneWidth WidestLaneWidth() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return LaneWidth::k8;
  if (__builtin_cpu_supports("avx2")) return LaneWidth::k4;
  return LaneWidth::k2;
}

void SideBySideSums(LaneWidth width, const BinTerms& bins, bool boosted, double start,
                    const int32_t* const* values, double* sums) {
  switch (width) {
    case LaneWidth::k8:
      Sums8(bins, boosted, start, values, sums);
      return;
    case LaneWidth::k4:
      Sums4(bins, boosted, start, values, sums);
      return;
    case LaneWidth::k2:
      Sums2(bins, boosted, start, values, sums);
      return;
  }
}

}  // namespace melodrift
