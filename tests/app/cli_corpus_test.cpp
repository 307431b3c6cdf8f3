// The command line over the shared corpora of other projects' test files: real-world MP3 files
// and foreign dBase tables. Skipped with a message where the shared folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/cli_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/validators.h"

namespace melodrift {
namespace {

namespace fs = std::filesystem;

using CorpusTest = testing::CliFixture;

std::string CorpusFolder(const std::string& name) {
  const std::string sources = testing::CorpusFile(name + "/SOURCES.md");
  return sources.empty() ? std::string() : sources.substr(0, sources.rfind('/'));
}

std::vector<fs::path> FilesEndingIn(const std::string& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && ext == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The dump's record lines, live ones first and deleted ones after, each in file order (the
// order in which dbfread gives them).
std::vector<std::string> LiveThenDeleted(const std::string& dump) {
  std::vector<std::string> head, live, deleted;
  std::istringstream in(dump);
  bool records = false;
  for (std::string line; std::getline(in, line);) {
    if (!records) {
      head.push_back(line);
      records = line.rfind("deleted", 0) == 0;
    } else {
      (line.rfind('*', 0) == 0 ? deleted : live).push_back(line);
    }
  }
  head.insert(head.end(), live.begin(), live.end());
  head.insert(head.end(), deleted.begin(), deleted.end());
  return head;
}

TEST_F(CorpusTest, EveryRealWorldMp3IsImported) {
  const std::string folder = CorpusFolder("realworld-mp3");
  if (folder.empty()) GTEST_SKIP() << "the shared corpora (../shared/corpora beside the clone) are absent";
  const size_t files = FilesEndingIn(folder, ".mp3").size();
  ASSERT_EQ(Run({"import", folder}), 0) << err_.str().substr(0, 2000);
  EXPECT_NE(err_.str().find("Added " + std::to_string(files) + " tracks"), std::string::npos)
      << err_.str().substr(err_.str().size() > 500 ? err_.str().size() - 500 : 0);
  ASSERT_EQ(Run({"tracks"}), 0);
  EXPECT_EQ(Lines().size(), files + 1);
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
}

// Every foreign table is dumped with the fields and records dbfread reads, or refused with the
// table layer's error and its bytes unchanged. dBase readers differ in one point: records the
// file holds beyond its header's count. The table layer follows the count, as dBase does
// (python dbfread reads up to the end-of-file mark), and then shows exactly the first records.
TEST_F(CorpusTest, EveryForeignTableIsDumpedAsDbfreadReadsItOrRefused) {
  const std::string folder = CorpusFolder("foreign-dbf");
  if (folder.empty()) GTEST_SKIP() << "the shared corpora (../shared/corpora beside the clone) are absent";
  SKIP_UNLESS_VALIDATORS();
  testing::TempDir scratch;
  int same = 0, refused = 0, beyond_count = 0;
  for (const fs::path& original : FilesEndingIn(folder, ".dbf")) {
    SCOPED_TRACE(original.string());
    const std::string bytes = testing::ReadFileBytes(original.string());
    const std::string copy = scratch.File("table.dbf");
    testing::WriteFileBytes(copy, bytes);

    if (Run({"dump", copy}) != 0) {
      ++refused;
      EXPECT_EQ(testing::ReadFileBytes(copy), bytes) << "a refused table changed";
      EXPECT_NE(err_.str().find(copy), std::string::npos) << "the error names the file: "
                                                          << err_.str();
      continue;
    }
    const std::vector<std::string> ours = LiveThenDeleted(out_.str());
    const testing::ValidatorResult theirs = testing::DumpDbfAsDbfread(copy);
    ASSERT_EQ(theirs.exit_code, 0) << "dbfread cannot read a table we dump";
    const std::vector<std::string> expected = LiveThenDeleted(theirs.output);
    if (ours == expected) {
      ++same;
      continue;
    }
    // Records beyond the header's count: ours must be dbfread's first ones.
    const auto u32 = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
      return v;
    };
    const size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
    const size_t record = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
    const size_t held = (bytes.size() - header) / record;
    ASSERT_LT(u32(4), held) << "the dumps differ:\n"
                            << out_.str().substr(0, 3000) << "\ndbfread:\n"
                            << theirs.output.substr(0, 3000);
    ASSERT_LT(ours.size(), expected.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), expected.begin()))
        << "not dbfread's first records";
    ++beyond_count;
  }
  std::cout << "foreign tables: " << same << " read alike, " << beyond_count
            << " with records beyond their header's count, " << refused << " refused\n";
}

}  // namespace
}  // namespace melodrift
