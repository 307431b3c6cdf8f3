// Peak memory of `melodrift-cli check` over a 100,000-track library (25.6 million feature
// rows): target under 300 MB. Baseline: `melodrift-cli tracks` on the same library, which opens
// it as the program does. Each runs as its own process (a copy of melodrift-cli beside the
// library's tables/), measured by its peak resident set; the wall time is reported too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/bench_library.h"
#include "bench/bench_support.h"

namespace melodrift::bench {
namespace {

constexpr int kTracks = 100000;

// melodrift-cli beside this benchmark's folder (bench/ in the build folder).
std::string CliBesideTheBenchmarks() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
          "melodrift-cli")
      .string();
}

struct ProcessRun {
  int status = -1;
  double peak_mb = 0;
  double seconds = 0;
};

ProcessRun RunCli(const std::string& program, const char* command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::execl(program.c_str(), program.c_str(), command, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ProcessRun run;
  int status = 0;
  rusage usage{};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

void CheckOf100000Tracks(benchmark::State& state) {
  RunGuarded(state, [&] {
    static LibraryFixture fixture(30'000, kTracks);
    const std::string program = fixture.program_folder + "melodrift-cli";
    if (!std::filesystem::exists(program)) {
      std::filesystem::copy_file(CliBesideTheBenchmarks(), program);
    }
    double check_mb = 0, tracks_mb = 0, check_s = 0;
    for (auto _ : state) {
      const ProcessRun check = RunCli(program, "check");
      Require(check.status == 0, "check passes");
      const ProcessRun tracks = RunCli(program, "tracks");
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
