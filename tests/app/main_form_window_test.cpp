// The main window: layout, menus, the library opening, the grid, search, the library commands,
// the error log entry point, the playlist commands and closing.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>

#include "analysis/add_progress_form.h"
#include "app/about_box.h"
#include "app/config_form.h"
#include "app/main_form.h"
#include "app/track_details_form.h"
#include "app/track_grid_model.h"
#include "device/silent_audio_output.h"
#include "library/error_form.h"
#include "library/table_error.h"
#include "playlist/candidate_grid_model.h"
#include "playlist/parameter_form.h"
#include "playlist/playlist_form.h"
#include "playlist/progress_form.h"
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

// Each test builds its own form over a fresh temporary program folder. Members are constructed in
// declaration order, so folder_ can use dir_ above it. They are destroyed in reverse order, so
// form_ goes first, while the pump, dialogs and random source it holds by reference still exist.
class MainFormTest : public ::testing::Test {
 protected:
  // Builds the form on the first call and returns the same one afterwards. Tests can therefore
  // write the library or attach windows before the constructor or the opening runs. Resetting
  // form_ makes the next call build a new form over the same folder, which is how the Use test
  // reads back what the first form wrote.
  TMainForm& Form() {
    if (!form_) form_ = std::make_unique<TMainForm>(folder_, random_, pump_, dialogs_);
    return *form_;
  }
  // The window after the library opening.
  TMainForm& Opened() {
    // Runs the opening again on every call and never shows the window; tests that need it exposed
    // or active call show() themselves.
    Form().FormShow();
    return *form_;
  }
  // Reads display text through the grid model rather than the view. form_ must already exist, made
  // by Form() or Opened().
  QString GridText(int row, int column) {
    auto& model = form_->GridModel();
    return model.data(model.index(row, column)).toString();
  }
  // Only Qt::Checked counts as ticked; Unchecked and PartiallyChecked both read as false.
  bool GridUse(int row) {
    auto& model = form_->GridModel();
    return model.data(model.index(row, TrackGridModel::kUse), Qt::CheckStateRole).toInt() ==
           Qt::Checked;
  }
  // Row of the view's current index, which is -1 when no index is current.
  int GridCurrentRow() { return form_->TrackGrid->currentIndex().row(); }
  // Reads the song field at the track table's current record, not at the grid's current row. It
  // trims trailing padding so the result compares equal to plain song names.
  std::string CurrentSong() { return TrimTrailing(form_->Tables().TrackDBF.FieldText("song")); }

  // Declared first, so it is in place before the form exists and is destroyed after it, covering
  // the form's whole life.
  ScopedThrowingTableErrors throwing_;
  TempDir dir_;
  // Depends on dir_ having been constructed on the line above.
  std::string folder_ = MakeProgramFolder(dir_);
  FakeDialogs dialogs_;
  RandomSource random_;
  // The form keeps this pump by reference; form_, declared below it, is destroyed before it.
  NoEventPump pump_;
  std::unique_ptr<TMainForm> form_;
};

// Checks the fixed geometry only after the window is exposed, since sizes are settled then.
TEST_F(MainFormTest, LayoutHasTheFixedSizesControlsAndHints) {
  TMainForm& form = Opened();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  EXPECT_EQ(form.windowTitle(), "Melodrift");
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_EQ(form.width(), 467);
  // 364 pixels lie below the menu bar: the 36-pixel tool row, the grid, the 56-pixel player bar
  // and the 19-pixel status bar stacked in that order.
  EXPECT_EQ(form.height() - form.menuBar()->height(), 364);
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the window is not resizable";
  EXPECT_EQ(form.AddButton->parentWidget()->height(), 36);
  // The grid takes what the other three leave: 364 - 36 - 56 - 19 = 253 pixels.
  EXPECT_EQ(form.TrackGrid->height(), 364 - 36 - 56 - 19);
  EXPECT_EQ(form.PlayButton->parentWidget()->height(), 56);
  EXPECT_EQ(form.StatusBar1->height(), 19);
  // The status bar's last pixel row is the window's last row, so it sits flush at the bottom.
  EXPECT_EQ(form.StatusBar1->geometry().bottom(), form.height() - 1);

  // The three panels are found by their object names Panel0 to Panel2, so renaming them breaks
  // PanelText and this test alike.
  for (int i = 0; i < 3; ++i) {
    auto* panel = form.StatusBar1->findChild<QLabel*>(QStringLiteral("Panel%1").arg(i));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), 100);
    EXPECT_EQ(panel->alignment(), Qt::AlignCenter);
  }
  EXPECT_EQ(form.PanelText(1), "-:--");
  EXPECT_EQ(form.PanelText(2), "");

  struct Button {
    QAbstractButton* button;
    const char* text;
    const char* hint;
    bool enabled;
  };
  // Each button's caption, tool tip and enabled state are checked together; the message names the
  // failing button.
  for (const Button& b : {
           Button{form.AddButton, "Add", "Add MP3 files to library", true},
           Button{form.SpButton1, "Search", "Locate search string in track library", true},
           Button{form.SpButton3, "Playlist", "Generate a playlist", true},
       }) {
    EXPECT_EQ(b.button->text(), b.text);
    EXPECT_EQ(b.button->toolTip(), b.hint);
    EXPECT_EQ(b.button->isEnabled(), b.enabled) << b.text;
  }
  // NextBox exists from the start but stays hidden and disabled; the search tests use its check
  // state to tell a continuing search from a new one.
  EXPECT_EQ(form.NextBox->text(), "Next");
  EXPECT_FALSE(form.NextBox->isVisible());
  EXPECT_FALSE(form.NextBox->isEnabled());

  EXPECT_TRUE(form.PlayButton->isEnabled());
  // Before anything plays, only Play is enabled on the player bar; each of the other four still
  // needs a tip and an icon.
  for (QToolButton* b : {form.PrevButton, form.PauseButton, form.StopButton, form.NextButton}) {
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(b->toolTip().isEmpty());
    EXPECT_FALSE(b->icon().isNull());
  }
  EXPECT_FALSE(form.TrackBar1->isEnabled());

  // Auto and Random exclude each other; both may be off.
  EXPECT_TRUE(form.AutoBox->isChecked());
  // They are two plain check boxes, not a radio group: checking one clears the other, but nothing
  // ticks one back on.
  EXPECT_FALSE(form.RandomBox->isChecked());
  form.RandomBox->setChecked(true);
  EXPECT_FALSE(form.AutoBox->isChecked());
  form.AutoBox->setChecked(true);
  EXPECT_FALSE(form.RandomBox->isChecked());
  // Unchecking Auto leaves Random off, so both can be off at once.
  form.AutoBox->setChecked(false);
  EXPECT_FALSE(form.RandomBox->isChecked());

  // Only the first three columns have fixed widths; the Use column's width is not checked.
  const QStringList titles = {"Artist", "Song", "Album", "Use"};
  const int widths[] = {100, 176, 115};
  for (int c = 0; c < titles.size(); ++c) {
    EXPECT_EQ(form.GridModel().headerData(c, Qt::Horizontal).toString(), titles[c]);
    if (c < 3) {
      EXPECT_EQ(form.TrackGrid->columnWidth(c), widths[c]);
    }
  }
}

// Uses Form() without the opening, so the menus and their enabled states are those set up by the
// constructor.
TEST_F(MainFormTest, MenusHoldTheirItemsShortcutsAndDisabledCommands) {
  TMainForm& form = Form();
  struct Item {
    const char* menu;
    const char* text;
    QKeySequence shortcut;
    bool enabled;
  };
  const std::vector<Item> expected = {
      {"File", "Add Files", QKeySequence("Ctrl+A"), true},
      {"File", "Include All", {}, true},
      {"File", "Delete All", {}, true},
      {"File", "Exit", {}, true},
      {"Play", "Previous   Z", {}, true},
      {"Play", "Play          X", {}, true},
      {"Play", "Pause       C", {}, true},
      {"Play", "Stop         V", {}, true},
      {"Play", "Next         B", {}, true},
      {"Options", "Set Options", QKeySequence("Ctrl+O"), true},
      {"Song", "Display Details", QKeySequence("Ctrl+D"), true},
      {"Song", "Display Visualization", QKeySequence("Ctrl+V"), true},
      {"Song", "Generate Playlist", QKeySequence("Ctrl+G"), true},
      {"Song", "Average Playlist", {}, true},
      {"Help", "Contents", QKeySequence("F1"), true},
      {"Help", "Email Support", {}, true},
      {"Help", "Error Log", QKeySequence("Ctrl+E"), true},
      {"Help", "About", {}, true},
  };
  // found keeps only the shortcut and the enabled state. The menu title and item text go into
  // texts, two entries per item, so item i has its menu at 2*i and its text at 2*i+1.
  std::vector<Item> found;
  std::vector<QByteArray> texts;  // keeps the found texts alive
  QStringList menus;
  for (QAction* menu_action : form.menuBar()->actions()) {
    menus << menu_action->text();
    for (QAction* a : menu_action->menu()->actions()) {
      // Separators are skipped, so expected lists only real items and a separator added or moved
      // does not shift the comparison.
      if (a->isSeparator()) continue;
      texts.push_back(menu_action->text().toLatin1());
      texts.push_back(a->text().toLatin1());
      found.push_back({nullptr, nullptr, a->shortcut(), a->isEnabled()});
    }
  }
  // ASSERT rather than EXPECT: the loop below indexes expected by found's positions and must not
  // run past its end.
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    const Item& want = expected[i];
    EXPECT_EQ(texts[2 * i], want.menu) << want.text;
    EXPECT_EQ(texts[2 * i + 1], want.text);
    EXPECT_EQ(found[i].shortcut, want.shortcut) << want.text;
    EXPECT_EQ(found[i].enabled, want.enabled) << want.text;
  }
  EXPECT_EQ(menus, QStringList({"File", "Play", "Options", "Song", "Help"}));

  // Each popup entry is its text, a space and its shortcut as text; an item without a shortcut
  // would end in a bare space.
  QStringList popup;
  for (QAction* a : form.TrackPopup->actions()) {
    popup << a->text() + " " + a->shortcut().toString();
  }
  EXPECT_EQ(popup, QStringList({"Display Details Ctrl+D", "Display Visualization Ctrl+V",
                                "Generate Playlist Ctrl+G"}));
}

// The playlist windows as the program makes them for a main window.
struct PlaylistWindows {
  // parameters is declared before playlist, so it is constructed first and is a live window when
  // handed to the playlist form. The factory gives the playlist window a silent output, so tests
  // play nothing aloud.
  PlaylistWindows(TMainForm& form, Dialogs& dialogs, EventPump& pump)
      : parameters(&form),
        progress(&form),
        playlist(
            form.DMod().PlayList, parameters, dialogs, pump,
            [] { return std::make_unique<SilentAudioOutput>(); }, &form) {}
  // Fills only the three playlist fields; callers add details, errors, viz and the others
  // themselves before attaching.
  ShellWindows Attached() {
    return {.parameters = &parameters, .progress = &progress, .playlist = &playlist};
  }

  TParameterForm parameters;
  TProgressForm progress;
  TPlaylistForm playlist;
};

// Sends each shortcut to the main window and checks the window or dialog it should reach.
TEST_F(MainFormTest, ShortcutsReachTheirCommands) {
  WriteLibrary(folder_, {Track("Artist", "Song")});
  TMainForm& form = Opened();
  TErrorForm errors(form.Tables().ErrorDBF, &form);
  TTrackDetails details(&form);
  PlaylistWindows playlist(form, dialogs_, pump_);
  ShellWindows windows = playlist.Attached();
  TVizForm viz(&form);
  windows.details = &details;
  windows.errors = &errors;
  windows.viz = &viz;
  form.AttachWindows(windows);
  form.show();
  // Each shown window takes the activation; the shortcuts belong to the main window.
  auto activate = [&] {
    // Windows shown by earlier shortcuts may hold the activation, and an inactive window does not
    // get its shortcuts, so the main window is activated before every key.
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
  };
  ASSERT_TRUE(activate());
  // Error Log shows the error window.
  QTest::keySequence(&form, QKeySequence("Ctrl+E"));
  EXPECT_TRUE(errors.isVisible());
  ASSERT_TRUE(activate());
  QTest::keySequence(&form, QKeySequence("Ctrl+D"));
  EXPECT_TRUE(details.isVisible());
  ASSERT_TRUE(activate());
  QTest::keySequence(&form, QKeySequence("Ctrl+V"));
  EXPECT_TRUE(viz.isVisible()) << "Display Visualization";
  EXPECT_EQ(viz.Label1->text(), "Artist");
  ASSERT_TRUE(activate());
  QTest::keySequence(&form, QKeySequence("Ctrl+A"));
  // folder_choices counts requests for a folder, which is how Add Files starts.
  EXPECT_EQ(dialogs_.folder_choices, 1) << "Add Files";
  ASSERT_TRUE(activate());
  QTest::keySequence(&form, QKeySequence("Ctrl+O"));
  // Set Options shows the parameter window, and the test waits until that window holds the
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&playlist.parameters));
  // The main window counts as active while a window over it is: wait for its own activation.
  form.activateWindow();
  // qWaitFor polls until the window is hidden or its timeout ends; a timeout fails the
  // expectation.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !playlist.parameters.isVisible(); }))
      << "activating the main window hides it";
  ASSERT_TRUE(activate());
  QTest::keySequence(&form, QKeySequence("Ctrl+G"));
  EXPECT_TRUE(playlist.playlist.isVisible()) << "Generate Playlist";
  // Hidden so it takes no part in the search-box checks below.
  playlist.playlist.hide();

  // The search box would keep Ctrl+A, Ctrl+E and Ctrl+V for its editing: the menus win.
  errors.hide();
  viz.hide();
  // Puts "abc" in the search box, sends the keys to whatever has the focus and expects the text
  // unchanged. This shows the line edit did not use the key for its own editing, such as a paste
  // on Ctrl+V.
  const auto in_search_box = [&](const char* keys) {
    EXPECT_TRUE(activate());
    form.SearchString->setFocus();
    form.SearchString->setText("abc");
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(keys));
    EXPECT_EQ(form.SearchString->text(), "abc") << keys << " left the box's text alone";
  };
  // Each key must both leave the text alone and reach its menu command.
  in_search_box("Ctrl+E");
  EXPECT_TRUE(errors.isVisible()) << "Error Log from the search box";
  in_search_box("Ctrl+A");
  EXPECT_EQ(dialogs_.folder_choices, 2) << "Add Files from the search box";
  in_search_box("Ctrl+V");
  EXPECT_TRUE(viz.isVisible()) << "Display Visualization from the search box";
}

// One library as the opening meets it: ids are written as the unique_id values in row order;
// deleted_recno is a record number, counted from 1, flagged deleted in the file; panel and next_id
// are the expected panel 0 text and next unique id; wizard tells whether the set-up window should
// show.
struct OpeningCase {
  const char* what;
  std::vector<int32_t> ids;
  int64_t deleted_recno;  // flagged deleted before the start; 0 for none
  const char* panel;
  int32_t next_id;
  bool wizard;
};

// Lets gtest name a failing case by its what text instead of dumping the struct's bytes.
void PrintTo(const OpeningCase& c, std::ostream* os) {
  *os << c.what;
}

class MainFormOpeningTest : public MainFormTest,
                            public ::testing::WithParamInterface<OpeningCase> {};

// In every case next_id is one past the largest id left after flagged rows are removed, or 0 when
// none is left.
TEST_P(MainFormOpeningTest, CountsTracksFindsNextIdAndOffersTheWizardForAnEmptyLibrary) {
  const OpeningCase& c = GetParam();
  std::vector<NewTrack> tracks;
  for (size_t i = 0; i < c.ids.size(); ++i) {
    tracks.push_back(Track("Artist " + std::to_string(i), "Song " + std::to_string(i)));
  }
  WriteLibrary(folder_, tracks, c.ids);
  // The row is flagged through a separate table object that is closed before the form exists, so
  // the opening meets the flag in the file.
  if (c.deleted_recno != 0) {
    LibraryTables tables;
    tables.SetFileNames(folder_);
    tables.TrackDBF.Open();
    tables.TrackDBF.Go(c.deleted_recno);
    tables.TrackDBF.DeleteRec();
    tables.TrackDBF.Close();
  }
  // A flagged row is never counted: {0, 1, 2} with record 2 flagged leaves two rows.
  const size_t shown = c.ids.size() - (c.deleted_recno != 0 ? 1 : 0);

  TConfigForm config;
  Form().AttachWindows({.config = &config});
  TMainForm& form = Opened();

  EXPECT_EQ(form.PanelText(0), c.panel);
  EXPECT_EQ(form.Tables().NextUniqueID, c.next_id);
  EXPECT_EQ(config.isVisible(), c.wizard);
  // The opening removes the flagged row from the file itself, not just from the view, so the
  // record count drops as well.
  EXPECT_EQ(form.Tables().TrackDBF.RecCount(), static_cast<int64_t>(shown))
      << "rows flagged deleted are gone from the file";
  EXPECT_EQ(form.Tables().TrackMem.RecCount(), static_cast<int64_t>(shown));
  EXPECT_EQ(form.GridModel().rowCount(), static_cast<int>(shown));
  // The splash timer is single-shot and set to a value from 500 to 999 milliseconds; the exact
  // value is not fixed.
  EXPECT_TRUE(form.SplashTimer.isActive());
  EXPECT_GE(form.SplashTimer.interval(), 500);
  EXPECT_LE(form.SplashTimer.interval(), 999);
  EXPECT_TRUE(form.SplashTimer.isSingleShot());
  // The player's row bounds are the record numbers of the first and last grid rows, which need not
  // be 1 and the count. An empty library gives 0 for both.
  if (shown > 0) {
    EXPECT_EQ(GridCurrentRow(), 0) << "the first row in grid order is current";
    EXPECT_EQ(form.Player().FirstRecNo(), form.GridModel().RecNoAt(0));
    EXPECT_EQ(form.Player().LastRecNo(), form.GridModel().RecNoAt(static_cast<int>(shown) - 1));
  } else {
    EXPECT_EQ(form.Player().FirstRecNo(), 0);
    EXPECT_EQ(form.Player().LastRecNo(), 0);
  }
}

// Cases: an empty library with the wizard; ids 0 to 4 giving 5; ids with gaps {0, 3, 7} giving 8;
// record 2 (id 1) flagged, leaving 0 and 2 and giving 3; record 3 (id 9) flagged, leaving 0 and 1
// and giving 2.
INSTANTIATE_TEST_SUITE_P(
    Libraries, MainFormOpeningTest,
    ::testing::Values(OpeningCase{"empty", {}, 0, "0 Files", 0, true},
                      OpeningCase{"ids 0 to 4", {0, 1, 2, 3, 4}, 0, "5 Files", 5, false},
                      OpeningCase{"ids with gaps", {0, 3, 7}, 0, "3 Files", 8, false},
                      OpeningCase{"a deleted row", {0, 1, 2}, 2, "2 Files", 3, false},
                      OpeningCase{"the largest deleted", {0, 1, 9}, 3, "2 Files", 2, false}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in names, so "ids 0 to 4" becomes
      // "ids_0_to_4".
      std::string name = info.param.what;
      for (char& ch : name) {
        // The cast to unsigned char keeps isalnum defined for bytes above 127.
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Checks the flags the opening leaves behind: no search focus, no rejected ranking, forward play,
// no jukebox ranking, no pending tick and a fresh in-memory copy.
TEST_F(MainFormTest, OpeningGivesTheFocusToTheFirstControlAndTheFlagsTheirStartValues) {
  TMainForm& form = Opened();
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget(), form.AddButton);
  EXPECT_FALSE(form.SearchFocused);
  EXPECT_FALSE(form.Ranking().Control().RejectBusy());
  EXPECT_TRUE(form.Player().PlayForward());
  EXPECT_FALSE(form.Ranking().Control().JukeboxRanking());
  EXPECT_FALSE(form.Player().TimerTick());
  EXPECT_EQ(form.Tables().TrackMemStale, 0);

  // The search box tells the playback keys to keep off while it has the focus.
  form.SearchString->setFocus();
  EXPECT_TRUE(form.SearchFocused);
  form.TrackGrid->setFocus();
  EXPECT_FALSE(form.SearchFocused);
}

// An empty library shows the wizard. Its first button hides it and asks once for a folder, as Add
// Files does.
TEST_F(MainFormTest, WizardAddRunsTheAddFilesCommand) {
  TConfigForm config;
  Form().AttachWindows({.config = &config});
  Opened();
  ASSERT_TRUE(config.isVisible());
  config.SpButton1->click();
  EXPECT_FALSE(config.isVisible());
  EXPECT_EQ(dialogs_.folder_choices, 1);
}

// The demo folder and a single MP3 file dropped on the window are imported as Add Files
// imports a chosen folder: under the progress window, into the grid, the average stored.
TEST_F(MainFormTest, FoldersAndFilesDroppedOnTheWindowAreImported) {
  // The single file is copied into a second temporary folder, so it arrives as a loose file and
  // not as part of a scanned folder.
  TempDir other;
  const std::string single = other.File("single.mp3");
  std::filesystem::copy_file(std::string(MELODRIFT_TEST_MP3_DIR) + "/sine-mono-44k.mp3", single);
  TAddProgress progress(&Form());
  Form().AttachWindows({.add_progress = &progress});
  Opened();
  form_->show();
  ASSERT_TRUE(form_->acceptDrops());

  QMimeData data;
  // Three URLs: a folder, a file, and a remote URL that is not a local file.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(MELODRIFT_DEMO_DIR)),
                QUrl::fromLocalFile(QString::fromStdString(single)),
                QUrl(QStringLiteral("https://example.org/not-a-file.mp3"))});
  const QPoint at = form_->rect().center();
  // The enter event must be accepted; otherwise no drop event would follow for a real drag.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The import runs once the drop's event has returned.
  for (int i = 0; i < 50 && form_->Tables().TrackDBF.RecCount() == 0; ++i) {
    QTest::qWait(20);
  }
  // Nine rows arrive from the demo folder and the single file together.
  EXPECT_EQ(form_->Tables().TrackDBF.RecCount(), 9);
  EXPECT_EQ(form_->GridModel().rowCount(), 9);
  EXPECT_EQ(form_->PanelText(0), "9 Files");
  EXPECT_FALSE(progress.isVisible());
  // The average table holds 256 rows, one per feature bin, as the 512 feature rows of two tracks
  // in the Delete All test also show.
  EXPECT_EQ(form_->Tables().AvgDBF.RecCount(), 256);

  // Text without a file in it is refused at the door.
  QMimeData text;
  // A drag carrying only text has no URLs, so it is refused at the enter event and never dropped.
  text.setText(QStringLiteral("hello"));
  QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

// Add Files imports two copies of one sound under different names, and both are stored.
TEST_F(MainFormTest, AddFilesImportsTheChosenFolderUnderTheProgressWindow) {
  TempDir music;
  for (const char* name : {"a.mp3", "b.mp3"}) {
    std::filesystem::copy_file(std::string(MELODRIFT_TEST_MP3_DIR) + "/sine-mono-44k.mp3",
                               music.File(name));
  }
  TAddProgress progress(&Form());
  Form().AttachWindows({.add_progress = &progress});
  Opened();
  form_->show();
  // The folder the fake dialog answers with when Add Files asks for one.
  dialogs_.folder = music.path();

  form_->AddMP3Files1Click();
  EXPECT_EQ(form_->Tables().TrackDBF.RecCount(), 2);
  EXPECT_EQ(form_->GridModel().rowCount(), 2);
  EXPECT_EQ(form_->PanelText(0), "2 Files");
  EXPECT_FALSE(progress.isVisible());
  EXPECT_TRUE(form_->isEnabled());
  EXPECT_EQ(progress.windowTitle(), "Add Files Progress");
  EXPECT_EQ(form_->Tables().AvgDBF.RecCount(), 256);
  // A clean import reports nothing through the dialogs.
  EXPECT_EQ(dialogs_.messages.size(), 0u);
}

// Search matches song and artist text case-insensitively and walks hits in import order. Alpha
// Centauri, the first record, comes before alphabet, the third record.
TEST_F(MainFormTest, SearchWalksFromHitToHitAndStartsOverAfterTheTimerOrAnEdit) {
  // Import order: Alpha Centauri, Beta, alphabet, Gamma. Grid order differs (asndx).
  WriteLibrary(folder_, {Track("Zed", "Alpha Centauri"), Track("Beta", "Blues"),
                         Track("Mid", "alphabet"), Track("Gamma", "Ray")});
  TMainForm& form = Opened();
  auto press = [&] {
    form.FindButtonClick();
    return CurrentSong();
  };

  form.SearchString->setText("ALPHA");
  EXPECT_EQ(press(), "Alpha Centauri");
  EXPECT_EQ(press(), "alphabet");
  // Past the last hit the table stays where it was rather than wrapping to the first hit.
  EXPECT_EQ(press(), "alphabet") << "nothing more found: the row stays";
  EXPECT_EQ(GridCurrentRow(), form.GridModel().RowOfRecNo(form.Tables().TrackDBF.RecNo()))
      << "the grid follows the table";

  // The error timer's expiry unchecks NextBox, which ends the walk, so the next press starts from
  // the first hit.
  form.ErrTimerTimer();
  EXPECT_FALSE(form.NextBox->isChecked());
  EXPECT_EQ(press(), "Alpha Centauri") << "after the timer the search starts over";
  EXPECT_EQ(press(), "alphabet");

  // An edit to the text also unchecks NextBox.
  form.SearchString->setText("alph");
  EXPECT_FALSE(form.NextBox->isChecked()) << "an edit starts over";
  EXPECT_EQ(press(), "Alpha Centauri");

  // Enter in the box searches; a double click empties it.
  QTest::keyClick(form.SearchString, Qt::Key_Return);
  EXPECT_EQ(CurrentSong(), "alphabet");
  QTest::mouseDClick(form.SearchString, Qt::LeftButton);
  EXPECT_EQ(form.SearchString->text(), "");
  EXPECT_FALSE(form.NextBox->isChecked());

  // A text that is empty, blank or not in ISO-8859-1 moves nothing.
  for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral("\u03b1lpha")}) {
    form.SearchString->setText(text);
    EXPECT_EQ(press(), "alphabet") << text.toStdString();
    EXPECT_TRUE(form.NextBox->isChecked());
  }
  // ISO-8859-1 text typed by the user finds the tag text stored in it.
  form.SearchString->setText(QStringLiteral("gamma"));
  EXPECT_EQ(press(), "Ray");
}

// The stored bytes are ISO-8859-1 letters. The typed upper-case Ö matches the stored lower-case ö,
// so case folding covers Latin-1 letters beyond ASCII.
TEST_F(MainFormTest, SearchFindsLatin1TagText) {
  WriteLibrary(folder_, {Track("Plain", "One"), Track("Bj\xF6rk", "J\xF3ga")});
  TMainForm& form = Opened();
  form.SearchString->setText(QStringLiteral("BJ\u00d6RK"));  // upper case of the stored text
  form.FindButtonClick();
  EXPECT_EQ(CurrentSong(), "J\xF3ga");
  // The grid decodes the same bytes into the matching Unicode letters.
  EXPECT_EQ(GridText(GridCurrentRow(), TrackGridModel::kArtist), QStringLiteral("Bj\u00f6rk"));
}

// After 30 ms the remaining time must be at most 4980 of the 5000 ms. Starting a running timer
// keeps its period, so repeated failures clear panel 2 five seconds after the first one.
TEST_F(MainFormTest, ErrTimerRunsFromCreationAndIsNotRestartedWhileRunning) {
  TMainForm& form = Form();
  EXPECT_TRUE(form.ErrTimer.isActive());
  EXPECT_TRUE(form.ErrTimer.isSingleShot());
  EXPECT_EQ(form.ErrTimer.interval(), 5000);
  QTest::qWait(30);
  form.StartErrTimer();
  EXPECT_LE(form.ErrTimer.remainingTime(), 4980) << "the running period was restarted";

  // The timer's expiry clears panel 2, unchecks NextBox and leaves the timer stopped; starting it
  // again then begins a full 5000 ms period.
  form.SetPanelText(2, "Could not play file - 3");
  form.NextBox->setChecked(true);
  form.ErrTimerTimer();
  EXPECT_EQ(form.PanelText(2), "");
  EXPECT_FALSE(form.NextBox->isChecked());
  EXPECT_FALSE(form.ErrTimer.isActive());
  form.StartErrTimer();
  EXPECT_GT(form.ErrTimer.remainingTime(), 4900) << "a stopped timer starts a new period";
}

// Status panel 2 keeps its 100 pixels: a long message loses its middle, so the file name at
// its end stays readable, and the tip shows it whole.
TEST_F(MainFormTest, ALongStatusMessageKeepsItsEndAndShowsItsWholeTextAsTheTip) {
  // The panel stays 100 pixels wide whatever the message length.
  TMainForm& form = Form();
  const QString message = "Could not play - /home/listener/Music/Some Artist/Some Album/Song.mp3";
  form.SetPanelText(2, message);
  auto* panel = form.findChild<QLabel*>("Panel2");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->width(), 100);
  EXPECT_TRUE(panel->text().startsWith("Co")) << panel->text().toStdString();
  EXPECT_TRUE(panel->text().endsWith("mp3")) << panel->text().toStdString();
  // U+2026 is the ellipsis Qt puts where text is elided.
  EXPECT_TRUE(panel->text().contains(QChar(0x2026))) << "elided in the middle";
  EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), 100);
  EXPECT_EQ(panel->toolTip(), message);
  // PanelText returns the full message, not the shortened text shown in the panel.
  EXPECT_EQ(form.PanelText(2), message);
  form.SetPanelText(2, "OK");
  EXPECT_EQ(panel->text(), "OK");
  EXPECT_EQ(panel->toolTip(), "") << "a message that fits needs no tip";
}

// ReportFailure shows its first text in panel 2 and writes its second text as an error log row. An
// error window that is already open shows the new row at once.
TEST_F(MainFormTest, ReportFailureShowsLogsAndUpdatesAnOpenErrorLog) {
  TMainForm& form = Opened();
  TErrorForm errors(form.Tables().ErrorDBF, &form);
  form.AttachWindows({.errors = &errors});
  form.ErrorLog1Click();
  auto* grid = errors.findChild<QTableView*>();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->model()->rowCount(), 0);
  // Stopped first, so isActive below proves that ReportFailure started the timer.
  form.ErrTimer.stop();

  form.ReportFailure("Could not play file - 3", "Could not play - /music/a.mp3");
  EXPECT_EQ(form.PanelText(2), "Could not play file - 3");
  EXPECT_TRUE(form.ErrTimer.isActive());
  TTzDbf& log = form.Tables().ErrorDBF;
  ASSERT_EQ(log.RecCount(), 1);
  EXPECT_EQ(TrimTrailing(log.FieldTextAt(1, "errmsg")), "Could not play - /music/a.mp3");
  EXPECT_EQ(grid->model()->rowCount(), 1) << "the open window shows the entry at once";
}

// Unticking Use writes include = false to the track file at once. It makes that row current and
// raises TrackMemStale by one per change, but leaves the in-memory copy as it was.
TEST_F(MainFormTest, UseCheckWritesBackAndRaisesTrackMemStale) {
  WriteLibrary(folder_, {Track("A", "One"), Track("B", "Two"), Track("C", "Three")});
  {
    TMainForm& form = Opened();
    TrackGridModel& model = form.GridModel();
    ASSERT_TRUE(
        model.setData(model.index(1, TrackGridModel::kUse), Qt::Unchecked, Qt::CheckStateRole));
    const int64_t recno = model.RecNoAt(1);
    EXPECT_FALSE(form.Tables().TrackDBF.FieldBoolAt(recno, "include"));
    EXPECT_FALSE(GridUse(1));
    EXPECT_EQ(form.Tables().TrackMemStale, 1);
    EXPECT_EQ(GridCurrentRow(), 1) << "the edited row becomes current";
    EXPECT_TRUE(form.Tables().TrackMem.FieldBoolAt(recno, "include"))
        << "TrackMem follows only at its next reload";

    // From the keyboard: Space on the "Use" cell of the current row.
    form.show();
    form.TrackGrid->setCurrentIndex(model.index(2, TrackGridModel::kUse));
    QTest::keyClick(form.TrackGrid, Qt::Key_Space);
    EXPECT_FALSE(GridUse(2));
    EXPECT_EQ(form.Tables().TrackMemStale, 2);
    // The first form is closed and dropped before a second form is opened on the same folder. The
    // second form reads the ticks from the file, not from memory.
    form.close();
  }
  form_.reset();
  Opened();
  EXPECT_TRUE(GridUse(0));
  EXPECT_FALSE(GridUse(1)) << "the changes were written to the file";
  EXPECT_FALSE(GridUse(2));
  // A fresh opening loads the in-memory copy from the file, so nothing is stale.
  EXPECT_EQ(form_->Tables().TrackMemStale, 0);
}

// A user unticks a track to keep it out of playlists: the next playlist leaves it out.
TEST_F(MainFormTest, AnUntickedTrackStaysOutOfTheNextPlaylist) {
  // Row 1 is unticked and row 0 is the seed, so the list holds 3 - 1 = 2 tracks, the seed among
  // them.
  WriteLibrary(folder_, {Track("A", "One"), Track("B", "Two"), Track("C", "Three")});
  TMainForm& form = Opened();
  TrackGridModel& model = form.GridModel();
  ASSERT_TRUE(
      model.setData(model.index(1, TrackGridModel::kUse), Qt::Unchecked, Qt::CheckStateRole));
  // The id is read before the run, from the record behind grid row 1.
  const int32_t unticked = form.Tables().TrackDBF.FieldIntAt(model.RecNoAt(1), "unique_id");
  form.TrackGrid->setCurrentIndex(model.index(0, TrackGridModel::kArtist));
  form.PlaylistOuter();
  const TCandidateTable& list = form.DMod().PlayList;
  EXPECT_EQ(list.RecordCount(), 2);
  EXPECT_FALSE(list.Contains(unticked));
  EXPECT_EQ(form.Tables().TrackMemStale, 0) << "the copy was loaded again";
}

TEST_F(MainFormTest, IncludeAllSetsEveryRowAndReloadsTrackMem) {
  WriteLibrary(folder_, {Track("A", "One"), Track("B", "Two"), Track("C", "Three")});
  TMainForm& form = Opened();
  TrackGridModel& model = form.GridModel();
  model.setData(model.index(0, TrackGridModel::kUse), Qt::Unchecked, Qt::CheckStateRole);
  model.setData(model.index(2, TrackGridModel::kUse), Qt::Unchecked, Qt::CheckStateRole);
  // Two unticked rows give a stale count of 2.
  ASSERT_EQ(form.Tables().TrackMemStale, 2);

  // Include All ticks every row in the file and the grid and reloads the in-memory copy. The stale
  // count goes from 2 to 4, since only the two rows that changed add to it.
  form.RestoreButtonClick();
  LibraryTables& tables = form.Tables();
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(GridUse(row)) << row;
    EXPECT_TRUE(tables.TrackDBF.FieldBoolAt(model.RecNoAt(row), "include")) << row;
    EXPECT_TRUE(tables.TrackMem.FieldBoolAt(row + 1, "include")) << row;
  }
  EXPECT_EQ(tables.TrackMemStale, 4) << "each row changed counts";
  // Afterwards the first grid row is current, the track table sits on its record, and grid updates
  // are enabled again.
  EXPECT_EQ(GridCurrentRow(), 0);
  EXPECT_EQ(tables.TrackDBF.RecNo(), model.RecNoAt(0));
  EXPECT_TRUE(form.TrackGrid->updatesEnabled());

  // With nothing to change it still loads TrackMem again.
  tables.TrackMem.Zap();
  form.RestoreButtonClick();
  EXPECT_EQ(tables.TrackMem.RecCount(), 3);
  // UniqueTrack of a stored track's path reads false once the copy holds the rows again.
  EXPECT_FALSE(tables.UniqueTrack(Track("B", "Two").filepath));
  EXPECT_EQ(tables.TrackMemStale, 4);
}

TEST_F(MainFormTest, DeleteAllEmptiesTheLibraryOnlyAfterYes) {
  WriteLibrary(folder_, {Track("A", "One"), Track("B", "Two")});
  TMainForm& form = Opened();
  TErrorForm errors(form.Tables().ErrorDBF, &form);
  form.AttachWindows({.errors = &errors});
  // One error entry, so the log's emptying can be seen below.
  form.ReportFailure("x", "an entry");
  LibraryTables& tables = form.Tables();
  // A copy, compared later with the form's average after Delete All.
  const LibraryAverage average = form.Average();
  ASSERT_GT(average[3], 0.0);

  // A No answer changes nothing: 2 tracks, 2 × 256 = 512 feature rows, one error entry, next id 2
  // after ids 0 and 1.
  dialogs_.answer = false;
  form.DeleteAll1Click();
  ASSERT_EQ(dialogs_.questions,
            std::vector<std::string>{"Sure you want to delete entire library?"});
  EXPECT_EQ(tables.TrackDBF.RecCount(), 2);
  EXPECT_EQ(tables.FeatureDBF.RecCount(), 512);
  EXPECT_EQ(tables.ErrorDBF.RecCount(), 1);
  EXPECT_EQ(tables.TrackMem.RecCount(), 2);
  EXPECT_EQ(tables.NextUniqueID, 2);
  EXPECT_EQ(form.PanelText(0), "2 Files");
  EXPECT_EQ(form.GridModel().rowCount(), 2);

  // After Yes the four tables and the in-memory copy are empty, the id counter is back at 0 and an
  // open error window shows no rows.
  dialogs_.answer = true;
  form.DeleteAll1Click();
  for (TTzDbf* t : {&tables.TrackDBF, &tables.FeatureDBF, &tables.AvgDBF, &tables.ErrorDBF}) {
    EXPECT_EQ(t->RecCount(), 0) << t->Name();
  }
  EXPECT_EQ(tables.TrackMem.RecCount(), 0);
  EXPECT_EQ(tables.NextUniqueID, 0);
  EXPECT_EQ(form.PanelText(0), "0 Files");
  EXPECT_EQ(form.GridModel().rowCount(), 0);
  EXPECT_EQ(errors.findChild<QTableView*>()->model()->rowCount(), 0);
  EXPECT_EQ(form.Average(), average) << "the average in memory stays";

  // Ids start again at 0, and TrackTableChanged brings the grid to one row with that row current.
  tables.StoreTrack(Track("C", "Three"));
  form.TrackTableChanged();
  EXPECT_EQ(tables.TrackDBF.FieldInt("unique_id"), 0);
  EXPECT_EQ(form.GridModel().rowCount(), 1);
  EXPECT_EQ(GridCurrentRow(), 0);
}

// Activating the main window hides About, details, the error log and the visualisation, but not
// the set-up window.
TEST_F(MainFormTest, ActivationHidesTheDetailsAboutErrorLogAndGraphWindows) {
  WriteLibrary(folder_, {Track("A", "One")});
  TMainForm& form = Opened();
  TAboutBox about(&form);
  TTrackDetails details(&form);
  TErrorForm errors(form.Tables().ErrorDBF, &form);
  TConfigForm config(&form);
  TVizForm viz(&form);
  form.AttachWindows(
      {.about = &about, .details = &details, .errors = &errors, .config = &config, .viz = &viz});
  form.show();
  form.About1Click();
  form.DisplayDetails1Click();
  form.ErrorLog1Click();
  form.VizButtonClick();
  config.show();
  ASSERT_TRUE(about.isVisible() && details.isVisible() && errors.isVisible() && viz.isVisible());

  // A bare activation event is sent, so no real window manager activation is needed.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &activate);
  EXPECT_FALSE(about.isVisible());
  EXPECT_FALSE(details.isVisible());
  EXPECT_FALSE(errors.isVisible());
  EXPECT_FALSE(viz.isVisible());
  EXPECT_TRUE(config.isVisible()) << "the wizard is not among them";
}

// A plain message box made without the form carries the logo too, so the icon is set for the whole
// application.
TEST_F(MainFormTest, EveryWindowAndMessageBoxCarriesTheLogo) {
  TMainForm& form = Form();
  ASSERT_FALSE(form.windowIcon().isNull());
  TVizForm viz(&form);
  QMessageBox box;
  for (const QWidget* window :
       {static_cast<const QWidget*>(&viz), static_cast<const QWidget*>(&box)}) {
    // QIcon has no equality operator, so the two icons are compared as 32-pixel images.
    EXPECT_EQ(window->windowIcon().pixmap(32).toImage(), form.windowIcon().pixmap(32).toImage());
  }
}

// With an empty library, Display Details and Visualization show nothing.
TEST_F(MainFormTest, DisplayDetailsAndVisualizationNeedACurrentTrack) {
  TMainForm& form = Opened();
  TTrackDetails details(&form);
  TVizForm viz(&form);
  form.AttachWindows({.details = &details, .viz = &viz});
  form.DisplayDetails1Click();
  form.VizButtonClick();
  EXPECT_FALSE(details.isVisible()) << "an empty library has no current track";
  EXPECT_FALSE(viz.isVisible());
}

TEST_F(MainFormTest, HelpAndSupportMailAddresses) {
  TMainForm& form = Form();
  // folder_ ends in a separator, so the help page is the folder followed directly by
  // help/index.htm.
  EXPECT_EQ(form.HelpPage(), folder_ + "help/index.htm");
  // The path arrives as UTF-8 bytes; \xC3\xA9 is é, and the URL string shows it decoded.
  EXPECT_EQ(HelpPageUrl("/opt/m\xC3\xA9lo/help/index.htm").toString(),
            QStringLiteral("file:///opt/m\u00e9lo/help/index.htm"));
  // The encoded URL uses %20 for the spaces in the subject line.
  EXPECT_EQ(SupportMailUrl().toEncoded(),
            "mailto:support@melodrift.example?subject=Melodrift%20Application%20Support");
}

// Exit emits Closed and leaves the error and track tables inactive.
TEST_F(MainFormTest, CloseEndsWithTheTablesClosedAndTheirHeadersWritten) {
  TMainForm& form = Opened();
  form.ReportFailure("x", "first");
  form.ReportFailure("x", "second");
  bool closed = false;
  QObject::connect(&form, &TMainForm::Closed, [&] { closed = true; });
  form.Exit1Click();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form.Tables().ErrorDBF.Active());
  EXPECT_FALSE(form.Tables().TrackDBF.Active());
  // The error table's header counts the entries written during the run.
  const std::string header = testing::ReadFileBytes(folder_ + "tables/errors.dbf").substr(4, 4);
  EXPECT_EQ(header, std::string("\x02\x00\x00\x00", 4));
}

// Closes the window from inside the opening's event pump, as a user or a signal might.
class ClosingPump final : public EventPump {
 public:
  // Set only while the opening runs, so pumping after it closes nothing.
  TMainForm* form = nullptr;
  int calls = 0;
  // Stays true if SafeToClose ever read true during the opening.
  bool ever_safe = false;
  void ProcessEvents() override {
    ++calls;
    if (form == nullptr) return;
    ever_safe = ever_safe || form->SafeToClose();
    // Asks to close on every pump; the form must refuse each time while the opening runs.
    form->close();
  }
};

TEST_F(MainFormTest, CloseWaitsWhileTheOpeningRuns) {
  WriteLibrary(folder_, {Track("A", "One"), Track("B", "Two")});
  ClosingPump pump;
  // A local form, not the fixture's, since the closing pump must be passed in at construction.
  TMainForm form(folder_, random_, pump, dialogs_);
  pump.form = &form;
  form.FormShow();
  pump.form = nullptr;
  // The opening let events run more than twice, so several close requests were refused.
  EXPECT_GT(pump.calls, 2);
  EXPECT_FALSE(pump.ever_safe);
  // The opening finished its work: the tables stayed open and panel 0 counts both tracks.
  EXPECT_TRUE(form.Tables().TrackDBF.Active()) << "the tables were not closed under the opening";
  EXPECT_EQ(form.PanelText(0), "2 Files");
  // Once the opening has returned, the form allows closing.
  EXPECT_TRUE(form.SafeToClose());
}

TEST_F(MainFormTest, MissingTablesFolderIsAFatalPathNotFound) {
  // The program folder has no tables folder, so the first table cannot be created.
  TempDir empty;
  std::vector<std::string> messages;
  // Records table messages in place of the usual handler; the previous handler is restored below,
  // before messages goes out of scope.
  TableMessageHandler previous =
      SetTableMessageHandler([&](const std::string& text) { messages.push_back(text); });
  // The trailing slash matches the form of folder_ from the fixture.
  TMainForm form(empty.path() + "/", random_, pump_, dialogs_);
  try {
    form.FormShow();
    ADD_FAILURE() << "the opening went on without its tables";
  } catch (const TableFatalError& e) {
    // The fatal error carries code 3, which ErrorDescription turns into "Path not found".
    EXPECT_EQ(e.code(), 3);
    EXPECT_EQ(ErrorDescription(e.code()), "Path not found");
  }
  SetTableMessageHandler(previous);
  EXPECT_EQ(messages, std::vector<std::string>{"Could not create \"" + empty.path() +
                                               "/tables/errors.dbf\""});
}

// ---------------------------------------------------------------- playlists

class MainFormPlaylistTest : public MainFormTest {
 protected:
  // The window opened on `tracks`, with the playlist windows and the first grid row current.
  TMainForm& OpenedWithPlaylistWindows(const std::vector<NewTrack>& tracks) {
    // The window is opened before the playlist windows exist, so the opening sees none of them.
    WriteLibrary(folder_, tracks);
    Opened();
    windows_ = std::make_unique<PlaylistWindows>(*form_, dialogs_, pump_);
    form_->AttachWindows(windows_->Attached());
    form_->show();
    return *form_;
  }
  // Valid only after OpenedWithPlaylistWindows has made windows_.
  TPlaylistForm& Playlist() { return windows_->playlist; }
  TProgressForm& Progress() { return windows_->progress; }
  // What the playlist window lists, in its order.
  QStringList PlaylistSongs() {
    QStringList songs;
    auto& model = Playlist().GridModel();
    for (int row = 0; row < model.rowCount(); ++row) {
      songs << model.data(model.index(row, CandidateGridModel::kSong)).toString();
    }
    return songs;
  }

  // Belongs to the derived class, so it is destroyed before the base's form_, the parent of these
  // windows. The form never deletes them itself.
  std::unique_ptr<PlaylistWindows> windows_;
};

// Track C has a length of 0, and a track of that length is never ranked.
TEST_F(MainFormPlaylistTest, PlaylistButtonRanksTheLibraryAndOpensThePlaylistWindow) {
  TMainForm& form = OpenedWithPlaylistWindows(
      {Track("A", "One"), Track("B", "Two"), Track("C", "Three", "An Album", 0)});
  // Marks One as used, so the test can show a completed run empties the used lists.
  form.History().Append(1, "A - One", "A");

  // The button ranks the library with the current track as seed, not the average, and opens the
  // playlist window. The main window stays disabled behind it until the window closes.
  form.SpButton3->click();
  EXPECT_TRUE(form.Ranking().Control().RankingDone());
  EXPECT_FALSE(form.Ranking().Control().SeedIsAverage());
  ASSERT_TRUE(Playlist().isVisible());
  QStringList songs = PlaylistSongs();
  songs.sort();
  // Sorted, since the ranking decides the order.
  EXPECT_EQ(songs, QStringList({"One", "Two"})) << "a track of 0 seconds is never ranked";
  EXPECT_FALSE(Progress().isVisible());
  EXPECT_FALSE(form.isEnabled()) << "disabled behind the playlist window";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";
  EXPECT_TRUE(form.History().UsedSong().empty()) << "a completed run empties the used lists";
  EXPECT_TRUE(form.History().UsedArtist().empty());

  // Closing the window enables the main window again; the ranked rows stay in the table.
  Playlist().CloseButton->click();
  EXPECT_TRUE(form.isEnabled());
  EXPECT_EQ(form.DMod().PlayList.RecordCount(), 2) << "the rows stay after the window closed";

  // Average Playlist: the same steps with the average as the seed, until Generate clears it.
  form.AvgListButtonClick();
  EXPECT_TRUE(form.Ranking().Control().SeedIsAverage());
  EXPECT_TRUE(Playlist().isVisible());
  EXPECT_EQ(PlaylistSongs().size(), 2);
  Playlist().CloseButton->click();
  form.PlaylistOuter();
  EXPECT_FALSE(form.Ranking().Control().SeedIsAverage());
}

TEST_F(MainFormPlaylistTest, AnEmptyLibraryOpensAnEmptyPlaylist) {
  // With no tracks the run still opens the window, with no rows, and closing it frees the main
  // window.
  TMainForm& form = OpenedWithPlaylistWindows({});
  form.PlaylistOuter();
  EXPECT_TRUE(Playlist().isVisible());
  EXPECT_EQ(PlaylistSongs(), QStringList());
  Playlist().close();
  EXPECT_TRUE(form.isEnabled());
}

// Acts once, at the first time the run lets events run.
class ActingPump final : public EventPump {
 public:
  std::function<void()> act;
  void ProcessEvents() override {
    // The cleared action is still the one called, since exchange returns the old value.
    if (act) std::exchange(act, nullptr)();
  }
};

// Uses its own form, since the acting pump must be passed in at construction and the action must
// run inside the run.
TEST_F(MainFormPlaylistTest, CancelStopsTheRunWithoutThePlaylistWindow) {
  WriteLibrary(folder_, {Track("A", "One"), Track("B", "Two")});
  ActingPump pump;
  TMainForm form(folder_, random_, pump, dialogs_);
  form.FormShow();
  PlaylistWindows windows(form, dialogs_, pump);
  form.AttachWindows(windows.Attached());
  form.show();

  // During the run the progress window shows, the main window is disabled and the hourglass is up;
  // the progress window's button then cancels the run.
  pump.act = [&] {
    EXPECT_TRUE(windows.progress.isVisible());
    EXPECT_FALSE(form.isEnabled());
    EXPECT_NE(QApplication::overrideCursor(), nullptr) << "the hourglass shows during the run";
    windows.progress.Button1->click();
  };
  form.PlaylistOuter();
  // A cancelled run keeps no ranking and opens no playlist window, and it restores the main window
  // and the cursor.
  EXPECT_FALSE(form.Ranking().Control().KeepRanking());
  EXPECT_FALSE(form.Ranking().Control().RankingDone());
  EXPECT_FALSE(windows.playlist.isVisible());
  EXPECT_FALSE(windows.progress.isVisible());
  EXPECT_TRUE(form.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A close request during a run cancels the run but does not close the window: Closed is not
// emitted and the tables stay open. A later close succeeds.
TEST_F(MainFormPlaylistTest, ClosingDuringARunCancelsItAndKeepsTheTablesOpen) {
  WriteLibrary(folder_, {Track("A", "One"), Track("B", "Two")});
  ActingPump pump;
  TMainForm form(folder_, random_, pump, dialogs_);
  form.FormShow();
  bool closed = false;
  QObject::connect(&form, &TMainForm::Closed, [&] { closed = true; });
  pump.act = [&] { form.close(); };
  form.PlaylistOuter();
  EXPECT_FALSE(closed);
  EXPECT_FALSE(form.Ranking().Control().RankingDone());
  EXPECT_TRUE(form.Tables().TrackDBF.Active());
  EXPECT_TRUE(form.SafeToClose());
  form.close();
  EXPECT_TRUE(closed) << "once the run has stopped";
}

TEST_F(MainFormPlaylistTest, AFailureBuildingTheSeedLeavesTheWindowsUsable) {
  TMainForm& form = OpenedWithPlaylistWindows({Track("A", "One")});
  // With the feature table closed, building the seed fails. The table error comes out of
  // PlaylistOuter as TableFatalError, and the windows and the cursor are left usable.
  form.Tables().FeatureDBF.Close();
  EXPECT_THROW(form.PlaylistOuter(), TableFatalError);
  EXPECT_FALSE(Progress().isVisible());
  EXPECT_FALSE(Playlist().isVisible());
  EXPECT_TRUE(form.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Both tracks have 0 in bin 5, so the library average there is 0 and neither track can be
// measured. Each row keeps NoDistance and gets its own log entry.
TEST_F(MainFormPlaylistTest, ATrackThatCannotBeMeasuredIsReportedAndRankedLast) {
  // With the boost "Auto", a bin whose library average is 0 has no factor.
  NewTrack silent_bin = Track("A", "One");
  NewTrack other = Track("B", "Two");
  silent_bin.features[5] = 0;
  other.features[5] = 0;
  TMainForm& form = OpenedWithPlaylistWindows({silent_bin, other});
  // Stopped first, so isActive below proves the run started it.
  form.ErrTimer.stop();
  form.PlaylistOuter();

  const TCandidateTable& play_list = form.DMod().PlayList;
  ASSERT_EQ(play_list.RecordCount(), 2);
  EXPECT_EQ(play_list.Row(1).IDist, NoDistance);
  EXPECT_EQ(play_list.Row(2).IDist, NoDistance);
  EXPECT_TRUE(form.PanelText(2).startsWith("Could not calculate - "))
      << form.PanelText(2).toStdString();
  EXPECT_TRUE(form.ErrTimer.isActive());
  TTzDbf& log = form.Tables().ErrorDBF;
  ASSERT_EQ(log.RecCount(), 2);
  // The two entries are sorted before the comparison, since the run does not fix the order in
  // which they are logged.
  std::vector<std::string> logged = {TrimTrailing(log.FieldTextAt(1, "errmsg")),
                                     TrimTrailing(log.FieldTextAt(2, "errmsg"))};
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(logged, (std::vector<std::string>{"Could not calculate - /music/A/One.mp3",
                                              "Could not calculate - /music/B/Two.mp3"}));
}

// The fourth argument is each track's length: 100, 200 and 150.
TEST_F(MainFormPlaylistTest, TheRunReadsTheParameterWindow) {
  TMainForm& form = OpenedWithPlaylistWindows(
      {Track("A", "One", "X", 100), Track("A", "Two", "X", 200), Track("B", "Three", "X", 150)});
  // The grid's first row (artist A) is the seed track.
  windows_->parameters.FilterBox->click();
  // With the filter on and bounds 100 and 200, only Three (150) lies strictly inside, and the seed
  // One at 100 is left out as well.
  windows_->parameters.SpinMin->setValue(100);
  windows_->parameters.SpinMax->setValue(200);
  form.PlaylistOuter();
  EXPECT_EQ(PlaylistSongs(), QStringList({"Three"})) << "100 and 200 lie on the bounds";
  Playlist().close();

  // The second click turns the filter off again, so only the artist choice applies.
  windows_->parameters.FilterBox->click();
  // Item 1 is "Same": only tracks by the seed's artist A are listed, One and Two, the seed among
  // them.
  windows_->parameters.ArtistGroup->Item(1)->click();  // "Same"
  form.PlaylistOuter();
  QStringList songs = PlaylistSongs();
  songs.sort();
  EXPECT_EQ(songs, QStringList({"One", "Two"}));
}

}  // namespace
}  // namespace melodrift
