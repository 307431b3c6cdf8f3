/*
 * Checks TrackClock's units per second and its m:ss countdown of the time left, cut to whole
 * seconds.
 */
#include "device/track_clock.h"

#include <gtest/gtest.h>

namespace melodrift {
namespace {

// Integer division truncates, so 215900 / 215 gives 1004; zero or negative seconds, or a quotient
// of zero as in 499 / 500 or 0 / 200, fall back to 1000.
TEST(TrackClockTest, UnitsPerSecondAreLengthOverSecondsOrAThousand) {
  struct Case {
    int64_t length;
    int32_t seconds;
    int64_t units;
  };
  for (const Case& c :
       {Case{215000, 215, 1000}, Case{215900, 215, 1004}, Case{500, 1, 500}, Case{1000, 0, 1000},
        Case{499, 500, 1000}, Case{215000, -5, 1000}, Case{0, 200, 1000}}) {
    EXPECT_EQ(UnitsPerSecond(c.length, c.seconds), c.units) << c.length << " / " << c.seconds;
  }
}

TEST(TrackClockTest, RemainingTimeCountsDownInTheTracksOwnUnits) {
  TrackClock clock;
  clock.Start(245980, 245);  // 1004 units per second
  EXPECT_EQ(clock.UnitsPerSecond(), 1004);
  EXPECT_EQ(clock.RemainingSeconds(0), 245);
  EXPECT_EQ(clock.RemainingText(0), "4:05");
  // 59 × 1004 + 10 units remain, which truncates to 59 seconds.
  EXPECT_EQ(clock.RemainingText(245980 - 1004 * 59 - 10), "0:59");
  EXPECT_EQ(clock.RemainingSeconds(245980), 0);
  EXPECT_EQ(clock.RemainingText(245980 + 5000), "0:00") << "past the end shows no negative time";
  clock.Start(1000, 0);  // no stored seconds: a thousand units per second
  EXPECT_EQ(clock.RemainingText(0), "0:01");
}

}  // namespace
}  // namespace melodrift
