// How handlers steer the ranking run, which runs on the main thread and lets events run at
// fixed points: the mode and seed of the next run before it starts, and cancel, advance and
// reject while it runs. The run alone starts and ends a ranking (KeepRanking, RankingDone).
#pragma once

namespace melodrift {

class RankingControl {
 public:
  // While alive, the walk waits (letting events run) before its next row: the jukebox's
  // Reject changes the candidate table meanwhile. RejectBusy ends on every path out.
  class RejectScope {
   public:
    explicit RejectScope(RankingControl& control) : control_(control) {
      control_.reject_busy_ = true;
    }
    ~RejectScope() { control_.reject_busy_ = false; }
    RejectScope(const RejectScope&) = delete;
    RejectScope& operator=(const RejectScope&) = delete;

   private:
    RankingControl& control_;
  };

  // The next run's mode and seed: the jukebox's AutoList or the playlist's PlayList, and the
  // library average or the track table's current row.
  void SetJukeboxRanking(bool jukebox) { jukebox_ranking_ = jukebox; }
  void SetSeedIsAverage(bool average) { seed_is_average_ = average; }

  // Cancel: the run stops after the row in hand and skips its end steps.
  void Cancel() { keep_ranking_ = false; }
  // The jukebox wants its next track now: the walk ends and the end steps play the proposal.
  void RequestAdvance() { advance_requested_ = true; }
  [[nodiscard]] RejectScope BeginReject() { return RejectScope(*this); }

  bool JukeboxRanking() const { return jukebox_ranking_; }
  bool SeedIsAverage() const { return seed_is_average_; }
  bool KeepRanking() const { return keep_ranking_; }
  bool AdvanceRequested() const { return advance_requested_; }
  bool RejectBusy() const { return reject_busy_; }
  // The last run went through its end steps (false while one runs and after a cancel).
  bool RankingDone() const { return ranking_done_; }

 private:
  friend class RankingRun;
  void Begin() {
    keep_ranking_ = true;
    advance_requested_ = false;
  }
  void SetRankingDone(bool done) { ranking_done_ = done; }

  bool keep_ranking_ = true;
  bool advance_requested_ = false;
  bool ranking_done_ = false;
  bool seed_is_average_ = false;
  bool jukebox_ranking_ = false;
  bool reject_busy_ = false;
};

}  // namespace melodrift
