// The ranking run talks to the rest of the program through one narrow interface per role, so
// each caller implements only what it shows: the playlist progress (the main window), the
// jukebox's proposal (the jukebox window), the tracks already played (the play history) and
// the report of a track whose distance could not be computed.
#pragma once

#include <cstdint>
#include <string>

namespace melodrift {

// Playlist mode: the progress window over the disabled main window.
class PlaylistProgressView {
 public:
  virtual ~PlaylistProgressView() = default;
  // The playlist window goes, the progress window appears (bar 0, "0 of <rows>"; playback
  // stops and the main window is disabled), the hourglass shows.
  virtual void ShowPlaylistProgress(int64_t rows) = 0;
  // The bar's maximum and position, and the label "<visited> of <rows>".
  virtual void SetPlaylistProgress(int64_t visited, int64_t rows) = 0;
  virtual void RepaintProgress() = 0;
};

// Jukebox mode: the jukebox window's bar, its next-track label, its "Opposite" and "Preview"
// boxes, and the Next that plays the proposal. "Opposite" counts in playlist mode too.
class JukeboxProposalView {
 public:
  virtual ~JukeboxProposalView() = default;
  virtual void SetJukeboxProgress(int64_t position, int64_t maximum) = 0;
  virtual void ProposeNextTrack(const std::string& artist_and_song) = 0;
  virtual bool OppositeChecked() = 0;
  virtual bool PreviewChecked() = 0;
  // Plays NextTrackID (the main window's Next in jukebox mode).
  virtual void JukeboxNext() = 0;
};

// The tracks already played, which a jukebox ranking skips.
class PlayedTracks {
 public:
  virtual ~PlayedTracks() = default;
  virtual bool SongUsed(const std::string& artist_and_song) const = 0;
  virtual bool ArtistUsed(const std::string& artist) const = 0;
  // ClearUsed: the ranking found fewer than two tracks to offer; the next sequence starts anew.
  virtual void ClearUsed() = 0;
};

// A track's distance could not be computed: panel 2 shows "Could not calculate - <id>", the
// error log gets "Could not calculate - <path>".
class CalcFailureReport {
 public:
  virtual ~CalcFailureReport() = default;
  virtual void ReportCalcFailure(int32_t unique_id, const std::string& path) = 0;
};

// Where no progress is shown (the command line, benchmarks).
class NoPlaylistProgress final : public PlaylistProgressView {
 public:
  void ShowPlaylistProgress(int64_t) override {}
  void SetPlaylistProgress(int64_t, int64_t) override {}
  void RepaintProgress() override {}
};

// The jukebox window while none is shown, or where there is none (the command line): nothing
// is proposed, "Preview" is not checked, "Opposite" is as given.
class NoJukeboxWindow final : public JukeboxProposalView {
 public:
  explicit NoJukeboxWindow(bool opposite = false) : opposite_(opposite) {}
  void SetJukeboxProgress(int64_t, int64_t) override {}
  void ProposeNextTrack(const std::string&) override {}
  bool OppositeChecked() override { return opposite_; }
  bool PreviewChecked() override { return false; }
  void JukeboxNext() override {}

 private:
  bool opposite_;
};

// Every role a ranking run talks to.
struct RankingRoles {
  PlaylistProgressView& progress;
  JukeboxProposalView& jukebox;
  PlayedTracks& played;
  CalcFailureReport& failures;
};

}  // namespace melodrift
