// melodrift-cli's command line: the commands, their arguments and options, and their help.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli_playlist.h"

namespace melodrift {

enum class CliCommand {
  kImport,
  kTracks,
  kFeatures,
  kAverage,
  kCheck,
  kDump,
  kRank,
  kPlaylist,
  kMix,
  kGraph
};

// One command to run, as the command line gave it.
struct CliRequest {
  CliCommand command = CliCommand::kTracks;
  std::string path;      // import: the folder; dump: the table file; graph: the PNG file
  int32_t track_id = 0;  // features and graph
  RankCommand rank;      // rank, playlist and mix
  int jobs = 1;          // import: files analysed at once (0: the window program's way)
};

// The number of cores (at least 1): the import's default for --jobs.
int DefaultImportJobs();

struct CliParse {
  std::optional<CliRequest> request;  // set when a command is to run
  int exit_status = 0;                // otherwise: 0 after --help or --version, 2 bad arguments
};

// Parses a command line (without the program name). --help and --version write to `out`. A
// bad argument writes what is wrong and where to find help to `err`; no arguments at all
// write the general help there.
CliParse ParseCliArguments(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err);

// The general help: the commands and what they share.
std::string CliUsage();

}  // namespace melodrift
