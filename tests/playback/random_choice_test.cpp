// The random choice: which drawn rows it rejects, when it clears the used lists, and that it
// gives up instead of drawing forever when no row can be accepted.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/playback/player_fixture.h"

namespace melodrift::testing {
namespace {

// Six rows; the sixth repeats artist A and song a1 but is reached by its own key "a1 again". This
// lets a test tell a distinct row apart from a song already played under another row.
class RandomChoiceTest : public PlayerTest {
 protected:
  RandomChoiceTest() {
    Store({{"A", "a1"},
           {"A", "a2"},
           {"A", "a3"},
           {"B", "b1"},
           {"B", "b2"},
           {"A", "a1", true, 200, kDefaultLength, "a1 again"}});
  }
  // Marks keys as played by appending each row, its song text and its trimmed artist to the
  // history, as the player would.
  void Played(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      GoTo(key);
      history_.Append(Row(key), CurrentSongText(tables_.TrackDBF),
                      TrimTrailing(tables_.TrackDBF.FieldText("artist")));
    }
  }
  // Turns keys into row numbers for the excluded set passed to RandomChoice.
  std::set<int64_t> Rows(const std::vector<std::string>& keys) {
    std::set<int64_t> rows;
    for (const std::string& key : keys) rows.insert(Row(key));
    return rows;
  }
  // Reads back which row RandomChoice left current, from that row's trimmed file path.
  std::string CurrentKey() {
    return KeyOfPath(TrimTrailing(tables_.TrackDBF.FieldText("filepath")));
  }
};

std::vector<std::string> Repeat(const std::string& key, int times) {
  return std::vector<std::string>(static_cast<size_t>(times), key);
}

std::vector<std::string> Then(std::vector<std::string> first, const std::string& key) {
  first.push_back(key);
  return first;
}

// Under Same, 30 draws of another artist's b1 before a2 clear nothing, nor do 1000 draws of a1
// before the unplayed b2; with b1 and b2 both played, the search clears and b1 is taken. Without
// Same, 19 rejections and then an accept make 20 draws and keep the lists, while 20 rejections and
// then an accept clear them.
TEST_F(RandomChoiceTest, RejectsWhatWasPlayedAndClearsTheUsedListsAfterTwentyDraws) {
  struct Case {
    const char* name;
    std::vector<std::string> played;
    std::string same_artist;
    ArtistFilter filter;
    std::vector<std::string> draws;
    std::string chosen;
    bool cleared;
  };
  const Case cases[] = {
      {"a song already played", {"a1"}, "", ArtistFilter::kOff, {"a1", "a2"}, "a2", false},
      {"another row with the artist and song of one played",
       {"a1"},
       "",
       ArtistFilter::kOff,
       {"a1 again", "b1"},
       "b1",
       false},
      {"an artist already played, with Different",
       {"a1"},
       "",
       ArtistFilter::kDifferent,
       {"a2", "b1"},
       "b1",
       false},
      {"an artist already played is fine without Different",
       {"a1"},
       "",
       ArtistFilter::kOff,
       {"a2"},
       "a2",
       false},
      {"another artist than Same, many times, clears nothing",
       {"a1"},
       "A",
       ArtistFilter::kSame,
       Then(Repeat("b1", 30), "a2"),
       "a2",
       false},
      {"a rare artist with a song not played: its search clears nothing",
       {"b1"},
       "B",
       ArtistFilter::kSame,
       Then(Repeat("a1", 1000), "b2"),
       "b2",
       false},
      {"a rare artist with every song played: its search clears",
       {"b1", "b2"},
       "B",
       ArtistFilter::kSame,
       Then(Repeat("a1", 1000), "b1"),
       "b1",
       true},
      {"19 played songs, then a new one on the 20th draw",
       {"a1"},
       "",
       ArtistFilter::kOff,
       Then(Repeat("a1", 19), "b1"),
       "b1",
       false},
      {"20 played songs, then a new one on the 21st draw clears",
       {"a1"},
       "",
       ArtistFilter::kOff,
       Then(Repeat("a1", 20), "b1"),
       "b1",
       true},
      {"21 played songs: cleared, so the 22nd draw may repeat",
       {"a1"},
       "",
       ArtistFilter::kOff,
       Repeat("a1", 22),
       "a1",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty used lists and a fresh draw script and count.
    history_.ClearUsed();
    Played(c.played);
    random_.rows.clear();
    random_.draws = 0;
    Draw(c.draws);
    ASSERT_TRUE(navigator_.RandomChoice(c.same_artist, c.filter, {}));
    EXPECT_EQ(CurrentKey(), c.chosen);
    // Every scripted draw is used and no more, so the choice stops at the first accepted row.
    EXPECT_EQ(random_.draws, static_cast<int>(c.draws.size()));
    EXPECT_EQ(history_.UsedBox().empty(), c.cleared);
  }
}

TEST_F(RandomChoiceTest, NeverChoosesAnExcludedRowAndGivesUpWhenNoRowIsLeft) {
  struct Case {
    const char* name;
    std::string same_artist;
    std::vector<std::string> excluded;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"the excluded rows are passed over", "", {"a1", "a2", "a3", "b1"}, "b2"},
      {"Same: only the artist's rows count", "B", {"b1"}, "b2"},
      {"Same: every row of the artist excluded", "B", {"b1", "b2"}, std::nullopt},
      {"Same: an artist with no row", "C", {}, std::nullopt},
      {"every row excluded", "", {"a1", "a2", "a3", "b1", "b2", "a1 again"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    random_.rows.clear();  // the draws walk the rows round and round
    // Every case uses kSame; with an empty same_artist no artist narrows the rows, as the first
    // and last cases show.
    const bool chose =
        navigator_.RandomChoice(c.same_artist, ArtistFilter::kSame, Rows(c.excluded));
    // RandomChoice returns false instead of drawing forever when no row can be taken.
    EXPECT_EQ(chose, c.chosen.has_value());
    if (c.chosen) {
      EXPECT_EQ(CurrentKey(), *c.chosen);
    }
  }
}

class EmptyLibraryChoiceTest : public PlayerTest {};

// On an empty table RandomChoice returns false, with or without an artist, and makes no draw.
TEST_F(EmptyLibraryChoiceTest, AnEmptyTableDrawsNothing) {
  EXPECT_FALSE(navigator_.RandomChoice("", ArtistFilter::kOff, {}));
  EXPECT_FALSE(navigator_.RandomChoice("A", ArtistFilter::kSame, {}));
  EXPECT_EQ(random_.draws, 0);
}

}  // namespace
}  // namespace melodrift::testing
