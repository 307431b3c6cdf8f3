/*
 * Registers the options of the rank, playlist and mix commands on a CLI11 command and runs those
 * commands over an opened library. AddRankOptions binds each option directly into a RankCommand
 * and its FixedPlaylistSettings, so the settings' present values appear in the help as defaults,
 * and the validators rewrite values into text CLI11 then converts. RunRankCommand builds a
 * RankingRun and either prints its candidate table or writes a playlist file; RunMixCommand drives
 * a MixSequence and prints rows as they come or collects them for an M3U file. Both point an
 * InterruptPump at the run's control before running, and send calculation failures to `err` and
 * the error table.
 */
#include "app/cli_playlist.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/cli_validators.h"
#include "library/error_log.h"
#include "library/table_dump.h"
#include "playback/mix_sequence.h"
#include "playback/play_history.h"
#include "playlist/candidate_table.h"
#include "playlist/playlist_export.h"
#include "playlist/ranking_run.h"
#include "playlist/row_pause.h"
#include "playlist/similarity.h"

namespace melodrift {

namespace {

// Upper bound that DecimalIn applies to mix's --count.
constexpr int kMaxMixTracks = 1000000;

// Positions must follow the enum order: OneOf turns a name into its index, the option converts
// that index to the enum, and the help looks up the default name by the enum's value.
const std::vector<std::string> kArtistFilters{"off", "same", "different"};
const std::vector<std::string> kBoostTypes{"off", "low", "high", "auto"};

// A description ending in the default value, as the usage text always showed it.
std::string WithDefault(const std::string& description, const std::string& value) {
  // For example ("the artist filter", "off") gives "the artist filter [off]".
  return description + " [" + value + "]";
}

// A track whose distance could not be computed is printed and logged.
class CliCalcFailureReport final : public CalcFailureReport {
 public:
  CliCalcFailureReport(TTzDbf& errors, std::ostream& err) : errors_(errors), err_(err) {}
  void ReportCalcFailure(int32_t unique_id, const std::string& path) override {
    // The stream shows the unique id, while the error table below records the file path.
    err_ << "Could not calculate - " << unique_id << '\n';
    WriteErrMsg(errors_, "Could not calculate - " + path);
  }

 private:
  TTzDbf& errors_;
  std::ostream& err_;
};

// The run's event points: an interrupt cancels it.
class InterruptPump final : public EventPump {
 public:
  // The function is held by reference, so it must outlive the pump.
  InterruptPump(const std::function<bool()>& interrupted) : interrupted_(interrupted) {}
  // Null until the run exists; events processed before then cancel nothing.
  RankingControl* control = nullptr;
  void ProcessEvents() override {
    // Cancels only when a control is set, the function is non-empty and it reports an interrupt.
    if (control != nullptr && interrupted_ && interrupted_()) control->Cancel();
  }

 private:
  const std::function<bool()>& interrupted_;
};

// Shared by rank and mix output, which each put their own leading columns before it.
constexpr char kCandidateHeader[] = "idist\tseconds\tartist\tsong\tpath";

// A candidate's fields from idist on, as a line of tab-separated text.
void PrintCandidate(const CandidateRow& row, std::ostream& out) {
  // Artist and song are trimmed of trailing padding and converted from Latin-1 before escaping;
  // the path is only trimmed and escaped.
  out << row.IDist << '\t' << row.Seconds << '\t'
      << EscapeField(Latin1ToUtf8(TrimTrailing(row.Artist))) << '\t'
      << EscapeField(Latin1ToUtf8(TrimTrailing(row.Song))) << '\t'
      << EscapeField(TrimTrailing(row.Path)) << '\n';
}

}  // namespace

void AddRankOptions(CLI::App& command, RankCommand& target, RankCommandKind kind) {
  using Policy = CLI::MultiOptionPolicy;
  command.footer("The options are those of the Playlist Parameters window; defaults in brackets.");
  // require_option(1) makes exactly one of --seed and --average mandatory.
  CLI::App* seed = command.add_option_group("Seed", "what the library is ranked against");
  seed->add_option("--seed", target.seed_id, "the track with unique_id ID")
      ->option_text("ID")
      ->transform(DecimalIn(0, INT32_MAX));
  seed->add_flag("--average", target.average_seed, "the library average spectrum");
  seed->require_option(1);

  // A repeated option counts with its last value, as it always did.
  FixedPlaylistSettings& settings = target.settings;
  // One pair of values, each checked by its own range: "--seconds-filter 60 300" turns the filter
  // on with spin_min 60 and spin_max 300.
  command
      .add_option_function<std::vector<int>>(
          "--seconds-filter",
          [&settings](const std::vector<int>& range) {
            settings.filter_on = true;
            settings.spin_min = range.at(0);
            settings.spin_max = range.at(1);
          },
          WithDefault("only tracks longer than MIN (0-900) and shorter\n"
                      "than MAX (1-9000) seconds",
                      settings.filter_on ? "on" : "off"))
      ->type_size(2)
      ->expected(1)
      ->allow_extra_args(false)
      ->option_text("MIN MAX")
      ->transform(DecimalIn(0, 900).application_index(0))
      ->transform(DecimalIn(1, 9000).application_index(1))
      ->multi_option_policy(Policy::TakeLast);
  // The bound field receives the index text written by OneOf, e.g. "same" becomes "1".
  command
      .add_option("--artist", settings.artist_filter,
                  WithDefault("the artist filter",
                              kArtistFilters[static_cast<size_t>(settings.artist_filter)]))
      ->option_text("off|same|different")
      ->transform(OneOf(kArtistFilters))
      ->multi_option_policy(Policy::TakeLast);
  command
      .add_option("--boost", settings.boost_type,
                  WithDefault("the boost of chosen frequencies",
                              kBoostTypes[static_cast<size_t>(settings.boost_type)]))
      ->option_text("off|low|high|auto")
      ->transform(OneOf(kBoostTypes))
      ->multi_option_policy(Policy::TakeLast);
  command
      .add_option("--boost-weight", settings.boost_weight,
                  WithDefault("the weight of the boost", std::to_string(settings.boost_weight)))
      ->option_text("1-5")
      ->transform(DecimalIn(1, 5))
      ->multi_option_policy(Policy::TakeLast);
  command
      .add_option(
          "--random", settings.random_level,
          WithDefault("random jitter of the distances", std::to_string(settings.random_level)))
      ->option_text("1-5")
      ->transform(DecimalIn(1, 5))
      ->multi_option_policy(Policy::TakeLast);
  // The same flag is described per command, since mix applies it to each next track.
  command.add_flag("--opposite", target.opposite,
                   kind == RankCommandKind::kMix ? "each next track the most dissimilar"
                                                 : "the most dissimilar tracks first");
  // Mix needs a count from 1 to kMaxMixTracks, and its output file is optional; returning here
  // skips the playlist-only limit group.
  if (kind == RankCommandKind::kMix) {
    command.add_option("--count", target.mix_count, "the number of tracks of the mix")
        ->option_text("N")
        ->required()
        ->transform(DecimalIn(1, kMaxMixTracks));
    command
        .add_option("--output", target.output,
                    "write the mix as an extended M3U file (.m3u is added)\n"
                    "instead of listing it")
        ->option_text("FILE.m3u")
        ->check(NotEmpty());
    return;
  }
  // Rank takes neither a limit nor an output file.
  if (kind != RankCommandKind::kPlaylist) return;

  // The limit stays text, as in the window, whose fields are read when the playlist is written.
  CLI::App* limit = command.add_option_group("Limit", "how much of the ranking the playlist takes");
  // Each limit option records its kind and keeps the raw text; the callback holds references into
  // `target`, which must outlive parsing.
  auto add_limit = [&](const char* name, LimitKind kind, std::string& text, const char* what) {
    limit
        ->add_option_function<std::string>(
            name,
            [&settings, kind, &text](const std::string& value) {
              settings.limit = kind;
              text = value;
            },
            what)
        ->option_text("N")
        ->check(LimitInteger());
  };
  // For example "--minutes 45" sets the limit to kTime and minutes to "45"; the group's
  // require_option(1) allows exactly one of the three.
  add_limit("--count", LimitKind::kCount, settings.songs, "up to N tracks");
  add_limit("--minutes", LimitKind::kTime, settings.minutes, "up to N minutes of playing time");
  add_limit("--megabytes", LimitKind::kSize, settings.megabytes, "up to N megabytes of files");
  limit->require_option(1);
  // Unlike mix, playlist must name its output file.
  command.add_option("--output", target.output, "the playlist file to write (.m3u is added)")
      ->option_text("FILE.m3u")
      ->required()
      ->check(NotEmpty());
}

int RunRankCommand(const RankCommand& command, bool playlist, LibraryTables& tables,
                   const LibraryAverage& average, RandomSource& random,
                   const std::function<bool()>& interrupted, std::ostream& out, std::ostream& err) {
  // An average seed needs no track; any other seed must be an existing unique_id, else exit status
  // 1.
  if (!command.average_seed && !tables.GoToTrack(command.seed_id)) {
    err << "melodrift-cli: no track has unique_id " << command.seed_id << '\n';
    return 1;
  }
  TDMod dmod;
  SpectrumCache spectra(tables);
  NoRowPause no_pause;
  NoPlaylistProgress progress;
  NoJukeboxWindow jukebox(command.opposite);
  PlayHistory nothing_played;
  CliCalcFailureReport failures(tables.ErrorDBF, err);
  InterruptPump pump(interrupted);
  RankingRun run(tables, average, dmod, spectra, command.settings, random, pump, no_pause,
                 RankingRoles{progress, jukebox, nothing_played, failures});
  // Wired before Run so that every event point of the run can cancel it.
  pump.control = &run.Control();
  run.Control().SetSeedIsAverage(command.average_seed);
  // Turning jukebox ranking off makes the run rank in playlist mode.
  run.Control().SetJukeboxRanking(false);
  run.Run();
  // A cancelled run prints and writes nothing.
  if (!run.Control().RankingDone()) {
    err << "Ranking cancelled.\n";
    return 1;
  }
  TCandidateTable& list = dmod.PlayList;
  if (!playlist) {
    out << "unique_id\t" << kCandidateHeader << '\n';
    // Rows are numbered from 1 to RecordCount.
    for (int64_t r = 1; r <= list.RecordCount(); ++r) {
      const CandidateRow& row = list.Row(r);
      out << row.Unique_ID << '\t';
      PrintCandidate(row, out);
    }
    return 0;
  }
  // A failure to read the limits or to write the file is reported from its exception and gives
  // exit status 1.
  try {
    const PlaylistLimits limits = ReadLimits(command.settings);
    const std::string path = WithPlaylistExtension(command.output);
    const int64_t entries = WritePlaylist(list, limits, path);
    // For example 1 gives "Wrote 1 entry", 3 gives "Wrote 3 entries".
    err << "Wrote " << entries << (entries == 1 ? " entry" : " entries") << " to " << path << ".\n";
    return 0;
  } catch (const std::exception& e) {
    err << "melodrift-cli: " << e.what() << '\n';
    return 1;
  }
}

int RunMixCommand(const RankCommand& command, LibraryTables& tables, const LibraryAverage& average,
                  RandomSource& random, const std::function<bool()>& interrupted, std::ostream& out,
                  std::ostream& err) {
  // Stays empty when the mix starts from the library average.
  std::optional<int32_t> seed;
  if (!command.average_seed) {
    if (!tables.GoToTrack(command.seed_id)) {
      err << "melodrift-cli: no track has unique_id " << command.seed_id << '\n';
      // An unknown seed is a bad argument here, so the status is 2.
      return 2;
    }
    // A seed whose include field is false is refused with status 2.
    if (!tables.TrackDBF.FieldBool("include")) {
      err << "melodrift-cli: track " << command.seed_id
          << " is excluded from playlists; include it, or start from another track\n";
      return 2;
    }
    seed = command.seed_id;
  }
  SpectrumCache spectra(tables);
  CliCalcFailureReport failures(tables.ErrorDBF, err);
  InterruptPump pump(interrupted);
  MixSequence mix(tables, average, spectra, command.settings, random, pump, failures,
                  command.opposite);
  pump.control = &mix.Control();

  // Giving --output switches from printing rows to collecting them for the file.
  const bool to_file = !command.output.empty();
  std::vector<CandidateRow> rows;
  int64_t position = 0;
  if (!to_file) out << "position\tunique_id\t" << kCandidateHeader << '\n';
  const MixSequence::Outcome outcome =
      mix.Run(seed, command.mix_count, [&](const CandidateRow& row) {
        ++position;
        if (to_file) {
          rows.push_back(row);
          return;
        }
        out << position << '\t' << row.Unique_ID << '\t';
        PrintCandidate(row, out);
        out.flush();  // a long mix shows its tracks as they are found
      });
  // A cancelled mix writes no file, even with rows already collected.
  if (outcome == MixSequence::Outcome::kCancelled) {
    err << "Mix cancelled.\n";
    return 1;
  }
  // Running out of tracks is not an error: with --count 10 and only 4 possible, it reports "The
  // mix ends after 4 tracks" and still lists or writes those 4.
  if (outcome == MixSequence::Outcome::kExhausted) {
    err << "The mix ends after " << position << (position == 1 ? " track" : " tracks")
        << ": no other track can follow.\n";
  }
  if (!to_file) return 0;
  try {
    const std::string path = WithPlaylistExtension(command.output);
    WritePlaylistRows(rows, path);
    err << "Wrote " << rows.size() << (rows.size() == 1 ? " entry" : " entries") << " to " << path
        << ".\n";
    return 0;
  } catch (const std::exception& e) {
    err << "melodrift-cli: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace melodrift
