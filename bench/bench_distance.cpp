// The similarity ranking's inner work over a 20,000-track library:
// - DistancesOf20000Tracks: CalcTotals for every track (boost "Auto", weight 3, random 3, the
//   defaults) with the spectra cached, one track at a time. Baseline: handing out the same
//   cached rows and summing their values once, the least any distance over them must do.
// - DistancesOf20000TracksSideBySide: the same distances as the ranking walk computes them
//   (the weighted sums of a batch of tracks side by side, then each track's jitter).
//   Every distance is checked equal to the one-at-a-time result with the same draws. Baseline:
//   the one-at-a-time computation, so ratio_to_baseline is the time it takes in comparison.
// - FillSpectrumCacheOf20000Tracks: reading every feature row into the cache. Baseline: reading
//   the feature table file once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/library_average.h"
#include "app/library_opening.h"
#include "bench/bench_distances.h"
#include "bench/bench_library.h"
#include "bench/bench_support.h"
#include "bench/bench_tables.h"
#include "playlist/similarity.h"

namespace melodrift::bench {
namespace {

// The library opened as the program opens it, with its average.
struct RankingLibrary {
  RankingLibrary() {
    tables.SetFileNames(SharedLibrary().program_folder);
    NoEventPump pump;
    SilentOpeningView view;
    OpenLibrary(tables, average, pump, random, view);
  }
  ~RankingLibrary() { tables.CloseAll(); }

  LibraryTables tables;
  LibraryAverage average{};
  RandomSource random;
};

void ReadFileOnce(const std::string& path) {
  auto opened = OpenPosixTableFile(path, {.read_only = true});
  Require(opened.file != nullptr, "table opened for the baseline");
  std::vector<uint8_t> block(1 << 20);
  for (int64_t at = 0;; at += static_cast<int64_t>(block.size())) {
    const int64_t got = opened.file->ReadAt(at, block.data(), block.size());
    Require(got >= 0, "baseline read");
    benchmark::DoNotOptimize(block.data());
    if (got < static_cast<int64_t>(block.size())) break;
  }
}

void DistancesOf20000Tracks(benchmark::State& state) {
  RunGuarded(state, [&] {
    RankingLibrary library;
    SpectrumCache spectra(library.tables);
    const DistanceCalculator distance(BuildSeed(false, 1, library.average, spectra),
                                      library.average);
    Require(distance.CalcTotals(spectra.Rows(1), BoostType::kAuto, 3, 1, library.random) == 10,
            "the seed is at distance 10 from itself");
    RatioTimer timer;
    for (auto _ : state) {
      int64_t failures = 0;
      timer.Measure(state, [&] {
        for (int32_t id = 1; id <= kLibraryTracks; ++id) {
          const int32_t d =
              distance.CalcTotals(spectra.Rows(id), BoostType::kAuto, 3, 3, library.random);
          failures += d == NoDistance;
          benchmark::DoNotOptimize(d);
        }
      });
      Require(failures == 0, "every distance computed");
      timer.Baseline([&] {
        int64_t sum = 0;
        for (int32_t id = 1; id <= kLibraryTracks; ++id) {
          for (const FeatureRow& row : spectra.Rows(id)) sum += row.value;
        }
        benchmark::DoNotOptimize(sum);
      });
    }
    state.SetItemsProcessed(state.iterations() * kLibraryTracks);
    timer.Report(state);
  });
}

// The one-at-a-time distances of every track, with `random` for the draws.
std::vector<int32_t> OneAtATime(SpectrumCache& spectra, const DistanceCalculator& distance,
                                RandomSource& random) {
  std::vector<int32_t> out;
  out.reserve(kLibraryTracks);
  for (int32_t id = 1; id <= kLibraryTracks; ++id) {
    out.push_back(distance.CalcTotals(spectra.Rows(id), BoostType::kAuto, 3, 3, random));
  }
  return out;
}

// The same as the ranking walk computes them: the weighted sums of a batch of tracks side by
// side, then each track's jitter in order.
std::vector<int32_t> SideBySide(SpectrumCache& spectra, const DistanceCalculator& distance,
                                RandomSource& random) {
  std::vector<int32_t> out;
  out.reserve(kLibraryTracks);
  SideBySideDistances(spectra, distance, random, [&](int32_t d) { out.push_back(d); });
  return out;
}

void DistancesOf20000TracksSideBySide(benchmark::State& state) {
  RunGuarded(state, [&] {
    RankingLibrary library;
    SpectrumCache spectra(library.tables);
    DistanceCalculator distance(BuildSeed(false, 1, library.average, spectra), library.average);
    distance.UseLanes(static_cast<LaneWidth>(state.range(0)));
    Require(spectra.ColumnValues(kLibraryTracks) != nullptr, "every spectrum in column order");
    RandomSource random_one;
    RandomSource random_side;
    RatioTimer timer;
    uint64_t seed = 1;
    for (auto _ : state) {
      random_one.Seed(seed);
      random_side.Seed(seed);
      ++seed;
      std::vector<int32_t> side;
      timer.Measure(state, [&] { side = SideBySide(spectra, distance, random_side); });
      std::vector<int32_t> one;
      timer.Baseline([&] { one = OneAtATime(spectra, distance, random_one); });
      Require(side == one, "every distance equal to the one-at-a-time result");
    }
    state.SetItemsProcessed(state.iterations() * kLibraryTracks);
    timer.Report(state);
  });
}

void FillSpectrumCacheOf20000Tracks(benchmark::State& state) {
  RunGuarded(state, [&] {
    RankingLibrary library;
    RatioTimer timer;
    for (auto _ : state) {
      SpectrumCache spectra(library.tables);
      timer.Measure(state, [&] { benchmark::DoNotOptimize(spectra.Rows(1).data()); });
      Require(spectra.Rows(kLibraryTracks).size() == kFeatureColumns, "every row cached");
      timer.Baseline([&] { ReadFileOnce(library.tables.FeatureDBF.DbfFileName()); });
    }
    state.SetItemsProcessed(state.iterations() * kLibraryTracks);
    timer.Report(state);
  });
}

BENCHMARK(DistancesOf20000Tracks)->UseManualTime()->Unit(benchmark::kMillisecond);
// The argument: the lanes of the registers (2: every x86-64 processor, 4: AVX2, 8: AVX-512),
// each width that this processor runs.
const bool kSideBySideRegistered = [] {
  benchmark::internal::Benchmark* side = benchmark::RegisterBenchmark(
      "DistancesOf20000TracksSideBySide", DistancesOf20000TracksSideBySide);
  for (LaneWidth lanes : {LaneWidth::k2, LaneWidth::k4, LaneWidth::k8}) {
    if (static_cast<int>(lanes) <= static_cast<int>(WidestLaneWidth()))
      side->Arg(static_cast<int>(lanes));
  }
  side->UseManualTime()->Unit(benchmark::kMillisecond);
  return true;
}();
BENCHMARK(FillSpectrumCacheOf20000Tracks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace melodrift::bench

int main(int argc, char** argv) {
  return melodrift::bench::RunTableBenchmarks(argc, argv);
}
