/*
 * Computes the jukebox's sequence without playing, by driving a private RankingRun that reports
 * back through this object's JukeboxProposalView role and checks a private PlayHistory for used
 * songs and artists. Run places the first track: the seed, or the top proposal of a ranking seeded
 * by the library average. It then repeats Rank, GoToTrack on the proposal and Play until it has
 * `count` tracks, a ranking is cancelled, or two rankings in a row propose nothing. Each track
 * that Play hands to `take` is first appended to the history, so the next ranking skips it.
 */
#include "playback/mix_sequence.h"

#include "library/dbf_field.h"
#include "playback/track_navigator.h"

namespace melodrift {

MixSequence::MixSequence(LibraryTables& tables, const LibraryAverage& average,
                         SpectrumCache& spectra, const PlaylistSettings& settings,
                         RandomSource& random, EventPump& pump, CalcFailureReport& failures,
                         bool opposite)
    : tables_(tables),
      run_(tables, average, dmod_, spectra, settings, random, pump, no_pause_,
           RankingRoles{no_progress_, *this, history_, failures}),
      opposite_(opposite) {
  run_.SetCandidatesKept(false);
}

bool MixSequence::Rank() {
  // Reset before every ranking so that afterwards it tells whether this ranking called
  // ProposeNextTrack.
  proposed_ = false;
  run_.Run();
  // False when the ranking was cancelled through Control().
  return run_.Control().RankingDone();
}

void MixSequence::MarkPlayed() {
  TTzDbf& tracks = tables_.TrackDBF;
  // Only this history is written, so the used songs and artists are the mix's alone.
  history_.Append(tracks.RecNo(), CurrentSongText(tracks),
                  TrimTrailing(tracks.FieldText("artist")));
}

void MixSequence::Play(int32_t distance, const std::function<void(const CandidateRow&)>& take) {
  MarkPlayed();
  TTzDbf& tracks = tables_.TrackDBF;
  take(CandidateRow{tracks.FieldInt("unique_id"), distance, tracks.FieldText("artist"),
                    tracks.FieldText("song"), tracks.FieldText("filepath"),
                    tracks.FieldInt("seconds")});
}

MixSequence::Outcome MixSequence::Run(std::optional<int32_t> seed_id, int64_t count,
                                      const std::function<void(const CandidateRow&)>& take) {
  // Zero or a negative count hands over nothing and still counts as complete.
  if (count <= 0) return Outcome::kComplete;
  run_.Control().SetJukeboxRanking(true);
  int64_t played = 0;
  if (seed_id) {
    tables_.GoToTrack(*seed_id);
    Play(0, take);
  } else {
    // The average is the seed only for this first ranking; it is switched off at once, so every
    // later ranking is seeded by the current track.
    run_.Control().SetSeedIsAverage(true);
    const bool done = Rank();
    run_.Control().SetSeedIsAverage(false);
    if (!done) return Outcome::kCancelled;
    if (!proposed_) return Outcome::kExhausted;
    tables_.GoToTrack(run_.NextTrackID());
    Play(run_.BestDist(), take);
  }
  ++played;

  // True after an empty ranking has re-marked the current track; a second empty ranking in a row
  // means that even a fresh sequence offers nothing.
  bool new_sequence = false;
  while (played < count) {
    if (!Rank()) return Outcome::kCancelled;
    if (!proposed_) {
      // Nothing was left to offer, and the used lists were cleared. The jukebox would play the
      // current track again as the first of a new sequence; the mix does not list it twice, it
      // only counts it as played.
      if (new_sequence) return Outcome::kExhausted;
      MarkPlayed();
      new_sequence = true;
      continue;
    }
    new_sequence = false;
    tables_.GoToTrack(run_.NextTrackID());
    Play(run_.BestDist(), take);
    ++played;
  }
  return Outcome::kComplete;
}

}  // namespace melodrift
