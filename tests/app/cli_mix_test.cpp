// melodrift-cli mix, run in-process: the chain it prints against an independent computation of
// the nearest unplayed track, its M3U file in another player, and the seeds it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "app/cli_commands.h"
#include "tests/app/cli_fixture.h"
#include "tests/support/library_fixture.h"
#include "tests/support/temp_dir.h"

namespace melodrift {
namespace {

using testing::LibraryFolder;

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

using CliMixTest = testing::CliFixture;

// What the independent computation knows of a track, from `tracks` and `features`.
struct Track {
  std::string id;
  int seconds = 0;
  std::string artist;
  std::string song_text;  // "artist - song", as the used lists hold it
  bool include = true;
  std::vector<double> features;
};

// The distance at random level 1 with boost off, written out from its definition: 100 plus
// the squared differences to the seed, halved beyond the seed on the side away from the
// library average; the root rounded halves to even. (Every term is a whole or half number
// far below 2^53, so the order of the additions does not matter.)
int64_t Distance(const Track& seed, const Track& track, const std::vector<double>& average) {
  double sum = 100;
  for (size_t bin = 0; bin < average.size(); ++bin) {
    const double s = seed.features[bin];
    const double v = track.features[bin];
    const bool beyond = (v > s && average[bin] < s) || (v < s && average[bin] > s);
    sum += (s - v) * (s - v) * (beyond ? 0.5 : 1.0);
  }
  return static_cast<int64_t>(std::nearbyint(std::sqrt(sum)));
}

// The demo files and the test MP3s (damaged, empty, silent and very short ones among them)
// in one library: 17 tracks, 11 different songs that can be ranked (the others last 0 seconds
// or less, and one song is stored twice).
TEST_F(CliMixTest, EachNextTrackIsTheNearestNotYetPlayed) {
  ASSERT_EQ(Run({"import", MELODRIFT_DEMO_DIR}), 0) << err_.str();
  ASSERT_EQ(Run({"import", MELODRIFT_TEST_MP3_DIR}), 0) << err_.str();
  ASSERT_EQ(Run({"tracks"}), 0);
  std::map<std::string, Track> tracks;
  for (const std::string& line : Lines()) {
    const std::vector<std::string> f = Fields(line);
    if (f[0] == "unique_id") continue;
    Track& t = tracks[f[0]];
    t = {f[0], std::stoi(f[1]), f[2], f[2] + " - " + f[4], f[5] == "T", {}};
    ASSERT_EQ(Run({"features", t.id}), 0);
    for (const std::string& v : Lines()) t.features.push_back(std::stod(v));
  }
  ASSERT_EQ(tracks.size(), 17u);
  ASSERT_EQ(Run({"average"}), 0);
  std::vector<double> average;
  for (const std::string& v : Lines()) average.push_back(std::stod(v));

  struct Case {
    std::string seed;
    std::string artist_filter;
  };
  for (const Case& c : {Case{"8", "off"}, Case{"2", "off"}, Case{"4", "different"}}) {
    SCOPED_TRACE("seed " + c.seed + ", artist filter " + c.artist_filter);
    ASSERT_EQ(Run({"mix", "--seed", c.seed, "--count", "30", "--random", "1", "--boost", "off",
                   "--artist", c.artist_filter}),
              0)
        << err_.str();
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 31u) << out_.str();
    EXPECT_EQ(lines[0], "position\tunique_id\tidist\tseconds\tartist\tsong\tpath");
    EXPECT_EQ(Fields(lines[1])[1], c.seed);
    EXPECT_EQ(Fields(lines[1])[2], "0");

    // The jukebox's rules: a song played (and with "different" its artist) is skipped until
    // fewer than two tracks are left to offer; then the lists start anew.
    std::set<std::string> songs_played, artists_played;
    const Track* current = &tracks.at(c.seed);
    songs_played.insert(current->song_text);
    artists_played.insert(current->artist);
    for (size_t position = 2; position < lines.size(); ++position) {
      SCOPED_TRACE("position " + std::to_string(position));
      const auto offered_now = [&] {
        std::vector<const Track*> offered;
        for (const auto& [id, t] : tracks) {
          if (!t.include || t.seconds <= 0 || t.seconds >= 9999) continue;
          if (songs_played.count(t.song_text) > 0) continue;
          if (c.artist_filter == "different" && artists_played.count(t.artist) > 0) continue;
          offered.push_back(&t);
        }
        return offered;
      };
      std::vector<const Track*> offered = offered_now();
      if (offered.empty()) {
        // Nothing to offer: the lists start anew with the current track, which is not listed
        // a second time.
        songs_played = {current->song_text};
        artists_played = {current->artist};
        offered = offered_now();
        ASSERT_FALSE(offered.empty()) << "this library always offers a track";
      }
      if (offered.size() < 2) {
        songs_played.clear();
        artists_played.clear();
      }
      int64_t nearest = INT64_MAX;
      for (const Track* t : offered) nearest = std::min(nearest, Distance(*current, *t, average));

      const std::vector<std::string> f = Fields(lines[position]);
      const Track& chosen = tracks.at(f[1]);
      EXPECT_TRUE(std::find(offered.begin(), offered.end(), &chosen) != offered.end())
          << chosen.song_text << " was not to be offered";
      EXPECT_EQ(Distance(*current, chosen, average), nearest) << chosen.song_text;
      EXPECT_EQ(std::stoll(f[2]), nearest);
      EXPECT_EQ(f[4], chosen.artist);
      current = &chosen;
      songs_played.insert(current->song_text);
      artists_played.insert(current->artist);
    }
  }
}

TEST_F(CliMixTest, WritesAnExtendedM3uThatAnotherPlayerPlays) {
  ASSERT_EQ(Run({"import", MELODRIFT_DEMO_DIR}), 0) << err_.str();
  testing::TempDir out;
  ASSERT_EQ(Run({"mix", "--average", "--count", "5", "--output", out.File("endless")}), 0)
      << err_.str();
  EXPECT_TRUE(out_.str().empty()) << "the file instead of the list";
  EXPECT_NE(err_.str().find("Wrote 5 entries to " + out.File("endless.m3u")), std::string::npos)
      << err_.str();
  const std::string m3u = testing::ReadFileBytes(out.File("endless.m3u"));
  EXPECT_EQ(m3u.rfind("#EXTM3U\r\n#EXTINF:", 0), 0u) << m3u;
  EXPECT_EQ(std::count(m3u.begin(), m3u.end(), '\n'), 11);
  EXPECT_EQ(std::count(m3u.begin(), m3u.end(), '\r'), 11);

  if (testing::RunCommand("command -v mpg123").first != 0) {
    GTEST_SKIP() << "mpg123 is not installed (scripts/install-deps.sh installs it)";
  }
  const auto [status, output] =
      testing::RunCommand("mpg123 -t -@ '" + out.File("endless.m3u") + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("stream 5 of 5"), std::string::npos) << output;
}

TEST_F(CliMixTest, UnknownOrExcludedSeedIsABadArgumentAndALoneTrackEndsTheMix) {
  {
    LibraryTables tables;
    tables.SetFileNames(folder_.program_folder());
    ScopedThrowingTableErrors throwing;
    LibraryFolder::OpenTables(tables);
    tables.StoreTrack(testing::MakeTrack("Solo", "Only One", 10));  // 0
    tables.StoreTrack(testing::MakeTrack("Solo", "Left Out", 20));  // 1
    tables.TrackDBF.SetFieldBool("include", false);
    tables.TrackDBF.Post();
    tables.CloseAll();
  }
  EXPECT_EQ(Run({"mix", "--seed", "7", "--count", "3"}), 2);
  EXPECT_NE(err_.str().find("no track has unique_id 7"), std::string::npos) << err_.str();
  EXPECT_EQ(Run({"mix", "--seed", "1", "--count", "3"}), 2);
  EXPECT_NE(err_.str().find("track 1 is excluded"), std::string::npos) << err_.str();
  EXPECT_TRUE(out_.str().empty());

  // Nothing else can follow the one included track: the mix says so and stops.
  EXPECT_EQ(Run({"mix", "--seed", "0", "--count", "3"}), 0) << err_.str();
  EXPECT_EQ(Lines().size(), 2u) << out_.str();
  EXPECT_NE(err_.str().find("The mix ends after 1 track: no other track can follow."),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(Run({"mix", "--average", "--count", "3"}), 0) << err_.str();
  ASSERT_EQ(Lines().size(), 2u) << out_.str();
  EXPECT_EQ(Fields(Lines()[1])[1], "0");

  EXPECT_EQ(Run({"mix", "--seed", "0", "--count", "0"}), 2) << "a count of at least 1";
}

}  // namespace
}  // namespace melodrift
