// The playlist window: the grid over PlayList, its buttons, Play and Stop on its own device,
// Test, Write and Copy under the parameter window's limit, and the window behind it.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWindow>

#include <QHeaderView>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/qt_dialogs.h"
#include "device/silent_audio_output.h"
#include "playlist/candidate_grid_model.h"
#include "playlist/parameter_form.h"
#include "playlist/playlist_form.h"
#include "tests/analysis/decoding_fixtures.h"
#include "tests/app/shell_fixtures.h"
#include "tests/support/temp_dir.h"

namespace melodrift {
namespace {

using testing::FakeDialogs;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestMp3;
using testing::WriteFileBytes;

// The fixture parents the playlist form to a shown main window. The form is built over the
// PlayList table with fake dialogs, the NoEventPump and a factory returning a SilentAudioOutput.
class PlaylistFormTest : public ::testing::Test {
 protected:
  PlaylistFormTest() {
    main_window_.resize(467, 400);
    main_window_.show();
  }

  // Rows with IDist 10, 20, ... in the order given.
  void AddRows(const std::vector<std::string>& paths, int32_t seconds = 200) {
    // Each row's id is the current count plus one, and its dist is ten times that, so the third
    // insert gets id 3 and dist 30. Artist, song and path carry trailing blanks that the form must
    // trim.
    for (const std::string& path : paths) {
      const auto n = static_cast<int32_t>(play_list_.RecordCount()) + 1;
      play_list_.Insert({n, 10 * n, "Artist " + std::to_string(n) + "  ",
                         "Song " + std::to_string(n) + " ", path + "   ", seconds});
    }
  }
  QString Cell(int row, int column) {
    auto& model = form_.GridModel();
    return model.data(model.index(row, column)).toString();
  }
  // The grid's current row counts from 0, unlike RecNo, which counts from 1.
  int GridRow() { return form_.DBGrid1->currentIndex().row(); }
  void Show() {
    form_.show();
    // The visibility, size and window-parent checks need the form mapped, so Show waits until it
    // is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  QWidget main_window_;
  TCandidateTable play_list_{"PlayList"};
  TParameterForm parameters_;
  FakeDialogs dialogs_;
  NoEventPump pump_;
  TPlaylistForm form_{play_list_,
                      parameters_,
                      dialogs_,
                      pump_,
                      [] { return std::make_unique<SilentAudioOutput>(); },
                      &main_window_};
  TempDir dir_;
};

TEST_F(PlaylistFormTest, ShowsTheGridAndTheButtonsWithTheirHints) {
  Show();
  EXPECT_EQ(form_.windowTitle(), "Playlist");
  ASSERT_NE(form_.windowHandle(), nullptr);
  EXPECT_EQ(form_.windowHandle()->transientParent(), main_window_.windowHandle())
      << "it stays above the main window it disables";
  EXPECT_EQ(form_.minimumSize(), form_.maximumSize()) << "a fixed border";
  const std::array<std::pair<const char*, int>, 3> columns = {
      {{"Artist", 210}, {"Song", 210}, {"Seconds", 50}}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(form_.GridModel().headerData(c, Qt::Horizontal).toString(), columns[c].first);
    // At least the designed width; wider where the header's text needs it.
    EXPECT_GE(form_.DBGrid1->columnWidth(c), columns[c].second);
    // Each column is at most its designed width or the header's size hint, whichever is larger.
    EXPECT_LE(form_.DBGrid1->columnWidth(c),
              std::max(columns[c].second, form_.DBGrid1->horizontalHeader()->sectionSizeHint(c)));
  }
  // The designed widths add up to 210 + 210 + 50 = 470 pixels.
  EXPECT_GE(form_.DBGrid1->viewport()->width(), 470) << "the three columns fit";

  struct Button {
    QPushButton* button;
    const char* caption;
    const char* hint;
  };
  const Button buttons[] = {
      {form_.PlayButton, "Play", "Play selected track"},
      {form_.StopButton, "Stop", "Stop playing track"},
      {form_.DeleteButton, "Delete", "Delete selected track"},
      {form_.WriteButton, "&Write", "Write playlist file"},
      {form_.CopyButton, "Copy", "Copy files to directory, CD or PDA"},
      {form_.TestButton, "Test", "Show which tracks will be included"},
      {form_.OptionsButton, "Set", "Edit playlist parameters"},
      {form_.CloseButton, "Close", "Close playlist form"},
  };
  for (const Button& b : buttons) {
    EXPECT_EQ(b.button->text(), b.caption);
    EXPECT_EQ(b.button->toolTip(), b.hint) << b.caption;
    // At first every button shows except Stop, which is also disabled until Play.
    EXPECT_EQ(b.button->isVisible(), b.button != form_.StopButton) << b.caption;
  }
  EXPECT_FALSE(form_.StopButton->isEnabled());
  EXPECT_FALSE(form_.Timer1.isActive());
  // Timer1 is set to one second but stays idle until a track plays.
  EXPECT_EQ(form_.Timer1.interval(), 1000);

  // Set opens the parameter window.
  form_.OptionsButton->click();
  EXPECT_TRUE(parameters_.isVisible());
}

// Every header is shown whole beside the vertical scroll bar; "Seconds" was cut by it.
TEST_F(PlaylistFormTest, EveryColumnHeaderFitsBesideTheScrollBar) {
  // Forty rows overflow the grid, so the vertical scroll bar appears and takes width from the
  // viewport.
  AddRows(std::vector<std::string>(40, "/m/x.mp3"));
  Show();
  QHeaderView* header = form_.DBGrid1->horizontalHeader();
  const int viewport = form_.DBGrid1->viewport()->width();
  for (int column = 0; column < header->count(); ++column) {
    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
    // Each section's right edge must lie inside the viewport, to the left of the scroll bar.
    EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), viewport)
        << column;
  }
  EXPECT_TRUE(form_.DBGrid1->verticalScrollBar()->isVisible());
}

// The grid sorts by dist: -40, 10, 12 and 9999999 belong to ids 2, 4, 1 and 3, hence A2, A4, A1,
// A3.
TEST_F(PlaylistFormTest, GridShowsPlayListInDistOrderAndFollowsTheCursorBothWays) {
  // With the view closed first, the grid stays empty until Show opens it.
  play_list_.CloseView();
  for (auto [id, dist] : {std::pair{1, 12}, {2, -40}, {3, 9999999}, {4, 10}}) {
    play_list_.Insert({id, dist, "A" + std::to_string(id) + "   ", "S", "/m/x.mp3", id});
  }
  // The tester aborts the test on any breach of the item model's rules during what follows.
  QAbstractItemModelTester tester(&form_.GridModel(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(form_.GridModel().rowCount(), 0) << "rows show once the view is open";
  Show();
  ASSERT_EQ(form_.GridModel().rowCount(), 4);
  QStringList artists;
  for (int row = 0; row < 4; ++row) artists << Cell(row, CandidateGridModel::kArtist);
  EXPECT_EQ(artists, QStringList({"A2", "A4", "A1", "A3"})) << "dist order, trailing blanks off";
  // Grid row 1 is id 4, whose seconds were set equal to its id.
  EXPECT_EQ(Cell(1, CandidateGridModel::kSeconds), "4");
  EXPECT_EQ(GridRow(), 0);

  form_.DBGrid1->setCurrentIndex(form_.GridModel().index(2, 0));
  // Selecting grid row 2 moves the table to record 3; moving the table to record 4 moves the grid
  // to row 3.
  EXPECT_EQ(play_list_.RecNo(), 3);
  play_list_.MoveTo(4);
  EXPECT_EQ(GridRow(), 3);

  // Edits write the row without moving it.
  auto& model = form_.GridModel();
  // Text is stored as ISO-8859-1, so the accented letter lands as the single byte 0xE9 in record
  // 2, which is still id 4.
  EXPECT_TRUE(model.setData(model.index(1, CandidateGridModel::kSong), "New \u00e9"));
  EXPECT_TRUE(model.setData(model.index(1, CandidateGridModel::kSeconds), 321));
  EXPECT_EQ(play_list_.RecNo(), 2) << "the edited row becomes current";
  EXPECT_EQ(play_list_.Row(2).Song, "New \xE9");
  EXPECT_EQ(play_list_.Row(2).Seconds, 321);
  EXPECT_EQ(play_list_.Row(2).Unique_ID, 4);
  // A character outside ISO-8859-1 is refused, and so is a 256-character value; the artist keeps
  // its stored blanks.
  EXPECT_FALSE(model.setData(model.index(1, CandidateGridModel::kArtist), "\u03b1"))
      << "not ISO-8859-1";
  EXPECT_FALSE(model.setData(model.index(1, CandidateGridModel::kArtist), QString(256, 'x')));
  EXPECT_EQ(play_list_.Row(2).Artist, "A4   ");

  // Closing the window closes the view; the rows stay for the next showing.
  form_.CloseButton->click();
  EXPECT_FALSE(play_list_.ViewOpen());
  // Closing empties the grid but keeps all 4 records in the table.
  EXPECT_EQ(form_.GridModel().rowCount(), 0);
  EXPECT_EQ(play_list_.RecordCount(), 4);
  Show();
  EXPECT_EQ(form_.GridModel().rowCount(), 4);
}

// The Delete key asks first and does nothing on No. The Delete button deletes without asking and
// reports a message on an empty list, where the key asks nothing.
TEST_F(PlaylistFormTest, DeleteKeyAsksFirstAndDeleteButtonReportsAnEmptyList) {
  AddRows({"/m/1.mp3", "/m/2.mp3"});
  Show();
  form_.DBGrid1->setFocus();
  dialogs_.answer = false;
  QTest::keyClick(form_.DBGrid1, Qt::Key_Delete);
  EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"Delete record?"});
  EXPECT_EQ(play_list_.RecordCount(), 2);

  dialogs_.answer = true;
  QTest::keyClick(form_.DBGrid1, Qt::Key_Delete);
  ASSERT_EQ(play_list_.RecordCount(), 1);
  EXPECT_EQ(Cell(0, CandidateGridModel::kArtist), "Artist 2");
  // After the first row is deleted, the remaining row, Artist 2, becomes row 0.
  EXPECT_EQ(GridRow(), 0);

  form_.DeleteButton->click();
  EXPECT_EQ(play_list_.RecordCount(), 0);
  EXPECT_TRUE(dialogs_.messages.empty());
  form_.DeleteButton->click();
  EXPECT_EQ(dialogs_.messages,
            std::vector<std::string>{"Cannot perform this operation on an empty dataset"});
  QTest::keyClick(form_.DBGrid1, Qt::Key_Delete);
  EXPECT_EQ(dialogs_.questions.size(), 2u) << "nothing to ask about on an empty list";
}

// A limit that does not parse makes Test, Write and Copy each report the same message. Each stops
// before any save or folder dialog and leaves the cursor on record 2.
TEST_F(PlaylistFormTest, ABadLimitStopsTestWriteAndCopyBeforeAnyDialog) {
  AddRows({"/m/1.mp3", "/m/2.mp3"});
  Show();
  parameters_.Edit3->setText("abc");  // while Count is in force
  play_list_.MoveTo(2);
  form_.TestButton->click();
  form_.WriteButton->click();
  form_.CopyButton->click();
  EXPECT_EQ(dialogs_.messages, std::vector<std::string>(3, "'abc' is not a valid integer value"));
  EXPECT_TRUE(dialogs_.save_requests.empty());
  EXPECT_EQ(dialogs_.folder_choices, 0);
  EXPECT_EQ(play_list_.RecNo(), 2) << "nothing moved";
}

TEST_F(PlaylistFormTest, TestReadsTheLimitWhenPressed) {
  // Five rows of 298 seconds share one path whose file is never written.
  AddRows(std::vector<std::string>(5, dir_.File("x.mp3")), 298);
  Show();
  parameters_.Edit1->setText("3");
  form_.TestButton->click();
  // Count 3 leaves the cursor on the third row, index 2.
  EXPECT_EQ(GridRow(), 2);
  parameters_.TimeButton->click();
  parameters_.Edit2->setText("10");  // 300, 600, 900: two fit
  form_.TestButton->click();
  // Under Time only two rows fit, so the cursor stops on index 1.
  EXPECT_EQ(GridRow(), 1);
  parameters_.Edit2->setText("0");
  form_.TestButton->click();
  EXPECT_EQ(GridRow(), 0) << "nothing fits: the first row";

  parameters_.SizeButton->click();
  // In size mode the missing file is reported in a single message, even though all five rows name
  // it.
  form_.TestButton->click();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], dir_.File("x.mp3") + ": File not found");
}

TEST_F(PlaylistFormTest, WriteAsksForANameAndAddsTheExtension) {
  AddRows({"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"});
  Show();
  parameters_.Edit1->setText("2");

  form_.WriteButton->click();  // cancelled
  // The cancelled request still records the filter string passed to the save dialog.
  EXPECT_EQ(dialogs_.save_requests, std::vector<std::string>{"playlist file|*.m3u m3u"});

  dialogs_.save_name = dir_.File("mix");
  form_.WriteButton->click();
  // Count 2 writes the header and two entries. Each entry is an EXTINF line with the seconds and
  // the trimmed "artist - song", then the trimmed path, all lines ending in CRLF; ".m3u" was added
  // to the chosen name.
  EXPECT_EQ(ReadFileBytes(dir_.File("mix.m3u")),
            "#EXTM3U\r\n#EXTINF:200,Artist 1 - Song 1\r\n/m/1.mp3\r\n"
            "#EXTINF:200,Artist 2 - Song 2\r\n/m/2.mp3\r\n");
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(GridRow(), 2) << "the cursor stands where the walk ended: the first row beyond";
  play_list_.MoveTo(1);
  parameters_.Edit1->setText("5");
  form_.WriteButton->click();
  // With a limit of 5 over three rows, the walk ends on the last row, index 2.
  EXPECT_EQ(GridRow(), 2) << "every row fits: the last row";

  // A folder that does not exist is reported as "Path not found" with the full file name.
  dialogs_.save_name = dir_.File("no-such-folder/mix.m3u");
  form_.WriteButton->click();
  EXPECT_EQ(dialogs_.messages,
            std::vector<std::string>{dir_.File("no-such-folder/mix.m3u") + ": Path not found"});
}

// Copy overwrites the older 1.mp3 in the target folder and goes past the missing gone.mp3 to copy
// 2.mp3. All failures are gathered into one message.
TEST_F(PlaylistFormTest, CopyCopiesThePlaylistAndEndsOnTheFirstRow) {
  TempDir target;
  WriteFileBytes(dir_.File("1.mp3"), "one");
  WriteFileBytes(dir_.File("2.mp3"), "two");
  WriteFileBytes(target.File("1.mp3"), "an old copy");
  AddRows({dir_.File("1.mp3"), dir_.File("gone.mp3"), dir_.File("2.mp3")});
  Show();
  play_list_.MoveTo(3);

  form_.CopyButton->click();  // cancelled
  EXPECT_EQ(dialogs_.folder_choices, 1);
  // Copy returns to the first row whether or not a folder is chosen.
  EXPECT_EQ(GridRow(), 0) << "the first row even when cancelled";

  play_list_.MoveTo(3);
  dialogs_.folder = target.path();
  form_.CopyButton->click();
  EXPECT_EQ(ReadFileBytes(target.File("1.mp3")), "one");
  EXPECT_EQ(ReadFileBytes(target.File("2.mp3")), "two");
  EXPECT_EQ(GridRow(), 0);
  EXPECT_EQ(dialogs_.messages,
            std::vector<std::string>{"Some files could not be copied:\n" + dir_.File("gone.mp3") +
                                     ": File not found"});
}

// Hiding the form enables the main window that was left disabled. With a jukebox window set and
// Tag at 1, the jukebox window is disabled instead. Hiding then enables it again, emits
// JukeboxResumeRequested once and resets Tag to 0.
TEST_F(PlaylistFormTest, HidingEnablesTheWindowBehind) {
  AddRows({"/m/1.mp3"});
  main_window_.setEnabled(false);  // as the progress window left it
  Show();
  EXPECT_FALSE(main_window_.isEnabled());
  form_.CloseButton->click();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_TRUE(main_window_.isEnabled());

  // Opened by the jukebox: its window is disabled instead, and resumed afterwards.
  QWidget jukebox;
  form_.SetJukeboxWindow(&jukebox);
  QSignalSpy resumed(&form_, &TPlaylistForm::JukeboxResumeRequested);
  main_window_.setEnabled(false);
  form_.Tag = 1;
  Show();
  EXPECT_FALSE(jukebox.isEnabled());
  form_.hide();
  EXPECT_TRUE(jukebox.isEnabled());
  EXPECT_EQ(resumed.count(), 1);
  EXPECT_EQ(form_.Tag, 0);
  EXPECT_FALSE(main_window_.isEnabled()) << "the main window is not the jukebox's to enable";
}

// The real QtDialogs are used, so the save dialog's own settings can be read.
TEST(PlaylistFormSaveDialogTest, WriteAsksThroughASaveDialogOverThePlaylistWindow) {
  QWidget main_window;
  main_window.show();
  QtDialogs dialogs;
  dialogs.SetOwner(&main_window);
  TCandidateTable play_list("PlayList");
  play_list.Insert({1, 10, "A", "One", "/m/one.mp3", 61});
  TParameterForm parameters;
  NoEventPump pump;
  TPlaylistForm form(
      play_list, parameters, dialogs, pump, [] { return std::make_unique<SilentAudioOutput>(); },
      &main_window);
  main_window.setEnabled(false);  // as it is behind the playlist window
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  TempDir dir;

  QWidget* owner = nullptr;
  bool asks_before_replacing = true;
  QStringList filters;
  QString suffix;
  // The single-shot runs once the modal dialog's event loop is turning, so the active modal widget
  // is the save dialog. It records the dialog's settings and accepts a name given without an
  // extension.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    owner = dialog->parentWidget();
    asks_before_replacing = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    filters = dialog->nameFilters();
    suffix = dialog->defaultSuffix();
    dialog->setDirectory(QString::fromStdString(dir.path()));
    dialog->selectFile(QStringLiteral("mix"));
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
  });
  form.WriteButton->click();
  EXPECT_EQ(owner, &form) << "the dialog opens over the playlist window, not behind it";
  // The dialog does not ask before replacing an existing file.
  EXPECT_FALSE(asks_before_replacing);
  EXPECT_EQ(filters, QStringList{"playlist file (*.m3u)"});
  EXPECT_EQ(suffix, "m3u");
  // The default suffix turned "mix" into mix.m3u, which holds one entry of 61 seconds.
  EXPECT_EQ(ReadFileBytes(dir.File("mix.m3u")), "#EXTM3U\r\n#EXTINF:61,A - One\r\n/m/one.mp3\r\n");
}

// The row's seconds is 1, and after Play a single tick still leaves Timer1 running.
TEST_F(PlaylistFormTest, PlayStopAndTheEndOfTheTrack) {
  AddRows({TestMp3("sine-mono-44k.mp3")}, 1);
  Show();
  MediaDevice& device = form_.MediaPlayer1();

  form_.PlayButton->click();
  EXPECT_EQ(device.FileName, TestMp3("sine-mono-44k.mp3")) << "the path without its blanks";
  EXPECT_EQ(device.GetMode(), MediaDevice::Mode::kPlaying);
  EXPECT_FALSE(form_.PlayButton->isVisible());
  EXPECT_FALSE(form_.PlayButton->isEnabled());
  EXPECT_TRUE(form_.StopButton->isVisible());
  EXPECT_TRUE(form_.StopButton->isEnabled());
  EXPECT_TRUE(form_.Timer1.isActive());
  form_.Timer1Timer();
  EXPECT_TRUE(form_.Timer1.isActive()) << "a second of the track remains";

  form_.StopButton->click();
  EXPECT_EQ(device.GetMode(), MediaDevice::Mode::kStopped);
  EXPECT_TRUE(form_.PlayButton->isVisible());
  EXPECT_FALSE(form_.StopButton->isVisible());
  EXPECT_FALSE(form_.Timer1.isActive());

  form_.PlayButton->click();
  // After a seek to the device's length, the next tick finds the track over. Timer1 stops and Play
  // returns, while the device stays open.
  device.Seek(device.Length());
  form_.Timer1Timer();
  EXPECT_FALSE(form_.Timer1.isActive()) << "the track has ended";
  EXPECT_TRUE(form_.PlayButton->isVisible());
  EXPECT_TRUE(form_.PlayButton->isEnabled());
  EXPECT_NE(device.GetMode(), MediaDevice::Mode::kNotOpen) << "open until the next Play";

  // Close while playing stops and closes the device.
  form_.PlayButton->click();
  form_.CloseButton->click();
  EXPECT_EQ(device.GetMode(), MediaDevice::Mode::kNotOpen);
  EXPECT_FALSE(form_.PlayButton->isHidden()) << "idle for the next showing";
  EXPECT_TRUE(form_.StopButton->isHidden());
  EXPECT_TRUE(dialogs_.messages.empty());
}

// A file the device cannot open gives one non-empty message and leaves Play shown, Stop hidden and
// Timer1 idle.
TEST_F(PlaylistFormTest, AFileTheDeviceCannotOpenIsReportedAndNothingChanges) {
  AddRows({TestMp3("not-an-mp3.mp3")});
  Show();
  form_.PlayButton->click();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_FALSE(dialogs_.messages[0].empty());
  EXPECT_TRUE(form_.PlayButton->isVisible());
  EXPECT_TRUE(form_.PlayButton->isEnabled());
  EXPECT_FALSE(form_.StopButton->isVisible());
  EXPECT_FALSE(form_.Timer1.isActive());
}

TEST_F(PlaylistFormTest, AWrittenPlaylistPlaysInAnotherPlayer) {
  // The test is skipped when mpg123 cannot be found by the shell.
  if (testing::RunCommand("command -v mpg123").first != 0) {
    GTEST_SKIP() << "mpg123 is not installed (scripts/install-deps.sh installs it)";
  }
  // A folder name with a blank and a non-ASCII byte, as music folders have.
  const std::string folder = dir_.File("My Music \xC3\xA9");
  std::filesystem::create_directory(folder);
  std::vector<std::string> paths;
  for (const char* name : {"sine-mono-44k.mp3", "sine-stereo-22k.mp3", "pink-stereo-44k.mp3"}) {
    paths.push_back(folder + "/" + name);
    std::filesystem::copy_file(TestMp3(name), paths.back());
  }
  AddRows(paths, 2);
  Show();
  // Count 2 writes only the first two of the three copied files.
  parameters_.Edit1->setText("2");
  dialogs_.save_name = dir_.File("mix.m3u");
  form_.WriteButton->click();
  ASSERT_TRUE(dialogs_.messages.empty());

  // mpg123's -t decodes without sound output and -@ reads the list file; it must find both entries
  // and not the third.
  const auto [status, output] = testing::RunCommand("mpg123 -t -@ '" + dir_.File("mix.m3u") + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("stream 2 of 2"), std::string::npos) << output;
  EXPECT_EQ(output.find("pink-stereo-44k"), std::string::npos) << "beyond the limit";
}

}  // namespace
}  // namespace melodrift
