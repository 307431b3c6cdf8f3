// The weighted sums of several tracks computed side by side, one track in each lane of the
// processor's vector registers. Each lane performs exactly the steps of the one-track sum, in
// the same order (a difference, its square, the weighted square added, then the boosted square
// added), with the same IEEE double operations and no fused multiply-add, so every sum is the
// same to the bit on every register width. Used by DistanceCalculator.
#pragma once

#include <cstdint>

namespace melodrift {

inline constexpr int kSideBySideTracks = 16;

// The per-bin terms of one seed, for each of the 256 bins: s; two weights, w where the
// track's value does not lie above s, then w where it does; the boost multiplier.
struct BinTerms {
  const double* seed;
  const double* weights;
  const double* boost;
};

enum class LaneWidth { k2 = 2, k4 = 4, k8 = 8 };

// The widest lanes this processor runs (8 with AVX-512, 4 with AVX2, else 2).
LaneWidth WidestLaneWidth();

// The sums of kSideBySideTracks tracks, each given by its 256 values in column order,
// starting from `start`; with `boosted` the boosted square is added after each weighted one.
void SideBySideSums(LaneWidth width, const BinTerms& bins, bool boosted, double start,
                    const int32_t* const* values, double* sums);

}  // namespace melodrift
