// The main window's player: Play, Pause, Stop, Next and Prev, the one-second position tick
// with the remaining time, seeking, the "Auto" and "Random" boxes and the playback keys. It
// plays the track table's current row on one device, walks the table in the grid's order or
// at random with a history, and writes the window through a PlayerView.
//
// A row that cannot be played is reported and the player goes on in the current direction;
// such a chain of retries ends (the player stopped, state Stopped) when it comes back to a row
// that already failed in it, or when no row is left to choose.
//
// While "Auto" is checked, Play, Next, Prev and the end of a track go to the jukebox (an
// AutoMode), which starts its tracks here; without one, "Auto" plays in the grid's order.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "base/event_pump.h"
#include "device/track_clock.h"
#include "playback/auto_mode.h"
#include "library/library_tables.h"
#include "library/tz_dbf.h"
#include "playback/play_history.h"
#include "playback/player_device.h"
#include "playback/player_view.h"
#include "playback/track_navigator.h"
#include "playlist/playlist_settings.h"
#include "playlist/ranking_control.h"

namespace melodrift {

class PlayerControl {
 public:
  PlayerControl(TTzDbf& tracks, PlayerDevice& device, PlayHistory& history,
                TrackNavigator& navigator, const PlaylistSettings& settings,
                RankingControl& ranking, EventPump& pump, PlayerView& view);

  // Handlers.
  void PlayButtonClick();
  void PauseButtonClick();
  void StopButtonClick();
  void FFButtonClick();   // Next
  void RewButtonClick();  // Prev
  void Timer2Timer();
  // The seek bar moved to `position` (a drag or a key); the tick's own moves do not seek.
  void TrackBar1Change(int64_t position);
  void AutoBoxClick(bool checked);
  void RandomBoxClick(bool checked);
  // A typed character (not while the search box has the focus); true when it is one of the
  // player's keys, which no control should then see, acted on or not.
  bool FormKeyPress(char key);

  // The jukebox that takes over while "Auto" is checked (none: grid order).
  void SetAutoMode(AutoMode* jukebox) { auto_mode_ = jukebox; }

  // The jukebox starts the track table's current row (`path` trimmed): the device opens and
  // plays it, the tick runs, the seek bar's maximum is its length at position 0 and Stop is
  // enabled; the seek bar and the other buttons stay as they are. False when it cannot be
  // played (nothing is reported).
  bool StartJukeboxTrack(const std::string& path, int32_t seconds);
  // The jukebox's Play: the track again from its beginning; the tick runs on.
  void RestartTrack();

  // The row numbers of the first and the last row in the grid's order; taken again whenever
  // the track table's rows change.
  void SetRowBounds(int64_t first_recno, int64_t last_recno);

  bool PlayForward() const { return play_forward_; }
  bool TimerTick() const { return timer_tick_; }
  bool TimerRunning() const { return timer_running_; }
  int64_t UnitsPerSecond() const { return clock_.UnitsPerSecond(); }
  const std::string& SameArtist() const { return same_artist_; }
  const TransportButtons& Transport() const { return transport_; }
  const SeekBar& Seek() const { return seek_; }
  bool AutoChecked() const { return auto_; }
  bool RandomChecked() const { return random_; }
  int64_t FirstRecNo() const { return first_recno_; }
  int64_t LastRecNo() const { return last_recno_; }
  // The track the device has open, as its row read when it started (the grid's current row
  // may move on meanwhile); none once the device is closed.
  const std::optional<TrackRow>& NowPlaying() const { return now_playing_; }

 private:
  enum class Direction { kForward, kBackward };

  // Plays the current row; false (after reporting it) when it cannot be played.
  bool PlayCurrentRow();
  // Moves and plays in `direction` until a row plays or the chain must end.
  void Skip(Direction direction);
  NavigationStep Move(Direction direction);
  // The end of a chain of failures: stopped and closed, as after Stop but with the used lists
  // and the direction kept.
  void EndFailureChain();
  void SetTimer(bool running);
  void CloseDevice();
  bool Jukebox() const { return auto_ && auto_mode_ != nullptr; }
  void ShowSeekBar();
  void MoveSeekBar(int64_t position);

  TTzDbf& tracks_;
  PlayerDevice& device_;
  PlayHistory& history_;
  TrackNavigator& navigator_;
  const PlaylistSettings& settings_;
  RankingControl& ranking_;
  EventPump& pump_;
  PlayerView& view_;
  AutoMode* auto_mode_ = nullptr;

  TrackClock clock_;
  bool play_forward_ = true;
  bool timer_tick_ = false;
  bool timer_running_ = false;
  bool auto_ = true;
  bool random_ = false;
  std::string same_artist_;
  TransportButtons transport_;
  SeekBar seek_;
  int64_t first_recno_ = 0;
  int64_t last_recno_ = 0;
  std::set<int64_t> failed_;  // rows that failed in the running chain of retries
  std::optional<TrackRow> now_playing_;
};

}  // namespace melodrift
