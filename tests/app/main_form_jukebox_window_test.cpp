// The jukebox window over the main window as a user meets it: X opens it and disables the main
// window, its labels and played list follow the tracks, typed keys reach the jukebox before
// its controls, activation hides the side windows, and closing it is Quit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/track_details_form.h"
#include "library/table_error.h"
#include "playback/auto_form.h"
#include "tests/app/shell_fixtures.h"
#include "tests/support/temp_dir.h"
#include "viz/viz_form.h"

namespace melodrift {
namespace {

using testing::FakeDialogs;
using testing::MakeProgramFolder;
using testing::TempDir;
using testing::Track;
using testing::WriteLibrary;

// Four playable tracks whose spectra lie at 10, 20, 90 and 150: from One, Two is the nearest,
// then Three.
NewTrack SoundingTrack(const std::string& artist, const std::string& song, const char* file,
                       int value) {
  NewTrack t = Track(artist, song, "An Album", 1);
  t.filepath = std::string(MELODRIFT_TEST_MP3_DIR) + "/" + file;
  t.features.fill(value);
  return t;
}

// Lets the test act where the program lets events run.
class ScriptedPump final : public EventPump {
 public:
  void ProcessEvents() override {
    if (on_events) on_events();
  }
  std::function<void()> on_events;
};

class MainFormJukeboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteLibrary(folder_, {SoundingTrack("A", "One", "sine-mono-44k.mp3", 10),
                           SoundingTrack("B", "Two", "sine-stereo-44k.mp3", 20),
                           SoundingTrack("C", "Three", "pink-stereo-44k.mp3", 90),
                           SoundingTrack("D", "Four", "white-mono-22k.mp3", 150)});
    form_ = std::make_unique<TMainForm>(folder_, random_, pump_, dialogs_);
    details_ = std::make_unique<TTrackDetails>(form_.get());
    jukebox_ = std::make_unique<TAutoForm>(form_.get());
    viz_ = std::make_unique<TVizForm>(form_.get());
    form_->AttachWindows({.details = details_.get(), .jukebox = jukebox_.get(), .viz = viz_.get()});
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    jukebox_.reset();
    viz_.reset();
    details_.reset();
    form_.reset();
  }

  ScopedThrowingTableErrors throwing_;
  TempDir dir_;
  std::string folder_ = MakeProgramFolder(dir_);
  FakeDialogs dialogs_;
  RandomSource random_;
  ScriptedPump pump_;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TTrackDetails> details_;
  std::unique_ptr<TAutoForm> jukebox_;
  std::unique_ptr<TVizForm> viz_;
};

TEST_F(MainFormJukeboxTest, PlayOpensTheJukeboxAndItsKeysPlayOnAndQuit) {
  TMainForm& form = *form_;
  TAutoForm& jukebox = *jukebox_;
  EXPECT_EQ(jukebox.windowTitle(), "Auto-Play Jukebox");
  EXPECT_TRUE(form.AutoBox->isChecked());
  form.TrackGrid->setFocus();
  QTest::keyClick(form.TrackGrid, 'x');

  ASSERT_TRUE(jukebox.isVisible());
  EXPECT_FALSE(form.isEnabled());
  EXPECT_EQ(jukebox.NowLabel->text(), "A - One");
  EXPECT_EQ(jukebox.NextLabel->text(), "B - Two");  // the ranking ran while One plays
  EXPECT_TRUE(jukebox.NoButton->isEnabled());
  EXPECT_FALSE(jukebox.PrevButton->isEnabled());
  EXPECT_EQ(jukebox.PlayedList->count(), 1);
  EXPECT_EQ(jukebox.PlayedList->toolTip(), "1 played");
  EXPECT_EQ(form.MediaPlayer1().GetMode(), MediaDevice::Mode::kPlaying);

  // B typed into the played list plays the proposal; the list's keyboard search never sees it.
  jukebox.PlayedList->setFocus();
  QTest::keyClick(jukebox.PlayedList, 'b');
  EXPECT_EQ(jukebox.NowLabel->text(), "B - Two");
  EXPECT_EQ(jukebox.PlayedList->count(), 2);
  EXPECT_EQ(jukebox.PlayedList->currentRow(), 1);
  EXPECT_EQ(jukebox.PlayedList->toolTip(), "2 played");
  EXPECT_TRUE(jukebox.PrevButton->isEnabled());
  EXPECT_EQ(jukebox.NextLabel->text(), "C - Three");

  // Keys typed at the disabled main window do nothing.
  QTest::keyClick(form.TrackGrid, 'v');
  EXPECT_EQ(form.MediaPlayer1().GetMode(), MediaDevice::Mode::kPlaying);

  QTest::keyClick(jukebox.PlayedList, 'V');
  EXPECT_FALSE(jukebox.isVisible());
  EXPECT_TRUE(form.isEnabled());
  EXPECT_EQ(jukebox.PlayedList->count(), 0);
  EXPECT_EQ(form.MediaPlayer1().GetMode(), MediaDevice::Mode::kNotOpen);
  EXPECT_EQ(form.PanelText(1), "-:--");
}

TEST_F(MainFormJukeboxTest, ClosingTheWindowIsQuitAndActivationHidesTheSideWindows) {
  TMainForm& form = *form_;
  TAutoForm& jukebox = *jukebox_;
  form.PlayButtonClick();
  ASSERT_TRUE(jukebox.isVisible());
  EXPECT_EQ(jukebox.windowHandle()->transientParent(), form.windowHandle())
      << "it stays above the main window it disables";
  jukebox.DetailButton->click();  // the playing track's details, usable over the disabled main
  EXPECT_TRUE(details_->isVisible());
  EXPECT_TRUE(details_->isEnabled());
  jukebox.VizButton->click();  // the playing track's spectrum
  EXPECT_TRUE(viz_->isVisible());
  EXPECT_TRUE(viz_->isEnabled());
  EXPECT_EQ(viz_->Label2->text(), "One");
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&jukebox, &activate);
  EXPECT_FALSE(details_->isVisible());
  EXPECT_FALSE(viz_->isVisible());

  jukebox.close();
  EXPECT_FALSE(jukebox.isVisible());
  EXPECT_TRUE(form.isEnabled());
  EXPECT_EQ(form.MediaPlayer1().GetMode(), MediaDevice::Mode::kNotOpen);
  EXPECT_TRUE(form.History().UsedBox().empty());
  // The play log keeps its row until the next sequence starts.
  EXPECT_EQ(form.DMod().PlayList.RecordCount(), 1);
}

// After random play the jukebox goes on without its window, so the main window stays usable
// while a jukebox ranking runs under Play: a playlist asked for then waits for that ranking to
// end (the jukebox stops) instead of running inside it.
TEST_F(MainFormJukeboxTest, APlaylistAskedForDuringAJukeboxRankingRunsAfterIt) {
  TMainForm& form = *form_;
  form.RandomBox->setChecked(true);
  form.PlayButtonClick();
  form.FFButtonClick();  // a random pick: the history is not empty
  form.AutoBox->setChecked(true);
  bool asked = false;
  pump_.on_events = [&] {
    if (asked || form.AutoPlayer()->RankingDepth() == 0) return;
    asked = true;
    form.PlaylistOuter();
  };
  form.PlayButtonClick();
  pump_.on_events = nullptr;
  ASSERT_TRUE(asked);
  EXPECT_FALSE(jukebox_->isVisible());
  EXPECT_EQ(form.AutoPlayer()->CurrentPhase(), Jukebox::Phase::kOff);
  EXPECT_TRUE(form.History().UsedBox().empty());
  QTest::qWait(50);  // the posted command runs
  EXPECT_FALSE(form.Ranking().Control().JukeboxRanking());
  EXPECT_TRUE(form.Ranking().Control().RankingDone());
  EXPECT_EQ(form.DMod().PlayList.RecordCount(), 4);  // the whole library, ranked
}

}  // namespace
}  // namespace melodrift
