// Pictures of the main window with a small library, of the wizard and of the demo library's
// windows (main window, playlist, jukebox, frequency graph) for the README in docs/. Only
// when MELODRIFT_SCREENSHOT_DIR names a folder; run under a real X server so that the real
// style is used, e.g. in the build folder:
//   MELODRIFT_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -a ./window_tests
//   --gtest_filter='Screenshot*'
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <sstream>

#include "analysis/add_progress_form.h"
#include "app/cli_commands.h"
#include "app/config_form.h"
#include "app/main_form.h"
#include "app/track_grid_model.h"
#include "base/qt_event_pump.h"
#include "device/silent_audio_output.h"
#include "library/table_error.h"
#include "playback/auto_form.h"
#include "playlist/parameter_form.h"
#include "playlist/playlist_form.h"
#include "playlist/progress_form.h"
#include "tests/app/shell_fixtures.h"
#include "tests/support/temp_dir.h"
#include "viz/viz_form.h"

namespace melodrift {
namespace {

using testing::Track;

// The playlist window with the parameter and progress windows it works with, over a main
// window, playing silently.
struct PlaylistWindows {
  // Members are built in declaration order, so the parameter window exists before the playlist
  // window receives it. The playlist is given a factory for SilentAudioOutput, so nothing is
  // heard.
  PlaylistWindows(TMainForm& form, Dialogs& dialogs, EventPump& pump)
      : parameters(&form),
        progress(&form),
        playlist(
            form.DMod().PlayList, parameters, dialogs, pump,
            [] { return std::make_unique<SilentAudioOutput>(); }, &form) {}
  TParameterForm parameters;
  TProgressForm progress;
  // Declared last, so it is destroyed first, before the parameter window it holds a reference to.
  TPlaylistForm playlist;
};

// Saves main-window.png and wizard.png into the named folder. When the variable is empty the test
// is skipped rather than failed, so ordinary runs write no pictures.
TEST(ScreenshotTest, MainWindowAndWizard) {
  const QString out = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "MELODRIFT_SCREENSHOT_DIR is not set";
  // mkpath also returns true when the folder already exists, so a second run overwrites the
  // earlier pictures.
  ASSERT_TRUE(QDir().mkpath(out));

  // Declared before the temporary folder and the main window, so its scope covers their whole
  // life, construction and destruction included.
  ScopedThrowingTableErrors throwing;
  testing::TempDir dir;
  // The returned path ends in '/' and holds an empty tables/ folder, which WriteLibrary fills
  // before the main window opens it.
  const std::string folder = testing::MakeProgramFolder(dir);
  // Eight rows. Two artists appear twice, and one row has non-ASCII bytes in its artist and song,
  // so the grid shows repeated names and accented text.
  testing::WriteLibrary(folder, {
                                    Track("Aurora Lane", "Glass Rivers", "Northbound", 245),
                                    Track("Blue Harbor", "Tidewater", "Salt & Signal", 198),
                                    Track("Coral Static", "Low Orbit", "Frequencies", 312),
                                    Track("Delta Nine", "Night Shift", "Grid Lines", 267),
                                    Track("Ember Fields", "Slow Burn", "Kindling", 221),
                                    Track("Zo\xEB Marin", "Caf\xE9 au Lait", "Rive Gauche", 184),
                                    Track("Aurora Lane", "Paper Moons", "Northbound", 233),
                                    Track("Blue Harbor", "Lighthouse", "Salt & Signal", 276),
                                });
  // FakeDialogs answers every question with false and records it, so no modal dialog can stop the
  // test waiting for a click.
  testing::FakeDialogs dialogs;
  RandomSource random;
  QtEventPump pump;
  TMainForm form(folder, random, pump, dialogs);
  form.show();
  // qWaitForWindowExposed returns false if the window is not on screen in time, so the assert
  // stops the test before an unpainted grab.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto& model = form.GridModel();
  // Unchecks the kUse cell of row 4 (the fifth row) through the check-state role, so the picture
  // holds an unchecked box.
  model.setData(model.index(4, TrackGridModel::kUse), Qt::Unchecked, Qt::CheckStateRole);
  model.MakeRowCurrent(2);
  // qWait processes events for 200 ms, letting pending repaints run before the grab.
  QTest::qWait(200);
  const QString main_png = out + "/main-window.png";
  // The .png suffix selects the format. save returns false if the file cannot be written.
  ASSERT_TRUE(form.grab().save(main_png));

  // A child of the main window, centred on it before it is shown.
  TConfigForm wizard(&form);
  wizard.ShowCentredOn(form);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
  QTest::qWait(200);
  const QString wizard_png = out + "/wizard.png";
  ASSERT_TRUE(wizard.grab().save(wizard_png));

  // The pictures are read back from disk. A file that cannot be read gives a null image of size 0
  // x 0, and the comparison fails.
  EXPECT_EQ(QImage(main_png).width(), form.width());
  EXPECT_EQ(QImage(wizard_png).size(), wizard.size());
}

// The playlist windows after a run over the same library, and the import's progress window.
TEST(ScreenshotTest, PlaylistWindows) {
  const QString out = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "MELODRIFT_SCREENSHOT_DIR is not set";
  ASSERT_TRUE(QDir().mkpath(out));

  ScopedThrowingTableErrors throwing;
  testing::TempDir dir;
  const std::string folder = testing::MakeProgramFolder(dir);
  // Five tracks only, so the playlist and parameter windows are filled from a small library.
  testing::WriteLibrary(folder, {
                                    Track("Aurora Lane", "Glass Rivers", "Northbound", 245),
                                    Track("Blue Harbor", "Tidewater", "Salt & Signal", 198),
                                    Track("Coral Static", "Low Orbit", "Frequencies", 312),
                                    Track("Delta Nine", "Night Shift", "Grid Lines", 267),
                                    Track("Ember Fields", "Slow Burn", "Kindling", 221),
                                });
  testing::FakeDialogs dialogs;
  RandomSource random;
  QtEventPump pump;
  TMainForm form(folder, random, pump, dialogs);
  PlaylistWindows windows(form, dialogs, pump);
  // Binds by reference to the three fields in declaration order, so these names alias the windows
  // held in `windows`.
  auto& [parameters, progress, playlist] = windows;
  TAddProgress add_progress(&form);
  // Designated initializers must follow the field order of the struct AttachWindows takes. Fields
  // left out here, such as jukebox and viz, take their defaults.
  form.AttachWindows({.add_progress = &add_progress,
                      .parameters = &parameters,
                      .progress = &progress,
                      .playlist = &playlist});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The exposure wait that follows requires PlaylistOuter to have shown the playlist window.
  form.PlaylistOuter();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&playlist));
  QTest::qWait(200);
  ASSERT_TRUE(playlist.grab().save(out + "/playlist.png"));
  parameters.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parameters));
  QTest::qWait(200);
  ASSERT_TRUE(parameters.grab().save(out + "/parameters.png"));
  playlist.hide();

  // Sample text for labels 1 to 3 and a progress value of 300, so the import window's picture is
  // not empty.
  add_progress.SetLabel(1, "reading");
  add_progress.SetLabel(2, "Aurora Lane");
  add_progress.SetLabel(3, "Glass Rivers");
  add_progress.SetProgress(300);
  add_progress.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&add_progress));
  QTest::qWait(200);
  ASSERT_TRUE(add_progress.grab().save(out + "/add-progress.png"));
  add_progress.hide();
  progress.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
  QTest::qWait(200);
  ASSERT_TRUE(progress.grab().save(out + "/playlist-progress.png"));
  progress.hide();
}

// The demo library as a new user sees it: "Undertow" selected, its playlist, the jukebox
// playing it and its frequency graph.
TEST(ScreenshotTest, DemoLibraryWindows) {
  const QString out = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "MELODRIFT_SCREENSHOT_DIR is not set";
  ASSERT_TRUE(QDir().mkpath(out));

  // The import below runs before ScopedThrowingTableErrors is created, so that scope covers only
  // the windows.
  testing::TempDir dir;
  const std::string folder = testing::MakeProgramFolder(dir);
  {
    std::ostringstream cli_out, cli_err;
    // The command output is captured in the two streams. On a non-zero status the error text is
    // printed with the failure.
    ASSERT_EQ(RunCli({"import", MELODRIFT_DEMO_DIR}, folder, cli_out, cli_err, false), 0)
        << cli_err.str();
  }
  ScopedThrowingTableErrors throwing;
  testing::FakeDialogs dialogs;
  RandomSource random;
  QtEventPump pump;
  TMainForm form(folder, random, pump, dialogs);
  PlaylistWindows windows(form, dialogs, pump);
  auto& [parameters, progress, playlist] = windows;
  TAutoForm jukebox(&form);
  TVizForm viz(&form);
  form.AttachWindows({.parameters = &parameters,
                      .progress = &progress,
                      .playlist = &playlist,
                      .jukebox = &jukebox,
                      .viz = &viz});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto& model = form.GridModel();
  // Keeps the last row whose song is Undertow. It stays -1 when there is none, and the assert then
  // fails.
  int undertow = -1;
  for (int row = 0; row < model.rowCount(); ++row) {
    if (model.data(model.index(row, TrackGridModel::kSong)).toString() == "Undertow")
      undertow = row;
  }
  ASSERT_GE(undertow, 0);
  model.MakeRowCurrent(undertow);
  QTest::qWait(200);
  // An ASSERT inside the lambda returns only from the lambda, not from the test, so a failed save
  // does not stop the later ones.
  const auto save = [&](QWidget& window, const char* name) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    // Screenshots are committed: the smallest PNG Qt writes.
    ASSERT_TRUE(window.grab().save(out + "/" + name, "PNG", 0));
  };
  save(form, "demo-main-window.png");

  // Must show the frequency graph window, because save waits for it to be exposed.
  form.VizButtonClick();
  save(viz, "demo-frequency-graph.png");
  viz.hide();

  form.PlaylistOuter();
  save(playlist, "demo-playlist.png");
  playlist.hide();

  form.PlayButtonClick();  // "Auto" is checked: the jukebox plays Undertow and ranks
  // qWaitFor keeps processing events while it polls, and returns false once 20000 ms pass without
  // NoButton being enabled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return jukebox.NoButton->isEnabled(); }, 20000))
      << "a proposal for Up Next";
  QTest::qWait(1500);  // a tick of the clock: the time remaining
  save(jukebox, "demo-jukebox.png");
  jukebox.QuitButtonClick();
}

}  // namespace
}  // namespace melodrift
