/*
 * Run resets the control and reads the seed row, the seconds bounds and the "Same" artist. It then
 * empties the candidate table of the mode, shows that mode's progress and walks the track copy
 * once, round from a random start row, and ends with EndSteps unless cancelled. Walk filters each
 * row, turns its cached weighted sum into a jittered distance and, in jukebox mode, keeps the
 * nearest unplayed track as the proposal. Events run between rows, so the control's flags and
 * ReplaceProposal can change the run while it walks.
 */
#include "playlist/ranking_run.h"

#include <chrono>
#include <thread>

#include "library/dbf_field.h"
#include "playlist/row_sums.h"

namespace melodrift {

RankingRun::RankingRun(LibraryTables& tables, const LibraryAverage& average, TDMod& dmod,
                       SpectrumCache& spectra, const PlaylistSettings& settings,
                       RandomSource& random, EventPump& pump, RowPause& pause,
                       const RankingRoles& roles)
    : tables_(tables),
      average_(average),
      dmod_(dmod),
      spectra_(spectra),
      settings_(settings),
      random_(random),
      pump_(pump),
      pause_(pause),
      roles_(roles),
      jukebox_(&roles.jukebox) {}

void RankingRun::Run() {
  control_.Begin();
  // The seed track is the track table's current row (also for the average seed: its artist
  // is the one "Same" keeps).
  TTzDbf& track_table = tables_.TrackDBF;
  // RecNo 0 means the track table stands on no row: the seed artist is empty and the seed id is 0.
  const bool has_seed_row = track_table.RecNo() != 0;
  const std::string seed_artist = has_seed_row ? TrimTrailing(track_table.FieldText("artist")) : "";
  const int32_t seed_id = has_seed_row ? track_table.FieldInt("unique_id") : 0;
  if (settings_.FilterOn()) {
    seconds_min_ = settings_.SpinMin();
    seconds_max_ = settings_.SpinMax();
  } else {
    // The bounds are exclusive in Walk, so without the filter a track passes with 1 to 9998
    // seconds.
    seconds_min_ = 0;
    seconds_max_ = 9999;
  }
  // An empty same_artist_ lets every artist through in Walk.
  same_artist_ = settings_.ArtistFilter() == ArtistFilter::kSame ? seed_artist : "";
  // Cleared before anything lets events run, so handlers see a run in progress.
  control_.SetRankingDone(false);
  const bool jukebox = control_.JukeboxRanking();

  TTzVFile& copy = tables_.TrackMem;
  const int64_t rows = copy.RecCount();
  TCandidateTable& candidates = jukebox ? dmod_.AutoList : dmod_.PlayList;
  if (jukebox) {
    jukebox_->SetJukeboxProgress(0, rows);
    candidates.CloseView();
    candidates.DeleteAll();
  } else {
    // In playlist mode the table is emptied before the progress window appears, and events run
    // once so it paints.
    candidates.CloseView();
    candidates.DeleteAll();
    roles_.progress.ShowPlaylistProgress(rows);
    pump_.ProcessEvents();
  }

  const SeedSpectrum seed = BuildSeed(control_.SeedIsAverage(), seed_id, average_, spectra_);
  DistanceCalculator distance(seed, average_);

  if (jukebox) {
    jukebox_->SetJukeboxProgress(0, rows);
  } else {
    roles_.progress.SetPlaylistProgress(0, rows);
  }
  int64_t start_row = 1;
  // Draw(n) gives 0 to n-1, so with 100 rows the walk starts on a row from 5 to 99; ten rows or
  // fewer start at row 1.
  if (rows > 10) start_row = random_.Draw(rows - 5) + 5;
  best_dist_ = NoDistance;
  accepted_ = 0;
  // Also true for an empty copy, which goes straight to the end steps.
  walk_complete_ = true;
  if (rows > 0) {
    try {
      // Built per run because every sum depends on this run's seed.
      RowSums sums(tables_.TrackMem, spectra_, distance, rows);
      Walk(rows, start_row, distance, sums);
    } catch (const CandidateTableError&) {
      // An insert refused by the candidate table ends the walk; what was inserted stays.
    }
    // A cancel returns before EndSteps, leaving RankingDone false; a refused insert without a
    // cancel still reaches the end steps.
    if (!control_.KeepRanking()) return;
  }
  EndSteps();
}

void RankingRun::Walk(int64_t rows, int64_t start_row, const DistanceCalculator& distance,
                      RowSums& sums) {
  TTzVFile& copy = tables_.TrackMem;
  const bool jukebox = control_.JukeboxRanking();
  TCandidateTable& candidates = jukebox ? dmod_.AutoList : dmod_.PlayList;
  // Field numbers are looked up once per walk, not per row.
  const struct {
    int seconds, include, artist, song, unique_id, filepath;
  } fields{copy.FieldNumber("seconds", "RankingRun"),   copy.FieldNumber("include", "RankingRun"),
           copy.FieldNumber("artist", "RankingRun"),    copy.FieldNumber("song", "RankingRun"),
           copy.FieldNumber("unique_id", "RankingRun"), copy.FieldNumber("filepath", "RankingRun")};
  pause_.Begin();
  int64_t row = start_row;
  int64_t visited = 0;
  for (;;) {
    // Reject rewrites the candidate table and the proposal meanwhile; the walk sleeps 50 ms
    // between event passes until it ends.
    while (control_.RejectBusy()) {
      pump_.ProcessEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The copy is larger than the processor's caches: the row a few steps ahead is fetched
    // while this one is read.
    constexpr int64_t kPrefetchAhead = 8;
    // The prefetch wraps like the walk: with 100 rows, row 95 prefetches row 3.
    copy.PrefetchRecord(row + kPrefetchAhead <= rows ? row + kPrefetchAhead
                                                     : row + kPrefetchAhead - rows);
    // One load of the row for all its fields, read before anything else can use the copy.
    const uint8_t* record = copy.PeekRecord(row, "RankingRun");
    const int32_t seconds = copy.FieldIntIn(record, fields.seconds);
    if (copy.FieldBoolIn(record, fields.include) && seconds_min_ < seconds &&
        seconds < seconds_max_) {
      const int32_t unique_id = copy.FieldIntIn(record, fields.unique_id);
      const std::string artist = TrimTrailing(copy.FieldBytesIn(record, fields.artist));
      const std::string song = TrimTrailing(copy.FieldBytesIn(record, fields.song));
      // The candidate keeps the texts as the copy holds them.
      std::string artist_field, song_field, path_field;
      // Texts for the candidate are read only when candidates are kept; path_field then also
      // serves the failure report.
      if (candidates_kept_) {
        artist_field = copy.FieldTextIn(record, fields.artist);
        song_field = copy.FieldTextIn(record, fields.song);
        path_field = copy.FieldTextIn(record, fields.filepath);
      }
      // Draw(50) above 45 means 46 to 49, so progress and events run for about 4 in 50 eligible
      // rows. This draw precedes the row's jitter draws.
      if (random_.Draw(50) > 45) {
        if (jukebox) {
          jukebox_->SetJukeboxProgress(visited, rows);
        } else {
          roles_.progress.SetPlaylistProgress(visited, rows);
          roles_.progress.RepaintProgress();
        }
        pump_.ProcessEvents();
      }
      if (same_artist_.empty() || same_artist_ == artist) {
        bool failed = false;
        // On failure DistanceOfSum returns NoDistance.
        int32_t d =
            distance.DistanceOfSum(sums.SumAt(row, settings_.BoostType(), settings_.BoostWeight()),
                                   settings_.RandomLevel(), random_, &failed);
        if (failed) {
          roles_.failures.ReportCalcFailure(
              unique_id,
              TrimTrailing(candidates_kept_ ? path_field : copy.FieldTextAt(row, "filepath")));
        }
        // Negation makes the farthest track the nearest; NoDistance stays as it is.
        if (jukebox_->OppositeChecked() && d < NoDistance) d = -d;
        bool skipped = false;
        if (jukebox) {
          const std::string artist_and_song = artist + " - " + song;
          // Only jukebox mode skips anything: a played song or, with "Different", a played artist.
          // Skipped tracks are neither counted nor inserted.
          skipped = roles_.played.SongUsed(artist_and_song) ||
                    (settings_.ArtistFilter() == ArtistFilter::kDifferent &&
                     roles_.played.ArtistUsed(artist));
          if (!skipped) {
            ++accepted_;
            // Strict < keeps the first of equal distances; best_dist_ may have been replaced by a
            // Reject during events.
            if (d < best_dist_) {
              best_dist_ = d;
              next_track_id_ = unique_id;
              jukebox_->ProposeNextTrack(artist_and_song);
            }
          }
        }
        if (!skipped && candidates_kept_) {
          candidates.Insert(CandidateRow{unique_id, d, std::move(artist_field),
                                         std::move(song_field), std::move(path_field), seconds});
        }
      }
    }
    // A cancel takes effect after the row in hand, before moving on.
    if (!control_.KeepRanking()) return;
    // Row rows wraps to 1. With 20 rows and start 7 the walk visits 7 to 20, then 1 to 6, and
    // stops on reaching 7 again.
    row = row < rows ? row + 1 : 1;
    ++visited;
    if (row == start_row) return;
    if (control_.AdvanceRequested()) {
      // Marks the walk as cut short, so EndSteps does not clear the played tracks.
      walk_complete_ = false;
      return;
    }
    // The pause gets 0 or 1.
    pause_.Pause(static_cast<int>(random_.Draw(2)));
  }
}

void RankingRun::EndSteps() {
  const bool jukebox = control_.JukeboxRanking();
  // Fewer than two tracks left to offer: the library is exhausted and a new sequence starts.
  // A walk that the jukebox cut short to advance has not seen the library, so says nothing.
  if (accepted_ < 2 && walk_complete_) roles_.played.ClearUsed();
  if (jukebox) jukebox_->SetJukeboxProgress(0, tables_.TrackMem.RecCount());
  if (!jukebox) roles_.progress.RepaintProgress();
  pump_.ProcessEvents();
  // Set before JukeboxNext, so handlers it triggers see a finished run.
  control_.SetRankingDone(true);
  if (jukebox) {
    // Preview and a requested advance are checked separately; each one calls JukeboxNext.
    if (jukebox_->PreviewChecked()) jukebox_->JukeboxNext();
    if (control_.AdvanceRequested()) jukebox_->JukeboxNext();
  }
}

}  // namespace melodrift
