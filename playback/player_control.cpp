/*
 * Runs the main window's player: it opens and plays tracks on the device, drives the tick that
 * moves the seek bar and the remaining time, steps Next and Prev through the TrackNavigator and
 * maps the transport keys. While Jukebox() is true, Play, Next, Prev, each tick and the end of a
 * track go to the AutoMode instead. failed_ collects the rows that could not be opened since the
 * last Play, Next or Prev, and Skip stops when it meets one of them again. timer_tick_ marks the
 * seek-bar moves made by the tick, so TrackBar1Change does not seek on them.
 */
#include "playback/player_control.h"

#include "device/media_error.h"
#include "library/dbf_field.h"
#include "library/library_tables.h"

namespace melodrift {

namespace {

constexpr char kNoTime[] = "-:--";
// "<" and ">" move the seek bar by this part of the track.
constexpr int64_t kSeekSteps = 50;

}  // namespace

PlayerControl::PlayerControl(TTzDbf& tracks, PlayerDevice& device, PlayHistory& history,
                             TrackNavigator& navigator, const PlaylistSettings& settings,
                             RankingControl& ranking, EventPump& pump, PlayerView& view)
    : tracks_(tracks),
      device_(device),
      history_(history),
      navigator_(navigator),
      settings_(settings),
      ranking_(ranking),
      pump_(pump),
      view_(view) {}

void PlayerControl::SetRowBounds(int64_t first_recno, int64_t last_recno) {
  first_recno_ = first_recno;
  last_recno_ = last_recno;
}

// ---------------------------------------------------------------- play

void PlayerControl::PlayButtonClick() {
  // Each Play starts a new chain of failures.
  failed_.clear();
  if (Jukebox()) {
    SetTimer(false);
    auto_mode_->AutoPlayClick();
    return;
  }
  if (tracks_.RecNo() == 0) {
    SetTimer(false);  // an empty library: nothing to play
    return;
  }
  if (PlayCurrentRow()) return;
  failed_.insert(tracks_.RecNo());
  // A row that fails is recorded, and the player moves on in the last direction used until a row
  // plays or navigation ends.
  Skip(play_forward_ ? Direction::kForward : Direction::kBackward);
}

bool PlayerControl::PlayCurrentRow() {
  SetTimer(false);
  // The artist NextAtRandom must match under the Same filter; it stays empty under any other
  // filter.
  same_artist_ = settings_.ArtistFilter() == ArtistFilter::kSame
                     ? TrimTrailing(tracks_.FieldText("artist"))
                     : std::string();
  // The previous track is closed before the new one opens, and now_playing_ is empty until the new
  // one plays.
  CloseDevice();
  const std::string path = TrimTrailing(tracks_.FieldText("filepath"));
  try {
    device_.Open(path);
    clock_.Start(device_.Length(), tracks_.FieldInt("seconds"));
    device_.Play();
  } catch (const MediaError&) {
    view_.ReportPlayFailure(tracks_.FieldInt("unique_id"), path);
    return false;
  }
  now_playing_ = LibraryTables::ReadTrackRow(tracks_);
  SetTimer(true);
  seek_ = SeekBar{device_.Length(), 0, true};
  ShowSeekBar();
  view_.FocusSeekBar();
  transport_ = TransportButtons{true, true, true, true};
  view_.ShowTransport(transport_);
  return true;
}

// Unlike PlayCurrentRow it reports no failure, and it leaves the seek bar's enabled flag and every
// button but Stop as they were.
bool PlayerControl::StartJukeboxTrack(const std::string& path, int32_t seconds) {
  SetTimer(false);
  CloseDevice();
  try {
    device_.Open(path);
    clock_.Start(device_.Length(), seconds);
    device_.Play();
  } catch (const MediaError&) {
    return false;
  }
  now_playing_ = LibraryTables::ReadTrackRow(tracks_);
  SetTimer(true);
  seek_.maximum = device_.Length();
  seek_.position = 0;
  ShowSeekBar();
  transport_.stop = true;
  view_.ShowTransport(transport_);
  return true;
}

void PlayerControl::RestartTrack() {
  try {
    device_.Seek(0);
    device_.Play();
  } catch (const MediaError& e) {
    view_.ShowDeviceError(e.what());
  }
}

void PlayerControl::FFButtonClick() {
  failed_.clear();
  if (Jukebox()) {
    SetTimer(false);
    play_forward_ = true;
    auto_mode_->AutoNext();
    return;
  }
  Skip(Direction::kForward);
}

void PlayerControl::RewButtonClick() {
  failed_.clear();
  if (Jukebox()) {
    play_forward_ = false;
    auto_mode_->AutoPrev();
    return;
  }
  Skip(Direction::kBackward);
}

void PlayerControl::Skip(Direction direction) {
  // Next always halts the tick; Prev only when it moves.
  if (direction == Direction::kForward) SetTimer(false);
  for (;;) {
    const NavigationStep step = Move(direction);
    if (step.kind == NavigationStep::Kind::kNothing) {
      // When earlier rows in this chain failed, the player ends stopped with no track loaded.
      if (!failed_.empty()) EndFailureChain();
      return;
    }
    // A Prev at the start of the history does nothing, so it sets no direction either.
    play_forward_ = direction == Direction::kForward;
    SetTimer(false);
    if (step.kind == NavigationStep::Kind::kStopAndClose) {
      if (!failed_.empty()) {
        EndFailureChain();
      } else {
        device_.Stop();
        CloseDevice();
      }
      return;
    }
    const int64_t row = tracks_.RecNo();
    if (failed_.count(row) > 0) {
      EndFailureChain();  // back at a row that failed: nothing new can play this way
      return;
    }
    if (PlayCurrentRow()) {
      // Only a new random pick extends the history; steps back through it and along the grid do
      // not.
      if (step.new_pick) {
        history_.Append(row, CurrentSongText(tracks_), TrimTrailing(tracks_.FieldText("artist")));
      }
      return;
    }
    // The loop then asks the navigator again in the same direction.
    failed_.insert(row);
  }
}

NavigationStep PlayerControl::Move(Direction direction) {
  if (random_) {
    return direction == Direction::kForward
               ? navigator_.NextAtRandom(same_artist_, settings_.ArtistFilter(), failed_)
               : navigator_.PrevInHistory();
  }
  return direction == Direction::kForward ? navigator_.NextInGridOrder()
                                          : navigator_.PrevInGridOrder();
}

void PlayerControl::CloseDevice() {
  device_.Close();
  now_playing_.reset();
}

void PlayerControl::EndFailureChain() {
  device_.Stop();
  CloseDevice();
  SetTimer(false);
  seek_.position = 0;
  seek_.enabled = false;
  ShowSeekBar();
  transport_.pause = false;
  transport_.stop = false;
  view_.ShowTransport(transport_);
  view_.ShowRemaining(kNoTime);
}

// ---------------------------------------------------------------- pause, stop, tick, seek

void PlayerControl::PauseButtonClick() {
  try {
    device_.PauseToggle();
  } catch (const MediaError& e) {
    view_.ShowDeviceError(e.what());
  }
}

void PlayerControl::StopButtonClick() {
  seek_.position = 0;
  // Stopping ends the sequence: the used lists empty, so the next random or jukebox pick starts
  // afresh.
  history_.ClearUsed();
  play_forward_ = true;
  device_.Stop();
  CloseDevice();
  SetTimer(false);
  transport_.pause = false;
  transport_.stop = false;
  view_.ShowTransport(transport_);
  seek_.enabled = false;
  ShowSeekBar();
  view_.ShowRemaining(kNoTime);
}

void PlayerControl::Timer2Timer() {
  timer_tick_ = true;
  const int64_t position = device_.Position();
  seek_.position = position;
  ShowSeekBar();
  view_.ShowRemaining(clock_.RemainingText(position));
  if (Jukebox()) {
    auto_mode_->AutoTick(clock_.RemainingText(position));
    // The tick is halted before the handover, so AutoTrackEnded is reported only once per track.
    if (clock_.RemainingSeconds(position) <= 0) {
      SetTimer(false);
      auto_mode_->AutoTrackEnded();
    }
  } else if (clock_.RemainingSeconds(position) <= 0) {
    ranking_.Cancel();  // a ranking under way stops
    SetTimer(false);
    FFButtonClick();
  }
  // The tick's own moves are done: a drag that runs now is the user's and must seek.
  timer_tick_ = false;
  // Pending events run here with timer_tick_ already false, so a drag handled now seeks.
  pump_.ProcessEvents();
}

void PlayerControl::TrackBar1Change(int64_t position) {
  seek_.position = position;
  // Moves made by the tick only update the position; a user's drag stops playback, seeks and plays
  // again.
  if (timer_tick_) return;
  device_.Stop();
  device_.Seek(position);
  device_.Play();
}

void PlayerControl::MoveSeekBar(int64_t position) {
  seek_.position = position;
  ShowSeekBar();
  TrackBar1Change(position);
}

// ---------------------------------------------------------------- boxes and keys

void PlayerControl::AutoBoxClick(bool checked) {
  auto_ = checked;
  view_.ShowModes(auto_, random_);
  // Auto and Random exclude each other. RandomBoxClick(false) cannot call back here, because it
  // does so only when checked.
  if (checked && random_) {
    random_ = false;
    view_.ShowModes(auto_, random_);
    RandomBoxClick(false);
  }
}

void PlayerControl::RandomBoxClick(bool checked) {
  random_ = checked;
  view_.ShowModes(auto_, random_);
  transport_.next = true;
  transport_.prev = true;
  // In grid order, Next is off on the last row and Prev on the first, using the bounds given to
  // SetRowBounds.
  if (!checked) {
    const int64_t row = tracks_.RecNo();
    if (row == last_recno_) transport_.next = false;
    if (row == first_recno_) transport_.prev = false;
  }
  view_.ShowTransport(transport_);
  if (checked && auto_) {
    auto_ = false;
    view_.ShowModes(auto_, random_);
    AutoBoxClick(false);
  }
}

bool PlayerControl::FormKeyPress(char key) {
  const int64_t step = seek_.maximum / kSeekSteps;
  switch (key) {
    case 'x':
    case 'X':
      // Each key below is taken even when its button is disabled and nothing happens.
      PlayButtonClick();  // Play is never disabled
      return true;
    case 'b':
    case 'B':
      if (transport_.next) FFButtonClick();
      return true;
    case 'v':
    case 'V':
      if (transport_.stop) StopButtonClick();
      return true;
    case 'c':
    case 'C':
      if (transport_.pause) PauseButtonClick();
      return true;
    case 'z':
    case 'Z':
      if (transport_.prev) RewButtonClick();
      return true;
    case '<':
      // Only a full step back is made: from 150 with a step of 100 it goes to 50, from 80 it does
      // not move.
      if (step < seek_.position) MoveSeekBar(seek_.position - step);
      return true;
    case '>':
      // Needs playback under way (a position above 0) and more than a full step left before the
      // end.
      if (0 < seek_.position && seek_.position < seek_.maximum - step) {
        MoveSeekBar(seek_.position + step);
      }
      return true;
    default:
      return false;
  }
}

void PlayerControl::SetTimer(bool running) {
  // The flag and the view's timer are set together, so they never disagree.
  timer_running_ = running;
  view_.SetTimerRunning(running);
}

void PlayerControl::ShowSeekBar() {
  view_.ShowSeekBar(seek_);
}

}  // namespace melodrift
