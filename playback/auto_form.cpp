/*
 * Builds the non-modal jukebox window: now-playing, up-next and time labels, two option boxes, a
 * progress bar, the list of played tracks and two rows of buttons. It also implements the view
 * calls through which a jukebox object updates them. Transport and command clicks, and single
 * plain keystrokes typed anywhere in the window, are passed to jukebox_ when one is set. Detail,
 * Viz and Set call the on_detail, on_viz and on_set callbacks. While the window is shown the main
 * window is disabled. Closing and Escape both go through QuitButtonClick, which guards against
 * re-entry.
 */
#include "playback/auto_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "base/qt_window_place.h"
#include "playlist/playlist_form.h"

namespace melodrift {

namespace {

// The window has a fixed size, set after the layout is built.
constexpr int kWidth = 420;
constexpr int kHeight = 360;
// Shown in both track labels until the first ShowNowPlaying or ShowUpNext.
const char kDesignText[] = "Artist & Title";

// Each byte becomes one character through Latin-1, so table text is never rejected as invalid
// UTF-8.
QString LibraryText(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

int BarValue(int64_t value) {
  // Fits a 64-bit count into the bar's int range: 5000000000 becomes INT_MAX and -3 becomes 0.
  return static_cast<int>(std::clamp<int64_t>(value, 0, INT_MAX));
}

// A titled panel around one label.
QGroupBox* Panel(const QString& title, QLabel* label, QWidget* parent) {
  auto* box = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(6, 2, 6, 4);
  layout->addWidget(label);
  return box;
}

QPushButton* Button(const QString& caption, const QString& hint, const char* name,
                    QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(hint);
  // A focused button then never becomes the dialog's default, so Enter does not press it.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// With no parent the window is a top-level window of its own. The flags give it a title bar,
// minimise and close buttons and a fixed size.
TAutoForm::TAutoForm(QWidget* main_window)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      main_window_(main_window) {
  setWindowTitle(QStringLiteral("Auto-Play Jukebox"));
  // The window is not modal. FormShow disables the main window instead.
  setModal(false);

  NowLabel = new QLabel(QString::fromLatin1(kDesignText), this);
  NowLabel->setObjectName("NowLabel");
  NextLabel = new QLabel(QString::fromLatin1(kDesignText), this);
  NextLabel->setObjectName("NextLabel");
  TimePanel = new QLabel(QStringLiteral("0:00"), this);
  TimePanel->setObjectName("TimePanel");
  TimePanel->setAlignment(Qt::AlignCenter);
  for (QLabel* label : {NowLabel, NextLabel}) {
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(kWidth - 40);
  }
  PreviewBox = new QCheckBox(QStringLiteral("Preview"), this);
  PreviewBox->setObjectName("PreviewBox");
  PreviewBox->setToolTip(QStringLiteral("Play the next track as soon as it is found"));
  OppositeBox = new QCheckBox(QStringLiteral("Opposite"), this);
  OppositeBox->setObjectName("OppositeBox");
  OppositeBox->setToolTip(QStringLiteral("Choose the least similar track"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  // A 0..1 range with value 0 starts the bar empty rather than as a busy indicator.
  ProgressBar1->setRange(0, 1);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  PlayedList = new QListWidget(this);
  PlayedList->setObjectName("PlayedList");
  PlayedList->setSelectionMode(QAbstractItemView::SingleSelection);
  PlayedList->setToolTip(QStringLiteral("0 played"));

  PrevButton = Button(QStringLiteral("Prev"), QStringLiteral("Play the previous track (Z)"),
                      "PrevButton", this);
  PlayButton = Button(QStringLiteral("Play"), QStringLiteral("Play this track from the start (X)"),
                      "PlayButton", this);
  PauseButton =
      Button(QStringLiteral("Pause"), QStringLiteral("Pause or resume (C)"), "PauseButton", this);
  NextButton = Button(QStringLiteral("Next"), QStringLiteral("Play the next track now (B)"),
                      "NextButton", this);
  QuitButton =
      Button(QStringLiteral("Quit"), QStringLiteral("Stop the jukebox (V)"), "QuitButton", this);
  // The buttons without a key of their own have a mnemonic (Alt and the underlined letter).
  NoButton = Button(QStringLiteral("&Reject"), QStringLiteral("Choose another next track"),
                    "NoButton", this);
  WriteButton = Button(QStringLiteral("&Write"), QStringLiteral("Write the tracks played"),
                       "WriteButton", this);
  DetailButton = Button(QStringLiteral("&Detail"), QStringLiteral("Show the track's details"),
                        "DetailButton", this);
  VizButton = Button(QStringLiteral("Vi&z"), QStringLiteral("Show the track's spectrum"),
                     "VizButton", this);
  SetButton =
      Button(QStringLiteral("&Set"), QStringLiteral("Edit playlist parameters"), "SetButton", this);
  // Prev and Reject stay disabled until the jukebox calls EnablePrev or EnableReject.
  PrevButton->setEnabled(false);
  NoButton->setEnabled(false);

  auto* top = new QGridLayout;
  top->addWidget(Panel(QStringLiteral("Now Playing"), NowLabel, this), 0, 0, 1, 2);
  top->addWidget(Panel(QStringLiteral("Up Next"), NextLabel, this), 1, 0, 1, 2);
  top->addWidget(Panel(QStringLiteral("Time Remaining"), TimePanel, this), 2, 0);
  auto* boxes = new QVBoxLayout;
  boxes->addWidget(PreviewBox);
  boxes->addWidget(OppositeBox);
  top->addLayout(boxes, 2, 1);
  auto* transport = new QHBoxLayout;
  for (QPushButton* b : {PrevButton, PlayButton, PauseButton, NextButton, QuitButton}) {
    transport->addWidget(b);
  }
  auto* commands = new QHBoxLayout;
  for (QPushButton* b : {NoButton, WriteButton, DetailButton, VizButton, SetButton}) {
    commands->addWidget(b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(ProgressBar1);
  layout->addWidget(PlayedList, 1);
  layout->addLayout(transport);
  layout->addLayout(commands);
  setFixedSize(kWidth, kHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Uses rect() after setFixedSize, so the window's centre lands on the centre of the primary
    // screen's free area.
    move(screen->availableGeometry().center() - rect().center());
  }

  connect(PlayButton, &QPushButton::clicked, this, &TAutoForm::PlayButtonClick);
  connect(NextButton, &QPushButton::clicked, this, &TAutoForm::NextButtonClick);
  connect(PrevButton, &QPushButton::clicked, this, &TAutoForm::PrevButtonClick);
  connect(PauseButton, &QPushButton::clicked, this, &TAutoForm::PauseButtonClick);
  connect(QuitButton, &QPushButton::clicked, this, &TAutoForm::QuitButtonClick);
  connect(NoButton, &QPushButton::clicked, this, &TAutoForm::NoButtonClick);
  connect(WriteButton, &QPushButton::clicked, this, &TAutoForm::WriteButtonClick);
  connect(DetailButton, &QPushButton::clicked, this, &TAutoForm::DetailButtonClick);
  connect(VizButton, &QPushButton::clicked, this, &TAutoForm::VizButtonClick);
  connect(SetButton, &QPushButton::clicked, this, &TAutoForm::SetButtonClick);
  // Keys typed into any of its controls reach the window first.
  qApp->installEventFilter(this);
}

TAutoForm::~TAutoForm() {
  // Without this, qApp would keep calling eventFilter on the destroyed window.
  qApp->removeEventFilter(this);
}

void TAutoForm::SetPlaylistWindow(TPlaylistForm* playlist) {
  playlist_ = playlist;
}

void TAutoForm::SetSideWindows(const std::vector<QWidget*>& windows) {
  // Held as QPointer, so FormActivate skips windows destroyed in the meantime.
  side_windows_.assign(windows.begin(), windows.end());
}

// ---------------------------------------------------------------- window events

bool TAutoForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

void TAutoForm::showEvent(QShowEvent* event) {
  StayAbove(*this, main_window_);
  // A window restored from being minimised was never hidden for the program.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TAutoForm::hideEvent(QHideEvent* event) {
  // Minimising is a spontaneous hide, so the main window stays disabled.
  if (!event->spontaneous()) FormHide();
  QDialog::hideEvent(event);
}

void TAutoForm::closeEvent(QCloseEvent* event) {
  // Closing always takes the quit path, and the close itself is accepted whatever that path does.
  QuitButtonClick();
  event->accept();
}

// Escape would otherwise only hide the dialog through QDialog::reject, without the jukebox
// knowing.
void TAutoForm::reject() {
  QuitButtonClick();
}

void TAutoForm::FormShow() {
  NoButton->setEnabled(false);
  // Disabling the main window makes the jukebox act like a modal window while the filter still
  // sees every key.
  if (main_window_) main_window_->setEnabled(false);
}

void TAutoForm::FormHide() {
  if (main_window_) main_window_->setEnabled(true);
}

void TAutoForm::FormActivate() {
  // Each time this window is activated, every side window still alive is hidden.
  for (const QPointer<QWidget>& window : side_windows_) {
    if (window) window->hide();
  }
}

// Installed on the whole application. Only key presses to widgets in this window are handled, and
// only without Ctrl, Alt or Meta, so Alt mnemonics still reach the buttons. A key is consumed only
// when the jukebox handles it.
bool TAutoForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain =
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (widget != nullptr && widget->window() == this && plain && FormKeyPress(key->text())) {
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool TAutoForm::FormKeyPress(const QString& text) {
  // Empty text (as from arrow keys), several characters or non-ASCII text are passed on unhandled.
  if (jukebox_ == nullptr || text.size() != 1 || text[0].unicode() > 0x7F) return false;
  return jukebox_->FormKeyPress(static_cast<char>(text[0].unicode()));
}

// ---------------------------------------------------------------- controls

void TAutoForm::PlayButtonClick() {
  if (jukebox_) jukebox_->PlayButtonClick();
}

void TAutoForm::NextButtonClick() {
  if (jukebox_) jukebox_->NextButtonClick();
}

void TAutoForm::PrevButtonClick() {
  if (jukebox_) jukebox_->PrevButtonClick();
}

void TAutoForm::PauseButtonClick() {
  if (jukebox_) jukebox_->PauseButtonClick();
}

void TAutoForm::QuitButtonClick() {
  // If the jukebox's quit leads back here through close() or reject(), the nested call returns at
  // once. With no jukebox the window just hides.
  if (quitting_) return;
  quitting_ = true;
  if (jukebox_) {
    jukebox_->QuitButtonClick();
  } else {
    hide();
  }
  quitting_ = false;
}

void TAutoForm::NoButtonClick() {
  if (jukebox_) jukebox_->NoButtonClick();
}

void TAutoForm::WriteButtonClick() {
  if (jukebox_) jukebox_->WriteButtonClick();
}

void TAutoForm::DetailButtonClick() {
  if (on_detail) on_detail();
}

void TAutoForm::VizButtonClick() {
  if (on_viz) on_viz();
}

void TAutoForm::SetButtonClick() {
  if (on_set) on_set();
}

// ---------------------------------------------------------------- JukeboxView

void TAutoForm::ShowJukeboxWindow() {
  // An already visible window is neither raised nor activated again.
  if (isVisible()) return;
  show();
  raise();
  activateWindow();
}

void TAutoForm::HideJukeboxWindow() {
  hide();
}

void TAutoForm::ShowNowPlaying(const std::string& artist_and_song) {
  NowLabel->setText(LibraryText(artist_and_song));
}

void TAutoForm::ShowUpNext(const std::string& artist_and_song) {
  NextLabel->setText(LibraryText(artist_and_song));
}

void TAutoForm::ShowTimeRemaining(const std::string& text) {
  // Unlike the track labels, this text is read as UTF-8.
  TimePanel->setText(QString::fromStdString(text));
  // repaint paints at once, so the text changes even before control returns to the event loop.
  TimePanel->repaint();
}

void TAutoForm::AppendPlayed(const std::string& artist_and_song) {
  PlayedList->addItem(LibraryText(artist_and_song));
  // The newest entry becomes the current row, and the tooltip counts the entries, for example "3
  // played".
  PlayedList->setCurrentRow(PlayedList->count() - 1);
  PlayedList->setToolTip(QStringLiteral("%1 played").arg(PlayedList->count()));
}

void TAutoForm::ClearPlayed() {
  PlayedList->clear();
  PlayedList->setToolTip(QStringLiteral("0 played"));
}

void TAutoForm::EnableReject(bool enabled) {
  NoButton->setEnabled(enabled);
}

void TAutoForm::EnablePrev(bool enabled) {
  PrevButton->setEnabled(enabled);
}

void TAutoForm::SetProgress(int64_t position, int64_t maximum) {
  // A maximum of 0 would turn the bar into a busy indicator.
  ProgressBar1->setRange(0, std::max(BarValue(maximum), 1));
  ProgressBar1->setValue(std::min(BarValue(position), ProgressBar1->maximum()));
  ProgressBar1->repaint();
}

bool TAutoForm::PreviewChecked() {
  return PreviewBox->isChecked();
}

bool TAutoForm::OppositeChecked() {
  return OppositeBox->isChecked();
}

void TAutoForm::OpenPlayLog() {
  // Does nothing until SetPlaylistWindow has supplied a playlist window.
  if (!playlist_) return;
  playlist_->Tag = 1;
  playlist_->SetJukeboxWindow(this);
  playlist_->show();
  playlist_->raise();
  playlist_->activateWindow();
}

void TAutoForm::ShowStatus(const std::string& text) {
  // The text is dropped when no on_status callback is set.
  if (on_status) on_status(text);
}

}  // namespace melodrift
