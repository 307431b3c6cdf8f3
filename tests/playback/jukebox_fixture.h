// The jukebox over a small library in a temporary folder: the real ranking run and player on a
// fake device, a view that records the jukebox window, deferred calls turned by the test, and
// a pump that lets the test act at every row the ranking walks. Tracks are named by their song;
// every feature value of a track is its `value`, so the nearest track has the nearest value.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/deferred_call.h"
#include "playback/jukebox.h"
#include "playback/jukebox_view.h"
#include "playlist/row_pause.h"
#include "tests/playback/player_fixture.h"

namespace melodrift::testing {

class RecordingJukeboxView final : public JukeboxView {
 public:
  void ShowJukeboxWindow() override {
    ++show_calls;
    shown = true;
    reject_enabled = false;
    main_window_enabled = false;
  }
  void HideJukeboxWindow() override {
    shown = false;
    main_window_enabled = true;
  }
  void ShowNowPlaying(const std::string& text) override { now_playing = text; }
  void ShowUpNext(const std::string& text) override { up_next = text; }
  void ShowTimeRemaining(const std::string& text) override { time_remaining = text; }
  void AppendPlayed(const std::string& text) override { played.push_back(text); }
  void ClearPlayed() override { played.clear(); }
  void EnableReject(bool enabled) override { reject_enabled = enabled; }
  void EnablePrev(bool enabled) override { prev_enabled = enabled; }
  void SetProgress(int64_t position, int64_t maximum) override {
    progress = position;
    progress_maximum = maximum;
  }
  bool PreviewChecked() override { return preview; }
  bool OppositeChecked() override { return opposite; }
  void OpenPlayLog() override { ++play_log_opened; }
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }

  int show_calls = 0;
  bool shown = false;
  bool main_window_enabled = true;
  std::string now_playing = "Artist & Title";
  std::string up_next = "Artist & Title";
  std::string time_remaining = "0:00";
  std::vector<std::string> played;
  bool reject_enabled = false;
  bool prev_enabled = false;
  int64_t progress = 0;
  int64_t progress_maximum = 0;
  bool preview = false;
  bool opposite = false;
  int play_log_opened = 0;
  std::vector<std::string> statuses;
};

// A progress point (and so an event point) at every row the ranking walks; the walk starts at
// its first possible row and no jitter is drawn.
class EveryRowRandom final : public RandomSource {
 public:
  int64_t Draw(int64_t n) override { return n == 50 ? 49 : 0; }
};

class NoCalcFailures final : public CalcFailureReport {
 public:
  void ReportCalcFailure(int32_t, const std::string&) override { ++failures; }
  int failures = 0;
};

struct JukeboxTrack {
  std::string song;
  int value;  // every feature value
  bool playable = true;
  std::string artist = "Band";
};

class JukeboxTest : public ::testing::Test {
 protected:
  JukeboxTest() {
    tables_.SetFileNames(library_.program_folder());
    LibraryFolder::OpenTables(tables_);
    average_.fill(50);
    settings_.random_level = 1;
    player_.SetAutoMode(&jukebox_);
    pump_.on_events = [this] {
      max_depth_ = std::max(max_depth_, jukebox_.RankingDepth());
      if (on_row) on_row();
    };
  }

  void Store(const std::vector<JukeboxTrack>& tracks) {
    for (const JukeboxTrack& track : tracks) {
      NewTrack t = MakeTrack(track.artist, track.song);
      t.features.fill(track.value);
      tables_.StoreTrack(t);
      rows_[track.song] = tables_.TrackDBF.RecNo();
      songs_[t.filepath] = track.song;
      if (!track.playable) device_.unplayable.insert(t.filepath);
    }
    tables_.ReloadTrackMem();
    tables_.TrackDBF.First();
  }

  // Play with the table on this track ("Auto" is checked at start).
  void PlayFrom(const std::string& song) {
    tables_.TrackDBF.Go(rows_.at(song));
    player_.PlayButtonClick();
  }
  // The countdown reaches 0 at the next tick.
  void EndTrack() {
    device_.position = device_.Length();
    player_.Timer2Timer();
  }
  // Runs deferred calls until none is left (a bounded number of turns).
  void RunTurns() {
    for (int turn = 0; turn < 1000 && !turns_.Idle(); ++turn) turns_.RunNextTurn();
    ASSERT_TRUE(turns_.Idle());
  }
  std::string Playing() const {
    if (!device_.open_file) return "";
    auto it = songs_.find(*device_.open_file);
    return it != songs_.end() ? it->second : "?";
  }
  std::vector<std::string> Opened() const {
    std::vector<std::string> songs;
    for (const std::string& path : device_.opened) songs.push_back(songs_.at(path));
    return songs;
  }
  // The play log as (song, IDist) in its order.
  std::vector<std::pair<std::string, int64_t>> PlayLog() const {
    std::vector<std::pair<std::string, int64_t>> log;
    for (int64_t r = 1; r <= dmod_.PlayList.RecordCount(); ++r) {
      const CandidateRow& row = dmod_.PlayList.Row(r);
      log.emplace_back(TrimTrailing(row.Song), row.IDist);
    }
    return log;
  }
  std::vector<std::string> AutoListSongs() const {
    std::vector<std::string> songs;
    for (int64_t r = 1; r <= dmod_.AutoList.RecordCount(); ++r) {
      songs.push_back(TrimTrailing(dmod_.AutoList.Row(r).Song));
    }
    return songs;
  }
  static std::string Text(const std::string& song) { return "Band - " + song; }

  ScopedThrowingTableErrors throwing_;
  LibraryFolder library_;
  LibraryTables tables_;
  LibraryAverage average_{};
  TDMod dmod_;
  SpectrumCache spectra_{tables_};
  FixedPlaylistSettings settings_;
  EveryRowRandom random_;
  ScriptedPump pump_;
  NoRowPause pause_;
  NoPlaylistProgress progress_;
  NoJukeboxWindow no_window_;
  PlayHistory history_;
  NoCalcFailures failures_;
  RankingRun run_{tables_, average_, dmod_, spectra_, settings_, random_, pump_, pause_,
                  RankingRoles{progress_, no_window_, history_, failures_}};
  TrackNavigator navigator_{tables_.TrackDBF, history_, random_, pump_};
  FakePlayerDevice device_;
  RecordingPlayerView player_view_;
  PlayerControl player_{tables_.TrackDBF, device_,        history_, navigator_,
                        settings_,        run_.Control(), pump_,    player_view_};
  ManualTurns turns_;
  RecordingJukeboxView view_;
  Jukebox jukebox_{tables_, dmod_, run_, history_, player_, turns_, view_};
  // Runs at every row the ranking walks (and where it lets events run at its end).
  std::function<void()> on_row;
  int max_depth_ = 0;

 private:
  std::map<std::string, int64_t> rows_;
  std::map<std::string, std::string> songs_;
};

}  // namespace melodrift::testing
