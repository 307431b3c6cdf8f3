/*
 * A Qt window that shows the candidate table in a grid with a row of buttons, and routes those
 * buttons to the playlist functions and to a media device. Show and hide events that the program
 * causes run FormShow and FormHide. These close the device, open the table view, and re-enable the
 * main or jukebox window depending on Tag. The grid's current row and the table cursor are kept in
 * step in both directions, through the model's MakeRowCurrent and its CurrentRowMoved signal. Play
 * swaps in the Stop button and starts a one-second timer that returns to idle when the track clock
 * runs out. Test, Write and Copy first read the limits, then run under an hourglass cursor and
 * show any error in a dialog.
 */
#include "playlist/playlist_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <optional>

#include "base/qt_window_place.h"
#include "library/dbf_field.h"
#include "playlist/candidate_grid_model.h"
#include "playlist/parameter_form.h"
#include "playlist/playlist_export.h"

namespace melodrift {

namespace {

// The playback timer ticks once a second.
constexpr int kTimerMs = 1000;
// The grid has a fixed height in pixels, and the window's height follows from it.
constexpr int kGridHeight = 320;
// With 13 failures, for example, ten are listed followed by "... and 3 more".
constexpr size_t kFailuresShown = 10;

// The hourglass while a command works without letting events run.
class WaitCursor {
 public:
  // The wait object lives inside each command's try block, so the destructor restores the cursor
  // even when the command throws.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

std::string CopyFailureText(const CopyOutcome& outcome) {
  std::string text = "Some files could not be copied:";
  for (size_t i = 0; i < outcome.failures.size() && i < kFailuresShown; ++i) {
    text += "\n" + outcome.failures[i];
  }
  if (outcome.failures.size() > kFailuresShown) {
    text += "\n... and " + std::to_string(outcome.failures.size() - kFailuresShown) + " more";
  }
  return text;
}

}  // namespace

// The parent is nullptr, so this is a top-level window rather than a child of main_window. It is
// not modal, so the main window stays usable.
TPlaylistForm::TPlaylistForm(TCandidateTable& play_list, TParameterForm& parameters,
                             Dialogs& dialogs, EventPump& pump, AudioOutputFactory output,
                             QWidget* main_window)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      play_list_(play_list),
      parameters_(parameters),
      dialogs_(dialogs),
      pump_(pump),
      main_window_(main_window),
      grid_model_(std::make_unique<CandidateGridModel>(play_list)),
      device_(std::make_unique<MediaDevice>(std::move(output))) {
  setWindowTitle(QStringLiteral("Playlist"));
  setModal(false);
  BuildGrid();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(DBGrid1, 1);
  layout->addWidget(BuildButtons());
  // The window takes the size of its layout and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  Timer1.setInterval(kTimerMs);
  connect(&Timer1, &QTimer::timeout, this, &TPlaylistForm::Timer1Timer);
  // The first Copy suggests the home directory, in the file system's encoding.
  copy_folder_ = QFile::encodeName(QDir::homePath()).toStdString();

  // adjustSize runs first so that rect() has the final size when the window is centred on the
  // primary screen.
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

// The unique_ptr members are destroyed before the QDialog base deletes child widgets, so the grid
// is deleted explicitly here.
TPlaylistForm::~TPlaylistForm() {
  // The grid goes before its model.
  delete DBGrid1;
}

void TPlaylistForm::BuildGrid() {
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->setModel(grid_model_.get());
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are edited in place by double click, the edit key or a click on the selected cell.
  DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
  DBGrid1->setWordWrap(false);
  DBGrid1->setAlternatingRowColors(true);
  DBGrid1->verticalHeader()->setVisible(false);
  // Each row is the font height plus 4 pixels.
  DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 4);
  DBGrid1->horizontalHeader()->setHighlightSections(false);
  DBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DBGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Room for every column and the scroll bar as the style draws it, each header's text whole
  // ("Seconds" was cut by the scroll bar); the last column takes any pixel left over.
  QHeaderView* header = DBGrid1->horizontalHeader();
  // For example, a frame of 1, a scroll bar of 16 and columns of 120 and 60 give 2 + 16 + 180 =
  // 198.
  int width =
      2 * DBGrid1->frameWidth() + DBGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                                DBGrid1->verticalScrollBar());
  for (int column = 0; column < CandidateGridModel::kColumnCount; ++column) {
    // The larger of the model's width and the header's hint, so each header's text fits.
    const int column_width =
        std::max(CandidateGridModel::ColumnWidth(column), header->sectionSizeHint(column));
    DBGrid1->setColumnWidth(column, column_width);
    width += column_width;
  }
  header->setStretchLastSection(true);
  DBGrid1->setFixedSize(width, kGridHeight);

  // Moving in the grid moves the table cursor.
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { grid_model_->MakeRowCurrent(current.row()); });
  // A cursor move in the table moves the grid. SelectGridRow returns early when already on that
  // row, so the two connections do not loop.
  connect(grid_model_.get(), &CandidateGridModel::CurrentRowMoved, this,
          &TPlaylistForm::SelectGridRow);
  // The filter catches the Delete key, handled in eventFilter.
  DBGrid1->installEventFilter(this);
}

QWidget* TPlaylistForm::BuildButtons() {
  auto* panel = new QWidget(this);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  auto button = [&](QPushButton*& target, const char* name, const QString& caption,
                    const QString& hint, void (TPlaylistForm::*handler)()) {
    target = new QPushButton(caption, panel);
    target->setObjectName(name);
    target->setToolTip(hint);
    // No button becomes the dialog default, so Enter does not press one.
    target->setAutoDefault(false);
    // The buttons share the grid's width instead of widening the window beyond it.
    target->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(target, &QPushButton::clicked, this, handler);
    layout->addWidget(target);
  };
  button(PlayButton, "PlayButton", QStringLiteral("Play"), QStringLiteral("Play selected track"),
         &TPlaylistForm::PlayButtonClick);
  // Stop takes Play's place: only one of the two is ever shown.
  button(StopButton, "StopButton", QStringLiteral("Stop"), QStringLiteral("Stop playing track"),
         &TPlaylistForm::StopButtonClick);
  button(DeleteButton, "DeleteButton", QStringLiteral("Delete"),
         QStringLiteral("Delete selected track"), &TPlaylistForm::DeleteButtonClick);
  // Alt+W: the jukebox's play log is written from the keyboard too.
  button(WriteButton, "WriteButton", QStringLiteral("&Write"),
         QStringLiteral("Write playlist file"), &TPlaylistForm::WriteButtonClick);
  // The Copy button runs MoveButtonClick.
  button(CopyButton, "CopyButton", QStringLiteral("Copy"),
         QStringLiteral("Copy files to directory, CD or PDA"), &TPlaylistForm::MoveButtonClick);
  button(TestButton, "TestButton", QStringLiteral("Test"),
         QStringLiteral("Show which tracks will be included"), &TPlaylistForm::TestButtonClick);
  button(OptionsButton, "OptionsButton", QStringLiteral("Set"),
         QStringLiteral("Edit playlist parameters"), &TPlaylistForm::OptionButtonClick);
  button(CloseButton, "CloseButton", QStringLiteral("Close"), QStringLiteral("Close playlist form"),
         &TPlaylistForm::CloseButtonClick);
  // Nothing is playing at first, so only Play shows.
  StopButton->setEnabled(false);
  StopButton->setVisible(false);
  return panel;
}

// ---------------------------------------------------------------- window events

void TPlaylistForm::showEvent(QShowEvent* event) {
  StayAbove(*this, main_window_);
  // A window restored from being minimised was never hidden for the program.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TPlaylistForm::hideEvent(QHideEvent* event) {
  // A spontaneous hide, such as minimising, skips FormHide. The device keeps playing and the
  // windows behind stay as they are.
  if (!event->spontaneous()) FormHide();
  QDialog::hideEvent(event);
}

void TPlaylistForm::closeEvent(QCloseEvent* event) {
  // When this event is accepted the window is then hidden, so FormHide runs after FormClose.
  FormClose();
  QDialog::closeEvent(event);
}

void TPlaylistForm::keyPressEvent(QKeyEvent* event) {
  // Escape closes the window as its Close button does.
  if (event->key() == Qt::Key_Escape) {
    // Escape goes through CloseButtonClick rather than QDialog's own handling, so playback stops
    // first.
    CloseButtonClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Any device left open from before is closed, and the grid is put on the table's current row.
void TPlaylistForm::FormShow() {
  device_->Close();
  play_list_.OpenView();
  SelectGridRow(grid_model_->CurrentRow());
  if (Tag == 1 && jukebox_window_ != nullptr) jukebox_window_->setEnabled(false);
}

void TPlaylistForm::FormHide() {
  device_->Close();
  ShowIdle();
  // Tag goes back to 0 so that a later show from the main window is not taken for the jukebox.
  if (Tag == 1) {
    if (jukebox_window_ != nullptr) jukebox_window_->setEnabled(true);
    Tag = 0;
    emit JukeboxResumeRequested();
  } else if (main_window_ != nullptr) {
    main_window_->setEnabled(true);
  }
}

void TPlaylistForm::FormClose() {
  device_->Close();
  play_list_.CloseView();
}

void TPlaylistForm::CloseButtonClick() {
  // Stop is enabled only while a track plays.
  if (StopButton->isEnabled()) StopButtonClick();
  close();
}

void TPlaylistForm::OptionButtonClick() {
  parameters_.ShowWindow();
}

// ---------------------------------------------------------------- grid

void TPlaylistForm::SelectGridRow(int row) {
  QItemSelectionModel* selection = DBGrid1->selectionModel();
  // A negative row, meaning no current record, clears the grid's current index.
  if (row < 0) {
    selection->clearCurrentIndex();
    return;
  }
  if (selection->currentIndex().row() == row) return;
  const QModelIndex index =
      grid_model_->index(row, std::max(selection->currentIndex().column(), 0));
  selection->setCurrentIndex(index,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  DBGrid1->scrollTo(index);
}

bool TPlaylistForm::eventFilter(QObject* watched, QEvent* event) {
  // Keys reach the view only while no cell is being edited.
  if (watched == DBGrid1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    GridDeleteRecord();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TPlaylistForm::GridDeleteRecord() {
  // An empty table has nothing to delete, so no question is asked.
  if (play_list_.RecordCount() == 0) return;
  if (!dialogs_.Confirm("Delete record?")) return;
  play_list_.DeleteCurrent();
}

void TPlaylistForm::DeleteButtonClick() {
  // Unlike the Delete key, the button deletes without asking, and a table error is shown as a
  // message.
  try {
    play_list_.DeleteCurrent();
  } catch (const CandidateTableError& e) {
    dialogs_.ShowMessage(e.what());
  }
}

// ---------------------------------------------------------------- playback

void TPlaylistForm::ShowIdle() {
  // Stops the timer and swaps Stop back to Play.
  Timer1.stop();
  StopButton->setEnabled(false);
  StopButton->setVisible(false);
  PlayButton->setEnabled(true);
  PlayButton->setVisible(true);
}

void TPlaylistForm::PlayButtonClick() {
  if (play_list_.RecordCount() == 0) return;
  const CandidateRow& row = play_list_.Current();
  // The previous track is closed before the new file name is set.
  device_->Close();
  device_->FileName = TrimTrailing(row.Path);
  try {
    // If opening fails, the message is shown and the buttons stay idle.
    device_->Open();
  } catch (const std::exception& e) {
    dialogs_.ShowMessage(e.what());
    return;
  }
  device_->Play();
  PlayButton->setEnabled(false);
  PlayButton->setVisible(false);
  StopButton->setEnabled(true);
  StopButton->setVisible(true);
  // The clock gets both the device's length and the row's Seconds; Timer1Timer asks it how much
  // time is left.
  clock_.Start(device_->Length(), row.Seconds);
  Timer1.start();
}

void TPlaylistForm::StopButtonClick() {
  device_->Stop();
  ShowIdle();
}

void TPlaylistForm::Timer1Timer() {
  const int64_t remaining = clock_.RemainingSeconds(device_->Position());
  // The device stays open until the next Play, or until the window hides or closes.
  if (remaining <= 0) ShowIdle();
  // Each tick also lets pending events run.
  pump_.ProcessEvents();
}

// ---------------------------------------------------------------- the playlist

bool TPlaylistForm::ReadLimitsOrSay(PlaylistLimits& limits) {
  try {
    // A setting that is not a valid integer throws InvalidIntegerError; the message is shown and
    // the caller stops.
    limits = ReadLimits(parameters_.Settings());
    return true;
  } catch (const InvalidIntegerError& e) {
    dialogs_.ShowMessage(e.what());
    return false;
  }
}

void TPlaylistForm::TestButtonClick() {
  PlaylistLimits limits;
  if (!ReadLimitsOrSay(limits)) return;
  try {
    // TestPlaylist leaves the cursor on the last row taken; the count itself is not shown.
    TestPlaylist(play_list_, limits);
  } catch (const PlaylistFileError& e) {
    dialogs_.ShowMessage(e.what());
  }
}

void TPlaylistForm::WriteButtonClick() {
  PlaylistLimits limits;
  if (!ReadLimitsOrSay(limits)) return;
  const std::optional<std::string> name =
      dialogs_.SaveFileName("Write playlist file", "playlist file|*.m3u", "m3u");
  // Cancelling the dialog does nothing.
  if (!name) return;
  try {
    WaitCursor wait;
    // ".m3u" is added when the chosen name has no extension.
    const int64_t entries = WritePlaylist(play_list_, limits, WithPlaylistExtension(*name));
    // The grid shows where the walk ended: the first row beyond the limit, or the last row.
    play_list_.MoveTo(std::min(entries + 1, play_list_.RecordCount()));
  } catch (const PlaylistFileError& e) {
    dialogs_.ShowMessage(e.what());
  }
}

void TPlaylistForm::MoveButtonClick() {
  PlaylistLimits limits;
  if (!ReadLimitsOrSay(limits)) return;
  const std::optional<std::string> folder =
      dialogs_.ChooseFolder("Copy files to directory, CD or PDA", copy_folder_);
  std::optional<CopyOutcome> outcome;
  if (folder) {
    // The folder is remembered even if the copy fails.
    copy_folder_ = *folder;
    try {
      WaitCursor wait;
      outcome = CopyPlaylistFiles(play_list_, limits, *folder);
    } catch (const PlaylistFileError& e) {
      dialogs_.ShowMessage(e.what());
      return;
    }
  }
  // This runs after a copy and also after a cancelled folder choice, but not after a size-limit
  // error, which returns early.
  play_list_.First();
  if (outcome && !outcome->failures.empty()) dialogs_.ShowMessage(CopyFailureText(*outcome));
}

}  // namespace melodrift
