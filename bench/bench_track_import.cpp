// Importing one four-minute stereo 44.1 kHz 128 kbit/s MP3 file: decoding into the temporary
// WAV file on the decoder thread while the main thread measures the blocks already written,
// the rest of the blocks, the finishing step and storing the track in a library.
// Baseline: decoding the same file with libmad alone, the whole file in memory and the same
// sample conversion into a memory buffer, without a WAV file. Target: at most 1.15 x.
#include <benchmark/benchmark.h>
#include <mad.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/mp3_to_wav.h"
#include "analysis/track_analyser.h"
#include "analysis/wav_format.h"
#include "base/event_pump.h"
#include "base/random_source.h"
#include "bench/bench_mp3.h"
#include "bench/bench_support.h"
#include "library/library_tables.h"

namespace melodrift::bench {
namespace {

class NoAnalysisView final : public AnalysisView {
 public:
  void SetLabel(int, const std::string&) override {}
  void SetProgress(int) override {}
  void Repaint() override {}
};

// A library in a folder of its own, opened as the program opens it.
class BenchLibrary {
 public:
  BenchLibrary() {
    folder_.Subfolder("tables");
    tables.SetFileNames(folder_.path() + "/");
    tables.ErrorDBF.Open();
    tables.TrackDBF.Open();
    tables.FeatureDBF.Open();
    tables.AvgDBF.Open();
    tables.ReloadTrackMem();
  }
  std::string TempWavPath() const { return folder_.File("xxxyyzzz.wav"); }

  LibraryTables tables;

 private:
  BenchFolder folder_;
};

void ImportFourMinuteTrack(benchmark::State& state) {
  RunGuarded(state, [&] {
    const FourMinuteTrack& track = FourMinuteTrack::Get();
    BenchLibrary library;
    TMP3ToWav converter;
    RandomSource random;
    NoEventPump pump;
    NoAnalysisView view;
    TrackAnalyser analyser(converter, random, pump, view);
    BareDecoder bare;
    const bool keep_importing = true;
    RatioTimer timer;
    size_t samples = 0;
    for (auto _ : state) {
      timer.Baseline([&] { samples = bare.Decode(track.mp3()); });
      Require(samples > size_t{kTrackSeconds} * 44100 * 2, "the bare decoding got every sample");

      timer.Measure(state, [&] {
        analyser.ReadMP3File(track.mp3(), library.TempWavPath(), "Bench", "Four Minutes");
        Require(analyser.DoFFT(library.TempWavPath(), keep_importing), "not cancelled");
        NewTrack t;
        t.title = "track.mp3";
        t.filepath = track.mp3() + "#" + std::to_string(library.tables.NextUniqueID);
        t.artist = "Bench";
        t.album = "Imports";
        t.song = "Four Minutes";
        t.seconds = analyser.TrackSeconds();
        t.features = analyser.Finish();
        library.tables.StoreTrack(t);
      });
      // 20,670 blocks for exactly 240 s; the encoder adds a few frames.
      Require(analyser.FrameCount() >= 20'670 && analyser.FrameCount() < 20'800,
              "every block of the track measured");
      Require(analyser.TrackSeconds() == kTrackSeconds, "the track's length");
    }
    timer.Report(state);
  });
}

// Several imports per repetition: one pair alone is at the mercy of a shared machine.
BENCHMARK(ImportFourMinuteTrack)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace melodrift::bench

int main(int argc, char** argv) {
  return melodrift::bench::RunTableBenchmarks(argc, argv);
}
