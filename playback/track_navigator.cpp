#include "playback/track_navigator.h"

#include <algorithm>

#include "library/dbf_field.h"

namespace melodrift {

namespace {

// Rejected draws after which the table is searched once for a row that could be accepted, so
// that an artist with no row left, or every row excluded, does not draw forever. A search reads
// every row (about the cost of half as many draws), so it waits for as many rejections as the
// table has rows: an artist whose rows sit late in the table then does not pay for one on
// every pick.
constexpr int64_t kMinDrawsBeforeSearch = 1000;
constexpr int kDrawsBeforeClearing = 20;

}  // namespace

std::string CurrentSongText(TTzDbf& tracks) {
  return TrimTrailing(tracks.FieldText("artist")) + " - " + TrimTrailing(tracks.FieldText("song"));
}

TrackNavigator::TrackNavigator(TTzDbf& tracks, PlayHistory& history, RandomSource& random,
                               EventPump& pump)
    : tracks_(tracks), history_(history), random_(random), pump_(pump) {}

NavigationStep TrackNavigator::NextInGridOrder() {
  if (tracks_.Eof() || tracks_.RecNo() == 0) return {NavigationStep::Kind::kStopAndClose};
  tracks_.Next();
  return {NavigationStep::Kind::kPlay};
}

NavigationStep TrackNavigator::PrevInGridOrder() {
  if (tracks_.RecNo() == 0) return {NavigationStep::Kind::kStopAndClose};
  tracks_.Prior();
  return {NavigationStep::Kind::kPlay};
}

NavigationStep TrackNavigator::NextAtRandom(const std::string& same_artist, ArtistFilter filter,
                                            const std::set<int64_t>& excluded) {
  if (history_.CanStepForward()) {
    tracks_.Go(history_.StepForward());
    return {NavigationStep::Kind::kPlay};
  }
  if (!RandomChoice(same_artist, filter, excluded)) return {NavigationStep::Kind::kStopAndClose};
  return {NavigationStep::Kind::kPlay, true};
}

NavigationStep TrackNavigator::PrevInHistory() {
  if (!history_.CanStepBack()) return {NavigationStep::Kind::kNothing};
  tracks_.Go(history_.StepBack());
  return {NavigationStep::Kind::kPlay};
}

bool TrackNavigator::RandomChoice(const std::string& same_artist, ArtistFilter filter,
                                  const std::set<int64_t>& excluded) {
  const int64_t rows = tracks_.RecCount();
  if (rows == 0) return false;
  // Only draws that could have been chosen count towards clearing: an artist with a few rows
  // in a large library takes thousands of draws of other artists, which say nothing about
  // whether the used lists are full.
  int candidates = 0;
  int64_t rejected = 0;  // draws of another artist or of an excluded row
  const int64_t draws_before_search = std::max(kMinDrawsBeforeSearch, rows);
  for (;;) {
    const int64_t recno = random_.Draw(rows) + 1;
    tracks_.Go(recno);
    const std::string artist = TrimTrailing(tracks_.FieldText("artist"));
    const bool artist_fits = same_artist.empty() || artist == same_artist;
    if (!artist_fits || excluded.count(recno) > 0) {
      if (++rejected == draws_before_search) {
        switch (SearchRows(same_artist, filter, excluded)) {
          case RowsLeft::kNone:
            return false;
          case RowsLeft::kAllUsed:
            // Twenty used draws of a rare artist would take a great many draws to come by;
            // the search has shown that nothing new is left, so start anew now.
            history_.ClearUsed();
            break;
          case RowsLeft::kUnused:
            break;
        }
      }
      continue;
    }
    ++candidates;
    const bool used = Used(artist, TrimTrailing(tracks_.FieldText("song")), filter);
    if (candidates > kDrawsBeforeClearing) history_.ClearUsed();
    pump_.ProcessEvents();
    if (!used) return true;
  }
}

bool TrackNavigator::Used(const std::string& artist, const std::string& song,
                          ArtistFilter filter) const {
  return history_.SongUsed(artist + " - " + song) ||
         (filter == ArtistFilter::kDifferent && history_.ArtistUsed(artist));
}

TrackNavigator::RowsLeft TrackNavigator::SearchRows(const std::string& same_artist,
                                                    ArtistFilter filter,
                                                    const std::set<int64_t>& excluded) {
  const int64_t rows = tracks_.RecCount();
  bool any = false;
  for (int64_t recno = 1; recno <= rows; ++recno) {
    if (excluded.count(recno) > 0) continue;
    const std::string artist = TrimTrailing(tracks_.FieldTextAt(recno, "artist"));
    if (!same_artist.empty() && artist != same_artist) continue;
    if (!Used(artist, TrimTrailing(tracks_.FieldTextAt(recno, "song")), filter)) {
      return RowsLeft::kUnused;
    }
    any = true;
  }
  return any ? RowsLeft::kAllUsed : RowsLeft::kNone;
}

}  // namespace melodrift
