// The clock of the track that plays: the media device counts in units of its own (its
// length and position), the library in whole seconds. A track's units per second convert
// between them, for the remaining time shown as m:ss and for the seek bar.
#pragma once

#include <cstdint>
#include <string>

namespace melodrift {

// Device units per second of a track: its length over its stored seconds, or 1000 when the
// track has no seconds or the quotient is not positive.
int64_t UnitsPerSecond(int64_t length, int32_t seconds);

class TrackClock {
 public:
  // A track of `length` device units and `seconds` stored seconds starts.
  void Start(int64_t length, int32_t seconds);

  int64_t UnitsPerSecond() const { return units_per_second_; }
  // Whole seconds left from `position` to the end (0 or less once the end is reached).
  int64_t RemainingSeconds(int64_t position) const;
  // The same as m:ss ("0:00" past the end).
  std::string RemainingText(int64_t position) const;

 private:
  int64_t length_ = 0;
  int64_t units_per_second_ = 1000;
};

}  // namespace melodrift
