// The weighted sums (the distances before the jitter) of the track copy's rows for one ranking
// run. They are computed a block of rows at a time, when the walk first reaches a row of the
// block, so that eight tracks' sums run side by side; a sum depends only on the seed, the
// track and the boost, so computing it early changes nothing the walk draws or reports.
#pragma once

#include <cstdint>
#include <vector>

#include "library/tz_vfile.h"
#include "playlist/playlist_settings.h"
#include "playlist/similarity.h"

namespace melodrift {

class RowSums {
 public:
  // `copy` holds `rows` rows (1 to rows) for the whole run. Reading a block of rows uses the
  // copy's record peek.
  RowSums(TTzVFile& copy, SpectrumCache& spectra, const DistanceCalculator& distance, int64_t rows);

  // The weighted sum of the track in `row` under the boost given. A boost changed since the
  // last call (the parameters window during a run) computes the sums anew.
  double SumAt(int64_t row, BoostType boost, int boost_weight);

 private:
  static constexpr int64_t kBlock = DistanceCalculator::kSumBatch;

  void FillBlock(int64_t block);

  TTzVFile& copy_;
  SpectrumCache& spectra_;
  const DistanceCalculator& distance_;
  int64_t rows_;
  int unique_id_field_;
  BoostType boost_ = BoostType::kOff;
  int boost_weight_ = 0;
  std::vector<double> sums_;     // by row - 1
  std::vector<uint8_t> filled_;  // by block: its sums are those of boost_ and boost_weight_
};

}  // namespace melodrift
