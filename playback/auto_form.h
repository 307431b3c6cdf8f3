// The jukebox window (TAutoForm, "Auto-Play Jukebox"): the playing track, the proposed next
// track, the remaining time, the tracks played in this sequence and the ranking's progress,
// with the jukebox's controls and keys. Showing it disables the main window; hiding it enables
// the main window again; closing it is Quit. Its handlers forward to the Jukebox.
// Main thread only.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "playback/jukebox.h"
#include "playback/jukebox_view.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace melodrift {

class TPlaylistForm;

class TAutoForm final : public QDialog, public JukeboxView {
  Q_OBJECT

 public:
  // A top-level window, centred on the screen; `main_window` is disabled while it shows.
  explicit TAutoForm(QWidget* main_window = nullptr);
  ~TAutoForm() override;

  // The logic behind the controls (nullptr detaches it).
  void SetJukebox(Jukebox* jukebox) { jukebox_ = jukebox; }
  // The playlist window that Write opens on the play log.
  void SetPlaylistWindow(TPlaylistForm* playlist);
  // Windows hidden whenever this window is activated (frequency graph, track details, the
  // playlist parameters).
  void SetSideWindows(const std::vector<QWidget*>& windows);
  // Detail, Viz and Set show windows of the main window; status panel 2 is the main window's.
  std::function<void()> on_detail;
  std::function<void()> on_viz;
  std::function<void()> on_set;
  std::function<void(const std::string&)> on_status;

  // Handlers.
  void FormShow();
  void FormHide();
  void FormActivate();
  void PlayButtonClick();
  void NextButtonClick();
  void PrevButtonClick();
  void PauseButtonClick();
  void QuitButtonClick();
  void NoButtonClick();  // Reject
  void WriteButtonClick();
  void DetailButtonClick();
  void VizButtonClick();
  void SetButtonClick();
  // A typed character, seen before the control that has the focus; true when taken.
  bool FormKeyPress(const QString& text);

  // JukeboxView
  void ShowJukeboxWindow() override;
  void HideJukeboxWindow() override;
  void ShowNowPlaying(const std::string& artist_and_song) override;
  void ShowUpNext(const std::string& artist_and_song) override;
  void ShowTimeRemaining(const std::string& text) override;
  void AppendPlayed(const std::string& artist_and_song) override;
  void ClearPlayed() override;
  void EnableReject(bool enabled) override;
  void EnablePrev(bool enabled) override;
  void SetProgress(int64_t position, int64_t maximum) override;
  bool PreviewChecked() override;
  bool OppositeChecked() override;
  void OpenPlayLog() override;
  void ShowStatus(const std::string& text) override;

  // Controls.
  QLabel* NowLabel;
  QLabel* NextLabel;
  QLabel* TimePanel;
  QCheckBox* PreviewBox;
  QCheckBox* OppositeBox;
  QProgressBar* ProgressBar1;
  QListWidget* PlayedList;
  QPushButton* PrevButton;
  QPushButton* PlayButton;
  QPushButton* PauseButton;
  QPushButton* NextButton;
  QPushButton* QuitButton;
  QPushButton* NoButton;  // "Reject"
  QPushButton* WriteButton;
  QPushButton* DetailButton;
  QPushButton* VizButton;
  QPushButton* SetButton;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> main_window_;
  QPointer<TPlaylistForm> playlist_;
  std::vector<QPointer<QWidget>> side_windows_;
  Jukebox* jukebox_ = nullptr;
  bool quitting_ = false;  // Quit hides the window, which must not quit again
};

}  // namespace melodrift
