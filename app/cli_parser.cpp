/*
 * Defines melodrift-cli's command line with CLI11 and turns one argument list into a CliRequest.
 * CliDefinition's constructor registers each command as a subcommand, bound to fields of request_
 * and tagged with its CliCommand. Parse runs CLI11 and answers help, version and errors itself,
 * each with its exit status. Otherwise it finds the one parsed subcommand and moves the request
 * out. Each call of ParseCliArguments or CliUsage builds a fresh definition, because a parse fills
 * request_ and then empties it.
 */
#include "app/cli_parser.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "app/cli_validators.h"

namespace melodrift {

namespace {

constexpr char kProgram[] = "melodrift-cli";

constexpr char kFooter[] =
    "Works on the library in the tables/ folder beside the program; refused while\n"
    "Melodrift has the library open. 'melodrift-cli COMMAND --help' shows the arguments\n"
    "and options of a command; a path that begins with '-' goes after '--'.\n"
    "\n"
    "Tag texts are written as UTF-8 and paths as the file system's bytes; a tab, line\n"
    "break or backslash inside a value is written as \\t, \\n, \\r or \\\\.\n"
    "Exit status: 0 done, 1 failed or cancelled, 2 bad arguments, otherwise the code of\n"
    "a table error (32: the library is in use), kept to its low 8 bits as every exit\n"
    "status is: 1103 exits as 79; the message names the full code.";

// The command line's definition, bound to the request it fills.
class CliDefinition {
 public:
  CliDefinition() {
    app_.set_version_flag("--version", std::string(kProgram) + " " + MELODRIFT_VERSION,
                          "Print the version and exit");
    app_.footer(kFooter);
    // Exactly one command is required: none, or a second one, is a parse error.
    app_.require_subcommand(1);
    CLI::FormatterBase& format = *app_.get_formatter();
    format.label("SUBCOMMAND", "COMMAND");
    format.column_width(32);

    // DIR is a required positional argument; a folder name that begins with '-' must follow '--',
    // as the footer says.
    CLI::App* import =
        Add(CliCommand::kImport, "import", "add the new MP3 files of DIR and its subfolders");
    import->add_option("DIR", request_.path, "the folder to search for MP3 files")
        ->type_name("")
        ->required();
    // Set before the option is added, so this value stays when --jobs is not given.
    request_.jobs = DefaultImportJobs();
    import
        ->add_option("--jobs", request_.jobs,
                     "files decoded and measured at once, in memory (default: the\n"
                     "number of cores, " +
                         std::to_string(DefaultImportJobs()) +
                         " here); 0: one file at a time through a temporary\n"
                         "WAV file, as the window program imports")
        ->option_text("N")
        ->transform(DecimalIn(0, 256));
    Add(CliCommand::kTracks, "tracks",
        "list the tracks in artist and song order, tab-separated:\n"
        "unique_id, seconds, artist, album, song, include, filepath");
    Add(CliCommand::kFeatures, "features", "the 256 feature values of the track with unique_id ID")
        ->add_option("ID", request_.track_id, "the track's unique_id")
        ->type_name("")
        ->required()
        ->transform(DecimalIn(0, INT32_MAX));
    Add(CliCommand::kAverage, "average", "the 256 values of the library average spectrum");
    CLI::App* graph = Add(CliCommand::kGraph, "graph",
                          "the frequency graph of the track with unique_id ID against the\n"
                          "library average, as the window draws it: a 256 x 192 PNG file");
    graph->add_option("ID", request_.track_id, "the track's unique_id")
        ->type_name("")
        ->required()
        ->transform(DecimalIn(0, INT32_MAX));
    // --output is required and checked to be not empty, so graph always has a file name to write.
    graph->add_option("--output", request_.path, "the PNG file to write")
        ->option_text("FILE.png")
        ->required()
        ->check(NotEmpty());
    Add(CliCommand::kCheck, "check",
        "check the tables and indexes as the next start reads them, with a\n"
        "note for each thing it repairs; exit status 1 when the start would\n"
        "halt or leave something wrong");
    Add(CliCommand::kDump, "dump", "the fields and records of any dBase table, tab-separated")
        ->add_option("FILE.dbf", request_.path, "the table file")
        ->type_name("")
        ->required();
    // rank, playlist and mix share one set of options through AddRankOptions, all of them filling
    // request_.rank; the kind passed tells them apart.
    AddRankOptions(*Add(CliCommand::kRank, "rank",
                        "rank the library against a track or the library average and list\n"
                        "the candidates, nearest first, tab-separated: unique_id, idist,\n"
                        "seconds, artist, song, path"),
                   request_.rank, RankCommandKind::kRank);
    AddRankOptions(*Add(CliCommand::kPlaylist, "playlist",
                        "rank, then write the top of the list as an extended M3U file"),
                   request_.rank, RankCommandKind::kPlaylist);
    AddRankOptions(*Add(CliCommand::kMix, "mix",
                        "the jukebox's sequence from a track or the library average: each\n"
                        "next track the nearest not yet played, tab-separated: position,\n"
                        "unique_id, idist (to the track before), seconds, artist, song, path"),
                   request_.rank, RankCommandKind::kMix);
  }

  CliParse Parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
      err << app_.help();
      // With no arguments at all, the full help goes to err and the call counts as a usage error,
      // status 2.
      return {std::nullopt, 2};
    }
    try {
      // CLI11 takes the arguments last first.
      app_.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
      // Help and version are answers, not errors: they go to out with status 0.
      out << app_.help();
      return {std::nullopt, 0};
    } catch (const CLI::CallForVersion& version) {
      out << version.what() << '\n';
      return {std::nullopt, 0};
    } catch (const CLI::ParseError& e) {
      // Any other CLI11 error: the problem, and where to read about it, go to err with status 2.
      WriteError(e, err);
      return {std::nullopt, 2};
    }
    // A command is required, so a parse that got here has exactly one.
    for (const auto& [command, app] : commands_) {
      if (app->parsed()) request_.command = command;
    }
    // request_ is moved out, so a definition serves only one parse.
    return {std::move(request_), 0};
  }

  std::string Help() const { return app_.help(); }

 private:
  // Each command gets the "Commands" help group, and its CliCommand tag goes into commands_, which
  // Parse scans afterwards.
  CLI::App* Add(CliCommand command, const std::string& name, const std::string& description) {
    CLI::App* app = app_.add_subcommand(name, description);
    app->group("Commands");
    app->footer("");  // the general help has the notes that all commands share
    commands_.emplace_back(command, app);
    return app;
  }

  // The problem, then where to read about the command (or the commands) in question.
  void WriteError(const CLI::ParseError& e, std::ostream& err) const {
    std::string command;
    // Lists the subcommands CLI11 recognised, so the message and the hint name, for example,
    // "melodrift-cli graph".
    for (const CLI::App* app : app_.get_subcommands()) command += " " + app->get_name();
    err << kProgram << command << ": " << Problem(e, command.empty()) << '\n'
        << "Run '" << kProgram << command << " --help' for "
        << (command.empty() ? "the commands" : "its arguments and options") << ".\n";
  }

  // CLI11's message, with the arguments it could not place named in the order given (its own
  // list of them is last first). A missing DIR after "import -x" would otherwise not say that
  // "-x" was taken for an option.
  std::string Problem(const CLI::ParseError& e, bool no_command) const {
    // remaining(true) gives the unplaced arguments back in command-line order.
    const std::vector<std::string> leftover = app_.remaining(true);
    std::string named;
    for (const std::string& argument : leftover) named += (named.empty() ? "" : " ") + argument;
    // When no command was recognised, a first leftover that does not begin with '-' is taken for a
    // mistyped command: "melodrift-cli trakcs" gives "unknown command: trakcs".
    if (no_command && !leftover.empty() && leftover.front().rfind('-', 0) != 0)
      return "unknown command: " + leftover.front();
    // An ExtrasError is about the leftovers alone, so only they are named.
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) return "not expected: " + named;
    return leftover.empty() ? e.what() : std::string(e.what()) + " (not expected: " + named + ")";
  }

  CLI::App app_{"", kProgram};
  CliRequest request_;
  std::vector<std::pair<CliCommand, CLI::App*>> commands_;
};

}  // namespace

int DefaultImportJobs() {
  // hardware_concurrency may return 0 when it cannot tell; the default is then 1.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

CliParse ParseCliArguments(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err) {
  return CliDefinition().Parse(args, out, err);
}

std::string CliUsage() {
  // A fresh definition, so the help text never depends on an earlier parse.
  return CliDefinition().Help();
}

}  // namespace melodrift
