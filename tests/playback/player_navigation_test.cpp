// Next and Prev: in the grid's order up to its ends, and at random through the history of the
// picks, with the artist filter "Same".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/playback/player_fixture.h"

namespace melodrift::testing {
namespace {

TEST_F(PlayerTest, GridOrderPlaysTheLastTrackAgainThenStopsWithTheWindowAsItWas) {
  // Record numbers follow the stored order B, A, C, not the grid's, so Next and Prev must follow
  // the grid.
  Store({{"B", "b"}, {"A", "a"}, {"C", "c"}});  // the grid shows a, b, c
  player_.PlayButtonClick();
  player_.FFButtonClick();
  player_.FFButtonClick();
  // The third Next finds no row after c and plays c again.
  player_.FFButtonClick();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"a", "b", "c", "c"}));

  // Snapshot of the window before the Next that stops, so the test can check that stopping leaves
  // it unchanged.
  const TransportButtons buttons = view_.transport;
  const SeekBar bar = view_.seek_bar;
  const std::string remaining = view_.remaining;
  device_.calls.clear();
  player_.FFButtonClick();
  EXPECT_EQ(device_.calls, (std::vector<std::string>{"Stop", "Close"}));
  EXPECT_FALSE(view_.timer_running) << "a closed device has no clock to show";
  EXPECT_EQ(view_.transport.pause, buttons.pause);
  EXPECT_EQ(view_.transport.stop, buttons.stop);
  EXPECT_EQ(view_.transport.next, buttons.next);
  EXPECT_EQ(view_.transport.prev, buttons.prev);
  EXPECT_EQ(view_.seek_bar.position, bar.position);
  EXPECT_EQ(view_.seek_bar.enabled, bar.enabled);
  EXPECT_EQ(view_.remaining, remaining);
}

TEST_F(PlayerTest, GridOrderPrevGoesBackToTheFirstRowAndPlaysItAgain) {
  Store({{"B", "b"}, {"A", "a"}, {"C", "c"}});
  GoTo("c");
  player_.PlayButtonClick();
  player_.RewButtonClick();
  player_.RewButtonClick();
  player_.RewButtonClick();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"c", "b", "a", "a"}));
  // Prev leaves the direction backward.
  EXPECT_FALSE(player_.PlayForward());
}

// Four rows in random mode; each pick's row is scripted with PickAtRandom.
class RandomPlayTest : public PlayerTest {
 protected:
  RandomPlayTest() {
    Store({{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}});
    player_.RandomBoxClick(true);
  }
};

TEST_F(RandomPlayTest, NextAndPrevStepThroughTheHistoryBeforeANewDraw) {
  PickAtRandom("c");
  PickAtRandom("a");
  PickAtRandom("d");
  // Each pick appends "artist - song" to the song list and the artist to the artist list, in the
  // order drawn.
  EXPECT_EQ(history_.UsedSong(), (std::vector<std::string>{"C - c", "A - a", "D - d"}));
  EXPECT_EQ(history_.UsedArtist(), (std::vector<std::string>{"C", "A", "D"}));
  EXPECT_EQ(history_.HistoryPos(), 3);

  const int draws = random_.draws;
  std::vector<int> positions;
  player_.RewButtonClick();
  positions.push_back(history_.HistoryPos());
  player_.RewButtonClick();
  positions.push_back(history_.HistoryPos());
  player_.FFButtonClick();
  positions.push_back(history_.HistoryPos());
  player_.FFButtonClick();
  positions.push_back(history_.HistoryPos());
  // Three picks leave the position at 3. Two Prevs step to 2 and then 1, replaying a and c. Two
  // Nexts step to 2 and then 3, replaying a and d.
  EXPECT_EQ(positions, (std::vector<int>{2, 1, 2, 3}));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"c", "a", "d", "a", "c", "a", "d"}));
  EXPECT_EQ(random_.draws, draws) << "replaying the history draws nothing";
  EXPECT_EQ(history_.UsedBox().size(), 3u);

  // At the history's end, Next draws again and appends b as position 4.
  PickAtRandom("b");
  EXPECT_EQ(NowPlaying(), "b");
  EXPECT_EQ(HistoryKeys(), (std::vector<std::string>{"c", "a", "d", "b"}));
  EXPECT_EQ(history_.HistoryPos(), 4);
}

TEST_F(RandomPlayTest, PrevAtTheStartOfTheHistoryChangesNothing) {
  player_.RewButtonClick();  // no history at all
  EXPECT_TRUE(device_.calls.empty());
  PickAtRandom("b");
  ASSERT_TRUE(view_.timer_running);
  device_.calls.clear();
  player_.RewButtonClick();
  EXPECT_TRUE(device_.calls.empty());
  EXPECT_EQ(NowPlaying(), "b");
  EXPECT_TRUE(view_.timer_running) << "the track plays on";
  EXPECT_EQ(history_.HistoryPos(), 1);
  EXPECT_TRUE(player_.PlayForward()) << "a Prev that did nothing sets no direction";
}

TEST_F(PlayerTest, RandomSameKeepsToTheArtistAndStopsWhenNoneOfItsRowsPlays) {
  // Artist A owns a1, a2 and a3; a3 is stored after B's rows.
  Store({{"A", "a1"}, {"A", "a2"}, {"B", "b1"}, {"B", "b2"}, {"A", "a3"}});
  settings_.artist_filter = ArtistFilter::kSame;
  player_.RandomBoxClick(true);
  GoTo("a1");
  player_.PlayButtonClick();
  // With the filter at Same, b1 and b2 are passed over, so a3 is played on the third draw.
  Draw({"b1", "b2", "a3"});
  player_.FFButtonClick();
  EXPECT_EQ(NowPlaying(), "a3");
  EXPECT_EQ(random_.draws, 3);

  // Every row of artist A now fails to open.
  SetUnplayable({"a1", "a2", "a3"});
  player_.StopButtonClick();
  GoTo("a2");
  player_.PlayButtonClick();
  std::vector<std::string> reported = Reported();
  // Sorted because the order in which the rows are tried depends on the draws.
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, (std::vector<std::string>{"a1", "a2", "a3"}));
  ExpectStopped();
  // Failed opens are not recorded, so a1 and a3 come from before the failures.
  EXPECT_EQ(Opened(), (std::vector<std::string>{"a1", "a3"})) << "no other artist was tried";
}

}  // namespace
}  // namespace melodrift::testing
