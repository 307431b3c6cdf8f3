// melodrift-cli mix --count 100 over a 20,000-track library with spectrum-like values (the
// default parameters, no pauses): target under one second. Baseline: the 100 x 20,000 distances
// alone, summed side by side over the cached spectra, the least the 100 rankings must compute.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "bench/bench_distances.h"
#include "bench/bench_library.h"
#include "bench/bench_support.h"
#include "playback/mix_sequence.h"
#include "playlist/similarity.h"

namespace melodrift::bench {
namespace {

constexpr int64_t kMixTracks = 100;

class NoCalcFailureReport final : public CalcFailureReport {
 public:
  void ReportCalcFailure(int32_t, const std::string&) override {}
};

// The distances of every track to `seed_id`, as the ranking computes them.
int64_t DistancesTo(int32_t seed_id, SpectrumCache& spectra, const LibraryAverage& average,
                    RandomSource& random) {
  const DistanceCalculator distance(BuildSeed(false, seed_id, average, spectra), average);
  int64_t total = 0;
  SideBySideDistances(spectra, distance, random, [&](int32_t d) { total += d; });
  return total;
}

void Mix100Of20000Tracks(benchmark::State& state) {
  RunGuarded(state, [&] {
    LibraryTables tables;
    tables.SetFileNames(SpectrumLibrary().program_folder);
    NoEventPump pump;
    RandomSource random;
    LibraryAverage average;
    SilentOpeningView view;
    OpenLibrary(tables, average, pump, random, view);
    SpectrumCache spectra(tables);
    FixedPlaylistSettings settings;
    NoCalcFailureReport failures;
    tables.TrackDBF.First();
    const int32_t seed_id = tables.TrackDBF.FieldInt("unique_id");
    Require(spectra.ColumnValues(seed_id) != nullptr, "the spectra are cached");
    RatioTimer timer;
    for (auto _ : state) {
      int64_t taken = 0;
      timer.Measure(state, [&] {
        MixSequence mix(tables, average, spectra, settings, random, pump, failures, false);
        const MixSequence::Outcome outcome =
            mix.Run(seed_id, kMixTracks, [&](const CandidateRow&) { ++taken; });
        Require(outcome == MixSequence::Outcome::kComplete,
                "the mix is complete (outcome " + std::to_string(static_cast<int>(outcome)) + ", " +
                    std::to_string(taken) + " tracks)");
      });
      Require(taken == kMixTracks, "100 tracks mixed");
      timer.Baseline([&] {
        int64_t total = 0;
        for (int64_t i = 0; i < kMixTracks; ++i)
          total += DistancesTo(seed_id, spectra, average, random);
        benchmark::DoNotOptimize(total);
      });
    }
    timer.Report(state);
    tables.CloseAll();
  });
}

BENCHMARK(Mix100Of20000Tracks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace melodrift::bench

int main(int argc, char** argv) {
  return melodrift::bench::RunTableBenchmarks(argc, argv);
}
