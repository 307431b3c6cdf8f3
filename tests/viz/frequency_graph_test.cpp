// The frequency graph's picture: bar heights, colours, which bins and rows are painted, the
// track read from the library, and the PNG file's failure.
#include "viz/frequency_graph.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/library_fixture.h"
#include "viz/graph_png.h"

namespace melodrift {
namespace {

TEST(FrequencyGraphTest, BarHeightsTruncateTheTrackAndRoundTheAverageHalvesToEven) {
  struct Case {
    int32_t value;
    int height;
  };
  // Track values are divided by 75 and truncated: 74 gives 0, 14324/75 = 190.98 gives 190, and
  // 14325 gives exactly 191. 2000000 is clamped to 191, and -75 gives -1, which is clamped to 0.
  for (const Case& c : {Case{0, 0}, Case{74, 0}, Case{75, 1}, Case{149, 1}, Case{14324, 190},
                        Case{14325, 191}, Case{2000000, 191}, Case{-75, 0}}) {
    EXPECT_EQ(TrackBarHeight(c.value), c.height) << c.value;
  }
  struct AverageCase {
    double average;
    int height;
  };
  // Averages are divided by 75 and rounded halves to even: 37.5 gives 0.5 and then 0, 112.5 gives
  // 1.5 and then 2, 187.5 gives 2.5 and then 2, and 14287.5 gives 190.5 and then 190. 1e9 is
  // clamped to 191 and -500 to 0.
  for (const AverageCase& c :
       {AverageCase{37.5, 0}, AverageCase{37.6, 1}, AverageCase{112.5, 2}, AverageCase{187.5, 2},
        AverageCase{14287.5, 190}, AverageCase{14287.6, 191}, AverageCase{1e9, 191},
        AverageCase{-500, 0}}) {
    EXPECT_EQ(AverageBarHeight(c.average), c.height) << c.average;
  }
}

// Which colours appear in a picture.
struct Colours {
  // One counter per colour, filled by Count.
  int background = 0, silver = 0, red = 0, blue = 0;
};
// Each pixel adds to the counter of its own colour, so the four counts together equal the number
// of pixels.
Colours Count(const GraphPicture& picture) {
  Colours count;
  for (GraphColour c : picture.pixels) {
    if (c == GraphColour::kBackground) ++count.background;
    if (c == GraphColour::kSilver) ++count.silver;
    if (c == GraphColour::kRed) ++count.red;
    if (c == GraphColour::kBlue) ++count.blue;
  }
  return count;
}

TEST(FrequencyGraphTest, ATrackLouderThanTheLibraryIsRedAboveSilverAndAQuieterOneBlue) {
  FeatureVector values{};
  LibraryAverage average{};
  values[1] = 750;   // 10 pixels
  average[1] = 375;  // 5 pixels
  values[2] = 150;   // 2 pixels
  average[2] = 600;  // 8 pixels
  const GraphPicture picture = DrawFrequencyGraph(values, average);
  // Bin 1 fills columns 0 and 1 with track height 10 over library height 5. Red covers rows 192-10
  // = 182 through 191-5 = 186, and silver covers 187 through 191.
  for (int x : {0, 1}) {
    for (int y = 0; y < 182; ++y) EXPECT_EQ(picture.At(x, y), GraphColour::kBackground) << y;
    for (int y = 182; y <= 186; ++y) EXPECT_EQ(picture.At(x, y), GraphColour::kRed) << y;
    for (int y = 187; y <= 191; ++y) EXPECT_EQ(picture.At(x, y), GraphColour::kSilver) << y;
  }
  // Bin 2 fills columns 2 and 3 with track height 2 under library height 8. Blue covers rows 192-8
  // = 184 through 191-2 = 189, and silver covers 190 and 191.
  for (int x : {2, 3}) {
    for (int y = 0; y < 184; ++y) EXPECT_EQ(picture.At(x, y), GraphColour::kBackground) << y;
    for (int y = 184; y <= 189; ++y) EXPECT_EQ(picture.At(x, y), GraphColour::kBlue) << y;
    for (int y = 190; y <= 191; ++y) EXPECT_EQ(picture.At(x, y), GraphColour::kSilver) << y;
  }
  // Red takes 5 rows and blue 6 rows in two columns each. Silver takes 5 rows under bin 1 and 2
  // rows under bin 2.
  const Colours count = Count(picture);
  EXPECT_EQ(count.red, 2 * 5);
  EXPECT_EQ(count.blue, 2 * 6);
  EXPECT_EQ(count.silver, 2 * 5 + 2 * 2);
}

TEST(FrequencyGraphTest, OnlyBinsOneTo128AreDrawnAndRowZeroNever) {
  FeatureVector values;
  values.fill(1000000);
  LibraryAverage average;
  average.fill(0);
  values[0] = 0;  // column 0 is not drawn: its blue bar would be 0 high anyway
  average[0] = 1e6;
  // Values only past bin 128 leave every pixel background.
  FeatureVector beyond{};  // only bins beyond 128 have values
  for (int bin = 129; bin < kFeatureColumns; ++bin) beyond[bin] = 10000;
  EXPECT_EQ(Count(DrawFrequencyGraph(beyond, LibraryAverage{})).background,
            kGraphWidth * kGraphHeight);

  // Every drawn track bar is clamped to 191 over a library height of 0, so red starts at row
  // 192-191 = 1 and row 0 stays background.
  const GraphPicture full = DrawFrequencyGraph(values, average);
  for (int x = 0; x < kGraphWidth; ++x) {
    EXPECT_EQ(full.At(x, 0), GraphColour::kBackground) << x;
    EXPECT_EQ(full.At(x, 1), GraphColour::kRed) << x;
  }
}

TEST(FrequencyGraphTest, ATrackLikeTheAverageIsSilverAndATrackWithoutRowsBlue) {
  FeatureVector values{};
  LibraryAverage average{};
  for (int bin = 0; bin < kFeatureColumns; ++bin) {
    // 75k+30 truncates to k, and 75k divides to exactly k, so each bin's two heights are equal.
    // Equal heights take the blue branch with an empty blue range, which leaves only silver.
    values[bin] = 75 * (bin % 100) + 30;  // the same height as the average after scaling
    average[bin] = 75.0 * (bin % 100);
  }
  const Colours same = Count(DrawFrequencyGraph(values, average));
  EXPECT_EQ(same.red + same.blue, 0);
  EXPECT_GT(same.silver, 0);

  // A zero track has height 0, so each column is blue up to the average's height and its silver
  // range is empty.
  const GraphPicture none = DrawFrequencyGraph(FeatureVector{}, average);
  for (int bin = 1; bin <= 128; ++bin) {
    const int height = AverageBarHeight(average[bin]);
    for (int y = 0; y < kGraphHeight; ++y) {
      const GraphColour expected =
          y >= kGraphHeight - height ? GraphColour::kBlue : GraphColour::kBackground;
      ASSERT_EQ(none.At(2 * (bin - 1), y), expected) << "bin " << bin << " row " << y;
      ASSERT_EQ(none.At(2 * (bin - 1) + 1, y), expected) << "bin " << bin << " row " << y;
    }
  }
  // Checks the RGB values that the window and the PNG file both use.
  EXPECT_EQ(RgbOf(GraphColour::kSilver), (GraphRgb{192, 192, 192}));
  EXPECT_EQ(RgbOf(GraphColour::kRed), (GraphRgb{255, 0, 0}));
  EXPECT_EQ(RgbOf(GraphColour::kBlue), (GraphRgb{0, 0, 255}));
}

TEST(FrequencyGraphTest, TheCurrentTrackIsReadThroughTheFeatureIndex) {
  ScopedThrowingTableErrors throwing;
  testing::LibraryFolder folder;
  LibraryTables tables;
  tables.SetFileNames(folder.program_folder());
  testing::LibraryFolder::OpenTables(tables);
  // MakeTrack's last argument sets the feature values that are read back below as 7000 + column
  // for the second track.
  tables.StoreTrack(testing::MakeTrack("First", "One", 100));
  tables.StoreTrack(testing::MakeTrack("Second Artist", "Two", 7000));
  LibraryAverage average;
  average.fill(3000);
  // Stands TrackDBF on the second stored track, whose artist and song are checked below.
  ASSERT_TRUE(tables.GoToTrack(1));
  const TrackGraph graph = GraphOfCurrentTrack(tables, average);
  EXPECT_EQ(graph.artist, "Second Artist");
  EXPECT_EQ(graph.song, "Two");
  FeatureVector values{};
  for (int c = 0; c < kFeatureColumns; ++c) values[c] = 7000 + c;
  // The picture must match drawing the expected values directly, which shows the features were
  // read for this track's unique_id.
  EXPECT_EQ(graph.picture.pixels, DrawFrequencyGraph(values, average).pixels);
  tables.CloseAll();
}

// A path inside a missing folder cannot be created, so WriteGraphPng must throw with a message
// that starts with the path and ": ".
TEST(GraphPngTest, AFileThatCannotBeWrittenIsNamed) {
  try {
    WriteGraphPng(GraphPicture{}, "/nonexistent-folder/graph.png");
    FAIL() << "no error";
  } catch (const GraphFileError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/graph.png: "), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace melodrift
