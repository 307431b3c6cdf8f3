/*
 * Keeps the three parallel lists and the two lookup sets in step. HistoryPos counts the entries up
 * to and including the current one, so the current row is used_box_[HistoryPos - 1].
 */
#include "playback/play_history.h"

#include <cassert>

namespace melodrift {

void PlayHistory::Append(int64_t recno, const std::string& artist_and_song,
                         const std::string& artist) {
  used_box_.push_back(recno);
  used_song_.push_back(artist_and_song);
  used_artist_.push_back(artist);
  song_set_.insert(artist_and_song);
  artist_set_.insert(artist);
  // A new pick always becomes the last entry, even after Prev: with 3 entries and HistoryPos 2,
  // Append leaves 4 entries and HistoryPos 4.
  history_pos_ = static_cast<int>(used_box_.size());
}

int64_t PlayHistory::StepBack() {
  assert(CanStepBack());
  --history_pos_;
  // From HistoryPos 3 it drops to 2 and returns used_box_[1], the entry before the one that
  // played.
  return used_box_[static_cast<size_t>(history_pos_ - 1)];
}

int64_t PlayHistory::StepForward() {
  assert(CanStepForward());
  ++history_pos_;
  return used_box_[static_cast<size_t>(history_pos_ - 1)];
}

bool PlayHistory::SongUsed(const std::string& artist_and_song) const {
  return song_set_.count(artist_and_song) > 0;
}

bool PlayHistory::ArtistUsed(const std::string& artist) const {
  return artist_set_.count(artist) > 0;
}

void PlayHistory::ClearUsed() {
  used_box_.clear();
  used_song_.clear();
  used_artist_.clear();
  song_set_.clear();
  artist_set_.clear();
  history_pos_ = 0;
  // Called after the lists are empty, so the listener sees the cleared state.
  if (on_cleared) on_cleared();
}

}  // namespace melodrift
