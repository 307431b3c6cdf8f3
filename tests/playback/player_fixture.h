// The player over a small library in a temporary folder: a fake device whose clock the test
// sets, a view that records what the window would show, and random draws the test scripts.
// Rows are named by a key (the song unless the track says otherwise).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/event_pump.h"
#include "base/random_source.h"
#include "device/media_error.h"
#include "playback/play_history.h"
#include "playback/player_control.h"
#include "playback/player_device.h"
#include "playback/player_view.h"
#include "playback/track_navigator.h"
#include "playlist/playlist_settings.h"
#include "playlist/ranking_control.h"
#include "tests/support/library_fixture.h"

namespace melodrift::testing {

inline constexpr int64_t kDefaultLength = 200000;

// Opens what it is given unless the test marked the path unplayable; the position is what
// the test sets (or the last Seek). Records every call.
class FakePlayerDevice final : public PlayerDevice {
 public:
  void Open(const std::string& file) override {
    calls.push_back("Open " + file);
    if (unplayable.count(file) > 0) throw MediaError("Cannot play \"" + file + "\"");
    open_file = file;
    position = 0;
    opened.push_back(file);
  }
  void Close() override {
    calls.push_back("Close");
    open_file.reset();
  }
  void Play() override { calls.push_back("Play"); }
  void Stop() override { calls.push_back("Stop"); }
  void PauseToggle() override {
    if (!open_file) throw MediaError("No MCI device open");
    calls.push_back("PauseToggle");
  }
  void Seek(int64_t to) override {
    calls.push_back("Seek " + std::to_string(to));
    position = to;
  }
  int64_t Length() const override {
    if (!open_file) return 0;
    auto it = lengths.find(*open_file);
    return it != lengths.end() ? it->second : kDefaultLength;
  }
  int64_t Position() const override { return position; }

  std::map<std::string, int64_t> lengths;
  std::set<std::string> unplayable;
  std::optional<std::string> open_file;
  int64_t position = 0;
  std::vector<std::string> calls;
  std::vector<std::string> opened;  // files that opened, in order
};

// The window as the player left it, and the reports it received.
class RecordingPlayerView final : public PlayerView {
 public:
  void SetTimerRunning(bool running) override { timer_running = running; }
  void ShowTransport(const TransportButtons& enabled) override { transport = enabled; }
  void ShowSeekBar(const SeekBar& bar) override {
    seek_bar = bar;
    if (on_seek_bar) on_seek_bar(bar);
  }
  void FocusSeekBar() override {}
  void ShowRemaining(const std::string& text) override { remaining = text; }
  void ShowModes(bool auto_box, bool random_box) override {
    auto_checked = auto_box;
    random_checked = random_box;
  }
  void ReportPlayFailure(int32_t unique_id, const std::string& path) override {
    failure_ids.push_back(unique_id);
    failure_paths.push_back(path);
  }
  void ShowDeviceError(const std::string& text) override { device_errors.push_back(text); }

  bool timer_running = false;
  TransportButtons transport;
  SeekBar seek_bar;
  std::string remaining;
  bool auto_checked = true;
  bool random_checked = false;
  std::vector<int32_t> failure_ids;
  std::vector<std::string> failure_paths;
  std::vector<std::string> device_errors;
  // What a slider does when its value is set: the window may call back into the player.
  std::function<void(const SeekBar&)> on_seek_bar;
};

// Draws the scripted rows (record numbers) first; then walks all rows round and round, so
// that a search which must end does end.
class ScriptedRandom final : public RandomSource {
 public:
  int64_t Draw(int64_t n) override {
    ++draws;
    if (!rows.empty()) {
      const int64_t row = rows.front();
      rows.pop_front();
      return row - 1;
    }
    return n > 0 ? fallback_++ % n : 0;
  }
  std::deque<int64_t> rows;
  int draws = 0;

 private:
  int64_t fallback_ = 0;
};

// Lets the test act where the player lets events run, as a user's input would.
class ScriptedPump final : public EventPump {
 public:
  void ProcessEvents() override {
    ++calls;
    if (on_events) on_events();
  }
  int calls = 0;
  std::function<void()> on_events;
};

struct Track {
  Track(std::string artist_name, std::string song_name, bool can_play = true,
        int32_t stored_seconds = 200, int64_t device_length = kDefaultLength,
        std::string row_key = "")
      : artist(std::move(artist_name)),
        song(std::move(song_name)),
        playable(can_play),
        seconds(stored_seconds),
        length(device_length),
        key(std::move(row_key)) {}

  std::string artist;
  std::string song;
  bool playable;
  int32_t seconds;
  int64_t length;
  std::string key;  // for a second row of one song; else the song names the row
};

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    tables_.SetFileNames(library_.program_folder());
    LibraryFolder::OpenTables(tables_);
  }

  // Stores the tracks in this order (record numbers 1, 2, ...); the grid's first row becomes
  // current and the row bounds are set.
  void Store(const std::vector<Track>& tracks) {
    for (const Track& track : tracks) {
      const std::string key = track.key.empty() ? track.song : track.key;
      NewTrack t = MakeTrack(track.artist, track.song);
      t.filepath = "/music/" + track.artist + "/" + key + ".mp3";
      t.seconds = track.seconds;
      tables_.StoreTrack(t);
      rows_[key] = tables_.TrackDBF.RecNo();
      keys_[t.filepath] = key;
      paths_[key] = t.filepath;
      device_.lengths[t.filepath] = track.length;
      if (!track.playable) device_.unplayable.insert(t.filepath);
    }
    const std::vector<int64_t> order = tables_.TrackDBF.RecNosInOrder();
    if (!order.empty()) player_.SetRowBounds(order.front(), order.back());
    tables_.TrackDBF.First();
  }

  int64_t Row(const std::string& key) const { return rows_.at(key); }
  const std::string& Path(const std::string& key) const { return paths_.at(key); }
  void SetUnplayable(const std::vector<std::string>& keys) {
    device_.unplayable.clear();
    for (const std::string& key : keys) device_.unplayable.insert(Path(key));
  }
  void GoTo(const std::string& key) { tables_.TrackDBF.Go(Row(key)); }
  void Draw(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) random_.rows.push_back(Row(key));
  }
  std::string KeyOfPath(const std::string& path) const {
    auto it = keys_.find(path);
    return it != keys_.end() ? it->second : "?" + path;
  }
  std::vector<std::string> Keys(const std::vector<std::string>& paths) const {
    std::vector<std::string> keys;
    for (const std::string& path : paths) keys.push_back(KeyOfPath(path));
    return keys;
  }
  // The track on the device, or "" when none is open.
  std::string NowPlaying() const {
    return device_.open_file ? KeyOfPath(*device_.open_file) : std::string();
  }
  std::vector<std::string> Opened() const { return Keys(device_.opened); }
  std::vector<std::string> Reported() const { return Keys(view_.failure_paths); }
  std::vector<std::string> HistoryKeys() const {
    std::vector<std::string> keys;
    for (int64_t recno : history_.UsedBox()) {
      for (const auto& [key, row] : rows_) {
        if (row == recno) keys.push_back(key);
      }
    }
    return keys;
  }
  // Next in random mode, with the draw scripted.
  void PickAtRandom(const std::string& key) {
    Draw({key});
    player_.FFButtonClick();
  }

  // The state in which a chain of failures, or Stop, leaves the player and the window.
  void ExpectStopped() const {
    EXPECT_FALSE(device_.open_file.has_value());
    EXPECT_FALSE(view_.timer_running);
    EXPECT_FALSE(view_.transport.pause);
    EXPECT_FALSE(view_.transport.stop);
    EXPECT_FALSE(view_.seek_bar.enabled);
    EXPECT_EQ(view_.seek_bar.position, 0);
    EXPECT_EQ(view_.remaining, "-:--");
  }

  ScopedThrowingTableErrors throwing_;
  LibraryFolder library_;
  LibraryTables tables_;
  PlayHistory history_;
  ScriptedRandom random_;
  ScriptedPump pump_;
  TrackNavigator navigator_{tables_.TrackDBF, history_, random_, pump_};
  FixedPlaylistSettings settings_;
  RankingControl ranking_;
  FakePlayerDevice device_;
  RecordingPlayerView view_;
  PlayerControl player_{tables_.TrackDBF, device_,  history_, navigator_,
                        settings_,        ranking_, pump_,    view_};

 private:
  std::map<std::string, int64_t> rows_;
  std::map<std::string, std::string> keys_;
  std::map<std::string, std::string> paths_;
};

}  // namespace melodrift::testing
