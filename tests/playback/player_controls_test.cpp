// Stop, Pause, the playback keys and the two mode boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/playback/player_fixture.h"

namespace melodrift::testing {
namespace {

class PlayerControlsTest : public PlayerTest {
 protected:
  // Tracks of 50000 units: "<" and ">" step by 1000.
  PlayerControlsTest() {
    // Rows a, b and c get record numbers in that order, so a becomes the current row and the row
    // bounds run from a to c.
    Store(
        {{"A", "a", true, 200, 50000}, {"B", "b", true, 200, 50000}, {"C", "c", true, 200, 50000}});
  }
};

TEST_F(PlayerControlsTest, StopClearsTheHistoryTurnsForwardAndStopsTheDevice) {
  int jukebox_cleared = 0;
  // Counts calls of the history's clear hook, so the test can check that one Stop fires it exactly
  // once.
  history_.on_cleared = [&] { ++jukebox_cleared; };
  player_.RandomBoxClick(true);
  PickAtRandom("b");
  PickAtRandom("c");
  // Prev from c back to b turns the direction backward; the assertion below makes sure that Stop
  // must turn it forward again.
  player_.RewButtonClick();
  ASSERT_FALSE(player_.PlayForward());
  device_.calls.clear();
  player_.StopButtonClick();
  EXPECT_EQ(device_.calls, (std::vector<std::string>{"Stop", "Close"}));
  ExpectStopped();
  EXPECT_TRUE(view_.transport.next && view_.transport.prev) << "Next and Prev stay";
  EXPECT_TRUE(history_.UsedBox().empty() && history_.UsedSong().empty() &&
              history_.UsedArtist().empty());
  EXPECT_EQ(history_.HistoryPos(), 0);
  EXPECT_EQ(jukebox_cleared, 1);
  EXPECT_TRUE(player_.PlayForward());
}

// The fake device throws "No MCI device open" from PauseToggle when nothing is open; the player
// must only show that text and touch nothing else.
TEST_F(PlayerControlsTest, PauseWithNoFileOpenShowsTheDevicesErrorAndChangesNothingElse) {
  player_.PauseButtonClick();
  EXPECT_EQ(view_.device_errors, std::vector<std::string>{"No MCI device open"});
  EXPECT_FALSE(view_.timer_running);
  EXPECT_FALSE(view_.transport.pause || view_.transport.stop);
  EXPECT_TRUE(device_.calls.empty());

  // Once Play has opened a, Pause reaches the device and adds no second error.
  player_.PlayButtonClick();
  player_.PauseButtonClick();
  EXPECT_EQ(device_.calls.back(), "PauseToggle");
  EXPECT_EQ(view_.device_errors.size(), 1u);
  EXPECT_TRUE(view_.timer_running);
}

TEST_F(PlayerControlsTest, KeysPressOnlyTheButtonsThatAreEnabled) {
  struct Case {
    char key;
    bool buttons_enabled;
    std::vector<std::string> calls;  // made by the key, while b plays or after a stop on b
  };
  const std::vector<std::string> play_b = {"Close", "Open /music/B/b.mp3", "Play"};
  const std::vector<std::string> none;
  // The enabled rows press keys while b plays. The disabled rows follow a Stop, so Pause and Stop
  // are off, and Next and Prev are off as set below. X still opens b, so Play stays usable. 'b'
  // opens c, the row after b, and 'z' opens a, the row before it.
  const Case cases[] = {
      {'x', true, play_b},
      {'X', false, play_b},
      {'b', true, {"Close", "Open /music/C/c.mp3", "Play"}},
      {'B', false, none},
      {'z', true, {"Close", "Open /music/A/a.mp3", "Play"}},
      {'Z', false, none},
      {'V', true, {"Stop", "Close"}},
      {'v', false, none},
      {'c', true, {"PauseToggle"}},
      {'C', false, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + (c.buttons_enabled ? " enabled" : " disabled"));
    // Each case starts from a stopped device, so no case depends on the one before.
    player_.StopButtonClick();
    GoTo("b");
    if (c.buttons_enabled) {
      player_.PlayButtonClick();
    } else {
      // b alone in the grid: leaving random mode disables Next and Prev on it.
      player_.SetRowBounds(Row("b"), Row("b"));
      player_.RandomBoxClick(false);
      // Putting back the full bounds does not turn Next and Prev on again, as the empty calls for
      // B and Z show.
      player_.SetRowBounds(Row("a"), Row("c"));
    }
    device_.calls.clear();
    EXPECT_TRUE(player_.FormKeyPress(c.key));
    EXPECT_EQ(device_.calls, c.calls);
    EXPECT_TRUE(view_.device_errors.empty());
  }
  // Keys outside the table are not handled, and FormKeyPress returns false for them.
  for (char other : {'q', 'n', ' ', '1', '\r'}) EXPECT_FALSE(player_.FormKeyPress(other)) << other;
}

TEST_F(PlayerControlsTest, AngleBracketsStepTheSeekBarWithinItsBounds) {
  struct Case {
    char key;
    int64_t from;
    int64_t to;  // == from when the bar stays
  };
  // The step is 50000 / 50 = 1000, and the bar moves only to a point strictly inside 0..50000.
  // From 1001, '<' lands on 1, but from 1000 it would land on 0, so it stays. From 48999, '>'
  // lands on 49999, but from 49000 it would reach 50000, so it stays.
  const Case cases[] = {
      {'<', 1000, 1000}, {'<', 1001, 1},      {'<', 30000, 29000}, {'>', 0, 0},
      {'>', 1, 1001},    {'>', 48999, 49999}, {'>', 49000, 49000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + " from " + std::to_string(c.from));
    player_.PlayButtonClick();
    device_.position = c.from;
    // The timer copies the device's position into the bar; the keys step from the bar's position.
    player_.Timer2Timer();
    ASSERT_EQ(view_.seek_bar.position, c.from);
    device_.calls.clear();
    EXPECT_TRUE(player_.FormKeyPress(c.key));
    EXPECT_EQ(view_.seek_bar.position, c.to);
    if (c.to == c.from) {
      EXPECT_TRUE(device_.calls.empty());
    } else {
      EXPECT_EQ(device_.calls,
                (std::vector<std::string>{"Stop", "Seek " + std::to_string(c.to), "Play"}));
    }
  }
}

TEST_F(PlayerControlsTest, LeavingRandomModeDisablesNextAndPrevAtTheGridsEnds) {
  struct Case {
    const char* row;
    bool next;
    bool prev;
  };
  // The first row has no Prev and the last has no Next once random mode is left; the middle row
  // keeps both.
  for (const Case& c : {Case{"a", true, false}, Case{"b", true, true}, Case{"c", false, true}}) {
    SCOPED_TRACE(c.row);
    GoTo(c.row);
    // In random mode, both buttons are on whatever the row.
    player_.RandomBoxClick(true);
    EXPECT_TRUE(view_.transport.next && view_.transport.prev);
    EXPECT_TRUE(view_.random_checked);
    EXPECT_FALSE(view_.auto_checked) << "Random unchecks Auto";
    player_.AutoBoxClick(true);  // unchecks Random, whose handler runs
    EXPECT_TRUE(view_.auto_checked);
    EXPECT_FALSE(view_.random_checked);
    EXPECT_FALSE(player_.RandomChecked());
    EXPECT_EQ(view_.transport.next, c.next);
    EXPECT_EQ(view_.transport.prev, c.prev);
  }
}

}  // namespace
}  // namespace melodrift::testing
