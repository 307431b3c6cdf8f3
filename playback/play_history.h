// The tracks already played: "artist - song" texts and artists, which the jukebox ranking and
// random play skip. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "playlist/ranking_roles.h"

namespace melodrift {

class PlayHistory final : public PlayedTracks {
 public:
  // A track starts playing: its song text ("artist - song") and its trimmed artist are used.
  void Append(const std::string& artist_and_song, const std::string& artist);

  bool SongUsed(const std::string& artist_and_song) const override;
  bool ArtistUsed(const std::string& artist) const override;
  void ClearUsed() override;

  const std::vector<std::string>& UsedSong() const { return used_song_; }
  const std::vector<std::string>& UsedArtist() const { return used_artist_; }

 private:
  std::vector<std::string> used_song_;
  std::vector<std::string> used_artist_;
};

}  // namespace melodrift
