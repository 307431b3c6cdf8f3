#include "playback/play_history.h"

#include <algorithm>
#include <cassert>

namespace melodrift {

void PlayHistory::Append(int64_t recno, const std::string& artist_and_song,
                         const std::string& artist) {
  used_box_.push_back(recno);
  used_song_.push_back(artist_and_song);
  used_artist_.push_back(artist);
  history_pos_ = static_cast<int>(used_box_.size());
}

int64_t PlayHistory::StepBack() {
  assert(CanStepBack());
  --history_pos_;
  return used_box_[static_cast<size_t>(history_pos_ - 1)];
}

int64_t PlayHistory::StepForward() {
  assert(CanStepForward());
  ++history_pos_;
  return used_box_[static_cast<size_t>(history_pos_ - 1)];
}

bool PlayHistory::SongUsed(const std::string& artist_and_song) const {
  return std::find(used_song_.begin(), used_song_.end(), artist_and_song) != used_song_.end();
}

bool PlayHistory::ArtistUsed(const std::string& artist) const {
  return std::find(used_artist_.begin(), used_artist_.end(), artist) != used_artist_.end();
}

void PlayHistory::ClearUsed() {
  used_box_.clear();
  used_song_.clear();
  used_artist_.clear();
  history_pos_ = 0;
  if (on_cleared) on_cleared();
}

}  // namespace melodrift
