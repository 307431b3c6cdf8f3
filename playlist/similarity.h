// How similar two tracks sound: the seed spectrum of a ranking run and the distance of one
// track to it (CalcTotals): a Euclidean distance over 256 bins where differences beyond the
// seed (away from the library average) count half, a boost weighs chosen bins extra, and a
// random jitter shuffles near neighbours. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analysis/library_average.h"
#include "base/random_source.h"
#include "library/library_tables.h"
#include "playlist/playlist_settings.h"
#include "playlist/side_by_side_sums.h"

namespace melodrift {

inline constexpr int32_t NoDistance = 9999999;

using SeedSpectrum = std::array<int32_t, kFeatureColumns>;

// One feature row of a track as the distance reads it.
struct FeatureRow {
  uint8_t column;  // 0 to 255 (rows with other columns are not kept)
  int32_t value;
};

// The feature rows of each track, read as the feature table's unique_id index delivers them
// (the track's rows in record order; columns outside 0 to 255 dropped), kept in memory
// between computations. The cache follows the library: it is read again after tracks were
// stored or the library was emptied (LibraryTables::Generation changes).
class SpectrumCache {
 public:
  explicit SpectrumCache(LibraryTables& tables) : tables_(tables) {}
  // The rows of a track; empty when it has none. Valid until the next call. The first call,
  // and the first after the library changed, reads the whole feature table file once (the
  // table must be open; table failures are fatal table errors).
  const std::vector<FeatureRow>& Rows(int32_t unique_id);
  // The track's 256 values in column order when its rows are exactly columns 0 to 255 in
  // order (the usual track), read straight from the cache; else nullptr (use Rows). Valid
  // until the library changes.
  const int32_t* ColumnValues(int32_t unique_id);

 private:
  // Where a track's rows lie in the pool.
  struct Span {
    size_t offset = 0;
    size_t count = 0;
    bool in_column_order = false;  // exactly columns 0 to 255, one row each, in order
  };

  void Fill();

  LibraryTables& tables_;
  bool filled_ = false;
  uint64_t generation_ = 0;  // LibraryTables::Generation() at the last fill
  // Every kept row of the library, grouped by track, in record order within a track, as two
  // arrays: 5 bytes a row (20,000 tracks: 26 MB). A computation over the library is bound by
  // memory, so Rows reads only the values of the usual track whose columns are 0 to 255.
  std::vector<uint8_t> columns_;
  std::vector<int32_t> values_;
  std::unordered_map<int32_t, Span> tracks_;
  std::vector<FeatureRow> rows_;       // what Rows hands out
  bool rows_in_column_order_ = false;  // rows_ holds columns 0 to 255 in order
};

// The seed of a ranking run. With `seed_is_average` the library average rounded (halves to even);
// else the seed track's rows (a later row of a column replaces an earlier one, columns without
// a row are 0).
SeedSpectrum BuildSeed(bool seed_is_average, int32_t seed_unique_id, const LibraryAverage& average,
                       SpectrumCache& spectra);

// The distance of tracks to one seed. Per-bin values that depend only on the seed and the
// average are prepared once per run.
class DistanceCalculator {
 public:
  DistanceCalculator(const SeedSpectrum& seed, const LibraryAverage& average);

  // CalcTotals: D = round(sqrt(S)) (halves to even), 9 or more, with the boost settings given
  // and the jitter drawn from `random` in the stated order (two or three draws). Returns
  // NoDistance when the computation fails (boost "Auto" over a bin whose library average is 0),
  // and then sets *failed (when given): a real distance can be that large too. The caller
  // reports failures. A distance too large for 32 bits is returned as INT32_MAX (it sorts
  // after every other).
  int32_t CalcTotals(const std::vector<FeatureRow>& rows, BoostType boost, int boost_weight,
                     int random_level, RandomSource& random, bool* failed = nullptr) const;

  // CalcTotals in two halves. The sum S of a track before the jitter (NaN where "Auto" meets a
  // bin whose library average is 0); it draws nothing.
  double WeightedSum(const std::vector<FeatureRow>& rows, BoostType boost, int boost_weight) const;
  // The distance of a sum: the jitter drawn from `random`, the root, the failures.
  int32_t DistanceOfSum(double sum, int random_level, RandomSource& random,
                        bool* failed = nullptr) const;

  // WeightedSum of up to kSumBatch tracks at once, each given by its 256 values in column
  // order (SpectrumCache::ColumnValues): the tracks run side by side, each exactly as alone, so
  // every sum is the same to the bit (one track's additions wait on each other; several
  // tracks' additions keep the processor busy).
  static constexpr int kSumBatch = kSideBySideTracks;
  void WeightedSums(const int32_t* const* values, int count, BoostType boost, int boost_weight,
                    double* sums) const;
  // The register width WeightedSums uses: the widest the processor runs, or a narrower one
  // (tests and benchmarks compare them).
  LaneWidth Lanes() const { return lanes_; }
  void UseLanes(LaneWidth lanes) { lanes_ = lanes; }

 private:
  // Sets the boost multipliers when the boost settings differ from those of the last call.
  void PrepareBoost(BoostType boost, int boost_weight) const;
  BinTerms Terms() const { return {seed_.data(), weights_.data(), boost_.data()}; }

  // What each bin contributes, prepared so that the loop over a track's rows only looks up:
  // s; w, indexed by whether the track's value lies above s (an index, not a branch: the
  // comparison goes either way at random); the multiplier of the unweighted d2 under the
  // current boost.
  std::array<double, kFeatureColumns> seed_{};
  std::array<double, 2 * kFeatureColumns> weights_{};  // bin b: [2b] not above, [2b + 1] above
  mutable std::array<double, kFeatureColumns> boost_{};
  // f of the "Auto" boost; NaN where the library average is 0, so that such a bin turns the
  // sum into NaN and the computation fails.
  std::array<double, kFeatureColumns> auto_factor_{};
  LaneWidth lanes_;
  mutable BoostType boost_type_ = BoostType::kOff;
  mutable int boost_weight_ = 0;
};

}  // namespace melodrift
