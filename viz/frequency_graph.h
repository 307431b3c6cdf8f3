// The frequency graph's picture: a track's spectrum drawn as bars against the library average
// spectrum, 256 x 192 pixels. One height pixel stands for 75 units of feature value. For bins
// 1 to 128 (two pixel columns each) a silver bar as high as the smaller of the two heights, and
// above it a red segment up to the track's height where the track is louder than the library,
// or a blue segment up to the average's height where it is quieter. Row 0 is never painted.
// Pure functions: the window and the command line draw the same picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "analysis/library_average.h"
#include "library/feature_vector.h"
#include "library/library_tables.h"

namespace melodrift {

inline constexpr int kGraphWidth = 256;
inline constexpr int kGraphHeight = 192;
inline constexpr int kGraphMaxBar = 191;

enum class GraphColour : uint8_t { kBackground, kSilver, kRed, kBlue };

struct GraphRgb {
  uint8_t red, green, blue;
  bool operator==(const GraphRgb&) const = default;
};

// Silver (192, 192, 192), red (255, 0, 0), blue (0, 0, 255); the background is black, so that
// the silver bars stand out.
GraphRgb RgbOf(GraphColour colour);

struct GraphPicture {
  std::array<GraphColour, kGraphWidth * kGraphHeight> pixels{};  // row by row from the top
  GraphColour At(int x, int y) const { return pixels[static_cast<size_t>(y * kGraphWidth + x)]; }
};

// Bar heights: a track value divided by 75 and truncated; an average divided by 75 and rounded
// halves to even; both at most 191 (and at least 0: a negative value in a damaged table draws
// no bar).
int TrackBarHeight(int32_t value);
int AverageBarHeight(double average);

GraphPicture DrawFrequencyGraph(const FeatureVector& values, const LibraryAverage& average);

// What the graph shows of the track on which TrackDBF stands: its trimmed artist and song and
// the picture of its feature rows (found with FindExact on the feature table's UNIQUE_ID index
// and read with Next; a track without rows draws as all zeros).
struct TrackGraph {
  std::string artist;
  std::string song;
  GraphPicture picture;
};
TrackGraph GraphOfCurrentTrack(LibraryTables& tables, const LibraryAverage& average);

}  // namespace melodrift
