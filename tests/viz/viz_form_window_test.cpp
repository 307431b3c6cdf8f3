// The frequency graph window over a demo track: its pixels against the pure function, kept
// when the window is hidden and shown again, and equal to melodrift-cli graph's PNG file.
#include "viz/viz_form.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <sstream>

#include "app/cli_commands.h"
#include "app/library_opening.h"
#include "tests/support/library_fixture.h"
#include "tests/support/temp_dir.h"

namespace melodrift {
namespace {

// Pixels that differ from the picture, as "x,y" of the first one ("" when none).
std::string FirstDifference(const QImage& image, const GraphPicture& picture) {
  // The size is checked first, so the pixel loop never reads outside the image.
  if (image.width() != kGraphWidth || image.height() != kGraphHeight) {
    return "size " + std::to_string(image.width()) + " x " + std::to_string(image.height());
  }
  for (int y = 0; y < kGraphHeight; ++y) {
    for (int x = 0; x < kGraphWidth; ++x) {
      const GraphRgb rgb = RgbOf(picture.At(x, y));
      // Each pixel is compared with the colour RgbOf gives for the picture's pixel, built with
      // qRgb.
      if (image.pixel(x, y) != qRgb(rgb.red, rgb.green, rgb.blue)) {
        return std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return "";
}

TEST(VizFormTest, DrawsADemoTrackAsTheFunctionDoesAndKeepsItAndTheCommandLineWritesTheSame) {
  testing::LibraryFolder folder;
  std::ostringstream out, err;
  // Importing the demo folder through the command line builds the library tables that both the
  // command line and this test read.
  ASSERT_EQ(RunCli({"import", MELODRIFT_DEMO_DIR}, folder.program_folder(), out, err, false), 0)
      << err.str();
  testing::TempDir files;
  // The PNG of track 2 is written by the command line before the tables are opened here.
  ASSERT_EQ(RunCli({"graph", "2", "--output", files.File("graph.png")}, folder.program_folder(),
                   out, err, false),
            0)
      << err.str();

  ScopedThrowingTableErrors throwing;
  LibraryTables tables;
  tables.SetFileNames(folder.program_folder());
  LibraryAverage average{};
  {
    // The pump, random source and view are only needed while the library opens, so they live in
    // this inner scope.
    NoEventPump pump;
    RandomSource random;
    SilentOpeningView view;
    OpenLibrary(tables, average, pump, random, view);
  }
  // This is the same number as the command line's "graph 2", so both pictures come from the same
  // track.
  ASSERT_TRUE(tables.GoToTrack(2));
  const TrackGraph graph = GraphOfCurrentTrack(tables, average);
  // The tables are closed before the window is built, so the window works only from the copied
  // TrackGraph.
  tables.CloseAll();
  int coloured = 0;
  for (GraphColour c : graph.picture.pixels) coloured += c != GraphColour::kBackground;
  // Requiring over 1000 coloured pixels keeps an all-background picture from passing the
  // comparisons trivially.
  ASSERT_GT(coloured, 1000) << "a demo track draws bars";

  TVizForm form;
  form.ShowGraph(graph);
  EXPECT_EQ(form.windowTitle(), "Frequency Graph");
  EXPECT_EQ(form.size(), QSize(284, 262));
  EXPECT_EQ(form.PaintBox1->geometry(), QRect(14, 28, 256, 192));
  EXPECT_EQ(form.Label1->text().toStdString(), graph.artist);
  EXPECT_EQ(form.Label2->text().toStdString(), graph.song);
  // grab renders the label as it appears, so the check covers the displayed pixmap and not just
  // the stored picture.
  EXPECT_EQ(FirstDifference(form.PaintBox1->grab().toImage(), graph.picture), "");

  // Hiding and showing again must not reset the pixmap held by PaintBox1.
  form.hide();
  form.show();
  EXPECT_EQ(FirstDifference(form.PaintBox1->grab().toImage(), graph.picture), "")
      << "the picture survives hiding and showing";

  QImage written;
  // The file written by the command line must decode as PNG to the same pixels.
  ASSERT_TRUE(written.load(QString::fromStdString(files.File("graph.png")), "PNG"));
  EXPECT_EQ(FirstDifference(written, graph.picture), "") << "melodrift-cli graph";
}

}  // namespace
}  // namespace melodrift
