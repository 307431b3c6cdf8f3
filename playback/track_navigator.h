// Which row of the track table plays next or before: in the grid's order, or at random with a
// history that Next and Prev step through. It moves the table's cursor and says what the
// player should do; it plays nothing itself. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "base/event_pump.h"
#include "base/random_source.h"
#include "library/tz_dbf.h"
#include "playback/play_history.h"
#include "playlist/playlist_settings.h"

namespace melodrift {

struct NavigationStep {
  enum class Kind {
    kPlay,          // play the current row
    kStopAndClose,  // nothing more to play: stop and close the device
    kNothing,       // the track plays on
  };
  Kind kind = Kind::kNothing;
  bool new_pick = false;  // a random pick, which joins the history once it plays
};

class TrackNavigator {
 public:
  TrackNavigator(TTzDbf& tracks, PlayHistory& history, RandomSource& random, EventPump& pump);

  // Grid order: the next row; past the last row (Eof) stop and close.
  NavigationStep NextInGridOrder();
  // Grid order: the previous row (on the first row it stays and plays again); an empty table
  // stops and closes.
  NavigationStep PrevInGridOrder();
  // Random: forward through the history, then a new random choice. Rows in `excluded` (they
  // could not be played) are never chosen; when no row can be chosen: stop and close.
  NavigationStep NextAtRandom(const std::string& same_artist, ArtistFilter filter,
                              const std::set<int64_t>& excluded);
  // Random and jukebox: back through the history; at its start nothing happens.
  NavigationStep PrevInHistory();

  // Draws rows until one is neither played nor excluded (and of `same_artist` when that is not
  // empty) and leaves the cursor on it. More than 20 draws of the right artist, not excluded,
  // clear the used lists, and so does a search of the table that finds every such row played.
  // False when the table is empty or no row could ever be accepted.
  bool RandomChoice(const std::string& same_artist, ArtistFilter filter,
                    const std::set<int64_t>& excluded);

 private:
  enum class RowsLeft { kNone, kAllUsed, kUnused };

  // Whether the used lists hold this song, or under "Different" this artist.
  bool Used(const std::string& artist, const std::string& song, ArtistFilter filter) const;
  // What the rows of `same_artist` (any artist when empty) that are not excluded offer: none,
  // only played ones, or one not played.
  RowsLeft SearchRows(const std::string& same_artist, ArtistFilter filter,
                      const std::set<int64_t>& excluded);

  TTzDbf& tracks_;
  PlayHistory& history_;
  RandomSource& random_;
  EventPump& pump_;
};

// "artist - song" of the current row, trimmed, as the used lists hold it.
std::string CurrentSongText(TTzDbf& tracks);

}  // namespace melodrift
