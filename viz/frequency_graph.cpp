/*
 * Turns feature values into bar heights (75 units per pixel, clamped to 0..191) and paints bins 1
 * to 128 into a picture that starts as all background. Each bin takes two pixel columns: column x
 * is painted and then copied into x+1. GraphOfCurrentTrack reads the artist, song and feature rows
 * of the track TrackDBF stands on and passes the features to DrawFrequencyGraph.
 */
#include "viz/frequency_graph.h"

#include <algorithm>

#include "base/rounding.h"
#include "library/dbf_field.h"

namespace melodrift {

namespace {

constexpr int kUnitsPerPixel = 75;
// 256 / 2 = 128 bins, two pixel columns each.
constexpr int kDrawnBins = kGraphWidth / 2;  // bins 1 to 128; column 0 is not drawn

// The cap of 191 means even the tallest bar starts at row 192-191 = 1, so row 0 is never painted.
int Clamped(int64_t height) {
  return static_cast<int>(std::clamp<int64_t>(height, 0, kGraphMaxBar));
}

// Rows `from` to `to` (inclusive, from the top) of pixel column x.
void PaintRows(GraphPicture& picture, int x, int from, int to, GraphColour colour) {
  for (int y = from; y <= to; ++y)
    picture.pixels[static_cast<size_t>(y * kGraphWidth + x)] = colour;
}

}  // namespace

GraphRgb RgbOf(GraphColour colour) {
  switch (colour) {
    case GraphColour::kSilver:
      return {192, 192, 192};
    case GraphColour::kRed:
      return {255, 0, 0};
    case GraphColour::kBlue:
      return {0, 0, 255};
    case GraphColour::kBackground:
      break;
  }
  return {0, 0, 0};
}

int TrackBarHeight(int32_t value) {
  // Integer division truncates toward zero, so -74 gives 0 and -75 gives -1 before clamping.
  return Clamped(value / kUnitsPerPixel);
}

int AverageBarHeight(double average) {
  return Clamped(RoundToInt64(average / kUnitsPerPixel));
}

GraphPicture DrawFrequencyGraph(const FeatureVector& values, const LibraryAverage& average) {
  GraphPicture picture;  // all background
  for (int bin = 1; bin <= kDrawnBins; ++bin) {
    const int track = TrackBarHeight(values[bin]);
    const int library = AverageBarHeight(average[bin]);
    const int x = 2 * (bin - 1);
    // On a tie the else branch runs. Its blue range goes from H-library to H-1-track, which is
    // empty when the two heights are equal, so only silver is drawn.
    if (track > library) {
      PaintRows(picture, x, kGraphHeight - track, kGraphHeight - 1 - library, GraphColour::kRed);
      PaintRows(picture, x, kGraphHeight - library, kGraphHeight - 1, GraphColour::kSilver);
    } else {
      PaintRows(picture, x, kGraphHeight - library, kGraphHeight - 1 - track, GraphColour::kBlue);
      PaintRows(picture, x, kGraphHeight - track, kGraphHeight - 1, GraphColour::kSilver);
    }
    // The bin's second column copies the first after both segments are painted.
    for (int y = 0; y < kGraphHeight; ++y) {
      picture.pixels[static_cast<size_t>(y * kGraphWidth + x + 1)] = picture.At(x, y);
    }
  }
  return picture;
}

TrackGraph GraphOfCurrentTrack(LibraryTables& tables, const LibraryAverage& average) {
  TTzDbf& tracks = tables.TrackDBF;
  TrackGraph graph;
  graph.artist = TrimTrailing(tracks.FieldText("artist"));
  graph.song = TrimTrailing(tracks.FieldText("song"));
  FeatureVector values{};
  // values starts zeroed, so a track without feature rows draws as all zeros.
  tables.ReadFeatures(tracks.FieldInt("unique_id"), values);  // all zeros without rows
  graph.picture = DrawFrequencyGraph(values, average);
  return graph;
}

}  // namespace melodrift
