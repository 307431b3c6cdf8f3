/*
 * Owns the library's four disk tables (tracks, features, averages, errors) and TrackMem, an
 * in-memory copy of the track table. It also owns the derived state: the set of trimmed paths and
 * a cache from unique_id to TrackMem row. SetFileNames must run before the tables are opened.
 * StoreTrack writes a track's feature rows before its track rows. RemoveUnfinishedTrack and
 * RemoveTracksWithoutFeatures trim a feature table cut short and drop the tracks it affects.
 * generation_ and TrackMemStale record changes, and TrackRecords and ReloadTrackMemIfStale rebuild
 * from them.
 */
#include "library/library_tables.h"

#include <string>
#include <vector>

#include "base/rounding.h"
#include "library/dbf_field.h"

namespace melodrift {

namespace {

// The same lines serve TrackDBF and TrackMem, so ReloadTrackMem's AppendFrom copies between
// identical layouts.
std::vector<std::string> TrackFieldLines() {
  return {"unique_id, N, 10, 0", "title, C, 254, 0",  "seconds, N, 10, 0",
          "filepath, C, 254, 0", "artist, C, 254, 0", "album, C, 254, 0",
          "song, C, 254, 0",     "include, L, 1, 0",  "asndx, C, 100, 0"};
}

// Every disk table is exclusive, OEM, created when missing, and has its index created when not
// found; only the fields, index list, hide_deleted and auto_fix vary.
void Define(TTzDbf& table, const char* name, std::vector<std::string> fields,
            std::vector<std::string> index_list, bool hide_deleted, bool auto_fix) {
  table.SetName(name);
  table.SetDbfFields(std::move(fields));
  table.SetIndexList(std::move(index_list));
  table.SetHideDeletedRecs(hide_deleted);
  table.SetAutoFixRecCount(auto_fix);
  table.SetExclusive(true);
  table.SetTableLanguage(TableLanguage::tlOem);
  table.SetCreateIndex(CreateIndexMode::ciNotFound);
  table.SetCreateIfNotFound(true);
}

// asndx is always derived from artist and song here, which is the rule library_check verifies.
void SetTrackFields(TTzTable& table, const NewTrack& track, int32_t id,
                    const std::string& filepath) {
  table.ClearRecord();
  table.SetFieldText("title", track.title);
  table.SetFieldText("filepath", filepath);
  table.SetFieldText("artist", track.artist);
  table.SetFieldText("album", track.album);
  table.SetFieldText("song", track.song);
  table.SetFieldText("asndx", SortKey(track.artist, track.song));
  table.SetFieldBool("include", true);
  table.SetFieldInt("unique_id", id);
  table.SetFieldInt("seconds", track.seconds);
}

}  // namespace

// PadOrCut brings each part to 50 characters, so the song always starts at the same position and
// keys order by artist, then song, within the 100-character asndx field.
std::string SortKey(const std::string& artist, const std::string& song) {
  return PadOrCut(artist, 50) + PadOrCut(song, 50);
}

LibraryTables::LibraryTables() {
  Define(TrackDBF, "TrackDBF", TrackFieldLines(), {"ASNDX,F,F,asndx", ""}, true, true);
  Define(FeatureDBF, "FeatureDBF",
         {"unique_id, N, 10, 0", "f_column, N, 5, 0", "f_value, N, 18, 0"},
         {"UNIQUE_ID,F,F,unique_id", ""}, false, false);
  Define(AvgDBF, "AvgDBF", {"avg_column, N, 5, 0", "avg_value, N, 9, 0"}, {}, false, false);
  Define(ErrorDBF, "ErrorDBF", {"errndx, N, 10, 0", "errmsg, C, 254, 0"}, {}, false, false);
  TrackMem.SetName("TrackMem");
  TrackMem.SetDbfFields(TrackFieldLines());
  TrackMem.SetTableLanguage(TableLanguage::tlOem);
  // Each edit of TrackDBF bumps TrackMemStale; the next ReloadTrackMemIfStale then copies the
  // whole track table again.
  TrackDBF.AfterEdit = [this](TTzTable&) { ++TrackMemStale; };
}

// program_folder must end with a separator; the tables live in its tables/ subfolder.
void LibraryTables::SetFileNames(const std::string& program_folder) {
  program_folder_ = program_folder;
  tables_folder_ = program_folder + "tables/";
  TrackDBF.SetDbfFileName(tables_folder_ + "track_id.dbf");
  FeatureDBF.SetDbfFileName(tables_folder_ + "feature_values.dbf");
  ErrorDBF.SetDbfFileName(tables_folder_ + "errors.dbf");
  AvgDBF.SetDbfFileName(tables_folder_ + "avg_array.dbf");
}

// Opens TrackMem on first use, empties it, refills it from TrackDBF's file, then rebuilds the path
// set from the fresh rows.
void LibraryTables::ReloadTrackMem() {
  if (!TrackMem.Active()) TrackMem.Open();
  TrackMem.Zap();
  TrackMem.AppendFrom(TrackDBF.DbfFileName());
  RebuildPathSet();
}

// Rebuilt only when TrackMem's row count or generation_ has moved since the last build; the
// reference stays valid until the next rebuild. For a repeated id, emplace keeps the first row.
const std::unordered_map<int32_t, int64_t>& LibraryTables::TrackRecords() {
  const int64_t rows = TrackMem.Active() ? TrackMem.RecCount() : 0;
  if (rows != track_records_rows_ || generation_ != track_records_generation_) {
    track_records_.clear();
    track_records_.reserve(static_cast<size_t>(rows));
    for (int64_t row = 1; row <= rows; ++row) {
      track_records_.emplace(TrackMem.FieldIntAt(row, "unique_id"), row);
    }
    track_records_rows_ = rows;
    track_records_generation_ = generation_;
  }
  return track_records_;
}

void LibraryTables::ReloadTrackMemIfStale() {
  // The stale count is cleared before the reload, so any number of edits costs a single reload.
  if (TrackMemStale <= 0) return;
  TrackMemStale = 0;
  ReloadTrackMem();
}

bool LibraryTables::GoToTrack(int32_t unique_id) {
  // Identifiers are handed out in record order from 0, so the track is usually record
  // unique_id + 1; else the in-memory copy says where it is. Each guess is checked against
  // the record, and the walk in the grid's order finds the track wherever it is.
  const auto is_there = [&](int64_t recno) {
    return recno >= 1 && recno <= TrackDBF.RecCount() &&
           TrackDBF.FieldIntAt(recno, "unique_id") == unique_id;
  };
  // Example: unique_id 41 is looked for first at record 42.
  int64_t recno = int64_t{unique_id} + 1;
  if (!is_there(recno)) {
    const auto& records = TrackRecords();
    const auto found = records.find(unique_id);
    // 0 fails is_there, which sends the search to the walk below.
    recno = found == records.end() ? 0 : found->second;
  }
  if (is_there(recno)) {
    TrackDBF.Go(recno);
    return true;
  }
  // The last resort, linear in the number of tracks.
  for (const int64_t recno : TrackDBF.RecNosInOrder()) {
    if (TrackDBF.FieldIntAt(recno, "unique_id") == unique_id) {
      TrackDBF.Go(recno);
      return true;
    }
  }
  return false;
}

// Paths are stored trimmed, so UniqueTrack matches only trimmed paths. TrackMem is left on its
// first row.
void LibraryTables::RebuildPathSet() {
  paths_.clear();
  paths_.reserve(static_cast<size_t>(TrackMem.RecCount()));
  for (TrackMem.First(); !TrackMem.Eof(); TrackMem.Next()) {
    paths_.insert(TrimTrailing(TrackMem.FieldText("filepath")));
  }
  TrackMem.First();
}

// Feature rows are appended and flushed before any track row exists. An interrupted store
// therefore leaves at most feature rows above every track, the tail that RemoveUnfinishedTrack and
// the checker's ReadFeatureTail handle. The same id goes to all three tables.
void LibraryTables::StoreTrack(const NewTrack& track) {
  const int32_t id = NextUniqueID;

  // Invalidates the TrackRecords cache.
  ++generation_;
  FeatureDBF.ALock();
  for (int column = 0; column < kFeatureColumns; ++column) {
    FeatureDBF.ClearRecord();
    FeatureDBF.SetFieldInt("unique_id", id);
    FeatureDBF.SetFieldInt("f_column", column);
    FeatureDBF.SetFieldInt("f_value", RoundToInt64(track.features[column]));
    FeatureDBF.AppendRec();
  }
  FeatureDBF.UnLock();
  // FlushDbf runs under a file lock after the appends, writing the rows and the header's count.
  FeatureDBF.FLock();
  FeatureDBF.FlushDbf();
  FeatureDBF.UnLock();

  // TrackMem gets the trimmed path while TrackDBF gets the path as given; paths_ takes the text
  // read back from TrackMem, trimmed as RebuildPathSet does.
  const std::string trimmed_path = TrimTrailing(track.filepath);
  SetTrackFields(TrackMem, track, id, trimmed_path);
  TrackMem.AppendRec();
  TrackMem.Post();
  paths_.insert(TrimTrailing(TrackMem.FieldText("filepath")));

  // The appended row becomes the current row (the grid shows the new track).
  SetTrackFields(TrackDBF, track, id, track.filepath);
  TrackDBF.FLock();
  TrackDBF.AppendRec();
  TrackDBF.UnLock();

  // Advanced only after both track rows are appended.
  ++NextUniqueID;
}

// Walks back from the last feature row, deleting each row whose id is at or above NextUniqueID,
// and stops at BOF. It packs only when something was deleted and returns the count. Example:
// NextUniqueID 10 and a tail of 5 rows of id 10 returns 5.
int64_t LibraryTables::RemoveUnfinishedTrack() {
  // In unique_id order the unfinished rows are the last ones.
  int64_t removed = 0;
  FeatureDBF.Last();
  // RecNo() 0 means the table is empty.
  while (FeatureDBF.RecNo() != 0 && FeatureDBF.FieldInt("unique_id") >= NextUniqueID) {
    FeatureDBF.DeleteRec();
    ++removed;
    FeatureDBF.Prior();
    if (FeatureDBF.Bof()) break;
  }
  if (removed > 0) {
    FeatureDBF.Pack();
    ++generation_;
  }
  return removed;
}

// Counts back at most kFeatureColumns rows of the last feature id to find complete_up_to. It
// deletes the rows of an id the cut split, then deletes from TrackDBF every track above
// complete_up_to and reloads TrackMem. It returns those tracks' trimmed paths.
std::vector<std::string> LibraryTables::RemoveTracksWithoutFeatures() {
  // The last stored identifier with all its rows; tracks above it lack theirs.
  int64_t complete_up_to = -1;
  int64_t cut_through = -1;  // the identifier whose rows the cut split, if any
  FeatureDBF.Last();
  if (FeatureDBF.RecNo() != 0) {
    const int32_t last = FeatureDBF.FieldInt("unique_id");
    int rows = 0;
    while (rows < kFeatureColumns && FeatureDBF.FieldInt("unique_id") == last) {
      ++rows;
      FeatureDBF.Prior();
      if (FeatureDBF.Bof()) break;
    }
    complete_up_to = rows == kFeatureColumns ? last : int64_t{last} - 1;
    if (rows < kFeatureColumns) cut_through = last;
  }
  // The usual start: the last track's rows are whole, so no track lacks any.
  if (cut_through < 0 && complete_up_to >= int64_t{NextUniqueID} - 1) return {};
  std::unordered_set<int32_t> lacking;
  // The lacking ids come from TrackMem, so TrackMem must already hold the current tracks.
  for (TrackMem.First(); !TrackMem.Eof(); TrackMem.Next()) {
    const int32_t id = TrackMem.FieldInt("unique_id");
    if (id > complete_up_to) lacking.insert(id);
  }
  if (lacking.empty() && cut_through < 0) return {};

  if (cut_through >= 0) {
    FeatureDBF.Last();
    while (FeatureDBF.RecNo() != 0 && FeatureDBF.FieldInt("unique_id") == cut_through) {
      FeatureDBF.DeleteRec();
      FeatureDBF.Prior();
      if (FeatureDBF.Bof()) break;
    }
    FeatureDBF.Pack();
  }
  std::vector<std::string> paths;
  std::vector<int64_t> recnos;
  // Record numbers are gathered before any deletion; Pack then drops the deleted rows.
  for (int64_t recno : TrackDBF.RecNosInOrder()) {
    TrackDBF.Go(recno);
    if (lacking.count(TrackDBF.FieldInt("unique_id")) == 0) continue;
    recnos.push_back(recno);
    paths.push_back(TrimTrailing(TrackDBF.FieldText("filepath")));
  }
  if (!recnos.empty()) {
    for (int64_t recno : recnos) {
      TrackDBF.Go(recno);
      TrackDBF.DeleteRec();
    }
    TrackDBF.FLock();
    TrackDBF.Pack();
    TrackDBF.UnLock();
    ReloadTrackMem();
  }
  // Bumped even when only feature rows were removed.
  ++generation_;
  return paths;
}

// True when the path is not yet stored; the path must be trimmed to match.
bool LibraryTables::UniqueTrack(const std::string& path) const {
  return paths_.find(path) == paths_.end();
}

void LibraryTables::IncludeAll() {
  TrackDBF.First();
  while (!TrackDBF.Eof()) {
    if (!TrackDBF.FieldBool("include")) {
      TrackDBF.SetFieldBool("include", true);
      TrackDBF.RLock();
      TrackDBF.ReplaceRec();
      TrackDBF.UnLock();
    }
    // include is not part of the sort key, so the row keeps its place and the walk goes on.
    TrackDBF.Next();
  }
  // include changed on disk, so TrackMem is copied again; TrackDBF is left on its first row.
  TrackDBF.Post();
  ReloadTrackMem();
  TrackDBF.First();
}

// Empties every table, including the error log, clears the path set and restarts ids at 0.
void LibraryTables::DeleteAll() {
  TrackDBF.FLock();
  TrackDBF.Zap();
  TrackDBF.UnLock();
  TrackMem.Zap();
  TrackMem.Post();
  paths_.clear();
  for (TTzDbf* table : {&FeatureDBF, &AvgDBF, &ErrorDBF}) {
    table->FLock();
    table->Zap();
    table->UnLock();
  }
  NextUniqueID = 0;
  ++generation_;
}

// Zeroes values, finds the id through the feature index and reads the consecutive rows that carry
// it. Out-of-range columns are skipped and missing columns stay 0. Returns false, with all values
// zero, when the id has no rows.
bool LibraryTables::ReadFeatures(int32_t unique_id, FeatureVector& values) {
  values.fill(0);
  if (!FeatureDBF.FindExact(std::to_string(unique_id))) return false;
  while (!FeatureDBF.Eof() && FeatureDBF.FieldInt("unique_id") == unique_id) {
    const int32_t column = FeatureDBF.FieldInt("f_column");
    if (column >= 0 && column < kFeatureColumns) values[column] = FeatureDBF.FieldInt("f_value");
    FeatureDBF.Next();
  }
  return true;
}

TrackRow LibraryTables::ReadTrackRow(const TTzTable& table) {
  TrackRow row;
  row.unique_id = table.FieldInt("unique_id");
  row.title = TrimTrailing(table.FieldText("title"));
  row.seconds = table.FieldInt("seconds");
  row.filepath = TrimTrailing(table.FieldText("filepath"));
  row.artist = TrimTrailing(table.FieldText("artist"));
  row.album = TrimTrailing(table.FieldText("album"));
  row.song = TrimTrailing(table.FieldText("song"));
  row.include = table.FieldBool("include");
  return row;
}

// Reads the row at recno through the *At accessors, where ReadTrackRow reads the table's current
// row.
TrackRow LibraryTables::TrackRowAt(TTzTable& table, int64_t recno) {
  TrackRow row;
  row.unique_id = table.FieldIntAt(recno, "unique_id");
  row.title = TrimTrailing(table.FieldTextAt(recno, "title"));
  row.seconds = table.FieldIntAt(recno, "seconds");
  row.filepath = TrimTrailing(table.FieldTextAt(recno, "filepath"));
  row.artist = TrimTrailing(table.FieldTextAt(recno, "artist"));
  row.album = TrimTrailing(table.FieldTextAt(recno, "album"));
  row.song = TrimTrailing(table.FieldTextAt(recno, "song"));
  row.include = table.FieldBoolAt(recno, "include");
  return row;
}

void LibraryTables::CloseAll() {
  TrackDBF.Close();
  FeatureDBF.Close();
  ErrorDBF.Close();
  AvgDBF.Close();
  TrackMem.Close();
}

// For example, 3 gives "3 Files", with no singular form.
std::string FileCountText(int64_t tracks) {
  return std::to_string(tracks) + " Files";
}

}  // namespace melodrift
