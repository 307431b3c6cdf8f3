#include "playback/jukebox.h"

#include "base/scope_exit.h"
#include "library/dbf_field.h"
#include "playback/track_navigator.h"

namespace melodrift {

Jukebox::Jukebox(LibraryTables& tables, TDMod& dmod, RankingRun& run, PlayHistory& history,
                 PlayerControl& player, EventLoopTurns& loop, JukeboxView& view)
    : tables_(tables),
      dmod_(dmod),
      run_(run),
      history_(history),
      player_(player),
      view_(view),
      advance_call_(loop, [this] { AdvanceTurn(); }),
      prev_call_(loop, [this] { PrevTurn(); }) {
  run_.SetJukebox(*this);
  history_.on_cleared = [this] { view_.ClearPlayed(); };
}

// ---------------------------------------------------------------- a track starts

void Jukebox::AutoPlayClick() {
  TTzDbf& tracks = tables_.TrackDBF;
  if (tracks.RecNo() == 0) return;  // an empty library: nothing to play
  // This start answers every Next or Prev that waited.
  advance_call_.Cancel();
  prev_call_.Cancel();
  advance_due_ = false;
  advance_on_proposal_ = false;
  prev_due_ = false;

  if (history_.UsedBox().empty()) StartSequence();
  RecordInPlayLog();
  const int64_t row = tracks.RecNo();
  const std::string text = CurrentSongText(tracks);
  history_.Append(row, text, TrimTrailing(tracks.FieldText("artist")));
  run_.Control().SetJukeboxRanking(true);
  run_.Control().SetSeedIsAverage(false);
  phase_ = Phase::kRanking;
  view_.ShowNowPlaying(text);
  view_.AppendPlayed(text);
  ClearProposal();

  if (!player_.StartJukeboxTrack(TrimTrailing(tracks.FieldText("filepath")),
                                 tracks.FieldInt("seconds"))) {
    failed_rows_.insert(row);
    TrackFailed();
    return;
  }
  failed_rows_.clear();
  Rank();
}

void Jukebox::StartSequence() {
  view_.ShowJukeboxWindow();
  play_log_count_ = 0;
  dmod_.PlayList.CloseView();
  dmod_.PlayList.DeleteAll();
  // Include flags edited since the copy was loaded count from this sequence on.
  tables_.ReloadTrackMemIfStale();
}

void Jukebox::RecordInPlayLog() {
  TTzDbf& tracks = tables_.TrackDBF;
  const int32_t unique_id = tracks.FieldInt("unique_id");
  // A replay (Prev) keeps the track's first entry: the log holds each track once, in the
  // order in which they first played.
  if (dmod_.PlayList.Contains(unique_id)) return;
  dmod_.PlayList.Insert(CandidateRow{unique_id, play_log_count_, tracks.FieldText("artist"),
                                     tracks.FieldText("song"), tracks.FieldText("filepath"),
                                     tracks.FieldInt("seconds")});
  ++play_log_count_;
}

void Jukebox::Rank() {
  ++ranking_depth_;
  {
    ScopeExit leave([this] { --ranking_depth_; });
    run_.Run();
  }
  if (phase_ == Phase::kRanking) phase_ = Phase::kRanked;
  // Next was asked and the ranking ended without any proposal (the library is exhausted):
  // the advance goes ahead and plays the track on which the table stands.
  if (advance_on_proposal_ && run_.Control().RankingDone()) {
    advance_on_proposal_ = false;
    advance_due_ = true;
  }
  if (prev_due_) {
    advance_due_ = false;
    phase_ = Phase::kAdvancing;
    prev_call_.Schedule();
  } else if (advance_due_) {
    ScheduleAdvance();
  }
}

void Jukebox::TrackFailed() {
  // The proposal that led here, normally the track that failed, goes; its runner-up plays.
  NoButtonClick();
  if (!has_proposal_) {
    StopForNothingPlayable();
    return;
  }
  ScheduleAdvance();  // on the next turn, so that a run of failures never deepens the stack
}

void Jukebox::StopForNothingPlayable() {
  QuitButtonClick();
  view_.ShowStatus(kJukeboxNothingPlayable);
}

// ---------------------------------------------------------------- next and prev

void Jukebox::AutoNext() {
  view_.EnablePrev(true);
  if (ranking_depth_ > 0) {
    // A ranking runs (this Next came through its events): it ends first and then plays.
    RequestAdvance();
    return;
  }
  // Without a proposal (the library is exhausted) the track on which the table stands plays
  // again, as the first of a new sequence.
  if (has_proposal_) tables_.GoToTrack(run_.NextTrackID());
  if (failed_rows_.count(tables_.TrackDBF.RecNo()) > 0) {
    StopForNothingPlayable();
    return;
  }
  player_.PlayButtonClick();
}

void Jukebox::AutoPrev() {
  if (!history_.CanStepBack()) return;  // the track plays on
  if (ranking_depth_ > 0) {
    // The running ranking ends as a cancellation; the replay starts once it has returned.
    run_.Control().Cancel();
    prev_due_ = true;
    return;
  }
  StepBack();
}

void Jukebox::StepBack() {
  if (!history_.CanStepBack()) return;
  tables_.TrackDBF.Go(history_.StepBack());
  player_.PlayButtonClick();
}

void Jukebox::RequestAdvance() {
  if (has_proposal_) {
    run_.Control().RequestAdvance();
  } else {
    advance_on_proposal_ = true;
  }
}

void Jukebox::ScheduleAdvance() {
  advance_due_ = true;
  phase_ = Phase::kAdvancing;
  advance_call_.Schedule();
}

void Jukebox::AdvanceTurn() {
  // Still inside a ranking (events run by a pump): Rank schedules this again when it returns.
  if (ranking_depth_ > 0 || !advance_due_) return;
  advance_due_ = false;
  player_.FFButtonClick();
}

void Jukebox::PrevTurn() {
  if (ranking_depth_ > 0 || !prev_due_) return;
  prev_due_ = false;
  StepBack();
}

// ---------------------------------------------------------------- the player's tick

void Jukebox::AutoTick(const std::string& remaining) {
  view_.ShowTimeRemaining(remaining);
}

void Jukebox::AutoTrackEnded() {
  if (ranking_depth_ > 0) {
    RequestAdvance();
  } else {
    ScheduleAdvance();  // not inside the tick, which lets events run after it
  }
}

// ---------------------------------------------------------------- the window's controls

void Jukebox::PlayButtonClick() {
  pause_tag_ = 0;  // playing again from the start ends a pause
  player_.RestartTrack();
}

void Jukebox::NextButtonClick() {
  if (ranking_depth_ > 0) {
    RequestAdvance();
  } else {
    player_.FFButtonClick();
  }
}

void Jukebox::PrevButtonClick() {
  player_.RewButtonClick();
}

void Jukebox::PauseButtonClick() {
  pause_tag_ = 1 - pause_tag_;
  player_.PauseButtonClick();
}

void Jukebox::QuitButtonClick() {
  advance_call_.Cancel();
  prev_call_.Cancel();
  advance_due_ = false;
  advance_on_proposal_ = false;
  prev_due_ = false;
  player_.StopButtonClick();  // its ClearUsed empties the played list too
  run_.Control().Cancel();
  pause_tag_ = 0;
  failed_rows_.clear();
  phase_ = Phase::kOff;
  view_.HideJukeboxWindow();
}

void Jukebox::NoButtonClick() {
  const RankingControl::RejectScope busy = run_.Control().BeginReject();
  TCandidateTable& list = dmod_.AutoList;
  list.OpenView();
  list.First();
  if (list.RecordCount() > 0) {
    list.DeleteCurrent();
    list.First();
  }
  if (list.RecordCount() == 0) {
    ClearProposal();  // nothing left to offer: "Up Next" empty until the ranking finds one
    return;
  }
  const CandidateRow& runner_up = list.Current();
  run_.ReplaceProposal(static_cast<int32_t>(runner_up.IDist), runner_up.Unique_ID);
  has_proposal_ = true;
  view_.ShowUpNext(TrimTrailing(runner_up.Artist) + " - " + TrimTrailing(runner_up.Song));
}

void Jukebox::WriteButtonClick() {
  if (pause_tag_ == 0) PauseButtonClick();
  pause_tag_ = 1;
  view_.OpenPlayLog();
}

void Jukebox::PlayLogHidden() {
  // After Quit (or the program's end) there is nothing to resume.
  if (phase_ == Phase::kOff || pause_tag_ == 0) return;
  PauseButtonClick();
}

bool Jukebox::FormKeyPress(char key) {
  switch (key) {
    case 'x':
    case 'X':
      PlayButtonClick();
      return true;
    case 'b':
    case 'B':
      NextButtonClick();
      return true;
    case 'z':
    case 'Z':
      PrevButtonClick();
      return true;
    case 'c':
    case 'C':
      PauseButtonClick();
      return true;
    case 'v':
    case 'V':
      QuitButtonClick();
      return true;
    case '<':
    case '>':
      return player_.FormKeyPress(key);  // the seek bar, as in the main window
    default:
      return false;
  }
}

void Jukebox::ClearProposal() {
  has_proposal_ = false;
  run_.ReplaceProposal(NoDistance, 0);
  view_.ShowUpNext("");
  view_.EnableReject(false);
}

// ---------------------------------------------------------------- the ranking's reports

void Jukebox::SetJukeboxProgress(int64_t position, int64_t maximum) {
  view_.SetProgress(position, maximum);
}

void Jukebox::ProposeNextTrack(const std::string& artist_and_song) {
  has_proposal_ = true;
  view_.ShowUpNext(artist_and_song);
  view_.EnableReject(true);
  if (advance_on_proposal_) {
    advance_on_proposal_ = false;
    run_.Control().RequestAdvance();
  }
}

bool Jukebox::OppositeChecked() {
  return view_.OppositeChecked();
}

bool Jukebox::PreviewChecked() {
  return view_.PreviewChecked();
}

void Jukebox::JukeboxNext() {
  ScheduleAdvance();  // runs once the ranking has returned, however often it is asked
}

}  // namespace melodrift
