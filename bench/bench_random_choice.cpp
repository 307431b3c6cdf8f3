// The random choice in random mode with the artist filter "Same", over a 100,000-track library
// whose artist has 5 tracks: thousands of draws of other artists before one of its own. The
// artist's tracks are spread over the table or are its last rows (where a search of the table
// costs most), with one of them played; or spread with all five played, when the used lists
// must be cleared. Baseline: as many bare Go + FieldText("artist") reads, of the same rows, as
// the pick drew. Target: under 50 ms to a pick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/event_pump.h"
#include "base/random_source.h"
#include "bench/bench_support.h"
#include "bench/bench_tables.h"
#include "library/tz_dbf.h"
#include "playback/play_history.h"
#include "playback/track_navigator.h"

namespace melodrift::bench {
namespace {

constexpr int kTracks = 100000;
constexpr int kArtists = 2000;
constexpr int kArtistTracks = 5;
constexpr int kSpacing = kTracks / kArtistTracks;

// The rows of the two artists of five tracks.
struct FiveTracks {
  const char* artist;
  bool Holds(int row) const {
    return at_end ? row >= kTracks - kArtistTracks : row % kSpacing == 0;
  }
  // The record number of the artist's i-th track, from 0.
  int64_t RecNo(int i) const { return at_end ? kTracks - kArtistTracks + 1 + i : 1 + i * kSpacing; }
  bool at_end;
};
const FiveTracks kSpread{"Five Spread Tracks", false};
const FiveTracks kAtEnd{"Five Tracks At The End", true};

// The track table: the two artists' rows, and all others by one of kArtists artists. Made once
// per run, with its index.
struct RandomChoiceLibrary {
  RandomChoiceLibrary() {
    const TableLayout layout(TrackDbfFields());
    const DbfField& id = layout.Field("unique_id");
    const DbfField& seconds = layout.Field("seconds");
    const DbfField& filepath = layout.Field("filepath");
    const DbfField& artist_field = layout.Field("artist");
    const DbfField& song_field = layout.Field("song");
    const DbfField& include = layout.Field("include");
    const DbfField& asndx = layout.Field("asndx");
    NameMaker names(20240917);
    std::vector<std::string> artists;
    for (int a = 0; a < kArtists; ++a) artists.push_back(names.Words(1, 3));
    RawTableWriter writer(table_path, layout);
    for (int row = 0; row < kTracks; ++row) {
      const std::string artist = kSpread.Holds(row)  ? kSpread.artist
                                 : kAtEnd.Holds(row) ? kAtEnd.artist
                                                     : artists[static_cast<size_t>(row % kArtists)];
      const std::string song = names.Words(1, 5) + " " + std::to_string(row);
      std::string record = layout.BlankRecord();
      PutInt(record, id, row + 1);
      PutInt(record, seconds, names.Between(60, 900));
      PutText(record, filepath, "/home/listener/Music/" + artist + "/" + song + ".mp3");
      PutText(record, artist_field, artist);
      PutText(record, song_field, song);
      EncodeBool(true, record.data() + include.offset);
      PutText(record, asndx, PadOrCut(artist, 50) + PadOrCut(song, 50));
      writer.Append(record);
    }
    writer.Finish();
    TTzDbf table;
    ConfigureTrackTable(table, table_path);
    BuildIndexOnce(table);
  }

  BenchFolder folder;
  std::string table_path = folder.File("track_id.dbf");
};

RandomChoiceLibrary& Library() {
  static RandomChoiceLibrary library;
  return library;
}

// The program's generator, remembering the rows it gave.
class RecordingRandom final : public RandomSource {
 public:
  int64_t Draw(int64_t n) override {
    const int64_t value = RandomSource::Draw(n);
    rows.push_back(value + 1);
    return value;
  }
  std::vector<int64_t> rows;
};

// `played` of the artist's tracks are in the used lists: one (the track that plays), or all
// five, when the lists can offer nothing new and must be cleared.
void RandomChoiceSameArtistOf5In100000(benchmark::State& state, const FiveTracks& five,
                                       int played) {
  RunGuarded(state, [&] {
    TTzDbf table;
    ConfigureTrackTable(table, Library().table_path);
    table.Open();
    PlayHistory history;
    RecordingRandom random;
    NoEventPump pump;
    TrackNavigator navigator(table, history, random, pump);
    auto play = [&] {
      history.ClearUsed();
      for (int i = 0; i < played; ++i) {
        table.Go(five.RecNo(i));
        Require(TrimTrailing(table.FieldText("artist")) == five.artist, "a row of the artist");
        history.Append(five.RecNo(i), CurrentSongText(table), five.artist);
      }
    };
    RatioTimer timer;
    uint64_t seed = 1;  // the same seeds in every repetition
    int64_t draws = 0;
    for (auto _ : state) {
      play();
      random.Seed(seed++);
      random.rows.clear();
      bool chosen = false;
      timer.Measure(state,
                    [&] { chosen = navigator.RandomChoice(five.artist, ArtistFilter::kSame, {}); });
      Require(chosen && TrimTrailing(table.FieldText("artist")) == five.artist,
              "a track of the artist was chosen");
      draws += static_cast<int64_t>(random.rows.size());
      timer.Baseline([&] {
        for (int64_t row : random.rows) {
          table.Go(row);
          benchmark::DoNotOptimize(table.FieldText("artist"));
        }
      });
    }
    timer.Report(state);
    state.counters["draws_per_pick"] =
        static_cast<double>(draws) / static_cast<double>(state.iterations());
    table.Close();
  });
}

BENCHMARK_CAPTURE(RandomChoiceSameArtistOf5In100000, spread, kSpread, 1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RandomChoiceSameArtistOf5In100000, at_the_end, kAtEnd, 1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RandomChoiceSameArtistOf5In100000, spread_all_played, kSpread, kArtistTracks)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace melodrift::bench

int main(int argc, char** argv) {
  return melodrift::bench::RunTableBenchmarks(argc, argv);
}
