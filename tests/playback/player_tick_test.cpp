// The one-second tick: the seek bar follows the device, panel 1 counts down, and the end of a
// track cancels a ranking and plays the next one. Seeking, by hand and not by the tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/playback/player_fixture.h"

namespace melodrift::testing {
namespace {

class PlayerTickTest : public PlayerTest {
 protected:
  PlayerTickTest() { Store({{"A", "a"}, {"B", "b"}}); }  // 200000 units in 200 s
};

TEST_F(PlayerTickTest, CountsDownAndAdvancesOnTheTickThatReachesZero) {
  struct Case {
    int64_t position;
    std::string remaining;
    bool advances;
  };
  // The cases that end the track come last: a cancelled ranking stays cancelled.
  const Case cases[] = {
      {0, "3:20", false},      {15000, "3:05", false}, {140000, "1:00", false},
      {199000, "0:01", false}, {199500, "0:00", true}, {200000, "0:00", true},
      {230000, "0:00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    GoTo("a");
    player_.PlayButtonClick();
    device_.position = c.position;
    player_.Timer2Timer();
    EXPECT_EQ(view_.remaining, c.remaining);
    EXPECT_EQ(NowPlaying(), c.advances ? "b" : "a");
    if (c.advances) {
      EXPECT_FALSE(ranking_.KeepRanking());
      EXPECT_TRUE(view_.timer_running) << "the next track runs its own clock";
      EXPECT_EQ(view_.seek_bar.position, 0);
    } else {
      EXPECT_TRUE(ranking_.KeepRanking());
      EXPECT_TRUE(view_.timer_running);
      EXPECT_EQ(view_.seek_bar.position, c.position);
    }
    EXPECT_FALSE(player_.TimerTick());
  }
}

TEST_F(PlayerTickTest, TheTicksOwnMoveOfTheSeekBarNeverSeeks) {
  player_.PlayButtonClick();
  // As a slider would: setting its value calls back into the player.
  view_.on_seek_bar = [this](const SeekBar& bar) { player_.TrackBar1Change(bar.position); };
  device_.calls.clear();
  device_.position = 60000;
  player_.Timer2Timer();
  device_.position = 200000;
  player_.Timer2Timer();  // the end: the next track's bar moves to 0 inside the tick
  ASSERT_EQ(NowPlaying(), "b");
  for (const std::string& call : device_.calls) EXPECT_EQ(call.rfind("Seek", 0), std::string::npos);

  view_.on_seek_bar = nullptr;
  device_.calls.clear();
  player_.TrackBar1Change(5000);  // a drag
  EXPECT_EQ(device_.calls, (std::vector<std::string>{"Stop", "Seek 5000", "Play"}));

  // A drag that waited while the tick moved the bar runs when the tick lets events run.
  pump_.on_events = [this] {
    pump_.on_events = nullptr;
    player_.TrackBar1Change(7000);
  };
  device_.calls.clear();
  device_.position = 6000;
  player_.Timer2Timer();
  EXPECT_EQ(device_.calls, (std::vector<std::string>{"Stop", "Seek 7000", "Play"}));
  EXPECT_EQ(device_.position, 7000);
}

}  // namespace
}  // namespace melodrift::testing
