// The play history and the tracks already played: UsedBox (the track table's row numbers in
// play order, which Next and Prev step through in random and jukebox mode), UsedSong
// ("artist - song") and UsedArtist, appended together for every new pick, and HistoryPos, the
// number of entries up to and including the track now playing. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "playlist/ranking_roles.h"

namespace melodrift {

class PlayHistory final : public PlayedTracks {
 public:
  // A track started as a new pick: its row, song text and trimmed artist are appended and it
  // becomes the last entry.
  void Append(int64_t recno, const std::string& artist_and_song, const std::string& artist);

  int HistoryPos() const { return history_pos_; }
  bool CanStepBack() const { return history_pos_ > 1; }
  bool CanStepForward() const { return history_pos_ < static_cast<int>(used_box_.size()); }
  // Moves HistoryPos back or forward by one and returns the row of that entry. Only when
  // CanStepBack or CanStepForward.
  int64_t StepBack();
  int64_t StepForward();

  bool SongUsed(const std::string& artist_and_song) const override;
  bool ArtistUsed(const std::string& artist) const override;
  // Empties the lists (and, through `on_cleared`, the jukebox's played list); HistoryPos 0.
  void ClearUsed() override;
  std::function<void()> on_cleared;

  const std::vector<int64_t>& UsedBox() const { return used_box_; }
  const std::vector<std::string>& UsedSong() const { return used_song_; }
  const std::vector<std::string>& UsedArtist() const { return used_artist_; }

 private:
  std::vector<int64_t> used_box_;
  std::vector<std::string> used_song_;
  std::vector<std::string> used_artist_;
  // The same texts for the lookups a ranking makes for every row.
  std::unordered_set<std::string> song_set_;
  std::unordered_set<std::string> artist_set_;
  int history_pos_ = 0;
};

}  // namespace melodrift
