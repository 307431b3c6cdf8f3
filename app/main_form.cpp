/*
 * Builds and runs the main window of a music library player: a fixed-size window with a search
 * bar, a track grid over TrackGridModel, transport buttons with a seek slider, and a three-panel
 * status bar. FormCreate creates the collaborators the window's commands go to: a RankingRun for
 * playlists, a PlayerControl over a MediaDevice, a LibraryImport for adding files, and a Jukebox
 * once its window is attached. The window also serves as their progress view, failure reporter and
 * player view, so they call back into it to update panels, buttons and the seek bar. Commands that
 * change the table run inside a GridFreeze, which empties the grid and reloads it afterwards;
 * commands that arrive while the jukebox is ranking are stopped and re-posted through a zero-delay
 * timer. Closing is refused while table work, a jukebox ranking or a nested event loop is active,
 * and the remote media controls reuse the same handlers behind RemoteAccepted.
 */
#include "app/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <exception>
#include <optional>

#include "analysis/add_progress_form.h"
#include "app/about_box.h"
#include "app/config_form.h"
#include "app/qt_import_view.h"
#include "app/qt_logo.h"
#include "app/splash_form.h"
#include "app/track_details_form.h"
#include "app/track_grid_model.h"
#include "base/scope_exit.h"
#include "device/silent_audio_output.h"
#include "library/error_form.h"
#include "library/error_log.h"
#include "library/table_error.h"
#include "playback/auto_form.h"
#include "playlist/parameter_form.h"
#include "playlist/playlist_form.h"
#include "playlist/progress_form.h"
#include "viz/viz_form.h"

namespace melodrift {

namespace {

// The central widget is set to 467 x (364 - 19) = 345 pixels, so the central widget and the status
// bar together fill exactly kClientHeight below the menu bar.
constexpr int kClientWidth = 467;
constexpr int kClientHeight = 364;  // below the menu bar
// The layouts have no margins or spacing and only the grid stretches, so the grid gets 345 - 36 -
// 56 = 253 pixels of height.
constexpr int kTopBarHeight = 36;
constexpr int kBottomBarHeight = 56;
constexpr int kStatusBarHeight = 19;
// Each status panel has this fixed width; SetPanelText elides its text to fit inside it.
constexpr int kPanelWidth = 100;
// Delay of the single-shot ErrTimer, after which panel 2 is cleared and the Next box is unticked.
constexpr int kErrTimerMs = 5000;
// Interval of the repeating Timer2, whose ticks go to the player while SetTimerRunning(true)
// holds.
constexpr int kPositionTickMs = 1000;

// A publisher sets a mailbox that receives mail: cmake -DMELODRIFT_SUPPORT_EMAIL=...
const char kSupportAddress[] = MELODRIFT_SUPPORT_EMAIL;

// The table holds ISO-8859-1 text; a character outside it cannot occur in any record.
std::optional<std::string> Latin1Text(const QString& text) {
  // Each QChar is one UTF-16 code unit and is copied as one byte, so "café" gives four bytes
  // ending in 0xE9, while any text containing "€" (U+20AC) gives nullopt; an empty text gives an
  // empty string, not nullopt.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    // A character outside the Basic Multilingual Plane arrives as two surrogate units, both above
    // 0xFF, so it is rejected as well.
    if (c.unicode() > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<char>(c.unicode()));
  }
  return bytes;
}

// A plain push button parented to the bar and given a tooltip; the caller sets its object name and
// connects it.
QPushButton* TopBarButton(const QString& text, const QString& hint, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setToolTip(hint);
  return button;
}

// The icon comes from the parent's style, so parent must not be null; the fixed 34 x 34 size keeps
// all five transport buttons the same size around a 20-pixel icon.
QToolButton* MediaButton(QStyle::StandardPixmap icon, const QString& hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setIconSize(QSize(20, 20));
  button->setFixedSize(34, 34);
  button->setToolTip(hint);
  button->setAutoRaise(false);
  return button;
}

}  // namespace

// Forwards every PlaylistSettings query to the attached parameter window's live Settings(), and to
// FixedPlaylistSettings defaults while no window is attached. RankingRun and PlayerControl are
// built with this object in FormCreate, before AttachWindows runs, so forwarding lets them read
// the window's values later without being rebuilt.
class TMainForm::ParameterSettings final : public PlaylistSettings {
 public:
  // Passing nullptr detaches the window, and the defaults answer again.
  void Attach(TParameterForm* window) { window_ = window; }

  bool FilterOn() const override { return Target().FilterOn(); }
  int SpinMin() const override { return Target().SpinMin(); }
  int SpinMax() const override { return Target().SpinMax(); }
  melodrift::ArtistFilter ArtistFilter() const override { return Target().ArtistFilter(); }
  melodrift::BoostType BoostType() const override { return Target().BoostType(); }
  int BoostWeight() const override { return Target().BoostWeight(); }
  int RandomLevel() const override { return Target().RandomLevel(); }
  LimitKind Limit() const override { return Target().Limit(); }
  std::string SongsText() const override { return Target().SongsText(); }
  std::string MinutesText() const override { return Target().MinutesText(); }
  std::string MegabytesText() const override { return Target().MegabytesText(); }

 private:
  // Resolved on every call and never cached, so a change made in the parameter window affects the
  // very next query.
  const PlaylistSettings& Target() const {
    return window_ != nullptr ? window_->Settings() : defaults_;
  }

  FixedPlaylistSettings defaults_;
  // QPointer becomes null when the TParameterForm is destroyed, so Target falls back to the
  // defaults instead of reading a deleted window.
  QPointer<TParameterForm> window_;
};

// Builds a mailto: URL with the configured mailbox as its path and a fixed subject as a query
// item, for ContactQuillmark1Click.
QUrl SupportMailUrl() {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(QString::fromLatin1(kSupportAddress));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Melodrift Application Support"));
  url.setQuery(query);
  return url;
}

// help_page_ holds a path in the local 8-bit file-name encoding, so decodeName turns it back into
// a QString before it becomes a file URL.
QUrl HelpPageUrl(const std::string& help_page) {
  return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(help_page)));
}

// ---------------------------------------------------------------- creation

TMainForm::TMainForm(const std::string& program_folder, RandomSource& random, EventPump& pump,
                     Dialogs& dialogs, QWidget* parent, AudioOutputFactory output)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::CustomizeWindowHint),
      random_(random),
      pump_(pump),
      dialogs_(dialogs),
      settings_(std::make_unique<ParameterSettings>()),
      media_player_(std::make_unique<MediaDevice>(
          output ? std::move(output)
                 : [] { return std::unique_ptr<AudioOutput>(new SilentAudioOutput()); })),
      grid_model_(std::make_unique<TrackGridModel>(tables_)) {
  // The media device was given SilentAudioOutput when no output factory was passed, so a device
  // always exists even without sound output.
  setWindowTitle(QStringLiteral("Melodrift"));
  setAcceptDrops(true);  // folders and MP3 files dropped are imported
  // Every window and message box of the program carries the logo, not a generic icon.
  QApplication::setWindowIcon(MelodriftIcon());
  setWindowIcon(MelodriftIcon());

  // The central widget stacks the top bar, the grid with stretch 1, and the bottom bar, with no
  // margins or spacing.
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildTopBar());
  layout->addWidget(BuildGrid(), 1);
  layout->addWidget(BuildBottomBar());
  central->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
  setCentralWidget(central);
  BuildStatusBar();
  BuildMenus();
  // Fixed size: the client area stays 467 x 364 below the menu bar, whatever its height.
  this->layout()->setSizeConstraint(QLayout::SetFixedSize);
  // adjustSize computes the final window size from the fixed central widget, the menu bar and the
  // status bar; it has to run before move so rect() already has that size when the window is
  // centred.
  adjustSize();
  // With no primary screen the window is not moved and the platform places it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  // Precise: the 5 seconds count from the first of several quick presses.
  ErrTimer.setTimerType(Qt::PreciseTimer);
  // Single-shot: the timer fires once per StartErrTimer, and StartErrTimer never restarts it while
  // it runs.
  ErrTimer.setSingleShot(true);
  ErrTimer.setInterval(kErrTimerMs);
  connect(&ErrTimer, &QTimer::timeout, this, &TMainForm::ErrTimerTimer);
  // SplashTimer's interval is set each time StartSplashTimer starts it.
  SplashTimer.setSingleShot(true);
  connect(&SplashTimer, &QTimer::timeout, this, &TMainForm::SplashTimerTimer);
  // Timer2 repeats and is not started here; only SetTimerRunning starts or stops it.
  Timer2.setInterval(kPositionTickMs);
  connect(&Timer2, &QTimer::timeout, this, &TMainForm::Timer2Timer);

  // FormCreate runs after every widget exists, since the objects it creates are handed this window
  // as their views.
  FormCreate(program_folder);
}

// Defined here, where ParameterSettings is a complete type, so the unique_ptr holding it can
// delete it.
TMainForm::~TMainForm() = default;

void TMainForm::FormCreate(const std::string& program_folder) {
  // Seeded before any object that takes random_ is created.
  random_.SeedFromClock();
  // The window itself is the progress view and the calculation failure reporter handed to the
  // ranking run.
  PlaylistProgressView& progress = *this;
  CalcFailureReport& failures = *this;
  // The run reads the forwarding settings_, so it sees the parameter window's values once
  // AttachWindows has attached it.
  run_ = std::make_unique<RankingRun>(tables_, average_, dmod_, spectra_, *settings_, random_,
                                      pump_, row_pause_,
                                      RankingRoles{progress, no_jukebox_, history_, failures});
  SearchFocused = false;
  // The run starts out ranking for the main window's playlist, not for the jukebox.
  run_->Control().SetJukeboxRanking(false);
  player_device_ = std::make_unique<MediaDevicePlayer>(*media_player_);
  // player_ needs player_device_, navigator_ and run_->Control(), so all three are created before
  // it.
  navigator_ = std::make_unique<TrackNavigator>(tables_.TrackDBF, history_, random_, pump_);
  PlayerView& player_view = *this;
  player_ =
      std::make_unique<PlayerControl>(tables_.TrackDBF, *player_device_, history_, *navigator_,
                                      *settings_, run_->Control(), pump_, player_view);
  // File names are set here, but the library is only opened in FormShow on first show.
  tables_.SetFileNames(program_folder);
  // program_folder is joined without a separator, so it is expected to end in one: "dir/" gives
  // "dir/help/index.htm".
  help_page_ = program_folder + "help/index.htm";
  // import_view_ is created before analyser_ and import_, which both report through it.
  import_view_ = std::make_unique<QtImportView>(*this, dialogs_);
  analyser_ = std::make_unique<TrackAnalyser>(MP3ToWav, random_, pump_, *import_view_);
  import_ = std::make_unique<LibraryImport>(tables_, average_, TagReader, *analyser_, random_,
                                            pump_, *import_view_, TemporaryWavPath(program_folder));
  // The timer runs from the window's creation, so it also fires once 5 s after start-up.
  StartErrTimer();
}

QWidget* TMainForm::BuildTopBar() {
  auto* bar = new QWidget(this);
  bar->setFixedHeight(kTopBarHeight);
  AddButton = TopBarButton(QStringLiteral("Add"), QStringLiteral("Add MP3 files to library"), bar);
  AddButton->setObjectName("AddButton");
  SearchString = new QLineEdit(bar);
  SearchString->setObjectName("SearchString");
  SpButton1 = TopBarButton(QStringLiteral("Search"),
                           QStringLiteral("Locate search string in track library"), bar);
  SpButton1->setObjectName("SpButton1");
  SpButton3 = TopBarButton(QStringLiteral("Playlist"), QStringLiteral("Generate a playlist"), bar);
  SpButton3->setObjectName("SpButton3");
  // Speed buttons: they act on the grid and the search box without taking the focus.
  SpButton1->setFocusPolicy(Qt::NoFocus);
  SpButton3->setFocusPolicy(Qt::NoFocus);
  // The box stays hidden and disabled; only its checked state is used, to make the next search
  // continue from the last match instead of starting over.
  NextBox = new QCheckBox(QStringLiteral("Next"), bar);
  NextBox->setObjectName("NextBox");
  NextBox->setEnabled(false);
  NextBox->setVisible(false);

  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(6);
  layout->addWidget(AddButton);
  layout->addWidget(SearchString, 1);
  layout->addWidget(SpButton1);
  layout->addWidget(SpButton3);
  layout->addWidget(NextBox);

  connect(AddButton, &QPushButton::clicked, this, &TMainForm::AddMP3Files1Click);
  connect(SpButton1, &QPushButton::clicked, this, &TMainForm::FindButtonClick);
  connect(SpButton3, &QPushButton::clicked, this, &TMainForm::PlaylistOuter);
  connect(SearchString, &QLineEdit::returnPressed, this, &TMainForm::FindButtonClick);
  // Any edit of the search text makes the next search start from the beginning again.
  connect(SearchString, &QLineEdit::textChanged, this, [this] { NextBox->setChecked(false); });
  // Through this filter the window tracks the box's focus, clears the box on a double-click, and
  // lets menu shortcuts beat the box's editing keys (see eventFilter).
  SearchString->installEventFilter(this);
  // Typed keys are seen here before the control with the focus (the grid's keyboard search
  // would take the player's letters).
  QCoreApplication::instance()->installEventFilter(this);
  return bar;
}

QWidget* TMainForm::BuildGrid() {
  TrackGrid = new QTableView(this);
  TrackGrid->setObjectName("TrackGrid");
  // The model reads tables_, the same tables the player, import and ranking run change.
  TrackGrid->setModel(grid_model_.get());
  TrackGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  TrackGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  TrackGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);  // only "Use" changes
  TrackGrid->setWordWrap(false);
  TrackGrid->setAlternatingRowColors(true);
  TrackGrid->verticalHeader()->setVisible(false);
  // Each row is one line of text plus 4 pixels high.
  TrackGrid->verticalHeader()->setDefaultSectionSize(TrackGrid->fontMetrics().height() + 4);
  TrackGrid->horizontalHeader()->setHighlightSections(false);
  for (int column = 0; column < TrackGridModel::kColumnCount; ++column) {
    TrackGrid->setColumnWidth(column, TrackGridModel::ColumnWidth(column));
  }

  // Two-way sync: moving the view's current row moves the model's current record, and the model's
  // CurrentRowMoved moves the view through SelectGridRow, which returns at once when the row is
  // already current, so the two do not loop.
  connect(TrackGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { grid_model_->MakeRowCurrent(current.row()); });
  connect(grid_model_.get(), &TrackGridModel::CurrentRowMoved, this, &TMainForm::SelectGridRow);

  // The popup is parented to the grid and filled in BuildMenus, so BuildMenus must run after
  // BuildGrid.
  TrackPopup = new QMenu(TrackGrid);
  TrackPopup->setObjectName("TrackPopup");
  TrackGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TrackGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // A scroll area reports the request position in viewport coordinates, so the viewport maps it
    // to global coordinates.
    TrackPopup->popup(TrackGrid->viewport()->mapToGlobal(pos));
  });
  return TrackGrid;
}

QWidget* TMainForm::BuildBottomBar() {
  auto* bar = new QWidget(this);
  bar->setFixedHeight(kBottomBarHeight);
  PrevButton = MediaButton(QStyle::SP_MediaSkipBackward, QStringLiteral("Previous"), bar);
  PlayButton = MediaButton(QStyle::SP_MediaPlay, QStringLiteral("Play"), bar);
  PauseButton = MediaButton(QStyle::SP_MediaPause, QStringLiteral("Pause"), bar);
  StopButton = MediaButton(QStyle::SP_MediaStop, QStringLiteral("Stop"), bar);
  NextButton = MediaButton(QStyle::SP_MediaSkipForward, QStringLiteral("Next"), bar);
  PrevButton->setObjectName("PrevButton");
  PlayButton->setObjectName("PlayButton");
  PauseButton->setObjectName("PauseButton");
  StopButton->setObjectName("StopButton");
  NextButton->setObjectName("NextButton");
  // Only Play starts enabled; ShowTransport sets the other four buttons once the player reports
  // its state.
  for (QToolButton* button : {PrevButton, PauseButton, StopButton, NextButton}) {
    button->setEnabled(false);
  }

  AutoBox = new QCheckBox(QStringLiteral("Auto"), bar);
  AutoBox->setObjectName("AutoBox");
  // Checked before the connect below, so the start-up value is not sent to the player.
  AutoBox->setChecked(true);
  RandomBox = new QCheckBox(QStringLiteral("Random"), bar);
  RandomBox->setObjectName("RandomBox");
  // The two modes exclude each other (the player unchecks the other); both may be off.
  connect(AutoBox, &QCheckBox::toggled, this, &TMainForm::AutoBoxClick);
  connect(RandomBox, &QCheckBox::toggled, this, &TMainForm::RandomBoxClick);
  connect(PlayButton, &QToolButton::clicked, this, &TMainForm::PlayButtonClick);
  connect(PauseButton, &QToolButton::clicked, this, &TMainForm::PauseButtonClick);
  connect(StopButton, &QToolButton::clicked, this, &TMainForm::StopButtonClick);
  connect(NextButton, &QToolButton::clicked, this, &TMainForm::FFButtonClick);
  connect(PrevButton, &QToolButton::clicked, this, &TMainForm::RewButtonClick);

  TrackBar1 = new QSlider(Qt::Horizontal, bar);
  TrackBar1->setObjectName("TrackBar1");
  // The slider stays empty and disabled until ShowSeekBar gives it a track's length.
  TrackBar1->setRange(0, 0);
  TrackBar1->setEnabled(false);
  // Fires for user drags and keys; ShowSeekBar blocks its signals, so the player's own updates do
  // not cause a seek.
  connect(TrackBar1, &QSlider::valueChanged, this, &TMainForm::TrackBar1Change);

  auto* modes = new QVBoxLayout;
  modes->setSpacing(2);
  modes->addWidget(AutoBox);
  modes->addWidget(RandomBox);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(6, 4, 8, 4);
  layout->setSpacing(4);
  for (QToolButton* button : {PrevButton, PlayButton, PauseButton, StopButton, NextButton}) {
    layout->addWidget(button);
  }
  layout->addSpacing(10);
  layout->addLayout(modes);
  layout->addSpacing(10);
  layout->addWidget(TrackBar1, 1);
  return bar;
}

void TMainForm::BuildStatusBar() {
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  // No size grip, since the window has a fixed size.
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(kStatusBarHeight);
  StatusBar1->setContentsMargins(0, 0, 0, 0);
  // One fixed-width sunken label per panels_ entry, named Panel0, Panel1 and so on; panel 0 shows
  // the file count, panel 1 the remaining time and panel 2 messages that ErrTimer clears.
  for (size_t i = 0; i < panels_.size(); ++i) {
    auto* panel = new QLabel(StatusBar1);
    panel->setObjectName(QStringLiteral("Panel%1").arg(i));
    panel->setFixedWidth(kPanelWidth);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(panel);
    panels_[i] = panel;
  }
  // Panel 1 shows a placeholder until the player calls ShowRemaining.
  SetPanelText(1, QStringLiteral("-:--"));
  setStatusBar(StatusBar1);
}

void TMainForm::BuildMenus() {
  using Handler = void (TMainForm::*)();
  // Adds an action, gives it its shortcut, and records it in menu_shortcuts_ when the shortcut is
  // not empty, so IsMenuShortcut can find it; a null handler leaves the item disabled.
  auto item = [this](QMenu* menu, const QString& text, const QKeySequence& shortcut,
                     Handler handler) {
    QAction* action = menu->addAction(text);
    action->setShortcut(shortcut);
    if (!shortcut.isEmpty()) menu_shortcuts_.push_back(action);
    if (handler != nullptr) {
      connect(action, &QAction::triggered, this, handler);
    } else {
      action->setEnabled(false);  // an item without a command is shown greyed
    }
    return action;
  };

  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  item(file, QStringLiteral("Add Files"), QKeySequence(Qt::CTRL | Qt::Key_A),
       &TMainForm::AddMP3Files1Click);
  item(file, QStringLiteral("Include All"), {}, &TMainForm::RestoreButtonClick);
  item(file, QStringLiteral("Delete All"), {}, &TMainForm::DeleteAll1Click);
  file->addSeparator();
  item(file, QStringLiteral("Exit"), {}, &TMainForm::Exit1Click);

  // The items act as their keys do (a key whose button is disabled does nothing); the key
  // letter in the text is the shortcut, which the window takes before its controls.
  QMenu* play = menuBar()->addMenu(QStringLiteral("Play"));
  // These actions get no QAction shortcut and are not in menu_shortcuts_; the label's last
  // character is sent to FormKeyPress, so "Pause       C" sends "C".
  for (const char* text :
       {"Previous   Z", "Play          X", "Pause       C", "Stop         V", "Next         B"}) {
    const QString label = QString::fromLatin1(text);
    connect(play->addAction(label), &QAction::triggered, this,
            [this, key = label.right(1)] { FormKeyPress(key); });
  }

  QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
  item(options, QStringLiteral("Set Options"), QKeySequence(Qt::CTRL | Qt::Key_O),
       &TMainForm::Parameters1Click);

  QMenu* song = menuBar()->addMenu(QStringLiteral("Song"));
  // The Song actions are kept so the grid's popup can reuse them below.
  QAction* details = item(song, QStringLiteral("Display Details"),
                          QKeySequence(Qt::CTRL | Qt::Key_D), &TMainForm::DisplayDetails1Click);
  QAction* visualization = item(song, QStringLiteral("Display Visualization"),
                                QKeySequence(Qt::CTRL | Qt::Key_V), &TMainForm::VizButtonClick);
  QAction* generate = item(song, QStringLiteral("Generate Playlist"),
                           QKeySequence(Qt::CTRL | Qt::Key_G), &TMainForm::PlaylistOuter);
  item(song, QStringLiteral("Average Playlist"), {}, &TMainForm::AvgListButtonClick);

  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  // F1 opens the local help page in the desktop's default handler.
  item(help, QStringLiteral("Contents"), QKeySequence(Qt::Key_F1), &TMainForm::BrowseURL1Execute);
  item(help, QStringLiteral("Email Support"), {}, &TMainForm::ContactQuillmark1Click);
  item(help, QStringLiteral("Error Log"), QKeySequence(Qt::CTRL | Qt::Key_E),
       &TMainForm::ErrorLog1Click);
  item(help, QStringLiteral("About"), {}, &TMainForm::About1Click);

  // The grid's pop-up shares the Song menu's actions, so each shortcut has one owner.
  TrackPopup->addAction(details);
  TrackPopup->addAction(visualization);
  TrackPopup->addAction(generate);
}

// Copies each window pointer, points the forwarding settings at the parameter window, and attaches
// the jukebox; any window may be null, and each connection below is made only when its window
// exists.
void TMainForm::AttachWindows(const ShellWindows& windows) {
  windows_.about = windows.about;
  windows_.details = windows.details;
  windows_.splash = windows.splash;
  windows_.errors = windows.errors;
  windows_.config = windows.config;
  windows_.add_progress = windows.add_progress;
  windows_.parameters = windows.parameters;
  windows_.progress = windows.progress;
  windows_.playlist = windows.playlist;
  windows_.viz = windows.viz;
  settings_->Attach(windows.parameters);
  AttachJukebox(windows.jukebox);
  import_view_->SetProgressWindow(windows.add_progress);
  if (windows_.add_progress) {
    // Showing the import progress presses Stop if it is enabled, so playback halts during an
    // import.
    connect(windows_.add_progress, &TAddProgress::Showing, this, [this] {
      if (StopButton->isEnabled()) StopButton->click();
    });
    connect(windows_.add_progress, &TAddProgress::CancelRequested, this,
            [this] { import_->Cancel(); });
  }
  if (windows_.progress) {
    disconnect(windows_.progress, nullptr, this, nullptr);  // attached once, however often asked
    // Likewise, showing the ranking progress presses Stop, and Cancel asks the ranking run to
    // stop.
    connect(windows_.progress, &TProgressForm::Showing, this, [this] {
      if (StopButton->isEnabled()) StopButton->click();
    });
    connect(windows_.progress, &TProgressForm::CancelRequested, this,
            [this] { run_->Control().Cancel(); });
  }
  if (windows_.config) {
    // UniqueConnection keeps a single connection when AttachWindows is called again.
    connect(windows_.config, &TConfigForm::AddFilesRequested, this, &TMainForm::AddMP3Files1Click,
            Qt::UniqueConnection);
  }
}

void TMainForm::AttachJukebox(TAutoForm* window) {
  // A null window, or the window already attached, keeps the existing Jukebox; a different window
  // replaces jukebox_ with a new one built over run_ and player_, so FormCreate must have run
  // first.
  if (window == nullptr || windows_.jukebox == window) return;
  windows_.jukebox = window;
  jukebox_ =
      std::make_unique<Jukebox>(tables_, dmod_, *run_, history_, *player_, loop_turns_, *window);
  // The player switches to auto mode through this jukebox.
  player_->SetAutoMode(jukebox_.get());
  window->SetJukebox(jukebox_.get());
  window->SetPlaylistWindow(windows_.playlist);
  window->SetSideWindows({windows_.details, windows_.parameters, windows_.viz});
  // Windows of the main window, which is disabled behind the jukebox: a window, unlike a
  // control, can be enabled on its own.
  window->on_detail = [this] {
    DisplayDetails1Click();
    if (windows_.details) windows_.details->setEnabled(true);
  };
  window->on_viz = [this] {
    VizButtonClick();
    if (windows_.viz) windows_.viz->setEnabled(true);
  };
  window->on_set = [this] {
    Parameters1Click();
    if (windows_.parameters) windows_.parameters->setEnabled(true);
  };
  // Jukebox status messages go to panel 2 and are cleared by ErrTimer like any other message.
  window->on_status = [this](const std::string& text) {
    SetPanelText(2, QString::fromStdString(text));
    StartErrTimer();
  };
  if (windows_.playlist) {
    connect(windows_.playlist, &TPlaylistForm::JukeboxResumeRequested, this,
            [this] { jukebox_->PlayLogHidden(); });
  }
}

// ---------------------------------------------------------------- opening and closing

void TMainForm::showEvent(QShowEvent* event) {
  // FormShow opens the library only on the first show; later shows, such as restoring from
  // minimised, skip it.
  if (!shown_once_) FormShow();
  QMainWindow::showEvent(event);
}

void TMainForm::FormShow() {
  shown_once_ = true;
  TableWorkScope work(*this);
  // The import's added count is reset before the library opens.
  import_->AddedCount = 0;
  const OpenedLibrary opened = OpenLibrary(tables_, average_, pump_, random_, *this);
  // The player learns the first and last record numbers it may move between.
  player_->SetRowBounds(opened.FirstRecNo, opened.LastRecNo);
  grid_model_->Reload();
  ShowGridCurrentRow();
}

void TMainForm::ShowFileCount(const std::string& text) {
  SetPanelText(0, QString::fromStdString(text));
}

void TMainForm::FocusFirstControl() {
  // The window is not visible yet: the focus goes to the first control that will take it.
  for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

// Each call sets the interval and restarts the single-shot timer from zero.
void TMainForm::StartSplashTimer(int interval_ms) {
  SplashTimer.setInterval(interval_ms);
  SplashTimer.start();
}

void TMainForm::ShowConfigForm() {
  if (windows_.config) windows_.config->ShowCentredOn(*this);
}

void TMainForm::SplashTimerTimer() {
  if (windows_.splash) windows_.splash->hide();
  SplashTimer.stop();
}

bool TMainForm::event(QEvent* event) {
  // Every activation of the main window runs FormActivate.
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QMainWindow::event(event);
}

void TMainForm::FormActivate() {
  // The side windows are hidden each time the main window is activated, so they stay up only while
  // the main window is not the active one.
  if (windows_.details) windows_.details->hide();
  if (windows_.about) windows_.about->hide();
  if (windows_.errors) windows_.errors->hide();
  if (windows_.parameters) windows_.parameters->hide();
  if (windows_.viz) windows_.viz->hide();
}

bool TMainForm::SafeToClose() const {
  const bool jukebox_ranking = jukebox_ && jukebox_->RankingDepth() > 0;
  // loopLevel() above 1 means a nested event loop, such as a modal dialog or a pumped wait, is
  // running under the current handler.
  return table_work_depth_ == 0 && !jukebox_ranking && QThread::currentThread()->loopLevel() <= 1;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // When closing is not safe, the running work is asked to stop and the close is refused by
  // ignoring the event.
  if (!SafeToClose()) {
    // A running import or ranking run stops at its next check; the window closes once it has.
    if (import_->Running()) import_->Cancel();
    if (ranking_running_) run_->Control().Cancel();
    if (jukebox_ && jukebox_->RankingDepth() > 0) jukebox_->QuitButtonClick();
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  // Closed is emitted only after FormClose has closed the tables and the event has been accepted.
  emit Closed();
}

void TMainForm::FormClose() {
  // The timers are stopped first, so no message or splash tick runs during teardown.
  ErrTimer.stop();
  SplashTimer.stop();
  // The jukebox ends first: nothing it deferred may run on closed tables.
  if (jukebox_) jukebox_->QuitButtonClick();
  Timer2.stop();
  // The media device is closed after the position timer stops, so no tick asks it for a position
  // afterwards.
  media_player_->Close();
  // Nothing may read the tables once they are closed.
  FormActivate();
  // The grid is emptied before the tables close, so the view never reads a closed table.
  grid_model_->Clear();
  tables_.CloseAll();
}

void TMainForm::Exit1Click() {
  close();
}

// ---------------------------------------------------------------- grid

void TMainForm::SelectGridRow(int row) {
  // While a GridFreeze holds, the grid ignores the table's current row until the freeze ends.
  if (!grid_follows_table_) return;
  QItemSelectionModel* selection = TrackGrid->selectionModel();
  if (row < 0) {
    selection->clearCurrentIndex();
    return;
  }
  // Returning when the row is already current ends the loop with currentRowChanged, which would
  // otherwise move the model again.
  if (selection->currentIndex().row() == row) return;
  // The current column is kept; with no current index its column is -1, so column 0 is used.
  const int column = std::max(selection->currentIndex().column(), 0);
  const QModelIndex index = grid_model_->index(row, column);
  selection->setCurrentIndex(index,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  TrackGrid->scrollTo(index);
}

void TMainForm::ShowGridCurrentRow() {
  SelectGridRow(grid_model_->CurrentRow());
}

// Turns off repaints and grid syncing and empties the model; the destructor turns syncing back on
// and, unless an exception is unwinding, reloads the row bounds, the model and the current row.
TMainForm::GridFreeze::GridFreeze(TMainForm& form) : form_(form) {
  form_.TrackGrid->setUpdatesEnabled(false);
  form_.grid_follows_table_ = false;
  // Rows may go away under the grid: it shows none until the table is read again.
  form_.grid_model_->Clear();
}

TMainForm::GridFreeze::~GridFreeze() {
  // After a failed table operation the grid stays empty rather than read a broken table.
  form_.grid_follows_table_ = true;
  // uncaught_exceptions() is nonzero while this destructor runs during unwinding, as when
  // tables_.DeleteAll throws.
  if (std::uncaught_exceptions() == 0) {
    form_.RefreshRowBounds();
    form_.grid_model_->Reload();
    form_.ShowGridCurrentRow();
  }
  form_.TrackGrid->setUpdatesEnabled(true);
}

void TMainForm::TrackTableChanged() {
  // A freeze created and destroyed at once: the grid empties and then reloads from the changed
  // table.
  GridFreeze freeze(*this);
}

// ---------------------------------------------------------------- library commands

bool TMainForm::DeferWhileJukeboxRanks(std::function<void()> command) {
  // Returns false with no jukebox or no ranking in progress, and the caller goes on; otherwise the
  // jukebox is stopped and the command is posted through a zero-delay timer. Each posted command
  // calls its own handler again, so it checks once more and defers again if the ranking is still
  // running.
  if (!jukebox_ || jukebox_->RankingDepth() == 0) return false;
  // The jukebox plays on without its window (after random play) and ranks under this
  // handler: it stops, and the command runs once its ranking has returned.
  jukebox_->QuitButtonClick();
  QTimer::singleShot(0, this, std::move(command));
  return true;
}

void TMainForm::AddMP3Files1Click() {
  if (DeferWhileJukeboxRanks([this] { AddMP3Files1Click(); })) return;
  // Cancel enables the main window before the import or run has ended: one at a time.
  if (import_->Running() || ranking_running_) return;
  TableWorkScope work(*this);
  // folder is nullopt when the dialog is cancelled, and it is handed to import_->Run unchanged.
  const std::optional<std::string> folder =
      dialogs_.ChooseFolder("Add MP3 files", QDir::currentPath().toStdString());
  import_->Run(folder);
}

void TMainForm::RestoreButtonClick() {
  if (DeferWhileJukeboxRanks([this] { RestoreButtonClick(); })) return;
  GridFreeze freeze(*this);
  tables_.IncludeAll();
}

void TMainForm::DeleteAll1Click() {
  if (DeferWhileJukeboxRanks([this] { DeleteAll1Click(); })) return;
  // Nothing changes unless the user confirms.
  if (!dialogs_.Confirm("Sure you want to delete entire library?")) return;
  {
    // The braces end the freeze, so the grid reloads before the file count and the error window
    // are updated.
    GridFreeze freeze(*this);
    tables_.DeleteAll();
  }
  // After a delete of everything the count is known to be zero, so panel 0 is set directly.
  SetPanelText(0, QString::fromStdString(FileCountText(0)));
  if (windows_.errors) windows_.errors->EntriesChanged();
}

void TMainForm::DisplayDetails1Click() {
  // A record number of 0 is treated as no current track, and nothing is shown.
  if (!windows_.details || !tables_.TrackDBF.Active() || tables_.TrackDBF.RecNo() == 0) return;
  windows_.details->ShowTrack(LibraryTables::ReadTrackRow(tables_.TrackDBF));
}

void TMainForm::VizButtonClick() {
  // The same guard as Display Details: no viz window, closed table or record number 0 shows
  // nothing.
  if (!windows_.viz || !tables_.TrackDBF.Active() || tables_.TrackDBF.RecNo() == 0) return;
  windows_.viz->ShowGraph(GraphOfCurrentTrack(tables_, average_));
}

void TMainForm::ErrorLog1Click() {
  if (!windows_.errors) return;
  // The window re-reads its entries before showing, so it lists failures logged since it was last
  // open.
  windows_.errors->EntriesChanged();
  windows_.errors->show();
  windows_.errors->raise();
  windows_.errors->activateWindow();
}

void TMainForm::About1Click() {
  if (!windows_.about) return;
  windows_.about->show();
  windows_.about->raise();
  windows_.about->activateWindow();
}

void TMainForm::BrowseURL1Execute() {
  // openUrl returns false when nothing on the desktop opens the file URL; the message then names
  // the path that was tried.
  if (!QDesktopServices::openUrl(HelpPageUrl(help_page_))) {
    dialogs_.ShowMessage("Could not open the help page \"" + help_page_ + "\".");
  }
}

void TMainForm::ContactQuillmark1Click() {
  // The same fallback for mail: with no mail handler the user is told the mailbox to write to.
  if (!QDesktopServices::openUrl(SupportMailUrl())) {
    dialogs_.ShowMessage(std::string("Could not start a mail program. Please write to ") +
                         kSupportAddress + ".");
  }
}

// ---------------------------------------------------------------- search and status

bool TMainForm::TakesKey(QObject* receiver, const QKeyEvent& key) {
  // A key typed into a control of this window reaches the player's key table first; the
  // search box keeps its own letters, and keys with Ctrl or Alt belong to the menus.
  const auto* widget = qobject_cast<const QWidget*>(receiver);
  // Objects that are not widgets, widgets in other windows, a disabled main window and a focused
  // search box all let the key pass.
  if (widget == nullptr || widget->window() != this || !isEnabled() || SearchFocused) {
    return false;  // a disabled window (behind the jukebox) takes no keys
  }
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  // True only when the player used the key, and eventFilter then swallows it.
  return FormKeyPress(key.text());
}

bool TMainForm::IsMenuShortcut(const QKeyEvent& key) const {
  // Only actions added through item() with a shortcut are compared, and only while they are
  // enabled, so the Play menu's letters never match here.
  const QKeySequence typed(key.keyCombination());
  return std::any_of(menu_shortcuts_.begin(), menu_shortcuts_.end(), [&](const QAction* action) {
    return action->isEnabled() && action->shortcut() == typed;
  });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && TakesKey(watched, *static_cast<QKeyEvent*>(event))) {
    return true;
  }
  // Ignoring a ShortcutOverride tells the line edit not to keep the key, so the window's shortcut
  // fires instead of the box's editing command.
  if (watched == SearchString && event->type() == QEvent::ShortcutOverride &&
      IsMenuShortcut(*static_cast<QKeyEvent*>(event))) {
    // The box would keep Ctrl+A, Ctrl+E and Ctrl+V for its editing: the menus come first.
    event->ignore();
    return true;
  }
  if (watched == SearchString) {
    switch (event->type()) {
      case QEvent::FocusIn:
        SearchFocused = true;
        break;
      case QEvent::FocusOut:
        SearchFocused = false;
        break;
      // The double-click is consumed after clearing the box, so the box does not also select a
      // word.
      case QEvent::MouseButtonDblClick:
        SearchString->clear();
        return true;
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FindButtonClick() {
  // A text that cannot be stored in the table finds nothing, like a text that is absent.
  if (const std::optional<std::string> text = Latin1Text(SearchString->text())) {
    // The third argument restarts the search when Next is unticked and continues it when ticked;
    // pressing Search twice with the same text finds the first and then the next match.
    tables_.TrackDBF.Search(*text, 0, !NextBox->isChecked());
  }
  // Next is ticked even when the text could not be converted, and ErrTimer unticks it five seconds
  // after the timer's first start.
  NextBox->setChecked(true);
  StartErrTimer();
}

void TMainForm::StartErrTimer() {
  // A running timer is not restarted, so calls at 0 s and 3 s both see the panel cleared at 5 s.
  if (!ErrTimer.isActive()) ErrTimer.start();
}

void TMainForm::ErrTimerTimer() {
  // Clears panel 2 and unticks Next, then repaints and processes pending events through the pump.
  SetPanelText(2, QString());
  NextBox->setChecked(false);
  ErrTimer.stop();
  update();
  pump_.ProcessEvents();
}

void TMainForm::ReportFailure(const std::string& status_text, const std::string& log_message) {
  // The status text may carry a path, so it is decoded from the local file-name encoding; the log
  // message goes into the error table.
  SetPanelText(2, QFile::decodeName(QByteArray::fromStdString(status_text)));
  WriteErrMsg(tables_.ErrorDBF, log_message);
  StartErrTimer();
  if (windows_.errors) windows_.errors->EntriesChanged();
}

QString TMainForm::PanelText(int panel) const {
  // at() throws std::out_of_range for a panel number outside the array.
  return panel_texts_.at(static_cast<size_t>(panel));
}

void TMainForm::SetPanelText(int panel, const QString& text) {
  // The full text is stored, so PanelText returns it unelided even when the label shows it
  // shortened.
  panel_texts_.at(static_cast<size_t>(panel)) = text;
  QLabel* label = panels_.at(static_cast<size_t>(panel));
  // A message longer than the panel (mostly a path) keeps its start and its end, where the
  // file name is; the tip shows it whole.
  const int room = kPanelWidth - 2 * label->frameWidth() - 2;
  const QString shown = label->fontMetrics().elidedText(text, Qt::ElideMiddle, room);
  label->setText(shown);
  // The tooltip is set only when the text was shortened, and cleared otherwise.
  label->setToolTip(shown == text ? QString() : text);
}

// ---------------------------------------------------------------- playlists

void TMainForm::Parameters1Click() {
  // Only shows the parameter window; values are read through settings_ when a run or the player
  // asks.
  if (windows_.parameters) windows_.parameters->ShowWindow();
}

void TMainForm::PlaylistOuter() {
  if (DeferWhileJukeboxRanks([this] { PlaylistOuter(); })) return;
  // A playlist from the current track: jukebox ranking and the average seed are both turned off
  // before the run.
  run_->Control().SetJukeboxRanking(false);
  run_->Control().SetSeedIsAverage(false);
  RunPlaylistRanking();
}

void TMainForm::AvgListButtonClick() {
  if (DeferWhileJukeboxRanks([this] { AvgListButtonClick(); })) return;
  // Same run as PlaylistOuter, but seeded from the average instead of the current track.
  run_->Control().SetSeedIsAverage(true);
  run_->Control().SetJukeboxRanking(false);
  RunPlaylistRanking();
}

void TMainForm::RunPlaylistRanking() {
  // Cancel enables the main window while the run finishes its row: one run at a time.
  if (ranking_running_ || import_->Running()) return;
  TableWorkScope work(*this);
  // A track unticked in the grid stays out of this playlist.
  tables_.ReloadTrackMemIfStale();
  try {
    RankWithProgress();
  } catch (const InvalidIntegerError& e) {
    // Caught here, after RankWithProgress's scope exit has restored the cursor and windows, so the
    // message appears over an enabled window.
    dialogs_.ShowMessage(e.what());  // a limit that is no number, told once the windows recovered
  }
}

void TMainForm::RankWithProgress() {
  // Held for the whole run and cleared by the scope exit, so AddMP3Files1Click, FilesDropped and
  // closeEvent see the ranking running.
  ranking_running_ = true;
  bool show_playlist = false;
  // However the run ends, no hourglass, progress window or disabled main window stays behind.
  ScopeExit recover([&] {
    ranking_running_ = false;
    if (show_playlist) {
      windows_.playlist->show();
      windows_.playlist->raise();
      windows_.playlist->activateWindow();
    }
    if (windows_.progress) windows_.progress->hide();
    RestoreCursor();
    // The playlist window enables the main window when it hides; without it nothing would.
    if (!show_playlist) setEnabled(true);
  });
  run_->Run();
  // show_playlist stays false when Run throws, the ranking did not finish or there is no playlist
  // window; the scope exit then re-enables the main window itself.
  show_playlist = run_->Control().RankingDone() && windows_.playlist;
}

void TMainForm::RestoreCursor() {
  // wait_cursor_ pairs the one override cursor with one restore, so extra calls do not pop cursors
  // pushed elsewhere.
  if (!wait_cursor_) return;
  wait_cursor_ = false;
  QApplication::restoreOverrideCursor();
}

void TMainForm::ShowPlaylistProgress(int64_t rows) {
  // The playlist window is hidden while a new one is ranked; the progress bar starts at 0 of rows.
  if (windows_.playlist) windows_.playlist->hide();
  if (windows_.progress) {
    windows_.progress->SetProgress(0, rows);
    windows_.progress->show();
    windows_.progress->raise();
  } else {
    setEnabled(false);  // as the progress window would
  }
  // The wait cursor is pushed once, however many times progress is shown.
  if (!wait_cursor_) {
    wait_cursor_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // Repaints now rather than waiting for a later paint event.
  repaint();
  RepaintProgress();
}

void TMainForm::SetPlaylistProgress(int64_t visited, int64_t rows) {
  // Without a progress window, progress updates do nothing.
  if (windows_.progress) windows_.progress->SetProgress(visited, rows);
}

void TMainForm::RepaintProgress() {
  if (windows_.progress) windows_.progress->repaint();
}

void TMainForm::ReportCalcFailure(int32_t unique_id, const std::string& path) {
  // The status panel shows the track's id and the error log records its path.
  ReportFailure("Could not calculate - " + std::to_string(unique_id),
                "Could not calculate - " + path);
}

// ---------------------------------------------------------------- the player

void TMainForm::PlayButtonClick() {
  // Each transport handler only forwards to PlayerControl, which holds the playing state; the
  // window shows what it is told through ShowTransport, ShowSeekBar, ShowModes and ShowRemaining.
  player_->PlayButtonClick();
}

void TMainForm::PauseButtonClick() {
  player_->PauseButtonClick();
}

void TMainForm::StopButtonClick() {
  player_->StopButtonClick();
}

void TMainForm::FFButtonClick() {
  player_->FFButtonClick();
}

void TMainForm::RewButtonClick() {
  player_->RewButtonClick();
}

void TMainForm::Timer2Timer() {
  player_->Timer2Timer();
}

void TMainForm::TrackBar1Change(int position) {
  // Also reached from RemoteSetPosition with a position already clamped to the seek range.
  player_->TrackBar1Change(position);
}

// ---------------------------------------------------------------- media controls and drops

bool TMainForm::JukeboxPlays() const {
  // Any phase other than kOff counts as the jukebox playing.
  return jukebox_ && jukebox_->CurrentPhase() != Jukebox::Phase::kOff;
}

bool TMainForm::RemoteAccepted() const {
  // As for the mouse and keys: nothing behind a message box, an import's or a ranking's
  // progress window, or the jukebox's window.
  if (QApplication::activeModalWidget() != nullptr) return false;
  if (JukeboxPlays()) return windows_.jukebox != nullptr && windows_.jukebox->isEnabled();
  return isEnabled() && table_work_depth_ == 0;
}

void TMainForm::TogglePause() {
  // Routes the pause to the jukebox while it plays, else to the player's Pause button.
  JukeboxOrPlayer(&Jukebox::PauseButtonClick, &TMainForm::PauseButtonClick);
}

void TMainForm::JukeboxOrPlayer(void (Jukebox::*jukebox)(), void (TMainForm::*player)()) {
  // The two member-function pointers pick the jukebox's or the window's handler for one command.
  if (JukeboxPlays()) {
    (jukebox_.get()->*jukebox)();
  } else {
    (this->*player)();
  }
}

MediaPlayerRemote::State TMainForm::RemoteState() const {
  State state;
  // Any device mode other than playing or paused leaves the state's default status.
  switch (media_player_->GetMode()) {
    case MediaDevice::Mode::kPlaying:
      state.status = Status::kPlaying;
      break;
    case MediaDevice::Mode::kPaused:
      state.status = Status::kPaused;
      break;
    default:
      break;
  }
  if (const std::optional<TrackRow>& row = player_->NowPlaying()) {
    // The length is in the player's units and is converted to microseconds, multiplying first: a
    // maximum of 2400 at 10 units per second gives 240,000,000.
    state.track = Track{row->unique_id, row->song, row->artist, row->album, row->filepath,
                        player_->Seek().maximum * 1'000'000 / player_->UnitsPerSecond()};
  }
  const bool accepted = RemoteAccepted();
  const bool library = accepted && tables_.TrackDBF.Active() && tables_.TrackDBF.RecCount() > 0;
  state.can_play = library;
  state.can_pause = accepted && state.status != Status::kStopped;
  state.can_seek = accepted && state.track.has_value() && player_->Seek().enabled;
  // While the jukebox plays, next and previous need only a non-empty library; otherwise they
  // follow the player's Next and Prev buttons.
  state.can_go_next = JukeboxPlays() ? library : library && player_->Transport().next;
  state.can_go_previous = JukeboxPlays() ? library : library && player_->Transport().prev;
  return state;
}

int64_t TMainForm::RemotePositionUs() const {
  // Nothing playing reports position 0; otherwise the device position is converted to microseconds
  // as the length is.
  if (!player_->NowPlaying()) return 0;
  return media_player_->Position() * 1'000'000 / player_->UnitsPerSecond();
}

void TMainForm::RemotePlay() {
  if (!RemoteAccepted()) return;
  const Status status = RemoteState().status;
  // Paused resumes, stopped starts the player unless the jukebox plays, and playing does nothing.
  if (status == Status::kPaused) {
    TogglePause();
  } else if (status == Status::kStopped && !JukeboxPlays()) {
    PlayButtonClick();
  }
}

void TMainForm::RemotePause() {
  if (!RemoteAccepted()) return;
  if (RemoteState().status == Status::kPlaying) TogglePause();
}

void TMainForm::RemotePlayPause() {
  if (!RemoteAccepted()) return;
  // A stopped player goes through RemotePlay, which checks acceptance and the jukebox again.
  if (RemoteState().status == Status::kStopped) {
    RemotePlay();
  } else {
    TogglePause();
  }
}

void TMainForm::RemoteStop() {
  if (!RemoteAccepted()) return;
  // Stop ends the jukebox through its Quit while it plays.
  JukeboxOrPlayer(&Jukebox::QuitButtonClick, &TMainForm::StopButtonClick);
}

void TMainForm::RemoteNext() {
  if (!RemoteAccepted()) return;
  JukeboxOrPlayer(&Jukebox::NextButtonClick, &TMainForm::FFButtonClick);
}

void TMainForm::RemotePrevious() {
  if (!RemoteAccepted()) return;
  JukeboxOrPlayer(&Jukebox::PrevButtonClick, &TMainForm::RewButtonClick);
}

void TMainForm::RemoteSetPosition(int64_t position_us) {
  if (!RemoteAccepted()) return;
  // Microseconds to player units, clamped to the seek range: 30,000,000 µs at 10 units per second
  // gives 300.
  const int64_t units = position_us * player_->UnitsPerSecond() / 1'000'000;
  TrackBar1Change(static_cast<int>(std::clamp<int64_t>(units, 0, player_->Seek().maximum)));
}

void TMainForm::RemoteRaise() {
  // The jukebox's window is raised while it plays, since the main window sits disabled behind it.
  QWidget* front = JukeboxPlays() && windows_.jukebox ? static_cast<QWidget*>(windows_.jukebox)
                                                      : static_cast<QWidget*>(this);
  front->show();
  front->raise();
  front->activateWindow();
}

void TMainForm::RemoteQuit() {
  // Quitting goes through close(), so closeEvent's safety check still applies.
  Exit1Click();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // The drag is accepted when at least one URL is a local file, and refused otherwise.
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void TMainForm::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Paths are encoded in the local file-name encoding, like the other paths held as std::string
    // here.
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  if (paths.empty()) return;
  event->acceptProposedAction();
  // The drop's source waits for this event to return: the import runs afterwards.
  QTimer::singleShot(0, this, [this, paths] { FilesDropped(paths); });
}

void TMainForm::FilesDropped(const std::vector<std::string>& paths) {
  // A deferred drop keeps its own copy of the paths for the later call.
  if (DeferWhileJukeboxRanks([this, paths] { FilesDropped(paths); })) return;
  // Cancel enables the main window before the import or run has ended: one at a time.
  if (import_->Running() || ranking_running_) return;
  TableWorkScope work(*this);
  import_->RunDropped(paths);
}

void TMainForm::AutoBoxClick(bool checked) {
  player_->AutoBoxClick(checked);
}

void TMainForm::RandomBoxClick(bool checked) {
  player_->RandomBoxClick(checked);
}

bool TMainForm::FormKeyPress(const QString& text) {
  // Only a single ASCII character reaches the player: "x" becomes 'x', while an empty text or "é"
  // returns false so the key goes on to its target.
  return text.size() == 1 && text[0].unicode() < 0x80 &&
         player_->FormKeyPress(static_cast<char>(text[0].unicode()));
}

void TMainForm::RefreshRowBounds() {
  const std::vector<int64_t> order = tables_.TrackDBF.RecNosInOrder();
  // The player gets the first and last record numbers in table order; an empty table gives 0 and
  // 0.
  player_->SetRowBounds(order.empty() ? 0 : order.front(), order.empty() ? 0 : order.back());
}

void TMainForm::SetTimerRunning(bool running) {
  if (running) {
    Timer2.start();
  } else {
    Timer2.stop();
  }
}

void TMainForm::ShowTransport(const TransportButtons& enabled) {
  // The Play button is never changed here and stays enabled.
  PauseButton->setEnabled(enabled.pause);
  StopButton->setEnabled(enabled.stop);
  NextButton->setEnabled(enabled.next);
  PrevButton->setEnabled(enabled.prev);
}

void TMainForm::ShowSeekBar(const SeekBar& bar) {
  const QSignalBlocker quiet(TrackBar1);  // showing is no seek
  // The slider takes int values, so lengths are clamped into 0 to INT_MAX; a negative value
  // becomes 0.
  const auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX)); };
  TrackBar1->setRange(0, clamp(bar.maximum));
  TrackBar1->setValue(clamp(bar.position));
  TrackBar1->setEnabled(bar.enabled);
  // Page steps as "<" and ">" move: a fiftieth of the track.
  TrackBar1->setPageStep(std::max(1, clamp(bar.maximum / 50)));
}

void TMainForm::FocusSeekBar() {
  TrackBar1->setFocus(Qt::OtherFocusReason);
}

void TMainForm::ShowRemaining(const std::string& text) {
  SetPanelText(1, QString::fromStdString(text));
}

void TMainForm::ShowModes(bool auto_checked, bool random_checked) {
  // Blocking both boxes keeps showing the modes from calling AutoBoxClick or RandomBoxClick back
  // into the player.
  const QSignalBlocker quiet_auto(AutoBox);
  const QSignalBlocker quiet_random(RandomBox);
  AutoBox->setChecked(auto_checked);
  RandomBox->setChecked(random_checked);
}

void TMainForm::ReportPlayFailure(int32_t unique_id, const std::string& path) {
  // As for calculation failures: the panel shows the id and the error log records the path.
  ReportFailure("Could not play file - " + std::to_string(unique_id), "Could not play - " + path);
}

void TMainForm::ShowDeviceError(const std::string& text) {
  // Device errors are shown in a message box rather than in the status panel.
  dialogs_.ShowMessage(text);
}

}  // namespace melodrift
