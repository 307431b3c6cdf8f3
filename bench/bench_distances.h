// The distances of every track of a benchmark library to one seed, as the ranking walk computes
// them: the weighted sums of a batch of tracks side by side, then each track's jitter in order
// (boost "Auto", weight 3, random 3: the defaults).
#pragma once

#include <algorithm>
#include <cstdint>

#include "bench/bench_library.h"
#include "playlist/similarity.h"

namespace melodrift::bench {

// Calls visit(distance) for tracks 1 to kLibraryTracks in order.
template <typename Visit>
void SideBySideDistances(SpectrumCache& spectra, const DistanceCalculator& distance,
                         RandomSource& random, Visit&& visit) {
  constexpr int kBatch = DistanceCalculator::kSumBatch;
  for (int32_t first = 1; first <= kLibraryTracks; first += kBatch) {
    const int count = std::min(kBatch, kLibraryTracks - first + 1);
    const int32_t* values[kBatch] = {};
    for (int i = 0; i < count; ++i) values[i] = spectra.ColumnValues(first + i);
    double sums[kBatch] = {};
    distance.WeightedSums(values, count, BoostType::kAuto, 3, sums);
    for (int i = 0; i < count; ++i) visit(distance.DistanceOfSum(sums[i], 3, random));
  }
}

}  // namespace melodrift::bench
