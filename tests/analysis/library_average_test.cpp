// The library average: built from the feature table, stored rounded, loaded at start.
#include "analysis/library_average.h"

#include <gtest/gtest.h>

#include "tests/support/library_fixture.h"

namespace melodrift {
namespace {

using testing::LibraryFolder;
using testing::MakeTrack;

// Opens every table the tests write except AvgDBF, which the load itself handles. throwing_ is
// declared first, so it is constructed before the folder and tables and destroyed after them.
class LibraryAverageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_.SetFileNames(folder_.program_folder());
    tables_.ErrorDBF.Open();
    tables_.TrackDBF.Open();
    tables_.FeatureDBF.Open();
    tables_.ReloadTrackMem();
  }
  // Each track gets a unique song name taken from NextUniqueID; every column it does not name
  // stays 0.
  void StoreWithColumnValues(std::initializer_list<std::pair<int, double>> columns) {
    NewTrack t = MakeTrack("a", "song" + std::to_string(tables_.NextUniqueID));
    t.features.fill(0);
    for (auto [c, v] : columns) t.features[c] = v;
    tables_.StoreTrack(t);
  }
  // Reads avg_value in record order; the tests take the index as the column, which the first test
  // checks (record c + 1 holds column c).
  std::vector<int> StoredValues() {
    std::vector<int> values;
    for (tables_.AvgDBF.First(); !tables_.AvgDBF.Eof(); tables_.AvgDBF.Next())
      values.push_back(tables_.AvgDBF.FieldInt("avg_value"));
    return values;
  }

  ScopedThrowingTableErrors throwing_;
  LibraryFolder folder_;
  LibraryTables tables_;
  LibraryAverage average_;
  NoEventPump pump_;
};

// Every test puts the feature table on its first record before a load. With no tracks stored, the
// average is built and stored as 256 rows of 0.
TEST_F(LibraryAverageTest, FirstStartStores256ZeroRows) {
  tables_.FeatureDBF.First();
  LoadLibraryAverage(tables_, average_, pump_);
  EXPECT_EQ(StoredValues(), std::vector<int>(256, 0));
  for (int c = 0; c < 256; ++c) EXPECT_EQ(tables_.AvgDBF.FieldIntAt(c + 1, "avg_column"), c);
}

// Column 0 averages (3 + 4 + 0) / 3 = 2.33 and is stored as 2; column 5 averages (10 + 20 + 31) /
// 3 = 20.33 and is stored as 20, while memory keeps the exact value.
TEST_F(LibraryAverageTest, AverageIsExactInMemoryAndRoundedHalfEvenOnDisk) {
  StoreWithColumnValues({{0, 3}, {1, 2}, {5, 10}});
  StoreWithColumnValues({{0, 4}, {1, 3}, {5, 20}});
  StoreWithColumnValues({{0, 0}, {1, 0}, {5, 31}});
  tables_.FeatureDBF.First();
  LoadLibraryAverage(tables_, average_, pump_);
  EXPECT_DOUBLE_EQ(average_[0], 7.0 / 3);
  EXPECT_DOUBLE_EQ(average_[5], 61.0 / 3);
  std::vector<int> stored = StoredValues();
  EXPECT_EQ(stored[0], 2);
  EXPECT_EQ(stored[5], 20);

  // Two tracks: 3 and 4 average 3.5 (stored 4); 2 and 3 average 2.5 (stored 2).
  tables_.DeleteAll();
  StoreWithColumnValues({{0, 3}, {1, 2}});
  StoreWithColumnValues({{0, 4}, {1, 3}});
  tables_.FeatureDBF.First();
  LoadLibraryAverage(tables_, average_, pump_);
  EXPECT_DOUBLE_EQ(average_[0], 3.5);
  EXPECT_DOUBLE_EQ(average_[1], 2.5);
  stored = StoredValues();
  EXPECT_EQ(stored[0], 4);
  EXPECT_EQ(stored[1], 2);
}

// The average table is filled by hand with value 2c for column c, which differs from the stored
// feature value of 100 in column 7.
TEST_F(LibraryAverageTest, FilledAverageTableIsLoadedWithoutReadingFeatures) {
  StoreWithColumnValues({{7, 100}});
  tables_.AvgDBF.Open();
  for (int c = 0; c < 256; ++c) {
    tables_.AvgDBF.ClearRecord();
    tables_.AvgDBF.SetFieldInt("avg_column", c);
    tables_.AvgDBF.SetFieldInt("avg_value", c * 2);
    tables_.AvgDBF.AppendRec();
  }
  // A column outside 0 to 255 is ignored.
  tables_.AvgDBF.ClearRecord();
  tables_.AvgDBF.SetFieldInt("avg_column", 300);
  tables_.AvgDBF.SetFieldInt("avg_value", 9);
  tables_.AvgDBF.AppendRec();

  int events = 0;
  struct CountingPump final : EventPump {
    int* n;
    void ProcessEvents() override { ++*n; }
  } pump;
  pump.n = &events;
  tables_.FeatureDBF.First();
  LoadLibraryAverage(tables_, average_, pump);
  EXPECT_EQ(average_[7], 14);  // the stored value, not the feature table's 100
  EXPECT_EQ(average_[255], 510);
  // 257 events: one per row of the 256 columns plus the one for column 300.
  EXPECT_EQ(events, 257);  // one per average row: the feature table was not walked
}

// An average table cut short would leave its missing columns at 0: it is built again.
TEST_F(LibraryAverageTest, AverageTableWithoutEveryColumnIsBuiltAgain) {
  StoreWithColumnValues({{0, 6}, {255, 8}});
  tables_.FeatureDBF.First();
  LoadLibraryAverage(tables_, average_, pump_);
  tables_.AvgDBF.Go(256);
  tables_.AvgDBF.DeleteRec();
  tables_.AvgDBF.Pack();
  ASSERT_EQ(tables_.AvgDBF.RecCount(), 255);

  // With the average cleared to 0, the values 6 and 8 can only come from a rebuild out of the
  // feature table.
  average_.fill(0);
  LoadLibraryAverage(tables_, average_, pump_);
  EXPECT_EQ(average_[0], 6);
  EXPECT_EQ(average_[255], 8);
  EXPECT_EQ(StoredValues().size(), 256u);
}

TEST_F(LibraryAverageTest, BuildStopsWhenTheStepSaysSo) {
  StoreWithColumnValues({{0, 8}});
  tables_.FeatureDBF.First();
  int rows = 0;
  // The step is called once per row and returns false on its tenth call, so the build stops there
  // and returns false.
  EXPECT_FALSE(BuildLibraryAverage(tables_, average_, [&] { return ++rows < 10; }));
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(average_[0], 8);  // the partial sums, not divided
}

}  // namespace
}  // namespace melodrift
