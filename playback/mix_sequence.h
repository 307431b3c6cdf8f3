// The sequence the jukebox would play, computed without playing (melodrift-cli mix): each next
// track is the proposal of a jukebox ranking seeded by the track before it, skipping the songs
// already played and, with the "Different" artist filter, their artists; when a ranking finds
// fewer than two tracks to offer, the used lists are cleared and a new sequence begins. No
// pauses between rows. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "analysis/library_average.h"
#include "base/event_pump.h"
#include "base/random_source.h"
#include "library/library_tables.h"
#include "playback/play_history.h"
#include "playlist/candidate_table.h"
#include "playlist/playlist_settings.h"
#include "playlist/ranking_roles.h"
#include "playlist/ranking_run.h"
#include "playlist/row_pause.h"
#include "playlist/similarity.h"

namespace melodrift {

class MixSequence final : private JukeboxProposalView {
 public:
  MixSequence(LibraryTables& tables, const LibraryAverage& average, SpectrumCache& spectra,
              const PlaylistSettings& settings, RandomSource& random, EventPump& pump,
              CalcFailureReport& failures, bool opposite);

  enum class Outcome {
    kComplete,   // `count` tracks
    kExhausted,  // fewer: no other track can follow (or, from the average, none can start)
    kCancelled,  // a ranking was cancelled through Control()
  };

  // Hands `take` up to `count` tracks in play order, each as a candidate row whose IDist is
  // its distance to the track before it. With a seed, the seed is the first track (IDist 0);
  // it must exist (LibraryTables::GoToTrack). Without one, the first track is the nearest to
  // the library average. TrackDBF is left on the last track.
  Outcome Run(std::optional<int32_t> seed_id, int64_t count,
              const std::function<void(const CandidateRow&)>& take);

  RankingControl& Control() { return run_.Control(); }

 private:
  // The jukebox window's role: the proposal is noted, nothing is shown.
  void SetJukeboxProgress(int64_t, int64_t) override {}
  void ProposeNextTrack(const std::string&) override { proposed_ = true; }
  bool OppositeChecked() override { return opposite_; }
  bool PreviewChecked() override { return false; }
  void JukeboxNext() override {}

  // Ranks against the current track (or the average); false when cancelled.
  bool Rank();
  // The track on which TrackDBF stands goes into the used lists.
  void MarkPlayed();
  // ... and to `take`.
  void Play(int32_t distance, const std::function<void(const CandidateRow&)>& take);

  LibraryTables& tables_;
  TDMod dmod_;
  NoPlaylistProgress no_progress_;
  NoRowPause no_pause_;
  PlayHistory history_;
  RankingRun run_;
  bool opposite_;
  bool proposed_ = false;
};

}  // namespace melodrift
