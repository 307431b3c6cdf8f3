// Peak memory of `melodrift-cli check` over a 100,000-track library (25.6 million feature
// rows): target under 300 MB. Baseline: `melodrift-cli tracks` on the same library, which opens
// it as the program does. Each runs as its own process (a copy of melodrift-cli beside the
// library's tables/), measured by its peak resident set; the wall time is reported too.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/bench_library.h"
#include "bench/bench_process.h"
#include "bench/bench_support.h"

namespace melodrift::bench {
namespace {

constexpr int kTracks = 100000;

void CheckOf100000Tracks(benchmark::State& state) {
  RunGuarded(state, [&] {
    static LibraryFixture fixture(30'000, kTracks);
    const std::string program = fixture.program_folder + "melodrift-cli";
    if (!std::filesystem::exists(program)) {
      std::filesystem::copy_file(CliBesideTheBenchmarks(), program);
    }
    double check_mb = 0, tracks_mb = 0, check_s = 0;
    for (auto _ : state) {
      const ProcessRun check = RunProcess(program, {"check"});
      Require(check.status == 0, "check passes");
      const ProcessRun tracks = RunProcess(program, {"tracks"});
      Require(tracks.status == 0, "tracks runs");
      state.SetIterationTime(check.seconds);
      check_mb = check.peak_mb;
      tracks_mb = tracks.peak_mb;
      check_s = check.seconds;
    }
    state.counters["check_peak_MB"] = check_mb;
    state.counters["tracks_peak_MB"] = tracks_mb;
    state.counters["ratio_to_tracks"] = check_mb / tracks_mb;
    state.counters["check_s"] = check_s;
  });
}

BENCHMARK(CheckOf100000Tracks)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace melodrift::bench

int main(int argc, char** argv) {
  return melodrift::bench::RunTableBenchmarks(argc, argv);
}
