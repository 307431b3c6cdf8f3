// The main window's player as a user meets it: the bottom bar, the keys (seen before the
// grid, never while the search box has the focus), the Play menu, panel 1 and the failure
// report. The device plays silently in real time; ticks are called, not waited for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "app/main_form.h"
#include "library/dbf_field.h"
#include "library/table_error.h"
#include "tests/app/shell_fixtures.h"
#include "tests/support/temp_dir.h"

namespace melodrift {
namespace {

using testing::FakeDialogs;
using testing::MakeProgramFolder;
using testing::TempDir;
using testing::Track;
using testing::WriteLibrary;

// Three playable tracks (sorted A, B, C in the grid) and, when asked, an unplayable one.
NewTrack PlayableTrack(const std::string& artist, const std::string& song,
                       const std::string& file) {
  NewTrack t = Track(artist, song, "An Album", 1);
  t.filepath = std::string(MELODRIFT_TEST_MP3_DIR) + "/" + file;
  return t;
}

class MainFormPlayerTest : public ::testing::Test {
 protected:
  void Open(bool with_unplayable = false) {
    std::vector<NewTrack> tracks = {PlayableTrack("A", "One", "sine-mono-44k.mp3"),
                                    PlayableTrack("B", "Two", "sine-stereo-44k.mp3"),
                                    PlayableTrack("C", "Three", "pink-stereo-44k.mp3")};
    if (with_unplayable) tracks.insert(tracks.begin() + 1, PlayableTrack("AB", "Gone", "none.mp3"));
    WriteLibrary(folder_, tracks);
    form_ = std::make_unique<TMainForm>(folder_, random_, pump_, dialogs_);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->AutoBox->setChecked(false);  // grid order
  }
  std::string PlayingSong() { return TrimTrailing(form_->Tables().TrackDBF.FieldText("song")); }
  QString Panel(int n) { return form_->PanelText(n); }
  void Type(QWidget* target, char key) { QTest::keyClick(target, key); }

  ScopedThrowingTableErrors throwing_;
  TempDir dir_;
  std::string folder_ = MakeProgramFolder(dir_);
  FakeDialogs dialogs_;
  RandomSource random_;
  NoEventPump pump_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(MainFormPlayerTest, KeysPlaySkipAndStopBeforeTheGridSeesThem) {
  Open();
  TMainForm& form = *form_;
  EXPECT_EQ(Panel(1), "-:--");
  form.TrackGrid->setFocus();
  const int row_before = form.TrackGrid->currentIndex().row();
  // Nothing plays yet: C and B find Pause and Next disabled, and the grid's keyboard search
  // never sees them.
  Type(form.TrackGrid, 'c');
  Type(form.TrackGrid, 'b');
  EXPECT_EQ(form.TrackGrid->currentIndex().row(), row_before);
  EXPECT_FALSE(form.StopButton->isEnabled());

  Type(form.TrackGrid, 'X');
  EXPECT_EQ(PlayingSong(), "One");
  EXPECT_TRUE(form.Timer2.isActive());
  for (QToolButton* b : {form.PauseButton, form.StopButton, form.NextButton, form.PrevButton}) {
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  }
  EXPECT_TRUE(form.TrackBar1->isEnabled());
  EXPECT_EQ(form.TrackBar1->maximum(), form.MediaPlayer1().Length());
  form.Timer2Timer();
  EXPECT_TRUE(Panel(1).contains(':')) << Panel(1).toStdString();
  EXPECT_NE(Panel(1), "-:--");

  Type(form.TrackGrid, 'b');  // Next, in the grid's order
  EXPECT_EQ(PlayingSong(), "Two");
  EXPECT_EQ(form.TrackGrid->currentIndex().row(), 1) << "the grid shows the playing row";

  Type(form.TrackBar1, 'v');  // Stop, typed with the seek bar focused
  EXPECT_EQ(form.MediaPlayer1().GetMode(), MediaDevice::Mode::kNotOpen);
  EXPECT_EQ(Panel(1), "-:--");
  EXPECT_FALSE(form.StopButton->isEnabled());
  EXPECT_FALSE(form.PauseButton->isEnabled());
  EXPECT_TRUE(form.NextButton->isEnabled());
  EXPECT_FALSE(form.Timer2.isActive());
}

TEST_F(MainFormPlayerTest, TheSearchBoxKeepsItsLettersAndCtrlKeysStayWithTheMenus) {
  Open();
  TMainForm& form = *form_;
  form.SearchString->setFocus();
  QTest::keyClicks(form.SearchString, "xb");
  EXPECT_EQ(form.SearchString->text(), "xb");
  EXPECT_EQ(form.MediaPlayer1().GetMode(), MediaDevice::Mode::kNotOpen) << "nothing plays";
  form.TrackGrid->setFocus();
  QTest::keyClick(form.TrackGrid, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(form.MediaPlayer1().GetMode(), MediaDevice::Mode::kNotOpen);
}

TEST_F(MainFormPlayerTest, PlayMenuItemsActAsTheirKeys) {
  Open();
  TMainForm& form = *form_;
  auto item = [&](const QString& text) -> QAction* {
    for (QAction* menu : form.menuBar()->actions()) {
      for (QAction* a : menu->menu()->actions()) {
        if (a->text() == text) return a;
      }
    }
    return nullptr;
  };
  QAction* stop = item("Stop         V");
  ASSERT_NE(stop, nullptr);
  stop->trigger();  // Stop is disabled: nothing happens
  EXPECT_EQ(Panel(1), "-:--");
  item("Play          X")->trigger();
  EXPECT_EQ(PlayingSong(), "One");
  item("Next         B")->trigger();
  EXPECT_EQ(PlayingSong(), "Two");
  item("Previous   Z")->trigger();
  EXPECT_EQ(PlayingSong(), "One");
  item("Pause       C")->trigger();
  EXPECT_EQ(form.MediaPlayer1().GetMode(), MediaDevice::Mode::kPaused);
  stop->trigger();
  EXPECT_EQ(form.MediaPlayer1().GetMode(), MediaDevice::Mode::kNotOpen);
}

TEST_F(MainFormPlayerTest, RandomAndAutoExcludeEachOtherAndPrevReplaysTheHistory) {
  Open();
  TMainForm& form = *form_;
  form.RandomBox->click();
  EXPECT_TRUE(form.RandomBox->isChecked());
  EXPECT_FALSE(form.AutoBox->isChecked());
  EXPECT_TRUE(form.NextButton->isEnabled()) << "Random enables Next and Prev";
  EXPECT_TRUE(form.PrevButton->isEnabled());

  form.NextButton->click();  // two random picks
  const std::string first = PlayingSong();
  form.NextButton->click();
  EXPECT_NE(PlayingSong(), first) << "a song already played is not drawn again";
  EXPECT_EQ(form.History().HistoryPos(), 2);
  form.PrevButton->click();
  EXPECT_EQ(PlayingSong(), first) << "Prev after two tracks plays the first again";
  EXPECT_EQ(form.History().HistoryPos(), 1);

  form.AutoBox->click();
  EXPECT_TRUE(form.AutoBox->isChecked());
  EXPECT_FALSE(form.RandomBox->isChecked());
}

TEST_F(MainFormPlayerTest, AnUnplayableRowIsReportedAndSkippedInTheDirectionOfPlay) {
  Open(true);
  TMainForm& form = *form_;
  form.PlayButton->click();  // "One"
  form.NextButton->click();  // "Gone" fails, "Two" plays
  EXPECT_EQ(PlayingSong(), "Two");
  EXPECT_TRUE(Panel(2).startsWith("Could not play file - ")) << Panel(2).toStdString();
  TTzDbf& log = form.Tables().ErrorDBF;
  ASSERT_GT(log.RecCount(), 0);
  const std::string entry = TrimTrailing(log.FieldTextAt(log.RecCount(), "errmsg"));
  EXPECT_EQ(entry, "Could not play - " + std::string(MELODRIFT_TEST_MP3_DIR) + "/none.mp3");

  // Pause with nothing open goes to the default error display.
  form.StopButton->click();
  form.PauseButtonClick();
  ASSERT_FALSE(dialogs_.messages.empty());
  EXPECT_EQ(dialogs_.messages.back(), "No MCI device open");
}

TEST_F(MainFormPlayerTest, RowBoundsFollowTheTrackTableSoRandomOffSetsNextAndPrevRightly) {
  Open();
  TMainForm& form = *form_;
  const std::vector<int64_t> order = form.Tables().TrackDBF.RecNosInOrder();
  EXPECT_EQ(form.Player().FirstRecNo(), order.front());
  EXPECT_EQ(form.Player().LastRecNo(), order.back());

  dialogs_.answer = true;
  form.DeleteAll1Click();
  EXPECT_EQ(form.Player().FirstRecNo(), 0);
  EXPECT_EQ(form.Player().LastRecNo(), 0);
  // On the empty table the cursor is at row 0, the first and the last: Random off disables
  // both, where bounds taken at start-up would have left them enabled.
  form.RandomBox->click();
  form.RandomBox->click();
  EXPECT_FALSE(form.NextButton->isEnabled());
  EXPECT_FALSE(form.PrevButton->isEnabled());
}

// The desktop's media controls: the state of the track that plays, Play, Pause as a toggle
// kept apart from Play, Next and seeking in microseconds; and nothing while the window is
// disabled, as behind an import's progress window.
TEST_F(MainFormPlayerTest, MediaControlsActOnThePlayerWhereAClickCould) {
  Open();
  TMainForm& form = *form_;
  using Status = MediaPlayerRemote::Status;
  MediaPlayerRemote::State state = form.RemoteState();
  EXPECT_EQ(state.status, Status::kStopped);
  EXPECT_FALSE(state.track);
  EXPECT_TRUE(state.can_play);
  EXPECT_FALSE(state.can_pause);

  form.RemotePlay();
  state = form.RemoteState();
  EXPECT_EQ(state.status, Status::kPlaying);
  ASSERT_TRUE(state.track);
  EXPECT_EQ(state.track->song, "One");
  EXPECT_EQ(state.track->artist, "A");
  EXPECT_GT(state.track->length_us, 0);
  EXPECT_TRUE(state.can_pause && state.can_seek && state.can_go_next);

  form.RemotePause();
  EXPECT_EQ(form.RemoteState().status, Status::kPaused);
  form.RemotePause();  // not a toggle
  EXPECT_EQ(form.RemoteState().status, Status::kPaused);
  form.RemotePlay();  // resumes the same track
  EXPECT_EQ(form.RemoteState().status, Status::kPlaying);
  EXPECT_EQ(form.RemoteState().track->song, "One");

  // The device plays on in real time after the seek: the position is the target or a little on.
  const int64_t target = state.track->length_us / 2;
  form.RemoteSetPosition(target);
  EXPECT_GE(form.RemotePositionUs(), target - 50'000);
  EXPECT_LE(form.RemotePositionUs(), target + 1'000'000);

  form.setEnabled(false);
  EXPECT_FALSE(form.RemoteState().can_go_next);
  form.RemoteNext();
  EXPECT_EQ(form.RemoteState().track->song, "One") << "nothing behind a disabled window";
  form.setEnabled(true);
  form.RemoteNext();
  EXPECT_EQ(form.RemoteState().track->song, "Two");

  form.RemoteStop();
  EXPECT_EQ(form.RemoteState().status, Status::kStopped);
  EXPECT_FALSE(form.RemoteState().track);
}

}  // namespace
}  // namespace melodrift
