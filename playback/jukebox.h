// The auto-play jukebox: one track after another, each the nearest unplayed track to the one
// before (with "Opposite", the farthest), chosen by a ranking that runs while the track plays.
// It records the tracks it starts in the play log (PlayList, in play order) and in the play
// history, and plays through the main window's player.
//
// A state machine with one method per event. Rankings never nest: a ranking that ends and must
// play the next track, a Prev pressed during a ranking and a track that cannot be played all
// act on the next turn of the event loop, when the ranking has returned. The jukebox alone
// writes the ranking control in jukebox mode. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "base/deferred_call.h"
#include "library/library_tables.h"
#include "playback/auto_mode.h"
#include "playback/jukebox_view.h"
#include "playback/play_history.h"
#include "playback/player_control.h"
#include "playlist/candidate_table.h"
#include "playlist/ranking_roles.h"
#include "playlist/ranking_run.h"

namespace melodrift {

// Said in status panel 2 when no remaining candidate could be played.
inline constexpr char kJukeboxNothingPlayable[] = "Jukebox stopped: no track left that plays";

class Jukebox final : public AutoMode, public JukeboxProposalView {
 public:
  enum class Phase {
    kOff,        // no sequence under way: the window is hidden
    kRanking,    // a track plays and the ranking of its successor runs
    kRanked,     // a track plays; the ranking has ended (with a proposal or none)
    kAdvancing,  // the next track starts on the next turn of the event loop
  };

  // Becomes the run's jukebox role and the history's listener; `player` must hand over to it
  // (PlayerControl::SetAutoMode).
  Jukebox(LibraryTables& tables, TDMod& dmod, RankingRun& run, PlayHistory& history,
          PlayerControl& player, EventLoopTurns& loop, JukeboxView& view);
  Jukebox(const Jukebox&) = delete;
  Jukebox& operator=(const Jukebox&) = delete;

  // AutoMode: what the player hands over.
  void AutoPlayClick() override;
  void AutoNext() override;
  void AutoPrev() override;
  void AutoTick(const std::string& remaining) override;
  void AutoTrackEnded() override;

  // The jukebox window's controls.
  void PlayButtonClick();   // the track again from its beginning
  void NextButtonClick();
  void PrevButtonClick();
  void PauseButtonClick();  // toggles the Pause button's tag and the player's pause
  void QuitButtonClick();   // also closing the window
  void NoButtonClick();     // Reject
  void WriteButtonClick();
  // The playlist window that Write opened has hidden: playback resumes.
  void PlayLogHidden();
  // A typed character; true when it is one of the window's keys (acted on whatever the state
  // of the buttons).
  bool FormKeyPress(char key);

  // JukeboxProposalView: what the ranking run reports.
  void SetJukeboxProgress(int64_t position, int64_t maximum) override;
  void ProposeNextTrack(const std::string& artist_and_song) override;
  bool OppositeChecked() override;
  bool PreviewChecked() override;
  void JukeboxNext() override;

  Phase CurrentPhase() const { return phase_; }
  int64_t PlayLogCount() const { return play_log_count_; }
  int PauseTag() const { return pause_tag_; }
  bool HasProposal() const { return has_proposal_; }
  // Rankings on the stack now: never more than 1.
  int RankingDepth() const { return ranking_depth_; }

 private:
  void StartSequence();
  void RecordInPlayLog();
  void Rank();
  // Asks for the proposal as soon as one exists: the walk ends after its current row, or,
  // before any proposal, when the first one comes.
  void RequestAdvance();
  void ScheduleAdvance();
  // The deferred steps.
  void AdvanceTurn();
  void PrevTurn();
  void StepBack();
  void TrackFailed();
  // Every way forward failed: the jukebox ends and panel 2 says so.
  void StopForNothingPlayable();
  void ClearProposal();

  LibraryTables& tables_;
  TDMod& dmod_;
  RankingRun& run_;
  PlayHistory& history_;
  PlayerControl& player_;
  JukeboxView& view_;
  DeferredCall advance_call_;
  DeferredCall prev_call_;

  Phase phase_ = Phase::kOff;
  int64_t play_log_count_ = 0;  // PlayLogCount
  int pause_tag_ = 0;           // 1 while the jukebox's Pause (or Write) holds playback
  bool has_proposal_ = false;   // "Up Next" shows a track of the latest ranking
  bool advance_due_ = false;    // the next track must start once no ranking runs
  bool advance_on_proposal_ = false;  // Next asked before any proposal existed
  bool prev_due_ = false;       // a Prev waits for the cancelled ranking to return
  int ranking_depth_ = 0;
  std::set<int64_t> failed_rows_;  // rows that could not be played since a track last played
};

}  // namespace melodrift
