// A whole ranking run over a 20,000-track library, with its pause of 0 or 1 ms after every
// row, against the sum of the pauses it asked for: the run's own work (reading the spectra,
// 20,000 distances, the candidate table) should disappear under the pauses.
// - PlaylistRun: target wall time within 1.10 x the sum of the pauses.
// - JukeboxRun: the jukebox's ranking of the next track from the first track, with its used
//   lists; it must end well within a four-minute track (share_of_4min).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_library.h"
#include "bench/bench_support.h"
#include "library/dbf_field.h"
#include "playback/play_history.h"
#include "playback/track_navigator.h"
#include "playlist/candidate_table.h"
#include "playlist/ranking_run.h"
#include "playlist/row_pause.h"
#include "playlist/similarity.h"

namespace melodrift::bench {
namespace {

// The program's pause, counting what was asked for.
class CountingPause final : public RowPause {
 public:
  void Begin() override {
    inner_.Begin();
    asked_ms = 0;
  }
  void Pause(int ms) override {
    asked_ms += ms;
    inner_.Pause(ms);
  }
  int64_t asked_ms = 0;

 private:
  ScheduledRowPause inner_;
};

class NoCalcFailureReport final : public CalcFailureReport {
 public:
  void ReportCalcFailure(int32_t, const std::string&) override {}
};

void RunOver20000Tracks(benchmark::State& state, bool jukebox_mode) {
  RunGuarded(state, [&] {
    LibraryFixture& fixture = SharedLibrary();
    LibraryTables tables;
    tables.SetFileNames(fixture.program_folder);
    NoEventPump pump;
    RandomSource random;
    LibraryAverage average;
    SilentOpeningView view;
    OpenLibrary(tables, average, pump, random, view);
    TDMod dmod;
    SpectrumCache spectra(tables);
    FixedPlaylistSettings settings;
    CountingPause pause;
    NoPlaylistProgress progress;
    NoJukeboxWindow jukebox;
    PlayHistory played;
    NoCalcFailureReport failures;
    RankingRun run(tables, average, dmod, spectra, settings, random, pump, pause,
                   RankingRoles{progress, jukebox, played, failures});
    run.Control().SetJukeboxRanking(jukebox_mode);
    if (jukebox_mode) {
      tables.TrackDBF.First();
      played.Append(tables.TrackDBF.RecNo(), CurrentSongText(tables.TrackDBF),
                    TrimTrailing(tables.TrackDBF.FieldText("artist")));
    }
    double wall_seconds = 0;
    double paused_seconds = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      run.Run();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(seconds);
      Require(run.Control().RankingDone(), "the run finished");
      wall_seconds += seconds;
      paused_seconds += static_cast<double>(pause.asked_ms) / 1000;
    }
    // The generated library includes about nine tracks in ten, of 60 to 900 seconds.
    const TCandidateTable& ranked = jukebox_mode ? dmod.AutoList : dmod.PlayList;
    Require(ranked.RecordCount() > kLibraryTracks * 8 / 10, "the included tracks ranked");
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["pauses_s"] = paused_seconds / iterations;
    state.counters["ratio_to_pauses"] = wall_seconds / paused_seconds;
    state.counters["share_of_4min"] = wall_seconds / iterations / 240;
    tables.CloseAll();
  });
}

BENCHMARK_CAPTURE(RunOver20000Tracks, PlaylistRun, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunOver20000Tracks, JukeboxRun, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace melodrift::bench

int main(int argc, char** argv) {
  return melodrift::bench::RunTableBenchmarks(argc, argv);
}
