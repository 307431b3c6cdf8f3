// What the player hands over while "Auto" is checked: the jukebox chooses and starts the
// tracks, and learns of the position tick and of the end of a track.
#pragma once

#include <string>

namespace melodrift {

class AutoMode {
 public:
  virtual ~AutoMode() = default;
  // Play: the track table's current row as the next jukebox track (AutoPlayClick).
  virtual void AutoPlayClick() = 0;
  // Next: the jukebox's proposal.
  virtual void AutoNext() = 0;
  // Prev: one track back in the history.
  virtual void AutoPrev() = 0;
  // Every tick: the remaining time as status panel 1 shows it.
  virtual void AutoTick(const std::string& remaining) = 0;
  // The countdown reached 0 (the tick is off already).
  virtual void AutoTrackEnded() = 0;
};

}  // namespace melodrift
