// Scanning again a folder of 5,000 MP3 files that are all in the library already: every file
// is listed and found known, and nothing is decoded. Target: under 1 s.
// Baseline: listing the folder with readdir and a stat of every entry.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/id3v2_tag.h"
#include "analysis/library_import.h"
#include "analysis/mp3_to_wav.h"
#include "analysis/track_analyser.h"
#include "base/event_pump.h"
#include "base/random_source.h"
#include "bench/bench_support.h"
#include "library/library_tables.h"

namespace melodrift::bench {
namespace {

// Sets the folder's size; the rescan check below requires the scanned count to equal it exactly.
constexpr int kFiles = 5000;

// Drops all progress output but counts stored tracks and failures (ReportFailure and ShowError
// both add to failures), so the benchmark can require that a rescan stored nothing and failed
// nowhere.
class SilentImportView final : public ImportView {
 public:
  void SetLabel(int, const std::string&) override {}
  void SetProgress(int) override {}
  void Repaint() override {}
  void ShowProgressWindow() override {}
  void HideProgressWindow() override {}
  void ShowFileCount(const std::string&) override {}
  void ReportFailure(const std::string&, const std::string&) override { ++failures; }
  void TrackStored() override { ++stored; }
  void ShowError(const std::string&) override { ++failures; }
  int stored = 0;
  int failures = 0;
};

// A music folder of kFiles files and a library that holds every one of them.
struct KnownFolder {
  // Each file is a single zero byte, so it cannot be decoded. The rescan passes only if every file
  // is found known by the filepath stored here, which is the same path the listing yields.
  KnownFolder() {
    std::filesystem::create_directory(folder.File("tables"));
    std::filesystem::create_directory(music);
    LibraryTables tables;
    tables.SetFileNames(program_folder);
    tables.ErrorDBF.Open();
    tables.TrackDBF.Open();
    tables.FeatureDBF.Open();
    tables.AvgDBF.Open();
    tables.ReloadTrackMem();
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "track-" + std::to_string(i) + ".mp3";
      std::ofstream(music + "/" + name).put('\0');
      NewTrack track;
      track.title = name;
      track.filepath = music + "/" + name;
      track.artist = "Artist " + std::to_string(i % 50);
      track.album = "Album";
      track.song = "Song " + std::to_string(i);
      tables.StoreTrack(track);
    }
    // Closes the tables so each benchmark run reopens them from disk.
    tables.CloseAll();
  }

  BenchFolder folder;
  // Ends in "/" because SetFileNames and the temporary WAV path both append to it directly.
  std::string program_folder = folder.path() + "/";
  std::string music = folder.File("music");
};

// A function-local static, so the folder and library are built once per process, on first use.
KnownFolder& Fixture() {
  static KnownFolder fixture;
  return fixture;
}

// Counts every entry whose stat succeeds, including the "." and ".." entries that readdir returns:
// 5,002 for this folder.
int ListWithStat(const std::string& dir) {
  int entries = 0;
  DIR* handle = ::opendir(dir.c_str());
  Require(handle != nullptr, "folder listed");
  while (const dirent* e = ::readdir(handle)) {
    struct stat st;
    if (::stat((dir + "/" + e->d_name).c_str(), &st) == 0) ++entries;
  }
  ::closedir(handle);
  return entries;
}

void RescanOf5000KnownFiles(benchmark::State& state) {
  RunGuarded(state, [&] {
    KnownFolder& fixture = Fixture();
    LibraryTables tables;
    tables.SetFileNames(fixture.program_folder);
    tables.ErrorDBF.Open();
    tables.TrackDBF.Open();
    tables.FeatureDBF.Open();
    tables.AvgDBF.Open();
    tables.ReloadTrackMem();
    // Value-initialized. A rescan of known files is expected not to store into it.
    LibraryAverage average{};
    Tid3v2tag reader;
    TMP3ToWav converter;
    RandomSource random;
    NoEventPump pump;
    SilentImportView view;
    TrackAnalyser analyser(converter, random, pump, view);
    LibraryImport import(tables, average, reader, analyser, random, pump, view,
                         fixture.program_folder + "xxxyyzzz.wav");
    RatioTimer timer;
    for (auto _ : state) {
      timer.Measure(state, [&] {
        Require(import.Run(fixture.music) == LibraryImport::Outcome::kCompleted, "rescan ran");
      });
      // Checked in every iteration, since each run must meet all kFiles files again.
      Require(import.ScannedCount == kFiles, "every file met");
      timer.Baseline([&] { benchmark::DoNotOptimize(ListWithStat(fixture.music)); });
    }
    // Checked once after the loop, because the view's counters add up over all iterations.
    Require(view.stored == 0 && view.failures == 0, "nothing stored, nothing failed");
    timer.Report(state);
    tables.CloseAll();
  });
}

// Uses manual time, so the reported times come from the timer's Measure calls rather than from the
// loop's wall clock.
BENCHMARK(RescanOf5000KnownFiles)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace melodrift::bench

int main(int argc, char** argv) {
  return melodrift::bench::RunTableBenchmarks(argc, argv);
}
