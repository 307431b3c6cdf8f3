// What the desktop's media controls ask of the program (MPRIS2 on the session bus: media keys,
// the panel's player controls, playerctl): the player's state and its operations. The main
// window answers it with the player and, while it plays, the jukebox.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace melodrift {

class MediaPlayerRemote {
 public:
  enum class Status { kStopped, kPlaying, kPaused };

  struct Track {
    int32_t unique_id = 0;
    std::string song, artist, album;  // ISO-8859-1, as the library holds them
    std::string path;                 // file-system bytes
    int64_t length_us = 0;
    bool operator==(const Track&) const = default;
  };

  struct State {
    Status status = Status::kStopped;
    std::optional<Track> track;  // the track the player has open
    bool can_play = false;
    bool can_pause = false;
    bool can_seek = false;
    bool can_go_next = false;
    bool can_go_previous = false;
    bool operator==(const State&) const = default;
  };

  virtual ~MediaPlayerRemote() = default;
  virtual State RemoteState() const = 0;
  virtual int64_t RemotePositionUs() const = 0;
  // Play resumes a paused track, else starts playing as the Play button does.
  virtual void RemotePlay() = 0;
  virtual void RemotePause() = 0;  // only while playing
  virtual void RemotePlayPause() = 0;
  virtual void RemoteStop() = 0;
  virtual void RemoteNext() = 0;
  virtual void RemotePrevious() = 0;
  // The playing track to `position_us` (within it), as the seek bar moves it.
  virtual void RemoteSetPosition(int64_t position_us) = 0;
  virtual void RemoteRaise() = 0;
  virtual void RemoteQuit() = 0;  // as File > Exit
};

}  // namespace melodrift
