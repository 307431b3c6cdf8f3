// melodrift-cli's `rank`, `playlist` and `mix` commands: their options, which mirror the
// playlist parameters window, and their runs.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "analysis/library_average.h"
#include "base/random_source.h"
#include "library/library_tables.h"
#include "playlist/playlist_settings.h"

namespace CLI {
class App;
}

namespace melodrift {

enum class RankCommandKind { kRank, kPlaylist, kMix };

struct RankCommand {
  bool average_seed = false;
  int32_t seed_id = 0;
  FixedPlaylistSettings settings;
  bool opposite = false;
  std::string output;     // playlist and mix: --output
  int64_t mix_count = 0;  // mix: --count
};

// Adds the options of "rank"; of "playlist" with its limit and output file; or of "mix" with
// its count and optional output file, to `command`. Parsing fills `target`; the help names its
// present values as the defaults.
void AddRankOptions(CLI::App& command, RankCommand& target, RankCommandKind kind);

// Runs the ranking in playlist mode over the opened library and writes the candidates (rank)
// or the playlist file (playlist). `interrupted` is asked at the run's event points; when it
// says yes the run is cancelled. Returns the exit status.
int RunRankCommand(const RankCommand& command, bool playlist, LibraryTables& tables,
                   const LibraryAverage& average, RandomSource& random,
                   const std::function<bool()>& interrupted, std::ostream& out, std::ostream& err);

// The jukebox's sequence from the seed (mix): printed as it is found, or written as an
// extended M3U file at the end. An unknown or excluded seed track is a bad argument (2).
int RunMixCommand(const RankCommand& command, LibraryTables& tables, const LibraryAverage& average,
                  RandomSource& random, const std::function<bool()>& interrupted, std::ostream& out,
                  std::ostream& err);

}  // namespace melodrift
