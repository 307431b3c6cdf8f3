/*
 * Runs one parsed command of melodrift-cli. RunCli parses the arguments, then either dumps or
 * checks table files directly, or builds a Session. A Session opens the library's tables, runs one
 * command and closes the tables when it is destroyed. SIGINT and SIGTERM only set a flag: an
 * import sees it through the event pump, which calls the import's Cancel, and ranking and mixing
 * poll it through a callback. A fatal table error thrown by any command ends in RunCli's handler,
 * which prints it and turns its code into the exit status.
 */
#include "app/cli_commands.h"

#include <signal.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <functional>

#include "analysis/id3v2_tag.h"
#include "analysis/library_average.h"
#include "analysis/library_import.h"
#include "analysis/mp3_to_wav.h"
#include "analysis/track_analyser.h"
#include "app/cli_import_view.h"
#include "app/cli_parser.h"
#include "app/cli_playlist.h"
#include "app/library_opening.h"
#include "base/random_source.h"
#include "library/indexing_view.h"
#include "library/library_check.h"
#include "library/library_tables.h"
#include "library/table_dump.h"
#include "library/table_error.h"
#include "library/table_file.h"
#include "viz/frequency_graph.h"
#include "viz/graph_png.h"

namespace melodrift {

namespace {

// The signal handler writes it and the main thread reads it, hence atomic.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
  g_interrupted = true;
}

// SIGINT and SIGTERM stop a running import at its next check instead of killing the process
// between two table writes.
class ScopedInterruptHandler {
 public:
  ScopedInterruptHandler() {
    // Reset here so that an interrupt from an earlier command in the same process cannot cancel
    // this one at once.
    g_interrupted = false;
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    // No signals are blocked and no flags are set while the handler runs.
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_int_);
    sigaction(SIGTERM, &action, &previous_term_);
  }
  // Puts back whatever handlers were installed before, so an interrupt after the command acts as
  // it did before the command began.
  ~ScopedInterruptHandler() {
    sigaction(SIGINT, &previous_int_, nullptr);
    sigaction(SIGTERM, &previous_term_, nullptr);
  }
  ScopedInterruptHandler(const ScopedInterruptHandler&) = delete;
  ScopedInterruptHandler& operator=(const ScopedInterruptHandler&) = delete;

 private:
  struct sigaction previous_int_ = {};
  struct sigaction previous_term_ = {};
};

// Events of the command line: only an interrupt, which cancels the running command.
class CliEventPump final : public EventPump {
 public:
  std::function<void()> on_interrupt;
  void ProcessEvents() override {
    // Calls on_interrupt on every pump for as long as the flag stays set, not just once.
    if (g_interrupted && on_interrupt) on_interrupt();
  }
};

// Index builds are announced, since a large one takes a moment.
class CliIndexingView final : public IndexingView {
 public:
  // Registers itself as the indexing view and restores the view it replaced on destruction. In
  // Session it is declared before tables_, so it stays registered until the tables are destroyed.
  explicit CliIndexingView(std::ostream& err) : err_(err), previous_(SetIndexingView(this)) {}
  ~CliIndexingView() override { SetIndexingView(previous_); }
  CliIndexingView(const CliIndexingView&) = delete;
  CliIndexingView& operator=(const CliIndexingView&) = delete;
  void BeginIndexing(const std::string& caption) override { err_ << caption << '\n'; }
  void ShowIndexingBar(const std::string&) override {}
  void EndIndexing() override {}

 private:
  std::ostream& err_;
  IndexingView* previous_;
};

std::string FormatNumber(double value) {
  char buf[64];
  // std::to_chars with no format gives the shortest text that reads back as the same double; 64
  // bytes hold any such text.
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

// A folder given on the command line, made absolute, so that the stored paths never depend on
// the folder the command ran in ("music" and "/home/me/music" store the same tracks).
std::string AbsoluteFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(folder, error);
  if (error) return folder;  // the walk reports the folder as it was given
  // Removes "." and ".." parts. A trailing slash survives normalising, hence the loop below, which
  // keeps "/" itself.
  path = path.lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

class Session {
 public:
  Session(const std::string& program_folder, std::ostream& out, std::ostream& err)
      : program_folder_(program_folder), out_(out), err_(err), indexing_(err) {
    tables_.SetFileNames(program_folder);
  }
  // This may run while a TableFatalError unwinds out of a command; a second exception escaping
  // here would end the program, so it is dropped.
  ~Session() {
    try {
      tables_.CloseAll();
    } catch (const TableFatalError&) {
      // Already failing: the first error is the one reported.
    }
  }

  void Open() { OpenLibrary(tables_, average_, pump_, random_, opening_view_); }

  int Import(const std::string& folder, int jobs, bool terminal) {
    Open();
    // Installed after Open, so an interrupt while the library opens still meets the handler that
    // was there before.
    ScopedInterruptHandler interrupts;
    CliImportView view(err_, terminal, tables_.ErrorDBF);
    Tid3v2tag tag_reader;
    TMP3ToWav converter;
    TrackAnalyser analyser(converter, random_, pump_, view);
    LibraryImport import(tables_, average_, tag_reader, analyser, random_, pump_, view,
                         TemporaryWavPath(program_folder_));
    import.SetJobs(jobs);
    // Cleared right after Run returns, because pump_ outlives import.
    pump_.on_interrupt = [&import] { import.Cancel(); };
    const LibraryImport::Outcome outcome = import.Run(AbsoluteFolder(folder));
    pump_.on_interrupt = nullptr;
    err_ << "Added " << view.stored() << (view.stored() == 1 ? " track" : " tracks") << " ("
         << import.ScannedCount << " MP3 files found, " << view.failures()
         << " logged problems); the library holds " << tables_.TrackDBF.RecCount() << " tracks.\n";
    if (outcome == LibraryImport::Outcome::kCancelled) err_ << "Import cancelled.\n";
    // A cancelled import, like any outcome other than kCompleted, exits with 1, after the summary
    // has been printed.
    return outcome == LibraryImport::Outcome::kCompleted ? 0 : 1;
  }

  int Tracks() {
    Open();
    out_ << "unique_id\tseconds\tartist\talbum\tsong\tinclude\tfilepath\n";
    for (int64_t recno : tables_.TrackDBF.RecNosInOrder()) {
      const TrackRow row = LibraryTables::TrackRowAt(tables_.TrackDBF, recno);
      // Tag texts are converted from Latin-1 to UTF-8, while the path is written as stored. Every
      // field is escaped, so a tab or line break inside a value cannot split a row.
      out_ << row.unique_id << '\t' << row.seconds << '\t' << EscapeField(Latin1ToUtf8(row.artist))
           << '\t' << EscapeField(Latin1ToUtf8(row.album)) << '\t'
           << EscapeField(Latin1ToUtf8(row.song)) << '\t' << (row.include ? 'T' : 'F') << '\t'
           << EscapeField(row.filepath) << '\n';
    }
    return 0;
  }

  int Features(int32_t id) {
    Open();
    FeatureVector values;
    // An unknown id exits with 1 here but with 2 in Graph.
    if (!tables_.ReadFeatures(id, values)) {
      err_ << "melodrift-cli: no track has unique_id " << id << '\n';
      return 1;
    }
    for (int32_t v : values) out_ << v << '\n';
    return 0;
  }

  int Rank(const RankCommand& command, bool playlist) {
    Open();
    ScopedInterruptHandler interrupts;
    return RunRankCommand(
        command, playlist, tables_, average_, random_, [] { return g_interrupted.load(); }, out_,
        err_);
  }

  int Mix(const RankCommand& command) {
    Open();
    ScopedInterruptHandler interrupts;
    return RunMixCommand(
        command, tables_, average_, random_, [] { return g_interrupted.load(); }, out_, err_);
  }

  int Graph(int32_t id, const std::string& path) {
    Open();
    if (!tables_.GoToTrack(id)) {
      err_ << "melodrift-cli: no track has unique_id " << id << '\n';
      return 2;
    }
    try {
      WriteGraphPng(GraphOfCurrentTrack(tables_, average_).picture, path);
    } catch (const GraphFileError& e) {
      err_ << "melodrift-cli: " << e.what() << '\n';
      return 1;
    }
    err_ << "Wrote the frequency graph of track " << id << " to " << path << ".\n";
    return 0;
  }

  int Average() {
    Open();
    // One value per line, each in its shortest exact decimal form.
    for (double v : average_) out_ << FormatNumber(v) << '\n';
    return 0;
  }

 private:
  std::string program_folder_;
  std::ostream& out_;
  std::ostream& err_;
  CliIndexingView indexing_;
  LibraryTables tables_;
  LibraryAverage average_{};
  RandomSource random_;
  CliEventPump pump_;
  SilentOpeningView opening_view_;
};

int Check(const std::string& tables_folder, std::ostream& out) {
  // Checks the table files without building a Session.
  const LibraryCheckReport report = CheckLibrary(tables_folder);
  for (const std::string& note : report.notes) out << "note: " << note << '\n';
  for (const std::string& failure : report.failures) out << "FAILED: " << failure << '\n';
  out << (report.ok() ? "check: OK\n"
                      : "check: " + std::to_string(report.failures.size()) + " problem(s) found\n");
  return report.ok() ? 0 : 1;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, const std::string& program_folder,
           std::ostream& out, std::ostream& err, bool err_is_terminal) {
  const CliParse parse = ParseCliArguments(args, out, err);
  if (!parse.request) return parse.exit_status;
  const CliRequest& request = *parse.request;

  // Spans every command, including the closing of each temporary Session at the end of its return
  // statement.
  ScopedThrowingTableErrors throwing;
  try {
    switch (request.command) {
      case CliCommand::kDump:
        if (!FileExists(request.path)) {
          err << "melodrift-cli: no such file: " << request.path << '\n';
          return 1;
        }
        DumpTable(request.path, out);
        return 0;
      case CliCommand::kCheck:
        return Check(program_folder + "tables/", out);
      case CliCommand::kImport:
        // Each Session is a temporary: it is built, runs one command and closes its tables before
        // the status is returned.
        return Session(program_folder, out, err).Import(request.path, request.jobs, err_is_terminal);
      case CliCommand::kTracks:
        return Session(program_folder, out, err).Tracks();
      case CliCommand::kFeatures:
        return Session(program_folder, out, err).Features(request.track_id);
      case CliCommand::kAverage:
        return Session(program_folder, out, err).Average();
      case CliCommand::kRank:
        return Session(program_folder, out, err).Rank(request.rank, false);
      case CliCommand::kPlaylist:
        return Session(program_folder, out, err).Rank(request.rank, true);
      case CliCommand::kGraph:
        return Session(program_folder, out, err).Graph(request.track_id, request.path);
      case CliCommand::kMix:
        return Session(program_folder, out, err).Mix(request.rank);
    }
    return 2;  // not reached: every command is handled above
  } catch (const TableFatalError& e) {
    err << "Program halted.\n" << e.error().BoxText() << '\n';
    // Only the low 8 bits reach the exit status, so 544 gives 32. A code whose low bits are all 0,
    // such as 256, exits with 1, so a halt never reads as success.
    const int status = e.code() & 0xFF;
    return status == 0 ? 1 : status;
  }
}

}  // namespace melodrift
