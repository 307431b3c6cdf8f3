// The ranking run (PlaylistButtonClick): one pass over the in-memory track copy that computes
// every eligible track's distance to the seed and inserts it into a candidate table: PlayList
// under the progress window (playlist mode), or AutoList for the jukebox, which then plays the
// best track. Runs on the main thread and lets events run at fixed points; other handlers steer
// it only through its control.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/library_average.h"
#include "base/event_pump.h"
#include "base/random_source.h"
#include "library/library_tables.h"
#include "playlist/candidate_table.h"
#include "playlist/playlist_settings.h"
#include "playlist/ranking_control.h"
#include "playlist/ranking_roles.h"
#include "playlist/row_pause.h"
#include "playlist/similarity.h"

namespace melodrift {

class RowSums;

class RankingRun {
 public:
  RankingRun(LibraryTables& tables, const LibraryAverage& average, TDMod& dmod,
             SpectrumCache& spectra, const PlaylistSettings& settings, RandomSource& random,
             EventPump& pump, RowPause& pause, const RankingRoles& roles);

  // PlaylistButtonClick, in the mode of JukeboxRanking, with the seed of SeedIsAverage and the
  // track on which TrackDBF stands. Cancelled runs leave RankingDone false. A parameter that
  // is no integer throws InvalidIntegerError and a failure while building the seed a fatal
  // table error, both before the walk; an insert refused inside the walk (CandidateTableError)
  // ends the walk, and the end steps run.
  void Run();

  // The jukebox window's role, once a jukebox exists (it is made after the run).
  void SetJukebox(JukeboxProposalView& jukebox) { jukebox_ = &jukebox; }

  // The jukebox's Reject: the runner-up becomes the proposal (NoDistance and 0 when none is
  // left), and the walk measures later rows against it.
  void ReplaceProposal(int32_t best_dist, int32_t next_track_id) {
    best_dist_ = best_dist;
    next_track_id_ = next_track_id;
  }

  // Without the candidate list (a mix needs only the proposals) the walk inserts no rows and
  // the list stays empty; everything else is the same.
  void SetCandidatesKept(bool kept) { candidates_kept_ = kept; }

  RankingControl& Control() { return control_; }
  const RankingControl& Control() const { return control_; }

  // What the last run found and used, with the start-up values: the artist that "Same" kept,
  // the seconds filter's bounds, and in jukebox mode the nearest track and its distance.
  const std::string& SameArtist() const { return same_artist_; }
  int SecondsMin() const { return seconds_min_; }
  int SecondsMax() const { return seconds_max_; }
  int32_t BestDist() const { return best_dist_; }
  int32_t NextTrackID() const { return next_track_id_; }

 private:
  void Walk(int64_t rows, int64_t start_row, const DistanceCalculator& distance, RowSums& sums);
  void EndSteps();

  LibraryTables& tables_;
  const LibraryAverage& average_;
  TDMod& dmod_;
  SpectrumCache& spectra_;
  const PlaylistSettings& settings_;
  RandomSource& random_;
  EventPump& pump_;
  RowPause& pause_;
  RankingRoles roles_;
  JukeboxProposalView* jukebox_;
  RankingControl control_;
  std::string same_artist_;
  int seconds_min_ = 0;
  int seconds_max_ = 9999;
  int32_t best_dist_ = NoDistance;
  int32_t next_track_id_ = 0;
  int64_t accepted_ = 0;       // candidates accepted (jukebox mode)
  bool walk_complete_ = true;  // the walk went round the whole copy
  bool candidates_kept_ = true;
};

}  // namespace melodrift
