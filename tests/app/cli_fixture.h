// melodrift-cli run in-process on a library in a temporary folder, its output kept as text.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "tests/support/library_fixture.h"

namespace melodrift::testing {

class CliFixture : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return RunCli(args, folder_.program_folder(), out_, err_, false);
  }

  // A library of two tracks, closed again.
  void StoreTwoTracks() {
    LibraryTables tables;
    tables.SetFileNames(folder_.program_folder());
    ScopedThrowingTableErrors throwing;
    LibraryFolder::OpenTables(tables);
    NewTrack zappa = MakeTrack("Zappa", "Peaches", 10);
    zappa.features.fill(7);
    tables.StoreTrack(zappa);
    NewTrack abba = MakeTrack("abba\xE9", "Waterloo", 20);
    abba.filepath = "/music/with\ttab.mp3";
    abba.features.fill(8);
    tables.StoreTrack(abba);
    tables.CloseAll();
  }

  // Standard output, line by line.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  LibraryFolder folder_;
  std::ostringstream out_;
  std::ostringstream err_;
};

}  // namespace melodrift::testing
