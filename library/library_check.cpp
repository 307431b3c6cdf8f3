/*
 * Checks a library's tables folder by reading it, never writing it. It locks every table
 * exclusively, loads each one through DbfSource and compares its fields with the expected layout.
 * It then cross-checks tracks against feature rows, the average table against the feature columns,
 * and each indexed table against its .mdx file. Findings go into a report as failures, or as notes
 * for things the next start creates or corrects. Every Lock runs before any Load, and CheckAverage
 * relies on rebuilds_average_, which CheckTracksAndFeatures sets.
 */
#include "library/library_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "library/code_page.h"
#include "library/dbf_source.h"
#include "library/library_tables.h"
#include "library/mdx_index.h"
#include "library/table_error.h"
#include "library/table_file.h"

namespace melodrift {

namespace {

// The expected form of one library table; its field lines must match the stored fields in order
// (name, type, length, decimals) for the table to take part in the later checks.
struct LibraryTableDef {
  const char* file;
  std::vector<std::string> fields;  // "name, type, length, decimals"
  const char* tag;                  // index tag, or null
  const char* key;                  // its key field
  bool auto_fix;                    // record count from the file size
  bool streamed = false;            // read a block at a time, not held whole
};

// The four tables the checker knows, in the order they are locked, loaded and, for those with a
// tag, index-checked. Only track_id.dbf has auto_fix and only feature_values.dbf is streamed. The
// field lines equal those given to Define in library_tables.cpp; changing one set without the
// other makes every library fail the layout check.
std::vector<LibraryTableDef> LibraryTableDefs() {
  return {
      {"track_id.dbf",
       {"unique_id, N, 10, 0", "title, C, 254, 0", "seconds, N, 10, 0", "filepath, C, 254, 0",
        "artist, C, 254, 0", "album, C, 254, 0", "song, C, 254, 0", "include, L, 1, 0",
        "asndx, C, 100, 0"},
       "ASNDX",
       "asndx",
       true},
      {"feature_values.dbf",
       {"unique_id, N, 10, 0", "f_column, N, 5, 0", "f_value, N, 18, 0"},
       "UNIQUE_ID",
       "unique_id",
       false,
       true},
      {"avg_array.dbf", {"avg_column, N, 5, 0", "avg_value, N, 9, 0"}, nullptr, nullptr, false},
      {"errors.dbf", {"errndx, N, 10, 0", "errmsg, C, 254, 0"}, nullptr, nullptr, false},
  };
}

// One table read from disk: its layout and its records (stored bytes). The feature table,
// millions of rows in a large library, is read a block at a time when its records are asked
// for (the checks walk it in record order, and its index nearly so); the others are held.
struct LoadedTable {
  // Records per block of a streamed table; blocks start at records 1, 16385, 32769 and so on.
  static constexpr int64_t kBlockRecords = 16384;

  std::unique_ptr<DbfSource> source;
  std::vector<uint8_t> records;  // every record, unless streamed
  bool streamed = false;
  int64_t count = 0;
  int length = 0;
  mutable std::vector<uint8_t> block;  // streamed: the records of block_first on
  mutable int64_t block_first = 0;     // 0: none read yet

  // Returns the stored bytes of 1-based record recno. For a streamed table the pointer is valid
  // only until the next Record call, because a miss replaces the block.
  const uint8_t* Record(int64_t recno) const {
    if (!streamed) {
      return records.data() + static_cast<size_t>(recno - 1) * static_cast<size_t>(length);
    }
    // block_first 0 means nothing is loaded yet, since record numbers start at 1.
    if (block_first == 0 || recno < block_first || recno >= block_first + kBlockRecords) {
      // Aligns to the block that holds recno; e.g. recno 20000 gives 20000 - 19999 % 16384 = 20000
      // - 3615 = 16385. The read is cut to the records left, so the last block may be shorter.
      block_first = recno - (recno - 1) % kBlockRecords;
      source->ReadBlock(block_first, std::min(kBlockRecords, count - block_first + 1), block);
    }
    return block.data() + static_cast<size_t>(recno - block_first) * static_cast<size_t>(length);
  }
  // Looks a field up by its normalized name, or returns null. Callers dereference the result
  // unchecked: a table whose layout differs loses its source in Load, and Usable keeps the checks
  // away from it.
  const DbfField* Field(const std::string& name) const {
    const std::string wanted = NormalizeFieldName(name);
    for (const DbfField& f : source->fields())
      if (f.name == wanted) return &f;
    return nullptr;
  }
  int32_t Int(int64_t recno, const DbfField& f) const {
    return DecodeInteger(std::string_view(reinterpret_cast<const char*>(Record(recno)) + f.offset,
                                          static_cast<size_t>(f.length)));
  }
  std::string Text(int64_t recno, const DbfField& f) const {
    return std::string(reinterpret_cast<const char*>(Record(recno)) + f.offset,
                       static_cast<size_t>(f.length));
  }
  // A first byte of '*' is the dBASE deletion mark.
  bool Deleted(int64_t recno) const { return Record(recno)[0] == '*'; }
};

// A folder or other non-file where a table or index file belongs: unlike a missing file, the
// next start cannot create it and fails.
bool SomethingElseAt(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Gives text such as "title C 254,0", used in the layout failure message.
std::string Describe(const DbfField& f) {
  return f.name + " " + f.type + " " + std::to_string(f.length) + "," + std::to_string(f.decimals);
}

// A one-shot checker. The handles in locks_ keep the exclusive locks until the Checker is
// destroyed, which for CheckLibrary is right after Run returns.
class Checker {
 public:
  explicit Checker(std::string folder) : folder_(std::move(folder)) {}

  LibraryCheckReport Run() {
    // All tables are locked before any is loaded, so none can change between the loading of one
    // and another. Lock runs outside any ScopedThrowingTableErrors, so its open failures are not
    // turned into report entries.
    for (const LibraryTableDef& table_def : LibraryTableDefs()) Lock(table_def);
    for (const LibraryTableDef& table_def : LibraryTableDefs()) Load(table_def);
    // The feature table is read again while it is checked; a read that fails then is a
    // failure of the check, not of the program.
    try {
      // While this object lives, table errors throw TableFatalError. A throw skips every check
      // still to run, so one such failure ends the rest.
      ScopedThrowingTableErrors throwing;
      CheckTracksAndFeatures();
      CheckAverage();
      for (const LibraryTableDef& table_def : LibraryTableDefs())
        if (table_def.tag != nullptr) CheckIndex(table_def);
    } catch (const TableFatalError& e) {
      Fail(e.error().BoxText());
    }
    return report_;
  }

 private:
  void Fail(std::string text) { report_.failures.push_back(std::move(text)); }
  void Note(std::string text) { report_.notes.push_back(std::move(text)); }

  // The same exclusive lock as the program's, held for the whole check.
  void Lock(const LibraryTableDef& table_def) {
    const std::string path = folder_ + table_def.file;
    // A missing file is left to Load, which notes it or fails it.
    if (!FileExists(path)) return;
    auto opened = OpenTableFile(path, {.exclusive = true, .read_only = true});
    if (!opened.file) {
      RaiseTableError(TableErrorCodeFromErrno(opened.error, path, table_error::kAccessDenied),
                      "Failure to open " + path + " [USE/OpenDbf]");
    }
    // Kept only to hold the lock for the Checker's lifetime.
    locks_.push_back(std::move(opened.file));
  }

  // Always creates the tables_ entry, even for a missing or unreadable file. A read failure or a
  // layout mismatch resets source, and that is what makes Usable return false for the table.
  void Load(const LibraryTableDef& table_def) {
    const std::string path = folder_ + table_def.file;
    LoadedTable& table = tables_[table_def.file];
    if (!FileExists(path)) {
      if (SomethingElseAt(path)) {
        Fail(std::string(table_def.file) +
             ": not a file; the program can neither open nor create it");
      } else {
        Note(std::string(table_def.file) + ": missing (created empty at the next start)");
      }
      return;
    }
    try {
      ScopedThrowingTableErrors throwing;
      table.source = std::make_unique<DbfSource>(
          path, table_def.auto_fix ? std::numeric_limits<int64_t>::max() : -1);
      table.length = table.source->record_length();
      table.count = table.source->record_count();
      table.streamed = table_def.streamed;
      if (table.streamed) {
        // Read once here, so that a file that cannot be read fails now, and not half way.
        table.source->Scan([](int64_t, const uint8_t*) {});
      } else {
        // The records are copied one after another, so the record at recno sits at (recno - 1) *
        // length, as Record expects.
        table.records.reserve(static_cast<size_t>(table.count) * static_cast<size_t>(table.length));
        table.source->Scan([&](int64_t, const uint8_t* record) {
          table.records.insert(table.records.end(), record, record + table.length);
        });
      }
    } catch (const TableFatalError& e) {
      Fail(std::string(table_def.file) + ": " + e.error().BoxText());
      table.source.reset();
      return;
    }
    const std::vector<DbfField>& fields = table.source->fields();
    // A field line that fails to parse also counts as a mismatch.
    bool layout_ok = fields.size() == table_def.fields.size();
    for (size_t i = 0; layout_ok && i < fields.size(); ++i) {
      auto want = ParseFieldLine(table_def.fields[i]);
      layout_ok = want && want->name == fields[i].name && want->type == fields[i].type &&
                  want->length == fields[i].length && want->decimals == fields[i].decimals;
    }
    if (!layout_ok) {
      std::string found;
      for (const DbfField& f : fields) found += (found.empty() ? "" : "; ") + Describe(f);
      Fail(std::string(table_def.file) + ": fields are not the library's (" + found + ")");
      table.source.reset();
      return;
    }
    const uint32_t stored = table.source->header().stored_record_count;
    // For track_id.dbf any difference between the header and the file is noted. For the other
    // tables only a header count above the rows present is noted. Example: a header of 105 over
    // 102 whole records gives count 102 and the second note.
    if (table_def.auto_fix && stored != table.count) {
      Note(std::string(table_def.file) + ": header counts " + std::to_string(stored) +
           " rows, the file holds " + std::to_string(table.count) +
           " (rows written after the last header write; counted at the next start)");
    } else if (stored > table.count) {
      Note(std::string(table_def.file) + ": header counts " + std::to_string(stored) +
           " rows, the file holds " + std::to_string(table.count) +
           " (the next start corrects the count to the rows present)");
    }
  }

  // False for a table that was missing, unreadable or of the wrong layout; each check tests it
  // first, so the Field pointers it dereferences exist.
  bool Usable(const char* file) const {
    auto it = tables_.find(file);
    return it != tables_.end() && it->second.source != nullptr;
  }

  // Walks the non-deleted track rows and builds a map from unique_id to row. It checks that ids
  // are non-negative and distinct, and that asndx equals SortKey of the trimmed artist and song.
  // It then counts feature rows per id and column and compares them with the tracks, allowing for
  // the tail the next start removes. It sets rebuilds_average_ for CheckAverage.
  void CheckTracksAndFeatures() {
    if (!Usable("track_id.dbf") || !Usable("feature_values.dbf")) return;
    const LoadedTable& tracks = tables_["track_id.dbf"];
    const LoadedTable& features = tables_["feature_values.dbf"];
    const DbfField& id = *tracks.Field("unique_id");
    const DbfField& artist = *tracks.Field("artist");
    const DbfField& song = *tracks.Field("song");
    const DbfField& asndx = *tracks.Field("asndx");
    const DbfField& filepath = *tracks.Field("filepath");

    std::map<int32_t, int64_t> track_ids;  // unique_id -> row
    int64_t relative = 0;
    std::string first_relative;
    for (int64_t r = 1; r <= tracks.count; ++r) {
      if (tracks.Deleted(r)) continue;
      // Older imports of a folder given relative to the working folder stored such paths.
      const std::string path = TrimTrailing(tracks.Text(r, filepath));
      // relative++ == 0 holds only for the first such path, which the note quotes as its example.
      if (!path.empty() && path.front() != '/' && relative++ == 0) first_relative = path;
      const int32_t uid = tracks.Int(r, id);
      if (uid < 0) Fail("track_id.dbf row " + std::to_string(r) + ": negative unique_id");
      // A negative id is still recorded, so a repeat of it is reported as well. On a repeat,
      // emplace keeps the first row, so the failure names both rows.
      auto [it, fresh] = track_ids.emplace(uid, r);
      if (!fresh)
        Fail("track_id.dbf rows " + std::to_string(it->second) + " and " + std::to_string(r) +
             " share unique_id " + std::to_string(uid));
      // Both sides are 100 bytes: the asndx field's width, and SortKey's two 50-character halves.
      const std::string key =
          SortKey(TrimTrailing(tracks.Text(r, artist)), TrimTrailing(tracks.Text(r, song)));
      if (tracks.Text(r, asndx) != key)
        Fail("track_id.dbf row " + std::to_string(r) + ": asndx is not artist and song");
    }

    if (relative > 0) {
      Note(std::to_string(relative) + (relative == 1 ? " track is" : " tracks are") +
           " stored with a path relative to the folder its import ran in (such as \"" +
           first_relative +
           "\"); it plays only from there. Importing the folder again by its full path adds "
           "such tracks with full paths.");
    }

    const DbfField& fid = *features.Field("unique_id");
    const DbfField& column = *features.Field("f_column");
    // Read before the counting pass. On the streamed table it reads backwards from the last block.
    const FeatureTail tail = ReadFeatureTail(features, fid, track_ids);
    // unique_id -> rows per column, counted up to 2 (one byte a column: a large library has
    // 100,000 tracks and more)
    std::unordered_map<int32_t, std::array<uint8_t, kFeatureColumns>> columns;
    for (int64_t r = 1; r <= features.count; ++r) {
      if (features.Deleted(r)) continue;
      // operator[] creates a zeroed entry for any id met, including ids with no track (the later
      // orphans) and rows whose f_column is out of range.
      std::array<uint8_t, kFeatureColumns>& seen = columns[features.Int(r, fid)];
      const int32_t c = features.Int(r, column);
      if (c < 0 || c >= kFeatureColumns) {
        Fail("feature_values.dbf row " + std::to_string(r) + ": f_column " + std::to_string(c) +
             " is outside 0 to 255");
      } else if (seen[static_cast<size_t>(c)] < 2) {
        ++seen[static_cast<size_t>(c)];
      }
    }
    int64_t lost = 0;
    // track_ids is ordered, so the single named lost track is the lowest such id.
    for (const auto& [uid, row] : track_ids) {
      // Ids above complete_up_to lost rows to the cut tail. They are notes, because the next start
      // removes them, and are not failures.
      if (uid > tail.complete_up_to) {
        if (lost++ == 0) {
          Note("track " + std::to_string(uid) + " (" + TrimTrailing(tracks.Text(row, filepath)) +
               ") has lost feature rows to a feature table cut short; the next start removes it "
               "and logs it, and the next import of its folder measures the file again");
        }
        continue;
      }
      auto it = columns.find(uid);
      if (it == columns.end()) {
        Fail("track " + std::to_string(uid) + " (track_id.dbf row " + std::to_string(row) +
             ") has no feature rows");
        continue;
      }
      const std::array<uint8_t, kFeatureColumns>& seen = it->second;
      // Any count other than 1, whether a missing column (0) or a repeated one (2), fails the
      // track.
      if (std::any_of(seen.begin(), seen.end(), [](uint8_t n) { return n != 1; }))
        Fail("track " + std::to_string(uid) + " does not have exactly one feature row per column");
    }
    if (lost > 1) Note(std::to_string(lost - 1) + " more tracks have lost feature rows likewise");
    std::vector<int32_t> orphans;
    for (const auto& [uid, seen] : columns) {
      if (track_ids.count(uid) == 0) orphans.push_back(uid);
    }
    std::sort(orphans.begin(), orphans.end());  // reported in identifier order
    for (int32_t uid : orphans) {
      // Orphans that the opening deletes from the tail are only noted; any other orphan is damage
      // the next start leaves in place.
      if (tail.removed.count(uid) > 0) {
        Note("feature rows of unique_id " + std::to_string(uid) +
             " belong to no track (an import or a table cut short); the next start removes them");
      } else {
        Fail("feature rows of unique_id " + std::to_string(uid) + " belong to no track");
      }
    }
    // Removed rows change the averages, so CheckAverage skips its check when this is set.
    rebuilds_average_ = lost > 0 || !tail.removed.empty();
  }

  // What the opening removes at the end of the feature table, which holds its rows in
  // unique_id order: the rows of an import cut short (identifiers above every track's), then
  // the rows of a track cut through; every track above the last whole one has lost its rows.
  struct FeatureTail {
    int64_t complete_up_to = -1;
    std::set<int32_t> removed;  // identifiers whose rows the opening deletes
  };
  // Walks back from the last feature row. It first passes every row whose id is at or above
  // next_unique_id, adding each id to removed. It then counts at most kFeatureColumns rows of the
  // id found there. Example with K = kFeatureColumns: tracks up to id 7, and a table ending in K
  // rows of 7 followed by 3 rows of 8. Then 8 is removed and complete_up_to is 7. Had 7 fewer than
  // K rows, complete_up_to would be 6 and 7 would be removed too.
  static FeatureTail ReadFeatureTail(const LoadedTable& features, const DbfField& fid,
                                     const std::map<int32_t, int64_t>& track_ids) {
    // With no tracks, next_unique_id is 0, so every row with a non-negative id counts as tail.
    const int64_t next_unique_id = track_ids.empty() ? 0 : int64_t{track_ids.rbegin()->first} + 1;
    FeatureTail tail;
    int64_t r = features.count;
    for (; r >= 1 && features.Int(r, fid) >= next_unique_id; --r) {
      tail.removed.insert(features.Int(r, fid));
    }
    // Also reached on an empty feature table, leaving complete_up_to at -1, so every track counts
    // as having lost its rows.
    if (r < 1) return tail;
    const int32_t last = features.Int(r, fid);
    int rows = 0;
    // Counting stops at kFeatureColumns, so an id with extra rows still counts as whole here.
    for (; r >= 1 && rows < kFeatureColumns && features.Int(r, fid) == last; --r) ++rows;
    tail.complete_up_to = rows == kFeatureColumns ? last : int64_t{last} - 1;
    if (rows < kFeatureColumns) tail.removed.insert(last);
    return tail;
  }

  // Checks only that each column from 0 up to kFeatureColumns - 1 has some row; the values are not
  // compared. It stops at the first missing column, so at most one note is given.
  void CheckAverage() {
    if (!Usable("avg_array.dbf")) return;
    const LoadedTable& avg = tables_["avg_array.dbf"];
    if (rebuilds_average_ || avg.count == 0) return;  // built at the next start
    const DbfField& column = *avg.Field("avg_column");
    std::set<int32_t> present;
    for (int64_t r = 1; r <= avg.count; ++r) present.insert(avg.Int(r, column));
    for (int32_t c = 0; c < kFeatureColumns; ++c) {
      if (present.count(c) == 0) {
        Note("avg_array.dbf has no row for column " + std::to_string(c) +
             " (rebuilt at the next start)");
        return;
      }
    }
  }

  // Opens the .mdx beside the table with the one expected tag and walks it in key order. Each
  // entry must name a distinct record in range, carry the key built from that record, and not sort
  // below the previous key. Finally the entry count must equal the record count, deleted records
  // included.
  void CheckIndex(const LibraryTableDef& table_def) {
    if (!Usable(table_def.file)) return;
    const LoadedTable& table = tables_[table_def.file];
    const std::string dbf = folder_ + table_def.file;
    // Swaps the 4-character ".dbf" ending, so track_id.dbf gives track_id.mdx.
    const std::string mdx = dbf.substr(0, dbf.size() - 4) + ".mdx";
    if (!FileExists(mdx)) {
      if (SomethingElseAt(mdx)) {
        Fail(mdx + ": not a file; the program can neither open nor build it");
      } else {
        Note(mdx + ": missing (built at the next start)");
      }
      return;
    }
    // Fills a tag from a field name, with numeric keys for N and F fields and character keys
    // otherwise; returns false when the table lacks the field. It is used for the expected tag and
    // is also passed to MdxIndex::Open.
    auto resolve = [&](const std::string& expression, MdxTagDef& tag) {
      const DbfField* f = table.Field(expression);
      if (f == nullptr) return false;
      tag.expression = f->name;
      tag.key_type =
          f->type == 'N' || f->type == 'F' ? MdxKeyType::kNumeric : MdxKeyType::kCharacter;
      tag.field_offset = f->offset;
      tag.field_length = f->length;
      return true;
    };
    MdxTagDef expected;
    expected.name = table_def.tag;
    // The result is ignored: the key field exists, because the layout already matched.
    resolve(table_def.key, expected);
    std::vector<MdxTagDef> tags{expected};
    std::string why;
    std::unique_ptr<MdxIndex> index =
        MdxIndex::Open(mdx, &tags, resolve, static_cast<uint32_t>(table.count), &why);
    if (!index) {
      Note(mdx + ": " + why + " (rebuilt at the next start)");
      return;
    }
    // Every record once, each under its own key, in key order.
    const bool numeric = index->tags().front().key_type == MdxKeyType::kNumeric;
    auto compare = [numeric](const std::string& a, const std::string& b) {
      if (!numeric) return a.compare(b);
      return CompareNumericKeys(reinterpret_cast<const uint8_t*>(a.data()),
                                reinterpret_cast<const uint8_t*>(b.data()));
    };
    try {
      // Indexed by record number, so slot 0 stays unused.
      std::vector<bool> seen(static_cast<size_t>(table.count) + 1, false);
      std::string previous;
      int64_t entries = 0;
      for (bool ok = index->First(); ok; ok = index->Next()) {
        const uint32_t r = index->CursorRecNo();
        const std::string key(index->CursorKey());
        // The first bad entry ends the walk, so each index yields at most one failure from the
        // loop.
        if (r < 1 || r > table.count || seen[r]) {
          Fail(mdx + ": entry for record " + std::to_string(r) + " is out of range or repeated");
          return;
        }
        seen[r] = true;
        // On the streamed feature table, Record may load another block here, since index order
        // only roughly follows record order.
        if (compare(index->KeyOfRecord(table.Record(r)), key) != 0) {
          Fail(mdx + ": the key of record " + std::to_string(r) + " differs from the record");
          return;
        }
        // Equal keys pass; only a decrease fails.
        if (entries > 0 && compare(previous, key) > 0) {
          Fail(mdx + ": keys are out of order at record " + std::to_string(r));
          return;
        }
        previous = key;
        ++entries;
      }
      // Extra entries were already caught as repeats or out of range, so a mismatch here means
      // records without a key.
      if (entries != table.count)
        Fail(mdx + ": " + std::to_string(entries) + " keys for " + std::to_string(table.count) +
             " records");
    } catch (const MdxDamaged& e) {
      Fail(mdx + ": " + e.what());
    }
  }

  std::string folder_;
  LibraryCheckReport report_;
  std::vector<std::unique_ptr<TableFile>> locks_;
  std::map<std::string, LoadedTable> tables_;
  bool rebuilds_average_ = false;  // the opening removes rows, so it builds the average anew
};

}  // namespace

// tables_folder must end with a separator, because file names are appended to it directly.
LibraryCheckReport CheckLibrary(const std::string& tables_folder) {
  return Checker(tables_folder).Run();
}

}  // namespace melodrift
