// `melodrift-cli import` of 40 four-minute MP3 files into a fresh library, as its own process:
// --jobs 0 (one file at a time through the temporary WAV file, as the window program imports),
// --jobs 1 and --jobs 2 (worker threads decoding into memory). Per mode, the median of three
// runs: wall time, CPU time per track, CPU time over wall time, four-minute tracks per hour on
// this machine and peak memory. Baseline in the same run: libmad alone decoding the same 40
// files one after another in this process. Targets with --jobs 2 on 2 cores: CPU over wall at
// least 1.7 and at least 6,000 tracks per hour.
//
// The 40 files are 4 made with sox and lame (pink noise under different tones), each copied 10
// times: encoding 40 distinct four-minute files would take minutes of the benchmark's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_mp3.h"
#include "bench/bench_process.h"
#include "bench/bench_support.h"

namespace melodrift::bench {
namespace {

constexpr int kFiles = 40;
constexpr int kRuns = 3;

class FortyTracks {
 public:
  static const FortyTracks& Get() {
    static const FortyTracks tracks;
    return tracks;
  }
  const std::string& folder() const { return music_; }
  const std::vector<std::string>& files() const { return files_; }

 private:
  FortyTracks() : music_(folder_.File("music")) {
    for (int made = 0; made < 4; ++made) {
      const std::string mp3 = folder_.File("made-" + std::to_string(made) + ".mp3");
      MakeFourMinuteMp3(mp3, 180 + 40 * made);
      for (int copy = 0; copy < kFiles / 4; ++copy) {
        const std::string sub = music_ + "/album-" + std::to_string(copy);
        std::filesystem::create_directories(sub);
        files_.push_back(sub + "/track-" + std::to_string(made) + ".mp3");
        std::filesystem::copy_file(mp3, files_.back());
      }
    }
  }

  BenchFolder folder_;
  std::string music_;
  std::vector<std::string> files_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void ImportFortyTracks(benchmark::State& state) {
  RunGuarded(state, [&] {
    const FortyTracks& tracks = FortyTracks::Get();
    const std::string jobs = std::to_string(state.range(0));
    for (auto _ : state) {
      std::vector<double> wall, cpu, peak, bare;
      for (int run = 0; run < kRuns; ++run) {
        {
          // Gone before the import starts: a child's peak memory counts what it shared with
          // this process when it was forked.
          BareDecoder decoder;
          const auto start = std::chrono::steady_clock::now();
          for (const std::string& file : tracks.files()) {
            Require(decoder.Decode(file) > size_t{kTrackSeconds} * 44100 * 2, "decoded");
          }
          bare.push_back(
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }

        BenchFolder program;
        program.Subfolder("tables");
        const std::string cli = program.File("melodrift-cli");
        std::filesystem::copy_file(CliBesideTheBenchmarks(), cli);
        const ProcessRun import = RunProcess(cli, {"import", "--jobs", jobs, tracks.folder()});
        Require(import.status == 0, "the import succeeds");
        wall.push_back(import.seconds);
        cpu.push_back(import.cpu_seconds);
        peak.push_back(import.peak_mb);
      }
      const double wall_s = Median(wall);
      state.SetIterationTime(wall_s);
      state.counters["wall_s"] = wall_s;
      state.counters["cpu_s_per_track"] = Median(cpu) / kFiles;
      state.counters["cpu_over_wall"] = Median(cpu) / wall_s;
      state.counters["tracks_per_hour"] = 3600.0 * kFiles / wall_s;
      state.counters["peak_MB"] = Median(peak);
      state.counters["bare_decode_s"] = Median(bare);
      state.counters["ratio_to_bare_decode"] = wall_s / Median(bare);
    }
  });
}

// One iteration of three runs per mode; repetitions would multiply minutes.
BENCHMARK(ImportFortyTracks)
    ->ArgName("jobs")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace melodrift::bench

int main(int argc, char** argv) {
  return melodrift::bench::RunTableBenchmarks(argc, argv);
}
