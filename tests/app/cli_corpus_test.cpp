// The command line over the shared corpora of other projects' test files: real-world MP3 files
// and foreign dBase tables. Skipped with a message where the shared folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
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
  // As the import stores it: absolute and without "..".
  return sources.empty() ? std::string()
                         : fs::path(sources).parent_path().lexically_normal().string();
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

// Every real-world MP3 file imports, and is stored with the tags the reader's rules give, as
// an independent reader (python mutagen, with the rules for texts) finds them. Where mutagen
// reads a tag differently from the rules, the file is listed with what the rules give and why.
TEST_F(CorpusTest, EveryRealWorldMp3IsImportedWithTheTagsOfTheRules) {
  const std::string folder = CorpusFolder("realworld-mp3");
  if (folder.empty()) GTEST_SKIP() << "the shared corpora (../shared/corpora beside the clone) are absent";
  const size_t files = FilesEndingIn(folder, ".mp3").size();
  ASSERT_EQ(Run({"import", folder}), 0) << err_.str().substr(0, 2000);
  EXPECT_NE(err_.str().find("Added " + std::to_string(files) + " tracks"), std::string::npos)
      << err_.str().substr(err_.str().size() > 500 ? err_.str().size() - 500 : 0);
  ASSERT_EQ(Run({"check"}), 0) << out_.str();
  ASSERT_EQ(Run({"tracks"}), 0);
  ASSERT_EQ(Lines().size(), files + 1);

  const std::string unavailable = testing::MutagenUnavailableReason();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  const auto columns = [](const std::string& line) {
    std::vector<std::string> items;
    std::istringstream in(line);
    for (std::string item; std::getline(in, item, '\t');) items.push_back(item);
    return items;
  };
  std::map<std::string, std::string> stored;  // path -> artist, album, song
  for (size_t i = 1; i < Lines().size(); ++i) {
    const std::vector<std::string> c = columns(Lines()[i]);
    ASSERT_EQ(c.size(), 7u) << Lines()[i];
    stored[c[6]] = c[2] + "\t" + c[3] + "\t" + c[4];
  }
  struct RulesDiffer {
    const char* file;
    const char* by_the_rules;  // artist, album, song
    const char* why;
  };
  const char* kUnknown = "unknown\tunknown\tunknown";
  const std::vector<RulesDiffer> differ = {
      {"music-metadata/issue-471.mp3", kUnknown,
       "UTF-16 texts without a byte order mark: empty by the rules; mutagen takes little-endian"},
      {"tinytag/cut_off_titles.mp3", kUnknown, "UTF-16 texts without a byte order mark, likewise"},
      {"music-metadata/issue-795.mp3", kUnknown,
       "version 2.2 identifiers (\"TP1\\0\") in a version 2.3 tag end the frames by the rules"},
      {"mutagen/issue_21.id3.mp3", kUnknown,
       "the extended-header flag without an extended header: by the rules its size runs past "
       "the tag; mutagen sees through it"},
      {"taglib/005411.id3.mp3", kUnknown,
       "version 2.4 frame sizes written big-endian: by the rules the frames end at the first "
       "size that is not syncsafe; mutagen guesses the other layout"},
      {"mutagen/id3v24_extended_header.id3.mp3",
       "Snild Dolkow\tMutagen Bug Reports\tOne Second of Silence",
       "a version 2.4 extended header with the update flag: read by the rules, refused by "
       "mutagen 1.46"},
      {"taglib/extended-header.mp3", "Excelsis\tVo Chrieger U Drache\tDruids",
       "a version 2.4 extended header, likewise"},
  };
  std::map<std::string, const RulesDiffer*> listed;
  for (const RulesDiffer& d : differ) listed[folder + "/" + d.file] = &d;

  const testing::ValidatorResult rules = testing::TagsByTheRules(folder);
  ASSERT_EQ(rules.exit_code, 0) << rules.output.substr(0, 2000);
  std::istringstream in(rules.output);
  size_t compared = 0;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> c = columns(line);
    ASSERT_EQ(c.size(), 4u) << line;
    SCOPED_TRACE(c[0]);
    ASSERT_EQ(stored.count(c[0]), 1u) << "not stored";
    const std::string by_mutagen = c[1] + "\t" + c[2] + "\t" + c[3];
    auto it = listed.find(c[0]);
    if (it == listed.end()) {
      EXPECT_EQ(stored[c[0]], by_mutagen);
    } else {
      EXPECT_EQ(stored[c[0]], it->second->by_the_rules) << it->second->why;
      EXPECT_NE(by_mutagen, it->second->by_the_rules) << "mutagen now agrees: " << it->second->why;
    }
    ++compared;
  }
  EXPECT_EQ(compared, files);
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
