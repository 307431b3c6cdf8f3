/*
 * Computes, stores and loads the library average. BuildLibraryAverage sums the feature rows per
 * column from the table's current row. StoreLibraryAverage writes one rounded row per column.
 * LoadLibraryAverage reads those rows, and when any column is missing it rebuilds the average and
 * stores it again.
 */
#include "analysis/library_average.h"

#include <bitset>

#include "base/rounding.h"

namespace melodrift {

bool BuildLibraryAverage(LibraryTables& tables, LibraryAverage& average,
                         const std::function<bool()>& after_row) {
  average.fill(0);
  TTzDbf& features = tables.FeatureDBF;
  while (!features.Eof()) {
    const int32_t column = features.FieldInt("f_column");
    const int32_t value = features.FieldInt("f_value");
    // A row whose column is out of range still advances the walk and calls after_row; only its
    // value is dropped.
    if (column >= 0 && column < kFeatureColumns) average[column] += value;
    features.Next();
    if (!after_row()) return false;
  }
  const int64_t tracks = tables.TrackDBF.RecCount();
  // With no tracks the sums are left undivided instead of being divided by zero.
  if (tracks > 0) {
    for (double& v : average) v /= static_cast<double>(tracks);
  }
  return true;
}

void StoreLibraryAverage(LibraryTables& tables, const LibraryAverage& average,
                         const std::function<void()>& after_row) {
  TTzDbf& avg = tables.AvgDBF;
  for (int column = 0; column < kFeatureColumns; ++column) {
    avg.ClearRecord();
    avg.SetFieldInt("avg_column", column);
    avg.SetFieldInt("avg_value", RoundToInt64(average[column]));
    avg.AppendRec();
    after_row();
  }
  avg.Post();
}

void LoadLibraryAverage(LibraryTables& tables, LibraryAverage& average, EventPump& pump) {
  average.fill(0);
  TTzDbf& avg = tables.AvgDBF;
  avg.Open();
  std::bitset<kFeatureColumns> seen;
  for (avg.First(); !avg.Eof(); avg.Next()) {
    const int32_t column = avg.FieldInt("avg_column");
    if (column >= 0 && column < kFeatureColumns) {
      // Stored values are integers, so a loaded average is the rounded one, unlike a freshly built
      // one.
      average[column] = avg.FieldInt("avg_value");
      seen.set(static_cast<size_t>(column));
    }
    pump.ProcessEvents();
  }
  if (seen.all()) return;
  // Empty, or cut short (the missing columns would stay 0): built again from the features.
  if (avg.RecCount() > 0) avg.Zap();
  tables.FeatureDBF.First();
  // The callback always returns true, so this build runs to the end and its result can be ignored.
  BuildLibraryAverage(tables, average, [&] {
    pump.ProcessEvents();
    return true;
  });
  StoreLibraryAverage(tables, average, [&] { pump.ProcessEvents(); });
}

}  // namespace melodrift
