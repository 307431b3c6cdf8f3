// The main window (TMainForm): the track grid with search, the menus and shortcuts, the status
// bar, the library opening when it first shows, the playlist commands and the closing of the
// tables when it closes.
//
// The window owns the library tables, the library average, the candidate tables (TDMod) and
// the ranking run for the life of the program. Main thread only; table failures are fatal
// table errors.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/id3v2_tag.h"
#include "analysis/library_average.h"
#include "analysis/library_import.h"
#include "analysis/mp3_to_wav.h"
#include "analysis/track_analyser.h"
#include "app/library_opening.h"
#include "app/media_player_remote.h"
#include "base/dialogs.h"
#include "base/event_pump.h"
#include "base/qt_event_loop_turns.h"
#include "base/random_source.h"
#include "device/audio_output.h"
#include "device/media_device.h"
#include "library/library_tables.h"
#include "playback/jukebox.h"
#include "playback/play_history.h"
#include "playback/player_control.h"
#include "playback/player_device.h"
#include "playback/player_view.h"
#include "playback/track_navigator.h"
#include "playlist/candidate_table.h"
#include "playlist/playlist_settings.h"
#include "playlist/ranking_roles.h"
#include "playlist/ranking_run.h"
#include "playlist/row_pause.h"
#include "playlist/similarity.h"

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QStatusBar;
class QTableView;
class QToolButton;

namespace melodrift {

class QtImportView;
class TAboutBox;
class TAutoForm;
class TAddProgress;
class TConfigForm;
class TErrorForm;
class TParameterForm;
class TPlaylistForm;
class TProgressForm;
class TSplashForm;
class TTrackDetails;
class TVizForm;
class TrackGridModel;

// What "Email Support" opens: a message to the support address with the subject filled in.
QUrl SupportMailUrl();
// What "Contents" opens: the help page file (a path in file-system bytes).
QUrl HelpPageUrl(const std::string& help_page);

// The secondary windows the main window shows and hides; any of them may be missing.
struct ShellWindows {
  TAboutBox* about = nullptr;
  TTrackDetails* details = nullptr;
  TSplashForm* splash = nullptr;
  TErrorForm* errors = nullptr;
  TConfigForm* config = nullptr;
  TAddProgress* add_progress = nullptr;
  TParameterForm* parameters = nullptr;
  TProgressForm* progress = nullptr;
  TPlaylistForm* playlist = nullptr;
  TAutoForm* jukebox = nullptr;  // without it, "Auto" plays in the grid's order
  TVizForm* viz = nullptr;
};

class TMainForm final : public QMainWindow,
                        public MediaPlayerRemote,
                        private LibraryOpeningView,
                        private PlaylistProgressView,
                        private CalcFailureReport,
                        private PlayerView {
  Q_OBJECT

 public:
  // Runs FormCreate. The tables live in `program_folder` + "tables/" (the folder ends in '/').
  // The random source, pump and dialogs must outlive the window. `output` makes the audio
  // output of the player's media device; without one it plays silently in real time.
  TMainForm(const std::string& program_folder, RandomSource& random, EventPump& pump,
            Dialogs& dialogs, QWidget* parent = nullptr, AudioOutputFactory output = {});
  ~TMainForm() override;

  // The windows are created after the main window; they must outlive it or be detached.
  void AttachWindows(const ShellWindows& windows);

  LibraryTables& Tables() { return tables_; }
  LibraryImport& Import() { return *import_; }
  const LibraryAverage& Average() const { return average_; }
  const std::string& HelpPage() const { return help_page_; }
  TrackGridModel& GridModel() { return *grid_model_; }
  TDMod& DMod() { return dmod_; }
  RankingRun& Ranking() { return *run_; }
  PlayHistory& History() { return history_; }
  PlayerControl& Player() { return *player_; }
  // The jukebox, once its window is attached.
  Jukebox* AutoPlayer() { return jukebox_.get(); }
  MediaDevice& MediaPlayer1() { return *media_player_; }

  // Status bar panels: 0 the number of tracks, 1 the remaining time, 2 transient messages.
  QString PanelText(int panel) const;
  void SetPanelText(int panel, const QString& text);

  // For failures that concern one file or track: panel 2 shows `status_text` until the next
  // ErrTimer tick, the error log gets `log_message`, and an open error log window shows it.
  void ReportFailure(const std::string& status_text, const std::string& log_message);
  // Starting the timer while it runs leaves its 5 seconds running.
  void StartErrTimer();

  // Rows were added to the track table (the import): the grid reads it again and shows the
  // table's current row.
  void TrackTableChanged();

  // False while table work that lets events run is under way (the library opening, the import,
  // the ranking run) and inside a nested event loop (a modal box): closing the tables then
  // would pull them from under that work.
  bool SafeToClose() const;

  // Handlers.
  void FormShow();  // the library opening; runs when the window is first shown
  void FormActivate();
  void FormClose();
  void SplashTimerTimer();
  void ErrTimerTimer();
  void Exit1Click();
  void AddMP3Files1Click();
  void RestoreButtonClick();  // "Include All"
  void DeleteAll1Click();
  void DisplayDetails1Click();
  void VizButtonClick();
  void ErrorLog1Click();
  void About1Click();
  void BrowseURL1Execute();       // "Contents": the help page
  void ContactQuillmark1Click();  // "Email Support"
  void FindButtonClick();
  void Parameters1Click();  // "Set Options"
  // "Generate Playlist": a ranking run from the current track, then the playlist window.
  void PlaylistOuter();
  // "Average Playlist": the same with the library average as the seed.
  void AvgListButtonClick();
  // The player.
  void PlayButtonClick();
  void PauseButtonClick();
  void StopButtonClick();
  void FFButtonClick();   // Next
  void RewButtonClick();  // Prev
  void Timer2Timer();
  void TrackBar1Change(int position);
  void AutoBoxClick(bool checked);
  void RandomBoxClick(bool checked);
  // A typed character, seen before the control that has the focus; true when it was taken.
  bool FormKeyPress(const QString& text);
  // Folders and MP3 files dropped on the window: imported as if chosen with "Add MP3 Files"
  // (nothing happens while an import or a ranking runs, as then for Add Files).
  void FilesDropped(const std::vector<std::string>& paths);

  // MediaPlayerRemote: the desktop's media controls. While the jukebox plays, Next, Prev,
  // Pause and Stop are its own (Stop quits it).
  State RemoteState() const override;
  int64_t RemotePositionUs() const override;
  void RemotePlay() override;
  void RemotePause() override;
  void RemotePlayPause() override;
  void RemoteStop() override;
  void RemoteNext() override;
  void RemotePrevious() override;
  void RemoteSetPosition(int64_t position_us) override;
  void RemoteRaise() override;
  void RemoteQuit() override;

  // Program-wide state read by later commands, with the values of a fresh start. The flags of
  // ranking (RejectBusy, JukeboxRanking, ...) are the ranking control's.
  bool SearchFocused = false;

  // Controls.
  QPushButton* AddButton;
  QLineEdit* SearchString;
  QPushButton* SpButton1;  // "Search"
  QPushButton* SpButton3;  // "Playlist"
  QCheckBox* NextBox;
  QTableView* TrackGrid;
  QMenu* TrackPopup;
  QToolButton* PrevButton;
  QToolButton* PlayButton;
  QToolButton* PauseButton;
  QToolButton* StopButton;
  QToolButton* NextButton;
  QCheckBox* AutoBox;
  QCheckBox* RandomBox;
  QSlider* TrackBar1;
  QStatusBar* StatusBar1;
  QTimer ErrTimer;
  QTimer SplashTimer;
  QTimer Timer2;  // the player's position tick

 signals:
  // The window closed and the tables are closed: the program ends.
  void Closed();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Counts table work that lets events run, for SafeToClose.
  class TableWorkScope {
   public:
    explicit TableWorkScope(TMainForm& form) : form_(form) { ++form_.table_work_depth_; }
    ~TableWorkScope() { --form_.table_work_depth_; }
    TableWorkScope(const TableWorkScope&) = delete;
    TableWorkScope& operator=(const TableWorkScope&) = delete;

   private:
    TMainForm& form_;
  };
  // The grid neither paints nor follows the table's cursor while a command changes the track
  // table as a whole; afterwards it reads the table again.
  class GridFreeze {
   public:
    explicit GridFreeze(TMainForm& form);
    ~GridFreeze();
    GridFreeze(const GridFreeze&) = delete;
    GridFreeze& operator=(const GridFreeze&) = delete;

   private:
    TMainForm& form_;
  };

  void FormCreate(const std::string& program_folder);
  QWidget* BuildTopBar();
  QWidget* BuildGrid();
  QWidget* BuildBottomBar();
  void BuildStatusBar();
  void BuildMenus();
  void SelectGridRow(int row);
  void ShowGridCurrentRow();

  // The settings of the parameter window once it is attached; the window's defaults before.
  class ParameterSettings;

  // The steps of both playlist commands after their flags: the run, then the playlist window.
  void RunPlaylistRanking();
  // The run, then the playlist window when it ran to its end.
  void RankWithProgress();
  void RestoreCursor();
  // The jukebox runs (its window is open): the media controls act on it.
  bool JukeboxPlays() const;
  // The media controls act only where a click could.
  bool RemoteAccepted() const;
  void TogglePause();
  // The jukebox's button while it plays, else the main window's.
  void JukeboxOrPlayer(void (Jukebox::*jukebox)(), void (TMainForm::*player)());
  // The jukebox over its window: "Auto" hands Play, Next and Prev over to it.
  void AttachJukebox(TAutoForm* window);
  // True when a jukebox ranking runs under the caller: the jukebox is stopped and `command`
  // posted to run again once that ranking has returned.
  bool DeferWhileJukeboxRanks(std::function<void()> command);

  // LibraryOpeningView
  void ShowFileCount(const std::string& text) override;
  void FocusFirstControl() override;
  void StartSplashTimer(int interval_ms) override;
  void ShowConfigForm() override;

  // PlaylistProgressView
  void ShowPlaylistProgress(int64_t rows) override;
  void SetPlaylistProgress(int64_t visited, int64_t rows) override;
  void RepaintProgress() override;
  // CalcFailureReport
  void ReportCalcFailure(int32_t unique_id, const std::string& path) override;

  // PlayerView
  void SetTimerRunning(bool running) override;
  void ShowTransport(const TransportButtons& enabled) override;
  void ShowSeekBar(const SeekBar& bar) override;
  void FocusSeekBar() override;
  void ShowRemaining(const std::string& text) override;
  void ShowModes(bool auto_checked, bool random_checked) override;
  void ReportPlayFailure(int32_t unique_id, const std::string& path) override;
  void ShowDeviceError(const std::string& text) override;

  // Whether a key typed into `receiver` is the player's (and so taken from the control).
  bool TakesKey(QObject* receiver, const QKeyEvent& key);
  // The grid's first and last rows, for the player's Next and Prev in grid order.
  void RefreshRowBounds();

  RandomSource& random_;
  EventPump& pump_;
  Dialogs& dialogs_;
  TDMod dmod_;
  LibraryTables tables_;
  LibraryAverage average_{};
  SpectrumCache spectra_{tables_};
  ScheduledRowPause row_pause_;
  std::unique_ptr<ParameterSettings> settings_;
  PlayHistory history_;
  NoJukeboxWindow no_jukebox_;  // the run's jukebox role until a jukebox exists
  std::unique_ptr<RankingRun> run_;
  QtEventLoopTurns loop_turns_;
  std::unique_ptr<MediaDevice> media_player_;  // MediaPlayer1
  std::unique_ptr<MediaDevicePlayer> player_device_;
  std::unique_ptr<TrackNavigator> navigator_;
  std::unique_ptr<PlayerControl> player_;
  std::unique_ptr<Jukebox> jukebox_;
  // The import: tag reader, converter (MP3ToWav), analysis and the command itself.
  Tid3v2tag TagReader;
  TMP3ToWav MP3ToWav;
  std::unique_ptr<TrackAnalyser> analyser_;
  std::unique_ptr<QtImportView> import_view_;
  std::unique_ptr<LibraryImport> import_;
  std::unique_ptr<TrackGridModel> grid_model_;  // before tables_ in destruction
  std::string help_page_;
  struct {
    QPointer<TAboutBox> about;
    QPointer<TTrackDetails> details;
    QPointer<TSplashForm> splash;
    QPointer<TErrorForm> errors;
    QPointer<TConfigForm> config;
    QPointer<TAddProgress> add_progress;
    QPointer<TParameterForm> parameters;
    QPointer<TProgressForm> progress;
    QPointer<TPlaylistForm> playlist;
    QPointer<TAutoForm> jukebox;
    QPointer<TVizForm> viz;
  } windows_;
  // Whether a key is the shortcut of an enabled menu item.
  bool IsMenuShortcut(const QKeyEvent& key) const;
  std::vector<QAction*> menu_shortcuts_;  // the menu items that have a shortcut
  std::array<QLabel*, 3> panels_{};
  std::array<QString, 3> panel_texts_;  // what the panels say, before any eliding
  bool shown_once_ = false;
  bool grid_follows_table_ = true;
  int table_work_depth_ = 0;
  bool ranking_running_ = false;
  bool wait_cursor_ = false;  // the run shows the hourglass
};

}  // namespace melodrift
