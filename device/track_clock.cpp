/*
 * Converts a track's device units to whole seconds. Start fixes the length and the
 * units-per-second ratio, and RemainingSeconds divides the units left by that ratio, truncating
 * toward zero.
 */
#include "device/track_clock.h"

#include "base/time_text.h"

namespace melodrift {

int64_t UnitsPerSecond(int64_t length, int32_t seconds) {
  if (seconds <= 0) return 1000;
  const int64_t units = length / seconds;
  return units > 0 ? units : 1000;
}

void TrackClock::Start(int64_t length, int32_t seconds) {
  length_ = length;
  units_per_second_ = melodrift::UnitsPerSecond(length, seconds);
}

int64_t TrackClock::RemainingSeconds(int64_t position) const {
  return (length_ - position) / units_per_second_;
}

std::string TrackClock::RemainingText(int64_t position) const {
  return MinutesSeconds(RemainingSeconds(position));
}

}  // namespace melodrift
