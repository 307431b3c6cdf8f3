// What the jukebox changes in its window (and, through it, in the windows around it).
#pragma once

#include <cstdint>
#include <string>

namespace melodrift {

class JukeboxView {
 public:
  virtual ~JukeboxView() = default;
  // Showing disables Reject and the main window; hiding enables the main window again.
  virtual void ShowJukeboxWindow() = 0;
  virtual void HideJukeboxWindow() = 0;
  virtual void ShowNowPlaying(const std::string& artist_and_song) = 0;
  virtual void ShowUpNext(const std::string& artist_and_song) = 0;  // empty: no proposal
  virtual void ShowTimeRemaining(const std::string& text) = 0;
  // PlayedList: a line appended and selected, the hint "<lines> played"; or emptied.
  virtual void AppendPlayed(const std::string& artist_and_song) = 0;
  virtual void ClearPlayed() = 0;
  virtual void EnableReject(bool enabled) = 0;
  virtual void EnablePrev(bool enabled) = 0;
  // The ranking's progress bar (it repaints the window).
  virtual void SetProgress(int64_t position, int64_t maximum) = 0;
  virtual bool PreviewChecked() = 0;
  virtual bool OppositeChecked() = 0;
  // The playlist window over the jukebox window, in jukebox mode, on the play log.
  virtual void OpenPlayLog() = 0;
  // Status panel 2 of the main window (the jukebox stopped, and why).
  virtual void ShowStatus(const std::string& text) = 0;
};

}  // namespace melodrift
