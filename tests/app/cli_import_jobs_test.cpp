// `melodrift-cli import --jobs N`: the worker threads store what one file at a time stores,
// compared through `dump` of every table.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "tests/support/library_fixture.h"
#include "tests/support/temp_dir.h"

namespace melodrift {
namespace {

namespace fs = std::filesystem;

// The four tables of a library after an import with `jobs`, as `dump` shows them.
std::string ImportAndDump(const std::string& music, const std::string& jobs) {
  testing::LibraryFolder library;
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({"import", "--jobs", jobs, music}, library.program_folder(), out, err, false),
            0)
      << err.str();
  std::string dumps = err.str().substr(err.str().rfind("Added "));
  for (const char* table : {"track_id.dbf", "feature_values.dbf", "avg_array.dbf", "errors.dbf"}) {
    out.str("");
    EXPECT_EQ(RunCli({"dump", library.Table(table)}, library.program_folder(), out, err, false), 0);
    dumps += std::string("== ") + table + "\n" + out.str();
  }
  return dumps;
}

// Tagged and untagged, damaged, empty and non-MP3 files in nested folders, and a path too long
// to store: --jobs 3 and --jobs 1 (in memory) and --jobs 0 (the window program's temporary WAV
// file) give the same tables, unique_ids, error log and average, and say the same.
TEST(CliImportJobsTest, EveryNumberOfJobsStoresTheSameLibrary) {
  testing::TempDir scratch;
  const std::string music = scratch.File("music");
  for (const char* folder : {"/tests", "/demo/again"}) fs::create_directories(music + folder);
  fs::copy(MELODRIFT_TEST_MP3_DIR, music + "/tests", fs::copy_options::recursive);
  fs::copy(MELODRIFT_DEMO_DIR, music + "/demo", fs::copy_options::recursive);
  fs::copy(MELODRIFT_DEMO_DIR, music + "/demo/again", fs::copy_options::recursive);
  const std::string deep = music + "/" + std::string(120, 'x') + "/" + std::string(120, 'y');
  fs::create_directories(deep);
  fs::copy_file(std::string(MELODRIFT_TEST_MP3_DIR) + "/sine-mono-44k.mp3", deep + "/z.mp3");

  const std::string one_at_a_time = ImportAndDump(music, "0");
  EXPECT_NE(one_at_a_time.find("Path too long - "), std::string::npos);
  EXPECT_NE(one_at_a_time.find("Invalid MP3 Tag - "), std::string::npos);
  EXPECT_EQ(ImportAndDump(music, "1"), one_at_a_time);
  EXPECT_EQ(ImportAndDump(music, "3"), one_at_a_time);
}

}  // namespace
}  // namespace melodrift
