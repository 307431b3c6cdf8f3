// Play: what the device and the window are told, the track's clock, and how a row that cannot
// be played is reported and passed over until the chain of retries must end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/playback/player_fixture.h"

namespace melodrift::testing {
namespace {

// The second row gives b1 a length of 215900 units over 215 seconds, so its clock runs at 215900 /
// 215 = 1004 units per second, with the fraction dropped.
TEST_F(PlayerTest, PlayOpensTheCurrentRowAndShowsAFreshSeekBar) {
  Store({{"A", "a1"}, {"B", "b1", true, 215, 215900}});
  GoTo("b1");
  player_.PlayButtonClick();
  // Play makes exactly three device calls, in this order: Close, Open of the current row's file,
  // then Play.
  EXPECT_EQ(device_.calls, (std::vector<std::string>{"Close", "Open /music/B/b1.mp3", "Play"}))
      << "the path is trimmed of the field's blanks";
  EXPECT_EQ(player_.UnitsPerSecond(), 1004);
  EXPECT_TRUE(view_.timer_running);
  // The seek bar spans the track's length in device units, not its seconds, and starts at 0.
  EXPECT_EQ(view_.seek_bar.maximum, 215900);
  EXPECT_EQ(view_.seek_bar.position, 0);
  EXPECT_TRUE(view_.seek_bar.enabled);
  EXPECT_TRUE(view_.transport.pause && view_.transport.stop && view_.transport.next &&
              view_.transport.prev);
  // A row that opens leaves the failure list empty.
  EXPECT_TRUE(view_.failure_paths.empty());
  EXPECT_TRUE(history_.UsedBox().empty()) << "only random picks join the history";
}

// What plays is the row read when it started, whatever row the grid shows later; Stop ends it.
TEST_F(PlayerTest, NowPlayingIsTheRowThatStartedUntilStop) {
  Store({{"A", "a1"}, {"B", "b1"}});
  EXPECT_FALSE(player_.NowPlaying());
  GoTo("b1");
  player_.PlayButtonClick();
  // Moving the grid after Play is what separates the playing row from the row the grid shows.
  GoTo("a1");
  ASSERT_TRUE(player_.NowPlaying());
  EXPECT_EQ(player_.NowPlaying()->song, "b1");
  EXPECT_EQ(player_.NowPlaying()->filepath, "/music/B/b1.mp3");
  player_.StopButtonClick();
  EXPECT_FALSE(player_.NowPlaying());
}

// Units per second are length / seconds, truncated, or 1000 when that gives no positive rate. For
// example, 215999 / 215 = 1004.6 gives 1004 and 499 / 500 = 0 gives 1000; zero or negative seconds
// also give 1000.
TEST_F(PlayerTest, UnitsPerSecondAreLengthOverSecondsOrAThousand) {
  struct Case {
    const char* song;
    int32_t seconds;
    int64_t length;
    int64_t units;
  };
  const Case cases[] = {
      {"even", 200, 200000, 1000},          {"truncated", 215, 215999, 1004},
      {"no seconds", 0, 5000, 1000},        {"shorter than its seconds", 500, 499, 1000},
      {"negative seconds", -3, 5000, 1000},
  };
  std::vector<Track> tracks;
  // Every case is stored under artist A, so each case's song name is its own key for GoTo and
  // NowPlaying.
  for (const Case& c : cases) tracks.push_back({"A", c.song, true, c.seconds, c.length});
  Store(tracks);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.song);
    GoTo(c.song);
    player_.PlayButtonClick();
    // The play is asserted first, so the rate checked below belongs to this case's row.
    ASSERT_EQ(NowPlaying(), c.song);
    EXPECT_EQ(player_.UnitsPerSecond(), c.units);
  }
}

// The one stored row is played under each filter in turn. Each Play reads settings_.artist_filter
// anew, so the same row gives "The Band" under kSame and "" under the others.
TEST_F(PlayerTest, SameArtistIsTheRowsArtistOnlyUnderTheSameFilter) {
  Store({{"The Band", "song"}});
  const std::pair<ArtistFilter, std::string> cases[] = {
      {ArtistFilter::kSame, "The Band"}, {ArtistFilter::kOff, ""}, {ArtistFilter::kDifferent, ""}};
  for (const auto& [filter, same_artist] : cases) {
    settings_.artist_filter = filter;
    player_.PlayButtonClick();
    EXPECT_EQ(player_.SameArtist(), same_artist) << static_cast<int>(filter);
  }
}

// Three rows a, b, c in grid order give each case a row before and after the one that fails, and
// both ends of the table.
class PlayFailureTest : public PlayerTest {
 protected:
  PlayFailureTest() { Store({{"A", "a"}, {"B", "b"}, {"C", "c"}}); }
};

TEST_F(PlayFailureTest, AFailedRowIsReportedOnceAndThePlayerGoesOnInItsDirection) {
  enum class Action { kPlay, kNext, kPrev };
  struct Case {
    const char* name;
    bool random;
    std::vector<std::string> unplayable;
    std::string start;
    Action action;
    std::vector<std::string> reported;  // in order (sorted in random mode)
    std::string playing;                // "" when the chain ended stopped
  };
  // A chain ends at the table's edge instead of wrapping. With all three rows unplayable, Next
  // from a tries b, then c, reports both and stops without retrying a. Prev from c does the same
  // with b, then a.
  const Case cases[] = {
      {"Next passes over a row", false, {"b"}, "a", Action::kNext, {"b"}, "c"},
      {"Prev passes over a row", false, {"b"}, "c", Action::kPrev, {"b"}, "a"},
      {"Play goes on forward", false, {"a"}, "a", Action::kPlay, {"a"}, "b"},
      {"Play, nothing playable", false, {"a", "b", "c"}, "a", Action::kPlay, {"a", "b", "c"}, ""},
      {"Next, nothing playable: the last row once",
       false,
       {"a", "b", "c"},
       "a",
       Action::kNext,
       {"b", "c"},
       ""},
      {"Play on the last row, which fails", false, {"c"}, "c", Action::kPlay, {"c"}, ""},
      {"Prev, nothing playable: the first row once",
       false,
       {"a", "b", "c"},
       "c",
       Action::kPrev,
       {"b", "a"},
       ""},
      {"Prev on the first row, which fails", false, {"a"}, "a", Action::kPrev, {"a"}, ""},
      {"random Next, nothing playable",
       true,
       {"a", "b", "c"},
       "a",
       Action::kNext,
       {"a", "b", "c"},
       ""},
      {"random Play, nothing playable",
       true,
       {"a", "b", "c"},
       "b",
       Action::kPlay,
       {"a", "b", "c"},
       ""},
      {"random Next passes over a pick", true, {"b"}, "a", Action::kNext, {"b"}, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player_.StopButtonClick();  // forward, with an empty history
    // The cases share one fixture, so the random mode, the unplayable set, the reports and the
    // scripted draws are all reset before each case.
    player_.RandomBoxClick(c.random);
    SetUnplayable(c.unplayable);
    view_.failure_ids.clear();
    view_.failure_paths.clear();
    random_.rows.clear();
    // Only random cases that end playing script the draws b, then c. The draw of b fails and is
    // reported, and c plays, which is why c alone is in the history checked below.
    if (c.random && !c.playing.empty()) Draw({"b", "c"});
    GoTo(c.start);
    switch (c.action) {
      case Action::kPlay:
        player_.PlayButtonClick();
        break;
      case Action::kNext:
        player_.FFButtonClick();
        break;
      case Action::kPrev:
        player_.RewButtonClick();
        break;
    }
    std::vector<std::string> reported = Reported();
    // In random mode the draws decide the order of the reports, so only their set is compared.
    if (c.random) std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, c.reported);
    // failure_ids and failure_paths run in step: the id at each index must be the unique_id of the
    // row whose path was reported at that index.
    for (size_t i = 0; i < view_.failure_ids.size(); ++i) {
      EXPECT_EQ(view_.failure_ids[i],
                tables_.TrackDBF.FieldIntAt(Row(Keys(view_.failure_paths)[i]), "unique_id"));
    }
    EXPECT_EQ(NowPlaying(), c.playing);
    // A chain that ends stopped leaves Close as the device's last call.
    if (c.playing.empty()) {
      ExpectStopped();
      EXPECT_EQ(device_.calls.back(), "Close");
    } else {
      EXPECT_TRUE(view_.timer_running);
      EXPECT_TRUE(view_.transport.pause && view_.transport.stop);
    }
    // A failed row never joins the used history, whichever way the chain went.
    for (const std::string& key : c.unplayable) {
      EXPECT_EQ(std::count(history_.UsedBox().begin(), history_.UsedBox().end(), Row(key)), 0)
          << key << " failed but joined the history";
    }
    if (c.random && !c.playing.empty()) {
      EXPECT_EQ(HistoryKeys(), std::vector<std::string>{"c"});
    }
  }
}

// FF then Rew makes backward the last move, so a failing b retries toward a and PlayForward reads
// false. Stop turns the direction forward again, so the same failure then goes on to c.
TEST_F(PlayFailureTest, PlayRetriesTheWayTheLastMoveWentAndStopTurnsItForward) {
  player_.FFButtonClick();   // a -> b
  player_.RewButtonClick();  // b -> a
  ASSERT_EQ(NowPlaying(), "a");
  SetUnplayable({"b"});
  GoTo("b");
  player_.PlayButtonClick();
  EXPECT_EQ(NowPlaying(), "a") << "after Prev a failure goes back";
  EXPECT_FALSE(player_.PlayForward());

  player_.StopButtonClick();
  GoTo("b");
  player_.PlayButtonClick();
  EXPECT_EQ(NowPlaying(), "c") << "after Stop a failure goes forward";
  // Each of the two chains reports b once, which gives two reports in all.
  EXPECT_EQ(Reported(), (std::vector<std::string>{"b", "b"})) << "once per chain";
}

// With no rows, Play makes no device call at all. Next and Prev still send Stop, then Close, in
// grid and random mode alike.
TEST_F(PlayerTest, AnEmptyTablePlaysNothingAndNextOrPrevStopTheDevice) {
  Store({});
  player_.PlayButtonClick();
  EXPECT_TRUE(device_.calls.empty());
  EXPECT_TRUE(view_.failure_paths.empty());
  struct Case {
    const char* name;
    bool random;
    bool next;
  };
  for (const Case& c : {Case{"grid Next", false, true}, Case{"grid Prev", false, false},
                        Case{"random Next", true, true}}) {
    SCOPED_TRACE(c.name);
    player_.RandomBoxClick(c.random);
    device_.calls.clear();
    c.next ? player_.FFButtonClick() : player_.RewButtonClick();
    EXPECT_EQ(device_.calls, (std::vector<std::string>{"Stop", "Close"}));
  }
  // No draw is made on an empty table, not even by random Next.
  EXPECT_EQ(random_.draws, 0);
  EXPECT_TRUE(view_.failure_paths.empty());
}

}  // namespace
}  // namespace melodrift::testing
