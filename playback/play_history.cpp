#include "playback/play_history.h"

#include <algorithm>

namespace melodrift {

void PlayHistory::Append(const std::string& artist_and_song, const std::string& artist) {
  used_song_.push_back(artist_and_song);
  used_artist_.push_back(artist);
}

bool PlayHistory::SongUsed(const std::string& artist_and_song) const {
  return std::find(used_song_.begin(), used_song_.end(), artist_and_song) != used_song_.end();
}

bool PlayHistory::ArtistUsed(const std::string& artist) const {
  return std::find(used_artist_.begin(), used_artist_.end(), artist) != used_artist_.end();
}

void PlayHistory::ClearUsed() {
  used_song_.clear();
  used_artist_.clear();
}

}  // namespace melodrift
