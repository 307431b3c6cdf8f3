// The command line's import view: a bar on a terminal, plain lines otherwise.
#include "app/cli_import_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/support/library_fixture.h"

namespace melodrift {
namespace {

class CliImportViewTest : public ::testing::Test {
 protected:
  CliImportViewTest() {
    tables_.SetFileNames(folder_.program_folder());
    tables_.ErrorDBF.Open();
  }
  ScopedThrowingTableErrors throwing_;
  testing::LibraryFolder folder_;
  LibraryTables tables_;
  std::ostringstream err_;
};

TEST_F(CliImportViewTest, TerminalShowsABarWithTheLabels) {
  CliImportView view(err_, true, tables_.ErrorDBF);
  view.ShowProgressWindow();
  view.SetProgress(256);
  view.ShowFileCount("3 Files");
  view.SetLabel(1, "reading");
  view.SetLabel(2, "Caf\xE9");
  EXPECT_EQ(view.BarLine(), "[############------------] 3 Files  reading  Caf\xC3\xA9");
  EXPECT_NE(err_.str().find("\r\x1b[K["), std::string::npos);
  view.SetLabel(3, std::string(200, 's'));
  const std::string line = view.BarLine();
  const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  EXPECT_EQ(columns, 79);  // one terminal line
}

TEST_F(CliImportViewTest, FailuresArePrintedOnTheirOwnLineAndLogged) {
  CliImportView view(err_, false, tables_.ErrorDBF);
  view.ShowProgressWindow();
  view.SetProgress(100);
  view.ReportFailure("Invalid MP3 Tag - /m/a\tb.mp3", "Invalid MP3 Tag - /m/a\tb.mp3");
  view.ShowError("Cannot open \"/m/c.mp3\": Permission denied");
  EXPECT_EQ(err_.str(),
            "Invalid MP3 Tag - /m/a\\tb.mp3\n"
            "melodrift-cli: Cannot open \"/m/c.mp3\": Permission denied\n");
  ASSERT_EQ(tables_.ErrorDBF.RecCount(), 1);
  EXPECT_EQ(TrimTrailing(tables_.ErrorDBF.FieldTextAt(1, "errmsg")),
            "Invalid MP3 Tag - /m/a\tb.mp3");
}

// With worker threads: files done of files found, rate, time left and the file done last on
// a terminal; a plain line per file otherwise.
TEST_F(CliImportViewTest, AnalysisShowsFilesDoneRateAndTimeLeft) {
  CliImportView bar(err_, true, tables_.ErrorDBF);
  bar.ShowProgressWindow();
  bar.BeginAnalysis(40);
  EXPECT_EQ(bar.AnalysisBarLine(0), "[------------------------] 0/40 files");
  for (int i = 0; i < 10; ++i) bar.FileDone("/music/caf\xC3\xA9/" + std::to_string(i) + ".mp3");
  // 10 files in 4 s: 2.5 a second, 30 left take 12 s.
  EXPECT_EQ(bar.AnalysisBarLine(4), "[######------------------] 10/40 files  2.5/s  0:12 left  9.mp3");

  std::ostringstream plain;
  CliImportView lines(plain, false, tables_.ErrorDBF);
  lines.ShowProgressWindow();
  lines.BeginAnalysis(2);
  lines.FileDone("/music/a\tb.mp3");
  lines.FileDone("/music/c.mp3");
  EXPECT_EQ(plain.str(), "1/2 /music/a\\tb.mp3\n2/2 /music/c.mp3\n");
}

}  // namespace
}  // namespace melodrift
