/*
 * Imports MP3 files into the library. A scan of a folder tree or of dropped paths finds names
 * ending in .mp3 and skips paths already in the track table. Each new file is either analysed and
 * stored at once or, when jobs_ is above 0, queued in planned_ for worker threads and stored in
 * list order afterwards. Once any track has been added, the library average is recomputed.
 * KeepImporting is checked after each step and ends the walk when cleared, and running_ stops a
 * second run from starting inside the events the first one pumps.
 */
#include "analysis/library_import.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "analysis/import_workers.h"
#include "base/rounding.h"
#include "library/dbf_field.h"
#include "library/table_error.h"

namespace melodrift {

namespace {

// The track table's filepath field holds 254 characters.
constexpr size_t kMaxStoredPath = 254;

// Lets unique_ptr close the directory stream on every return from ListFolder.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool HasMp3Extension(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string ext = name.substr(name.size() - 4);
  // OR with 0x20 makes only the m and p case-insensitive: ".mp3", ".MP3" and ".Mp3" match, while
  // the dot and the 3 must be exact.
  return ext[0] == '.' && (ext[1] | 0x20) == 'm' && (ext[2] | 0x20) == 'p' && ext[3] == '3';
}

// The names in a folder, in the file system's order, as files or as folders (symbolic links
// followed). A folder that cannot be read lists nothing.
void ListFolder(const std::string& dir, std::vector<std::string>* files,
                std::vector<std::string>* folders) {
  DirHandle handle(::opendir(dir.c_str()));
  if (!handle) return;
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = entry->d_type == DT_DIR;
    bool is_file = entry->d_type == DT_REG;
    // Links and entries of unknown type are resolved with stat, which follows links; an entry stat
    // cannot reach, such as a broken link, is left out. The path is built as dir + name, so dir
    // must end with '/', as ScanFolder ensures.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::stat((dir + name).c_str(), &st) != 0) continue;
      is_dir = S_ISDIR(st.st_mode);
      is_file = S_ISREG(st.st_mode);
    }
    if (is_file && files != nullptr) files->push_back(name);
    if (is_dir && folders != nullptr) folders->push_back(name);
  }
}

}  // namespace

std::string TemporaryWavPath(const std::string& program_folder) {
  // The name is appended directly, so program_folder must end with a separator.
  return program_folder + "xxxyyzzz.wav";
}

LibraryImport::LibraryImport(LibraryTables& tables, LibraryAverage& average, Tid3v2tag& tag_reader,
                             TrackAnalyser& analyser, RandomSource& random, EventPump& pump,
                             ImportView& view, std::string temp_wav_path)
    : tables_(tables),
      average_(average),
      tag_reader_(tag_reader),
      analyser_(analyser),
      random_(random),
      pump_(pump),
      view_(view),
      temp_wav_path_(std::move(temp_wav_path)) {}

LibraryImport::Outcome LibraryImport::Run(const std::optional<std::string>& folder) {
  // Without a folder, RunScan gets scan false, so this lambda never runs and the folder is never
  // dereferenced; only the recomputation for earlier additions happens.
  return RunScan(folder.has_value(), [&] {
    struct stat st;
    // A missing path or a non-folder fails the run before the progress window appears.
    if (::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      view_.ShowError("Folder not found: " + *folder);
      return false;
    }
    ShowSearching();
    ScanFolder(*folder, true);
    return true;
  });
}

LibraryImport::Outcome LibraryImport::RunDropped(const std::vector<std::string>& paths) {
  return RunScan(true, [&] {
    ShowSearching();
    for (const std::string& path : paths) {
      // Cancel ends the loop between paths, and a path that stat cannot reach is skipped without a
      // message.
      if (!KeepImporting) break;
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        ScanFolder(path, true);
      } else if (S_ISREG(st.st_mode)) {
        // With no slash, rfind gives npos and npos + 1 wraps to 0: the name is the whole path and
        // the folder part is empty.
        const size_t slash = path.rfind('/');
        const std::string name = path.substr(slash + 1);
        if (HasMp3Extension(name)) ConsiderFile(path.substr(0, slash + 1), name);
      }
    }
    return true;
  });
}

void LibraryImport::ShowSearching() {
  view_.SetProgress(0);
  view_.SetLabel(1, "searching for MP3 files ...");
  view_.SetLabel(2, "");
  view_.SetLabel(3, "");
  view_.ShowProgressWindow();
}

LibraryImport::Outcome LibraryImport::RunScan(bool scan, const std::function<bool()>& find) {
  // A nested call, for example from an event pumped during a running import, fails at once and
  // changes no state.
  if (running_) return Outcome::kFailed;
  running_ = true;
  // Resets running_ on every exit, including early returns and exceptions.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{running_};

  ScannedCount = 0;
  KeepImporting = true;
  visited_.clear();
  planned_.clear();
  bool cancelled = false;
  try {
    if (scan) {
      if (!find()) return Outcome::kFailed;
      // Queued files are analysed and stored only when the scan was not cancelled, and before the
      // window hides.
      if (jobs_ > 0 && KeepImporting) StorePlanned();
      view_.HideProgressWindow();
      cancelled = !KeepImporting;
    }
    KeepImporting = true;  // a cancelled scan does not cancel the recomputation
    // AddedCount can remain above 0 after an import ended by a ConverterError, so even a run
    // without a scan recomputes then. With nothing added, only the temporary WAV file is removed.
    if (AddedCount > 0) {
      // Reset before recomputing: if the recomputation is cancelled, the average table stays empty
      // and LoadLibraryAverage rebuilds it at the next library opening.
      AddedCount = 0;
      if (!RecomputeLibraryAverage(tables_, average_, random_, pump_, view_, KeepImporting,
                                   temp_wav_path_))
        cancelled = true;
    } else {
      ::unlink(temp_wav_path_.c_str());
    }
  } catch (const ConverterError& e) {
    // The import ends here; what was stored stays, and AddedCount keeps its value so that the
    // next import recomputes the average.
    view_.HideProgressWindow();
    view_.ShowError(e.what());
    return Outcome::kFailed;
  }
  return cancelled ? Outcome::kCancelled : Outcome::kCompleted;
}

void LibraryImport::ScanFolder(const std::string& folder, bool recurse) {
  // Adds the trailing '/' that ListFolder and ConsiderFile need to join dir + name; an empty
  // folder string becomes "/".
  const std::string dir = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
  struct stat st;
  // stat follows links, so the device and inode below name the folder itself rather than a link to
  // it.
  if (::stat(dir.c_str(), &st) != 0) return;
  // A folder reached again through a symbolic link is not entered twice.
  if (!visited_.emplace(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)).second)
    return;

  std::vector<std::string> files;
  ListFolder(dir, &files, nullptr);
  for (const std::string& name : files) {
    if (!HasMp3Extension(name)) continue;
    // A false result means importing stopped: it ends this folder, and the KeepImporting check
    // after each recursive call ends every parent folder too.
    if (!ConsiderFile(dir, name)) return;
  }
  // Events run once per folder after its files, so Cancel is seen even in folders holding no MP3
  // files.
  pump_.ProcessEvents();

  if (!recurse || !KeepImporting) return;
  std::vector<std::string> folders;
  ListFolder(dir, nullptr, &folders);
  for (const std::string& name : folders) {
    if (name.front() == '.') continue;  // hidden folders are not entered
    ScanFolder(dir + name, true);
    if (!KeepImporting) return;
  }
}

bool LibraryImport::ConsiderFile(const std::string& dir, const std::string& name) {
  if (!KeepImporting) return false;
  ++ScannedCount;
  const std::string path = TrimTrailing(dir + name);
  // A path that is not yet in the track table is imported, and a known one only advances the skip
  // display.
  if (tables_.UniqueTrack(path)) return ImportFile(dir, name, path);
  return SkipKnownFile();
}

bool LibraryImport::ImportFile(const std::string& dir, const std::string& name,
                               const std::string& path) {
  if (!KeepImporting) return false;
  if (jobs_ > 0) {
    // Each path comes once: a folder is entered once, and its names differ.
    planned_.push_back({dir, name, path, path.size() > kMaxStoredPath});
    return true;
  }
  // A path longer than 254 characters is reported and skipped, and the scan goes on.
  if (path.size() > kMaxStoredPath) {
    ReportPathTooLong(path);
    return true;
  }
  TagTexts tag = GetIDTag(tag_reader_, path);
  // An unusable tag is reported, but the file is still analysed and stored, with the "unknown"
  // texts GetIDTag gives it.
  if (!tag.usable) {
    const std::string message = "Invalid MP3 Tag - " + path;
    view_.ReportFailure(message, message);
  }
  // Each step is followed by a KeepImporting check, so a Cancel during conversion, FFT or Finish
  // ends the import before anything is stored.
  analyser_.ReadMP3File(path, temp_wav_path_, tag.artist, tag.song);
  if (!KeepImporting) return false;
  analyser_.DoFFT(temp_wav_path_, KeepImporting);
  if (!KeepImporting) return false;
  const FeatureValues features = analyser_.Finish();
  if (!KeepImporting) return false;
  pump_.ProcessEvents();
  StoreAnalysedTrack(dir, name, tag, features, analyser_.TrackSeconds());
  return KeepImporting;
}

void LibraryImport::StorePlanned() {
  view_.BeginAnalysis(planned_.size());
  std::vector<std::string> paths;
  paths.reserve(planned_.size());
  // An overlong path becomes an empty path, which the workers do not analyse, so result indexes
  // still match planned_ one to one.
  for (const PlannedFile& file : planned_) paths.push_back(file.too_long ? "" : file.path);
  ImportWorkers workers(std::move(paths), jobs_);
  for (const PlannedFile& file : planned_) {
    std::optional<AnalysedFile> analysed;
    // Polls every 50 ms and pumps events between tries so that Cancel is seen. Leaving the
    // function destroys workers, which stops and joins the threads.
    while (!(analysed = workers.TakeNext(std::chrono::milliseconds(50)))) {
      pump_.ProcessEvents();
      if (!KeepImporting) return;
    }
    // Events pumped after the previous file may already have cleared KeepImporting.
    if (!KeepImporting) return;
    if (file.too_long) {
      ReportPathTooLong(file.path);
    } else {
      // In the order of the one-at-a-time import: the tag's failure, then the converter's.
      if (!analysed->tag.usable) {
        const std::string message = "Invalid MP3 Tag - " + file.path;
        view_.ReportFailure(message, message);
      }
      const int open_error = analysed->measured.open_error;
      // A file that cannot be opened ends the whole import with a ConverterError, which RunScan
      // catches; tracks stored so far stay.
      if (open_error != 0) {
        throw ConverterError(FileFailureText(open_error, "Cannot open", file.path), open_error);
      }
      if (!analysed->failure.empty()) throw ConverterError(analysed->failure);
      StoreAnalysedTrack(file.dir, file.name, analysed->tag, analysed->measured.features,
                         analysed->measured.seconds);
    }
    view_.FileDone(file.path);
    pump_.ProcessEvents();
  }
}

void LibraryImport::StoreAnalysedTrack(const std::string& dir, const std::string& name,
                                       const TagTexts& tag, const FeatureValues& features,
                                       int32_t seconds) {
  NewTrack track;
  track.features = features;
  track.title = name;
  track.filepath = dir + name;
  track.artist = tag.artist;
  track.album = tag.album;
  track.song = tag.song;
  track.seconds = seconds;
  // The stored average stops describing the library with this track. Emptied now, it is
  // rebuilt at the next start if the process ends before the recomputation.
  if (AddedCount == 0) tables_.AvgDBF.Zap();
  tables_.StoreTrack(track);
  ++AddedCount;
  // The count text comes from NextUniqueID, so it describes the table, not this import alone.
  view_.ShowFileCount(FileCountText(tables_.NextUniqueID));
  view_.TrackStored();
}

void LibraryImport::ReportPathTooLong(const std::string& path) {
  // The stored path would be cut: the track could never be played or recognised again.
  const std::string message = "Path too long - " + path;
  view_.ReportFailure(message, message);
}

bool LibraryImport::SkipKnownFile() {
  // The window is refreshed only when the draw exceeds 95, so most known files cost no repaint; on
  // that path KeepImporting is not checked here.
  if (random_.Draw(100) <= 95) return true;
  view_.SetLabel(1, "skipping files ... " + std::to_string(ScannedCount));
  view_.SetLabel(2, "");
  view_.SetLabel(3, "");
  view_.ShowFileCount(std::to_string(tables_.NextUniqueID) + " files");
  view_.Repaint();
  pump_.ProcessEvents();
  return KeepImporting;
}

bool RecomputeLibraryAverage(LibraryTables& tables, LibraryAverage& average, RandomSource& random,
                             EventPump& pump, ImportView& view, const bool& keep_importing,
                             const std::string& temp_wav_path) {
  // Emptied first, so an interrupted recomputation leaves an empty table that LoadLibraryAverage
  // rebuilds. The feature table is rewound because the build starts from the current row.
  tables.AvgDBF.Zap();
  tables.FeatureDBF.First();
  view.SetProgress(0);
  view.SetLabel(1, "recalculating averages ...");
  view.SetLabel(2, "");
  view.SetLabel(3, "");
  view.ShowProgressWindow();
  pump.ProcessEvents();

  TTzDbf& features = tables.FeatureDBF;
  LibraryAverage computed;
  const bool completed = BuildLibraryAverage(tables, computed, [&] {
    // The bar update and the Cancel check run only when Draw(50) exceeds 45, which keeps the
    // per-row cost low.
    if (random.Draw(50) <= 45) return true;
    const int64_t rows = features.RecCount();
    // Example: row 250 of 1000 gives 250 / 1000 * 512 = 128 on the bar's 0 to 512 scale.
    view.SetProgress(rows > 0
                         ? static_cast<int>(RoundToInt64(static_cast<double>(features.RecNo()) /
                                                         static_cast<double>(rows) * 512))
                         : 0);
    if (!keep_importing) return false;
    pump.ProcessEvents();
    return true;
  });
  // On cancel, average keeps its previous values, computed is dropped and the average table stays
  // empty.
  if (!completed) {
    view.HideProgressWindow();
    return false;
  }
  // Copied only after a complete build, so partial sums never reach the shared average.
  average = computed;
  // The callback does nothing, so no events run while the rows are written.
  StoreLibraryAverage(tables, average, [] {});
  view.HideProgressWindow();
  ::unlink(temp_wav_path.c_str());
  return true;
}

}  // namespace melodrift
