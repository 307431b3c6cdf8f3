// `check` against the opening on damaged libraries: its verdict is the opening's outcome. What
// the opening repairs without storing anything wrong is a note; what makes it halt is a
// failure, and the failed start changes no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "library/error_log.h"
#include "tests/app/cli_fixture.h"

namespace melodrift {
namespace {

using testing::LibraryFolder;

constexpr const char* kLibraryFiles[] = {"track_id.dbf",       "track_id.mdx",
                                         "feature_values.dbf", "feature_values.mdx",
                                         "avg_array.dbf",      "errors.dbf"};

class DamagedLibraryTest : public testing::CliFixture {
 protected:
  using Damage = std::function<void(std::string&)>;

  // Two tracks and two error-log entries, as the program leaves them.
  void SetUp() override {
    StoreTwoTracks();
    {
      LibraryTables tables;
      tables.SetFileNames(folder_.program_folder());
      ScopedThrowingTableErrors throwing;
      LibraryFolder::OpenTables(tables);
      WriteErrMsg(tables.ErrorDBF, "Invalid MP3 Tag - /music/one.mp3");
      WriteErrMsg(tables.ErrorDBF, "Invalid MP3 Tag - /music/two.mp3");
      tables.CloseAll();
    }
    ASSERT_EQ(Run({"tracks"}), 0);
    for (const char* name : kLibraryFiles) {
      pristine_[name] = testing::ReadFileBytes(folder_.Table(name));
    }
    ASSERT_EQ(Run({"features", "0"}), 0);
    features_[0] = out_.str();
    ASSERT_EQ(Run({"features", "1"}), 0);
    features_[1] = out_.str();
  }

  static Damage Cut(size_t size) {
    return [size](std::string& bytes) { bytes.resize(std::min(bytes.size(), size)); };
  }
  static Damage Flip(size_t at, char mask) {
    return [at, mask](std::string& bytes) { bytes[at] = static_cast<char>(bytes[at] ^ mask); };
  }

  // Damages one file of the pristine library; check, then a start. Returns whether the start
  // succeeded, after asserting that check said the same, that a failed start changed no file,
  // and that a library that started holds only tracks stored right and checks clean.
  bool CheckAndStart(const std::string& table, const Damage& damage) {
    for (const auto& [name, bytes] : pristine_) testing::WriteFileBytes(folder_.Table(name), bytes);
    std::string damaged = pristine_.at(table);
    damage(damaged);
    testing::WriteFileBytes(folder_.Table(table), damaged);

    const int checked = Run({"check"});
    const std::string check_report = out_.str() + err_.str();
    std::map<std::string, std::string> before;
    for (const char* name : kLibraryFiles) before[name] = testing::ReadFileBytes(folder_.Table(name));
    const bool started = Run({"tracks"}) == 0;
    EXPECT_EQ(checked == 0, started) << "check said:\n" << check_report << "the start said:\n"
                                     << err_.str();
    if (!started) {
      for (const auto& [name, bytes] : before) {
        EXPECT_EQ(testing::ReadFileBytes(folder_.Table(name)), bytes) << name << " changed";
      }
      return false;
    }
    // Every track left has the spectrum it was stored with.
    std::vector<std::string> rows = Lines();
    for (size_t i = 1; i < rows.size(); ++i) {
      const int id = std::stoi(rows[i].substr(0, rows[i].find('\t')));
      EXPECT_EQ(Run({"features", std::to_string(id)}), 0);
      EXPECT_EQ(out_.str(), features_.at(id)) << "track " << id;
    }
    EXPECT_EQ(Run({"check"}), 0) << out_.str();
    EXPECT_EQ(out_.str().find("note:"), std::string::npos) << "repaired: " << out_.str();
    return true;
  }

  // Sizes around every record boundary of a table file, the end of its header included.
  std::set<size_t> CutsAtRecordBoundaries(const std::string& table) const {
    const std::string& bytes = pristine_.at(table);
    const auto u16 = [&](size_t at) {
      return static_cast<size_t>(static_cast<uint8_t>(bytes[at])) |
             static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
    };
    const size_t header = u16(8), record = u16(10);
    std::set<size_t> cuts;
    for (size_t boundary = header; boundary <= bytes.size(); boundary += record) {
      for (size_t size : {boundary - 1, boundary, boundary + 1}) {
        if (size < bytes.size()) cuts.insert(size);
      }
    }
    cuts.insert(bytes.size() - 1);  // the end-of-file mark
    return cuts;
  }

  std::map<std::string, std::string> pristine_;
  std::map<int, std::string> features_;
};

TEST_F(DamagedLibraryTest, NamedDamagesCheckAsTheyOpen) {
  struct Case {
    const char* table;
    Damage damage;
    bool starts;
  };
  const std::vector<Case> cases = {
      {"avg_array.dbf", Cut(97), true},
      {"errors.dbf", Cut(97), true},
      {"errors.dbf", Cut(98), true},
      {"errors.dbf", Cut(229), true},
      {"feature_values.dbf", Flip(4, static_cast<char>(0xF9)), true},  // the count raised
      {"track_id.dbf", Flip(176, 0x34), false},  // the artist's length 254 becomes 202
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(CheckAndStart(c.table, c.damage), c.starts);
  }
}

// The feature table cut inside the second track's rows: check names the track, the start
// removes it with an entry in the error log, and the first track keeps its spectrum.
TEST_F(DamagedLibraryTest, ATrackThatLostFeatureRowsIsRemovedAndLogged) {
  const size_t header = 129, record = 34;
  ASSERT_TRUE(CheckAndStart("feature_values.dbf", Cut(header + record * 300)));
  ASSERT_EQ(Run({"tracks"}), 0);
  EXPECT_EQ(Lines().size(), 2u) << out_.str();

  std::string damaged = pristine_.at("feature_values.dbf");
  damaged.resize(header + record * 300);
  testing::WriteFileBytes(folder_.Table("feature_values.dbf"), damaged);
  for (const auto& [name, bytes] : pristine_) {
    if (name != "feature_values.dbf") testing::WriteFileBytes(folder_.Table(name), bytes);
  }
  EXPECT_EQ(Run({"check"}), 0);
  EXPECT_NE(out_.str().find("note: track 1 (/music/with\ttab.mp3) has lost feature rows"),
            std::string::npos)
      << out_.str();
  ASSERT_EQ(Run({"tracks"}), 0);
  ASSERT_EQ(Run({"dump", folder_.Table("errors.dbf")}), 0);
  EXPECT_NE(out_.str().find("\tSpectrum lost, track removed - /music/with\\ttab.mp3"),
            std::string::npos)
      << out_.str();
}

// A table cut short, as by a full disk or a copy broken off, at every record boundary and one
// byte either side; an index cut at every block boundary and one byte either side.
TEST_F(DamagedLibraryTest, EveryCutOfEveryFileChecksAsItOpens) {
  for (const char* table : {"track_id.dbf", "feature_values.dbf", "avg_array.dbf", "errors.dbf"}) {
    for (size_t size : CutsAtRecordBoundaries(table)) {
      SCOPED_TRACE(std::string(table) + " cut to " + std::to_string(size) + " bytes");
      CheckAndStart(table, Cut(size));
      if (HasFatalFailure()) return;
    }
  }
  for (const char* index : {"track_id.mdx", "feature_values.mdx"}) {
    const size_t size = pristine_.at(index).size();
    for (size_t boundary = 0; boundary <= size; boundary += 512) {
      for (size_t cut : {boundary - 1, boundary, boundary + 1}) {
        if (cut >= size) continue;
        SCOPED_TRACE(std::string(index) + " cut to " + std::to_string(cut) + " bytes");
        EXPECT_TRUE(CheckAndStart(index, Cut(cut))) << "an index is rebuilt";
      }
    }
  }
}

}  // namespace
}  // namespace melodrift
